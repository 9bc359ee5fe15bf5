#pragma once
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>

// The multi-stem take recorder. It is its own disk-writer thread; the audio thread
// hands it blocks through write(), which never waits.
// The writers themselves arrive with the takes work; for now start() reports that
// recording is not available yet and nothing is written.
class SessionRecorder : public juce::TimeSliceThread
{
public:
    SessionRecorder();
    ~SessionRecorder() override;

    // Stem bits of the mask given to start().
    enum Stem { mixStem = 1, processedVoiceStem = 2, dryVoiceStem = 4, backingStem = 8 };

    bool start (double sampleRate, const juce::File& takeFolder, juce::String& error, int stemsMask);
    void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                const float* dry, const float* backingL, const float* backingR, int count);
    void stop();
    bool isRecording() const noexcept { return recording.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Replaces the function that supplies the take information; empty removes it.
    void setInfoProvider (std::function<juce::var()> provider);

    // "Zorva Studio/Recordings" in the user's documents folder, or the override
    // folder when one is set. Does not create it.
    static juce::File getDefaultRecordingsFolder();
    static void setRecordingsFolderOverride (const juce::File& folder);

    std::atomic<juce::int64> samplesWritten { 0 }, samplesDropped { 0 };

private:
    std::atomic<bool> recording { false };
    std::atomic<double> sampleRate { 0.0 };
    juce::CriticalSection providerLock;
    std::function<juce::var()> infoProvider;
};
