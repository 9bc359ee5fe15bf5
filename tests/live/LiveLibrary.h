#pragma once
// The scene library a live context meets in these tests: the library fixtures' site, with
// only the sticker in the basic pack, so the pack that a first start fetches never races
// a background the test picks.
#include "camera/LibraryFixtures.h"

namespace livetest
{
inline juce::var catalogue (const librarytest::Site& site, juce::int64 version)
{
    using librarytest::item;
    return librarytest::catalogue (version, site.baseUrl(),
                                   { item ("bg.beach", { { "portrait", &site.portrait }, { "landscape", &site.landscape } }, &site.bgThumb),
                                     item ("fg.heart", { { "image", &site.heart } }, &site.heartThumb, true, true) });
}
}
