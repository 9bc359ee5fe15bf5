#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>

// The mix-out ring: the stream bus written by the audio thread, read by the mix-out
// output's own device callback with drift correction (DriftReader). One writer, one
// reader, no lock. The writer stores samples first and then publishes the write
// index with a release store; the reader loads the index with acquire before it
// touches the samples.
struct DriftRing
{
    static constexpr int size = 32768;
    float left[size] {};
    float right[size] {};

    // Writer side.
    std::atomic<int32_t> writeIndex { 0 };          // next frame to write, 0..size-1
    std::atomic<double> writerRate { 48000.0 };     // the processor's sample rate

    // The latency the reader holds, in ms. Changed through setTargetLatencyMs.
    std::atomic<double> targetLatencyMs { 20.0 };
    // Raised when the target moved far: the reader fades out and jumps to it.
    std::atomic<bool> resync { false };

    // Reader side, published for reports.
    std::atomic<int64_t> underruns { 0 };           // times the reader ran dry
    std::atomic<int32_t> fillFrames { 0 };          // frames buffered at the last device cycle

    // Sets the target latency and asks for a resync when it moved by more than 10 ms;
    // smaller moves are left to the reader's rate correction. Returns the old target.
    double setTargetLatencyMs (double ms) noexcept
    {
        const double old = targetLatencyMs.exchange (ms);
        if (std::abs (ms - old) > 10.0)
            resync.store (true);
        return old;
    }
};
