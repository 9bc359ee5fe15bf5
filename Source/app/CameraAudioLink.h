#pragma once
#include "app/PluginProcessor.h"
#include "camera/AudioLatencySource.h"

// The camera engine's link to the processor: latencies, the stream delay, levels,
// pad hits, the clap record and the stream spectrum tap. Every call reads atomic
// values of the processor without locking, so the camera's render thread may use it.
class CalvaneAudioProcessor::CameraAudioLink : public zvcam::AudioLatencySource
{
public:
    explicit CameraAudioLink (CalvaneAudioProcessor& processor);

    // The mix-out ring's base latency and the allowance for the streaming
    // application's own capture, ms.
    static constexpr double ringBaseLatencyMs = 20.0;
    static constexpr double captureAllowanceMs = 10.7;
    static constexpr double maxStreamDelayMs = 300.0;

    double audioLatencyMs() const override;
    double micDeviceLatencyMs() const override;
    bool setStreamAudioDelayMs (double ms) override;
    zvcam::ClapOnsets* clapOnsets() override { return &claps; }
    float musicLevel() const override;
    float voiceLevel() const override;
    int padHits() const override;
    zvcam::StreamSpectrumTap* streamSpectrumTap() override { return &spectrum; }
    double streamTapToAppMs() const override;

    // The stream delay in force, ms (0 while no mix-out output is open).
    double getStreamAudioDelayMs() const noexcept { return streamAudioDelayMs.load(); }

    // Looks for claps in a block of unprocessed microphone input while the record is
    // armed; the chunk path calls it before anything else touches the input. Real-time
    // safe. input1 may be null for a mono input.
    void scanInput (const float* input0, const float* input1, int numSamples, double sampleRate) noexcept;

    // The scan itself, with the time taken at the end of the block (ms of
    // juce::Time::getMillisecondCounterHiRes()); only the first 4096 samples are
    // examined.
    static void scanClaps (zvcam::ClapOnsets& record, const float* input0, const float* input1,
                           int numSamples, double sampleRate, double nowMs) noexcept;

private:
    double outputPathMs (bool withStreamDelay) const;

    CalvaneAudioProcessor& processor;
    std::atomic<double> streamAudioDelayMs { 0.0 };
    zvcam::ClapOnsets claps;
    zvcam::StreamSpectrumTap spectrum;
};
