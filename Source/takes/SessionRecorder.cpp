#include "takes/SessionRecorder.h"
#include "core/compat/ThreadStop.h"
#include "core/Paths.h"
#include "takes/TakeJson.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::CriticalSection overrideLock;
juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}

// Take folders that a recorder of this process is writing; the start-up repair leaves
// them alone although their "recording.json" reads "finished": false.
std::mutex activeFoldersLock;
juce::Array<juce::File>& activeFolders()
{
    static juce::Array<juce::File> folders;
    return folders;
}

void markActive (const juce::File& folder, bool active)
{
    const std::lock_guard<std::mutex> lock (activeFoldersLock);
    if (active)
        activeFolders().addIfNotAlreadyThere (folder);
    else
        activeFolders().removeFirstMatchingValue (folder);
}

bool isActive (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (activeFoldersLock);
    return activeFolders().contains (folder);
}

// A file output stream with its own fixed buffer that notices every failed or short
// write (juce::FileOutputStream drops a short write silently) and then refuses all
// further writes, so the WAV writer above it reports the failure.
class StemFileStream : public juce::OutputStream
{
public:
    explicit StemFileStream (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        buffer.malloc (SessionRecorder::streamBufferBytes);
    }

    ~StemFileStream() override
    {
        flushBuffer();
        if (fd >= 0)
            ::close (fd);
    }

    bool openedOk() const noexcept { return fd >= 0; }

