#pragma once
#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace compat
{
// A pool of one named thread that runs its jobs one at a time, in the order they were
// added. JUCE 7.0.5's thread pool names no thread and, when it is destroyed, kills a job
// that is still running half a second later; this one waits for the running job to
// return instead. Jobs stop early by polling a cancel flag of their own, which their owner
// raises before it drops the pool.
class SerialPool
{
public:
    explicit SerialPool (const juce::String& threadName);
    // Drops the queued jobs and waits for the running one to return.
    ~SerialPool();

    SerialPool (const SerialPool&) = delete;
    SerialPool& operator= (const SerialPool&) = delete;

    // Queues a job; it runs on the pool's thread after the jobs queued before it. A job
    // that throws is dropped with its exception; the pool goes on with the next.
    void addJob (std::function<void()> job);
    // Drops the queued jobs and waits up to `timeoutMs` for the running one to return.
    // True when no job runs any more.
    bool removeAllJobs (int timeoutMs);
    // The jobs queued or running.
    int getNumJobs() const;

private:
    class Worker : public juce::Thread
    {
    public:
        Worker (SerialPool& owner, const juce::String& name) : juce::Thread (name), pool (owner) {}
        void run() override { pool.runJobs(); }

    private:
        SerialPool& pool;
    };

    void runJobs();

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool running = false;
    bool quitting = false;
    Worker worker;
};
} // namespace compat
