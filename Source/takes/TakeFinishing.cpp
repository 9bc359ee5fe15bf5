// The finishing of stopped takes, on the thread "Take Finisher". It takes them one after
// another in the order they stopped and may wait on the disk as long as it wants: the
// message thread only counts a take as writing and polls WriteState, the disk-writer
// thread only hands stopped takes over, so neither ever waits for it. Only
// waitUntilWritten() and the end of the program do (unless the user quit without
// waiting: the thread then goes on with what it holds until the process ends).
#include "takes/RecorderSession.h"

SessionRecorder::Finisher::Finisher (std::shared_ptr<Shared> s) : juce::Thread ("Take Finisher"), shared (std::move (s)) {}

void SessionRecorder::Finisher::run()
{
    for (;;)
    {
        std::unique_ptr<Session> next;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (! queue.empty())
            {
                next = std::move (queue.front());
                queue.pop_front();
            }
            else if (threadShouldExit())
            {
                return;
            }
        }
        if (next == nullptr)
        {
            wait (-1);
            continue;
        }
        finishTake (*shared, *next);
        const auto writing = next->take.writing;
        next.reset();   // closes its files and folders
        if (writing != nullptr)
            writing->markDone();
        {
            const std::lock_guard<std::mutex> lock (mutex);
            --pending;
        }
        idle.notify_all();
    }
}

void SessionRecorder::Finisher::expect()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ++pending;
}

void SessionRecorder::Finisher::add (std::unique_ptr<Session> session)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        queue.push_back (std::move (session));
    }
    notify();
}

bool SessionRecorder::Finisher::busy()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return pending > 0;
}

void SessionRecorder::Finisher::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock (mutex);
    idle.wait (lock, [this] { return pending == 0; });
}

// Every stem and the folder's entries are on the disk before "recording.json" says the
// take is finished: a power cut after Stop then finds the whole take, never a finished
// take whose stems are empty. One that can't be written out is a failed write, which the
// user is told of.
void SessionRecorder::finishTake (Shared& shared, Session& s)
{
    // A take stopped before the disk-writer thread saw it has its files made here.
    if (! s.openTried)
    {
        juce::String error;
        if (! s.open (error))
            openFailed (shared, s, error);
    }
    if (! s.opened)
    {
        recorderfolders::markActive (s.take.folder, false);
        return;
    }

    s.drainAll (shared.failedTakeId);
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
                stemfile::repairHeaderAt (stem->fd, i == 0 ? &mixFrames : nullptr);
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
        shared.failedTakeId.store (s.id);

    {
        const juce::ScopedLock sl (shared.takeLock);
        if (shared.lastTakeId == s.id)
            shared.lastTake.seconds = info.seconds;
    }
    stemfile::replaceInFolder (s.folderFd, s.take.folder, "recording.json", info.toJson (true), s.sync);
    recorderfolders::markActive (s.take.folder, false);
}
