// The scene library's downloads: requests of one or more files, each run by a thread of
// its own; every file streams into a part file and takes its final name only when its
// size and SHA-256 match the catalogue.
#include "camera/CameraLibraryWork.h"
#include "core/compat/ThreadStop.h"
#include "core/Paths.h"

namespace zvcam
{
namespace
{
const char* const thumbsKey = "#thumbs";
const char* const basicKey = "#basic";

juce::String interrupted() { return TRANS ("The download was interrupted - try again"); }

juce::String randomToken()
{
    return juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random().nextInt()).toLowerCase();
}

bool isSuccessStatus (int status) { return status >= 200 && status <= 299; }
}

//==============================================================================
bool CameraLibrary::Claims::take (const juce::File& file, const std::function<bool()>& stop)
{
    const auto path = file.getFullPathName();
    std::unique_lock<std::mutex> l (lock);
    while (held.count (path) > 0)
    {
        if (stop())
            return false;
        // A short wait, so a run asked to end while it waits ends at once.
        freed.wait_for (l, std::chrono::milliseconds (20));
    }
    held.insert (path);
    return true;
}

void CameraLibrary::Claims::release (const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        held.erase (file.getFullPathName());
    }
    freed.notify_all();
}

//==============================================================================
CameraLibrary::Download::Download (CameraLibrary& o, std::vector<Job> j, juce::String base)
    : juce::Thread ("Camera download"), jobs (std::move (j)), token (randomToken()), owner (o), baseUrl (std::move (base))
{
    for (auto& job : jobs)
        totalBytes += job.media.bytes;
}

CameraLibrary::Download::~Download()
{
    beginStop();
    compat::stopThreadWithoutKill (*this, 15000);
}

void CameraLibrary::Download::beginStop()
{
    signalThreadShouldExit();
    cancel.cancel();
}

juce::File CameraLibrary::Download::partFor (const Job& job) const
{
    return job.file.getSiblingFile (job.file.getFileName() + "." + token + ".part");
}

juce::String CameraLibrary::Download::addressOf (const Job& job, juce::String& error)
{
    auto address = baseUrl + job.media.key;
    // A media file may name an address of its own, but only over https on the host the
    // catalogue came from.
    const auto& own = job.media.url;
    const auto host = checkedfetch::hostOf (own);
    if (own.startsWith ("https://") && host.isNotEmpty() && host == checkedfetch::hostOf (owner.catalogUrl))
        address = own;
    if (job.media.isSigned)
    {
        juce::String reason;
        address = owner.resolveSignedUrl ? owner.resolveSignedUrl (job.id, job.variant, reason, cancel) : juce::String();
        if (address.isEmpty())
            error = reason.isNotEmpty() ? reason : library::unreachableText (owner.catalogUrl, checkedfetch::Outcome::noAnswer);
    }
    return address;
}

juce::String CameraLibrary::Download::runJob (const Job& job)
{
    const auto itemFolder = job.file.getParentDirectory();
    if (! validId (job.id) || ! validId (job.variant) || job.file == juce::File() || ! paths::isInside (owner.folder, job.file)
        || ! (itemFolder.createDirectory() || itemFolder.isDirectory()))
        // Another run may make the folder between the check and the mkdir: a folder that
        // is there now is as good as one made here.
        return library::writeFailure (itemFolder);

    juce::String error;
    const auto address = addressOf (job, error);
    if (address.isEmpty())
        return error;

    auto request = checkedfetch::verifiedFileGet (address, job.file, partFor (job), job.media.bytes, job.media.sha256, 15000);
    checkedfetch::countProgress (request, doneBytes, totalBytes, progress);
    const auto answer = checkedfetch::fetch (request, &cancel);

    using checkedfetch::Outcome;
    if (threadShouldExit() || answer.outcome == Outcome::cancelled)
        return TRANS ("Download cancelled");
    switch (answer.outcome)
    {
        case Outcome::done:
            return isSuccessStatus (answer.status) ? juce::String() : library::statusText (answer.status);
        case Outcome::refused:
        case Outcome::noAnswer:
        case Outcome::cancelled:
            return library::unreachableText (address, answer.outcome);
        case Outcome::timedOut:
            return answer.bytes > 0 ? interrupted() : library::unreachableText (address, answer.outcome);
        case Outcome::tooLarge:
        case Outcome::transferError:
            return isSuccessStatus (answer.status) ? interrupted() : library::statusText (answer.status);
        case Outcome::mismatch:
            return interrupted();
        case Outcome::writeFailed:
            // The digest is taken once the file is whole: with one, only the rename failed.
            if (answer.sha256.isNotEmpty())
                return TRANS ("Could not write to the Zorva folder");
            return answer.bytes == 0 ? library::writeFailure (request.partFile.getParentDirectory()) : TRANS ("Not enough disk space");
    }
    return library::unreachableText (address, answer.outcome);
}

void CameraLibrary::Download::run()
{
    juce::String failure;
    for (auto& job : jobs)
    {
        // Another run fetching the same file is waited for, and the file it leaves is
        // taken as this run's: one fetch, one rename, and no error for the second asker.
        if (! owner.claims->take (job.file, [this] { return threadShouldExit(); }))
        {
            failure = TRANS ("Download cancelled");
            break;
        }
        if (job.file != juce::File() && job.file.existsAsFile())
        {
            doneBytes += job.media.bytes;
            progress.store (checkedfetch::runningFraction (doneBytes, totalBytes));
        }
        else
        {
            failure = runJob (job);
            // The fetch removes its part file; this one only ever holds a broken one.
            if (const auto part = partFor (job); paths::isInside (owner.folder, part))
                part.deleteFile();
        }
        owner.claims->release (job.file);
        if (failure.isNotEmpty())
            break;
    }
    if (failure.isEmpty())
        progress.store (1.0f);
    error = failure;
    done.store (true);
    owner.triggerAsyncUpdate();
}

