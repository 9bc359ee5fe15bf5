// The private servers a test starts end with the test program, even when it is killed
// and has no chance to stop them itself.
#include <gtest/gtest.h>
#include "support/PrivateDisplay.h"
#include <juce_core/juce_core.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace
{
const char* const childRole = "server-owner";

// Whether the process still runs as the given program: a zombie left for its new
// parent to reap, or a number taken by another program, counts as gone.
bool runsAs (int pid, const juce::String& program)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    if (stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z'))
        return false;
    return stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false) == program;
}
}

TEST (PrivateServers, AServerEndsWhenItsTestProgramIsKilled)
{
    const char* role = std::getenv ("ZORVA_TEST_CHILD");
    const char* pidFile = std::getenv ("ZORVA_SERVER_PID_FILE");
    if (role != nullptr && juce::String (role) == childRole && pidFile != nullptr)
    {
        // The test program that dies: it starts a display, says which process serves
        // it, and is killed before its destructor could stop it.
        x11test::PrivateServer server;
        juce::File (pidFile).replaceWithText (server.name().isNotEmpty() ? juce::String (server.processId()) : "none");
        ::raise (SIGKILL);
    }

    juce::TemporaryFile pidText;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back (*e);
    environment.emplace_back ("ZORVA_TEST_CHILD=");
    environment.back().append (childRole);
    environment.push_back ("ZORVA_SERVER_PID_FILE=" + pidText.getFile().getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = "--gtest_filter=PrivateServers.AServerEndsWhenItsTestProgramIsKilled";
    char* argv[] = { self.data(), filter.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int rc = posix_spawn (&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (rc, 0);

    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (child, SIGKILL);
            waitpid (child, &status, 0);
            FAIL() << "the child test program did not finish";
        }
        juce::Thread::sleep (20);
    }
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    const auto text = pidText.getFile().loadFileAsString().trim();
    if (text == "none")
        GTEST_SKIP() << "Xvfb could not be started";
    const int server = text.getIntValue();
    ASSERT_GT (server, 0) << text;

    bool gone = false;
    for (int i = 0; i < 250 && ! gone; ++i)
    {
        gone = ! runsAs (server, "Xvfb");
        if (! gone)
            juce::Thread::sleep (20);
    }
    EXPECT_TRUE (gone) << "Xvfb " << server << " outlived the test program that started it";
    if (! gone)
        ::kill (server, SIGKILL);
}