    void flush() override { flushBuffer(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail();
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        if (failed)
            return false;
        const auto capacity = (size_t) SessionRecorder::streamBufferBytes;
        if (used + size > capacity && ! flushBuffer())
            return false;
        if (size <= capacity)
        {
            std::memcpy (buffer + used, data, size);
            used += size;
        }
        else if (! writeAll (static_cast<const char*> (data), size))
        {
            return false;
        }
        position += (juce::int64) size;
        return true;
    }

private:
    bool fail() noexcept
    {
        failed = true;
        return false;
    }

    bool writeAll (const char* data, size_t size) noexcept
    {
        while (size > 0)
        {
            const auto done = ::write (fd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return fail();
            data += done;
            size -= (size_t) done;
        }
        return true;
    }

    bool flushBuffer() noexcept
    {
        if (failed || fd < 0)
            return fail();
        const bool ok = used == 0 || writeAll (buffer, used);
        used = 0;
        return ok;
    }

    int fd = -1;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;
    bool failed = false;
};

juce::String plainNumber (double value)
{
    return value == std::floor (value) && std::abs (value) < 1.0e15 ? juce::String ((juce::int64) value) : juce::String (value);
}

// Little-endian helpers for the header repair.
bool readAt (int fd, juce::int64 position, void* data, size_t size)
{
    return ::pread (fd, data, size, (off_t) position) == (ssize_t) size;
}

template <typename Int>
bool writeLittleEndianAt (int fd, juce::int64 position, Int value)
{
    unsigned char bytes[sizeof (Int)];
    for (size_t i = 0; i < sizeof (Int); ++i)
        bytes[i] = (unsigned char) ((std::uint64_t) value >> (8 * i));
    return ::pwrite (fd, bytes, sizeof (Int), (off_t) position) == (ssize_t) sizeof (Int);
}

juce::uint32 littleEndian32 (const unsigned char* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// Where the samples of a RIFF or RF64 WAV file lie, from its header. `frames` counts
// the whole frames on disk after the data chunk's start (for RIFF at most what its
// 32-bit sizes can describe), whatever the header's sizes say.
struct WavLayout
{
    bool riff = false;
    juce::int64 ds64 = -1, data = -1, frames = 0;
    int blockAlign = 0;
    double sampleRate = 0.0;
};

bool readWavLayout (int fd, WavLayout& layout)
{
    struct stat info {};
    unsigned char head[12];
    if (::fstat (fd, &info) != 0 || ! readAt (fd, 0, head, 12) || std::memcmp (head + 8, "WAVE", 4) != 0)
        return false;
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    layout.riff = std::memcmp (head, "RIFF", 4) == 0;
    const juce::int64 fileSize = info.st_size;
    juce::int64 pos = 12;
    unsigned char chunk[8];
    while ((rf64 || layout.riff) && pos + 8 <= fileSize && readAt (fd, pos, chunk, 8))
    {
        const juce::uint32 size = littleEndian32 (chunk + 4);
        if (std::memcmp (chunk, "data", 4) == 0)
        {
            layout.data = pos + 8;
            break;
        }
        if (std::memcmp (chunk, "ds64", 4) == 0)
            layout.ds64 = pos + 8;
        unsigned char fmt[16];
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16 && readAt (fd, pos + 8, fmt, 16))
        {
            layout.blockAlign = fmt[12] | (fmt[13] << 8);
            layout.sampleRate = (double) littleEndian32 (fmt + 4);
        }
        pos += 8 + (juce::int64) size + (size & 1);
    }
    // An RF64 file keeps its sizes in the ds64 chunk: without one there is nothing to set.
    if (layout.data <= 0 || layout.blockAlign <= 0 || ! (layout.riff || layout.ds64 > 0))
        return false;
    layout.frames = (fileSize - layout.data) / layout.blockAlign;
    // A RIFF header cannot describe more than 4 GB.
    if (layout.riff)
        layout.frames = std::min (layout.frames, (0xfffffffeLL - layout.data) / layout.blockAlign);
    return true;
}

// Writes the RIFF/RF64 and data sizes for `layout.frames` frames.
bool writeWavSizes (int fd, const WavLayout& layout)
{
    const juce::int64 bytes = layout.frames * layout.blockAlign;
    if (layout.riff)
        return writeLittleEndianAt (fd, 4, (juce::uint32) (layout.data - 8 + bytes + (bytes & 1)))
               && writeLittleEndianAt (fd, layout.data - 4, (juce::uint32) bytes);
    return writeLittleEndianAt (fd, layout.ds64, (juce::uint64) (layout.data - 8 + bytes + (bytes & 1)))
           && writeLittleEndianAt (fd, layout.ds64 + 8, (juce::uint64) bytes);
}

// Opens a WAV file for the header repair; -1 when it cannot.
int openForRepair (const juce::File& wav) { return ::open (wav.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC); }

// The whole frames on disk of a WAV file and its sample rate; false when it is no
// WAV file whose sizes can be set.
bool framesOnDisk (const juce::File& wav, juce::int64& frames, double& sampleRate)
{
    const int fd = openForRepair (wav);
    if (fd < 0)
        return false;
    WavLayout layout;
    const bool ok = readWavLayout (fd, layout);
    ::close (fd);
    frames = layout.frames;
    sampleRate = layout.sampleRate;
    return ok;
}

// The real sync: the file's or folder's data and entries out to the disk.
bool syncDescriptor (const juce::File&, int fd)
{
    if (fd < 0)
        return false;
    int result;
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool writeAllTo (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto done = ::write (fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= (size_t) done;
    }
    return true;
}

// Replaces a file of the folder open as `folderFd` the way paths::replaceFileAtomically
// does (a hidden temporary beside it, written and synced, renamed over it, the folder
// synced), but through the folder's descriptor: a take folder that the user renamed
// since the take started is written where it now is, and one that was deleted is not
// made again at its old path.
bool replaceInFolder (int folderFd, const juce::String& name, const juce::String& text)
{
    struct stat info {};
    if (folderFd < 0 || ::fstat (folderFd, &info) != 0 || info.st_nlink == 0)
        return false;
    // The name juce::TemporaryFile gives a hidden temporary, so that the clean-up of
    // leftovers knows one that a power cut left.
    const juce::File target (name);
    const auto temp = "." + target.getFileNameWithoutExtension() + "_temp"
                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + target.getFileExtension();
    const int fd = ::openat (folderFd, temp.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto utf8 = text.toUTF8();
    bool ok = writeAllTo (fd, utf8.getAddress(), utf8.sizeInBytes() - 1) && syncDescriptor ({}, fd);
    ::close (fd);
    ok = ok && ::renameat (folderFd, temp.toRawUTF8(), folderFd, name.toRawUTF8()) == 0;
    if (! ok)
        ::unlinkat (folderFd, temp.toRawUTF8(), 0);
    return ok && syncDescriptor ({}, folderFd);
}

// Sets a WAV file's header sizes to the whole frames it holds; the frames in `frames`.
bool repairHeaderAt (int fd, juce::int64* frames = nullptr)
{
    WavLayout layout;
    const bool ok = fd >= 0 && readWavLayout (fd, layout) && writeWavSizes (fd, layout);
    if (frames != nullptr)
        *frames = ok ? layout.frames : 0;
    return ok;
}

// What a take's "recording.json" holds; the finished fields only once it stopped.
struct TakeInfo
{
    juce::int64 startedAtMs = 0, stoppedAtMs = 0, droppedSamples = 0;
    double sampleRate = 48000.0, seconds = 0.0;
    juce::StringArray files;
    juce::var start, end;
};

juce::String takeInfoText (const TakeInfo& take, bool finished)
{
    auto time = [] (juce::int64 ms) { return juce::Time (ms).toISO8601 (true); };
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    info->setProperty ("format", 1);
    info->setProperty ("startedAt", time (take.startedAtMs));
    info->setProperty ("sampleRate", take.sampleRate);
    juce::Array<juce::var> files;
    for (const auto& file : take.files)
        files.add (file);
    info->setProperty ("files", files);
    info->setProperty ("finished", finished);
    info->setProperty ("start", take.start);
    if (finished)
    {
        info->setProperty ("stoppedAt", time (take.stoppedAtMs));
        info->setProperty ("seconds", take.seconds);
        info->setProperty ("droppedSamples", take.droppedSamples);
        info->setProperty ("end", take.end);
    }
    return juce::JSON::toString (juce::var (info.get()), false, 15);
}
} // namespace

//==============================================================================
bool SessionRecorder::WriteState::isDone() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return done;
}

bool SessionRecorder::WriteState::waitUntilDone (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    if (timeoutMs < 0)
    {
        changed.wait (guard, [this] { return done; });
        return true;
    }
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return done; });
}

void SessionRecorder::WriteState::markDone()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        done = true;
    }
    changed.notify_all();
}

//==============================================================================
// One stem: its file writer and the FIFO between the audio thread and the disk.
struct SessionRecorder::Session
{
    struct Stem
    {
        Stem (const juce::File& f, int numChannels, int bits) : file (f), channels (numChannels), bitDepth (bits) {}

