/*
 * Lays out and draws the guide links from the right edge inwards, then the note in what is left.
 * paint also records one rectangle per link in linkBounds, and the mouse handlers look up the
 * pointer there, so links react only after a first paint. A link without a guide address keeps an
 * empty rectangle, so that links and linkBounds share their indices.
 */
#include "ui/HelpFooter.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

namespace
{
juce::Font linkFont() { return juce::Font (11.5f, juce::Font::bold); }
}

namespace
{
// A link is shown only while its guide has an address: without the maker's web site it
// would open nothing.
bool hasGuide (const char* slug) { return ! guides::url (slug).isEmpty(); }
}

HelpFooter::HelpFooter (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
    openGuide = [] (const char* slug) { guides::open (slug); };
}

int HelpFooter::preferredLinksWidth() const
{
    int total = 0;
    // 33 is the 25 px that paint adds to a title for its box plus the 8 px gap beside it: titles
    // of 60 and 80 px need 93 + 113 = 206.
    for (const auto& link : links)
        if (hasGuide (link.slug))
            total += ModernLookAndFeel::textWidth (linkFont(), TRANS (link.title)) + 33;
    return total;
}

void HelpFooter::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int w = getWidth(), h = getHeight();
    if (topRule)
    {
        g.setColour (p.sectionBorder);
        g.fillRect (0, 0, w, 1);
    }

    linkBounds.clear();
    // Centres the 16 px row; rowOffset moves it by half its value, so height 40 with offset 4
    // gives 14 instead of 12.
    const int rowY = (h + rowOffset - 16) / 2;
    const auto font = linkFont();
    g.setFont (font);

    std::vector<int> textWidths (links.size());
    int right = w;
    for (int i = (int) links.size() - 1; i >= 0; --i)
    {
        if (! hasGuide (links[(size_t) i].slug))
        {
            linkBounds.insert (linkBounds.begin(), juce::Rectangle<int>());
            continue;
        }
        const auto title = TRANS (links[(size_t) i].title);
        textWidths[(size_t) i] = ModernLookAndFeel::textWidth (font, title);
        // The 25 px are 5 before the title, 4 between title and icon, 11 for the icon and 5 after
        // it. At width 200, titles of 60 and 80 px get boxes at 2 and 95; with less room a box
        // shrinks to what remains.
        const int boxW = juce::jmin (right, textWidths[(size_t) i] + 25);
        right -= boxW;
        linkBounds.insert (linkBounds.begin(), { right, rowY, boxW, 16 });
        right -= juce::jmin (right, 8);
    }

    for (size_t i = 0; i < links.size(); ++i)
    {
        const auto box = linkBounds[i];
        if (box.isEmpty())
            continue;
        const bool hovered = (int) i == hoveredLink;
        const auto colour = hovered ? p.accentCyan : p.accentBlue;
        const int tw = textWidths[i];
        const int drawnW = juce::jmin (juce::jmax (box.getWidth() - 5, 0), tw);
        g.setColour (colour);
        g.drawText (TRANS (links[i].title), box.getX() + 5, rowY, drawnW, 16, juce::Justification::centredLeft, false);
        if (hovered)
            g.fillRect (box.getX() + 5, box.getY() + 15, tw, 1);
        float iconX = (float) (box.getX() + 5 + drawnW + 4);
        const float shortfall = (float) (iconX + 11.0f) - (float) box.getRight();
        if (shortfall > 0.0f)
            iconX -= shortfall / 2.0f;
        StudioIcons::draw (g, StudioIcons::externalLink, { iconX, (float) rowY + 2.5f, 11.0f, 11.0f }, colour, 1.8f);
    }

    const juce::String noteText = note != nullptr ? juce::String (note) : juce::String();
    // `right` is now the space left of the links. The text starts at 21 and ends 12 px before that
    // limit, so at the minimum of 140 it has 107 px.
    if (noteText.isNotEmpty() && right >= 140)
    {
        StudioIcons::draw (g, StudioIcons::circleHelp, { 0.5f, (float) rowY + 1.5f, 13.0f, 13.0f }, p.textMuted, 1.7f);
        g.setColour (p.textSecondary);
        g.setFont (juce::Font (11.5f));
        g.drawFittedText (TRANS (noteText), { 21, rowY, right - 33, 16 }, juce::Justification::centredLeft, 1, 1.0f);
    }
}

void HelpFooter::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    int index = -1;
    for (size_t i = 0; i < linkBounds.size(); ++i)
        if (linkBounds[i].contains (pos))
            index = (int) i;
    if (index != hoveredLink)
    {
        hoveredLink = index;
        setMouseCursor (index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void HelpFooter::mouseExit (const juce::MouseEvent&)
{
    if (hoveredLink >= 0)
    {
        hoveredLink = -1;
        repaint();
    }
}

void HelpFooter::mouseDown (const juce::MouseEvent& e)
{
    // Looks up the link at the press position itself, since no move need have come before it.
    mouseMove (e);
    // The index comes from the last paint, and links may have become shorter since.
    if (hoveredLink >= 0 && hoveredLink < (int) links.size() && openGuide)
        openGuide (links[(size_t) hoveredLink].slug);
}
