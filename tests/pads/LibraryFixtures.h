/*
 * Builds the JSON catalogues that the library tests apply or serve, together with the sounds that
 * go into their packs. A PackSpec describes one pack, and catalogue() turns a list of them into
 * pack and item entries whose size and digest come from the zip unless the spec overrides them.
 * Sounds and digests come from the encoder helpers in PadFixtures.h.
 */
#pragma once
// Sound library fixtures: catalogues and packs made in the test.
#include "PadFixtures.h"

namespace padtest
{
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // The var takes a counted reference to the new object, so the object is freed with the last
    // var that holds it.
    auto* o = new juce::DynamicObject();
    for (auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

inline juce::var list (std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (auto& i : items)
        a.add (i);
    return a;
}

struct PackSpec
{
    PackSpec (juce::String i, juce::String g, juce::StringArray ids, juce::MemoryBlock z, juce::int64 b = -1, juce::String s = {})
        : id (i), group (g), items (ids), zip (z), bytes (b), sha (s)
    {
    }
    juce::String id, group;
    juce::StringArray items;
    juce::MemoryBlock zip;
    juce::int64 bytes = -1;    // -1: the zip's size
    juce::String sha;          // empty: the zip's digest
};

// Test catalogues are newer than the built-in one: their versions count from here.
constexpr juce::int64 v0 = 2000000000;

// A catalogue of group "sfx" (embedded, one item), "music" and "meme", with packs.
inline juce::var catalogue (juce::int64 version, const juce::String& baseUrl, const std::vector<PackSpec>& packs,
                     const juce::String& itemSha = "v1")
{
    juce::Array<juce::var> packList, itemList;
    itemList.add (object ({ { "id", "clap" }, { "name", "CLAP" }, { "group", "sfx" }, { "sha256", "s" }, { "seconds", 1.0 } }));
    for (auto& p : packs)
    {
        juce::Array<juce::var> ids;
        for (auto& id : p.items)
        {
            ids.add (id);
            // The item's digest is itemSha followed by its id, such as "v1song-a". Another itemSha
            // makes an installed sound count as outdated without changing its id.
            itemList.add (object ({ { "id", id }, { "name", id.toUpperCase() }, { "group", p.group },
                                    { "sha256", itemSha + id }, { "pack", p.id }, { "seconds", 2.5 } }));
        }
        // A spec can declare a digest or size that its zip does not have, which is how tests
        // describe damaged or oversized packs.
        packList.add (object ({ { "id", p.id }, { "group", p.group }, { "key", "packs/" + p.id + ".zip" },
                                { "sha256", p.sha.isNotEmpty() ? p.sha : sha256Of (p.zip) },
                                { "bytes", p.bytes >= 0 ? p.bytes : (juce::int64) p.zip.getSize() }, { "items", ids } }));
    }
    // Version 10 becomes 2000000010, which is above the built-in catalogue's.
    return object ({ { "version", v0 + version }, { "baseUrl", baseUrl },
                     { "groups", list ({ object ({ { "id", "sfx" }, { "name", "Sound effects" }, { "embedded", true } }),
                                         object ({ { "id", "music" }, { "name", "PK music" } }),
                                         object ({ { "id", "meme" }, { "name", "Memes & quotes" } }) }) },
                     { "packs", packList }, { "items", itemList } });
}

inline juce::MemoryBlock soundBytes (double hz)
{
    // 22050 frames at 44100 Hz make half a second of mono sound.
    return encode ("ogg", 44100.0, 1, 22050, tone (hz, 44100.0));
}

}
