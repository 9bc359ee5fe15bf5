// Downloading the release's Linux package from a trusted source, checking its size and
// SHA-256, and handing it to the desktop's package installer. Whenever the package
// cannot be fetched and checked, the release's web page is opened instead.
#include "updates/UpdateManager.h"
#include "updates/UpdateInternals.h"
#include "updates/linux/PackageInstall.h"
#include "core/linux/Launcher.h"
#include <juce_cryptography/juce_cryptography.h>
#include <thread>
#include <pthread.h>

using namespace updates;

namespace
{
constexpr juce::int64 largestPackage = 1024LL * 1024 * 1024;
constexpr juce::int64 smallestPackage = 65536;   // a body of this size or less is no package

juce::String packageFileName (const juce::String& version)
{
    // The cleanup in DownloadWorker::run finds old packages by the "Zorva-Studio-" prefix, so
    // change the two together.
    return "Zorva-Studio-" + stripLeadingV (version) + "-linux-" + UpdateManager::packageArchitecture() + ".deb";
}

// Whether files can be written in the folder: a small test file written and removed.
bool isWritableFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    // An unused name is chosen so that the test cannot overwrite an existing file. Writing for
    // real also shows a full disk or a read-only mount, which a look at the permissions could
    // miss.
    const auto probe = folder.getNonexistentChildFile (".zorva-write-test", ".tmp", false);
    const bool written = probe.replaceWithText ("ok", false, false, "\r\n") && probe.existsAsFile();
    probe.deleteFile();
    return written;
}

// False when this copy knows no release page to open.
bool openReleasePage (const UpdateManager::ReleaseInfo& release)
{
    // The release's own page comes first; the default page stands in when it names none.
    const auto page = release.releasePageUrl.isNotEmpty() ? release.releasePageUrl : UpdateManager::hosts().defaultReleasePage();
    if (page.isEmpty())
        return false;
    platform::openUrl (page);
    return true;
}
}

// One download with its own copy of the release, on a detached thread that can outlive the
// manager. As in the check, the manager is touched only under token->mutex after alive has been
// tested.
struct UpdateManager::DownloadWorker
{
    // The value none means that the sources ran out without a usable package; verified, stopped
    // and saveFailed each end the loop at once.
    enum class End { none, verified, stopped, saveFailed };

    UpdateManager* manager = nullptr;
    std::shared_ptr<Lifetime> token;
    ReleaseInfo release;
    std::function<void (float)> onProgress;
    std::function<void (bool, const juce::String&)> onDone;
    double startMs = 0;
    // Set by stopTest() when the manager no longer lives, so that report() can return at once.
    // Only the worker's thread uses it, so it needs no lock.
    bool gone = false;

    // True when the download is to stop: the manager asked, or it is gone.
    bool stopTest()
    {
        const std::lock_guard<std::mutex> l (token->mutex);
        if (! token->alive)
        {
            gone = true;
            return true;
        }
        return manager->stopRequested.load();
    }

