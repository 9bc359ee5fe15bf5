#pragma once
#include <atomic>
#include <cstdint>

namespace zvcam
{
// Mono stream audio for the camera's visuals: written by the audio thread,
// read by the camera render loop without locks.
struct StreamSpectrumTap
{
    static constexpr int size = 65536;
    float samples[size] {};
    std::atomic<int32_t> writeIndex { 0 };
    std::atomic<int64_t> totalWritten { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> enabled { false };
};

// The clap check's record of detected onsets.
struct ClapOnsets
{
    static constexpr int maxOnsets = 16;
    std::atomic<bool> enabled { false };
    std::atomic<int> count { 0 };
    double onsetMs[maxOnsets] {};
    float envelope = 0;
    double lastOnsetMs = -1e9;
    double armAtMs = -1;
};

// The camera engine's view of the audio side.
class AudioLatencySource
{
public:
    virtual ~AudioLatencySource() = default;
    virtual double audioLatencyMs() const = 0;
    virtual double micDeviceLatencyMs() const = 0;
    virtual void setStreamAudioDelayMs (double ms) = 0;
    virtual ClapOnsets* clapOnsets() = 0;
    virtual float musicLevel() const = 0;
    virtual float voiceLevel() const = 0;
    virtual int padHits() const = 0;
    virtual StreamSpectrumTap* streamSpectrumTap() = 0;
    virtual double streamTapToAppMs() const = 0;
};
}
