// Sheets of the Livestream camera: the drawn mask as the output compositor (960 wide)
// and the mask editor's preview (384 wide) rasterise it, over a stand-in camera picture
// whose top is marked, so that soft edges and the picture's orientation can be checked.
#include "SheetKit.h"
#include "camera/DrawnMask.h"
#include "camera/SceneFixtures.h"
#include "ui/Theme.h"

namespace
{
// A camera picture stand-in: a sky-to-floor gradient with its top and bottom named.
juce::Image cameraStandIn (int w, int h)
{
    juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff60a5fa), 0, 0, juce::Colour (0xfff59e0b), 0, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    for (int x = 0; x < w; x += w / 12)
        g.drawVerticalLine (x, 0.0f, (float) h);
    for (int y = 0; y < h; y += h / 8)
        g.drawHorizontalLine (y, 0.0f, (float) w);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ((float) h / 14.0f, juce::Font::bold));
    g.drawText ("TOP", 0, 4, w, h / 10, juce::Justification::centred);
    g.drawText ("BOTTOM", 0, h - h / 10 - 4, w, h / 10, juce::Justification::centred);
    return picture;
}

// The camera picture where the mask keeps it, over a checkerboard where it is cut away.
juce::Image masked (const zvcam::MaskSettings& mask, int w, int h, const StudioThemePalette& palette)
{
    const auto raster = zvcam::rasteriseMask (mask, w, h);
    juce::Image alpha (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData bits (alpha, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            std::copy_n (raster.pixels.data() + (size_t) y * (size_t) w, w, bits.getLinePointer (y));
    }
    juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    const auto light = palette.dark ? juce::Colour (0xff2a2f3a) : juce::Colour (0xffffffff);
    const auto dark = palette.dark ? juce::Colour (0xff1c2029) : juce::Colour (0xffd9dee7);
    g.fillCheckerBoard (picture.getBounds().toFloat(), 12.0f, 12.0f, light, dark);
    g.saveState();
    g.reduceClipRegion (alpha, {});
    g.drawImageAt (cameraStandIn (w, h), 0, 0);
    g.restoreState();
    g.setColour (palette.cardBorder);
    g.drawRect (picture.getBounds(), 1);
    return picture;
}
}

namespace gallery
{
void renderCameraSheets (const juce::File& outputFolder)
{
    using camerafixtures::singerMask;
    const struct
    {
        const char* caption;
        zvcam::MaskSettings mask;
    } cases[] = {
        { "keep area, feather 8", singerMask (8.0f, 0.0f, false, false) },
        { "keep area with a hole, feather 8", singerMask (8.0f, 0.0f, false, true) },
        { "hole, expand +20", singerMask (8.0f, 20.0f, false, true) },
        { "hole, expand -20", singerMask (8.0f, -20.0f, false, true) },
        { "hole, feather 0", singerMask (0.0f, 0.0f, false, true) },
        { "hole, feather 200", singerMask (200.0f, 0.0f, false, true) },
        { "hole, feather 8, inverted", singerMask (8.0f, 0.0f, true, true) },
    };
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (const auto& c : cases)
        {
            // The preview (384 x 216) beside the compositor's raster (960 x 540).
            const auto preview = masked (c.mask, 384, 216, preset.palette);
            const auto output = masked (c.mask, 960, 540, preset.palette);
            juce::Image pair (juce::Image::ARGB, 384 + 24 + 960, 540, true, juce::SoftwareImageType());
            juce::Graphics g (pair);
            g.drawImageAt (preview, 0, 0);
            g.drawImageAt (output, 384 + 24, 0);
            shots.push_back ({ juce::String (c.caption) + " (384 and 960 wide)", pair });
        }
        writeCaptionedSheet (shots, preset.palette, "Drawn mask", outputFolder.getChildFile (juce::String ("camera_mask_") + preset.key + ".png"));
    }
}
}
