#pragma once
#include "takes/TakeLines.h"
#include "takes/TakeMixer.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>
#include <vector>

struct TakeStems;

// The take preview player: plays one audio file unchanged, or a whole take through
// the take mixer with the editor's current settings, into the processor's output.
// The message thread loads, plays, pauses, seeks and writes the settings; the audio
// thread calls render(). Nothing on the audio side locks, allocates or reads a file:
// "Take preview" reads ahead into a lock-free ring, seeks and start/stop are
// atomic requests, and a source is destroyed only after the audio thread let go.
class TakePlayer
{
public:
    using LinesSource = TakeLines;

    // Streams a take (or one file) at its own rate: the reader thread fills a ring of
    // 256-sample blocks up to 32768 samples ahead; the audio side mixes each block with
    // its own copy of the settings (taken with a try-lock, the last copy kept when busy).
    class MixedSource : private juce::TimeSliceClient
    {
    public:
        static constexpr int blockSamples = 256, ringBlocks = 128;   // 32768 samples ahead

        // `mix` false plays line 0 unchanged.
        MixedSource (std::unique_ptr<LinesSource>, bool mix, juce::SpinLock& lock, const TakeMixer::Settings& shared,
                     juce::TimeSliceThread& thread);
        ~MixedSource() override;

        // Audio side: n samples from the next read position. False when the read-ahead
        // has not caught up: the rest is silence and the position stays.
        bool read (float* left, float* right, int n) noexcept;
        // Any thread: an atomic request, taken up by the next read.
        void setNextReadPosition (juce::int64) noexcept;
        // Takes up a seek and drops blocks read for an earlier place: the audio side
        // does so on every read; the owner may while the audio side is idle.
        void takeRequests() noexcept;
        // Message thread: puts the read-ahead first in the reader thread's queue.
        void wakeReader();
        juce::int64 getNextReadPosition() const noexcept { return nextReadPosition.load(); }
        juce::int64 getTotalLength() const noexcept { return lines->length(); }
        double getSampleRate() const noexcept { return lines->sampleRate(); }
        int getLineCount() const noexcept { return lines->lineCount(); }
        // Samples read ahead and not yet taken by the audio side.
        int bufferedAhead() const noexcept;

    private:
        int useTimeSlice() override;
        bool mixBlock() noexcept;

        std::unique_ptr<LinesSource> lines;
        const bool mixing;
        juce::SpinLock& mixLock;
        const TakeMixer::Settings& sharedSettings;
        juce::TimeSliceThread& thread;
        TakeMixer mixer;
        TakeMixer::Settings settings;

        // The ring: block slots written by the reader thread, taken by the audio side.
        juce::AudioBuffer<float> ring;
        juce::int64 slotPosition[ringBlocks] {};
        std::atomic<juce::uint32> slotGeneration[ringBlocks] {};
        std::atomic<juce::uint64> head { 0 }, tail { 0 };
        std::atomic<juce::int64> wantedPosition { 0 };
        std::atomic<juce::uint32> wantedGeneration { 1 };
        juce::uint32 producerGeneration = 0;   // reader thread
        juce::int64 producerPosition = 0;      // reader thread

        // Seek requests from any thread.
        std::atomic<juce::int64> pendingSeek { 0 };
        std::atomic<juce::uint32> seekRequests { 0 };

        // Audio side.
        std::atomic<juce::uint32> seeksSeen { 0 };
        juce::uint32 generation = 1;
        juce::AudioBuffer<float> mixBuffer { 2, blockSamples };
        juce::int64 mixPosition = 0, skipLeft = 0;
        int readOffset = 0, available = 0;
        std::atomic<juce::int64> nextReadPosition { 0 };
    };

    TakePlayer();
    ~TakePlayer();

    // Device rate and block size (message thread, before the audio thread runs).
    void prepare (double sampleRate, int blockSize);
    // Loads one file to play unchanged; false (and nothing loaded) when unreadable.
    bool load (const juce::File&);
    // Loads a take to play through the mixer; the caller then writes mixSettings.
    bool loadTake (const TakeStems&);
    void play();
    // Stops and waits (2 ms steps, at most 1 s) until the audio thread has stopped.
    void pause();
    void setPosition (double seconds);
    void unload();

    // Audio thread: overwrites left and right with the preview and returns true when
    // playing and audible; otherwise writes nothing and returns false, and a playing
    // preview advances silently.
    bool render (float* left, float* right, int count, bool audible) noexcept;

    bool isPlaying() const noexcept { return wantPlaying.load(); }
    double getPositionSeconds() const noexcept;
    double getLengthSeconds() const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    juce::String loadedPath;   // empty when nothing is loaded
    int mixedLines = 0;        // lines of a loaded take; 0 for a file or nothing

    // The owner writes a whole record under mixLock; the audio side only tries it.
    juce::SpinLock mixLock;
    TakeMixer::Settings mixSettings;
    std::atomic<float> volumeDb { 0.0f };   // -40..0, set by the owners

    // The source being played, for the owner's position and length (message thread).
    const MixedSource* currentSource() const noexcept { return source.get(); }

private:
    bool attach (std::unique_ptr<LinesSource>, bool mix, const juce::String& path);
    void pull (MixedSource&, float* left, float* right, int n) noexcept;

    juce::TimeSliceThread readerThread { "Take preview" };
    std::unique_ptr<MixedSource> source;
    std::atomic<MixedSource*> live { nullptr };
    std::atomic<bool> inRender { false };
    std::atomic<bool> prepared { false }, loaded { false };
    std::atomic<bool> wantPlaying { false }, playing { false };
    std::atomic<bool> restartResampler { true };
    std::atomic<juce::int64> positionSamples { 0 };   // at the source's rate
    double sampleRate = 48000.0;
    int blockSize = 512;

    struct Ramp
    {
        float current = 1.0f, target = 1.0f, step = 0.0f;
        int left = 0, length = 0;
    } gain;

    // Audio side of the rate conversion.
    static constexpr int maxRatio = 24, pieceSamples = MixedSource::blockSamples;
    juce::LagrangeInterpolator interpolators[2];
    std::vector<float> pending[2];
    int pendingCount = 0;
    std::vector<float> scratch[2];
};
