// The sound library's model: catalogue, items, groups, the user's order, pins and
// hidden sounds, and the state file. The background work is in PkLibraryWork.cpp.
#include "pads/PkLibrary.h"
#include "pads/PkLibraryWork.h"
#include "pads/PkCatalog.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/XmlGate.h"
#include "BinaryData.h"

namespace
{
// Finds an embedded file by its original file name, since the generated resource names differ from
// it. Gives null and a size of 0 when there is none.
const char* findResource (const juce::String& fileName, int& size)
{
    size = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* original = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]);
        if (original != nullptr && fileName == original)
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    }
    return nullptr;
}

// Splits a comma list, dropping blank tokens and tokens that cannot be ids.
juce::StringArray idList (const juce::String& text)
{
    // The blank test trims but the id test does not, so "a, b,,c" gives a and c: " b" keeps its
    // space and is refused.
    juce::StringArray out;
    for (auto& token : juce::StringArray::fromTokens (text, ",", ""))
        if (token.trim().isNotEmpty() && PkLibrary::isSafeId (token))
            out.add (token);
    return out;
}

juce::String str (const juce::var& v, const char* key) { return v.getProperty (key, {}).toString(); }
}

//==============================================================================
PkLibrary::PkLibrary() : pool (std::make_unique<pklib::DecodeThread>())
{
    // The state comes first: applyCatalog works on the installed sounds and the saved order and
    // then writes the state file, so applying a catalogue earlier would save empty lists over the
    // user's own.
    readState();

    juce::var builtIn;
    int size = 0;
    if (const char* data = findResource ("catalog.json", size))
    {
        builtIn = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        if (auto* list = builtIn["items"].getArray())
            for (auto& entry : *list)
            {
                const auto id = str (entry, "id");
                if (! (bool) entry.getProperty ("embedded", false) || ! isSafeId (id))
                    continue;
                int soundSize = 0;
                if (const char* sound = findResource (id + ".ogg", soundSize))
                {
                    // Both maps are filled together, and only for a sound that is really in the
                    // program, so loadSample finds bytes for each id that isBuiltIn accepts.
                    embedded[id] = { sound, soundSize };
                    builtInSha[id] = str (entry, "sha256");
                }
            }
    }

    // Only the newer of the built-in and the cached catalogue is applied: applying the
    // older one first would drop the user's order of the sounds only the newer one lists.
    const auto cachedFile = folder().getChildFile ("catalog.json");
    juce::var cached;
    juce::MemoryBlock cachedBytes;
    if (regularfile::read (cachedFile, maxCatalogBytes, cachedBytes))   // never a FIFO or a device
        cached = pkcatalog::parse (cachedBytes.getData(), cachedBytes.getSize(), pkcatalog::Source::cache);
    const auto builtInVersion = (juce::int64) builtIn.getProperty ("version", 0);
    pkcatalog::Contents cachedContents;
    // With a usable built-in list the cached file must carry a higher version: 9 against a
    // built-in 7 takes the cached one, 7 against 7 the built-in. Without such a list the cached
    // file is tried anyway and applyCatalog decides.
    const bool cachedNewer = builtIn["items"].isArray()
                                 ? pkcatalog::read (cached, cachedContents) && cachedContents.version > builtInVersion
                                 : true;
    if (! (cachedNewer && applyCatalog (cached)))
        applyCatalog (builtIn);
}

PkLibrary::~PkLibrary()
{
    cancelPendingUpdate();
    // Every request is cancelled first, so the threads wind down together rather than
    // one after another.
    if (fetch != nullptr)
        fetch->beginStop();
    for (auto& [group, job] : downloads)
        job->beginStop();
    // The threads are ended here, while the members they use still exist.
    fetch.reset();
    pool.reset();
    downloads.clear();
    // Sample callbacks still queued on the message thread now find a null weak reference and are
    // dropped.
    masterReference.clear();
}

juce::File PkLibrary::folder() { return paths::dataFolder().getChildFile ("PkLibrary"); }

bool PkLibrary::isSafeId (const juce::String& id) { return pkcatalog::isSafeId (id); }

bool PkLibrary::insideLibrary (const juce::File& f) { return paths::isInside (folder(), f); }

