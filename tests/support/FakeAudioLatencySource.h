#pragma once
// The audio side as the camera engine sees it, scripted by the test: latencies, levels
// and pad hits are plain values to set, the answers to stream-delay requests are
// recorded, and the clap record and the spectrum tap are the test's to fill.
#include "camera/AudioLatencySource.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace zorvatest
{
class FakeAudioLatencySource : public zvcam::AudioLatencySource
{
public:
    std::atomic<double> latencyMs { 0.0 }, micLatencyMs { 0.0 }, tapToAppMs { 0.0 };
    std::atomic<float> music { 0.0f }, voice { 0.0f };
    std::atomic<int> pads { 0 };
    std::atomic<bool> mixOutOpen { true };   // whether a stream delay can be put in force
    zvcam::ClapOnsets claps;
    zvcam::StreamSpectrumTap tap;
    bool hasClapRecord = true, hasTap = true;

    double audioLatencyMs() const override { return latencyMs.load(); }
    double micDeviceLatencyMs() const override { return micLatencyMs.load(); }
    bool setStreamAudioDelayMs (double ms) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        requestedDelays.push_back (ms);
        delayInForce = mixOutOpen.load() && ms > 0.0 ? std::min (ms, 300.0) : 0.0;
        return mixOutOpen.load();
    }
    zvcam::ClapOnsets* clapOnsets() override { return hasClapRecord ? &claps : nullptr; }
    float musicLevel() const override { return music.load(); }
    float voiceLevel() const override { return voice.load(); }
    int padHits() const override { return pads.load(); }
    zvcam::StreamSpectrumTap* streamSpectrumTap() override { return hasTap ? &tap : nullptr; }
    double streamTapToAppMs() const override { return tapToAppMs.load() + delayInForce.load(); }

    // Writes mono samples into the tap as the processor does: samples, then the index,
    // then the total.
    void writeTap (const float* samples, int n, double rate = 48000.0)
    {
        writeTapTo (tap, samples, n, rate);
    }
    static void writeTapTo (zvcam::StreamSpectrumTap& t, const float* samples, int n, double rate)
    {
        t.sampleRate.store (rate, std::memory_order_relaxed);
        int index = t.writeIndex.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            std::atomic_ref<float> (t.samples[index]).store (samples[i], std::memory_order_relaxed);
            index = (index + 1) & (zvcam::StreamSpectrumTap::size - 1);
        }
        t.writeIndex.store (index, std::memory_order_release);
        t.totalWritten.fetch_add (n, std::memory_order_release);
    }

    std::vector<double> delayRequests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestedDelays;
    }

private:
    mutable std::mutex mutex;
    std::vector<double> requestedDelays;
    std::atomic<double> delayInForce { 0.0 };
};
}