        ~Stem()
        {
            writer.reset();
            if (fd >= 0)
                ::close (fd);
        }

        bool hasRoom (int count) const noexcept { return fifo.getFreeSpace() >= count; }

        // Audio thread: copies a block (silence for a missing input) into the FIFO.
        void push (const float* left, const float* right, int count) noexcept
        {
            const float* inputs[2] = { left, right != nullptr ? right : left };
            const auto scope = fifo.write (count);
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* ring = fifoBuffer.getWritePointer (ch);
                const float* in = inputs[ch];
                if (in != nullptr)
                {
                    std::copy (in, in + scope.blockSize1, ring + scope.startIndex1);
                    std::copy (in + scope.blockSize1, in + scope.blockSize1 + scope.blockSize2, ring + scope.startIndex2);
                }
                else
                {
                    std::fill (ring + scope.startIndex1, ring + scope.startIndex1 + scope.blockSize1, 0.0f);
                    std::fill (ring + scope.startIndex2, ring + scope.startIndex2 + scope.blockSize2, 0.0f);
                }
            }
        }

        // Disk thread: writes exactly `count` frames from the FIFO to the file.
        bool drain (int count)
        {
            const auto scope = fifo.read (count);
            const float* parts[2];
            for (auto [start, size] : { std::pair { scope.startIndex1, scope.blockSize1 }, std::pair { scope.startIndex2, scope.blockSize2 } })
            {
                if (size <= 0)
                    continue;
                for (int ch = 0; ch < channels; ++ch)
                    parts[ch] = fifoBuffer.getReadPointer (ch, start);
                if (! writer->writeFromFloatArrays (parts, channels, size))
                    return false;
            }
            return true;
        }

        juce::File file;
        int channels, bitDepth;
        int fd = -1;   // the file, opened when the take started: syncs and repairs go through it
        juce::AbstractFifo fifo { fifoSamples + 1 };   // holds fifoSamples frames
        juce::AudioBuffer<float> fifoBuffer { channels, fifoSamples + 1 };
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    ~Session()
    {
        endSyncs();
        for (auto& stem : stems)
            stem.reset();
        for (int fd : { folderFd, parentFd })
            if (fd >= 0)
                ::close (fd);
    }

    // Stems in the order mix, processed voice, dry voice, backing; absent ones empty.
    std::array<std::unique_ptr<Stem>, 4> stems;
    Take take;
    TakeInfo info;
    juce::uint64 id = 0;
    int folderFd = -1, parentFd = -1;   // the take folder and the recordings folder
    SyncFunction sync;
    bool foldersSynced = false;   // the syncer's
    int flushInterval = 48000;
    juce::int64 sinceFlush = 0;
    std::atomic<bool> failed { false };

    // Writing a stem out to the disk can take seconds on a slow or busy disk (the file
    // system may first write out what other programs left), longer than the FIFO holds:
    // the syncs while recording run on a thread of the take's own, so the disk thread
    // goes on draining the FIFOs meanwhile. One sync runs at a time; a second that ends
    // while one runs asks for none, and the next second asks again.
    std::thread syncer;
    std::mutex syncMutex;
    std::condition_variable syncWake;
    bool syncAsked = false, syncBusy = false, syncsEnd = false;
    std::atomic<bool> syncFailed { false };

    // Disk thread.
    void askForSync()
    {
        {
            const std::lock_guard<std::mutex> guard (syncMutex);
            if (syncAsked || syncBusy || syncsEnd)
                return;
            syncAsked = true;
        }
        if (! syncer.joinable())
            syncer = std::thread ([this] { runSyncs(); });
        syncWake.notify_one();
    }

    void runSyncs()
    {
        std::unique_lock<std::mutex> guard (syncMutex);
        for (;;)
        {
            syncWake.wait (guard, [this] { return syncAsked || syncsEnd; });
            if (! syncAsked)
                return;
            syncAsked = false;
            syncBusy = true;
            guard.unlock();
            bool ok = true;
            for (auto& stem : stems)
                if (stem != nullptr && ! sync (stem->file, stem->fd))
                    ok = false;
            if (ok && ! foldersSynced)
            {
                // The first time the folders too, so that the new files keep their names.
                foldersSynced = true;
                ok = sync (take.folder, folderFd);
                sync (take.folder.getParentDirectory(), parentFd);
            }
            if (! ok)
                syncFailed.store (true);
            guard.lock();
            syncBusy = false;
        }
    }

    // Disk thread, before the stems close: waits for a sync that runs and ends the syncer.
    void endSyncs()
    {
        {
            const std::lock_guard<std::mutex> guard (syncMutex);
            syncsEnd = true;
            syncAsked = false;
        }
        syncWake.notify_one();
        if (syncer.joinable())
            syncer.join();
    }

    void fail (std::atomic<juce::uint64>& failedTake)
    {
        failed.store (true);
        failedTake.store (id);
    }

