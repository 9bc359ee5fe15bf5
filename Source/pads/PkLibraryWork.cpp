// The sound library's background work: catalogue fetch, pack downloads, unpacking,
// installing on the message thread, and sample decoding.
#include "pads/PkLibraryWork.h"
#include "core/compat/ThreadStop.h"
#include "pads/PkCatalog.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/MakerSettings.h"
#include "core/ServerProblem.h"
#include "core/SharedSettings.h"

namespace
{
// refreshCatalog appends this to a base stripped of its trailing slashes, so it has to begin with
// one.
const char* const catalogPath = "/api/v1/public/pk-library";

// Why a request to the address got no answer: no server set up in this copy (an empty
// address), this computer offline, or the server silent.
juce::String unreachable (const juce::String& address, checkedfetch::Outcome outcome = checkedfetch::Outcome::noAnswer)
{
    return serverproblem::describe (serverproblem::failedCall (address, outcome), "Zorva", address, TRANS ("the sound library"));
}
juce::String interrupted() { return TRANS ("The download was interrupted - try again"); }

// The maker's web API base address, the setting "apiBase" (the running program's copy of
// the settings, else the settings file); empty means no requests.
juce::String apiBase()
{
    return makersettings::apiBase();
}

}

bool PkLibrary::isAllowedAddress (const juce::String& url)
{
    return checkedfetch::isAllowedAddress (url);
}

namespace pklib
{
//==============================================================================
DecodeThread::DecodeThread() : juce::Thread ("PK sounds") { startThread(); }

DecodeThread::~DecodeThread()
{
    // The exit flag is set before the signal, so a thread woken from its wait sees it and leaves
    // at once instead of after up to 500 ms. A job under way runs to its end; jobs still queued
    // are dropped unrun.
    signalThreadShouldExit();
    wake.signal();
    compat::stopThreadWithoutKill (*this, 20000);
}

void DecodeThread::add (std::function<void()> job)
{
    {
        const juce::ScopedLock sl (lock);
        jobs.push_back (std::move (job));
    }
    wake.signal();
}

void DecodeThread::run()
{
    while (! threadShouldExit())
    {
        // The job is taken out under the lock but run without it, so add does not wait for a
        // decoding. Jobs run one at a time, in the order they were added.
        std::function<void()> job;
        {
            const juce::ScopedLock sl (lock);
            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }
        if (job)
            job();
        else
            wake.wait (500);
    }
}

//==============================================================================
bool unpackPack (const juce::File& zipFile, const PkLibrary::Pack& pack, const juce::File& into)
{
    // Stops at the first bad entry and leaves the files already written; Download::run deletes the
    // whole staging folder on failure.
    juce::ZipFile zip (zipFile);
    if (zip.getNumEntries() <= 0 || ! into.createDirectory())
        return false;
    juce::int64 total = 0;
    int unpacked = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename;
        // Only the pack's own sounds, by their exact top-level names.
        if (! name.endsWith (".ogg") || ! pack.items.contains (name.dropLastCharacters (4)) || ! PkLibrary::isSafeId (name.dropLastCharacters (4)))
            continue;
        if (entry->isSymbolicLink || entry->uncompressedSize > maxSoundBytes)
            return false;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
            return false;
        const auto target = into.getChildFile (name);
        // FileOutputStream appends to a file that exists, so a name that occurs twice in the zip
        // has to start afresh.
        target.deleteFile();
        juce::FileOutputStream out (target, 16384);
        if (! out.openedOk())
            return false;
        juce::HeapBlock<char> buffer (65536);
        juce::int64 written = 0;
        for (;;)
        {
            const int n = in->read (buffer, 65536);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            written += n;
            total += n;
            // The sizes in the zip are not trusted: count what really comes out.
            if (written > maxSoundBytes || total > maxUnpackedBytes || ! out.write (buffer, (size_t) n))
                return false;
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
        ++unpacked;
    }
    // A zip that lacks some of the pack's sounds still passes; handleAsyncUpdate then skips the
    // ids that have no file.
    return unpacked > 0;
}
}

