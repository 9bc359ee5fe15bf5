#include "takes/SessionRecorder.h"
#include "core/compat/ThreadStop.h"
#include "core/Paths.h"
#include "takes/TakeJson.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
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

// Cuts a WAV file after `frames` frames (bytes of a broken last frame go too) and
// sets its header's sizes to match.
bool cutWavAfter (const juce::File& wav, juce::int64 frames)
{
    const int fd = openForRepair (wav);
    if (fd < 0)
        return false;
    WavLayout layout;
    bool ok = readWavLayout (fd, layout) && frames <= layout.frames;
    if (ok)
    {
        layout.frames = frames;
        ok = ::ftruncate (fd, (off_t) (layout.data + frames * layout.blockAlign)) == 0 && writeWavSizes (fd, layout);
    }
    ::close (fd);
    return ok;
}
} // namespace

//==============================================================================
// One stem: its file writer and the FIFO between the audio thread and the disk.
struct SessionRecorder::Session
{
    struct Stem
    {
        Stem (const juce::File& f, int numChannels, int bits) : file (f), channels (numChannels), bitDepth (bits) {}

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
        juce::AbstractFifo fifo { fifoSamples + 1 };   // holds fifoSamples frames
        juce::AudioBuffer<float> fifoBuffer { channels, fifoSamples + 1 };
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    // Stems in the order mix, processed voice, dry voice, backing; absent ones empty.
    std::array<std::unique_ptr<Stem>, 4> stems;
    Take take;
    int flushInterval = 48000;
    juce::int64 sinceFlush = 0;
    std::atomic<bool> failed { false };

    // Disk thread (or the message thread after the take stopped): writes what every
    // stem holds. The audio thread fills the mix last, so the frames ready in the mix
    // are ready in every stem and all stems advance and flush together.
    void drainAll (std::atomic<bool>& failureFlag)
    {
        if (failed.load())
            return;
        const int ready = stems[0]->fifo.getNumReady();
        if (ready <= 0)
            return;
        for (auto& stem : stems)
            if (stem != nullptr && ! stem->drain (ready))
            {
                failed.store (true);
                failureFlag.store (true);
                return;
            }
        sinceFlush += ready;
        if (sinceFlush >= flushInterval)
        {
            sinceFlush = 0;
            for (auto& stem : stems)
                if (stem != nullptr)
                    stem->writer->flush();
        }
    }
};

// The "Session Recorder Disk Writer": polls the active session every few
// milliseconds; the audio thread never wakes it.
struct SessionRecorder::DiskThread : juce::Thread
{
    DiskThread() : juce::Thread ("Session Recorder Disk Writer") {}

    void run() override
    {
        while (! threadShouldExit())
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (current != nullptr)
                    current->drainAll (failure);
            }
            wait (4);
        }
    }

    std::mutex mutex;                  // guards `current` between the disk and message threads
    Session* current = nullptr;
    std::atomic<bool> failure { false };
};

//==============================================================================
SessionRecorder::SessionRecorder() : diskThread (std::make_unique<DiskThread>()) {}

SessionRecorder::~SessionRecorder()
{
    stop();
    compat::stopThreadWithoutKill (*diskThread, 2000);
}