    // Disk thread: writes what every stem holds. The audio thread fills the mix last,
    // so the frames ready in the mix are ready in every stem and all stems advance and
    // flush together. After each second of audio every header is rewritten and the
    // syncer writes every stem out to the disk, so a power cut takes about a second (more
    // only while the disk is slower than the recording) and leaves the stems within about
    // a second of each other.
    void drainAll (std::atomic<juce::uint64>& failedTake)
    {
        if (failed.load())
            return;
        // A stem the system cannot write out is lost audio: the take's writing ends.
        if (syncFailed.load())
            return fail (failedTake);
        const int ready = stems[0]->fifo.getNumReady();
        if (ready <= 0)
            return;
        for (auto& stem : stems)
            if (stem != nullptr && ! stem->drain (ready))
                return fail (failedTake);
        sinceFlush += ready;
        if (sinceFlush < flushInterval)
            return;
        sinceFlush = 0;
        for (auto& stem : stems)
            if (stem != nullptr)
                stem->writer->flush();
        askForSync();
    }
};

// The "Session Recorder Disk Writer": polls the running take every few milliseconds
// (the audio thread never wakes it) and finishes every stopped take. Its mutex is held
// only to hand takes over, never while writing, so stop() never waits for the disk.
struct SessionRecorder::DiskThread : juce::Thread
{
    explicit DiskThread (SessionRecorder& r) : juce::Thread ("Session Recorder Disk Writer"), owner (r) {}

    void run() override
    {
        for (;;)
        {
            Session* running = nullptr;
            std::vector<std::unique_ptr<Session>> stopped;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                running = current;
                stopped.swap (closing);
                if (stopped.empty() && threadShouldExit())
                    return;
            }
            // Only this thread destroys a session, so `running` lives while it is used
            // even when stop() hands it over meanwhile.
            if (running != nullptr)
                running->drainAll (owner.failedTakeId);
            for (auto& session : stopped)
            {
                owner.finishTake (*session);
                const auto writing = session->take.writing;
                session.reset();   // closes its files and folders
                if (writing != nullptr)
                    writing->markDone();
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    --pending;
                }
                idle.notify_all();
            }
            if (stopped.empty())
                wait (4);
        }
    }

    void begin (Session* session)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = session;
    }

    void close (std::unique_ptr<Session> session)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (current == session.get())
                current = nullptr;
            closing.push_back (std::move (session));
            ++pending;
        }
        notify();
    }

    bool busy()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return pending > 0;
    }

    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock (mutex);
        idle.wait (lock, [this] { return pending == 0; });
    }

    SessionRecorder& owner;
    std::mutex mutex;                  // guards the three below; never held while writing
    Session* current = nullptr;
    std::vector<std::unique_ptr<Session>> closing;
    int pending = 0;                   // stopped takes not yet finished
    std::condition_variable idle;
};

//==============================================================================
SessionRecorder::SessionRecorder() : diskThread (std::make_unique<DiskThread> (*this)) {}

SessionRecorder::~SessionRecorder()
{
    stop();
    // The thread finishes every stopped take before it ends.
    compat::stopThreadWithoutKill (*diskThread, 2000);
}

void SessionRecorder::setFreeSpaceFunction (FreeSpaceFunction f) { freeSpace = std::move (f); }
void SessionRecorder::setStreamFactory (StreamFactory f) { streamFactory = std::move (f); }
void SessionRecorder::setSyncFunction (SyncFunction f) { syncFunction = std::move (f); }

bool SessionRecorder::isWritingOut() const { return diskThread->busy(); }
void SessionRecorder::waitUntilWritten() const { diskThread->waitUntilIdle(); }

juce::int64 SessionRecorder::freeBytesFor (const juce::File& folder) const
{
    auto existing = folder;
    while (existing.getFullPathName().isEmpty() || ! existing.exists())
    {
        const auto parent = existing.getParentDirectory();
        if (parent == existing)
            break;
        existing = parent;
    }
    const auto free = freeSpace ? freeSpace (existing) : existing.getBytesFreeOnVolume();
    return std::max<juce::int64> (free, 0);
}

