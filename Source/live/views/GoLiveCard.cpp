/*
 * Measures, lays out and paints a card from one set of offsets. titleH() wraps the title in the
 * width the header widget leaves and gives the height that heightFor(), resized() and paint() all
 * build on. A change to a margin therefore has to be made in each of them.
 */
#include "live/views/GoLiveCard.h"
#include "live/LiveViews.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive::kit
{
namespace
{
constexpr int gap = 9;
}

Card::Card (ModernLookAndFeel& lookAndFeel, StudioIcons::Id iconId, const juce::String& titleText)
    : laf (lookAndFeel), icon (iconId), title (titleText)
{
    body.gap = gap;
    addAndMakeVisible (body);
}

Card::~Card() = default;

int Card::titleWidth (int width) const
{
    // 50 covers the 35 px left of the title and the margin at the right: a 300 px card with an 80
    // px header leaves 170.
    const int w = width - headerWidth - 50;
    return w >= 21 ? w : 20;
}

int Card::titleH (int width) const
{
    if (title.isEmpty())
        return 26;
    const auto layout = textfit::layoutFor (title, font (13.5f, true), (float) titleWidth (width), juce::Justification::topLeft,
                                            juce::Colours::white);
    return juce::jmax (26, (int) std::ceil (layout.getHeight()) + 6);
}

// 36 is the 22 px resized() puts between title and body, plus 14 px under the body.
int Card::heightFor (int width) const { return titleH (width) + body.heightAt (width - 28) + 36; }

void Card::resized()
{
    if (header != nullptr)
        header->setBounds (getWidth() - headerWidth - 14, 13, headerWidth, 26);
    const int w = juce::jmax (0, getWidth() - 28);
    body.layOutIn ({ 14, titleH (getWidth()) + 22, w, body.heightAt (w) });
}

void Card::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();
    zvlive::paintCard (g, p, getLocalBounds().toFloat(), 10.0f);
    StudioIcons::draw (g, icon, { 14.0f, 20.0f, 14.0f, 14.0f }, p.accentCyan, 1.9f);

    const float tw = (float) titleWidth (getWidth());
    const auto layout = textfit::layoutFor (title, font (13.5f, true), tw, juce::Justification::centredLeft, p.textPrimary);
    const float lh = layout.getHeight();
    // A 26 px title is centred at 13 + 14 = 27, the middle of the icon.
    layout.draw (g, { 35.0f, (float) titleH (getWidth()) / 2.0f + 14.0f - lh / 2.0f, tw, lh });
}
}
