/*
 * Converts between the Store struct and its JSON file and builds the short texts shown for singers
 * and their note ranges. load skips entries that fail its checks and settles on a main singer, so
 * a caller gets unique ids and a main id that is empty just when the list is. save writes what it
 * is given without repeating those checks, so an unusable entry drops out at the next load. Ranges
 * pass through rangeFrom on the way in and rangeVar on the way out.
 */
#include "presets/VoiceProfiles.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "presets/StoreFiles.h"

#include <cmath>

namespace voiceprofiles
{
namespace
{
// A value that is not an object leaves the Range at its own defaults, and a missing key reads as
// 0; load then decides through usable() whether the singer is kept.
vocaldsp::voicerange::Range rangeFrom (const juce::var& v)
{
    vocaldsp::voicerange::Range r;
    if (v.isObject())
    {
        r.low = (float) (double) v.getProperty ("low", 0.0);
        r.high = (float) (double) v.getProperty ("high", 0.0);
    }
    return r;
}

// Keeps the file short: 52.347 becomes 5234.7, then 5235, and is stored as 52.35.
double twoPlaces (float x)
{
    return std::nearbyint ((double) x * 100.0) / 100.0;
}

juce::var rangeVar (vocaldsp::voicerange::Range r)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("low", twoPlaces (r.low));
    o->setProperty ("high", twoPlaces (r.high));
    return juce::var (o);
}
}

juce::File defaultFile() { return paths::dataFolder().getChildFile ("voice_profiles.json"); }

juce::String cleanName (const juce::String& name)
{
    auto s = name.replaceCharacters ("\r\n\t", "   ").trim();
    // One pass does not collapse a long run: four spaces become two, and the next pass makes them
    // one.
    while (s.contains ("  "))
        s = s.replace ("  ", " ");
    // The cut at 24 characters can fall just after a space, hence the second trim.
    return s.substring (0, 24).trimEnd();
}

Store load (const juce::File& file, juce::File* keptAside)
{
    // A file that cannot be read is kept aside, so that the next save does not
    // replace singers we could not read, and goes on the list the user is told of.
    Store store;
    const auto root = storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); }, keptAside);

    if (const auto* list = root.getProperty ("singers", {}).getArray())
    {
        for (const auto& item : *list)
        {
            Profile p;
            p.id = item.getProperty ("id", {}).toString().trim();
            p.name = cleanName (item.getProperty ("name", {}).toString());
            p.range = rangeFrom (item.getProperty ("range", {}));
            p.comfort = rangeFrom (item.getProperty ("comfort", {}));
            p.measured = (juce::int64) item.getProperty ("measured", 0);
            if (p.id.isEmpty() || p.name.isEmpty() || ! p.range.usable() || ! p.comfort.usable())
                continue;
            bool seen = false;
            for (const auto& other : store.singers)
                seen = seen || other.id == p.id;
            if (! seen)
                store.singers.push_back (p);
        }
    }

    const auto main = root.getProperty ("main", {}).toString();
    // The first singer stands in until the stored id is found among the singers that were kept.
    store.main = store.singers.empty() ? juce::String() : store.singers.front().id;
    for (const auto& p : store.singers)
        if (p.id == main)
            store.main = main;
    return store;
}

bool save (const Store& store, const juce::File& file)
{
    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("version", 1);
    root->setProperty ("main", store.main);
    juce::Array<juce::var> list;
    for (const auto& p : store.singers)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", p.id);
        o->setProperty ("name", p.name);
        o->setProperty ("range", rangeVar (p.range));
        o->setProperty ("comfort", rangeVar (p.comfort));
        o->setProperty ("measured", p.measured);
        list.add (juce::var (o));
    }
    root->setProperty ("singers", list);

    return storefiles::write (file, rootVar);
}

juce::String noteName (float note)
{
    return notenames::withOctave (note);
}

juce::String rangeText (vocaldsp::voicerange::Range range)
{
    return noteName (range.low) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 ")) + noteName (range.high);
}
}