bool SessionRecorder::start (double rate, const juce::File& folder, juce::String& error, int stemsMask)
{
    stop();

    sampleRate.store (rate > 8000.0 ? rate : 48000.0);   // NaN fails the comparison too

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        error = TRANS ("Can't create folder %path%").replace ("%path%", folder.getFullPathName());
        return false;
    }

    const auto free = freeSpace ? freeSpace (folder) : folder.getBytesFreeOnVolume();
    if (free < minimumFreeBytes)
    {
        error = TRANS ("Not enough free disk space to record (need at least 200 MB).");
        return false;
    }

    const auto name = "Take " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    auto takeFolder = folder.getChildFile (name);
    for (int n = 2; takeFolder.exists(); ++n)
        takeFolder = folder.getChildFile (name + "_" + juce::String (n));
    if (! takeFolder.createDirectory())
    {
        error = TRANS ("Can't create folder %path%").replace ("%path%", takeFolder.getFullPathName());
        return false;
    }
    markActive (takeFolder, true);

    auto next = std::make_unique<Session>();
    next->id = ++takeCounter;
    next->take.folder = takeFolder;
    next->take.mix = takeFolder.getChildFile ("Mix.wav");
    if ((stemsMask & processedVoiceStem) != 0)
        next->take.processed = takeFolder.getChildFile ("Vocal (processed).wav");
    if ((stemsMask & dryVoiceStem) != 0)
        next->take.dry = takeFolder.getChildFile ("Vocal (dry).wav");
    if ((stemsMask & backingStem) != 0)
        next->take.backing = takeFolder.getChildFile ("Backing.wav");
    next->flushInterval = juce::jmax (1, (int) sampleRate.load());
    next->sync = syncFunction ? syncFunction : SyncFunction (syncDescriptor);
    next->folderFd = ::open (takeFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    next->parentFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (next->folderFd < 0)
        error = TRANS ("Can't create folder %path%").replace ("%path%", takeFolder.getFullPathName());
    if (next->folderFd < 0 || ! createWriters (*next, error))
    {
        next.reset();
        takeFolder.deleteRecursively();
        markActive (takeFolder, false);
        return false;
    }

    if (! diskThread->isThreadRunning())
        diskThread->startThread (juce::Thread::Priority::high);

    std::function<juce::var()> provider;
    {
        const juce::ScopedLock sl (takeLock);
        currentTake = next->take;
        provider = infoProvider;
    }
    samplesWritten.store (0);
    droppedSamples.store (0);
    shownTakeId.store (next->id);
    auto& info = next->info;
    info.startedAtMs = juce::Time::currentTimeMillis();
    info.sampleRate = sampleRate.load();
    info.start = provider ? provider() : juce::var();
    for (auto* file : { &next->take.mix, &next->take.processed, &next->take.dry, &next->take.backing })
        if (*file != juce::File())
            info.files.add (file->getFileName());
    paths::replaceFileAtomically (takeFolder.getChildFile ("recording.json"), takeInfoText (info, false));

    session = std::move (next);
    diskThread->begin (session.get());
    const juce::SpinLock::ScopedLockType lock (writerLock);
    active = session.get();
    recordingActive.store (true, std::memory_order_release);
    return true;
}

bool SessionRecorder::createWriters (Session& s, juce::String& error)
{
    const juce::File* files[4] = { &s.take.mix, &s.take.processed, &s.take.dry, &s.take.backing };
    const int channels[4] = { 2, 2, 1, 2 };
    const int bits[4] = { 24, 32, 32, 32 };
    juce::WavAudioFormat wav;
    for (int i = 0; i < 4; ++i)
    {
        if (*files[i] == juce::File())
            continue;
        std::unique_ptr<juce::OutputStream> stream;
        if (streamFactory)
        {
            stream = streamFactory (*files[i]);
        }
        else
        {
            auto file = std::make_unique<StemFileStream> (*files[i]);
            if (file->openedOk())
                stream = std::move (file);
        }
        // The file's own descriptor for the syncs and repairs of the disk thread.
        const int fd = stream != nullptr ? ::openat (s.folderFd, files[i]->getFileName().toRawUTF8(), O_RDWR | O_CLOEXEC) : -1;
        if (stream == nullptr || fd < 0)
        {
            if (fd >= 0)
                ::close (fd);
            error = TRANS ("Can't create %path%").replace ("%path%", files[i]->getFullPathName());
            return false;
        }
        auto stem = std::make_unique<Session::Stem> (*files[i], channels[i], bits[i]);
        stem->fd = fd;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate.load(), (unsigned int) channels[i], bits[i], {}, 0));
        if (writer == nullptr)
        {
            error = "WAV writer rejected " + plainNumber (sampleRate.load()) + " Hz / " + juce::String (channels[i]) + " ch";
            return false;
        }
        stream.release();   // the writer owns it now
        stem->writer = std::move (writer);
        s.stems[(size_t) i] = std::move (stem);
    }
    return true;
}

void SessionRecorder::write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                             const float* dry, const float* backingL, const float* backingR, int count) noexcept
{
    if (count < 1 || ! recordingActive.load (std::memory_order_acquire))
        return;
    const juce::SpinLock::ScopedTryLockType lock (writerLock);
    if (! lock.isLocked())
        return;   // start or stop is swapping the session: the block is lost
    auto* s = active;
    if (s == nullptr || s->failed.load (std::memory_order_relaxed))
        return;

    // A block goes into every stem or into none, so the stems never drift apart.
    bool room = count <= fifoSamples;
    for (auto& stem : s->stems)
        if (stem != nullptr)
            room = room && stem->hasRoom (count);
    if (! room)
    {
        droppedSamples.fetch_add (count);
        return;
    }

    // The mix last: the disk thread reads the mix's fill level as that of every stem.
    const float* inputs[4][2] = { { mixL, mixR }, { voiceL, voiceR }, { dry, nullptr }, { backingL, backingR } };
    for (int i = 3; i >= 0; --i)
        if (auto& stem = s->stems[(size_t) i])
            stem->push (inputs[i][0], inputs[i][1], count);
    samplesWritten.fetch_add (count);
}

void SessionRecorder::stop()
{
    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        if (! recordingActive.load())
            return;
        recordingActive.store (false, std::memory_order_release);
        active = nullptr;
    }
    // The audio thread no longer writes: the counts are the take's.
    auto finished = std::move (session);
    std::function<juce::var()> provider;
    {
        const juce::ScopedLock sl (takeLock);
        provider = infoProvider;
    }
    auto& info = finished->info;
    info.stoppedAtMs = juce::Time::currentTimeMillis();
    info.seconds = (double) samplesWritten.load() / sampleRate.load();
    info.droppedSamples = droppedSamples.load();
    info.end = provider ? provider() : juce::var();
    finished->take.seconds = info.seconds;
    finished->take.writing = std::make_shared<WriteState>();
    {
        const juce::ScopedLock sl (takeLock);
        lastTake = finished->take;
        lastTakeId = finished->id;
        currentTake = Take();
    }
    diskThread->close (std::move (finished));
}