//==============================================================================
std::vector<CameraLibrary::Job> CameraLibrary::missingJobs (const Item& item, Orientation orientation) const
{
    const juce::String variant = item.sticker ? "image" : orientation == Orientation::landscape ? "landscape" : "portrait";
    const auto v = item.variants.find (variant);
    if (v == item.variants.end())
        return {};
    const auto file = currentFile (item.id, variant, v->second);
    if (file == juce::File() || file.existsAsFile())
        return {};
    return { Job { v->second, file, item.id, variant } };
}

void CameraLibrary::download (const juce::String& id, Orientation orientation)
{
    const auto* item = findItem (id);
    if (item == nullptr || isDownloaded (id, orientation))
        return;
    const auto variant = variantFor (id, orientation);
    const auto v = item->variants.find (variant);
    if (v == item->variants.end())
        return;
    start (jobKey (id, variant), { Job { v->second, currentFile (id, variant, v->second), id, variant } });
}

void CameraLibrary::downloadThumbnails()
{
    std::vector<Job> jobs;
    for (auto& item : items)
    {
        if (item.thumb.key.isEmpty())
            continue;
        const auto file = currentFile (item.id, "thumb", item.thumb);
        if (file != juce::File() && ! file.existsAsFile())
            jobs.push_back ({ item.thumb, file, item.id, "thumb" });
    }
    start (thumbsKey, std::move (jobs));
}

void CameraLibrary::downloadBasic (Orientation orientation)
{
    std::vector<Job> jobs;
    for (auto* item : basicItems())
        for (auto& job : missingJobs (*item, orientation))
            jobs.push_back (std::move (job));
    start (basicKey, std::move (jobs));
}

void CameraLibrary::cancelBasic()
{
    // Destroying the request cancels its transfer and waits for its thread; its part
    // file goes with it, and no error is kept for it.
    if (downloads.erase (basicKey) > 0)
        sendChangeMessage();
}

juce::int64 CameraLibrary::basicBytesToDownload (Orientation orientation) const
{
    juce::int64 total = 0;
    for (auto* item : basicItems())
        for (auto& job : missingJobs (*item, orientation))
            total += job.media.bytes;
    return total;
}

bool CameraLibrary::isBasicDownloaded (Orientation orientation) const
{
    const auto basic = basicItems();
    if (version < 0 || basic.empty())
        return false;
    for (auto* item : basic)
        if (! missingJobs (*item, orientation).empty())
            return false;
    return true;
}

bool CameraLibrary::isDownloading (const juce::String& id, Orientation orientation) const
{
    return downloads.count (jobKey (id, variantFor (id, orientation))) > 0;
}

float CameraLibrary::getDownloadProgress (const juce::String& id, Orientation orientation) const
{
    const auto it = downloads.find (jobKey (id, variantFor (id, orientation)));
    return it != downloads.end() ? it->second->progress.load() : -1.0f;
}

juce::String CameraLibrary::getDownloadError (const juce::String& id, Orientation orientation) const
{
    const auto it = downloadErrors.find (jobKey (id, variantFor (id, orientation)));
    return it != downloadErrors.end() ? it->second : juce::String();
}

float CameraLibrary::getBasicProgress() const
{
    const auto it = downloads.find (basicKey);
    return it != downloads.end() ? it->second->progress.load() : -1.0f;
}

juce::String CameraLibrary::getBasicError() const
{
    const auto it = downloadErrors.find (basicKey);
    return it != downloadErrors.end() ? it->second : juce::String();
}

void CameraLibrary::start (const juce::String& key, std::vector<Job> jobs)
{
    if (downloads.count (key) > 0 || jobs.empty())
        return;
    downloadErrors.erase (key);
    if (catalogUrl.isEmpty())
    {
        // No maker's server is set: the request fails at once, without a connection.
        downloadErrors[key] = library::unreachableText ({}, checkedfetch::Outcome::noAnswer);
        sendChangeMessage();
        return;
    }
    auto d = std::make_unique<Download> (*this, std::move (jobs), baseUrl);
    d->startThread();
    downloads[key] = std::move (d);
    sendChangeMessage();
}

bool CameraLibrary::collectDownloads()
{
    bool changed = false;
    for (auto it = downloads.begin(); it != downloads.end();)
    {
        auto& d = *it->second;
        if (! d.done.load())
        {
            ++it;
            continue;
        }
        if (d.error.isNotEmpty())
            downloadErrors[it->first] = d.error;
        else
            // Only the newest version of each fetched variant stays; part files of runs
            // still going are left alone.
            for (auto& job : d.jobs)
            {
                if (! validId (job.id) || job.variant.isEmpty())
                    continue;
                for (auto& f : folder.getChildFile (job.id).findChildFiles (juce::File::findFiles, false, job.variant + "-*",
                                                                            juce::File::FollowSymlinks::no))
                    if (library::isVariantFile (f.getFileName(), job.variant) && ! f.hasFileExtension ("part")
                        && f.getFullPathName() != job.file.getFullPathName() && paths::isInside (folder, f))
                        f.deleteFile();
            }
        it = downloads.erase (it);
        changed = true;
    }
    return changed;
}
}
