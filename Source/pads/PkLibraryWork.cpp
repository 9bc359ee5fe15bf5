// The sound library's background work: catalogue fetch, pack downloads, unpacking,
// installing on the message thread, and sample decoding.
#include "pads/PkLibraryWork.h"
#include "pads/PkCatalog.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include <juce_cryptography/juce_cryptography.h>

namespace
{
const char* const catalogPath = "/api/v1/public/pk-library";

juce::String unreachable() { return TRANS ("Could not reach the Zorva server - check the internet connection"); }
juce::String interrupted() { return TRANS ("The download was interrupted - try again"); }

// The maker's web API base address, the setting "apiBase" (the running program's copy of
// the settings, else the settings file); empty means no requests.
juce::String apiBase()
{
    return sharedsettings::getValue ("apiBase");
}

// "scheme://host[:port]" and the rest of an address; empty host when it has none.
struct Address
{
    juce::String scheme, host, origin;
    bool valid = false;
};

Address parseAddress (const juce::String& url)
{
    Address a;
    const int sep = url.indexOf ("://");
    if (sep <= 0)
        return a;
    a.scheme = url.substring (0, sep).toLowerCase();
    const auto rest = url.substring (sep + 3);
    const int end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    if (authority.isEmpty() || authority.containsChar ('@') || authority.containsAnyOf (" \\\t\r\n"))
        return a;
    juce::String host = authority;
    if (host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf ("]", true, false);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);
    a.host = host.toLowerCase();
    a.origin = a.scheme + "://" + authority;
    a.valid = a.host.isNotEmpty();
    return a;
}

bool loopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    juce::StringArray parts = juce::StringArray::fromTokens (host, ".", "");
    return parts.size() == 4 && parts[0] == "127" && host.containsOnly ("0123456789.");
}
}

bool PkLibrary::isAllowedAddress (const juce::String& url)
{
    const auto a = parseAddress (url);
    return a.valid && (a.scheme == "https" || (a.scheme == "http" && loopbackHost (a.host)));
}

namespace pklib
{
Transfer::~Transfer() { close(); }

juce::InputStream* Transfer::open (const juce::String& address, int timeoutMs)
{
    close();
    auto url = address;
    for (int hop = 0; hop <= 5; ++hop)
    {
        if (! PkLibrary::isAllowedAddress (url))
            return nullptr;
        auto web = std::make_unique<juce::WebInputStream> (juce::URL (url), false);
        web->withConnectionTimeout (timeoutMs);
        web->withNumRedirectsToFollow (0);
        auto* request = web.get();
        {
            // Held here from before it connects, so that cancel() reaches the wait for
            // the server's first byte too.
            const juce::ScopedLock sl (lock);
            if (cancelled)
                return nullptr;
            stream = std::move (web);
        }
        const bool connected = request->connect (nullptr) && ! request->isError() && ! isCancelled();
        const int status = connected ? request->getStatusCode() : 0;
        if (status == 200)
            return request;
        // Redirects are followed here, so that every hop is checked like the first.
        const auto location = connected ? request->getResponseHeaders().getValue ("Location", {}).trim() : juce::String();
        close();
        if (status < 300 || status > 399 || location.isEmpty())
            return nullptr;
        url = location.startsWithChar ('/') ? parseAddress (url).origin + location : location;
    }
    return nullptr;
}

void Transfer::close()
{
    std::unique_ptr<juce::WebInputStream> ended;
    {
        // Taken out under the lock: a cancel() running now finishes before it is deleted.
        const juce::ScopedLock sl (lock);
        ended = std::move (stream);
    }
}

void Transfer::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

bool Transfer::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

//==============================================================================
DecodeThread::DecodeThread() : juce::Thread ("PK sounds") { startThread(); }

DecodeThread::~DecodeThread()
{
    signalThreadShouldExit();
    wake.signal();
    stopThread (20000);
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
    stopThread (12000);
}

void PkLibrary::CatalogFetch::beginStop()
{
    signalThreadShouldExit();
    transfer.cancel();
}

void PkLibrary::CatalogFetch::run()
{
    if (auto* stream = transfer.open (address, 8000))
    {
        juce::MemoryBlock bytes;
        const auto got = stream->readIntoMemoryBlock (bytes, maxCatalogBytes + 1);
        // A longer answer is not a catalogue of ours: it is dropped unread. An answer cut
        // off by a stop is dropped too, so the catalogue in use stays.
        if (got <= maxCatalogBytes && ! threadShouldExit() && ! transfer.isCancelled())
        {
            const auto parsed = pkcatalog::parse (bytes.getData(), bytes.getSize());
            const juce::var inner = parsed["catalog"];   // a copy: it lives inside parsed
            result = inner.isObject() ? inner : parsed;
        }
    }
    transfer.close();
    done.store (true);
    owner.triggerAsyncUpdate();
}

//==============================================================================
PkLibrary::Download::Download (PkLibrary& o, const juce::String& g, std::vector<Pack> p, juce::String base, juce::File stagingFolder)
    : juce::Thread ("PK pack " + g), group (g), packs (std::move (p)), staging (std::move (stagingFolder)), owner (o), baseUrl (std::move (base))
{
    for (auto& pack : packs)
        totalBytes += pack.bytes;
}

PkLibrary::Download::~Download()
{
    beginStop();
    stopThread (15000);
    if (! finished.load())
        PkLibrary::deleteInside (staging);
}

void PkLibrary::Download::beginStop()
{
    signalThreadShouldExit();
    transfer.cancel();
}

juce::String PkLibrary::Download::fetchPack (const Pack& pack, juce::int64& received)
{
    const auto zipFile = staging.getChildFile (pack.id + ".zip");
    auto* in = transfer.open (baseUrl + pack.key, 15000);
    if (in == nullptr)
        return threadShouldExit() ? TRANS ("Download cancelled") : unreachable();
    // The stream ends with this pack, whichever way it leaves.
    struct Closer
    {
        pklib::Transfer& t;
        ~Closer() { t.close(); }
    } closer { transfer };
    {
        juce::FileOutputStream out (zipFile, 16384);
        if (! out.openedOk())
            return TRANS ("Could not write to the Zorva folder");
        juce::HeapBlock<char> buffer (65536);
        juce::int64 packReceived = 0;
        for (;;)
        {
            if (threadShouldExit())
                return TRANS ("Download cancelled");
            const int n = in->read (buffer, 65536);
            if (n < 0)
                return interrupted();
            if (n == 0)
            {
                // A cancelled stream ends like a finished one: it is not taken as whole.
                if (threadShouldExit())
                    return TRANS ("Download cancelled");
                break;
            }
            packReceived += n;
            // More than the catalogue announced: stop before it fills the disk.
            if (packReceived > pack.bytes)
                return interrupted();
            if (! out.write (buffer, (size_t) n))
                return TRANS ("Not enough disk space");
            received += n;
            progress.store (totalBytes > 0 ? juce::jlimit (0.0f, 0.99f, (float) ((double) received / (double) totalBytes)) : 0.5f);
        }
        out.flush();
        if (out.getStatus().failed())
            return TRANS ("Not enough disk space");
    }
    if (zipFile.getSize() != pack.bytes || juce::SHA256 (zipFile).toHexString() != pack.sha256)
        return interrupted();
    if (! pklib::unpackPack (zipFile, pack, staging.getChildFile (pack.id)))
        return TRANS ("Could not unpack the sounds");
    zipFile.deleteFile();
    return {};
}

void PkLibrary::Download::run()
{
    juce::String failure;
    deleteInside (staging);
    if (! insideLibrary (staging) || ! staging.createDirectory())
        failure = TRANS ("Could not write to the Zorva folder");
    juce::int64 received = 0;
    for (auto& pack : packs)
    {
        if (failure.isNotEmpty())
            break;
        failure = fetchPack (pack, received);
    }
    if (failure.isEmpty())
        progress.store (1.0f);
    else
        deleteInside (staging);
    error = failure;
    finished.store (true);
    owner.triggerAsyncUpdate();
}

//==============================================================================
void PkLibrary::refreshCatalog()
{
    const auto base = apiBase().trim();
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
        copies.push_back (*p);
        if (p->bytes <= 0 || p->bytes > maxPackBytes)
            failure = TRANS ("This sound pack is too large to download");
    }
    if (apiBase().trim().isEmpty())
        failure = unreachable();
    if (failure.isNotEmpty() || ! isSafeId (group))
    {
        downloadErrors[group] = failure.isNotEmpty() ? failure : unreachable();
        sendChangeMessage();
        return;
    }
    auto job = std::make_unique<Download> (*this, group, std::move (copies), baseUrl, folder().getChildFile ("staging-" + group));
    job->startThread();
    downloads[group] = std::move (job);
    sendChangeMessage();
}