// Every stem and the folder's entries are on the disk before "recording.json" says the
// take is finished: a power cut after Stop then finds the whole take, never a finished
// take whose stems are empty. One that can't be written out is a failed write, which the
// user is told of.
void SessionRecorder::finishTake (Session& s)
{
    s.drainAll (failedTakeId);
    s.endSyncs();
    for (auto& stem : s.stems)
        if (stem != nullptr)
            stem->writer.reset();   // completes the header and closes the stream

    auto& info = s.info;
    if (s.failed.load())
    {
        // The headers may claim frames that never reached the disk: set them to what
        // is there, and count the take's length from the mix.
        juce::int64 mixFrames = 0;
        for (size_t i = 0; i < s.stems.size(); ++i)
            if (auto& stem = s.stems[i])
                repairHeaderAt (stem->fd, i == 0 ? &mixFrames : nullptr);
        info.seconds = (double) mixFrames / info.sampleRate;
    }

    bool synced = true;
    for (auto& stem : s.stems)
        if (stem != nullptr)
            synced = s.sync (stem->file, stem->fd) && synced;
    synced = s.sync (s.take.folder, s.folderFd) && synced;
    // The take folder's own entry in the recordings folder, made when the take started.
    s.sync (s.take.folder.getParentDirectory(), s.parentFd);
    if (! synced)
        failedTakeId.store (s.id);

    {
        const juce::ScopedLock sl (takeLock);
        if (lastTakeId == s.id)
            lastTake.seconds = info.seconds;
    }
    replaceInFolder (s.folderFd, "recording.json", takeInfoText (info, true));
    markActive (s.take.folder, false);
}

double SessionRecorder::getRecordedSeconds() const noexcept
{
    return (double) samplesWritten.load() / sampleRate.load();
}

SessionRecorder::Take SessionRecorder::getLastTake() const
{
    const juce::ScopedLock sl (takeLock);
    return lastTake;
}

juce::File SessionRecorder::getCurrentTakeFolder() const
{
    const juce::ScopedLock sl (takeLock);
    return currentTake.folder;
}

juce::String SessionRecorder::getWriteError() const
{
    const auto failed = failedTakeId.load();
    if (failed == 0 || failed != shownTakeId.load())
        return {};
    return TRANS ("Recording stopped: the disk is full or the take could not be written. Everything recorded until then is kept.");
}

void SessionRecorder::setInfoProvider (std::function<juce::var()> provider)
{
    const juce::ScopedLock sl (takeLock);
    infoProvider = std::move (provider);
}

juce::File SessionRecorder::getDefaultRecordingsFolder()
{
    {
        const juce::ScopedLock sl (overrideLock);
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }
    return paths::documentsFolder().getChildFile (paths::appName).getChildFile ("Recordings");
}

void SessionRecorder::setRecordingsFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock);
    overrideFolder() = folder;
}

//==============================================================================
bool SessionRecorder::repairWavHeader (const juce::File& wav)
{
    const int fd = openForRepair (wav);
    if (fd < 0)
        return false;
    const bool ok = repairHeaderAt (fd);
    ::close (fd);
    return ok;
}

namespace
{
// The stems a take's "recording.json" lists that exist in its folder (or, with
// `missingToo`, that do not): plain file names inside the take folder only.
juce::Array<juce::File> listedStems (const juce::File& folder, juce::DynamicObject& info, bool missingToo = false)
{
    juce::Array<juce::File> stems;
    if (const auto* files = info.getProperty ("files").getArray())
        for (const auto& name : *files)
        {
            const auto text = name.toString();
            if (text.isEmpty() || text.containsChar ('/') || text.contains ("..") || text.startsWithChar ('~'))
                continue;
            const auto stem = folder.getChildFile (text);
            if (stem.existsAsFile() || (missingToo && ! stem.exists()))
                stems.add (stem);
        }
    return stems;
}

// The stems the recorder writes, with the format it writes them in.
struct StemKind
{
    const char* name;
    int channels, bits;
};
constexpr StemKind stemKinds[] = { { "Mix.wav", 2, 24 }, { "Vocal (processed).wav", 2, 32 }, { "Vocal (dry).wav", 1, 32 }, { "Backing.wav", 2, 32 } };

const StemKind* kindOf (const juce::File& stem)
{
    for (const auto& kind : stemKinds)
        if (stem.getFileName() == kind.name)
            return &kind;
    return nullptr;
}

juce::String stemName (const juce::File& stem) { return stem.getFileNameWithoutExtension(); }
juce::String secondsText (double seconds) { return juce::String (seconds, 2); }

// A file that holds no header at all: missing, empty, or only the zeros a power cut
// leaves in blocks the disk had reserved but not yet written.
bool holdsNothing (const juce::File& file)
{
    if (! file.exists())
        return true;
    const auto size = file.getSize();
    if (size == 0)
        return true;
    if (size > 1 << 20)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto* p = static_cast<const unsigned char*> (bytes.getData());
    return std::all_of (p, p + bytes.getSize(), [] (unsigned char b) { return b == 0; });
}

// Writes a header of the stem's format and no frames in place of what the file held.
bool writeEmptyStem (const juce::File& wav, const StemKind& kind, double rate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (wav);
    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) kind.channels, kind.bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    writer.reset();
    return true;
}

