// Time of the drawn mask's raster at the output compositor's size (960 x 540) with the
// softest feather (200: six box passes of radius 50), for a singer's outline with a
// hole; the compositor rasterises again only when the mask or the size changes.
#include "Bench.h"
#include "camera/DrawnMask.h"
#include "camera/SceneFixtures.h"

namespace
{
bench::Result rasterise (double)
{
    const auto mask = camerafixtures::singerMask (200.0f, 20.0f, false, true);
    const auto sharp = camerafixtures::singerMask (0.0f, 0.0f, false, true);
    bench::timeCalls ("rasteriseMask 960 x 540, feather 0", 50, [&] { juce::ignoreUnused (zvcam::rasteriseMask (sharp, 960, 540)); });
    bench::timeCalls ("maskKey of the same mask", 2000, [&] { juce::ignoreUnused (zvcam::maskKey (mask, 960, 540)); });
    return bench::timeCalls ("rasteriseMask 960 x 540, feather 200", 50, [&] { juce::ignoreUnused (zvcam::rasteriseMask (mask, 960, 540)); });
}
}

ZORVA_BENCH ("Camera/rasteriseMask", { 0.0 }, rasterise);
