// The scene library's catalogue: reading, applying and caching it, the catalogue check,
// and which local file belongs to an item.
#include "camera/CameraLibraryWork.h"
#include "core/compat/ThreadStop.h"
#include "core/Paths.h"
#include "core/ServerProblem.h"
#include "core/compat/JsonText.h"
#include <juce_cryptography/juce_cryptography.h>
#include <set>

namespace zvcam
{
namespace
{
const char* const catalogPath = "/api/v1/public/camera-library";

juce::String catalogAddress (const juce::String& apiBase)
{
    const auto base = apiBase.trim().trimCharactersAtEnd ("/");
    return base.isEmpty() ? juce::String() : base + catalogPath;
}

// Text members: strings as they are, numbers and booleans written out, anything else empty.
juce::String text (const juce::var& v)
{
    return v.isString() || jsontext::isNumber (v) || v.isBool() ? v.toString() : juce::String();
}

// A whole number: 0 when missing or not a number; a double outside the 64-bit range is
// held at its ends before the conversion (casting it would be undefined).
juce::int64 wholeNumber (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    if (const auto d = jsontext::finiteNumber (v))
        return (juce::int64) juce::jlimit (-9.2e18, 9.2e18, *d);
    return 0;
}

bool flag (const juce::var& v)
{
    if (v.isBool())
        return (bool) v;
    const auto d = jsontext::finiteNumber (v);
    return d.has_value() && *d != 0.0;
}

CameraLibrary::Media mediaFrom (const juce::var& v)
{
    CameraLibrary::Media m;
    if (! jsontext::isObject (v))
        return m;
    m.key = text (v["key"]);
    m.sha256 = text (v["sha256"]).toLowerCase();
    m.bytes = wholeNumber (v["bytes"]);
    m.isSigned = flag (v["signed"]);
    m.url = text (v["url"]);
    return m;
}

// The newest of the files, by modification time; the first one listed on a tie.
juce::File newestOf (const juce::Array<juce::File>& files)
{
    juce::File best;
    juce::int64 bestTime = 0;
    for (auto& f : files)
    {
        const auto t = juce::jmax ((juce::int64) 0, f.getLastModificationTime().toMilliseconds());
        if (best == juce::File() || t > bestTime)
        {
            best = f;
            bestTime = t;
        }
    }
    return best;
}
}

namespace library
{
juce::String statusText (int status)
{
    if (status == 0)
        return unreachableText ({}, checkedfetch::Outcome::noAnswer);
    if (status == 401 || status == 403)
        return TRANS ("The Zorva server refused this download");
    if (status == 404)
        return TRANS ("This item is no longer on the server - check for library updates");
    if (status == 429)
        return TRANS ("Too many downloads right now - try again in a few minutes");
    return TRANS ("The Zorva server is not answering right now - try again later");
}

juce::String unreachableText (const juce::String& address, checkedfetch::Outcome outcome)
{
    return serverproblem::describe (serverproblem::failedCall (address, outcome), "Zorva", address, TRANS ("the online scene library"));
}

juce::String writeFailure (const juce::File& folder)
{
    return TRANS ("Could not write to the Zorva folder") + " (" + folder.getFullPathName() + ")";
}

bool isVariantFile (const juce::String& name, const juce::String& variant)
{
    const auto prefix = variant + "-";
    if (! name.startsWith (prefix))
        return false;
    const auto rest = name.substring (prefix.length());
    return rest.length() > 16 && rest.substring (0, 16).containsOnly ("0123456789abcdef") && rest[16] == '.';
}
}

//==============================================================================
bool CameraLibrary::validId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64 && id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-")
           && ! id.startsWithChar ('.') && ! id.contains ("..");
}

bool CameraLibrary::isValidMedia (const Media& m)
{
    return m.key.isNotEmpty() && ! m.key.contains ("..") && ! m.key.containsChar ('\\') && ! m.key.startsWithChar ('/')
           && m.sha256.length() == 64 && m.sha256.containsOnly ("0123456789abcdef") && m.bytes >= 1 && m.bytes <= maxMediaBytes;
}

juce::String CameraLibrary::jobKey (const juce::String& id, const juce::String& variant) { return id + "/" + variant; }

//==============================================================================
CameraLibrary::CameraLibrary (const juce::File& f, const juce::String& apiBase)
    : folder (f), catalogUrl (catalogAddress (apiBase)), claims (std::make_unique<Claims>())
{
    // A FIFO or a device in the file's place is refused at once; a text beyond the JSON
    // gate's bounds is never parsed.
    applyCatalog (jsontext::parseFile (folder.getChildFile ("catalog.json"), maxCatalogBytes));
    deleteLeftoverParts();
}

CameraLibrary::~CameraLibrary()
{
    cancelPendingUpdate();
    // Every thread is asked to end before any is waited for, so a destruction in the
    // middle of several downloads takes as long as the slowest of them, not their sum.
    if (fetch != nullptr)
        fetch->beginStop();
    for (auto& [key, d] : downloads)
        d->beginStop();
    fetch.reset();
    downloads.clear();
}

