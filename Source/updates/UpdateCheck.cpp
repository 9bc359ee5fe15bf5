// The update check: the maker's API first, then the latest release on the release host,
// on a detached worker per check. The result reaches the caller on the message thread;
// a failed check says why and leaves the status where it was.
#include "updates/UpdateManager.h"
#include "updates/UpdateInternals.h"
#include "updates/JsonReads.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"
#include <thread>
#include <pthread.h>

using namespace updates;

namespace
{
constexpr juce::int64 maxAnswerBytes = 1024 * 1024;    // the maker's answer
constexpr juce::int64 maxReleaseBytes = 2 * 1024 * 1024;   // the release host's, with its notes

// Why a source gave nothing usable, for the user.
juce::String reasonFor (const checkedfetch::Result& result)
{
    using O = checkedfetch::Outcome;
    // Asked only about results that were no success. With the outcome done, a status of 302 gives
    // the message about the address, while 404 or 500 falls through to the last line.
    switch (result.outcome)
    {
        case O::noAnswer:
        case O::timedOut:
        case O::cancelled:
            return TRANS ("The update server could not be reached.");
        case O::refused:
            return TRANS ("The update server sent the request to an address that is not allowed.");
        case O::done:
            // A redirect that was not followed (to another origin) is the answer itself.
            if (result.status >= 300 && result.status <= 399)
                return TRANS ("The update server sent the request to an address that is not allowed.");
            break;
        default:
            break;
    }
    return TRANS ("The update server's answer could not be read.");
}
}

// One check's own copy of all it needs, because its detached thread can outlive the manager. The
// manager pointer may be used only while token->mutex is held and token->alive is true.
struct UpdateManager::CheckWorker
{
    UpdateManager* manager = nullptr;
    std::shared_ptr<Lifetime> token;
    bool userInitiated = false;
    CheckResult onResult;
    Hosts hosts;
    // The status from before the check, which report() puts back when the check fails.
    int statusBefore = idle;

    bool alive() const
    {
        // The answer can be out of date as soon as the lock is released. It serves to end a check
        // early; apply() and report() test again under their own lock.
        const std::lock_guard<std::mutex> l (token->mutex);
        return token->alive;
    }

    // A GET of JSON on the source's own origin; the object, or a void var with the reason.
    juce::var fetchObject (checkedfetch::Request request, checkedfetch::Cancel& cancel, juce::String& reason)
    {
        // The caller sets the address, size limit and deadline; these settings are common to both
        // sources. The reason is written only on failure, so a success leaves an earlier text in
        // place.
        request.timeoutMs = 4000;
        request.redirects = checkedfetch::Redirects::sameOrigin;
        request.maxRedirects = 5;
        const auto result = checkedfetch::fetch (request, &cancel);
        if (! result.isSuccess())
        {
            reason = reasonFor (result);
            return {};
        }
        auto reply = jsontext::parseOutside (result.text());
        if (! jsontext::isObject (reply))
        {
            reason = TRANS ("The update server's answer could not be read.");
            return {};
        }
        return reply;
    }

    // Applies the payload under the token's mutex; false when the manager is gone.
    bool apply (const juce::var& payload)
    {
        // The test and the call share one lock, so alive cannot change between them. The mutex is
        // not recursive: callers must not hold it already.
        const std::lock_guard<std::mutex> l (token->mutex);
        if (! token->alive)
            return false;
        // The second argument is the reverse of userInitiated: true for a check that the user did
        // not ask for.
        manager->applyServerUpdatePayload (payload, ! userInitiated);
        return true;
    }

    // The payload of a release of the release host: its version, notes, page and the
    // package for this computer with its download addresses.
    juce::var payloadFromRelease (const juce::var& releaseObject) const
    {
        // The tag is kept as published, because the mirror address below is built from it; only
        // latest_version goes through stripLeadingV.
        const auto tag = getJsonString (releaseObject, "tag_name", {});
        const auto body = getJsonString (releaseObject, "body", {});
        const bool mandatory = body.containsIgnoreCase ("[FORCE_UPDATE]") || body.containsIgnoreCase ("mandatory: true");

        juce::String url, sha, name, apiUrl;
        juce::int64 size = 0;
        // Without an asset list, or without a matching asset, the address stays empty and the
        // payload still announces the version.
        if (auto* assets = releaseObject["assets"].getArray())
            for (const auto& asset : *assets)
            {
                const auto assetName = getJsonString (asset, "name", {});
                const auto download = getJsonString (asset, "browser_download_url", {});
                // Both the file name and the address must look like a Linux package; the first
                // asset that passes is taken.
                if (download.isEmpty() || ! isLinuxPackageUrl (assetName) || ! isLinuxPackageUrl (download))
                    continue;
                const auto digest = getJsonString (asset, "digest", {});
                url = download;
                // "sha256:ab12" gives "ab12". A missing digest or one of another kind gives an
                // empty text instead of a value that could never match.
                sha = digest.startsWithIgnoreCase ("sha256:") ? digest.fromFirstOccurrenceOf (":", false, false).trim() : juce::String();
                name = assetName;
                apiUrl = getJsonString (asset, "url", {});
                size = getJsonInt64 (asset, "size", size);
                break;
            }

        // The order matters: DownloadWorker tries the sources from first to last, so the direct
        // address comes before the API address and the mirror.
        juce::Array<juce::var> sources;
        if (url.isNotEmpty())
        {
            sources.add (url);
            if (apiUrl.isNotEmpty())
                sources.add (apiUrl);
            // Nothing is put between prefix and tag, so the prefix has to bring its own separator.
            // Tag "v1.4" and name "a.deb" add "v1.4/a.deb" to it.
            if (const auto mirror = hosts.mirrorPrefix(); name.isNotEmpty() && mirror.isNotEmpty())
                sources.add (mirror + tag + "/" + name);
        }

        const auto page = getJsonString (releaseObject, "html_url", {});
        const auto title = getJsonString (releaseObject, "name", {});
        // The release is put into the form of the maker's payload, so that both sources go through
        // the same apply().
        juce::DynamicObject::Ptr p (new juce::DynamicObject());
        p->setProperty ("latest_version", stripLeadingV (tag));
        p->setProperty ("tag_name", tag);
        p->setProperty ("release_title", title.isNotEmpty() ? title : "Zorva Studio " + tag);
        p->setProperty ("release_notes_vi", body);
        p->setProperty ("linux_installer_url", url);
        p->setProperty ("linux_installer_sha256", sha);
        p->setProperty ("linux_installer_sources", sources);
        p->setProperty ("linux_installer_size_bytes", size);
        p->setProperty ("release_page_url", page.isNotEmpty() ? page : hosts.defaultReleasePage());
        p->setProperty ("is_mandatory", mandatory);
        return juce::var (p.get());
    }