    void progressStep (juce::int64 written, juce::int64 total)
    {
        // An unknown total shows as one half. Otherwise 50 of 200 bytes gives 0.25, while the
        // start shows 0.02 and the end 0.99: the full 1.0 is left to report(), after the package
        // has been accepted.
        const float fraction = total < 1 ? 0.5f : juce::jlimit (0.02f, 0.99f, (float) ((double) written / (double) total));
        const std::lock_guard<std::mutex> l (token->mutex);
        if (! token->alive)
            return;
        manager->downloadProgress = fraction;
        // An average in MiB per second since startMs, not the speed of the moment: 10 MiB after 4
        // s gives 2.5. The floor of 0.1 s keeps the first steps from dividing by almost nothing.
        const double seconds = juce::jmax (0.1, (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
        manager->downloadSpeed = (double) written / 1048576.0 / seconds;
        if (onProgress)
            post (token, [callback = onProgress, fraction] { callback (fraction); });
    }

    // Sets the outcome's message and status and posts the failure to onDone; the
    // caller holds the token's mutex and has seen it alive.
    void fail (const juce::String& message)
    {
        {
            // Locks are taken in the order token->mutex, then manager->lock; taking them the other
            // way round elsewhere could deadlock.
            const juce::ScopedLock sl (manager->lock);
            manager->lastError = message;
        }
        // Set after the message, so that whoever sees failed also finds its text.
        manager->status = failed;
        if (onDone)
            post (token, [callback = onDone, message] { callback (false, message); });
    }

    void run()
    {
        RequestScope scope (token);
        const auto folder = downloadFolder();
        // The result is not looked at, because the write test that follows covers a folder that
        // could not be created.
        folder.createDirectory();
        if (! isWritableFolder (folder))
        {
            const std::lock_guard<std::mutex> l (token->mutex);
            if (token->alive)
                fail (TRANS ("Zorva Studio can't save files in any download folder on this computer. Press \"View on GitHub\" to download the installer yourself."));
            return;
        }

        const auto package = folder.getChildFile (packageFileName (release.latestVersion));
        const auto part = package.getSiblingFile (package.getFileName() + ".part");
        part.deleteFile();
        // Earlier packages and parts go, the same version's package included.
        for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "Zorva-Studio-*"))
            if (! old.getFullPathName().equalsIgnoreCase (part.getFullPathName()))
                old.deleteFile();
        // Set once for all sources, so time spent on a failed source lowers the speed shown for
        // the next.
        startMs = juce::Time::getMillisecondCounterHiRes();

        auto sources = release.installerSources;
        // A release that lists no sources may still name a single address.
        if (sources.isEmpty() && release.installerUrl.isNotEmpty())
            sources.add (release.installerUrl);

        const auto stated = release.installerSize;
        End end = End::none;
        bool mismatch = false;
        // Sources are tried in order until one gives a package. A bad checksum or a failed fetch
        // moves on to the next; a stop or a failed write ends the loop.
        for (const auto& source : sources)
        {
            if (stopTest())
            {
                end = End::stopped;
                break;
            }
            checkedfetch::Request request;
            request.url = source;
            request.headers.set ("User-Agent", userAgent);
            // GitHub's asset API answers with a JSON description of the asset unless the raw bytes
            // are asked for.
            if (isGithubAssetApiUrl (source))
                request.headers.set ("Accept", "application/octet-stream");
            request.timeoutMs = 10000;
            // Unlike the check, this follows redirects to other hosts, since release downloads are
            // commonly served from a separate storage host. The expected SHA-256 below is what
            // ties the bytes to the release.
            request.redirects = checkedfetch::Redirects::anyHost;
            request.maxRedirects = 5;
            // Never more than the release states (and never more than a gigabyte).
            request.maxBytes = stated > 0 ? juce::jmin (stated, largestPackage) : largestPackage;
            request.saveTo = package;
            request.expectedSha256 = release.installerSha256.trim();
            request.progress = [this, stated] (juce::int64 received, juce::int64 announced)
            {
                // The server's announced length is preferred; the size stated in the release fills
                // in when there is none.
                progressStep (received, announced > 0 ? announced : stated);
            };

            const auto result = checkedfetch::fetch (request, &scope.cancel());
            using O = checkedfetch::Outcome;
            // Asked again after the fetch, because a stop can arrive just as the download
            // succeeds.
            if (result.outcome == O::cancelled || stopTest())
            {
                package.deleteFile();
                end = End::stopped;
                break;
            }
            // Another source would be saved in the same folder, so trying it would not help.
            if (result.outcome == O::writeFailed)
            {
                end = End::saveFailed;
                break;
            }
            if (result.outcome == O::mismatch)
            {
                // Remembered for the final message only; another source may still deliver the
                // right file.
                mismatch = true;
                continue;
            }
            if (! result.isSuccess())
                continue;
            // A body of 65536 bytes is still refused; 65537 is the smallest accepted.
            if (result.bytes <= smallestPackage || ! package.existsAsFile())
            {
                package.deleteFile();
                continue;
            }
            end = End::verified;
            break;
        }
        part.deleteFile();
        report (end, mismatch, package, folder);
    }

    void report (End end, bool mismatch, const juce::File& package, const juce::File& folder)
    {
        if (gone)
            return;
        const std::lock_guard<std::mutex> l (token->mutex);
        if (! token->alive)
            return;
        auto& m = *manager;
        // The stop flag is read once more under the lock, since it may have been set after the
        // loop ended. A stopped download does not call onDone; the status shows the outcome.
        if (m.stopRequested.load() || end == End::stopped)
        {
            package.deleteFile();
            m.status = available;
            return;
        }
        if (end == End::verified)
        {
            {
                // Path and checksum are stored before the status becomes ready, because
                // launchDownloadedInstallerAndQuit() reads both.
                const juce::ScopedLock sl (m.lock);
                m.downloadedInstallerPath = package.getFullPathName();
                m.downloadedInstallerSha256 = release.installerSha256.trim();
            }
            m.downloadProgress = 1.0f;
            m.status = ready;
            // Without onDone nothing is opened here; the package just stays ready.
            if (onDone)
                juce::MessageManager::callAsync ([token = token, manager = manager, callback = onDone, version = release.latestVersion]
                {
                    bool opened = false;
                    juce::String message;
                    {
                        const std::lock_guard<std::mutex> l (token->mutex);
                        if (! token->alive)
                            return;
                        // Runs with token->mutex held, so nothing it calls, saveProgramState
                        // included, may lock that mutex again.
                        opened = manager->launchDownloadedInstallerAndQuit();
                        message = manager->getLastError();
                    }
                    if (opened)
                        message = TRANS ("Downloaded v") + version + TRANS (". Starting the installer...");
                    // Called after the lock is released: a callback that starts a new download
                    // would lock the same mutex and hang.
                    callback (opened, message);
                });
            return;
        }
        package.deleteFile();
        // The checksum message appears only if no source did better; a failed write after a
        // mismatch is reported as a failed write.
        if (end == End::none && mismatch)
            fail (TRANS ("The SHA-256 checksum doesn't match. Please download it again."));
        else if (end == End::saveFailed)
            fail (TRANS ("The installer couldn't be saved in ") + folder.getFullPathName()
                  + TRANS (". Check that your antivirus allows Zorva Studio, or press \"View on GitHub\" to download it yourself."));
        else
            fail (TRANS ("Couldn't download the installer automatically. Press \"View on GitHub\" to download it yourself."));
    }
};

