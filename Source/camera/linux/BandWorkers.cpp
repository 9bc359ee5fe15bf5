#include "camera/linux/BandWorkers.h"
#include "core/Processors.h"
#include <algorithm>
#include <pthread.h>

namespace zvcam
{
BandWorkers::BandWorkers (int helperCount)
{
    if (helperCount < 0)
        helperCount = std::max (0, processors::usable() - 1);
    threads.reserve ((size_t) helperCount);
    for (int i = 0; i < helperCount; ++i)
        threads.emplace_back ([this] { pthread_setname_np (pthread_self(), "Compose band"); work(); });
}

BandWorkers::~BandWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
}

void BandWorkers::drain (Thunk thunk, void* context, int bands)
{
    for (int band; (band = next.fetch_add (1)) < bands;)
    {
        thunk (context, band);
        done.fetch_add (1);
    }
}

void BandWorkers::runRaw (int bands, Thunk thunk, void* context)
{
    if (bands <= 0)
        return;
    if (threads.empty() || bands == 1)
    {
        for (int b = 0; b < bands; ++b)
            thunk (context, b);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
        job = thunk;
        jobContext = context;
        jobBands = bands;
        next.store (0);
        done.store (0);
        ++generation;
    }
    wake.notify_all();
    drain (thunk, context, bands);
    // Every band is done and no helper still looks at this job before the next one starts.
    std::unique_lock<std::mutex> lock (mutex);
    finished.wait (lock, [&] { return done.load() >= bands && busy == 0; });
    job = nullptr;
}

void BandWorkers::work()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        wake.wait (lock, [&] { return stopping || generation != seen; });
        if (stopping)
            return;
        seen = generation;
        // A helper that wakes after the job ended finds no job; one that takes the job is
        // counted, and the caller waits for it before the job's state is used again.
        const auto thunk = job;
        const auto context = jobContext;
        const auto bands = jobBands;
        if (thunk == nullptr)
            continue;
        ++busy;
        lock.unlock();
        drain (thunk, context, bands);
        lock.lock();
        --busy;
        finished.notify_all();
    }
}
}