//==============================================================================
PkLibrary::CatalogFetch::CatalogFetch (PkLibrary& o, juce::String a) : juce::Thread ("PK catalog"), owner (o), address (std::move (a))
{
    startThread();
}

PkLibrary::CatalogFetch::~CatalogFetch()
{
    beginStop();
    compat::stopThreadWithoutKill (*this, 12000);
}

void PkLibrary::CatalogFetch::beginStop()
{
    // Only asks for the stop: the flag is for the thread's own checks, and cancel is for the
    // request it may be waiting in. The waiting is left to the destructor, so the library can ask
    // all its threads before it waits for the first.
    signalThreadShouldExit();
    cancel.cancel();
}

void PkLibrary::CatalogFetch::run()
{
    // A longer answer is not a catalogue of ours: it is dropped unread. An answer cut
    // off by a stop is dropped too, so the catalogue in use stays.
    const auto answer = checkedfetch::fetch (checkedfetch::publishedGet (address, 8000, maxCatalogBytes), &cancel);
    if (answer.isSuccess() && answer.status == 200 && ! threadShouldExit())
    {
        const auto parsed = pkcatalog::parse (answer.body.getData(), answer.body.getSize(), pkcatalog::Source::server);
        const juce::var inner = parsed["catalog"];   // a copy: it lives inside parsed
        // The answer may wrap the catalogue in a "catalog" object or be the catalogue itself.
        result = inner.isObject() ? inner : parsed;
    }
    // Set after result, because the message thread reads result only once it sees done. It is set
    // after a failure too; otherwise fetch would stay occupied and refreshCatalog would start no
    // further request.
    done.store (true);
    owner.triggerAsyncUpdate();
}

//==============================================================================
PkLibrary::Download::Download (PkLibrary& o, const juce::String& g, std::vector<Pack> p, juce::String base, juce::File stagingFolder)
    : juce::Thread (("PK pack " + g).substring (0, 15)), group (g), packs (std::move (p)), staging (std::move (stagingFolder)), owner (o), baseUrl (std::move (base))
{
    for (auto& pack : packs)
        totalBytes += pack.bytes;
}

PkLibrary::Download::~Download()
{
    beginStop();
    compat::stopThreadWithoutKill (*this, 15000);
    // A run that ends cleans up for itself on failure, and after success the folder still holds
    // the sounds that handleAsyncUpdate moves. This covers a run that did not get that far.
    if (! finished.load())
        PkLibrary::deleteInside (staging);
}

void PkLibrary::Download::beginStop()
{
    signalThreadShouldExit();
    cancel.cancel();
}

juce::String PkLibrary::Download::fetchPack (const Pack& pack, juce::int64& received)
{
    // The zip is written beside its place and kept only when it arrived whole, as long
    // as announced and with the announced digest; a longer answer is cut off before it
    // fills the disk.
    const auto zipFile = staging.getChildFile (pack.id + ".zip");
    auto request = checkedfetch::verifiedFileGet (baseUrl + pack.key, zipFile, {}, pack.bytes, pack.sha256, 15000);
    // received runs on from pack to pack and totalBytes is the sum of them all, so the progress is
    // that of the group and not of one pack.
    checkedfetch::countProgress (request, received, totalBytes, progress);
    const auto answer = checkedfetch::fetch (request, &cancel);
    using checkedfetch::Outcome;
    // Tested before the other outcomes, so that a request broken off by a stop is not reported as
    // an interrupted transfer.
    if (threadShouldExit() || answer.outcome == Outcome::cancelled)
        return TRANS ("Download cancelled");
    switch (answer.outcome)
    {
        case Outcome::done:
            if (answer.status != 200)
                return TRANS ("The Zorva server is not answering right now - try again later");
            break;
        case Outcome::writeFailed:
            // Nothing taken yet: the file could not even be made.
            return answer.bytes == 0 ? TRANS ("Could not write to the Zorva folder") : TRANS ("Not enough disk space");
        case Outcome::transferError:
        case Outcome::tooLarge:
        case Outcome::mismatch:
        case Outcome::timedOut:
            return interrupted();
        case Outcome::refused:
        case Outcome::noAnswer:
        case Outcome::cancelled:
            return unreachable (request.url, answer.outcome);
    }
    if (! pklib::unpackPack (zipFile, pack, staging.getChildFile (pack.id)))
        return TRANS ("Could not unpack the sounds");
    zipFile.deleteFile();
    return {};
}

