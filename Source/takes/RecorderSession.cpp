// One take of the recorder: its stems with their FIFOs, the making of its files and the
// sync thread that writes them out while it records. The FIFOs are filled on the audio
// thread and emptied on the disk-writer thread (later the finishing thread); the syncs
// run on the take's own "Take Syncer" thread. See RecorderSession.h for who waits on what.
#include "takes/RecorderSession.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace recorderfolders
{
namespace
{
std::mutex activeFoldersLock;
juce::Array<juce::File>& activeFolders()
{
    static juce::Array<juce::File> folders;
    return folders;
}
} // namespace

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
} // namespace recorderfolders

juce::String RecordedTakeInfo::toJson (bool finished) const
{
    auto time = [] (juce::int64 ms) { return juce::Time (ms).toISO8601 (true); };
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("format", 1);
    object->setProperty ("startedAt", time (startedAtMs));
    object->setProperty ("sampleRate", sampleRate);
    juce::Array<juce::var> names;
    for (const auto& file : files)
        names.add (file);
    object->setProperty ("files", names);
    object->setProperty ("finished", finished);
    object->setProperty ("start", start);
    if (finished)
    {
        object->setProperty ("stoppedAt", time (stoppedAtMs));
        object->setProperty ("seconds", seconds);
        object->setProperty ("droppedSamples", droppedSamples);
        object->setProperty ("end", end);
    }
    return juce::JSON::toString (juce::var (object.get()), false, 15);
}

//==============================================================================
SessionRecorder::Session::Stem::~Stem()
{
    writer.reset();
    if (fd >= 0)
        ::close (fd);
}

void SessionRecorder::Session::Stem::push (const float* left, const float* right, int count) noexcept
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

bool SessionRecorder::Session::Stem::drain (int count)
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

//==============================================================================
SessionRecorder::Session::Session (const Take& t, double sampleRate) : take (t), rate (sampleRate)
{
    const juce::File* files[4] = { &take.mix, &take.processed, &take.dry, &take.backing };
    const int channels[4] = { 2, 2, 1, 2 };
    const int bits[4] = { 24, 32, 32, 32 };
    for (size_t i = 0; i < 4; ++i)
        if (*files[i] != juce::File())
            stems[i] = std::make_unique<Stem> (*files[i], channels[i], bits[i]);
    flushInterval = juce::jmax (1, (int) rate);
}

SessionRecorder::Session::~Session()
{
    endSyncs();
    for (auto& stem : stems)
        stem.reset();
    for (int fd : { folderFd, parentFd })
        if (fd >= 0)
            ::close (fd);
}

bool SessionRecorder::Session::open (juce::String& error)
{
    openTried = true;
    juce::WavAudioFormat wav;
    for (auto& stem : stems)
    {
        if (stem == nullptr)
            continue;
        // Through the folder's descriptor: a take folder renamed since Record (named after
        // the song at once, say) gets its files where it now is.
        auto stream = streamFactory ? streamFactory (stem->file)
                                    : stemfile::openStemStreamIn (folderFd, stem->file.getFileName(), streamBufferBytes);
        // The file's own descriptor for the syncs and repairs.
        const int fd = stream != nullptr ? ::openat (folderFd, stem->file.getFileName().toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
        if (stream == nullptr || fd < 0)
        {
            if (fd >= 0)
                ::close (fd);
            error = TRANS ("Can't create %path%").replace ("%path%", stem->file.getFullPathName());
            return false;
        }
        stem->fd = fd;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) stem->channels, stem->bitDepth, {}, 0));
        if (writer == nullptr)
        {
            error = TRANS ("Can't create %path%").replace ("%path%", stem->file.getFullPathName());
            return false;
        }
        stream.release();   // the writer owns it now
        stem->writer = std::move (writer);
    }
    opened = true;
    askForSync (true);
    return true;
}

void SessionRecorder::Session::askForSync (bool firstInfo)
{
    {
        const std::lock_guard<std::mutex> guard (syncMutex);
        if (syncsEnd)
            return;
        if (firstInfo)
            infoAsked = true;
        else if (syncAsked || syncBusy)
            return;
        else
            syncAsked = true;
    }
    if (! syncer.joinable())
        syncer = std::thread ([this] { runSyncs(); });
    syncWake.notify_one();
}

bool SessionRecorder::Session::syncStems()
{
    bool ok = true;
    for (auto& stem : stems)
        if (stem != nullptr && ! sync (stem->file, stem->fd))
            ok = false;
    return ok;
}

void SessionRecorder::Session::runSyncs()
{
    pthread_setname_np (pthread_self(), "Take Syncer");
    std::unique_lock<std::mutex> guard (syncMutex);
    for (;;)
    {
        syncWake.wait (guard, [this] { return infoAsked || syncAsked || syncsEnd; });
        if (infoAsked && ! syncsEnd)
        {
            // The take's first "recording.json", so that the take is known as unfinished
            // should the program end; writing it syncs the take folder, which then holds the
            // new stems' entries, and the recordings folder gets the take folder's.
            infoAsked = false;
            guard.unlock();
            stemfile::replaceInFolder (folderFd, take.folder, "recording.json", firstInfo, sync);
            sync (take.folder.getParentDirectory(), parentFd);
            guard.lock();
            continue;
        }
        if (! syncAsked)
            return;
        syncAsked = false;
        syncBusy = true;
        guard.unlock();
        if (! syncStems())
            syncFailed.store (true);
        guard.lock();
        syncBusy = false;
    }
}

void SessionRecorder::Session::endSyncs()
{
    {
        const std::lock_guard<std::mutex> guard (syncMutex);
        syncsEnd = true;
        infoAsked = syncAsked = false;
    }
    syncWake.notify_one();
    if (syncer.joinable())
        syncer.join();
}

void SessionRecorder::Session::fail (std::atomic<juce::uint64>& failedTake)
{
    failed.store (true);
    failedTake.store (id);
}

// Writes what every stem holds. The audio thread fills the mix last, so the frames ready
// in the mix are ready in every stem and all stems advance and flush together. After each
// second of audio every header is rewritten and the sync thread writes every stem out to
// the disk, so a power cut takes about a second (more only while the disk is slower than
// the recording) and leaves the stems within about a second of each other.
void SessionRecorder::Session::drainAll (std::atomic<juce::uint64>& failedTake)
{
    if (! opened || failed.load())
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
    askForSync (false);
}
