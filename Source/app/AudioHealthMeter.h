#pragma once
#include <atomic>
#include <cstdint>

// The DSP-load meter: smoothed load and overload counts.
struct AudioHealthMeter
{
    std::atomic<float> loadPct { 0.0f };
    std::atomic<int64_t> overloadsTotal { 0 };
    std::atomic<bool> overloadsWatched { false };
};
