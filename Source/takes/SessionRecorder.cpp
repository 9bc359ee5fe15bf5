// The recorder's face to the audio thread (write()) and the message thread (start(),
// stop() and the getters), and the disk-writer thread "Take Disk Writer"
// that empties the running take's FIFOs into its files.
//
// The audio thread never waits; the message thread takes only short locks to hand a
// take over and never writes a file; the disk-writer thread writes only the running
// take's files and never syncs, so nothing a stopped take waits on (its syncs, its
// finished "recording.json") can hold the draining of the next take. Stopped takes are
// finished in TakeFinishing.cpp, the start-up repair is in TakeRepair.cpp.
#include "takes/SessionRecorder.h"
#include "core/compat/ThreadStop.h"
#include "core/Paths.h"
#include "takes/RecorderSession.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::CriticalSection overrideLock;
juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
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
SessionRecorder::DiskThread::DiskThread (std::shared_ptr<Shared> s, Finisher& f)
    : juce::Thread ("Take Disk Writer"), shared (std::move (s)), finisher (f)
{
}

void SessionRecorder::DiskThread::run()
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
        // A stopped take goes to the finishing thread only from here, after this thread's
        // last use of it, so `running` lives while it is drained even when stop() hands it
        // over meanwhile, and no two threads ever write one take.
        if (running != nullptr)
        {
            if (! running->openTried)
            {
                juce::String error;
                if (! running->open (error))
                    openFailed (*shared, *running, error);
            }
            running->drainAll (shared->failedTakeId);
        }
        for (auto& session : stopped)
            finisher.add (std::move (session));
        if (stopped.empty())
            wait (4);
    }
}

void SessionRecorder::DiskThread::begin (Session* session)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = session;
    }
    notify();   // its files are made at once
}

void SessionRecorder::DiskThread::close (std::unique_ptr<Session> session)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (current == session.get())
            current = nullptr;
        closing.push_back (std::move (session));
    }
    notify();
}

//==============================================================================
SessionRecorder::SessionRecorder()
    : shared (std::make_shared<Shared>()),
      finisher (std::make_unique<Finisher> (shared)),
      diskThread (std::make_unique<DiskThread> (shared, *finisher))
{
}

SessionRecorder::~SessionRecorder()
{
    stop();
    if (! leaveWritingOut.load())
    {
        // Every stopped take is on the disk before the recorder goes, however long the
        // disk takes: the disk-writer thread hands over what it still holds, then the
        // finishing thread ends once it has written everything out.
        compat::stopThreadWithoutKill (*diskThread, 2000);
        compat::stopThreadWithoutKill (*finisher, 2000);
        return;
    }
    // The user quit without waiting: the threads still writing are let go with what they
    // hold (they keep the shared state themselves) and end with the process. The
    // finishing thread is told to end only once the disk-writer thread has ended: until
    // then a stopped take may still be on its way to it, and a finisher that had ended
    // meanwhile would leave that take to be destroyed here, which waits on its syncs.
    constexpr int lastLookMs = 200;
    diskThread->signalThreadShouldExit();
    diskThread->notify();
    if (! diskThread->waitForThreadToExit (lastLookMs))
    {
        // It may still hand a take to the finisher, which keeps running for it.
        juce::ignoreUnused (diskThread.release());
        juce::ignoreUnused (finisher.release());
        return;
    }
    finisher->signalThreadShouldExit();
    finisher->notify();
    if (! finisher->waitForThreadToExit (lastLookMs))
        juce::ignoreUnused (finisher.release());
}

void SessionRecorder::quitWithoutWaiting() { leaveWritingOut.store (true); }

void SessionRecorder::setFreeSpaceFunction (FreeSpaceFunction f) { freeSpace = std::move (f); }
void SessionRecorder::setStreamFactory (StreamFactory f) { streamFactory = std::move (f); }
void SessionRecorder::setSyncFunction (SyncFunction f) { syncFunction = std::move (f); }

