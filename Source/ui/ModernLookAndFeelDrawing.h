#pragma once
// Small drawing helpers shared by the look and feel's control and menu painting.
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>

namespace lafdraw
{
// The colour with its alpha multiplied by k, rounded and capped at 255.
inline juce::Colour alphaTimes (juce::Colour c, float k)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * k)));
}

inline juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// Width of the glyph bounds of a text in the font, rounded up to a whole pixel.
inline int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

inline juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
}
