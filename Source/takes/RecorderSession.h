#pragma once
// The inside of the take recorder, shared by its three files:
//   SessionRecorder.cpp  the face to the audio and message threads, and the disk-writer
//                        thread that empties the running take's FIFOs;
//   TakeFinishing.cpp    the finishing thread that writes every stopped take out;
//   RecorderSession.cpp  one take: its stems, FIFOs and its own sync thread.
//
// Who waits on what:
// - The audio thread only copies into the FIFOs (write()); it never waits or allocates.
// - The message thread (start(), stop()) only hands takes over under short locks; it
//   never writes or syncs a file.
// - The disk-writer thread "Take Disk Writer" touches the files of the
//   running take only: it creates them and writes what the FIFOs hold. It never syncs and
//   never writes a file of another take, so a stopped take that the disk holds up never
//   holds the draining of the next one.
// - A take's sync thread "Take Syncer" writes its first "recording.json" and its stems
//   out to the disk while it records; it may wait on the disk as long as the disk wants.
// - The finishing thread "Take Finisher" takes the stopped takes one after another, in
//   the order they stopped: the rest of their FIFOs, the closing of their stems, their
//   syncs and the finished "recording.json". It may wait on the disk; nothing waits on it
//   but waitUntilWritten() and the end of the program.
#include "takes/SessionRecorder.h"
#include "takes/StemFile.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace recorderfolders
{
// Take folders that a recorder of this process is writing; the start-up repair leaves
// them alone although their "recording.json" reads "finished": false.
void markActive (const juce::File& folder, bool active);
bool isActive (const juce::File& folder);
} // namespace recorderfolders

// What a take's "recording.json" holds; the finished fields only once it stopped.
struct RecordedTakeInfo
{
    juce::int64 startedAtMs = 0, stoppedAtMs = 0, droppedSamples = 0;
    double sampleRate = 48000.0, seconds = 0.0;
    juce::StringArray files;
    juce::var start, end;

    juce::String toJson (bool finished) const;
};

struct SessionRecorder::Session
{
    // One stem: its file writer and the FIFO between the audio thread and the disk.
    struct Stem
    {
        Stem (const juce::File& f, int numChannels, int bits) : file (f), channels (numChannels), bitDepth (bits) {}
        ~Stem();

        bool hasRoom (int count) const noexcept { return fifo.getFreeSpace() >= count; }
        // Audio thread: copies a block (silence for a missing input) into the FIFO.
        void push (const float* left, const float* right, int count) noexcept;
        // Disk-writer or finishing thread: writes exactly `count` frames from the FIFO.
        bool drain (int count);

        juce::File file;
        int channels, bitDepth;
        int fd = -1;   // the file, opened when it was made: syncs and repairs go through it
        juce::AbstractFifo fifo { fifoSamples + 1 };   // holds fifoSamples frames
        juce::AudioBuffer<float> fifoBuffer { channels, fifoSamples + 1 };
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    // Message thread: the FIFOs of the stems in `take`, ready for the audio thread. The
    // files are made later, by open().
    Session (const Take& take, double sampleRate);
    ~Session();

    // Disk-writer thread (or the finishing thread, for a take stopped before the disk-writer
    // thread saw it): makes the stem files and asks the sync thread for the first
    // "recording.json". False with `error` set when a file cannot be made.
    bool open (juce::String& error);
    // Writes what every stem's FIFO holds; see the .cpp.
    void drainAll (std::atomic<juce::uint64>& failedTake);
    // Before the stems close: waits for a sync that runs and ends the sync thread.
    void endSyncs();
    void fail (std::atomic<juce::uint64>& failedTake);

    // Stems in the order mix, processed voice, dry voice, backing; absent ones empty.
    std::array<std::unique_ptr<Stem>, 4> stems;
    Take take;
    RecordedTakeInfo info;   // the message thread's until the take stops
    juce::String firstInfo;  // the first "recording.json", made when the take started
    juce::uint64 id = 0;
    double rate = 48000.0;
    int folderFd = -1, parentFd = -1;   // the take folder and the recordings folder
    SyncFunction sync;
    StreamFactory streamFactory;
    int flushInterval = 48000;
    juce::int64 sinceFlush = 0;
    bool openTried = false, opened = false;   // of the thread that holds the take
    std::atomic<bool> failed { false };

private:
    void askForSync (bool firstInfo);
    void runSyncs();
    bool syncStems();

    // Writing a stem out to the disk can take seconds on a slow or busy disk (the file
    // system may first write out what other programs left), longer than the FIFO holds:
    // the syncs while recording run on a thread of the take's own, so the disk-writer
    // thread goes on draining the FIFOs meanwhile. The first job writes the first
    // "recording.json" and both folders out; then one stem round runs at a time, and a
    // second that ends while one runs asks for none.
    std::thread syncer;
    std::mutex syncMutex;
    std::condition_variable syncWake;
    bool infoAsked = false, syncAsked = false, syncBusy = false, syncsEnd = false;
    std::atomic<bool> syncFailed { false };
};

// "Take Disk Writer": polls the running take every few milliseconds (the
// audio thread never wakes it) and hands every stopped take to the finishing thread. Its
// mutex is held only to hand takes over, never while writing.
struct SessionRecorder::DiskThread : juce::Thread
{
    DiskThread (std::shared_ptr<Shared> shared, Finisher& finisher);
    void run() override;

    // Message thread.
    void begin (Session* session);
    void close (std::unique_ptr<Session> session);

    std::shared_ptr<Shared> shared;
    Finisher& finisher;
    std::mutex mutex;   // guards the two below; never held while writing
    Session* current = nullptr;
    std::vector<std::unique_ptr<Session>> closing;
};

// "Take Finisher": writes the stopped takes out to the disk in the order they stopped.
struct SessionRecorder::Finisher : juce::Thread
{
    explicit Finisher (std::shared_ptr<Shared> shared);
    void run() override;

    // Message thread, when a take stops: counted as writing from then on.
    void expect();
    // Disk-writer thread: a stopped take that it no longer drains.
    void add (std::unique_ptr<Session> session);
    bool busy();
    void waitUntilIdle();

    std::shared_ptr<Shared> shared;
    std::mutex mutex;   // guards the three below; never held while writing
    std::deque<std::unique_ptr<Session>> queue;
    int pending = 0;    // stopped takes not yet on the disk
    std::condition_variable idle;
};
