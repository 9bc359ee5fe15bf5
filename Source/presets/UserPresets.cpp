/*
 * Keeps the user's named presets in one JSON file. Each change reads the whole list with load,
 * edits it in memory and writes it back with save, so nothing is cached between calls. Names are
 * compared without regard to case, and load keeps the first of two equal ones. When storefiles
 * refuses a file for now, load gives an empty list, but save is refused too, so the stored presets
 * are not overwritten.
 */
#include "presets/UserPresets.h"
#include "core/Paths.h"
#include "presets/StoreFiles.h"
#include "presets/VoiceProfiles.h"

namespace userpresets
{
namespace
{
int indexOf (const std::vector<Preset>& list, const juce::String& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}
}

juce::File defaultFile() { return paths::dataFolder().getChildFile ("user_presets.json"); }

juce::String cleanName (const juce::String& name)
{
    // The same rule as singer names.
    return voiceprofiles::cleanName (name);
}

std::vector<Preset> load (const juce::File& file)
{
    std::vector<Preset> list;
    const auto root = storefiles::read (file, [] (const juce::var& v)
    {
        return jsontext::isObject (v) && v.getProperty ("presets", {}).isArray();
    });
    const auto* presets = root.getProperty ("presets", {}).getArray();
    if (presets == nullptr)
        return list;

    for (const auto& item : *presets)
    {
        Preset p;
        p.name = cleanName (item.getProperty ("name", {}).toString());
        if (p.name.isEmpty() || indexOf (list, p.name) >= 0)
            continue;
        if (auto* values = item.getProperty ("values", {}).getDynamicObject())
        {
            const auto& props = values->getProperties();
            for (int i = 0; i < props.size(); ++i)
            {
                const auto& v = props.getValueAt (i);
                // Booleans become 0 or 1 and numbers are rounded to float precision; other types
                // are left out, and so are gone from the file after the next save.
                if (jsontext::isNumber (v) || v.isBool())
                    p.values.set (props.getName (i), (double) (float) (double) v);
            }
        }
        list.push_back (std::move (p));
    }
    return list;
}

bool save (const std::vector<Preset>& presets, const juce::File& file)
{
    juce::Array<juce::var> items;
    for (const auto& p : presets)
    {
        // The plain pointers need no delete: each object is owned by reference count once a
        // juce::var wraps it.
        auto* values = new juce::DynamicObject();
        for (int i = 0; i < p.values.size(); ++i)
            values->setProperty (p.values.getName (i), p.values.getValueAt (i));
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", p.name);
        o->setProperty ("values", juce::var (values));
        items.add (juce::var (o));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("presets", items);
    return storefiles::write (file, juce::var (root));
}

bool store (const Preset& preset, const juce::File& file)
{
    const auto name = cleanName (preset.name);
    if (name.isEmpty())
        return false;
    auto list = load (file);
    // A stored preset with the same name keeps its place in the list but takes the new spelling
    // and the new values.
    const int found = indexOf (list, name);
    if (found >= 0)
        list[(size_t) found] = { name, preset.values };
    else
        list.push_back ({ name, preset.values });
    return save (list, file);
}

bool rename (const juce::String& oldName, const juce::String& newName, const juce::File& file)
{
    const auto name = cleanName (newName);
    auto list = load (file);
    const int found = indexOf (list, oldName);
    if (found < 0 || name.isEmpty())
        return false;
    const int other = indexOf (list, name);
    // other equals found when just the case changes, so "pop" can be renamed to "Pop".
    if (other >= 0 && other != found)
        return false;
    list[(size_t) found].name = name;
    return save (list, file);
}

bool renameReplacing (const juce::String& oldName, const juce::String& newName, const juce::File& file)
{
    const auto name = cleanName (newName);
    auto list = load (file);
    int found = indexOf (list, oldName);
    if (found < 0 || name.isEmpty())
        return false;
    const int other = indexOf (list, name);
    if (other >= 0 && other != found)
    {
        list.erase (list.begin() + other);
        // Erasing moves the later entries down by one: with found 3 and other 1, the preset to
        // rename is now at 2.
        if (other < found)
            --found;
    }
    list[(size_t) found].name = name;
    return save (list, file);
}

bool remove (const juce::String& name, const juce::File& file)
{
    auto list = load (file);
    const int found = indexOf (list, name);
    // An unknown name returns false without writing the file.
    if (found < 0)
        return false;
    list.erase (list.begin() + found);
    return save (list, file);
}
}
