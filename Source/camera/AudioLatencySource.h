#pragma once
#include <atomic>
#include <cstdint>

namespace zvcam
{
// Mono stream audio for the camera's visuals: written by the audio thread,
// read by the camera render loop without locks. The write index is stored after
// the samples, and the total after the index. Both sides access the samples as relaxed
// atomics (std::atomic_ref<float>), so a reader that looks far back may copy samples
// being overwritten without a data race; it tells by the total whether they were.
struct StreamSpectrumTap
{
    static constexpr int size = 65536;
    // The most the writer adds at a time (the processor's longest chunk): a reader must
    // expect that many samples past the write index to be changing.
    static constexpr int maxChunk = 4096;
    float samples[size] {};
    std::atomic<int32_t> writeIndex { 0 };
    std::atomic<int64_t> totalWritten { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> enabled { false };
};

// Claps heard by the microphone during the camera's sync check. The engine arms it
// (count 0, level 0, lastOnsetMs -1e9, startGuardMs -1, and only then armed); the
// audio thread appends onsets while armed, each stored before count is raised
// (release); the engine clears armed, then reads count (acquire) and the onsets
// below it.
struct ClapOnsets
{
    static constexpr int maxOnsets = 32;
    std::atomic<bool> armed { false };
    std::atomic<int32_t> count { 0 };
    double onsets[maxOnsets] {};    // ms of juce::Time::getMillisecondCounterHiRes()
    float level = 0.0f;             // background level of the input, 0..1
    double lastOnsetMs = -1e9;      // last clap heard, stored or not
    double startGuardMs = -1.0;     // no clap before this; negative: the next block sets it
};

// The camera engine's view of the audio side.
class AudioLatencySource
{
public:
    virtual ~AudioLatencySource() = default;
    // How long after reaching the microphone a sound leaves toward the streaming
    // app, without the stream delay.
    virtual double audioLatencyMs() const = 0;
    virtual double micDeviceLatencyMs() const = 0;
    // Holds the stream's sound back by ms (0..300). True when the stream has an output
    // of its own that can be delayed and the delay is in force; false otherwise, and
    // then no delay is kept.
    virtual bool setStreamAudioDelayMs (double ms) = 0;
    virtual ClapOnsets* clapOnsets() = 0;
    virtual float musicLevel() const = 0;
    virtual float voiceLevel() const = 0;
    virtual int padHits() const = 0;
    virtual StreamSpectrumTap* streamSpectrumTap() = 0;
    // How long audio taken from the tap still needs to reach the streaming app,
    // including the stream delay in force.
    virtual double streamTapToAppMs() const = 0;
};
}
