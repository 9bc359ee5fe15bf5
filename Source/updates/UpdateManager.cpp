// The update manager's model: the built-in release, version texts, the rules for
// trusted download addresses, an update payload turned into the release, the skip and
// its file. The check is in UpdateCheck.cpp, the download and install step in
// UpdateDownload.cpp, the data backup in DataBackup.cpp.
#include "updates/UpdateManager.h"
#include "updates/UpdateInternals.h"
#include "updates/JsonReads.h"
#include "updates/ReleaseNotes.h"
#include "updates/linux/PackageInstall.h"
#include "core/CheckedFetch.h"
#include "core/MakerSettings.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"

namespace updates
{
juce::String stripLeadingV (const juce::String& text)
{
    auto t = text.trim();
    // The second trim turns "v 1.2.0" into "1.2.0".
    if (t.startsWithChar ('v') || t.startsWithChar ('V'))
        t = t.substring (1).trim();
    return t;
}

juce::String getJsonString (const juce::var& o, const char* key, const juce::String& fallback)
{
    // Calls are nested for keys with two names: the second key's value is passed in as the
    // fallback of the first. The inner key is read either way, but the outer one wins whenever the
    // object has it.
    return jsonread::has (o, key) ? jsonread::toText (o[key]) : fallback;
}

int getJsonInt (const juce::var& o, const char* key, int fallback)
{
    return jsonread::has (o, key) ? jsonread::clampToInt (jsonread::toInt64 (o[key])) : fallback;
}

juce::int64 getJsonInt64 (const juce::var& o, const char* key, juce::int64 fallback)
{
    return jsonread::has (o, key) ? jsonread::toInt64 (o[key]) : fallback;
}

bool getJsonBool (const juce::var& o, const char* key, bool fallback)
{
    return jsonread::has (o, key) ? jsonread::toBool (o[key]) : fallback;
}

bool isSha256Text (const juce::String& text)
{
    // The test runs on a trimmed copy and takes both letter cases, so a text that passes may still
    // carry outer spaces or capitals. Code that compares digests has to allow for both.
    const auto t = text.trim();
    return t.length() == 64 && t.containsOnly ("0123456789abcdefABCDEF");
}

// Whole seconds of the wall clock, counted from 1970. The skip is stored and compared on this
// scale, so setting the computer's clock forward or back shortens or lengthens it.
juce::int64 nowSeconds() { return juce::Time::currentTimeMillis() / 1000; }
}

using namespace updates;

