#pragma once
// A short audio sample for a support report: the mix as the audience hears it and the
// microphone as it arrives, recorded by the session recorder into a private scratch
// folder ("support-samples" in the per-user scratch folder), then turned into two
// 24-bit FLAC files on a worker thread and described for the report. The support page
// owns one. Message thread only; the conversion works on copies and the file system.
//
// The sample watches that the recorder still records into its own take: a take the user
// starts meanwhile ends the sample, and the sample then leaves the recorder alone. Only
// files in the scratch folder are converted and deleted.
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>
#include "takes/RecordingPanel.h"

namespace support
{
class SupportSample : private juce::Timer
{
public:
    enum class State { idle, recording, converting, ready, failed };

    struct FileInfo
    {
        juce::String name;                 // "mix" or "dry"
        juce::File file;                   // the FLAC file
        juce::int64 bytes = 0;
        double sampleRate = 0.0;
        int channels = 0;
        float peakDb = -120.0f;            // of the source, before limiting to ±1
        juce::int64 clippedSamples = 0;    // source values of 0.999 or more, all channels
    };

    explicit SupportSample (std::unique_ptr<RecordingEngine> engine);
    template <RecordingProcessor Processor>
    explicit SupportSample (Processor& processor)
        : SupportSample (std::make_unique<ProcessorRecordingEngine<Processor>> (processor)) {}
    ~SupportSample() override;

    // Deletes the sample folders older than 24 hours in the scratch folder (links and
    // folders of other users are left alone; so are loose files).
    static void cleanupOld();
    // "support-samples" in the per-user scratch folder; not created here.
    static juce::File scratchFolder();

    // Starts a new sample (the earlier one is discarded first). False with the text in
    // `error` (and in `error` of this object) when it cannot start.
    bool start (juce::String& errorText);
    // Stops the recording and converts it.
    void stop();
    // Stops a recording, deletes the sample's files and returns to idle; a conversion
    // still running is forgotten.
    void discard();

    // The description for the report; void unless ready.
    juce::var toVar() const;

    // The length limit in whole seconds at a device rate (0 or less: 30): the two stems
    // must stay under the upload size limit.
    static int limitSeconds (double sampleRate);
    int limitSeconds() const;

    RecordingEngine& recordingEngine() { return *engine; }
    const RecordingEngine& recordingEngine() const { return *engine; }

    std::function<void()> onChange;

    State state = State::idle;
    juce::File folder;                    // the scratch folder, once a sample started
    juce::File takeFolder;                // the recorder's take of this sample
    double seconds = 0.0;
    juce::int64 droppedSamples = 0;
    std::vector<FileInfo> files;
    juce::var recordingInfo;
    juce::String error;

    // What one conversion found (also used by tests on files of their own).
    struct Converted
    {
        std::vector<FileInfo> files;
        juce::String error;
        juce::var recordingInfo;
    };
    // Converts the take's Mix and dry-voice WAV files to FLAC beside them and deletes the
    // WAV files. Refuses anything outside `within`.
    static Converted convertTake (const juce::File& take, const juce::File& mix, const juce::File& dry, const juce::File& within);

private:
    void timerCallback() override;
    void convert();
    void fail (const juce::String& text);
    void changed();
    bool recorderOnOurTake() const;
    // Fails the sample when the recorder now records another take; true when it did.
    bool endedByAnotherTake();

    std::unique_ptr<RecordingEngine> engine;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    int conversion = 0;   // the number of the conversion whose result counts
};
}
