#include "live/LiveViews.h"
#include "live/LiveContext.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, float radius)
{
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (card, radius);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (card.reduced (0.5f), radius, 1.0f);
}

void paintPlainCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> area, const juce::String& text)
{
    g.fillAll (p.windowBgTop);
    paintCard (g, p, area.reduced (10).toFloat(), 9.0f);
    g.setColour (p.textSecondary);
    g.setFont (kit::font (13.0f, true));
    g.drawFittedText (text, area.reduced (24), juce::Justification::centred, 2);
}

PlainScreen::PlainScreen (LiveContext& context, const char* englishTitle) : live (context), title (englishTitle)
{
    setWantsKeyboardFocus (true);
}

void PlainScreen::paint (juce::Graphics& g)
{
    paintPlainCard (g, live.lookAndFeel.getPalette(), getLocalBounds(), TRANS (title));
}
}
