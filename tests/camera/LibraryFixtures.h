#pragma once
// Scene library fixtures: a small catalogue made in the test (a background in both
// orientations, a sticker, thumbnails), its files served by a local server, and a
// counter of the library's change messages.
#include <gtest/gtest.h>
#include "camera/CameraLibrary.h"
#include "core/compat/JsonText.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
#include <juce_cryptography/juce_cryptography.h>

namespace librarytest
{
using zvcam::CameraLibrary;
using zvcam::Orientation;
using Answer = zorvatest::LocalHttpServer::Answer;

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* o = new juce::DynamicObject();
    for (auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

// A file of the library: its key below baseUrl and its bytes.
struct Asset
{
    juce::String key;
    juce::MemoryBlock bytes;
    juce::String sha() const { return juce::SHA256 (bytes).toHexString(); }
    juce::var media() const { return object ({ { "key", key }, { "sha256", sha() }, { "bytes", (juce::int64) bytes.getSize() } }); }
};

inline Asset asset (const juce::String& key, int size, int seed)
{
    Asset a { key, {} };
    juce::Random random (seed);
    for (int i = 0; i < size; ++i)
    {
        const auto b = (char) random.nextInt (256);
        a.bytes.append (&b, 1);
    }
    return a;
}

// An item of the catalogue; variants by name.
inline juce::var item (const juce::String& id, std::initializer_list<std::pair<const char*, const Asset*>> variants,
                       const Asset* thumb = nullptr, bool sticker = false, bool basic = false)
{
    auto* v = new juce::DynamicObject();
    for (auto& [name, a] : variants)
        v->setProperty (name, a->media());
    auto result = object ({ { "id", id }, { "name", id.toUpperCase() }, { "group", "g" }, { "variants", juce::var (v) } });
    auto* o = result.getDynamicObject();
    if (thumb != nullptr)
        o->setProperty ("thumb", thumb->media());
    if (sticker)
        o->setProperty ("kind", "sticker");
    if (basic)
        o->setProperty ("basic", true);
    return result;
}

inline juce::var catalogue (juce::int64 version, const juce::String& baseUrl, juce::Array<juce::var> items)
{
    return object ({ { "version", version }, { "baseUrl", baseUrl },
                     { "groups", juce::Array<juce::var> { object ({ { "id", "g" }, { "name", "Backgrounds" } }) } },
                     { "items", items } });
}

inline juce::String json (const juce::var& v) { return jsontext::write (v, jsontext::Layout::singleLine); }

inline Answer body (const juce::MemoryBlock& bytes)
{
    Answer a;
    a.body = bytes;
    return a;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// The small catalogue of a new user's first start: a background in both orientations,
// a sticker, and a thumbnail for each, served below "/media/".
struct Site
{
    Site()
    {
        for (auto* a : { &portrait, &landscape, &bgThumb, &heart, &heartThumb })
            server.answer ("/media/" + a->key, body (a->bytes));
    }

    juce::String baseUrl() const { return server.base() + "/media/"; }
    juce::var catalogue (juce::int64 version) const
    {
        return librarytest::catalogue (version, baseUrl(),
                                       { item ("bg.beach", { { "portrait", &portrait }, { "landscape", &landscape } }, &bgThumb),
                                         item ("fg.heart", { { "image", &heart } }, &heartThumb, true) });
    }
    // Serves the catalogue at the library's address.
    void publish (const juce::var& c) { server.answer ("/api/v1/public/camera-library", 200, json (c)); }

    // The media paths the server was asked for.
    juce::StringArray mediaRequests() const
    {
        juce::StringArray out;
        for (auto& path : server.requests())
            if (path.startsWith ("/media/"))
                out.add (path.fromFirstOccurrenceOf ("/media/", false, false));
        return out;
    }

    zorvatest::LocalHttpServer server { true };
    Asset portrait = asset ("bg/beach-portrait.mp4", 70000, 1);
    Asset landscape = asset ("bg/beach-landscape.MP4", 60000, 2);
    Asset bgThumb = asset ("bg/beach.jpg", 3000, 3);
    Asset heart = asset ("fg/heart.png", 5000, 4);
    Asset heartThumb = asset ("fg/heart-thumb.png", 900, 5);
};

// The files below a folder, as paths relative to it, sorted.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray out;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        out.add (f.getRelativePathFrom (folder));
    out.sort (false);
    return out;
}
}
