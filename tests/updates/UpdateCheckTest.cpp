// The update check against two test servers, the maker's API and the release host: which
// is asked, what a release of the host becomes, and what a failed check reports.
#include "UpdateFixtures.h"
#include "core/Version.h"

using namespace uptest;
using Server = zorvatest::LocalHttpServer;

namespace
{
// The maker's answer with an update payload.
Server::Answer makerAnswer (const juce::var& update, bool ok = true)
{
    // With `ok` false the payload stays as it is, so a test can offer a good update inside an
    // answer that refuses.
    return Server::text (200, juce::JSON::toString (object ({ { "ok", ok }, { "update", update } })));
}

// A release of the release host with the given assets.
juce::var hostRelease (const juce::String& tag, const juce::Array<juce::var>& assets, const juce::String& body = "- Faster")
{
    // The page address lies outside the release host on purpose: the test below expects it to be
    // passed over for the repository's own page.
    return object ({ { "tag_name", tag }, { "name", "Zorva Studio " + tag }, { "body", body },
                     { "html_url", "https://nowhere.example/page" }, { "assets", assets } });
}

// The API address is optional. Where an asset has one, it becomes a further source for the same
// package.
juce::var asset (const juce::String& name, const juce::String& url, const juce::String& digest, juce::int64 size, const juce::String& apiUrl = {})
{
    return object ({ { "name", name }, { "browser_download_url", url }, { "digest", digest }, { "size", size }, { "url", apiUrl } });
}
}

TEST (UpdateCheck, AMakerAnswerLeavesTheReleaseHostUnasked)
{
    PrivateFolders folders;
    Server maker, host;
    maker.handle ([] (const juce::String&) { return makerAnswer (object ({ { "latest_version", "1.14.0" }, { "release_notes", "- One" } })); });
    // Set up before the manager is made and, by order of declaration, taken down after it is gone.
    const ScopedHosts hosts (releaseHostAt (host.base(), maker.base()));

    // False leaves out the automatic check at start, so the one request counted below is the one
    // this test makes.
    UpdateManager manager (false);
    CheckOutcome outcome;
    manager.checkForUpdatesAsync (true, outcome.callback());
    // The status changes within the call itself, before any answer can have been handled.
    EXPECT_EQ (manager.status.load(), UpdateManager::checking);
    ASSERT_TRUE (outcome.waitForIt());

    EXPECT_TRUE (outcome.available);
    EXPECT_FALSE (outcome.required);
    EXPECT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.release.latestVersion, "1.14.0");
    // The notes arrive as parsed lines, with the list mark of "- One" removed.
    EXPECT_EQ (outcome.release.notesLines, juce::StringArray ("One"));
    EXPECT_EQ (manager.status.load(), UpdateManager::available);
    EXPECT_FALSE (manager.promptPending.load()) << "the user asked: no prompt";
    EXPECT_EQ (host.requestCount(), 0);

    // What the maker is told: the version and the platform, nothing that names the user.
    ASSERT_EQ (maker.requestCount(), 1);
    const juce::String v = appversion::text;
    // The whole request line is compared, so any parameter added to the check would fail here.
    EXPECT_EQ (maker.requests()[0], "/api/v1/update/check?current_version=" + v + "&version=" + v + "&os_platform=Linux");
    // The headers are searched as well, because the comparison above covers just the address.
    EXPECT_FALSE (maker.requestHeads()[0].containsIgnoreCase ("device"));
}

