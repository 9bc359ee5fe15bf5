#pragma once
// Colour and text measures the update dialog, the update card and the bell list share.
#include <juce_graphics/juce_graphics.h>

struct StudioThemePalette;

namespace updatespaint
{
// Each channel c becomes 255 - (255 - c) / (1 + amount); alpha stays.
juce::Colour brighten (juce::Colour colour, float amount);
// Each channel multiplied by the factor.
juce::Colour scaled (juce::Colour colour, float factor);

// The perceived brightness of a colour, 0 to 1: sqrt (0.241 r² + 0.691 g² + 0.068 b²).
float perceivedBrightness (juce::Colour colour);

// The card's accent: hue.amber on a dark popover background, cautionDeep on a light one.
juce::Colour popoverAccent (const StudioThemePalette& palette);

// The width of the text's glyph bounds in the font.
float textWidth (const juce::Font& font, const juce::String& text);

// The size text of a package: "<n> KB" below 1 MiB (at least 1), else "<n> MB" rounded.
juce::String shortSize (juce::int64 bytes);
}
