#pragma once
// A scene's drawn mask as an 8-bit coverage picture (255: the camera shows, 0: cut
// away) of any size, and a short key that changes whenever that picture would, so a
// caller draws again only when needed.
#include "camera/Scene.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

namespace zvcam
{
struct MaskImage
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;   // width x height, row 0 at the top, no padding
};

// "<w>x<h>|<feather>|<expand>|<invert>" then "|+" or "|-" and "x,y;" per point for each
// shape. Numbers have at most 6 significant digits and "." whatever the locale.
juce::String maskKey (const MaskSettings& mask, int width, int height);

// Keep areas painted, holes cleared, grown or shrunk by the expand amount, then
// feathered and inverted. A width or height of 0 or less gives an empty image.
MaskImage rasteriseMask (const MaskSettings& mask, int width, int height);

namespace maskdetail
{
// The soft edge (three rounds of a horizontal and a vertical box blur) and the
// inversion, in place.
void featherAndInvert (MaskImage& image, const MaskSettings& mask);
}
}
