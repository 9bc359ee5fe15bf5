#include "core/compat/SerialPool.h"

#include <chrono>

namespace compat
{
SerialPool::SerialPool (const juce::String& threadName) : worker (*this, threadName)
{
    worker.startThread();
}

SerialPool::~SerialPool()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        queue.clear();
        quitting = true;
    }
    changed.notify_all();
    // The running job returns by itself (its owner has raised its cancel flag); the thread
    // is never killed under it.
    worker.stopThread (-1);
}

void SerialPool::addJob (std::function<void()> job)
{
    if (! job)
        return;
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (quitting)
            return;
        queue.push_back (std::move (job));
    }
    changed.notify_all();
}

bool SerialPool::removeAllJobs (int timeoutMs)
{
    std::unique_lock<std::mutex> hold (lock);
    queue.clear();
    return changed.wait_for (hold, std::chrono::milliseconds (std::max (timeoutMs, 0)), [this] { return ! running; });
}

int SerialPool::getNumJobs() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return (int) queue.size() + (running ? 1 : 0);
}

void SerialPool::runJobs()
{
    std::unique_lock<std::mutex> hold (lock);
    for (;;)
    {
        changed.wait (hold, [this] { return quitting || ! queue.empty(); });
        if (quitting)
            return;
        auto job = std::move (queue.front());
        queue.pop_front();
        running = true;
        hold.unlock();
        try
        {
            job();
        }
        catch (...)
        {
            // A job's failure is its own to report; the pool stays for the next job.
        }
        job = nullptr;   // its captures go before the pool counts it done
        hold.lock();
        running = false;
        changed.notify_all();
    }
}
} // namespace compat