void SessionRecorder::setFreeSpaceFunction (FreeSpaceFunction f) { freeSpace = std::move (f); }
void SessionRecorder::setStreamFactory (StreamFactory f) { streamFactory = std::move (f); }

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
    next->take.folder = takeFolder;
    next->take.mix = takeFolder.getChildFile ("Mix.wav");
    if ((stemsMask & processedVoiceStem) != 0)
        next->take.processed = takeFolder.getChildFile ("Vocal (processed).wav");
    if ((stemsMask & dryVoiceStem) != 0)
        next->take.dry = takeFolder.getChildFile ("Vocal (dry).wav");
    if ((stemsMask & backingStem) != 0)
        next->take.backing = takeFolder.getChildFile ("Backing.wav");
    next->flushInterval = juce::jmax (1, (int) sampleRate.load());

    if (! createWriters (*next, error))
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
        writeError.clear();
    }
    samplesWritten.store (0);
    droppedSamples.store (0);
    diskThread->failure.store (false);
    startedAtMs = juce::Time::currentTimeMillis();
    startInfo = provider ? provider() : juce::var();
    writeTakeInfo (next->take, false);

    session = std::move (next);
    {
        const std::lock_guard<std::mutex> lock (diskThread->mutex);
        diskThread->current = session.get();
    }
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
        if (stream == nullptr)
        {
            error = TRANS ("Can't create %path%").replace ("%path%", files[i]->getFullPathName());
            return false;
        }
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate.load(), (unsigned int) channels[i], bits[i], {}, 0));
        if (writer == nullptr)
        {
            error = "WAV writer rejected " + plainNumber (sampleRate.load()) + " Hz / " + juce::String (channels[i]) + " ch";
            return false;
        }
        stream.release();   // the writer owns it now
        auto stem = std::make_unique<Session::Stem> (*files[i], channels[i], bits[i]);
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
    {
        const std::lock_guard<std::mutex> lock (diskThread->mutex);
        diskThread->current = nullptr;
    }
    auto finished = std::move (session);
    finished->drainAll (diskThread->failure);
    const bool failed = finished->failed.load();
    for (auto& stem : finished->stems)
        if (stem != nullptr)
            stem->writer.reset();   // completes the header and closes the file

    double seconds = (double) samplesWritten.load() / sampleRate.load();
    if (failed)
    {
        // The headers may claim frames that never reached the disk: set them to
        // what is there, and count the take's length from the mix.
        for (auto& stem : finished->stems)
            if (stem != nullptr)
                repairWavHeader (stem->file);
        juce::WavAudioFormat wav;
        if (auto in = finished->take.mix.createInputStream())
            if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (in.release(), true) })
                seconds = (double) reader->lengthInSamples / sampleRate.load();
    }

    // Every stem and the folder's entries are on the disk before "recording.json" says
    // the take is finished: a power cut after Stop then finds the whole take, never a
    // finished take whose stems are empty. One that can't be written out is a failed
    // write, which the user is told of.
    bool synced = true;
    for (auto& stem : finished->stems)
        if (stem != nullptr)
            synced = paths::syncFile (stem->file) && synced;
    synced = paths::syncFolder (finished->take.folder) && synced;
    // The take folder's own entry in the recordings folder, made when the take started.
    paths::syncFolder (finished->take.folder.getParentDirectory());
    if (! synced)
        diskThread->failure.store (true);

    Take done;
    {
        const juce::ScopedLock sl (takeLock);
        lastTake = currentTake;
        lastTake.seconds = seconds;
        currentTake = Take();
        done = lastTake;
    }
    writeTakeInfo (done, true);
    markActive (done.folder, false);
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
    if (! diskThread->failure.load())
        return {};
    return TRANS ("Recording stopped: the disk is full or the take could not be written. Everything recorded until then is kept.");
}

void SessionRecorder::writeTakeInfo (const Take& take, bool finished)
{
    if (take.folder == juce::File() || ! take.folder.isDirectory())
        return;

    auto time = [] (juce::int64 ms) { return juce::Time (ms).toISO8601 (true); };
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    info->setProperty ("format", 1);
    info->setProperty ("startedAt", time (startedAtMs));
    info->setProperty ("sampleRate", sampleRate.load());
    juce::Array<juce::var> files;
    for (auto* file : { &take.mix, &take.processed, &take.dry, &take.backing })
        if (*file != juce::File())
            files.add (file->getFileName());
    info->setProperty ("files", files);
    info->setProperty ("finished", finished);
    info->setProperty ("start", startInfo);
    if (finished)
    {
        std::function<juce::var()> provider;
        {
            const juce::ScopedLock sl (takeLock);
            provider = infoProvider;
        }
        info->setProperty ("stoppedAt", time (juce::Time::currentTimeMillis()));
        info->setProperty ("seconds", take.seconds);
        info->setProperty ("droppedSamples", droppedSamples.load());
        info->setProperty ("end", provider ? provider() : juce::var());
    }
    paths::replaceFileAtomically (take.folder.getChildFile ("recording.json"),
                                  juce::JSON::toString (juce::var (info.get()), false, 15));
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
    WavLayout layout;
    const bool ok = readWavLayout (fd, layout) && writeWavSizes (fd, layout);
    ::close (fd);
    return ok;
}

