/*
 * Starts an Xvfb of the test's own, learns its display number through a pipe and stops it at the
 * end. When a step fails, displayName is left unset.
 */
#include "PrivateDisplay.h"
#include "support/TiedSpawn.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

extern char** environ;

namespace x11test
{
PrivateServer::PrivateServer (const char* screen)
{
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return;

    // Xvfb picks a free display number and writes it to fd 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // It ends with the test program, even when that is killed.
    const int child = zorvatest::spawnTiedToTest ({ "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen },
                                                  &actions, environ);
    posix_spawn_file_actions_destroy (&actions);
    // Without closing our copy of the write end, a server that dies early would never give end of
    // file, and the loop would wait its full 15 seconds.
    close (fds[1]);
    if (child <= 0)
    {
        close (fds[0]);
        return;
    }
    pid = child;

    juce::String number;
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fds[0], POLLIN, 0 };
        // A timeout or an interrupted poll just tries again until the deadline.
        if (poll (&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read (fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    // The digits 99 become ":99".
    if (number.isNotEmpty() && number.containsOnly ("0123456789"))
        displayName = ":" + number;
}

PrivateServer::~PrivateServer()
{
    stopProcess (pid);
}

void stopProcess (int pid)
{
    // kill with 0 or -1 would signal a whole group of processes, not one child.
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    int status = 0;
    // Polling waitpid also reaps the child, so no zombie remains; after 5 seconds SIGKILL makes
    // the blocking wait end.
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        usleep (10000);
    }
}
}
