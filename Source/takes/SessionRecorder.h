#pragma once
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The multi-stem take recorder. The audio engine owns one for the life of the
// program; each take becomes a folder of up to four WAV stems and "recording.json".
//
// The audio thread hands every block to write(), which copies it into one
// preallocated lock-free FIFO per stem (or drops it in every stem, so the stems never
// drift apart). The recorder's own disk-writer thread polls the running take's FIFOs
// every few milliseconds, writes its files and rewrites each WAV header once per second
// of audio; the take's own sync thread then writes the stems out to the disk, so a killed
// program leaves every stem readable up to its last flush. A stopped take is finished (its
// last audio, its syncs, its finished "recording.json") on a finishing thread of its own,
// so the disk-writer thread never waits on a sync and a retake right after Stop loses
// nothing. recoverUnfinishedTakes() at the next start makes every whole frame on disk
// readable, cuts the stems to one length and marks the take finished.
// A write that fails mid-take (full disk, file size limit) ends the take's writing:
// the files keep what was written and getWriteError() says so.
//
// The code: SessionRecorder.cpp (this face and the disk-writer thread),
// RecorderSession.* (one take, its FIFOs and its sync thread), TakeFinishing.cpp (the
// finishing thread), StemFile.* (the WAV stream and header layout), TakeRepair.cpp (the
// start-up repair and its notice).
class SessionRecorder
{
public:
    SessionRecorder();
    ~SessionRecorder();

    SessionRecorder (const SessionRecorder&) = delete;
    SessionRecorder& operator= (const SessionRecorder&) = delete;

    // Stem bits of the mask given to start(); the mix is always recorded.
    enum Stem { mixStem = 1, processedVoiceStem = 2, dryVoiceStem = 4, backingStem = 8 };

    // Whether a stopped take is all on the disk: its last audio, the syncs of its stems
    // and folder and its finished "recording.json". Shared by the recorder and whoever
    // waits for the take, so either may go first. Any thread.
    class WriteState
    {
    public:
        bool isDone() const;
        // Waits until the take is on the disk; false when `timeoutMs` (negative: no
        // limit) passed first. Never on the message thread: poll isDone() there.
        bool waitUntilDone (int timeoutMs = -1) const;
        void markDone();

    private:
        mutable std::mutex lock;
        mutable std::condition_variable changed;
        bool done = false;
    };

    // One take's files; a stem that is not recorded is an empty file.
    struct Take
    {
        juce::File folder, mix, processed, dry, backing;
        double seconds = 0.0;   // 0 while the take runs
        // Set by stop(): done once the take is on the disk. Null for a take that was
        // never stopped by this recorder.
        std::shared_ptr<WriteState> writing;
        bool isWritten() const { return writing == nullptr || writing->isDone(); }
    };