namespace
{
// The stems a take's "recording.json" lists that exist in its folder: plain file names
// inside the take folder only.
juce::Array<juce::File> listedStems (const juce::File& folder, juce::DynamicObject& info)
{
    juce::Array<juce::File> stems;
    if (const auto* files = info.getProperty ("files").getArray())
        for (const auto& name : *files)
        {
            const auto text = name.toString();
            if (text.isEmpty() || text.containsChar ('/') || text.contains ("..") || text.startsWithChar ('~'))
                continue;
            const auto stem = folder.getChildFile (text);
            if (stem.existsAsFile())
                stems.add (stem);
        }
    return stems;
}

// Marks a finished take whose audio was found shorter than it says, so that the user
// is told of it once.
constexpr const char* shortNoticedKey = "shortAudioNoticed";

// A finished take whose stems hold fewer frames than its "seconds" says (stems a power
// cut left empty or cut off): its headers are set to what is on the disk, so that every
// frame there can be read, and nothing is cut or deleted. True when the take is short.
bool checkFinishedTake (const juce::File& folder, const juce::File& json, juce::DynamicObject& info)
{
    if (info.hasProperty (shortNoticedKey))
        return false;
    const double seconds = info.getProperty ("seconds");
    const double rate = info.getProperty ("sampleRate");
    if (! (seconds > 0.0) || ! (rate > 0.0))
        return false;
    // One frame of leeway for the rounding of the stored length.
    const auto expected = (juce::int64) std::llround (seconds * rate) - 1;
    bool shorter = false;
    for (const auto& stem : listedStems (folder, info))
    {
        juce::int64 frames = 0;
        double stemRate = 0.0;
        if (! framesOnDisk (stem, frames, stemRate))
            frames = 0;
        if (frames < expected)
        {
            shorter = true;
            SessionRecorder::repairWavHeader (stem);
        }
    }
    if (! shorter)
        return false;
    info.setProperty (shortNoticedKey, true);
    paths::replaceFileAtomically (json, juce::JSON::toString (juce::var (&info), false, 15));
    return true;
}
} // namespace

int SessionRecorder::recoverUnfinishedTakes (const juce::File& recordingsFolder, juce::StringArray* shortTakes)
{
    int patched = 0;
    if (! recordingsFolder.isDirectory())
        return 0;
    for (const auto& entry : juce::RangedDirectoryIterator (recordingsFolder, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        const auto json = folder.getChildFile ("recording.json");
        if (! json.existsAsFile() || isActive (folder))
            continue;
        const auto info = takejson::read (json);
        auto* object = info.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("finished"))
            continue;
        if ((bool) object->getProperty ("finished"))
        {
            if (checkFinishedTake (folder, json, *object) && shortTakes != nullptr)
                shortTakes->add (folder.getFileName());
            continue;
        }

        juce::Array<juce::File> stems;
        for (const auto& stem : listedStems (folder, *object))
            if (repairWavHeader (stem))
            {
                ++patched;
                stems.add (stem);
            }

        // The disk thread writes the stems one after another, so a kill leaves some a
        // little longer than others: all are cut to the shortest, as a finished take's
        // stems are of one length.
        juce::int64 shortest = -1;
        double rate = 0.0;
        juce::Time lastWritten = json.getLastModificationTime();
        for (const auto& stem : stems)
        {
            juce::int64 frames = 0;
            double stemRate = 0.0;
            if (! framesOnDisk (stem, frames, stemRate))
                continue;
            shortest = shortest < 0 ? frames : std::min (shortest, frames);
            if (rate <= 0.0)
                rate = stemRate;
            lastWritten = std::max (lastWritten, stem.getLastModificationTime());
        }
        if (shortest >= 0)
            for (const auto& stem : stems)
                cutWavAfter (stem, shortest);

        // Finished, with the fields a stopped take has, so the next start leaves it
        // alone. What the program held when it died is unknown: "end" stays null, as
        // when a take stops without take information, and the dropped blocks are not
        // counted. Fields of the file that are not set here stay as they were.
        const double seconds = shortest > 0 && rate > 0.0 ? (double) shortest / rate : 0.0;
        object->setProperty ("finished", true);
        if (! object->hasProperty ("stoppedAt"))
            object->setProperty ("stoppedAt", lastWritten.toISO8601 (true));
        object->setProperty ("seconds", seconds);
        if (! object->hasProperty ("end"))
            object->setProperty ("end", juce::var());
        paths::replaceFileAtomically (json, juce::JSON::toString (info, false, 15));
    }
    return patched;
}
