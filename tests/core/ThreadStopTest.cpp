// Ending a thread that is slow to stop: it is waited for until it returns, however long
// that takes, and never killed (a kill inside a library aborts the whole program).
#include "core/compat/ThreadStop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Keeps the log lines written while it is the current logger.
struct KeptLog : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    bool has (const juce::String& start) const
    {
        const juce::ScopedLock sl (lock);
        for (const auto& l : lines)
            if (l.startsWith (start))
                return true;
        return false;
    }
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// A thread that, once asked to stop, is held until released: as one blocked in a
// library call that ends only when its own time limit strikes.
struct HeldThread : juce::Thread
{
    HeldThread() : juce::Thread ("Held worker") {}
    void run() override
    {
        while (! threadShouldExit())
            wait (-1);
        release.wait (-1);
        endedCleanly = true;
    }
    juce::WaitableEvent release;
    std::atomic<bool> endedCleanly { false };
};
}

TEST (ThreadStop, AThreadThatOutlivesTheNoteTimeIsWaitedForNotKilled)
{
    KeptLog log;
    juce::Logger::setCurrentLogger (&log);
    HeldThread thread;
    thread.startThread();

    // The thread is released only once the stop has passed its note time and says so.
    std::thread releaser ([&] {
        while (! log.has ("Waiting for the thread \"Held worker\" to end"))
            std::this_thread::yield();
        thread.release.signal();
    });
    compat::stopThreadWithoutKill (thread, 0);
    releaser.join();
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_TRUE (thread.endedCleanly.load());
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_FALSE (log.has ("!! killing thread by force !!"));
}

TEST (ThreadStop, AThreadThatStopsAtOnceLeavesNoNoteAndCanStartAgain)
{
    KeptLog log;
    juce::Logger::setCurrentLogger (&log);
    HeldThread thread;
    thread.release.signal();
    thread.startThread();
    compat::stopThreadWithoutKill (thread, 60000);
    EXPECT_TRUE (thread.endedCleanly.load());
    compat::stopThreadWithoutKill (thread, 60000);   // a stopped thread: nothing to do

    thread.endedCleanly = false;
    thread.release.signal();
    ASSERT_TRUE (thread.startThread());
    compat::stopThreadWithoutKill (thread, 60000);
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (thread.endedCleanly.load());
    EXPECT_TRUE (log.lines.isEmpty());
}
