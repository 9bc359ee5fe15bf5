#pragma once
// Text of the video laid out into outlines (inside the video area only). Every function
// here loads glyphs: call it only while holding video::textLock().
#include "video/VideoFrame.h"

namespace video::text
{
// The text wrapped at word boundaries to `width`, one run of one font, aligned top-left
// or centred at the top, each line `lineHeight` below the one before (never closer than
// the font's height).
juce::TextLayout wrapped (const juce::String& text, const juce::Font& font, float width, bool leftAligned, float lineHeight);

// The outlines of a block made by `wrapped` (with the same alignment) placed in `area` as
// JUCE's TextLayout::draw places it.
juce::Path outline (const juce::TextLayout& layout, juce::Rectangle<float> area, bool leftAligned);
// One line of text in `area`, as Graphics::drawText lays it out (cut with an ellipsis
// when too wide).
juce::Path lineOutline (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification);
// Text fitted into `area` as Graphics::drawFittedText lays it out.
juce::Path fittedOutline (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, int maximumLines, float minimumHorizontalScale);

// The digits and the colon of the player bar's clock, so that any time can be composed
// while painting without touching a typeface: each glyph's outline at the origin on the
// baseline, and its advance before each possible next character (kerning included).
struct ClockGlyphs
{
    static constexpr const char* characters = "0123456789:";
    static constexpr int count = 11;
    juce::Path glyph[count];
    float advance[count][count + 1] {};   // [character][next character, or count for none]
    float ascent = 0, height = 0;

    void prepare (const juce::Font& font);
    // The clock text composed into `area` (vertically centred, left- or right-aligned).
    juce::Path compose (const juce::String& clock, juce::Rectangle<float> area, bool rightAligned) const;
};
}