void PkLibrary::Download::run()
{
    juce::String failure;
    // Clears what an earlier run may have left, so old files cannot mix with the new ones.
    deleteInside (staging);
    if (! insideLibrary (staging) || ! staging.createDirectory())
        failure = TRANS ("Could not write to the Zorva folder");
    juce::int64 received = 0;
    for (auto& pack : packs)
    {
        // All or nothing: the first failure ends the loop, and packs already fetched go with the
        // staging folder.
        if (failure.isNotEmpty())
            break;
        failure = fetchPack (pack, received);
    }
    if (failure.isEmpty())
        progress.store (1.0f);
    else
        deleteInside (staging);
    // error has to be in place before finished, which tells the message thread that it may read
    // it.
    error = failure;
    finished.store (true);
    owner.triggerAsyncUpdate();
}

//==============================================================================
void PkLibrary::refreshCatalog()
{
    const auto base = apiBase().trim();
    // One fetch at a time: a call during a fetch is ignored until handleAsyncUpdate has cleared
    // it.
    if (fetch != nullptr || base.isEmpty())
        return;
    fetch = std::make_unique<CatalogFetch> (*this, base.trimCharactersAtEnd ("/") + catalogPath);
}

void PkLibrary::download (const juce::String& group)
{
    if (downloads.count (group) > 0)
        return;
    const auto needed = packsFor (group);
    if (needed.empty())
        return;
    downloadErrors.erase (group);

    juce::String failure;
    std::vector<Pack> copies;
    for (auto* p : needed)
    {
        // The thread works on copies, because packsFor points into packs and a catalogue fetched
        // meanwhile would replace those.
        copies.push_back (*p);
        // A size the catalogue leaves out reads as 0 and is refused with the same message; exactly
        // 256 MiB still passes.
        if (p->bytes <= 0 || p->bytes > maxPackBytes)
            failure = TRANS ("This sound pack is too large to download");
    }
    if (apiBase().trim().isEmpty())
        failure = unreachable ({});
    // The group id becomes part of the staging folder's name, so one that cannot be a file name is
    // turned down here.
    if (failure.isNotEmpty() || ! isSafeId (group))
    {
        downloadErrors[group] = failure.isNotEmpty() ? failure : unreachable (apiBase());
        sendChangeMessage();
        return;
    }
    auto job = std::make_unique<Download> (*this, group, std::move (copies), baseUrl, folder().getChildFile ("staging-" + group));
    // The job may finish before it is in the map: handleAsyncUpdate runs on this same message
    // thread, so only after this method has returned.
    job->startThread();
    downloads[group] = std::move (job);
    sendChangeMessage();
}

void PkLibrary::cancelDownload (const juce::String& group)
{
    // Destroying the job waits for its thread to stop, so this call can take a while. No error is
    // recorded for the group.
    if (downloads.erase (group) > 0)
        sendChangeMessage();
}

bool PkLibrary::isDownloading (const juce::String& group) const { return downloads.count (group) > 0; }

float PkLibrary::downloadProgress (const juce::String& group) const
{
    // The -1 tells a group without a download from one that has just begun at 0.
    auto it = downloads.find (group);
    return it != downloads.end() ? it->second->progress.load() : -1.0f;
}

juce::String PkLibrary::downloadError (const juce::String& group) const
{
    // The last error stays until the group's next download starts or removeDownloaded clears it.
    auto it = downloadErrors.find (group);
    return it != downloadErrors.end() ? it->second : juce::String();
}

