// Ending a thread that is slow to stop: it is waited for until it returns, however long
// that takes, and never killed (a kill inside a library aborts the whole program).
#include "core/compat/ThreadStop.h"
#include "support/KeptLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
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
    zorvatest::KeptLog log;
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
    log.stop();

    EXPECT_TRUE (thread.endedCleanly.load());
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_FALSE (log.has ("!! killing thread by force !!"));
}

TEST (ThreadStop, AThreadThatStopsAtOnceLeavesNoNoteAndCanStartAgain)
{
    zorvatest::KeptLog log;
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
    log.stop();
    EXPECT_TRUE (thread.endedCleanly.load());
    EXPECT_TRUE (log.all().isEmpty());
}