namespace
{
const char* const releaseDate = "2026-10-19";
// In bytes. The default of ReleaseInfo::installerSize carries the same figure, and
// initDefaultReleaseInfo writes this one over it, so the two have to change together.
constexpr juce::int64 ownPackageSize = 25480000;

// "scheme://host[:port]" without a trailing "/": https to any host, or plain http to
// this computer; anything else (a path, a user part, another scheme) gives nothing.
juce::String cleanBase (const juce::String& text)
{
    auto base = text.trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    const auto lower = base.toLowerCase();
    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")))
        return {};
    // What follows the scheme may hold a host and a port only. A "/" here would mean a path, since
    // trailing ones are already gone, and an "@" would put the real host behind a user part.
    const auto authority = base.fromFirstOccurrenceOf ("://", false, false);
    if (authority.isEmpty() || authority.containsAnyOf ("/?#@\\ "))
        return {};
    if (! checkedfetch::isAllowedAddress (lower + "/"))
        return {};
    return lower;
}

// An account or repository name: letters, digits, ".", "-" and "_", not only dots.
juce::String cleanName (const juce::String& text)
{
    const auto name = text.trim();
    // The name becomes one segment of an address path. "." and ".." are made of permitted
    // characters but would step through the path instead of naming something, hence the separate
    // test for dots. The empty test is needed too, as containsOnly is true for an empty text.
    if (name.isEmpty() || name.length() > 100 || name.containsOnly (".")
        || ! name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_"))
        return {};
    return name;
}

// `known` tells "not read yet" from "read, and empty". Without it a computer with no hosts set
// would open the settings file again on every call of hosts().
struct HostsInForce
{
    std::mutex mutex;
    bool known = false;
    UpdateManager::Hosts hosts;
};

HostsInForce& hostsInForce()
{
    // Built on first use, which C++ makes thread-safe for a local static, so a ReleaseInfo
    // constructed early can already ask for the hosts.
    static HostsInForce h;
    return h;
}

juce::String cutQueryAndFragment (const juce::String& url)
{
    // Leaves what comes before the first "?" or "#", whichever is earlier: "a.deb?x=1#y" gives
    // "a.deb". Tests on the start or end of a path then can't be satisfied by text in the query.
    return url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
}

// One line of the release notes as the model keeps it: bullets and marks taken off.
juce::String cleanNoteLine (juce::String line)
{
    line = line.replace (juce::CharPointer_UTF8 ("\xe2\x80\xa2"), "-")      // bullet
               .replace (juce::CharPointer_UTF8 ("\xe2\x80\x94"), "-")      // em dash
               .replace (juce::CharPointer_UTF8 ("\xe2\x80\x93"), "-")      // en dash
               .replace (juce::CharPointer_UTF8 ("\xe2\x9e\x9c"), "->")     // heavy arrow
               .replace (juce::CharPointer_UTF8 ("\xe2\x86\x92"), "->")     // arrow
               .trim();
    while (line.isNotEmpty() && juce::String ("-*# ").containsChar (line[0]))
        line = line.substring (1).trimStart();
    return releasenotes::removeMarks (line);
}

juce::String dashesToHyphens (const juce::String& text)
{
    return text.replace (juce::CharPointer_UTF8 ("\xe2\x80\x94"), "-").replace (juce::CharPointer_UTF8 ("\xe2\x80\x93"), "-");
}
}

//==============================================================================
UpdateManager::Hosts UpdateManager::Hosts::fromSettings()
{
    // A file opened for the moment: this may run on any thread.
    Hosts h;
    if (auto settings = sharedsettings::open())
    {
        h.apiBase = settings->getValue (makersettings::apiBaseKey);
        h.releaseWebBase = settings->getValue (makersettings::releaseWebBaseKey);
        h.releaseApiBase = settings->getValue (makersettings::releaseApiBaseKey);
        h.owner = settings->getValue (makersettings::releaseOwnerKey);
        h.repository = settings->getValue (makersettings::releaseRepositoryKey);
        h.mirrorBase = settings->getValue (makersettings::releaseMirrorBaseKey);
    }
    // If the settings can't be opened, all fields are still empty here and remain so, which makes
    // each address builder below return nothing.
    return h.checked();
}

UpdateManager::Hosts UpdateManager::Hosts::checked() const
{
    // Each field is judged alone, so one bad value empties only itself. Checking values that were
    // checked before changes nothing, which lets setHosts take the result of fromSettings.
    Hosts h;
    h.apiBase = cleanBase (apiBase);
    h.releaseWebBase = cleanBase (releaseWebBase);
    h.releaseApiBase = cleanBase (releaseApiBase);
    h.owner = cleanName (owner);
    h.repository = cleanName (repository);
    h.mirrorBase = cleanBase (mirrorBase);
    return h;
}

juce::String UpdateManager::Hosts::repositoryPrefix() const
{
    if (releaseWebBase.isEmpty() || owner.isEmpty() || repository.isEmpty())
        return {};
    // The closing "/" is part of the rule: without it a repository called "app" would also match
    // addresses of one called "app-other".
    return (releaseWebBase + "/" + owner + "/" + repository + "/").toLowerCase();
}

juce::String UpdateManager::Hosts::defaultReleasePage() const
{
    if (releaseWebBase.isEmpty() || owner.isEmpty() || repository.isEmpty())
        return {};
    // Owner and repository keep their capitals here, since this address is meant for opening; the
    // prefixes are lower-cased because they are only compared.
    return releaseWebBase + "/" + owner + "/" + repository + "/releases";
}

juce::String UpdateManager::Hosts::releaseDownloadPrefix() const
{
    const auto prefix = repositoryPrefix();
    // An empty prefix has to stay empty, as callers take that to mean the release host is not set
    // up. Adding "releases/" to it would hide that.
    return prefix.isEmpty() ? prefix : prefix + "releases/";
}

juce::String UpdateManager::Hosts::assetApiPrefix() const
{
    if (releaseApiBase.isEmpty() || owner.isEmpty() || repository.isEmpty())
        return {};
    return (releaseApiBase + "/repos/" + owner + "/" + repository + "/releases/assets/").toLowerCase();
}

juce::String UpdateManager::Hosts::mirrorPrefix() const
{
    // Not lower-cased here: this relies on cleanBase having done so, which holds for what hosts()
    // returns, as both ways of setting it go through checked().
    return mirrorBase.isEmpty() ? juce::String() : mirrorBase + "/download/";
}

juce::String UpdateManager::Hosts::latestReleaseUrl() const
{
    if (releaseApiBase.isEmpty() || owner.isEmpty() || repository.isEmpty())
        return {};
    return releaseApiBase + "/repos/" + owner + "/" + repository + "/releases/latest";
}

UpdateManager::Hosts UpdateManager::hosts()
{
    auto& h = hostsInForce();
    const std::lock_guard<std::mutex> l (h.mutex);
    if (! h.known)
    {
        // Read with the mutex held, so two threads asking at once cause one read. The mutex is not
        // recursive: nothing that fromSettings calls may come back to hosts(), or it would wait
        // for itself.
        h.hosts = Hosts::fromSettings();
        h.known = true;
    }
    return h.hosts;
}

void UpdateManager::setHosts (const Hosts& hosts)
{
    auto& h = hostsInForce();
    const std::lock_guard<std::mutex> l (h.mutex);
    h.hosts = hosts.checked();
    // From here on the settings file is not consulted until forgetHosts is called.
    h.known = true;
}

void UpdateManager::forgetHosts()
{
    auto& h = hostsInForce();
    const std::lock_guard<std::mutex> l (h.mutex);
    h.hosts = {};
    h.known = false;
}

//==============================================================================
UpdateManager::ReleaseInfo::ReleaseInfo()
    : currentVersion (appversion::text),
      latestVersion (appversion::text),
      minimumVersion ("1.0.0"),
      tagName (juce::String ("v") + appversion::text),
      title (TRANS ("Zorva Studio - new version")),
      publishedDate (releaseDate),
      releasePageUrl (UpdateManager::hosts().defaultReleasePage())
{
}

UpdateManager::UpdateManager (bool checkOnStart) : lifetime (std::make_shared<Lifetime>())
{
    // The built-in release is set first and the saved state second; from the file only the skip is
    // taken, so the release stays this version's own until a server answers.
    initDefaultReleaseInfo();
    loadStateFromDisk();

    // A killed program can leave a part of a package behind; nothing can resume it.
    for (const auto& part : downloadFolder().findChildFiles (juce::File::findFiles, false, "Zorva-Studio-*.part"))
        part.deleteFile();

    // Last, so that the worker finds the model filled in and the sweep of old parts can't meet a
    // download of this run.
    if (checkOnStart)
        checkForUpdatesAsync (false, {});
}

UpdateManager::~UpdateManager()
{
    // Set before the token is retired, so it is already true when the requests in flight are
    // ended.
    stopRequested = true;
    lifetime->retire();
}

namespace
{
// The notes as the model keeps them: the whole text, and its cleaned lines.
void setNotes (UpdateManager::ReleaseInfo& release, const juce::String& notes)
{
    // Writes to whatever release it is given and takes no lock. applyServerUpdatePayload calls it
    // on the shared model with the lock held, getReleaseInfo on its own copy. Lines that are empty
    // after cleaning are left out of notesLines but remain in notes.
    release.notes = notes;
    release.notesLines.clear();
    for (const auto& line : juce::StringArray::fromLines (notes))
        if (const auto cleaned = cleanNoteLine (line); cleaned.isNotEmpty())
            release.notesLines.add (cleaned);
}
}

UpdateManager::ReleaseInfo UpdateManager::getReleaseInfo() const
{
    const juce::ScopedLock sl (lock);
    // The translated notes go into this copy only; the stored release is not touched, so a later
    // call can pick another language.
    auto copy = release;
    // The notes in the interface's language at the time of asking, so that a language
    // switch after the check shows them in the new one: the built-in ones translated now,
    // a server's in the language it sent, else in the other one.
    if (builtInNotes)
    {
        copy.notesLines.clear();
        copy.notesLines.add (TRANS ("Faster, very low latency pitch & Autotune processing."));
        copy.notesLines.add (TRANS ("AI Key, a graphic EQ and community preset sharing."));
        copy.notes = copy.notesLines.joinIntoString ("\n");
    }
    else
    {
        // The language whose table translates the interface now (none: English).
        const auto* table = juce::LocalisedStrings::getCurrentMappings();
        // Tested by part of the name, so "Vietnamese" matches as well. Any other table counts as
        // English.
        const bool english = table == nullptr || ! table->getLanguageName().containsIgnoreCase ("Vietnam");
        const auto& first = english ? serverNotesEnglish : serverNotesVietnamese;
        const auto& second = english ? serverNotesVietnamese : serverNotesEnglish;
        if (first.isNotEmpty() || second.isNotEmpty())
            setNotes (copy, first.isNotEmpty() ? first : second);
    }
    return copy;
}

bool UpdateManager::installsHere (const ReleaseInfo& release)
{
    // An empty address fails here too, because isTrustedInstallerUrl accepts only a match with a
    // known prefix. A release without a package therefore comes out as not installable.
    bool installable = isTrustedInstallerUrl (release.installerUrl) && isSha256Text (release.installerSha256)
                    && isLinuxPackageUrl (release.installerUrl);
    // One source outside the trusted addresses refuses the whole release; it is not merely passed
    // over.
    for (const auto& source : release.installerSources)
        installable = installable && isTrustedInstallerUrl (source);
    return installable;
}

juce::String UpdateManager::getLastError() const
{
    const juce::ScopedLock sl (lock);
    return lastError;
}

juce::String UpdateManager::installCommand() const
{
    const juce::ScopedLock sl (lock);
    if (downloadedInstallerPath.isEmpty())
        return {};
    return packageinstall::terminalCommand (juce::File (downloadedInstallerPath));
}

juce::File UpdateManager::getUpdateStateFile() { return paths::dataFolder().getChildFile ("update_state.json"); }
juce::File UpdateManager::downloadFolder() { return paths::dataFolder().getChildFile ("updates"); }

//==============================================================================
int UpdateManager::parseVersionCode (const juce::String& version)
{
    // An empty text counts as "1.0.0", which has the same code, 10000.
    const auto text = stripLeadingV (version);
    if (text.isEmpty())
        return 10000;
    juce::StringArray tokens;
    tokens.addTokens (text, ".-_", "");
    // A missing part counts as 0, so "2.1" gives 20100. The caps stop a part from spilling into
    // the one above it: "1.250.0" gives 10000 + 9900 = 19900, still below the 20000 of "2.0.0".
    // "1.12.3" gives 11203.
    auto part = [&tokens] (int index, int cap)
    {
        if (index >= tokens.size())
            return 0;
        const auto value = jsonread::leadingInteger (tokens[index]);
        return (int) juce::jlimit<juce::int64> (0, cap, value);
    };
    return part (0, 999) * 10000 + part (1, 99) * 100 + part (2, 99);
}

bool UpdateManager::isPlainVersion (const juce::String& version)
{
    juce::StringArray tokens;
    tokens.addTokens (stripLeadingV (version), ".", "");
    // Stricter than parseVersionCode, which makes a number of nearly any text: "1.2" has too few
    // parts and "1.2.3-beta" fails the digit test below.
    if (tokens.size() != 3)
        return false;
    // "1..2" also splits into three, with an empty token in the middle. containsOnly is true for
    // an empty text, so emptiness is tested on its own.
    for (const auto& token : tokens)
        if (token.isEmpty() || token.length() > 4 || ! token.containsOnly ("0123456789"))
            return false;
    return true;
}

bool UpdateManager::isGithubAssetApiUrl (const juce::String& url)
{
    const auto prefix = hosts().assetApiPrefix();
    const auto lower = url.trim().toLowerCase();
    if (prefix.isEmpty() || ! lower.startsWith (prefix))
        return false;
    // The whole remainder must be the number, so a query or a further path segment after it makes
    // the address fail.
    const auto id = lower.substring (prefix.length());
    return id.length() >= 1 && id.length() <= 15 && id.containsOnly ("0123456789");
}

bool UpdateManager::isTrustedInstallerUrl (const juce::String& url)
{
    const auto s = url.trim();
    const auto l = s.toLowerCase();
    // Refused before any prefix is compared: ".." could climb out of a trusted path after the
    // prefix has matched, and "%" could spell the same characters in encoded form. This covers the
    // query as well.
    if (l.contains ("..") || l.containsAnyOf ("\\@% \t\r\n"))
        return false;
    const auto base = cutQueryAndFragment (l);
    const auto h = hosts();

    // The isNotEmpty test carries weight: every text starts with an empty prefix, so without it an
    // unset release host would make all addresses trusted. A query is tolerated here, since the
    // comparison uses the address without it.
    if (const auto downloads = h.releaseDownloadPrefix(); downloads.isNotEmpty() && base.startsWith (downloads))
        return true;
    if (isGithubAssetApiUrl (s))
        return true;

    const auto mirror = h.mirrorPrefix();
    // Unlike the release host, the mirror gets no query or fragment: base differs from l as soon
    // as there is one.
    if (mirror.isEmpty() || ! l.startsWith (mirror) || base != l)
        return false;
    // Cut from the text with its capitals, because the file name is compared with case.
    // "v1.2.3/Zorva-Studio-1.2.3-linux-amd64.deb" gives the tag "v1.2.3" and the file after the
    // slash. A second "/" would end up in the file name, where it is not a permitted character.
    const auto rest = s.substring (mirror.length());
    const auto tag = rest.upToFirstOccurrenceOf ("/", false, false);
    const auto file = rest.containsChar ('/') ? rest.fromFirstOccurrenceOf ("/", false, false) : juce::String();
    return tag.startsWithChar ('v') && isPlainVersion (tag) && file.startsWith ("Zorva-Studio-") && file.length() <= 120
        && file.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-");
}

juce::String UpdateManager::packageArchitecture()
{
    // Worked out once per run. The first caller may wait up to three seconds for dpkg, and other
    // threads asking meanwhile wait with it.
    static const juce::String arch = []
    {
        juce::ChildProcess dpkg;
        if (dpkg.start (juce::StringArray { "dpkg", "--print-architecture" }, juce::ChildProcess::wantStdOut)
            && dpkg.waitForProcessToFinish (3000))
        {
            const auto name = dpkg.readAllProcessOutput().trim();
            // The name becomes part of the ending that isLinuxPackageUrl looks for in a
            // lower-cased address, so only a short lower-case word is accepted. Other output falls
            // through to the built-in names below.
            if (name.isNotEmpty() && name.length() < 32 && name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"))
                return name;
        }
        else
        {
            // Reached when dpkg could not be started, where there is nothing to end, and when it
            // ran past the time limit.
            dpkg.kill();
        }
        // Without dpkg: Debian's name for the processor this program was built for.
       #if defined (__x86_64__)
        return juce::String ("amd64");
       #elif defined (__aarch64__)
        return juce::String ("arm64");
       #elif defined (__i386__)
        return juce::String ("i386");
       #elif defined (__arm__)
        return juce::String ("armhf");
       #elif defined (__riscv)
        return juce::String ("riscv64");
       #else
        return juce::String ("unknown");
       #endif
    }();
    return arch;
}

bool UpdateManager::isLinuxPackageUrl (const juce::String& url)
{
    // Looks at the name alone and says nothing about the host; isTrustedInstallerUrl decides that.
    // On an amd64 computer "x-linux-amd64.deb?k=1" passes and "x-linux-arm64.deb" does not.
    return cutQueryAndFragment (url).toLowerCase().endsWith ("-linux-" + packageArchitecture() + ".deb");
}

//==============================================================================
void UpdateManager::initDefaultReleaseInfo()
{
    const juce::ScopedLock sl (lock);
    release.currentVersion = release.latestVersion = appversion::text;
    release.minimumVersion = "1.0.0";
    release.tagName = juce::String ("v") + appversion::text;
    release.title = juce::String ("Zorva Studio v") + appversion::text;
    release.publishedDate = releaseDate;
    // The built-in notes are translated each time they are read (getReleaseInfo).
    builtInNotes = true;
    serverNotesEnglish.clear();
    serverNotesVietnamese.clear();
    release.notesLines.clear();
    release.notes.clear();
    // With no address installsHere is false, so nothing is offered for installing until a payload
    // brings a package.
    release.installerUrl.clear();
    release.releasePageUrl = hosts().defaultReleasePage();
    release.installerSize = ownPackageSize;
    release.updateAvailable = release.updateRequired = false;
    release.skipHours = 24;
}

void UpdateManager::loadStateFromDisk()
{
    const auto file = getUpdateStateFile();
    if (! file.existsAsFile())
        return;
    // Read and parsed before the lock is taken, so a slow disk does not hold up other threads. A
    // file that is not a JSON object leaves the skip unset.
    const auto state = jsontext::parseFile (file);   // never blocks on a FIFO
    if (! jsontext::isObject (state))
        return;
    const juce::ScopedLock sl (lock);
    // Missing keys give an empty version and 0, which applyServerUpdatePayload treats as no skip.
    skippedVersion = stripLeadingV (getJsonString (state, "skipped_version", {}));
    skippedUntilEpoch = getJsonInt64 (state, "skipped_until_epoch", 0);
}

void UpdateManager::saveStateToDisk() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    {
        // Held only while the values are gathered; the file is written after it is released. Of
        // these values loadStateFromDisk reads back just the two of the skip.
        const juce::ScopedLock sl (lock);
        o->setProperty ("current_version", appversion::text);
        o->setProperty ("latest_known_version", release.latestVersion);
        o->setProperty ("skipped_version", skippedVersion);
        o->setProperty ("skipped_until_epoch", skippedUntilEpoch);
        o->setProperty ("updated_at", nowSeconds());
    }
    // A failed write is not reported: the skip then holds until the program quits.
    paths::replaceFileAtomically (getUpdateStateFile(), jsontext::write (juce::var (o.get()), jsontext::Layout::singleLine));
}

//==============================================================================
void UpdateManager::applyServerUpdatePayload (const juce::var& payload, bool allowPrompt)
{
    // Such a payload changes nothing, the status included.
    if (! jsontext::isObject (payload))
        return;

    const juce::String own = appversion::text;
    const auto latestText = stripLeadingV (getJsonString (payload, "latest_version", own));
    const auto minText = stripLeadingV (getJsonString (payload, "min_required_version",
                                                       getJsonString (payload, "min_supported_version", "1.0.0")));
    // A latest version that is missing or not plain falls back to the running one, so it can't
    // announce an update; a bad minimum falls back to the lowest default and can't force one.
    const auto latest = isPlainVersion (latestText) ? latestText : own;
    const auto minimum = isPlainVersion (minText) ? minText : juce::String ("1.0.0");

    const int current = parseVersionCode (own);
    const bool available = current < parseVersionCode (latest);
    const bool belowMinimum = current < parseVersionCode (minimum);
    const bool mandatory = getJsonBool (payload, "is_mandatory", getJsonBool (payload, "force_update", false));
    // Required only when there is something newer to install, even if the payload calls itself
    // mandatory. Running 1.2.0 (10200) with latest 1.3.0 (10300) and minimum 1.2.5 (10205) is
    // required without the flag; with latest 1.2.0 it is not.
    const bool required = available && (mandatory || belowMinimum);

    bool latestChanged = false;
    {
        // The whole model changes in one locked section, so getReleaseInfo can't copy half of an
        // old release and half of a new one.
        const juce::ScopedLock sl (lock);
        // Has to be compared before latestVersion is overwritten; the status rule further down
        // depends on it.
        latestChanged = release.latestVersion != latest;
        release.currentVersion = own;
        release.latestVersion = latest;
        release.minimumVersion = minimum;
        release.tagName = getJsonString (payload, "tag_name", "v" + latest);
        release.title = dashesToHyphens (getJsonString (payload, "release_title",
                                                        getJsonString (payload, "title", "Zorva Studio v" + latest)));
        // Only what the server sent: no date and no size stand in for ones it left out.
        release.publishedDate = getJsonString (payload, "published_date", {}).trim();

        const auto url = getJsonString (payload, "linux_installer_url", {});
        // An address for another architecture or package type counts as none, and the digest and
        // the sources go with it.
        release.installerUrl = isLinuxPackageUrl (url) ? url : juce::String();
        release.installerSha256 = release.installerUrl.isNotEmpty() ? getJsonString (payload, "linux_installer_sha256", {})
                                                                    : juce::String();
        release.installerSize = getJsonInt64 (payload, "linux_installer_size_bytes", 0);

        release.installerSources.clear();
        if (release.installerUrl.isNotEmpty())
        {
            if (auto* sources = payload["linux_installer_sources"].getArray())
                for (const auto& element : *sources)
                {
                    if (release.installerSources.size() >= 6)
                        break;
                    const auto source = jsonread::toText (element).trim();
                    // Only trust is tested, not the package ending, because an asset address of
                    // the release API ends in a number. The server's order is kept and repeats are
                    // dropped.
                    if (isTrustedInstallerUrl (source) && ! release.installerSources.contains (source))
                        release.installerSources.add (source);
                }
            // The main address goes last unless the server listed it, and may be a seventh entry
            // beyond the limit above. It is added without the trust test; installsHere applies
            // that to every source.
            if (! release.installerSources.contains (release.installerUrl))
                release.installerSources.add (release.installerUrl);
        }

        const auto defaultPage = hosts().defaultReleasePage();
        const auto page = getJsonString (payload, "release_page_url", defaultPage).trim();
        const auto repository = hosts().repositoryPrefix();
        // A page outside the repository is replaced by the default one. The isNotEmpty test is
        // needed because any page starts with an empty prefix.
        release.releasePageUrl = repository.isNotEmpty() && page.toLowerCase().startsWith (repository) ? page : defaultPage;

        // From one hour to a week: 0 becomes 1 and 1000 becomes 168. "skip_interval_hours" wins
        // over "skip_hours".
        release.skipHours = juce::jlimit (1, 168, getJsonInt (payload, "skip_interval_hours", getJsonInt (payload, "skip_hours", 24)));
        release.updateAvailable = available;
        release.updateRequired = required;

        // The notes in both languages the server may send; getReleaseInfo picks the
        // interface's. An answer without notes keeps the ones known before.
        const auto unescaped = [] (juce::String notes)
        {
            // The first four replacements handle escapes that arrived as written-out backslashes,
            // the last two real carriage returns. Each pair is replaced before its single
            // characters, or one line break would turn into two.
            return notes.replace ("\\r\\n", "\n").replace ("\\n", "\n").replace ("\\r", "\n").replace ("\\t", " ")
                        .replace ("\r\n", "\n").replace ("\r", "\n");
        };
        const auto vietnamese = unescaped (getJsonString (payload, "release_notes_vi", {}));
        const auto english = unescaped (getJsonString (payload, "release_notes", {}));
        if (vietnamese.isNotEmpty() || english.isNotEmpty())
        {
            builtInNotes = false;
            serverNotesVietnamese = vietnamese;
            serverNotesEnglish = english;
            setNotes (release, english.isNotEmpty() ? english : vietnamese);
        }
    }

    // Atomic copies of the two flags for readers that don't take the lock; they follow the model a
    // moment after it changes.
    updateAvailable = available;
    updateRequired = required;
    // A download under way keeps its status; a package downloaded for an older release
    // is no longer the one to install.
    const int now = status.load();
    const bool packageState = now == downloading || now == ready || now == installing;
    // With a package ready for 1.2.0, a payload naming 1.3.0 sets the status back to available,
    // while a repeated payload for 1.2.0 leaves it ready. Other states, such as checking or
    // failed, are always replaced.
    if (! packageState || (now != downloading && latestChanged))
        status = available ? UpdateManager::available : upToDate;

    if (! allowPrompt || ! available)
        return;
    // Decided before the skip is looked at, so an earlier skip can't silence a required update.
    if (required)
    {
        promptPending = true;
        return;
    }
    {
        const juce::ScopedLock sl (lock);
        // A skip of 1.3.0 covers 1.3.0 and anything older until its time is over; 1.3.1 asks again
        // at once.
        if (release.updateAvailable && skippedVersion.isNotEmpty() && skippedUntilEpoch >= 1
            && parseVersionCode (skippedVersion) >= parseVersionCode (release.latestVersion)
            && nowSeconds() < skippedUntilEpoch)
            return;
    }
    promptPending = true;
}

void UpdateManager::skipCurrentUpdateFor24Hours()
{
    if (updateRequired)
        return;
    {
        const juce::ScopedLock sl (lock);
        const int h = release.skipHours;
        skippedVersion = stripLeadingV (release.latestVersion);
        // The length comes from the release's skipHours, so 24 hours is only the usual case: 24 *
        // 3600 = 86400 seconds from now. The limits are applied again because release is a public
        // member that can be set without passing through the payload code.
        skippedUntilEpoch = nowSeconds() + (juce::int64) (h <= 0 ? 24 : juce::jmin (h, 168)) * 3600;
    }
    promptPending = false;
    // Called after the block above has released the lock, so the file is not written while other
    // threads wait for the model.
    saveStateToDisk();
}
