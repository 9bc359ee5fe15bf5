#pragma once
#include "app/PluginProcessor.h"
#include "camera/AudioLatencySource.h"

// The camera engine's link to the processor: latencies, levels, pad hits, claps and
// the stream spectrum. The measurements arrive with the camera-link work.
class CalvaneAudioProcessor::CameraAudioLink : public zvcam::AudioLatencySource
{
public:
    explicit CameraAudioLink (CalvaneAudioProcessor& processor);

    double audioLatencyMs() const override { return 0.0; }
    double micDeviceLatencyMs() const override { return 0.0; }
    void setStreamAudioDelayMs (double ms) override;
    zvcam::ClapOnsets* clapOnsets() override { return &claps; }
    float musicLevel() const override { return 0.0f; }
    float voiceLevel() const override { return 0.0f; }
    int padHits() const override;
    zvcam::StreamSpectrumTap* streamSpectrumTap() override { return &spectrum; }
    double streamTapToAppMs() const override { return 0.0; }

private:
    CalvaneAudioProcessor& processor;
    zvcam::ClapOnsets claps;
    zvcam::StreamSpectrumTap spectrum;
};