void UpdateManager::startDownloadAndInstallAsync (std::function<void (float)> onProgress,
                                                  std::function<void (bool, const juce::String&)> onDone)
{
    // A second call during a download is dropped, and its callbacks are never called.
    if (status.load() == downloading)
        return;

    auto copy = getReleaseInfo();
    // A release that cannot be installed here ends with its web page, the status available and
    // onDone(false), without starting a worker.
    if (! installsHere (copy))
    {
        const bool opened = openReleasePage (copy);
        const bool package = isLinuxPackageUrl (copy.installerUrl);
        juce::String message;
        if (opened)
            message = package ? TRANS ("This update can't be verified for automatic install, so the GitHub download page has been opened.")
                              : TRANS ("This version has no automatic Linux package yet, so the GitHub download page has been opened.");
        else
            message = (package ? TRANS ("Version %version% can't be verified for automatic install, and this copy of Zorva Studio has no download page to open. Get the new version where you got this one.")
                               : TRANS ("Version %version% has no automatic Linux package yet, and this copy of Zorva Studio has no download page to open. Get the new version where you got this one."))
                          .replace ("%version%", copy.latestVersion);
        {
            const juce::ScopedLock sl (lock);
            lastError = message;
        }
        status = available;
        if (onDone)
            post (lifetime, [callback = std::move (onDone), message] { callback (false, message); });
        return;
    }

    downloadProgress = 0.0f;
    {
        // progressStep() writes the speed under this mutex, so the reset takes it too.
        const std::lock_guard<std::mutex> l (lifetime->mutex);
        downloadSpeed = 0.0;
    }
    // Cleared before the worker starts, or a stop left from an earlier download would end this one
    // at its first source.
    stopRequested = false;
    status = downloading;
    createPreUpdateDataBackup();

    auto worker = std::make_shared<DownloadWorker>();
    worker->manager = this;
    worker->token = lifetime;
    worker->release = getReleaseInfo();
    worker->onProgress = std::move (onProgress);
    worker->onDone = std::move (onDone);
    // Linux limits thread names to 15 characters, and this one has exactly 15; a longer name would
    // be refused.
    std::thread ([worker] { pthread_setname_np (pthread_self(), "Update download"); worker->run(); }).detach();
}

bool UpdateManager::launchDownloadedInstallerAndQuit()
{
    if (saveProgramState)
        saveProgramState();
    // Comes after saveProgramState(), so that the backup can include what was just saved.
    createPreUpdateDataBackup();

    juce::String path, sha;
    {
        // Copied out so that the slow hashing below runs without the lock.
        const juce::ScopedLock sl (lock);
        path = downloadedInstallerPath;
        sha = downloadedInstallerSha256;
    }
    auto setError = [this] (const juce::String& message, int newStatus)
    {
        {
            const juce::ScopedLock sl (lock);
            lastError = message;
        }
        status = newStatus;
        // Returns false so that a failing path can set message and status and leave in one
        // statement.
        return false;
    };

    if (path.isEmpty())
        return setError (TRANS ("The downloaded installer is missing. Press \"Update now\" to download it again."), available);
    const juce::File package (path);
    if (! package.existsAsFile())
        return setError (TRANS ("The installer was removed from ") + path.upToLastOccurrenceOf ("/", false, false)
                             + TRANS (" right after downloading, most likely by antivirus software. Allow Zorva Studio in your antivirus and press \"Update now\" again, or press \"View on GitHub\"."),
                         available);
    // The file has lain on disk since the download, so it is hashed again. An empty or malformed
    // checksum fails as well, and in either case the package is deleted.
    if (! isSha256Text (sha) || ! juce::SHA256 (package).toHexString().equalsIgnoreCase (sha.trim()))
    {
        package.deleteFile();
        return setError (TRANS ("The downloaded installer has changed since it was checked. Press \"Update now\" to download it again."), available);
    }

    // Stays at installing when the installer opens; checkForUpdatesAsync leaves that status alone.
    status = installing;
    // The package installer asks the user to confirm; this program runs nothing itself.
    if (isLinuxPackageUrl (package.getFileName()) && packageinstall::openInInstaller (package))
        return true;

    platform::revealFile (package);
    // Back to ready, not failed: the path and checksum are still stored, so the launch can be
    // tried again without a new download.
    return setError (TRANS ("The installer has been shown in its folder so you can open it yourself."), ready);
}
