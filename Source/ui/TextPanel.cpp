#include "ui/TextPanel.h"

TextPanel::TextPanel (const juce::AttributedString& t) : text (t)
{
    setSize (400, 1);
}

void TextPanel::resized()
{
    layout.createLayout (text, (float) getWidth());
    // Four pixels below the last line so descenders are never clipped.
    const int wanted = (int) std::ceil (layout.getHeight()) + 4;
    if (wanted != getHeight())
        setSize (getWidth(), wanted);
}

void TextPanel::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
}
