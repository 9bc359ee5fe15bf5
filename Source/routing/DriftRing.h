#pragma once
#include <atomic>
#include <cstdint>

// The mix-out ring: the stream bus written by the audio thread, read by the mix-out
// output's own device callback with drift correction. The write index is published
// with a release store after the samples and read with an acquire load.
struct DriftRing
{
    static constexpr int size = 32768;
    float left[size] {};
    float right[size] {};
    std::atomic<int32_t> writeIndex { 0 };
    std::atomic<double> writerRate { 48000.0 };
    std::atomic<double> targetLatencyMs { 20.0 };
    std::atomic<bool> resync { false };
    std::atomic<int64_t> underruns { 0 };
};
