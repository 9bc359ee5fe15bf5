// Fuzz target: release notes as the update dialog and the update card read them
// (releasenotes::parse) and update payloads with their notes as the update manager turns
// them into the release (applyServerUpdatePayload), fed what a server could answer. The
// parser's lines are never empty and hold no markup marks; the release keeps plain
// versions, at most seven trusted sources, a skip interval within its range and cleaned
// note lines. With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs there and exits.
#include "FuzzSupport.h"
#include "core/compat/JsonText.h"
#include "updates/ReleaseNotes.h"
#include "updates/UpdateManager.h"

#include <clocale>
#include <cstdlib>
#include <memory>

namespace
{
using fuzzsupport::require;
using fuzzsupport::writeSeed;

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    writeSeed (folder, "notes.md", "## 1.14.0\n**Highlights**\n- Faster start\n* [Guide](https://x.example) added\n1) One\n12. Twelve\n"
                                   "1234. not a bullet\n---\n[FORCE_UPDATE]\n![shot](a.png) New look\n__Fixes__\n\xe2\x80\xa2 dot");
    writeSeed (folder, "escapes.md", "Line one\\nLine two\\r\\n\\tTabbed\\rback");
    writeSeed (folder, "links.md", juce::String::repeatedString ("[a](b)", 40) + "![x](y" + juce::String::repeatedString ("](", 50));
    writeSeed (folder, "payload.json",
               R"({"latest_version": "v1.14.0", "min_required_version": "1.2.0", "is_mandatory": false, "tag_name": "v1.14.0",)"
               R"( "release_title": "Zorva \u2014 1.14", "published_date": "2026-11-01", "skip_interval_hours": 48,)"
               R"( "linux_installer_url": "https://releases.zorva.example/zorva/studio/releases/download/v1.14.0/Zorva-Studio-1.14.0-linux-amd64.deb",)"
               R"( "linux_installer_sha256": "abababababababababababababababababababababababababababababababab", "linux_installer_size_bytes": 123456,)"
               R"( "linux_installer_sources": ["https://dl.zorva.example/download/v1.14.0/Zorva-Studio-1.14.0-linux-amd64.deb", 7, null],)"
               R"( "release_page_url": "https://releases.zorva.example/zorva/studio/releases/tag/v1.14.0",)"
               R"( "release_notes_vi": "**New:**\\n\u2022 Faster \u2192 better\r\n# `Fixes`"})");
    writeSeed (folder, "numbers.json", R"({"latest_version": 1.14, "skip_hours": 1e999, "skip_interval_hours": -9223372036854775808,)"
                                       R"( "linux_installer_size_bytes": "99999999999999999999", "force_update": "yes", "min_supported_version": "999.99.99"})");
    fuzzsupport::writeDeepSeeds (folder, "{\"latest_version\":\"9.9.9\"");
    writeSeed (folder, "nulls.json", R"({"latest_version": null, "skip_hours": null, "release_notes": null, "release_title": {}, "title": []})");
}

UpdateManager& manager()
{
    static std::unique_ptr<UpdateManager> m = []
    {
        UpdateManager::Hosts hosts;
        hosts.releaseWebBase = "https://releases.zorva.example";
        hosts.releaseApiBase = "https://api.releases.zorva.example";
        hosts.owner = "zorva";
        hosts.repository = "studio";
        hosts.mirrorBase = "https://dl.zorva.example";
        UpdateManager::setHosts (hosts);
        return std::make_unique<UpdateManager> (false);
    }();
    return *m;
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    // The manager's files (its skip state) go to a scratch folder of the run's own.
    const auto home = juce::File::getCurrentWorkingDirectory().getChildFile ("release-notes-home");
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > fuzzsupport::maxInputBytes)
        return 0;
    const auto text = jsontext::fromUtf8Bytes (reinterpret_cast<const char*> (data), size);

    for (const auto& line : releasenotes::parse (text))
    {
        require (line.text.isNotEmpty() && line.text == line.text.trim());
        require (line.kind >= 0 && line.kind <= 2);
        require (! line.text.contains ("**") && ! line.text.contains ("__") && ! line.text.containsChar ('`'));
    }
    releasenotes::stripInlineMarkdown (text);

    // As a whole payload, and as the notes of one.
    const auto payload = jsontext::parseUntrusted (text);
    juce::DynamicObject::Ptr notes (new juce::DynamicObject());
    notes->setProperty ("latest_version", "9.9.9");
    notes->setProperty ("release_notes", text);
    for (const auto& p : { payload, juce::var (notes.get()) })
    {
        auto& m = manager();
        m.applyServerUpdatePayload (p, true);
        const auto release = m.getReleaseInfo();
        require (UpdateManager::isPlainVersion (release.latestVersion) && UpdateManager::isPlainVersion (release.minimumVersion));
        require (release.skipHours >= 1 && release.skipHours <= 168);
        require (release.installerSources.size() <= 7);
        require (release.installerUrl.isEmpty() || UpdateManager::isLinuxPackageUrl (release.installerUrl));
        for (const auto& source : release.installerSources)
            require (source == release.installerUrl || UpdateManager::isTrustedInstallerUrl (source));
        require (! m.updateRequired.load() || m.updateAvailable.load());
        for (const auto& line : release.notesLines)
            require (line.isNotEmpty() && ! line.contains ("**") && ! line.containsChar ('`'));
    }
    return 0;
}
