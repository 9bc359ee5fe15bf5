#pragma once
#include <juce_graphics/juce_graphics.h>

// Word-wrapped text for painted cards and notices. Message thread only.
namespace textfit
{
// The text wrapped at `width` (at least 1 px) in `font` and `colour`, aligned by the
// horizontal part of `justification`, top-aligned; getHeight() is the wrapped height.
juce::TextLayout layoutFor (const juce::String& text, const juce::Font& font, float width,
                            juce::Justification justification, juce::Colour colour);
}