bool SessionRecorder::isWritingOut() const { return finisher->busy(); }
void SessionRecorder::waitUntilWritten() const { finisher->waitUntilIdle(); }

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

    // The take folder itself is made here, so that a refusal comes at once and the callers
    // can name, open or rename the take from the click on; its files are made by the
    // disk-writer thread and its first "recording.json" by the take's sync thread.
    const auto name = "Take " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    auto takeFolder = folder.getChildFile (name);
    for (int n = 2; takeFolder.exists(); ++n)
        takeFolder = folder.getChildFile (name + "_" + juce::String (n));
    if (! takeFolder.createDirectory())
    {
        error = TRANS ("Can't create folder %path%").replace ("%path%", takeFolder.getFullPathName());
        return false;
    }
    recorderfolders::markActive (takeFolder, true);

    Take take;
    take.folder = takeFolder;
    take.mix = takeFolder.getChildFile ("Mix.wav");
    if ((stemsMask & processedVoiceStem) != 0)
        take.processed = takeFolder.getChildFile ("Vocal (processed).wav");
    if ((stemsMask & dryVoiceStem) != 0)
        take.dry = takeFolder.getChildFile ("Vocal (dry).wav");
    if ((stemsMask & backingStem) != 0)
        take.backing = takeFolder.getChildFile ("Backing.wav");

    auto next = std::make_unique<Session> (take, sampleRate.load());
    next->id = ++takeCounter;
    next->sync = syncFunction ? syncFunction : SyncFunction (stemfile::syncDescriptor);
    next->streamFactory = streamFactory;
    next->folderFd = ::open (takeFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    next->parentFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next->folderFd < 0)
    {
        error = TRANS ("Can't create folder %path%").replace ("%path%", takeFolder.getFullPathName());
        next.reset();
        takeFolder.deleteRecursively();
        recorderfolders::markActive (takeFolder, false);
        return false;
    }

    if (! finisher->isThreadRunning())
        finisher->startThread (juce::Thread::Priority::normal);
    if (! diskThread->isThreadRunning())
        diskThread->startThread (juce::Thread::Priority::high);

    std::function<juce::var()> provider;
    {
        const juce::ScopedLock sl (takeLock);
        currentTake = take;
        provider = infoProvider;
    }
    samplesWritten.store (0);
    droppedSamples.store (0);
    shownTakeId.store (next->id);
    auto& info = next->info;
    info.startedAtMs = juce::Time::currentTimeMillis();
    info.sampleRate = sampleRate.load();
    info.start = provider ? provider() : juce::var();
    for (auto* file : { &take.mix, &take.processed, &take.dry, &take.backing })
        if (*file != juce::File())
            info.files.add (file->getFileName());
    next->firstInfo = info.toJson (false);

    // The audio goes into the FIFOs from here on, while the disk-writer thread makes the
    // files: nothing of the first moments is lost to the making of the take.
    session = std::move (next);
    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        active = session.get();
        recordingActive.store (true, std::memory_order_release);
    }
    diskThread->begin (session.get());
    return true;
}

// Disk-writer or finishing thread: a take whose files could not be made records
// nothing; its folder goes, and the reason is shown as the take's write error.
void SessionRecorder::openFailed (Shared& shared, Session& s, const juce::String& error)
{
    {
        const juce::ScopedLock sl (shared.takeLock);
        shared.failureText = error;
        shared.failureTextId = s.id;
    }
    s.fail (shared.failedTakeId);
    // The stems' FIFOs stay: the audio thread may be copying into them until it sees the
    // failure. Only the files go.
    for (auto& stem : s.stems)
        if (stem != nullptr)
            stem->writer.reset();
    s.take.folder.deleteRecursively();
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

    // The mix last: the disk-writer thread reads the mix's fill level as that of every stem.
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
    finisher->expect();
    diskThread->close (std::move (finished));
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
    {
        const juce::ScopedLock sl (takeLock);
        if (failureTextId == failed && failureText.isNotEmpty())
            return failureText;
    }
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