    void run()
    {
        RequestScope scope (token);
        bool answered = false;
        // This text stands only while no source has been asked. Each failure below replaces it, so
        // when both sources fail the user reads the second one's reason.
        juce::String reason = TRANS ("No update address is set in this copy of Zorva Studio.");

        if (hosts.apiBase.isNotEmpty())
        {
            // Escaped as a parameter, so a "+" in the version travels as "%2B" and is not read as
            // a space.
            const juce::String v = juce::URL::addEscapeChars (appversion::text, true);
            checkedfetch::Request request;
            request.url = hosts.apiBase + "/api/v1/update/check?current_version=" + v + "&version=" + v + "&os_platform=Linux";
            request.maxBytes = maxAnswerBytes;
            request.deadlineMs = 15000;
            const auto reply = fetchObject (request, scope.cancel(), reason);
            if (! alive())
                return;
            if (jsontext::isObject (reply))
            {
                // The payload may sit under "update" or be the reply itself; "ok" is read from the
                // outer object either way. A missing "ok" counts as false and leads on to the
                // release host.
                const auto payload = jsonread::has (reply, "update") ? reply["update"] : reply;
                if (getJsonBool (reply, "ok", false) && jsontext::isObject (payload))
                {
                    if (! apply (payload))
                        return;
                    answered = true;
                }
                else
                {
                    reason = TRANS ("The update server's answer could not be read.");
                }
            }
        }

        // Asked only when the maker's server gave no usable answer. A usable answer that brings no
        // newer version still counts as answered.
        if (! answered && hosts.latestReleaseUrl().isNotEmpty())
        {
            checkedfetch::Request request;
            request.url = hosts.latestReleaseUrl();
            request.headers.set ("Accept", "application/vnd.github+json");
            request.headers.set ("User-Agent", userAgent);
            request.maxBytes = maxReleaseBytes;
            request.deadlineMs = 20000;
            const auto releaseObject = fetchObject (request, scope.cancel(), reason);
            if (! alive())
                return;
            // The version comes from the tag, so a release without one cannot be used.
            if (jsontext::isObject (releaseObject) && getJsonString (releaseObject, "tag_name", {}).isNotEmpty())
            {
                if (! apply (payloadFromRelease (releaseObject)))
                    return;
                answered = true;
            }
            else if (jsontext::isObject (releaseObject))
            {
                // fetchObject succeeded here and set no reason, so it is set now.
                reason = TRANS ("The update server's answer could not be read.");
            }
        }

        report (answered ? juce::String() : reason);
    }

    void report (const juce::String& error)
    {
        const std::lock_guard<std::mutex> l (token->mutex);
        if (! token->alive)
            return;
        auto& m = *manager;
        // If the status is no longer checking, a download may have started meanwhile or the old
        // status was kept on purpose; it must not be overwritten.
        if (m.status.load() == checking)
        {
            if (error.isNotEmpty())
                m.status = statusBefore == checking ? idle : statusBefore;
            else
                m.status = m.updateAvailable.load() ? available : upToDate;
        }
        if (! onResult)
            return;
        // Read under the lock and captured by value, because the callback runs later, when the
        // manager's values may have changed.
        const auto copy = m.getReleaseInfo();
        const bool isAvailable = m.updateAvailable.load(), isRequired = m.updateRequired.load();
        post (token, [callback = onResult, isAvailable, isRequired, copy, error] { callback (isAvailable, isRequired, copy, error); });
    }
};

void UpdateManager::checkForUpdatesAsync (bool userInitiated, CheckResult onResult)
{
    auto worker = std::make_shared<CheckWorker>();
    worker->manager = this;
    worker->token = lifetime;
    worker->userInitiated = userInitiated;
    worker->onResult = std::move (onResult);
    worker->hosts = hosts();
    // Must be read before the status is set to checking below, or a failed check would have
    // nothing to go back to.
    worker->statusBefore = status.load();

    // Nothing to ask: no request at all, and the status stays as it is.
    if (worker->hosts.apiBase.isEmpty() && worker->hosts.latestReleaseUrl().isEmpty())
    {
        worker->report (TRANS ("No update address is set in this copy of Zorva Studio."));
        return;
    }

    // A package on its way or ready keeps its status while the check runs.
    const int now = worker->statusBefore;
    if (now != downloading && now != ready && now != installing)
        status = checking;
    // The lambda holds the worker's shared pointer, which keeps it alive until run() returns.
    std::thread ([worker] { pthread_setname_np (pthread_self(), "Update check"); worker->run(); }).detach();
}