TEST (UpdateCheck, TheReleaseHostAnswersWhenTheMakerDoesNot)
{
    PrivateFolders folders;
    Server maker, host;
    const auto here = packageName ("1.14.0"), other = foreignPackageName ("1.14.0");
    // 32 times "ab" makes the 64 hex digits of a SHA-256.
    const juce::String sha = juce::String::repeatedString ("ab", 32);
    const auto dl = host.base() + "/zorva/studio/releases/download/v1.14.0/";
    // The other architecture's package is listed first, so taking the first package would fail.
    // The last asset has the right architecture but an extra "-debug" in its name. The right
    // digest is written with a capital prefix and spaces around it, and the mandatory mark in the
    // body is in mixed case.
    host.answer ("/repos/zorva/studio/releases/latest", 200, juce::JSON::toString (hostRelease ("v1.14.0", {
        asset (other, dl + other, "sha256:" + juce::String::repeatedString ("cd", 32), 111),
        asset ("notes.txt", dl + "notes.txt", {}, 5),
        asset (here, dl + here, "SHA256: " + sha + " ", 222, host.base() + "/repos/zorva/studio/releases/assets/42"),
        asset ("Zorva-Studio-1.14.0-linux-" + UpdateManager::packageArchitecture() + "-debug.deb", dl + "x", {}, 1),
    }, "Fixes\n[Force_Update]")));

    struct Row
    {
        const char* name;
        Server::Answer makerReply;
    };
    // Where a reply names a version, it is 9.0.0. Taking anything from a refused answer would
    // therefore show as a version other than the release host's 1.14.0.
    const Row rows[] = {
        { "\"ok\" false", makerAnswer (object ({ { "latest_version", "9.0.0" } }), false) },
        { "not JSON", Server::text (200, "<html>") },
        { "an error status", Server::text (503, R"({"ok": true, "update": {"latest_version": "9.0.0"}})") },
        { "an update that is no object", Server::text (200, R"({"ok": true, "update": "soon"})") },
        // 200 KB of nesting behind a string in single quotes that holds a double quote.
        { "deep nesting behind a quote", Server::text (200, "{\"ok\": true, \"note\": '\"', \"update\": "
                                                                + juce::String::repeatedString ("[", 200000)) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        maker.handle ([a = row.makerReply] (const juce::String&) { return a; });
        const ScopedHosts hosts (releaseHostAt (host.base(), maker.base()));
        // A new manager for each row, so a release found in one row cannot stand in for a failed
        // check in the next.
        UpdateManager manager (false);
        CheckOutcome outcome;
        // The first argument says whether the user asked. Here it is false, which is why
        // promptPending is expected to be set, unlike in the test above.
        manager.checkForUpdatesAsync (false, outcome.callback());
        ASSERT_TRUE (outcome.waitForIt());

        const auto& r = outcome.release;
        // The maker's failure is not reported once the release host has answered.
        EXPECT_EQ (outcome.error, "");
        EXPECT_EQ (r.latestVersion, "1.14.0");
        EXPECT_EQ (r.title, "Zorva Studio v1.14.0");
        EXPECT_TRUE (outcome.available);
        EXPECT_TRUE (outcome.required) << "the body asks for a mandatory update";
        EXPECT_TRUE (manager.promptPending.load()) << "an automatic check may ask for the dialog";
        // This computer's package, not another architecture's; its digest after "SHA256:".
        EXPECT_EQ (r.installerUrl, dl + here);
        EXPECT_EQ (r.installerSha256, sha);
        EXPECT_EQ (r.installerSize, 222);
        // Its download address, its API address and the maker's mirror, in that order.
        EXPECT_EQ (r.installerSources, juce::StringArray (dl + here, host.base() + "/repos/zorva/studio/releases/assets/42",
                                                            host.base() + "/download/v1.14.0/" + here));
        EXPECT_EQ (r.releasePageUrl, host.base() + "/zorva/studio/releases") << "a page outside the repository is not taken";
    }
    // The release host was asked as an API is: JSON, with the updater's name.
    const auto head = host.requestHeads()[0];
    EXPECT_TRUE (head.contains ("Accept: application/vnd.github+json"));
    EXPECT_TRUE (head.contains ("User-Agent: Zorva-Studio-Updater"));
}

TEST (UpdateCheck, NoAddressNoRequestAndTheUserIsToldWhy)
{
    PrivateFolders folders;
    // Empty hosts leave neither the maker nor the release host with an address to ask.
    const ScopedHosts hosts ({});
    UpdateManager manager (true);   // the automatic check at start asks nobody
    EXPECT_EQ (manager.status.load(), UpdateManager::idle);

    CheckOutcome outcome;
    manager.checkForUpdatesAsync (true, outcome.callback());
    // The status does not pass through checking, as there is no request to wait for. The reason
    // still comes through the callback.
    EXPECT_EQ (manager.status.load(), UpdateManager::idle);
    ASSERT_TRUE (outcome.waitForIt());
    EXPECT_FALSE (outcome.available);
    EXPECT_TRUE (outcome.error.contains ("No update address")) << outcome.error;
}

TEST (UpdateCheck, AFailedCheckSaysWhyAndPutsTheStatusBack)
{
    PrivateFolders folders;
    int closedPort = 0;
    {
        // The server is closed again at the end of this block. What remains is a port number on
        // which nothing listens, so a connection to it fails.
        Server gone;
        closedPort = gone.getPort();
    }
    const juce::String closed = "http://127.0.0.1:" + juce::String (closedPort);
    const ScopedHosts hosts (releaseHostAt (closed, closed));

    UpdateManager manager (false);
    CheckOutcome first;
    manager.checkForUpdatesAsync (true, first.callback());
    ASSERT_TRUE (first.waitForIt());
    EXPECT_TRUE (first.error.contains ("could not be reached")) << first.error;
    EXPECT_EQ (manager.status.load(), UpdateManager::idle) << "never checked before: back to idle, not \"up to date\"";

    // An update known from before stays offered when the next check fails.
    manager.applyServerUpdatePayload (object ({ { "latest_version", "1.14.0" } }), false);
    CheckOutcome second;
    manager.checkForUpdatesAsync (true, second.callback());
    ASSERT_TRUE (second.waitForIt());
    EXPECT_FALSE (second.error.isEmpty());
    // The callback reports the error and the earlier release together, so a caller must not read
    // an error as "no update".
    EXPECT_TRUE (second.available);
    EXPECT_EQ (second.release.latestVersion, "1.14.0");
    EXPECT_EQ (manager.status.load(), UpdateManager::available);
}

TEST (UpdateCheck, ARedirectToAnotherOriginIsRefused)
{
    PrivateFolders folders;
    Server maker, elsewhere;
    // This server would offer 9.0.0, so following the redirect would show up as an available
    // update.
    elsewhere.handle ([] (const juce::String&) { return makerAnswer (object ({ { "latest_version", "9.0.0" } })); });
    maker.handle ([&elsewhere] (const juce::String& path)
    {
        Server::Answer a;
        a.status = 302;
        // The path stays the same, but host name and port differ, and either one makes it another
        // origin.
        a.location = "http://localhost:" + juce::String (elsewhere.getPort()) + path;
        return a;
    });
    // No release host is set, so the refusal is what gets reported and no second source can cover
    // it.
    const ScopedHosts hosts (releaseHostAt ({}, maker.base()));
    UpdateManager manager (false);
    CheckOutcome outcome;
    manager.checkForUpdatesAsync (true, outcome.callback());
    ASSERT_TRUE (outcome.waitForIt());
    EXPECT_FALSE (outcome.available);
    EXPECT_TRUE (outcome.error.contains ("not allowed")) << outcome.error;
    EXPECT_EQ (elsewhere.requestCount(), 0);
    EXPECT_EQ (manager.status.load(), UpdateManager::idle);
}

TEST (UpdateCheck, AManagerDestroyedDuringACheckHearsNothing)
{
    PrivateFolders folders;
    Server maker;
    Server::Answer silent;
    silent.silent = true;
    maker.handle ([silent] (const juce::String&) { return silent; });
    const ScopedHosts hosts (releaseHostAt ({}, maker.base()));

    // The callback writes to this flag by reference, so it is declared outside the block in which
    // the manager lives.
    bool called = false;
    std::shared_ptr<WorkerToken> token;
    {
        UpdateManager manager (false);
        // The copy keeps the token alive after the manager is gone, which lets the test see when
        // the worker drops its own share.
        token = manager.lifetime;
        manager.checkForUpdatesAsync (true, [&called] (bool, bool, const UpdateManager::ReleaseInfo&, const juce::String&) { called = true; });
        // Ending the block earlier could destroy the manager before its request was under way.
        ASSERT_TRUE (zorvatest::pumpUntil ([&maker] { return maker.requestCount() == 1; }, 10000));
    }
    // The request in flight was ended: the worker lets go of the token at once.
    ASSERT_TRUE (waitForWorkers (token, 1));
    // Gives a callback that was already queued the chance to run; without this the check below
    // would pass without having tested that.
    zorvatest::pumpMessages (50);
    EXPECT_FALSE (called);
}
