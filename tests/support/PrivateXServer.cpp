/*
 * Starts an Xvfb child in the constructor, reads the display number it picks through a pipe, and
 * ends and reaps it in the destructor. A failure on the way leaves the name empty, which
 * isRunning() reports as false.
 */
#include "support/PrivateXServer.h"
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorvatest
{
PrivateXServer::PrivateXServer()
{
    int fds[2];
    if (pipe (fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto fdText = std::to_string (fds[1]);
    const char* argv[] = { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr };
    pid_t child = -1;
    const int rc = posix_spawnp (&child, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    // With the parent's copy of the write end closed, an Xvfb that dies early gives end of file on
    // the read instead of a wait until the timeout.
    close (fds[1]);
    if (rc != 0)
    {
        close (fds[0]);
        return;
    }
    pid = child;

    // Xvfb writes its display number to the pipe once it accepts clients.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    // The 20 seconds apply to each byte, not to the whole number; "99" and a newline give ":99".
    while (poll (&p, 1, 20000) > 0)
    {
        char c = 0;
        if (read (fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    if (! number.empty())
        name = ":" + juce::String (number);
}

PrivateXServer::~PrivateXServer()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }
}
}