    // Message thread; returns at once on any disk. Finishes a running take first. False
    // with the error text set when the take could not start (no folder, no space); a
    // failed start leaves no take folder behind. The take folder exists when it returns;
    // its files and first "recording.json" are made off the message thread, the audio
    // going into the FIFOs meanwhile. Should a file not be made, the take records nothing,
    // its folder goes and getWriteError() says why.
    bool start (double sampleRate, const juce::File& recordingsFolder, juce::String& error, int stemsMask);
    // Audio thread only; never allocates, waits or touches the disk. Any input may be null.
    void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                const float* dry, const float* backingL, const float* backingR, int count) noexcept;
    // Message thread; returns at once. The finishing thread then writes what the FIFOs
    // still hold, closes the files, writes them and the take folder out to the disk
    // (fsync) and only then writes the finished "recording.json" (getLastTake().writing
    // says when). Stopped takes are finished one after another, in order, beside the
    // recording of the next one. A take folder renamed or deleted meanwhile is followed or left alone:
    // those writes go through descriptors opened when the take started.
    void stop();
    // True while a stopped take is still being written out.
    bool isWritingOut() const;
    // Waits until every stopped take is on the disk (tests, the end of the program). The
    // destructor waits for that too, without a time limit, unless quitWithoutWaiting()
    // was called.
    void waitUntilWritten() const;
    // Message thread: the user chose to quit before the stopped takes are on the disk (a
    // disk that hangs). The destructor then returns without waiting for them: the threads
    // writing them go on until the process ends, and a take they leave unfinished is
    // completed by the start-up repair at the next start.
    void quitWithoutWaiting();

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

    // A take the start-up repair changed or found short: its folder name and what was
    // done, one translated line each.
    struct RepairedTake
    {
        juce::String name;
        juce::StringArray repairs;
    };

    // The start-up repair. Every take below the folder whose "recording.json" reads
    // "finished": false, or a "Take ..." folder with a Mix.wav and no "recording.json"
    // (a power cut just after the take started), that no recorder of this process is
    // writing: the RIFF/RF64 and data sizes of its stems are set to the whole frames on
    // disk (a broken last frame goes), and every shorter stem (also one of 0 frames, and
    // a listed stem that is missing or holds no header, made again in its format) is
    // padded with silence to the longest, so that no audio that reached the disk is
    // removed and the stems stay of one length; a file that is no WAV is left as it is. Its "recording.json" then reads "finished": true with "seconds" (the
    // longest stem), "stoppedAt" (the last write) and "end" (null: unknown) added; its
    // other fields stay. Returns the number of stems patched.
    // A finished take whose stems hold less audio than its "seconds" says (the disk lost
    // what it had not written) keeps its stems as they are, headers set to the frames
    // there, and is reported once.
    // Every take changed or reported goes to `repaired` with what was done.
    static int recoverUnfinishedTakes (const juce::File& recordingsFolder, std::vector<RepairedTake>* repaired = nullptr);
    // The notice of a repair: a translated text naming each take and what was done.
    static juce::String repairNotice (const std::vector<RepairedTake>& repaired);
    // Sets the sizes in one WAV file's header to the whole frames it holds on disk.
    static bool repairWavHeader (const juce::File& wav);

    // Free bytes on the volume of a folder (negative or 0 when not measurable).
    using FreeSpaceFunction = std::function<juce::int64 (const juce::File&)>;
    // Opens the output stream of one stem file; null when it cannot.
    using StreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;
    // Writes one open file or folder out to the disk (the real one: fsync); `what` names
    // it (a stem, the take folder or the recordings folder, by its path when the take
    // started; a "recording.json" by that name, for its synced temporary). Called on the
    // take's sync thread for the first "recording.json" and both folders when the take's
    // files were made and for every stem after each header rewrite, and on the finishing
    // thread for all of them and the finished "recording.json" when a take stops. Never on
    // the disk-writer thread.
    using SyncFunction = std::function<bool (const juce::File& what, int fd)>;
    // Tests replace how free space is measured, how stem files are opened and how they
    // are written out; empty functions restore the real ones. A take keeps the sync
    // function it started with.
    void setFreeSpaceFunction (FreeSpaceFunction f);
    void setStreamFactory (StreamFactory f);
    void setSyncFunction (SyncFunction f);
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
    struct Finisher;

    // What the disk-writer and finishing threads share with the recorder besides their
    // takes. They hold it themselves, so a recorder that goes while they still write
    // (quitWithoutWaiting) leaves it to them.
    struct Shared
    {
        juce::CriticalSection takeLock;
        Take lastTake;
        juce::uint64 lastTakeId = 0;
        std::atomic<juce::uint64> failedTakeId { 0 };
        juce::String failureText;
        juce::uint64 failureTextId = 0;
    };

    // Finishing thread: everything after Stop.
    static void finishTake (Shared&, Session&);
    // Disk-writer or finishing thread: the take's files could not be made.
    static void openFailed (Shared&, Session&, const juce::String& error);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Finisher> finisher;        // outlives the disk-writer thread, which feeds it
    std::unique_ptr<DiskThread> diskThread;
    juce::SpinLock writerLock;                 // the active session between audio and message thread
    Session* active = nullptr;                 // written under writerLock
    std::unique_ptr<Session> session;          // owned by the message thread
    std::atomic<bool> recordingActive { false };
    std::atomic<double> sampleRate { 48000.0 };

    juce::CriticalSection& takeLock = shared->takeLock;
    Take currentTake;
    Take& lastTake = shared->lastTake;
    std::function<juce::var()> infoProvider;
    juce::uint64& lastTakeId = shared->lastTakeId;                 // of lastTake, under takeLock
    std::atomic<juce::uint64> takeCounter { 0 };
    std::atomic<juce::uint64> shownTakeId { 0 };                   // the running take, else the last one
    std::atomic<juce::uint64>& failedTakeId = shared->failedTakeId;   // the last take whose writing failed
    juce::String& failureText = shared->failureText;               // why its files could not be made, under takeLock
    juce::uint64& failureTextId = shared->failureTextId;
    std::atomic<bool> leaveWritingOut { false };
    FreeSpaceFunction freeSpace;
    StreamFactory streamFactory;
    SyncFunction syncFunction;
};
