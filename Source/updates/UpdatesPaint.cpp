/*
 * Pure helpers without shared state: colour arithmetic on 8-bit channels, and text measures for
 * layout.
 */
#include "updates/UpdatesPaint.h"
#include "ui/Theme.h"
#include <algorithm>
#include <cmath>

namespace updatespaint
{
juce::Colour brighten (juce::Colour c, float amount)
{
    // Moves the channel towards 255 without passing it for amounts from 0 up: 100 with 0.2 gives
    // 255 - 155 / 1.2, rounded to 126.
    auto channel = [amount] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / (1.0f + amount)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour scaled (juce::Colour c, float factor)
{
    // The limit matters for factors above 1, where the cast to 8 bits would otherwise wrap around.
    auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v * factor)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

float perceivedBrightness (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour popoverAccent (const StudioThemePalette& p)
{
    return perceivedBrightness (p.popupBg) < 0.5f ? p.hue.amber : p.cautionDeep;
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String shortSize (juce::int64 bytes)
{
    // Whole division drops the rest, so 500 bytes would show 0 without the minimum of 1.
    if (bytes < 1048576)
        return juce::String (std::max<juce::int64> (1, bytes / 1024)) + " KB";
    return juce::String (juce::roundToInt ((double) bytes / 1048576.0)) + " MB";
}
}
