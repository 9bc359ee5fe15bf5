/*
 * Hands jobs from callers to a single thread through a State that both sides own, guarded by one
 * mutex. The worker sleeps until a job or the stopping flag arrives and runs its jobs in the order
 * they came. Stopping is final: once the flag is set, addJob drops what it is given. A worker that
 * misses its deadline moves to a list shared by the queues, which is cleared of ended threads
 * whenever a queue is made or stopped.
 */
#include "live/ThumbQueue.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace zvlive
{
struct ThumbQueue::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
};

class ThumbQueue::Worker final : public juce::Thread
{
public:
    Worker (const juce::String& name, std::shared_ptr<State> s) : juce::Thread (name), state (std::move (s)) {}

    void run() override
    {
        const auto stopNow = [this] {
            const std::lock_guard<std::mutex> guard (state->lock);
            return state->stopping || threadShouldExit();
        };
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> guard (state->lock);
                state->wake.wait (guard, [this] { return state->stopping || ! state->jobs.empty(); });
                if (state->stopping)
                    return;
                job = std::move (state->jobs.front());
                state->jobs.pop_front();
            }
            // The lock is free here: stopNow takes the same non-recursive mutex, so a job run
            // under it would block itself, and addJob would wait for the whole job.
            job (stopNow);
        }
    }

private:
    // Shared, because a parked worker still locks it after its queue is gone.
    std::shared_ptr<State> state;
};

namespace
{
// Workers whose job outlived the wait: kept until they end, then let go here.
std::mutex parkedLock;
std::vector<std::unique_ptr<juce::Thread>>& parked()
{
    static std::vector<std::unique_ptr<juce::Thread>> threads;
    return threads;
}

void reapParked()
{
    const std::lock_guard<std::mutex> guard (parkedLock);
    auto& threads = parked();
    threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const auto& t) { return ! t->isThreadRunning(); }),
                   threads.end());
}
}

ThumbQueue::ThumbQueue (const juce::String& threadName)
    : state (std::make_shared<State>()), worker (std::make_unique<Worker> (threadName, state))
{
    reapParked();
    worker->startThread();
}

ThumbQueue::~ThumbQueue()
{
    removeAllJobs (3000);
}

void ThumbQueue::addJob (Job job)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        if (state->stopping)
            return;
        state->jobs.push_back (std::move (job));
    }
    state->wake.notify_one();
}

void ThumbQueue::removeAllJobs (int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
        state->jobs.clear();
    }
    state->wake.notify_all();
    if (worker == nullptr)
        return;
    worker->signalThreadShouldExit();
    if (! worker->waitForThreadToExit (timeoutMs))
    {
        const std::lock_guard<std::mutex> guard (parkedLock);
        parked().push_back (std::move (worker));
    }
    // Null already if the worker was parked; a second call, such as the destructor's, then ends at
    // the null check above.
    worker.reset();
    reapParked();
}

int ThumbQueue::waitingJobs() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return (int) state->jobs.size();
}
}