void PkLibrary::cancelDownload (const juce::String& group)
{
    if (downloads.erase (group) > 0)
        sendChangeMessage();
}

bool PkLibrary::isDownloading (const juce::String& group) const { return downloads.count (group) > 0; }

float PkLibrary::downloadProgress (const juce::String& group) const
{
    auto it = downloads.find (group);
    return it != downloads.end() ? it->second->progress.load() : -1.0f;
}

juce::String PkLibrary::downloadError (const juce::String& group) const
{
    auto it = downloadErrors.find (group);
    return it != downloadErrors.end() ? it->second : juce::String();
}

void PkLibrary::handleAsyncUpdate()
{
    bool changed = false;
    if (fetch != nullptr && fetch->done.load())
    {
        const auto result = fetch->result;
        fetch.reset();
        if (applyCatalog (result))
        {
            changed = true;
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
                    auto* item = findItem (id);
                    if (item == nullptr || item->pack != pack.id || ! isSafeId (id) || ! source.existsAsFile() || source.isSymbolicLink())
                        continue;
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
        auto& bytes = embedded[id];
        return SfxEngine::loadStream (std::make_unique<juce::MemoryInputStream> (bytes.first, (size_t) bytes.second, false), error, 600.0);
    }
    if (! isSafeId (id) || ! itemFile (id).existsAsFile())
    {
        error = TRANS ("This sound is not downloaded yet");
        return {};
    }
    return SfxEngine::loadStream (itemFile (id).createInputStream(), error, 600.0);
}

void PkLibrary::loadSampleAsync (const juce::String& id, std::function<void (SfxEngine::SamplePtr)> callback)
{
    const bool builtIn = isBuiltIn (id);
    const auto bytes = builtIn ? embedded[id] : std::pair<const void*, int> { nullptr, 0 };
    const auto file = isSafeId (id) ? itemFile (id) : juce::File();
    juce::WeakReference<PkLibrary> weak (this);
    static_cast<pklib::DecodeThread&> (*pool).add ([builtIn, bytes, file, weak, callback]
    {
        juce::String ignored;
        std::unique_ptr<juce::InputStream> in;
        if (builtIn)
            in = std::make_unique<juce::MemoryInputStream> (bytes.first, (size_t) bytes.second, false);
        else if (file != juce::File())
            in = file.createInputStream();
        auto sample = SfxEngine::loadStream (std::move (in), ignored, 600.0);
        juce::MessageManager::callAsync ([weak, callback, sample]
        {
            if (weak.get() != nullptr)
                callback (sample);
        });
    });
}
