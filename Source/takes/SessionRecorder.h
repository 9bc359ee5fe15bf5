#pragma once
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>

// The multi-stem take recorder. The audio engine owns one for the life of the
// program; each take becomes a folder of up to four WAV stems and "recording.json".
//
// The audio thread hands every block to write(), which copies it into one
// preallocated lock-free FIFO per stem (or drops it in every stem, so the stems never
// drift apart). The recorder's own disk-writer thread polls the FIFOs every few
// milliseconds, writes the files and rewrites each WAV header once per second of
// audio, so a killed program leaves every stem readable up to its last flush;
// recoverUnfinishedTakes() at the next start makes every whole frame on disk readable,
// cuts the stems to one length and marks the take finished.
// A write that fails mid-take (full disk, file size limit) ends the take's writing:
// the files keep what was written and getWriteError() says so.
class SessionRecorder
{
public:
    SessionRecorder();
    ~SessionRecorder();

    SessionRecorder (const SessionRecorder&) = delete;
    SessionRecorder& operator= (const SessionRecorder&) = delete;

    // Stem bits of the mask given to start(); the mix is always recorded.
    enum Stem { mixStem = 1, processedVoiceStem = 2, dryVoiceStem = 4, backingStem = 8 };

    // One take's files; a stem that is not recorded is an empty file.
    struct Take
    {
        juce::File folder, mix, processed, dry, backing;
        double seconds = 0.0;   // 0 while the take runs
    };

    // Message thread. Finishes a running take first. False with the error text set when
    // the take could not start; a failed start leaves no take folder behind.
    bool start (double sampleRate, const juce::File& recordingsFolder, juce::String& error, int stemsMask);
    // Audio thread only; never allocates, waits or touches the disk. Any input may be null.
    void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                const float* dry, const float* backingL, const float* backingR, int count) noexcept;
    // Message thread. Closes the files, writes them and the take folder out to the disk
    // (fsync) and only then writes the finished "recording.json".
    void stop();

    bool isRecording() const noexcept { return recordingActive.load (std::memory_order_acquire); }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    double getRecordedSeconds() const noexcept;
    juce::int64 getDroppedSamples() const noexcept { return droppedSamples.load(); }
    Take getLastTake() const;
    juce::File getCurrentTakeFolder() const;
    // A translated text when writing the current (or last) take failed; empty otherwise.
    juce::String getWriteError() const;

    // Replaces the function that supplies the take information; empty removes it.
    void setInfoProvider (std::function<juce::var()> provider);

    // "Zorva Studio/Recordings" in the user's documents folder, or the override
    // folder when one is set. Does not create it.
    static juce::File getDefaultRecordingsFolder();
    static void setRecordingsFolderOverride (const juce::File& folder);

    // The start-up repair: every take below the folder whose "recording.json" reads
    // "finished": false (and that no recorder of this process is writing) gets the
    // RIFF/RF64 and data sizes of its stems set to the whole frames on disk, and every
    // stem cut to the shortest one. Its "recording.json" then reads "finished": true
    // with "seconds" (of the cut stems), "stoppedAt" (the last write) and "end" (null:
    // unknown) added; its other fields stay. Returns the number of stems patched.
    // A finished take whose stems hold less audio than its "seconds" says (a power cut
    // took what was not yet on the disk) keeps its stems as they are, headers set to the
    // frames there; its folder name goes to `shortTakes`, once per take.
    static int recoverUnfinishedTakes (const juce::File& recordingsFolder, juce::StringArray* shortTakes = nullptr);
    // Sets the sizes in one WAV file's header to the whole frames it holds on disk.
    static bool repairWavHeader (const juce::File& wav);

    // Free bytes on the volume of a folder (negative or 0 when not measurable).
    using FreeSpaceFunction = std::function<juce::int64 (const juce::File&)>;
    // Opens the output stream of one stem file; null when it cannot.
    using StreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;
    // Tests replace how free space is measured and how stem files are opened;
    // empty functions restore the real ones.
    void setFreeSpaceFunction (FreeSpaceFunction f);
    void setStreamFactory (StreamFactory f);
    // Free bytes on the volume that holds the folder, measured on its nearest existing
    // ancestor when it does not exist yet; 0 when the volume cannot be queried.
    juce::int64 freeBytesFor (const juce::File& folder) const;

    static constexpr juce::int64 minimumFreeBytes = 209715200;
    static constexpr int fifoSamples = 131072;
    static constexpr int streamBufferBytes = 32768;

    std::atomic<juce::int64> samplesWritten { 0 }, droppedSamples { 0 };

private:
    struct Session;
    struct DiskThread;

    bool createWriters (Session&, juce::String& error);
    void writeTakeInfo (const Take&, bool finished);

    std::unique_ptr<DiskThread> diskThread;
    juce::SpinLock writerLock;                 // the active session between audio and message thread
    Session* active = nullptr;                 // written under writerLock
    std::unique_ptr<Session> session;          // owned by the message thread
    std::atomic<bool> recordingActive { false };
    std::atomic<double> sampleRate { 48000.0 };

    juce::CriticalSection takeLock;
    Take currentTake, lastTake;
    std::function<juce::var()> infoProvider;
    juce::String writeError;
    juce::var startInfo;
    juce::int64 startedAtMs = 0;
    FreeSpaceFunction freeSpace;
    StreamFactory streamFactory;
};
