#pragma once
// Runs a program of the assistant's tests (the driver, secret-tool, the keyring daemon)
// with an environment of the test's choosing, and gives back its exit status and its
// output; a program that overruns its time is killed. Started tied to the test, so
// nothing outlives a test that dies.
#include "support/TiedSpawn.h"
#include <juce_core/juce_core.h>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace assisttest
{
using Environment = std::map<std::string, std::string>;

// The test's own environment with some variables set and some removed (an empty value).
inline Environment environmentWith (const Environment& changes)
{
    Environment env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto eq = entry.find ('=');
        if (eq != std::string::npos)
            env[entry.substr (0, eq)] = entry.substr (eq + 1);
    }
    for (const auto& [name, value] : changes)
    {
        if (value.empty())
            env.erase (name);
        else
            env[name] = value;
    }
    return env;
}

// The environment as posix_spawn takes it; alive as long as the object.
struct EnvironmentBlock
{
    explicit EnvironmentBlock (const Environment& env)
    {
        for (const auto& [name, value] : env)
            entries.push_back (name + "=" + value);
        for (auto& e : entries)
            pointers.push_back (e.data());
        pointers.push_back (nullptr);
    }
    char* const* get() const { return pointers.data(); }

    std::vector<std::string> entries;
    std::vector<char*> pointers;
};

struct Ran
{
    int status = -1;          // the exit status; -1 when it did not start or end in time
    juce::String out;         // stdout (and stderr when asked), as UTF-8
    double ms = 0.0;
};

inline Ran run (const std::vector<std::string>& arguments, const Environment& env, int timeoutMs = 30000, bool withErrors = false)
{
    Ran ran;
    int out[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
        return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    if (withErrors)
        posix_spawn_file_actions_adddup2 (&actions, out[1], 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    const EnvironmentBlock envp (env);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const int pid = zorvatest::spawnTiedToTest (arguments, &actions, envp.get());
    posix_spawn_file_actions_destroy (&actions);
    ::close (out[1]);
    if (pid <= 0)
    {
        ::close (out[0]);
        return ran;
    }

    juce::MemoryOutputStream bytes;
    bool timedOut = false;
    for (;;)
    {
        const int left = timeoutMs - (int) (juce::Time::getMillisecondCounterHiRes() - started);
        if (left <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd p { out[0], POLLIN, 0 };
        if (::poll (&p, 1, left) <= 0)
            continue;
        char buffer[4096];
        const auto n = ::read (out[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        bytes.write (buffer, (size_t) n);
    }
    ::close (out[0]);
    if (timedOut)
        ::kill (pid, SIGKILL);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ran.ms = juce::Time::getMillisecondCounterHiRes() - started;
    ran.out = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getDataSize());
    ran.status = ! timedOut && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return ran;
}

// The JSON lines a program printed.
inline std::vector<juce::var> jsonLines (const juce::String& out)
{
    std::vector<juce::var> lines;
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.trim().startsWith ("{"))
            lines.push_back (juce::JSON::parse (line));
    return lines;
}
}
