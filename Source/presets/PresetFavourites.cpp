/*
 * Keeps the starred presets as a list of ids in a JSON file, which is the only state these
 * functions share. Each change loads the whole list, edits it and writes it back, so it builds on
 * what the file holds at that moment. Loading also cleans the list, and the edits rely on an id
 * occurring once at most.
 */
#include "presets/PresetFavourites.h"
#include "core/Paths.h"
#include "presets/StoreFiles.h"

namespace presetfavs
{
juce::File defaultFile() { return paths::dataFolder().getChildFile ("preset_favorites.json"); }

juce::StringArray load (const juce::File& file)
{
    juce::StringArray ids;
    const auto root = storefiles::read (file, [] (const juce::var& v)
    {
        return jsontext::isObject (v) && v.getProperty ("favorites", {}).isArray();
    });
    if (const auto* list = root.getProperty ("favorites", {}).getArray())
        for (const auto& item : *list)
        {
            // Trimmed before comparing; of "user:Ann" and "USER:ann" the first keeps its place and
            // spelling.
            const auto id = item.toString().trim();
            if (id.isNotEmpty() && ! ids.contains (id, true))
                ids.add (id);
        }
    return ids;
}

bool save (const juce::StringArray& ids, const juce::File& file)
{
    juce::Array<juce::var> list;
    for (const auto& id : ids)
        list.add (id);
    // The var made below takes over this reference-counted object, so nothing deletes it here.
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("favorites", list);
    return storefiles::write (file, juce::var (root));
}

bool toggle (const juce::String& id, const juce::File& file)
{
    auto ids = load (file);
    const int found = ids.indexOf (id, true);
    const bool starred = found < 0;
    if (starred)
        ids.add (id);
    else
        ids.remove (found);
    save (ids, file);
    return starred;
}

bool renameUser (const juce::String& oldName, const juce::String& newName, const juce::File& file)
{
    auto ids = load (file);
    const int found = ids.indexOf ("user:" + oldName, true);
    if (found < 0)
        return false;
    // Removed before the check, since a rename from "ann" to "Ann" would otherwise match its own
    // old entry and lose the star. The new id takes the old position; if it is already starred,
    // that star stays where it is.
    ids.remove (found);
    if (! ids.contains ("user:" + newName, true))
        ids.insert (found, "user:" + newName);
    return save (ids, file);
}

bool removeUser (const juce::String& name, const juce::File& file)
{
    auto ids = load (file);
    const int found = ids.indexOf ("user:" + name, true);
    if (found < 0)
        return false;
    // One removal is enough because load drops repeats.
    ids.remove (found);
    return save (ids, file);
}
}
