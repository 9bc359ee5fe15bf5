/*
 * Builds a word-wrapped text layout that a caller can measure and then draw.
 */
#include "ui/TextFit.h"

namespace textfit
{
juce::TextLayout layoutFor (const juce::String& text, const juce::Font& font, float width,
                            juce::Justification justification, juce::Colour colour)
{
    juce::AttributedString attributed;
    // Vertical flags are dropped, so a fully centred justification becomes centred horizontally
    // and still starts at the top.
    attributed.setJustification (juce::Justification (justification.getOnlyHorizontalFlags()
                                                      | juce::Justification::top));
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, juce::jmax (1.0f, width));
    return layout;
}
}
