#pragma once

#include "core/Processors.h"
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <pthread.h>

// How many threads an offline render may use, and a runner that puts a job loop on that
// many threads. The count is 1 on a machine with fewer than two hardware threads, else
// one less than the hardware threads, at most 8 (one core stays free for the program).
// Tests and benchmarks set a count of their own, so that a 2-core machine still runs the
// parallel path and a benchmark can compare one worker against all.
namespace renderworkers
{
namespace detail
{
inline std::atomic<int>& countOverride() { static std::atomic<int> v { 0 }; return v; }
inline std::atomic<int>& startableThreads() { static std::atomic<int> v { -1 }; return v; }
} // namespace detail

// The worker count for offline renders, the calling thread included: 1 … 8, or the
// override when one is set.
inline int count()
{
    if (const int forced = detail::countOverride().load(); forced > 0)
        return forced;
    const int usable = processors::usable();
    if (usable < 2)
        return 1;
    return std::min (usable, 9) - 1;
}

// Sets the count that count() returns; 0 or less goes back to the machine's own.
inline void setCountOverride (int workers) { detail::countOverride().store (workers); }

// Makes every thread start after the first `threads` of each run fail as a system
// without free threads would (std::system_error); −1 lets every start through. For tests.
inline void setStartableThreads (int threads) { detail::startableThreads().store (threads); }

// Runs `loop` on `workers` threads at once, the calling thread included, and returns once
// all have finished. A thread that cannot be started is left out: the loops that did
// start (the caller's at least) take its share. The first exception thrown by any loop is
// thrown again here once every thread has been joined; `onFailure` runs when a loop
// throws (so the owner can tell the other loops to stop).
inline void run (int workers, const std::function<void()>& loop, const std::function<void()>& onFailure = {})
{
    std::mutex failureLock;
    std::exception_ptr failure;
    auto guarded = [&]
    {
        try
        {
            loop();
        }
        catch (...)
        {
            {
                const std::lock_guard<std::mutex> hold (failureLock);
                if (failure == nullptr)
                    failure = std::current_exception();
            }
            if (onFailure)
                onFailure();
        }
    };

    std::vector<std::thread> threads;
    const int startable = detail::startableThreads().load();
    try
    {
        threads.reserve ((size_t) std::max (workers - 1, 0));
        for (int i = 1; i < workers; ++i)
        {
            if (startable >= 0 && (int) threads.size() >= startable)
                throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
            threads.emplace_back ([&guarded] { pthread_setname_np (pthread_self(), "Render worker"); guarded(); });
        }
    }
    catch (const std::exception&)
    {
        // No more threads: the ones running and the caller share the remaining jobs.
    }

    guarded();
    for (auto& t : threads)
        t.join();
    if (failure != nullptr)
        std::rethrow_exception (failure);
}
} // namespace renderworkers
