/*
 * Sorts each audio block's load into half-percent buckets of a one-second window and folds the
 * recent windows into one summary on request. The audio thread writes through record, which reuses
 * the ten windows as a ring. Readers rebuild minimum, maximum and 99th percentile from whichever
 * windows are still young enough, without taking a lock. Both sides must be given times from the
 * same clock.
 */
#include "core/AudioHealthMeter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void AudioHealthMeter::record (double nowSeconds, float loadPct, double blockSeconds) noexcept
{
    int index = current.load (relaxed);
    {
        const double start = windows[(size_t) index].startSeconds.load (relaxed);
        // The first block ever finds a negative start in window 0 and so opens window 1. While
        // time runs forward, the window reused here began at least ten seconds ago, so read would
        // skip it anyway.
        if (start < 0.0 || nowSeconds < start || nowSeconds - start >= 1.0)
        {
            // Open the next window. A clock that stepped backwards opens one too.
            index = (index + 1) % numWindows;
            auto& w = windows[(size_t) index];
            w.blocks.store (0, relaxed);
            w.minLoad.store (std::numeric_limits<float>::max(), relaxed);
            w.maxLoad.store (0.0f, relaxed);
            for (auto& b : w.buckets)
                b.store (0, relaxed);
            w.overloadsAtStart.store (overloadsTotal.load (relaxed), relaxed);
            w.startSeconds.store (nowSeconds, relaxed);
            current.store (index, relaxed);
        }
    }

    auto& w = windows[(size_t) index];
    // Doubling turns percent into a bucket number: 37.3 % gives 74.6, so bucket 74, which covers
    // 37.0 up to 37.5. Large loads are caught before the cast to int, which could not hold them.
    const double doubled = 2.0 * (double) loadPct;
    int bucket = 0;
    if (doubled >= (double) (numBuckets - 1))
        bucket = numBuckets - 1;
    else if (doubled > 0.0)
        bucket = (int) doubled;    // truncation toward zero; a NaN stays in bucket 0
    w.buckets[(size_t) bucket].fetch_add (1, relaxed);
    w.blocks.fetch_add (1, relaxed);
    if (loadPct < w.minLoad.load (relaxed))
        w.minLoad.store (loadPct, relaxed);
    if (loadPct > w.maxLoad.load (relaxed))
        w.maxLoad.store (loadPct, relaxed);

    deadlineMs.store ((float) (blockSeconds * 1000.0), relaxed);
}

AudioHealthMeter::Summary AudioHealthMeter::read (double nowSeconds) const noexcept
{
    Summary s;
    s.overloadsTotal = overloadsTotal.load (relaxed);
    s.overloadsWatched = overloadsWatched.load (relaxed);
    s.deadlineMs = deadlineMs.load (relaxed);

    std::array<std::int64_t, numBuckets> histogram {};
    std::int64_t total = 0;
    float minLoad = std::numeric_limits<float>::max();
    float maxLoad = 0.0f;
    double earliest = nowSeconds;
    std::int32_t overloadsAtEarliest = s.overloadsTotal;

    for (const auto& w : windows)
    {
        const double start = w.startSeconds.load (relaxed);
        const int blocks = w.blocks.load (relaxed);
        // A start later than nowSeconds occurs when the clock stepped back, or when a window
        // opened after the caller took its time.
        if (start < 0.0 || start > nowSeconds || nowSeconds - start >= 10.0 || blocks <= 0)
            continue;

        for (int i = 0; i < numBuckets; ++i)
            histogram[(size_t) i] += w.buckets[(size_t) i].load (relaxed);
        total += blocks;
        minLoad = std::min (minLoad, w.minLoad.load (relaxed));
        maxLoad = std::max (maxLoad, w.maxLoad.load (relaxed));
        // Equality counts too: a window opened exactly at nowSeconds must still supply its
        // overload count.
        if (start <= earliest)
        {
            earliest = start;
            overloadsAtEarliest = w.overloadsAtStart.load (relaxed);
        }
    }

    if (total == 0)
        return s;

    s.blocks = (std::int32_t) total;
    s.windowSeconds = nowSeconds - earliest;
    s.loadMinPct = minLoad;
    s.loadMaxPct = maxLoad;
    // The total was loaded before the windows, so a window opened meanwhile may hold a larger
    // count; the difference then stops at 0.
    s.overloadsInWindow = std::max (0, s.overloadsTotal - overloadsAtEarliest);

    // With 150 blocks the target is 149: the first bucket where the running count reaches 149
    // gives its upper edge, 37.5 for bucket 74, capped at the highest load seen.
    const auto target = (std::int64_t) std::ceil ((double) total * 0.99);
    std::int64_t running = 0;
    for (int i = 0; i < numBuckets; ++i)
    {
        running += histogram[(size_t) i];
        if (running >= target)
        {
            s.loadP99Pct = std::min ((float) (i + 1) * 0.5f, s.loadMaxPct);
            break;
        }
    }
    return s;
}

double AudioHealthMeter::clockSeconds() noexcept
{
    return (double) juce::Time::getHighResolutionTicks() / (double) juce::Time::getHighResolutionTicksPerSecond();
}