// Gives a WAV file exactly `frames` frames: the bytes of a broken last frame go, and a
// file with fewer frames gets silence (zero bytes) after its own. A RIFF file grows at
// most to what its 32-bit sizes can describe. The frames it now has go to `now`.
bool setWavLength (const juce::File& wav, juce::int64 frames, juce::int64& now)
{
    const int fd = openForRepair (wav);
    if (fd < 0)
        return false;
    WavLayout layout;
    bool ok = readWavLayout (fd, layout);
    if (ok)
    {
        if (layout.riff)
            frames = std::min (frames, (0xfffffffeLL - layout.data) / layout.blockAlign);
        const auto kept = std::min (frames, layout.frames);
        ok = ::ftruncate (fd, (off_t) (layout.data + kept * layout.blockAlign)) == 0
             && ::ftruncate (fd, (off_t) (layout.data + frames * layout.blockAlign)) == 0;
        layout.frames = frames;
        ok = ok && writeWavSizes (fd, layout) && syncDescriptor ({}, fd);
    }
    ::close (fd);
    now = ok ? frames : 0;
    return ok;
}

// Marks a finished take whose audio was found shorter than it says, so that the user
// is told of it once.
constexpr const char* shortNoticedKey = "shortAudioNoticed";

// A finished take whose stems hold fewer frames than its "seconds" says (stems a power
// cut left empty or cut off): its headers are set to what is on the disk, so that every
// frame there can be read, and nothing is cut or deleted. Gives what it found of each
// short stem; nothing when the take is whole.
juce::StringArray checkFinishedTake (const juce::File& folder, const juce::File& json, juce::DynamicObject& info)
{
    if (info.hasProperty (shortNoticedKey))
        return {};
    const double seconds = info.getProperty ("seconds");
    const double rate = info.getProperty ("sampleRate");
    if (! (seconds > 0.0) || ! (rate > 0.0))
        return {};
    // One frame of leeway for the rounding of the stored length.
    const auto expected = (juce::int64) std::llround (seconds * rate) - 1;
    juce::StringArray found;
    for (const auto& stem : listedStems (folder, info))
    {
        juce::int64 frames = 0;
        double stemRate = 0.0;
        if (! framesOnDisk (stem, frames, stemRate))
            frames = 0;
        if (frames < expected)
        {
            SessionRecorder::repairWavHeader (stem);
            found.add (TRANS ("%stem%: holds %kept% s of the %seconds% s recorded; what is on the disk was kept")
                           .replace ("%stem%", stemName (stem))
                           .replace ("%kept%", secondsText ((double) frames / rate))
                           .replace ("%seconds%", secondsText (seconds)));
        }
    }
    if (found.isEmpty())
        return {};
    info.setProperty (shortNoticedKey, true);
    paths::replaceFileAtomically (json, juce::JSON::toString (juce::var (&info), false, 15));
    return found;
}

// Finishes a take that was never stopped: its stems as described at recoverUnfinishedTakes,
// its "recording.json" (`info`, made anew when `json` did not exist) finished. Adds what
// was done to `repairs` and gives the number of stems whose headers were set.
int finishUnfinishedTake (const juce::File& folder, const juce::File& json, juce::DynamicObject& info,
                          const juce::Array<juce::File>& stems, juce::StringArray& repairs)
{
    struct Found
    {
        juce::File file;
        bool readable = false;
        juce::int64 frames = 0;
    };
    std::vector<Found> found;
    int patched = 0;
    juce::int64 longest = 0;
    double rate = 0.0;
    juce::Time lastWritten = json.existsAsFile() ? json.getLastModificationTime() : juce::Time();
    for (const auto& stem : stems)
    {
        Found f { stem };
        double stemRate = 0.0;
        if (SessionRecorder::repairWavHeader (stem) && framesOnDisk (stem, f.frames, stemRate))
        {
            ++patched;
            f.readable = true;
            longest = std::max (longest, f.frames);
            // The mix's rate first: it is always recorded.
            if (rate <= 0.0 || stem.getFileName() == "Mix.wav")
                rate = stemRate;
        }
        lastWritten = std::max (lastWritten, stem.getLastModificationTime());
        found.push_back (f);
    }
    if (! (rate > 0.0))
        rate = info.getProperty ("sampleRate");
    const double seconds = rate > 0.0 ? (double) longest / rate : 0.0;

    for (auto& f : found)
    {
        const auto* kind = kindOf (f.file);
        if (! f.readable)
        {
            // A stem whose header never reached the disk holds no audio: it is made again
            // in its format, so the take opens with all its tracks.
            if (kind != nullptr && rate > 0.0 && holdsNothing (f.file) && writeEmptyStem (f.file, *kind, rate))
            {
                f.readable = true;
                ++patched;
                repairs.add (TRANS ("%stem%: nothing of it had reached the disk; it was made again as %seconds% s of silence")
                                 .replace ("%stem%", stemName (f.file))
                                 .replace ("%seconds%", secondsText (seconds)));
            }
            else
            {
                repairs.add (TRANS ("%stem%: could not be read and was left as it is").replace ("%stem%", stemName (f.file)));
                // Told now: the check of finished takes does not tell of it again.
                info.setProperty (shortNoticedKey, true);
                continue;
            }
        }
        else if (f.frames < longest)
        {
            repairs.add (TRANS ("%stem%: %kept% s had reached the disk; silence was added up to %seconds% s to match the other tracks")
                             .replace ("%stem%", stemName (f.file))
                             .replace ("%kept%", secondsText ((double) f.frames / rate))
                             .replace ("%seconds%", secondsText (seconds)));
        }
        juce::int64 now = 0;
        setWavLength (f.file, longest, now);
    }

    // Finished, with the fields a stopped take has, so the next start leaves it alone.
    // What the program held when it died is unknown: "end" stays null, as when a take
    // stops without take information, and the dropped blocks are not counted. Fields of
    // the file that are not set here stay as they were.
    info.setProperty ("finished", true);
    if (! info.hasProperty ("stoppedAt"))
        info.setProperty ("stoppedAt", (lastWritten.toMilliseconds() > 0 ? lastWritten : juce::Time::getCurrentTime()).toISO8601 (true));
    info.setProperty ("seconds", seconds);
    if (! info.hasProperty ("end"))
        info.setProperty ("end", juce::var());
    repairs.insert (0, TRANS ("not stopped (the program ended or the power went): finished with %seconds% s of audio")
                           .replace ("%seconds%", secondsText (seconds)));
    paths::replaceFileAtomically (json, juce::JSON::toString (juce::var (&info), false, 15));
    return patched;
}
} // namespace