void CameraLibrary::deleteLeftoverParts()
{
    // Only this library writes part files, and no download runs yet: every one in an
    // item folder is what a run that ended with the program left behind.
    for (auto& itemFolder : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (! validId (itemFolder.getFileName()) || itemFolder.isSymbolicLink())
            continue;
        for (auto& part : itemFolder.findChildFiles (juce::File::findFiles, false, "*.part", juce::File::FollowSymlinks::no))
            if (paths::isInside (folder, part))
                part.deleteFile();
    }
}

const CameraLibrary::Item* CameraLibrary::findItem (const juce::String& id) const
{
    for (auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

bool CameraLibrary::applyCatalog (const juce::var& catalogue)
{
    const auto newVersion = wholeNumber (catalogue["version"]);
    const auto* itemList = catalogue["items"].getArray();
    if (itemList == nullptr || newVersion <= version)
        return false;

    std::vector<Group> newGroups;
    if (const auto* groupList = catalogue["groups"].getArray())
        for (auto& g : *groupList)
            newGroups.push_back ({ text (g["id"]), text (g["name"]) });

    std::vector<Item> newItems;
    std::set<juce::String> ids;
    for (auto& element : *itemList)
    {
        Item item;
        item.id = text (element["id"]);
        item.name = text (element["name"]);
        item.group = text (element["group"]);
        item.sticker = text (element["kind"]) == "sticker";
        if (auto* variants = element["variants"].getDynamicObject())
            for (auto& member : variants->getProperties())
            {
                const auto name = member.name.toString();
                const auto media = mediaFrom (member.value);
                if (isValidMedia (media) && validId (name))
                    item.variants[name] = media;
            }
        const auto thumb = mediaFrom (element["thumb"]);
        if (isValidMedia (thumb))
            item.thumb = thumb;
        item.basic = flag (element["basic"]);
        if (validId (item.id) && ids.count (item.id) == 0 && ! item.variants.empty())
        {
            ids.insert (item.id);
            newItems.push_back (std::move (item));
        }
    }

    version = newVersion;
    baseUrl = text (catalogue["baseUrl"]);
    groups = std::move (newGroups);
    items = std::move (newItems);
    return true;
}

juce::Time CameraLibrary::lastChecked() const
{
    const auto file = folder.getChildFile ("catalog.checked");
    return file.existsAsFile() ? file.getLastModificationTime() : juce::Time();
}

juce::String CameraLibrary::checkWritable() const
{
    const auto failure = library::writeFailure (folder);
    if (! folder.createDirectory())
        return failure;
    const auto probe = folder.getChildFile (".write-test");
    const bool written = paths::replaceFileAtomically (probe, juce::String ("ok"));
    probe.deleteFile();
    return written ? juce::String() : failure;
}

//==============================================================================
void CameraLibrary::refreshCatalog()
{
    if (fetch != nullptr)
        return;
    catalogError = {};
    if (catalogUrl.isEmpty())
    {
        // No maker's server is set: nothing is asked of anyone.
        catalogState = failed;
        catalogError = library::unreachableText ({}, checkedfetch::Outcome::noAnswer);
    }
    else
    {
        catalogState = checking;
        fetch = std::make_unique<CatalogFetch> (*this, catalogUrl);
    }
    sendChangeMessage();
}

CameraLibrary::CatalogFetch::CatalogFetch (CameraLibrary& o, juce::String u) : juce::Thread ("Camera catalog"), owner (o), url (std::move (u))
{
    startThread();
}

CameraLibrary::CatalogFetch::~CatalogFetch()
{
    beginStop();
    compat::stopThreadWithoutKill (*this, 12000);
}

void CameraLibrary::CatalogFetch::beginStop()
{
    signalThreadShouldExit();
    cancel.cancel();
}

void CameraLibrary::CatalogFetch::run()
{
    const auto answer = checkedfetch::fetch (checkedfetch::publishedGet (url, 8000, maxCatalogBytes), &cancel);

    using checkedfetch::Outcome;
    // A refused address or redirect, or no answer at all, counts as no server; an answer
    // that came but not whole keeps its status, and a 200 without a catalogue is damaged.
    const bool answered = answer.outcome == Outcome::done || answer.outcome == Outcome::transferError
                          || answer.outcome == Outcome::tooLarge;
    status = answered ? answer.status : 0;
    outcome = answer.outcome;
    if (answer.outcome == Outcome::done && answer.status == 200 && ! threadShouldExit())
    {
        const auto parsed = jsontext::parseOutside (answer.text());
        const juce::var inner = parsed["catalog"];   // a copy: it lives inside parsed
        result = jsontext::isObject (inner) ? inner : parsed;
    }
    done.store (true);
    owner.triggerAsyncUpdate();
}

bool CameraLibrary::collectCatalog()
{
    if (fetch == nullptr || ! fetch->done.load())
        return false;
    const auto result = fetch->result;
    const int status = fetch->status;
    const auto outcome = fetch->outcome;
    fetch.reset();

    if (status != 200)
    {
        catalogState = failed;
        // The catalogue's own address missing is not an item gone from the library.
        catalogError = status == 0     ? library::unreachableText (catalogUrl, outcome)
                       : status == 404 ? TRANS ("The scene library was not found on the server - the built-in scenes still work")
                                       : library::statusText (status);
        return true;
    }
    if (! result["items"].isArray())
    {
        catalogState = failed;
        catalogError = TRANS ("The library list from the server is damaged - try again later");
        return true;
    }
    const bool applied = applyCatalog (result);
    catalogState = applied ? updated : upToDate;
    const bool written = folder.createDirectory()
                         && (! applied || paths::replaceFileAtomically (folder.getChildFile ("catalog.json"),
                                                                         jsontext::write (result, jsontext::Layout::multiLine)))
                         && paths::replaceFileAtomically (folder.getChildFile ("catalog.checked"),
                                                          juce::Time::getCurrentTime().toISO8601 (true));
    if (! written)
    {
        catalogState = failed;
        catalogError = library::writeFailure (folder);
    }
    return true;
}

void CameraLibrary::handleAsyncUpdate()
{
    const bool catalogChanged = collectCatalog();
    const bool downloadsChanged = collectDownloads();
    if (catalogChanged || downloadsChanged)
        sendChangeMessage();
}

//==============================================================================
juce::String CameraLibrary::variantFor (const juce::String& id, Orientation orientation) const
{
    const auto* item = findItem (id);
    if (item != nullptr ? item->sticker : id.startsWith ("fg."))
        return "image";
    return orientation == Orientation::landscape ? "landscape" : "portrait";
}

juce::File CameraLibrary::currentFile (const juce::String& id, const juce::String& variant, const Media& media) const
{
    const auto digest = media.sha256.substring (0, 16);
    if (! validId (id) || ! validId (variant) || digest.length() != 16 || ! digest.containsOnly ("0123456789abcdef"))
        return {};
    auto extension = media.key.fromLastOccurrenceOf (".", false, false).toLowerCase();
    if (extension.length() > 5 || ! extension.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
        extension = "bin";
    return folder.getChildFile (id).getChildFile (variant + "-" + digest + "." + extension);
}

juce::File CameraLibrary::newestLocal (const juce::String& id, const juce::String& variant) const
{
    if (! validId (id) || ! validId (variant))
        return {};
    juce::Array<juce::File> found;
    for (auto& f : folder.getChildFile (id).findChildFiles (juce::File::findFiles, false, variant + "-*", juce::File::FollowSymlinks::no))
        if (! f.hasFileExtension ("part") && library::isVariantFile (f.getFileName(), variant) && paths::isInside (folder, f))
            found.add (f);
    return newestOf (found);
}

juce::File CameraLibrary::fileFor (const juce::String& id, Orientation orientation) const
{
    if (! validId (id))
        return {};
    const auto variant = variantFor (id, orientation);
    if (const auto* item = findItem (id))
        if (auto v = item->variants.find (variant); v != item->variants.end())
            if (const auto file = currentFile (id, variant, v->second); file.existsAsFile())
                return file;
    if (const auto newest = newestLocal (id, variant); newest != juce::File())
        return newest;
    if (variant == "portrait")
        return newestLocal (id, "landscape");
    if (variant == "landscape")
        return newestLocal (id, "portrait");
    return {};
}

bool CameraLibrary::isDownloaded (const juce::String& id, Orientation orientation) const
{
    const auto* item = findItem (id);
    if (item == nullptr)
        return false;
    const auto variant = variantFor (id, orientation);
    const auto v = item->variants.find (variant);
    return v != item->variants.end() && currentFile (id, variant, v->second).existsAsFile();
}

juce::File CameraLibrary::thumbnailFor (const juce::String& id) const
{
    if (const auto* item = findItem (id); item != nullptr && item->thumb.key.isNotEmpty())
        if (const auto file = currentFile (id, "thumb", item->thumb); file.existsAsFile())
            return file;
    return newestLocal (id, "thumb");
}

bool CameraLibrary::isLibraryFile (const juce::File& file) const
{
    const auto size = juce::jmax ((juce::int64) 0, file.getSize());
    bool sizeMatches = false;
    for (auto& item : items)
        for (auto& [name, media] : item.variants)
            sizeMatches = sizeMatches || media.bytes == size;
    if (! sizeMatches)
        return false;
    const auto digest = juce::SHA256 (file).toHexString();
    for (auto& item : items)
        for (auto& [name, media] : item.variants)
            if (media.bytes == size && media.sha256 == digest)
                return true;
    return false;
}

std::vector<const CameraLibrary::Item*> CameraLibrary::basicItems() const
{
    constexpr size_t packSize = 12;
    std::vector<const Item*> marked, first;
    for (auto& item : items)
    {
        if (item.basic && marked.size() < packSize)
            marked.push_back (&item);
        if (first.size() < packSize)
            first.push_back (&item);
    }
    return marked.empty() ? first : marked;
}
}
