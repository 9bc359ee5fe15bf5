// The update manager's model: version texts, the trusted download addresses, an update
// payload turned into the release, the skip and its file.
#include "UpdateFixtures.h"
#include "core/Version.h"
#include "ui/I18n.h"

using namespace uptest;

namespace
{
UpdateManager::Hosts exampleHosts()
{
    UpdateManager::Hosts h;
    h.releaseWebBase = "https://releases.zorva.example";
    h.releaseApiBase = "https://api.releases.zorva.example";
    h.owner = "Zorva";
    h.repository = "Studio";
    h.mirrorBase = "https://dl.zorva.example";
    return h;
}
}

TEST (UpdateModel, VersionTexts)
{
    const std::pair<const char*, int> codes[] = {
        { "", 10000 }, { "v1.13.0", 11300 }, { "1.2", 10200 }, { "2", 20000 }, { "1.2.3-beta.4", 10203 },
        { "1000.100.100", 9999999 }, { "  V2.0.1 ", 20001 }, { "1.x.3", 10003 }, { "vv1.0.0", 0 }, { "1.-2.3", 10002 },
        { "99999999999999999999.1.1", 9990101 },
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ (UpdateManager::parseVersionCode (text), code) << text;

    const std::pair<const char*, bool> plain[] = {
        { "1.13.0", true }, { "v1.13.0", true }, { " V0.0.1 ", true }, { "1.13", false }, { "1.13.0.1", false },
        { "1.13.0-beta", false }, { "12345.0.0", false }, { "1..0", false }, { "1.+3.0", false }, { "", false },
    };
    for (const auto& [text, isPlain] : plain)
        EXPECT_EQ (UpdateManager::isPlainVersion (text), isPlain) << text;
}

TEST (UpdateModel, TrustedDownloadAddresses)
{
    PrivateFolders folders;
    const ScopedHosts hosts (exampleHosts());
    const juce::String releases = "https://releases.zorva.example/zorva/studio/releases/download/v1.14.0/";
    const juce::String mirror = "https://dl.zorva.example/download/";
    const juce::String assets = "https://api.releases.zorva.example/repos/zorva/studio/releases/assets/";
    const juce::String file = packageName ("1.14.0");

    const std::pair<juce::String, bool> rows[] = {
        { releases + file, true },
        { (releases + file).toUpperCase(), true },                    // any letter case
        { releases + file + "?raw=1", true },
        { "  " + releases + file + " ", true },                          // blanks around are trimmed
        { releases + "../" + file, false },
        { releases + "a%2e" + file, false },
        { releases.replace ("https://", "https://me@") + file, false },
        { releases + "a b", false },
        { "https://releases.zorva.example/zorva/other/releases/download/v1/" + file, false },
        { "https://releases.zorva.example.evil/zorva/studio/releases/x", false },
        { assets + "123456789012345", true },
        { assets + "1234567890123456", false },
        { assets + "12a", false },
        { mirror + "v1.14.0/" + file, true },
        { mirror + "v1.14.0/" + file + "?x=1", false },
        { mirror + "v1.14.0/" + file + "#top", false },
        { mirror + "1.14.0/" + file, false },
        { mirror + "V1.14.0/" + file, false },
        { mirror + "v1.14/" + file, false },
        { mirror + "v1.14.0/" + file.toLowerCase(), false },
        { mirror + "v1.14.0/Zorva-Studio_1.14.0.deb", false },
        { mirror + "v1.14.0/Zorva-Studio-" + juce::String::repeatedString ("a", 108), false },   // 120 + 1 characters
        { mirror + "v1.14.0/Zorva-Studio-" + juce::String::repeatedString ("a", 107), true },
        { mirror + "v1.14.0/sub/" + file, false },
        { "http://dl.zorva.example/download/v1.14.0/" + file, false },
    };
    for (const auto& [url, trusted] : rows)
        EXPECT_EQ (UpdateManager::isTrustedInstallerUrl (url), trusted) << url;

    // Nothing is trusted while the hosts are not set.
    UpdateManager::setHosts ({});
    EXPECT_FALSE (UpdateManager::isTrustedInstallerUrl (releases + file));
    EXPECT_FALSE (UpdateManager::isTrustedInstallerUrl (mirror + "v1.14.0/" + file));
    EXPECT_FALSE (UpdateManager::isGithubAssetApiUrl ("https://api.releases.zorva.example/repos/zorva/studio/releases/assets/1"));
}

TEST (UpdateModel, HostsOnlyTakeSchemesHostsAndPlainNames)
{
    UpdateManager::Hosts h;
    h.apiBase = "https://api.zorva.example///";
    h.releaseWebBase = "http://releases.zorva.example";   // plain http only to this computer
    h.releaseApiBase = "https://a.example/path";
    h.mirrorBase = "http://127.0.0.1:8080";
    h.owner = "../etc";
    h.repository = "studio-1.x_y";
    const auto c = h.checked();
    EXPECT_EQ (c.apiBase, "https://api.zorva.example");
    EXPECT_EQ (c.releaseWebBase, "");
    EXPECT_EQ (c.releaseApiBase, "");
    EXPECT_EQ (c.mirrorBase, "http://127.0.0.1:8080");
    EXPECT_EQ (c.owner, "");
    EXPECT_EQ (c.repository, "studio-1.x_y");
    EXPECT_EQ (c.defaultReleasePage(), "");
    EXPECT_EQ (c.mirrorPrefix(), "http://127.0.0.1:8080/download/");
}

TEST (UpdateModel, LinuxPackagesOfThisArchitectureOnly)
{
    const auto arch = UpdateManager::packageArchitecture();
    ASSERT_TRUE (arch.isNotEmpty());
    const std::pair<juce::String, bool> rows[] = {
        { "https://x.example/Zorva-Studio-1.14.0-linux-" + arch + ".deb", true },
        { "https://x.example/ZORVA-STUDIO-1.14.0-LINUX-" + arch.toUpperCase() + ".DEB?download=1", true },
        { "https://x.example/" + foreignPackageName ("1.14.0"), false },
        { "https://x.example/Zorva-Studio-1.14.0.deb", false },
        { "https://x.example/Zorva-Studio-1.14.0-linux-" + arch + ".rpm", false },
        { "https://x.example/setup#Zorva-Studio-1.14.0-linux-" + arch + ".deb", false },
        { packageName ("2.0.0"), true },
    };
    for (const auto& [url, accepted] : rows)
        EXPECT_EQ (UpdateManager::isLinuxPackageUrl (url), accepted) << url;
}

TEST (UpdateModel, PayloadsBecomeTheRelease)
{
    PrivateFolders folders;
    const ScopedHosts hosts (exampleHosts());
    const juce::String file = packageName ("1.14.0");
    const juce::String url = "https://releases.zorva.example/zorva/studio/releases/download/v1.14.0/" + file;

    struct Row
    {
        const char* name;
        juce::var payload;
        bool available, required;
        const char* latest;
        int skipHours;
    };
    const Row rows[] = {
        { "an empty object: the running version", object ({}), false, false, appversion::text, 24 },
        { "a v-version", object ({ { "latest_version", "v1.14.0" } }), true, false, "1.14.0", 24 },
        { "not a plain version", object ({ { "latest_version", "1.14" } }), false, false, appversion::text, 24 },
        { "forced without a newer version", object ({ { "force_update", true } }), false, false, appversion::text, 24 },
        { "below the minimum", object ({ { "latest_version", "1.14.0" }, { "min_required_version", "1.20.0" }, { "is_mandatory", false } }), true, true, "1.14.0", 24 },
        { "the required minimum wins", object ({ { "latest_version", "1.14.0" }, { "min_required_version", "1.0.0" }, { "min_supported_version", "9.0.0" } }), true, false, "1.14.0", 24 },
        { "mandatory", object ({ { "latest_version", "1.14.0" }, { "is_mandatory", true } }), true, true, "1.14.0", 24 },
        { "skip 0 hours", object ({ { "skip_interval_hours", 0 } }), false, false, appversion::text, 1 },
        { "skip 500 hours", object ({ { "skip_interval_hours", 500 } }), false, false, appversion::text, 168 },
        { "skip_hours alone", object ({ { "skip_hours", 48 } }), false, false, appversion::text, 48 },
        { "a null counts as present", object ({ { "skip_hours", juce::var() } }), false, false, appversion::text, 1 },
        { "a huge number", object ({ { "skip_interval_hours", 1.0e300 } }), false, false, appversion::text, 168 },
    };
    for (const auto& row : rows)
    {
        UpdateManager manager (false);
        manager.applyServerUpdatePayload (row.payload, false);
        const auto release = manager.getReleaseInfo();
        EXPECT_EQ (manager.updateAvailable.load(), row.available) << row.name;
        EXPECT_EQ (manager.updateRequired.load(), row.required) << row.name;
        EXPECT_EQ (release.latestVersion, row.latest) << row.name;
        EXPECT_EQ (release.skipHours, row.skipHours) << row.name;
        EXPECT_EQ (manager.status.load(), row.available ? UpdateManager::available : UpdateManager::upToDate) << row.name;
        EXPECT_FALSE (manager.promptPending.load()) << row.name;
    }

    // Not an object: nothing changes.
    UpdateManager manager (false);
    manager.applyServerUpdatePayload (juce::JSON::parse ("[1, 2]"), true);
    EXPECT_EQ (manager.status.load(), UpdateManager::idle);
    EXPECT_EQ (manager.getReleaseInfo().notesLines.size(), 2) << "the built-in notes stay";

    // Sources: trusted ones only, six at most, then the package address itself.
    juce::Array<juce::var> sources;
    for (int i = 0; i < 8; ++i)
        sources.add ("https://dl.zorva.example/download/v1.14.0/Zorva-Studio-" + juce::String (i) + ".deb");
    sources.add ("https://evil.example/" + file);
    sources.insert (0, sources[0]);   // listed twice
    manager.applyServerUpdatePayload (object ({ { "latest_version", "1.14.0" }, { "linux_installer_url", url },
                                                { "linux_installer_sha256", juce::String::repeatedString ("ab", 32) },
                                                { "linux_installer_size_bytes", 123456789 }, { "linux_installer_sources", sources },
                                                { "release_page_url", "https://releases.zorva.example/Zorva/Studio/releases/tag/v1.14.0" },
                                                { "release_title", juce::String::fromUTF8 ("Zorva \xe2\x80\x94 1.14") } }),
                                      false);
    auto release = manager.getReleaseInfo();
    ASSERT_EQ (release.installerSources.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (release.installerSources[i], sources[i + 1].toString());
    EXPECT_EQ (release.installerSources[6], url);
    EXPECT_EQ (release.installerSize, 123456789);
    EXPECT_EQ (release.releasePageUrl, "https://releases.zorva.example/Zorva/Studio/releases/tag/v1.14.0");
    EXPECT_EQ (release.title, "Zorva - 1.14");

    // A package of another architecture, or a page outside the repository, is not taken.
    manager.applyServerUpdatePayload (object ({ { "latest_version", "1.14.0" }, { "linux_installer_url", url.replace (file, foreignPackageName ("1.14.0")) },
                                                { "linux_installer_sha256", "ab" }, { "linux_installer_sources", sources },
                                                { "release_page_url", "https://evil.example/zorva/studio/releases" } }),
                                      false);
    release = manager.getReleaseInfo();
    EXPECT_EQ (release.installerUrl, "");
    EXPECT_EQ (release.installerSha256, "");
    EXPECT_TRUE (release.installerSources.isEmpty());
    EXPECT_EQ (release.releasePageUrl, "https://releases.zorva.example/Zorva/Studio/releases");
}

TEST (UpdateModel, ReleaseNotesAreCleanedIntoLinesInTheInterfacesLanguage)
{
    PrivateFolders folders;
    const auto was = i18n::current();
    UpdateManager manager (false);
    manager.applyServerUpdatePayload (object ({ { "release_notes", "- In English" },
                                                { "release_notes_vi", juce::String::fromUTF8 ("**New:**\\n\xe2\x80\xa2 Faster start\r\n## `Fixes`\r- \xe2\x80\x94 one \xe2\x86\x92 two\\t!") } }),
                                      false);
    i18n::setLanguage (i18n::vi, false);
    const auto release = manager.getReleaseInfo();
    EXPECT_EQ (release.notesLines, juce::StringArray ("New:", "Faster start", "Fixes", "one -> two !"));
    EXPECT_FALSE (release.notes.contains ("\\n")) << "escapes became line breaks";
    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (manager.getReleaseInfo().notesLines, juce::StringArray ("In English"));
    i18n::setLanguage (was, false);
}

TEST (UpdateModel, SkippingHidesTheVersionUntilItsTimeOrANewerOne)
{
    PrivateFolders folders;
    const auto newer = object ({ { "latest_version", "1.14.0" } });
    juce::int64 until = 0;
    {
        UpdateManager manager (false);
        manager.applyServerUpdatePayload (newer, true);
        EXPECT_TRUE (manager.promptPending.exchange (false)) << "an automatic check asks for the dialog";
        manager.applyServerUpdatePayload (newer, false);
        EXPECT_FALSE (manager.promptPending.load()) << "a check the user started never does";

        const auto before = juce::Time::currentTimeMillis() / 1000;
        manager.skipCurrentUpdateFor24Hours();
        until = manager.skippedUntilEpoch;
        EXPECT_GE (until, before + 86400);
        EXPECT_LE (until, juce::Time::currentTimeMillis() / 1000 + 86400);
        manager.applyServerUpdatePayload (newer, true);
        EXPECT_FALSE (manager.promptPending.load()) << "the skipped version stays hidden";
        manager.applyServerUpdatePayload (object ({ { "latest_version", "1.15.0" } }), true);
        EXPECT_TRUE (manager.promptPending.load()) << "a newer one is offered";
    }

    // The skip lasts across a start; a "v" in the file is dropped.
    const auto state = juce::JSON::parse (UpdateManager::getUpdateStateFile());
    EXPECT_EQ (state["skipped_version"].toString(), "1.14.0");
    UpdateManager::getUpdateStateFile().replaceWithText (juce::JSON::toString (object ({ { "skipped_version", "v1.14.0" }, { "skipped_until_epoch", until } })));
    UpdateManager again (false);
    EXPECT_EQ (again.skippedVersion, "1.14.0");
    EXPECT_EQ (again.skippedUntilEpoch, until);
    again.applyServerUpdatePayload (newer, true);
    EXPECT_FALSE (again.promptPending.load());

    // A skip whose time has passed hides nothing; a required update is never put off.
    again.skippedUntilEpoch = juce::Time::currentTimeMillis() / 1000 - 1;
    again.applyServerUpdatePayload (newer, true);
    EXPECT_TRUE (again.promptPending.exchange (false));
    again.applyServerUpdatePayload (object ({ { "latest_version", "1.14.0" }, { "is_mandatory", true } }), true);
    EXPECT_TRUE (again.promptPending.exchange (false));
    again.skippedVersion.clear();
    again.skipCurrentUpdateFor24Hours();
    EXPECT_EQ (again.skippedVersion, "") << "a required update cannot be skipped";

    // A state file that is not an object loads no skip.
    UpdateManager::getUpdateStateFile().replaceWithText ("[\"1.14.0\"]");
    UpdateManager broken (false);
    EXPECT_EQ (broken.skippedVersion, "");
}
