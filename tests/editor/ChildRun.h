#pragma once
// Runs some tests of this program again in a child process with extra environment
// variables: for states read once per process (demo mode) or fixed when the process
// connects to its display (a private display with a window manager).
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

namespace edtest
{
struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

// The child runs the tests the filter names, with ZORVA_TEST_CHILD set to `role` and the
// variables given; it is given up to `timeoutMs` and then killed.
inline ChildResult runChildTests (const juce::String& filter, const juce::String& role,
                                  const std::map<juce::String, juce::String>& environment, int timeoutMs = 180000)
{
    std::map<juce::String, std::optional<juce::String>> saved;
    auto set = [&saved] (const juce::String& name, const juce::String& value)
    {
        const char* old = std::getenv (name.toRawUTF8());
        saved.emplace (name, old != nullptr ? std::optional<juce::String> (old) : std::nullopt);
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    };
    set ("ZORVA_TEST_CHILD", role);
    for (const auto& [name, value] : environment)
        set (name, value);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ChildResult result;
    const bool started = child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=" + filter },
                                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    for (auto& [name, value] : saved)
        if (value)
            ::setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            ::unsetenv (name.toRawUTF8());

    if (! started)
        return result;
    // Read on a thread of its own, so that a full pipe never stalls the child and a
    // child that hangs is still killed at the deadline.
    std::thread reader ([&child, &result] { result.output = child.readAllProcessOutput(); });
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (child.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    const bool killed = child.isRunning();
    if (killed)
        child.kill();
    reader.join();
    if (killed)
    {
        result.output += "\n(child killed after " + juce::String (timeoutMs) + " ms)";
        return result;
    }
    result.finished = true;
    result.exitCode = (int) child.getExitCode();
    return result;
}
}