void PkLibrary::deleteInside (const juce::File& f)
{
    // The false means links are not followed. A path outside the library folder is silently left
    // alone.
    if (insideLibrary (f))
        f.deleteRecursively (false);
}

juce::String PkLibrary::takeStartupNotice()
{
    auto text = startupNotice;
    startupNotice = {};
    return text;
}

//==============================================================================
void PkLibrary::readState()
{
    const auto file = folder().getChildFile ("state.xml");
    if (! file.existsAsFile())
        return;
    // The state lists the user's sounds by id, a few hundred kilobytes at the most.
    constexpr juce::int64 maxStateBytes = 4 * 1024 * 1024;
    auto xml = xmlgate::parseFile (file, maxStateBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PkLibrary"))
    {
        const auto aside = paths::keepAsideBadFile (file);
        startupNotice = TRANS ("The sound library's settings could not be read. They were kept as %file% and the library starts afresh.")
                            .replace ("%file%", aside.getFileName());
        return;
    }
    // The first Hidden, Pinned and New elements count and later ones are ignored; for Installed
    // and Order a later element with the same id or group replaces the earlier one.
    bool hiddenRead = false, pinnedRead = false, newRead = false;
    for (auto* e : xml->getChildIterator())
    {
        const auto tag = e->getTagName();
        if (tag.equalsIgnoreCase ("Installed"))
        {
            Installed entry;
            entry.id = e->getStringAttribute ("id");
            entry.name = e->getStringAttribute ("name");
            entry.group = e->getStringAttribute ("group");
            entry.sha256 = e->getStringAttribute ("sha256");
            entry.seconds = e->getDoubleAttribute ("seconds", 0.0);
            // A sound whose file has gone does not count as installed, so packsFor can ask for its
            // pack again.
            if (isSafeId (entry.id) && (entry.group.isEmpty() || isSafeId (entry.group)) && itemFile (entry.id).existsAsFile())
                installed[entry.id] = entry;
        }
        else if (tag.equalsIgnoreCase ("Hidden") && ! hiddenRead)
            hidden = idList (e->getAllSubText()), hiddenRead = true;
        else if (tag.equalsIgnoreCase ("Pinned") && ! pinnedRead)
            pinned = idList (e->getAllSubText()), pinnedRead = true;
        else if (tag.equalsIgnoreCase ("New") && ! newRead)
            newIds = idList (e->getAllSubText()), newRead = true;
        else if (tag.equalsIgnoreCase ("Order") && isSafeId (e->getStringAttribute ("group")))
            order[e->getStringAttribute ("group")] = idList (e->getAllSubText());
    }
}

// Writes the whole state afresh from memory. The pack of an installed sound is not stored, so an
// entry read back has an empty one, which isCurrent takes as nothing newer to fetch.
void PkLibrary::saveState() const
{
    juce::XmlElement root ("PkLibrary");
    for (auto& [id, entry] : installed)
    {
        auto* e = root.createNewChildElement ("Installed");
        e->setAttribute ("id", entry.id);
        e->setAttribute ("name", entry.name);
        e->setAttribute ("group", entry.group);
        e->setAttribute ("sha256", entry.sha256);
        e->setAttribute ("seconds", entry.seconds);
    }
    root.createNewChildElement ("Hidden")->addTextElement (hidden.joinIntoString (","));
    root.createNewChildElement ("Pinned")->addTextElement (pinned.joinIntoString (","));
    root.createNewChildElement ("New")->addTextElement (newIds.joinIntoString (","));
    for (auto& [group, ids] : order)
    {
        auto* e = root.createNewChildElement ("Order");
        e->setAttribute ("group", group);
        e->addTextElement (ids.joinIntoString (","));
    }
    paths::replaceFileAtomically (folder().getChildFile ("state.xml"), root.toString());
}

//==============================================================================
bool PkLibrary::applyCatalog (const juce::var& catalogue)
{
    pkcatalog::Contents contents;
    // An equal or lower version changes nothing. catalogVersion starts at -1, so a first catalogue
    // is accepted from version 0 on.
    if (! pkcatalog::read (catalogue, contents) || contents.version <= catalogVersion)
        return false;

    // Replacing the vectors invalidates the pointers that findItem, getItems and packsFor gave out
    // earlier.
    catalogVersion = contents.version;
    baseUrl = contents.baseUrl;
    groups = std::move (contents.groups);
    packs = std::move (contents.packs);
    items = std::move (contents.items);

    // A downloaded sound that the new catalogue no longer lists stays in the library while its
    // group exists: it joins items from its installed record. This has to come before syncOrder,
    // which drops ids that have no item.
    for (auto& [id, entry] : installed)
    {
        const bool listed = findItem (id) != nullptr;
        const bool groupExists = std::any_of (groups.begin(), groups.end(), [&] (const Group& g) { return g.id == entry.group; });
        if (! listed && groupExists)
            items.push_back (entry);
    }
    for (auto& g : groups)
        syncOrder (g.id);
    saveState();
    return true;
}

const PkLibrary::Item* PkLibrary::findItem (const juce::String& id) const
{
    for (auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

juce::StringArray PkLibrary::getOrder (const juce::String& group) const
{
    auto it = order.find (group);
    return it != order.end() ? it->second : juce::StringArray();
}

void PkLibrary::syncOrder (const juce::String& group)
{
    // Ids still in the group keep their saved places, once each; sounds not yet in the order go to
    // the end in catalogue order. A saved "b,x,a" with a, b and c listed becomes "b,a,c".
    juce::StringArray list;
    for (auto& id : getOrder (group))
        if (auto* item = findItem (id); item != nullptr && item->group == group)
            list.addIfNotAlreadyThere (id);
    for (auto& item : items)
        if (item.group == group)
            list.addIfNotAlreadyThere (item.id);
    order[group] = list;
}

// Walks the order twice, pinned sounds first, keeping the user's order in both passes: a, b, c, d
// with c pinned comes out as c, a, b, d. The pointers lead into items and last only until items
// changes. A group without an order gives an empty list.
std::vector<const PkLibrary::Item*> PkLibrary::getItems (const juce::String& group, bool includeHidden) const
{
    std::vector<const Item*> out;
    auto it = order.find (group);
    if (it == order.end())
        return out;
    for (bool pinnedPass : { true, false })
        for (auto& id : it->second)
        {
            if (isPinned (id) != pinnedPass || (! includeHidden && isHidden (id)))
                continue;
            if (auto* item = findItem (id))
                out.push_back (item);
        }
    return out;
}

int PkLibrary::hiddenCount (const juce::String& group) const
{
    int n = 0;
    for (auto& id : hidden)
        if (auto* item = findItem (id); item != nullptr && item->group == group)
            ++n;
    return n;
}

juce::File PkLibrary::itemFile (const juce::String& id) const
{
    return folder().getChildFile ("items").getChildFile (id + ".ogg");
}

//==============================================================================
bool PkLibrary::isCurrent (const Item& item) const
{
    // A built-in or installed sound is current when its digest equals the one the item lists. An
    // item without a pack has nowhere to get a newer sound from, so any copy will do.
    if (auto it = builtInSha.find (item.id); it != builtInSha.end() && (it->second == item.sha256 || item.pack.isEmpty()))
        return true;
    if (auto it = installed.find (item.id); it != installed.end())
        return it->second.sha256 == item.sha256 || item.pack.isEmpty();
    return false;
}

bool PkLibrary::isBuiltIn (const juce::String& id) const
{
    auto builtIn = builtInSha.find (id);
    if (builtIn == builtInSha.end())
        return false;
    auto* item = findItem (id);
    auto inst = installed.find (id);
    // A true result makes loadSample play the embedded bytes. With digest A embedded and B in the
    // catalogue, an installed B gives false and the downloaded file is played, while an installed
    // A still gives true.
    const bool newerInstalled = item != nullptr && item->sha256 != builtIn->second && inst != installed.end()
                                && inst->second.sha256 == item->sha256;
    return ! newerInstalled;
}

bool PkLibrary::isAvailable (const juce::String& id) const
{
    return embedded.count (id) > 0 || (isSafeId (id) && itemFile (id).existsAsFile());
}

std::vector<const PkLibrary::Pack*> PkLibrary::packsFor (const juce::String& group) const
{
    std::vector<const Pack*> out;
    // Hidden sounds do not call for a download by themselves. Comparing addresses lists a pack
    // once, however many sounds need it; the pointers last until the next catalogue is applied.
    for (auto* item : getItems (group, false))
    {
        if (isCurrent (*item) || item->pack.isEmpty())
            continue;
        for (auto& pack : packs)
            if (pack.id == item->pack && std::find (out.begin(), out.end(), &pack) == out.end())
                out.push_back (&pack);
    }
    return out;
}

//==============================================================================
void PkLibrary::setHidden (const juce::String& id, bool hide)
{
    if (hide == isHidden (id))
        return;
    if (hide)
        hidden.add (id);
    else
        hidden.removeString (id);
    saveState();
    sendChangeMessage();
}

void PkLibrary::showAllHidden (const juce::String& group)
{
    juce::StringArray kept;
    for (auto& id : hidden)
        if (auto* item = findItem (id); item != nullptr && item->group != group)
            kept.add (id);
    hidden = kept;
    saveState();
    sendChangeMessage();
}

void PkLibrary::setPinned (const juce::String& id, bool pin)
{
    if (pin == isPinned (id))
        return;
    // Unpinning leaves the sound where it stands in the order. Pinning moves it to the start,
    // ahead of earlier pins, and leaves the saving and the change message to moveToStart.
    if (! pin)
    {
        pinned.removeString (id);
        saveState();
        sendChangeMessage();
        return;
    }
    pinned.add (id);
    moveToStart (id);
}

void PkLibrary::moveItem (const juce::String& id, int delta)
{
    auto* item = findItem (id);
    if (item == nullptr || delta == 0)
        return;
    auto& list = order[item->group];
    const int e = list.indexOf (id);
    if (e < 0)
        return;
    // Only the sign of delta counts. The sound moves past the nearest neighbour that is visible
    // and pinned or unpinned like itself, because passing any other would change nothing in the
    // list getItems gives. With a, a hidden h and b, moving b up finds index 0 and gives b, a, h.
    const int s = delta < 0 ? -1 : 1;
    const bool movedPinned = isPinned (id);
    int target = -1;
    for (int h = e + s; h >= 0 && h < list.size(); h += s)
    {
        if (isHidden (list[h]) || isPinned (list[h]) != movedPinned)
            continue;
        target = h;
        break;
    }
    // No such neighbour: the sound is already at the end of its pinned or unpinned part.
    if (target < 0)
        return;
    list.move (e, target);
    saveState();
    sendChangeMessage();
}

void PkLibrary::moveToStart (const juce::String& id)
{
    auto* item = findItem (id);
    if (item == nullptr)
        return;
    auto& list = order[item->group];
    const int i = list.indexOf (id);
    if (i > 0)
        list.move (i, 0);
    // Saved even when the sound was first already, since setPinned relies on this to store a new
    // pin.
    saveState();
    sendChangeMessage();
}

void PkLibrary::markSeen (const juce::String& id)
{
    if (! newIds.contains (id))
        return;
    newIds.removeString (id);
    saveState();
    sendChangeMessage();
}

void PkLibrary::removeDownloaded (const juce::String& group)
{
    // Erasing the job stops its thread and takes it out of handleAsyncUpdate's reach, so a running
    // download cannot install the group again afterwards.
    if (downloads.erase (group) > 0)
        sendChangeMessage();
    for (auto it = installed.begin(); it != installed.end();)
    {
        if (it->second.group == group)
        {
            deleteInside (itemFile (it->first));
            newIds.removeString (it->first);
            it = installed.erase (it);
        }
        else
            ++it;
    }
    // Sounds listed only through their installed record have neither a pack nor embedded bytes, so
    // with the file gone nothing could play or fetch them. Items with a pack stay listed and can
    // be downloaded again.
    items.erase (std::remove_if (items.begin(), items.end(), [this] (const Item& i)
                                 { return i.pack.isEmpty() && embedded.count (i.id) == 0 && installed.count (i.id) == 0; }),
                 items.end());
    downloadErrors.erase (group);
    // Runs after the items are erased, so that the order loses them too.
    syncOrder (group);
    saveState();
    sendChangeMessage();
}

bool PkLibrary::hasInstalled (const juce::String& group) const
{
    for (auto& [id, entry] : installed)
        if (entry.group == group)
            return true;
    return false;
}
