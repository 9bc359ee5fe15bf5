/*
 * Shows one page at a time under a hand-painted tab strip, building a page when its tab is chosen
 * and then destroying the one before it. The constructor, a click on the strip and the band page's
 * request for the tools all go through showTab, which swaps the page, lays it out and reports the
 * tab. resized fills tabBounds, and both painting and hit testing read it, so a tab is clicked
 * exactly where it is drawn.
 */
#include "pages/EqWindow.h"
#include "pages/MusicTools.h"
#include "pages/PagesHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

EqWindow::EqWindow (std::unique_ptr<PagesHost> h, ModernLookAndFeel& laf, Tab first)
    : host (std::move (h)), lookAndFeel (laf), currentTab (first)
{
    // setSize calls resized before any page exists, so this first pass only places the tabs;
    // showTab lays the page out afterwards.
    setSize (860, 606);
    showTab (first);
}

EqWindow::~EqWindow()
{
    // The page goes first: its callbacks point into this window.
    content.reset();
}

void EqWindow::showTab (Tab tab)
{
    // The constructor has already stored the first tab in currentTab, so without the null test the
    // first call would build nothing.
    if (content == nullptr || tab != currentTab)
    {
        currentTab = tab;
        std::unique_ptr<juce::Component> page;
        if (tab == tools)
        {
            page = std::make_unique<MusicToolsPage> (*host, lookAndFeel);
        }
        else
        {
            auto band = std::make_unique<EqPage> (*host, lookAndFeel, tab == voice ? EqGraph::Target::voice : EqGraph::Target::music);
            band->onEdited = [this]
            {
                if (currentTab == voice && onVoiceEqEdited)
                    onVoiceEqEdited();
            };
            // The switch destroys the page that asks for it, so it runs later.
            band->onOpenMusicTools = [safe = juce::Component::SafePointer<EqWindow> (this)]
            {
                // The window may be gone when the queued call runs; the safe pointer is then null
                // and the request is dropped.
                juce::MessageManager::callAsync ([safe]
                {
                    if (safe != nullptr)
                        safe->showTab (tools);
                });
            };
            page = std::move (band);
        }
        // The new page is in place before the old one goes.
        std::swap (content, page);
        addAndMakeVisible (*content);
        page.reset();
        // The window's own size has not changed, so the new page gets its bounds from this direct
        // call.
        resized();
    }
    if (onTabChanged)
        onTabChanged (tab);
    repaint();
}

void EqWindow::resized()
{
    tabBounds = { juce::Rectangle<int> (3, 4, 140, 32), { 143, 4, 140, 32 }, { 283, 4, 196, 32 } };
    if (content != nullptr)
        content->setBounds (0, 44, getWidth(), juce::jmax (getHeight() - 44, 0));
}

int EqWindow::tabAt (juce::Point<int> position) const
{
    for (int i = 2; i >= 0; --i)
        if (tabBounds[(size_t) i].contains (position))
            return i;
    return -1;
}

void EqWindow::mouseMove (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.getPosition());
    if (tab == hoverTab)
        return;
    hoverTab = tab;
    setMouseCursor (tab >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void EqWindow::mouseExit (const juce::MouseEvent&)
{
    if (hoverTab < 0)
        return;
    hoverTab = -1;
    repaint();
}

void EqWindow::mouseDown (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.getPosition());
    if (tab >= 0)
        showTab ((Tab) tab);
}

void EqWindow::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The tabs touch, so the union of the first and last also covers the middle one: x 3 to 479,
    // or 0 to 482 after the 3 px margin.
    auto strip = tabBounds[0];
    if (! tabBounds[2].isEmpty())
        strip = strip.getUnion (tabBounds[2]);
    const auto stripArea = strip.expanded (3).toFloat();
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (stripArea, 10.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (stripArea.reduced (0.5f), 10.0f, 1.0f);

    const juce::String labels[] = { TRANS ("Voice"), TRANS ("Music"), TRANS ("Music tools") };
    const StudioIcons::Id icons[] = { StudioIcons::micVocal, StudioIcons::music, StudioIcons::moveHorizontal };
    for (int i = 0; i < 3; ++i)
    {
        const auto area = tabBounds[(size_t) i];
        const bool current = i == (int) currentTab;
        if (current)
        {
            g.setColour (p.cardBgTop);
            g.fillRoundedRectangle (area.toFloat(), 8.0f);
            g.setColour (p.comboBorder);
            g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 8.0f, 1.0f);
        }
        else if (i == hoverTab)
        {
            g.setColour (p.cardBgBottom);
            g.fillRoundedRectangle (area.toFloat(), 8.0f);
        }

        const auto& label = labels[i];
        const auto font = juce::Font (13.0f, juce::Font::bold);
        const int labelWidth = ModernLookAndFeel::textWidth (font, label);
        // The 16 px icon, a 7 px gap and the label are centred as one group: in the Voice tab,
        // centred at x 73, a 40 px label gives 73 - 31 = 42.
        const int groupX = area.getCentreX() - (labelWidth + 23) / 2;
        const auto colour = current ? p.textPrimary : p.textSecondary;
        StudioIcons::draw (g, icons[i], { (float) groupX, (float) area.getCentreY() - 8.0f, 16.0f, 16.0f }, colour, 1.85f);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (label, groupX + 23, area.getY(), labelWidth + 2, area.getHeight(), juce::Justification::centredLeft, true);
    }
}
