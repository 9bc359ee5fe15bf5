#pragma once
// Measuring and drawing word-wrapped text for the painted About and support pages, on
// the shared wrapped layout (textfit::layoutFor). Message thread.
#include "ui/TextFit.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace pagetext
{
inline juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

// The single-line width, rounded up.
inline int width (const juce::Font& f, const juce::String& text)
{
    return text.isEmpty() ? 0 : ModernLookAndFeel::textWidth (f, text);
}

// Lines of the text wrapped at the width: 0 for an empty text, 1 for a width of 0 or less.
inline int lineCount (const juce::String& text, const juce::Font& f, int wrapWidth)
{
    if (text.isEmpty())
        return 0;
    if (wrapWidth <= 0)
        return 1;
    return juce::jmax (1, textfit::layoutFor (text, f, (float) wrapWidth, juce::Justification::left, {}).getNumLines());
}

// The height of the text wrapped at the width (at least 10), rounded up; 0 when empty.
inline int wrappedHeight (const juce::String& text, const juce::Font& f, int wrapWidth)
{
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (textfit::layoutFor (text, f, (float) juce::jmax (10, wrapWidth), juce::Justification::left, {}).getHeight());
}

// Draws the text wrapped at the area's width, with the justification's horizontal part,
// from the area's top, clipped to at most `maxLines` lines.
inline void drawWrapped (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour,
                         juce::Rectangle<int> area, juce::Justification justification = juce::Justification::topLeft,
                         int maxLines = 20)
{
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    auto layout = textfit::layoutFor (text, f, (float) juce::jmax (10, area.getWidth()), justification, colour);
    if (layout.getNumLines() > maxLines)
    {
        float bottom = 0;
        for (int i = 0; i < maxLines; ++i)
            bottom = layout.getLine (i).getLineBoundsY().getEnd();
        g.saveState();
        g.reduceClipRegion (area.withHeight ((int) std::ceil (bottom)));
        layout.draw (g, area.toFloat());
        g.restoreState();
        return;
    }
    layout.draw (g, area.toFloat());
}

// The same, centred vertically in the area (the text's top never above the area's).
inline void drawWrappedCentred (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour,
                                juce::Rectangle<int> area, juce::Justification justification = juce::Justification::left)
{
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const int h = wrappedHeight (text, f, area.getWidth());
    const int top = area.getY() + juce::jmax (0, (area.getHeight() - h) / 2);
    drawWrapped (g, text, f, colour, area.withTop (top), justification);
}
}