int SessionRecorder::recoverUnfinishedTakes (const juce::File& recordingsFolder, std::vector<RepairedTake>* repaired)
{
    int patched = 0;
    if (! recordingsFolder.isDirectory())
        return 0;
    const auto report = [repaired] (const juce::File& folder, const juce::StringArray& repairs)
    {
        if (repaired != nullptr && ! repairs.isEmpty())
            repaired->push_back ({ folder.getFileName(), repairs });
    };
    for (const auto& entry : juce::RangedDirectoryIterator (recordingsFolder, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        const auto json = folder.getChildFile ("recording.json");
        if (isActive (folder))
            continue;
        if (! json.existsAsFile())
        {
            // A power cut just after a take started can leave its stems without the
            // "recording.json" that names them: a folder the recorder named, holding its
            // mix, is such a take.
            if (! folder.getFileName().startsWith ("Take ") || folder.isSymbolicLink() || json.exists()
                || ! folder.getChildFile ("Mix.wav").existsAsFile())
                continue;
            juce::DynamicObject::Ptr info (new juce::DynamicObject());
            info->setProperty ("format", 1);
            info->setProperty ("startedAt", folder.getCreationTime().toISO8601 (true));
            juce::Array<juce::File> stems;
            juce::Array<juce::var> files;
            for (const auto& kind : stemKinds)
                if (const auto stem = folder.getChildFile (kind.name); stem.existsAsFile() && ! stem.isSymbolicLink())
                {
                    stems.add (stem);
                    files.add (juce::String (kind.name));
                }
            // The rate is the mix's; set before the repair so that its "seconds" can use it.
            juce::int64 frames = 0;
            double rate = 0.0;
            framesOnDisk (folder.getChildFile ("Mix.wav"), frames, rate);
            info->setProperty ("sampleRate", rate);
            info->setProperty ("files", files);
            info->setProperty ("finished", false);
            info->setProperty ("start", juce::var());
            juce::StringArray repairs;
            patched += finishUnfinishedTake (folder, json, *info, stems, repairs);
            repairs.add (TRANS ("its recording information was lost and was made again from its audio files"));
            report (folder, repairs);
            continue;
        }
        const auto info = takejson::read (json);
        auto* object = info.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("finished"))
            continue;
        if ((bool) object->getProperty ("finished"))
        {
            report (folder, checkFinishedTake (folder, json, *object));
            continue;
        }
        juce::StringArray repairs;
        // A stem the list names that is not there lost its entry to a power cut: it is made
        // again as silence, as one whose header never reached the disk.
        patched += finishUnfinishedTake (folder, json, *object, listedStems (folder, *object, true), repairs);
        report (folder, repairs);
    }
    return patched;
}

juce::String SessionRecorder::repairNotice (const std::vector<RepairedTake>& repaired)
{
    juce::String text = TRANS ("Some takes were not stopped or not fully written, most likely because the program ended or the "
                               "computer lost power during a recording. Nothing that was on the disk was removed.");
    // A long list is cut after a few takes; every take was repaired all the same.
    constexpr size_t shown = 8;
    for (size_t i = 0; i < repaired.size() && i < shown; ++i)
    {
        text << "\n\n" << repaired[i].name;
        for (const auto& line : repaired[i].repairs)
            text << "\n- " << line;
    }
    if (repaired.size() > shown)
        text << "\n\n" << TRANS ("And %n% more takes.").replace ("%n%", juce::String ((int) (repaired.size() - shown)));
    return text;
}
