#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The sound-pad player. Slots 0..15 hold the sounds of the sound pads, 16..19 the
// library previews. The message thread loads sounds into slots and queues play and
// stop commands through a single-producer, single-consumer ring; the audio thread
// drains the ring and mixes the playing voices in process(), which never locks,
// allocates or frees. Sounds are shared objects that only the message thread frees.
class SfxEngine
{
public:
    static constexpr int numSlots = 20;
    static constexpr int numPadSlots = 16;
    static constexpr int numVoices = 12;
    static constexpr int ringSize = 256;

    // One decoded sound, immutable once loadStream has returned it.
    struct Sample
    {
        juce::AudioBuffer<float> buffer;   // always 2 channels
        double sampleRate = 48000.0;       // the source's own rate (not converted)
        std::atomic<int> activeUses { 0 }; // queued plays and voices pointing at it
    };
    using SamplePtr = std::shared_ptr<Sample>;

    struct Command
    {
        std::uint8_t type = play;
        std::int32_t slot = 0;
        Sample* sample = nullptr;
        float gain = 1.0f;
        enum : std::uint8_t { play = 0, stop = 1, stopAllVoices = 2 };
    };

    struct Voice
    {
        Sample* sample = nullptr;
        std::int32_t slot = -1;
        double position = 0.0;
        float gain = 1.0f;
        float fade = 1.0f;
        bool stopping = false;
        std::uint32_t serial = 0;
    };

    SfxEngine();
    ~SfxEngine();

    // Called while the audio callback is stopped: the engine rate (48000 for 8000 Hz
    // or less) and a 10 ms fade.
    void prepare (double sampleRate);

    // Message thread.
    void setSample (int slot, SamplePtr sample);
    const SamplePtr& getSample (int slot) const;   // empty for a slot outside 0..19
    void play (int slot, float gain);
    void stop (int slot);
    void stopAll();
    void collectGarbage();
    // Playback position of the slot's youngest live voice, 0..1; -1 when none plays.
    float getProgress (int slot) const noexcept;
    size_t retiredCount() const noexcept { return retired.size(); }

    // Audio thread: adds every playing voice into the buffers; right may be null.
    void process (float* left, float* right, int numSamples, float masterGain) noexcept;

    // Decodes a sound (WAV, AIFF, FLAC, Ogg Vorbis, MP3) into a 2-channel sample
    // peaking at 0.7, with 4 ms edge ramps, cut to maxSeconds. Takes and deletes the
    // stream. On failure returns null with the reason in error. Any thread.
    static SamplePtr loadStream (std::unique_ptr<juce::InputStream> stream, juce::String& error, double maxSeconds);

private:
    bool push (const Command& command) noexcept;
    void drainCommands() noexcept;
    void startVoice (const Command& command) noexcept;
    static void endVoice (Voice& voice) noexcept;

    std::array<SamplePtr, numSlots> slots;
    std::vector<SamplePtr> retired;

    std::atomic<std::int32_t> readIndex { 0 }, writeIndex { 0 };
    std::array<Command, ringSize> ring {};
    std::array<Voice, numVoices> voices {};
    std::uint32_t serialCounter = 0;
    double engineRate = 48000.0;
    float fadeStep = 1.0f / 480.0f;
    std::array<std::atomic<float>, numSlots> progress;
};
