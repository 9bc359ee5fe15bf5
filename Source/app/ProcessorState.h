#pragma once
// Small pieces of the processor's real-time state: rings, work buffers and the state
// sets of the input, the music reader and the output meters. Each is plain data used
// by the audio thread; values that other threads read are atomics. The music stages
// themselves are engine classes of dsp/.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include "dsp/KWeighting.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace audiopath
{
// Largest chunk the real-time path processes in one go.
constexpr int maxChunk = 4096;

//==============================================================================
// A single-producer single-consumer ring with the framework's FIFO bookkeeping:
// one slot always stays free, and what does not fit is dropped. The consumer uses
// `fifo` (prepareToRead / finishedRead) and reads `entries`.
template <typename Entry>
struct Ring
{
    explicit Ring (int capacity) : fifo (capacity), entries ((size_t) capacity) {}

    // Appends as many of the n entries as fit; returns how many did.
    int push (const Entry* source, int n) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (n, start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            entries[(size_t) (start1 + i)] = source[i];
        for (int i = 0; i < size2; ++i)
            entries[(size_t) (start2 + i)] = source[size1 + i];
        fifo.finishedWrite (size1 + size2);
        return size1 + size2;
    }
    bool push (const Entry& entry) noexcept { return push (&entry, 1) == 1; }

    // Consumer side: hands every entry the ring holds now to use (entry), oldest
    // first, then frees them; returns how many there were.
    template <typename Use>
    int drain (Use&& use)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            use (entries[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            use (entries[(size_t) (start2 + i)]);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    juce::AbstractFifo fifo;
    std::vector<Entry> entries;
};

// One entry of the pitch ring (key detection): the sung note and how long it lasted.
struct PitchEntry
{
    float note = 0.0f;      // MIDI note number with fraction
    float seconds = 0.0f;   // duration of the chunk
};

// One entry of the score ring (live scoring).
struct ScoreEntry
{
    float sungNote = 0.0f;        // 0 when unvoiced or muted
    float correctedNote = 0.0f;   // 0 when unvoiced or muted
    float levelDb = -100.0f;
    float seconds = 0.0f;
};

//==============================================================================
// Work buffers of one chunk; only the first n samples of each are meaningful.
struct ChunkBuffers
{
    using Buffer = std::array<float, maxChunk>;
    Buffer voice {};                 // the mono voice, the chain's input
    Buffer rawInput {};              // selected input before trim
    Buffer dryStem {};               // voice after trim, before filtering
    Buffer processedVoiceLeft {}, processedVoiceRight {};
    Buffer musicLeft {}, musicRight {}, musicMono {};
    Buffer streamLeft {}, streamRight {};
    Buffer backingLeft {}, backingRight {};
    Buffer playerLeft {}, playerRight {};
    Buffer delayedMusicLeft {}, delayedMusicRight {};   // the music as the stream bus has it
};

// What the stages of one chunk share: its length, its channels and the values
// read once at its start.
struct Chunk
{
    int n = 0;
    double rate = 48000.0;
    int numInputs = 0;            // 1 or 2 used
    float* out0 = nullptr;        // output channel 0
    float* out1 = nullptr;        // output channel 1, null for a mono output
    bool recording = false;       // read once; decides every recorder copy
    bool muted = false;           // microphone muted
    float micGain = 1.0f;
    bool bypass = false;
    bool speakerMode = false;
    float gain = 1.0f;            // output gain, linear
    float monitorLevel = 0.8f;    // "MONITOR_LEVEL" / 100
};

// Handles of the parameters the chunk path reads itself; a missing one stays null.
struct ParameterHandles
{
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* micVolume = nullptr;
    std::atomic<float>* inputTrimDb = nullptr;
    std::atomic<float>* speakerMode = nullptr;
    std::atomic<float>* feedbackSensitivity = nullptr;
    std::atomic<float>* musicVolume = nullptr;
    std::atomic<float>* musicTranspose = nullptr;
    std::atomic<float>* musicVoxOn = nullptr;
    std::atomic<float>* musicVoxAmount = nullptr;
    std::atomic<float>* musicLevelOn = nullptr;
    std::atomic<float>* musicLevelTarget = nullptr;
    std::atomic<float>* musicSpeakerOn = nullptr;
    std::atomic<float>* musicSpeakerBass = nullptr;
    std::atomic<float>* musicSpeakerWidth = nullptr;
    std::atomic<float>* musicEqOn = nullptr;
    std::atomic<float>* musicSpaceOn = nullptr;
    std::atomic<float>* musicSpaceDb = nullptr;
    std::atomic<float>* sfxVolume = nullptr;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* monitorLevel = nullptr;

    // The value, or the fallback when the handle is missing or the value is not a
    // finite number (a NaN or infinite value would poison every sample after it).
    static float read (const std::atomic<float>* handle, float fallback) noexcept
    {
        if (handle == nullptr)
            return fallback;
        const float value = handle->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : fallback;
    }
};

//==============================================================================
// Microphone channel choice: the analysis of the automatic mode and the trim.
struct InputSelection
{
    int autoInputState = 0;          // 0 undecided, 1 two signals, 2 left only, 3 right only, 4 same on both
    int autoInputCandidate = 0;
    double autoInputCandidateSeconds = 0.0;
    float autoInputWeights[2] { 1.0f, 1.0f };
    float autoLeftPower = 0.0f, autoRightPower = 0.0f, autoCrossPower = 0.0f;
    float inputTrimGain = 1.0f;
};

// Position and health of the reader of the music ring.
struct MusicReader
{
    double readPos = 0.0;            // fractional, 0 <= value < ring size
    bool playing = false;
    float fade = 0.0f;
    bool resync = false;             // the fill is too high: fade out, then jump
    bool reprime = false;            // a new source: fade out, then drop the ring and fill afresh
    float gain = 0.8f;               // smoothed music volume
    double targetFill = 2400.0;      // source frames
    std::int64_t sampleCounter = 0;  // device samples since preparation
    std::int64_t lastStop = -1;      // sampleCounter at the last underrun stop
    std::int64_t lastRaise = 0;      // sampleCounter when the target was last raised
};

// Decimation of the incoming music for key detection and the tempo tracker.
struct MusicDecimator
{
    int factor = 4;
    int counter = 0;
    double sourceRate = 0.0;         // the rate the low-pass was designed for
    juce::IIRFilter lowPass1, lowPass2;
};

// Loudness balance of the processed voice against the processed music.
struct BalanceMeter
{
    KWeighting voiceFilters[2], musicFilters[2];
    int blockLength = 4800;
    int blockCount = 0;
    double voiceSum = 0.0, musicSum = 0.0;
    double voiceBlocks[4] {}, musicBlocks[4] {};
    int slot = 0;
    int filled = 0;
    double voiceAccumulated = 0.0, musicAccumulated = 0.0;
    float measuredSeconds = 0.0f;
    float idleSeconds = 20.0f;
    double decay = 0.98757780;
    std::atomic<float> voiceOverMusicLu { 0.0f };   // published, dB
    std::atomic<bool> balanceValid { false };        // published
    std::atomic<bool> resetRequest { false };        // set by the main window

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            voiceFilters[c].clear();
            musicFilters[c].clear();
        }
        blockCount = 0;
        voiceSum = musicSum = 0.0;
        for (int i = 0; i < 4; ++i)
            voiceBlocks[i] = musicBlocks[i] = 0.0;
        slot = 0;
        filled = 0;
        voiceAccumulated = musicAccumulated = 0.0;
        measuredSeconds = 0.0f;
        idleSeconds = 20.0f;
        voiceOverMusicLu.store (0.0f, std::memory_order_relaxed);
        balanceValid.store (false, std::memory_order_relaxed);
    }
};

// The delay line that aligns the stream's music with the processed voice.
struct StreamAlignment
{
    juce::AudioBuffer<float> line;   // two channels of `capacity` samples
    int capacity = 0;                // a power of two
    int writeIndex = 0;
};

// Peaks of the limited stream bus per period (10 ms), for the recording panel.
struct StreamPeakHistory
{
    static constexpr int size = 1024;
    std::array<float, size> peaks {};
    std::atomic<int> index { 0 };    // next slot; stored after the peak
    int period = 480;
    float runningMax = 0.0f;
    int count = 0;
};

// Where a chunk's streams go for the take being recorded. The processor hands
// them to its session recorder; a test may put its own feed in between.
struct RecorderFeed
{
    virtual ~RecorderFeed() = default;
    virtual bool isRecording() const noexcept = 0;
    virtual void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                        const float* dry, const float* backingL, const float* backingR, int count) noexcept = 0;
};
} // namespace audiopath
