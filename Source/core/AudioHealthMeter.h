#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// The DSP-load meter: a histogram of per-block load over the last ten seconds, kept
// in ten one-second windows, together with the count of device overloads (xruns).
//
// The audio thread records every block; any other thread may `read` a summary at any
// time. Every field is a single atomic value used with relaxed ordering, so a summary
// may mix two consecutive blocks, which is fine for a diagnostic figure.
struct AudioHealthMeter
{
    static constexpr int numWindows = 10;
    static constexpr int numBuckets = 400;      // 0.5 % each; the last one takes 199.5 % and above

    struct Window
    {
        std::atomic<double> startSeconds { -1.0 };   // negative: never used
        std::atomic<std::int32_t> blocks { 0 };
        std::atomic<float> minLoad { std::numeric_limits<float>::max() };
        std::atomic<float> maxLoad { 0.0f };
        std::atomic<std::int32_t> overloadsAtStart { 0 };
        std::array<std::atomic<std::int32_t>, numBuckets> buckets {};
    };

    // What `read` reports; the names are the keys of the support report.
    struct Summary
    {
        double windowSeconds = 0.0;
        std::int32_t blocks = 0;
        float loadMinPct = 0.0f;
        float loadP99Pct = 0.0f;
        float loadMaxPct = 0.0f;
        float deadlineMs = 0.0f;
        std::int32_t overloadsInWindow = 0;
        std::int32_t overloadsTotal = 0;
        bool overloadsWatched = false;
    };

    std::array<Window, numWindows> windows;
    std::atomic<std::int32_t> current { 0 };
    std::atomic<std::int32_t> overloadsTotal { 0 };    // incremented by the overload watcher
    std::atomic<float> deadlineMs { 0.0f };             // length of the last measured block
    std::atomic<bool> overloadsWatched { false };       // written by the overload watcher

    // Counts one block of the given load (percent) that ended at nowSeconds and
    // represented blockSeconds of audio. Audio thread only; allocates nothing.
    void record (double nowSeconds, float loadPct, double blockSeconds) noexcept;

    // Summarises the windows opened during the ten seconds before nowSeconds.
    Summary read (double nowSeconds) const noexcept;

    // The high-resolution clock that `record` and `read` are given, in seconds.
    static double clockSeconds() noexcept;
};
