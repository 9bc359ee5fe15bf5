#pragma once
// Small drawing helpers the main window's painting files share: bold fonts, text widths,
// the outline inset of an area and rounded fills.
#include <juce_graphics/juce_graphics.h>
#include "editor/EditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

namespace editorpaint
{
// Every text of the painted regions is bold at a height in logical pixels.
inline juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

// The ceil width of the text's glyph bounds in the bold typeface.
inline int textW (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }

inline bool isEmptyArea (juce::Rectangle<int> r) noexcept { return r.getWidth() <= 0 || r.getHeight() <= 0; }

// The rectangle a 1 px outline is drawn on: half a pixel in from the area's edge.
inline juce::Rectangle<float> inset (juce::Rectangle<float> r) noexcept
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) };
}
inline juce::Rectangle<float> inset (juce::Rectangle<int> r) noexcept { return inset (r.toFloat()); }

inline void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, radius);
}

// A rounded outline on the area's outline inset.
inline void outlineRounded (juce::Graphics& g, juce::Rectangle<int> area, float radius, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (inset (area), radius, thickness);
}

inline void icon (juce::Graphics& g, StudioIcons::Id id, juce::Rectangle<float> box, juce::Colour colour, float stroke)
{
    StudioIcons::draw (g, id, box, colour, stroke);
}

inline void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> r, juce::Justification j,
                  juce::Colour colour, float height, bool ellipsis)
{
    g.setColour (colour);
    g.setFont (bold (height));
    g.drawText (s, r, j, ellipsis);
}

inline void fitted (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> r, juce::Justification j,
                    juce::Colour colour, float height)
{
    g.setColour (colour);
    g.setFont (bold (height));
    g.drawFittedText (s, r, j, 1, 1.0f);
}
}