void PkLibrary::handleAsyncUpdate()
{
    // Several triggers can merge into one call, so the fetch and all the jobs are looked at each
    // time. The installing happens here because the library's maps have no lock and belong to the
    // message thread.
    bool changed = false;
    if (fetch != nullptr && fetch->done.load())
    {
        const auto result = fetch->result;
        fetch.reset();
        // Only an accepted catalogue is written to the cache, so a failed, unreadable or older
        // answer leaves the cached file as it was.
        if (applyCatalog (result))
        {
            changed = true;
            // Line ends are first brought to "\n", since expanding a "\r\n" directly would give
            // "\r\r\n".
            auto text = juce::JSON::toString (result).replace ("\r\n", "\n").replace ("\n", "\r\n");
            paths::replaceFileAtomically (folder().getChildFile ("catalog.json"), text);
        }
    }

    for (auto it = downloads.begin(); it != downloads.end();)
    {
        auto& job = *it->second;
        if (! job.finished.load())
        {
            ++it;
            continue;
        }
        if (job.error.isNotEmpty())
            downloadErrors[it->first] = job.error;
        else
        {
            const auto itemsFolder = folder().getChildFile ("items");
            itemsFolder.createDirectory();
            for (auto& pack : job.packs)
                for (auto& id : pack.items)
                {
                    const auto source = job.staging.getChildFile (pack.id).getChildFile (id + ".ogg");
                    // Looked up in the catalogue in use now, which may have changed during the
                    // download: a sound that has gone or moved to another pack is skipped.
                    auto* item = findItem (id);
                    if (item == nullptr || item->pack != pack.id || ! isSafeId (id) || ! source.existsAsFile() || source.isSymbolicLink())
                        continue;
                    // Asked before installed gets the id, so that an update of a sound the user
                    // already had is not marked as new.
                    const bool isNewId = installed.count (id) == 0 && embedded.count (id) == 0;
                    const auto target = itemFile (id);
                    // A rename over the old file: the old sound stays when it fails.
                    if (insideLibrary (target) && source.moveFileTo (target))
                    {
                        installed[id] = *item;
                        if (isNewId)
                            newIds.addIfNotAlreadyThere (id);
                    }
                }
            deleteInside (job.staging);
            saveState();
        }
        // job refers to the object this destroys, so nothing may use it from here on.
        it = downloads.erase (it);
        changed = true;
    }
    if (changed)
        sendChangeMessage();
}

//==============================================================================
SfxEngine::SamplePtr PkLibrary::loadSample (const juce::String& id, juce::String& error)
{
    if (isBuiltIn (id))
    {
        // The false makes the stream read the embedded bytes in place; they last as long as the
        // program.
        auto& bytes = embedded[id];
        return SfxEngine::loadStream (std::make_unique<juce::MemoryInputStream> (bytes.first, (size_t) bytes.second, false), error, 600.0);
    }
    if (! isSafeId (id) || ! itemFile (id).existsAsFile())
    {
        error = TRANS ("This sound is not downloaded yet");
        return {};
    }
    return SfxEngine::loadStream (regularfile::openInput (itemFile (id)), error, 600.0);
}

void PkLibrary::loadSampleAsync (const juce::String& id, std::function<void (SfxEngine::SamplePtr)> callback)
{
    // What needs the library's maps is looked up here, on the message thread; the job carries
    // copies and reads no member of the library.
    const bool builtIn = isBuiltIn (id);
    const auto bytes = builtIn ? embedded[id] : std::pair<const void*, int> { nullptr, 0 };
    const auto file = isSafeId (id) ? itemFile (id) : juce::File();
    juce::WeakReference<PkLibrary> weak (this);
    // pool is declared as a plain juce::Thread, but the constructor creates it as a DecodeThread,
    // which the cast relies on.
    static_cast<pklib::DecodeThread&> (*pool).add ([builtIn, bytes, file, weak, callback]
    {
        juce::String ignored;
        std::unique_ptr<juce::InputStream> in;
        if (builtIn)
            in = std::make_unique<juce::MemoryInputStream> (bytes.first, (size_t) bytes.second, false);
        else if (file != juce::File())
            in = regularfile::openInput (file);
        auto sample = SfxEngine::loadStream (std::move (in), ignored, 600.0);
        // The callback runs on the message thread, and not at all once the library has been
        // destroyed. The error text is not passed on.
        juce::MessageManager::callAsync ([weak, callback, sample]
        {
            if (weak.get() != nullptr)
                callback (sample);
        });
    });
}
