// The one-thread pool of the take editor's jobs: order, its thread's name, and a
// destruction that waits for the running job instead of killing it.
#include "core/compat/SerialPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

TEST (SerialPool, RunsItsJobsOneAtATimeInOrderOnItsNamedThread)
{
    compat::SerialPool pool ("Take Editor render");
    std::vector<int> order;
    std::atomic<int> inside { 0 }, most { 0 };
    juce::String name;
    juce::WaitableEvent done;
    for (int i = 0; i < 40; ++i)
        pool.addJob ([&, i]
        {
            most = std::max (most.load(), ++inside);
            order.push_back (i);
            if (auto* t = juce::Thread::getCurrentThread())
                name = t->getThreadName();
            std::this_thread::yield();
            --inside;
        });
    pool.addJob ([] { throw std::runtime_error ("a failing job"); });
    pool.addJob ([&] { done.signal(); });
    ASSERT_TRUE (done.wait (20000));
    ASSERT_EQ (order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (order[(size_t) i], i);
    EXPECT_EQ (most.load(), 1);
    EXPECT_EQ (name, "Take Editor render");
}

TEST (SerialPool, RemovingJobsDropsTheQueuedOnesAndWaitsForTheRunningOne)
{
    compat::SerialPool pool ("Take Editor");
    juce::WaitableEvent started, release;
    std::atomic<bool> queuedRan { false };
    pool.addJob ([&] { started.signal(); release.wait (-1); });
    pool.addJob ([&] { queuedRan = true; });
    ASSERT_TRUE (started.wait (20000));
    EXPECT_EQ (pool.getNumJobs(), 2);
    EXPECT_FALSE (pool.removeAllJobs (20));   // the running job does not stop by itself
    EXPECT_EQ (pool.getNumJobs(), 1);
    release.signal();
    EXPECT_TRUE (pool.removeAllJobs (20000));
    EXPECT_EQ (pool.getNumJobs(), 0);
    EXPECT_FALSE (queuedRan.load());

    juce::WaitableEvent again;
    pool.addJob ([&] { again.signal(); });   // the pool goes on after a removal
    EXPECT_TRUE (again.wait (20000));
}

TEST (SerialPool, DestructionWaitsForTheRunningJobToSeeItsCancelFlag)
{
    auto cancel = std::make_shared<std::atomic<bool>> (false);
    std::atomic<bool> finished { false }, queuedRan { false };
    juce::WaitableEvent started;
    auto pool = std::make_unique<compat::SerialPool> ("Take Editor music");
    pool->addJob ([cancel, &finished, &started]
    {
        started.signal();
        while (! cancel->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // Longer than the half second after which JUCE's own pool kills a running job.
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        finished = true;
    });
    pool->addJob ([&queuedRan] { queuedRan = true; });
    ASSERT_TRUE (started.wait (20000));
    cancel->store (true);
    pool.reset();
    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (queuedRan.load());
}
