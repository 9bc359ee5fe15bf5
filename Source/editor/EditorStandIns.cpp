/*
 * Keeps a list of tabs with at most one page over the current one, and paints the tab strip and
 * title line around that page. The constructor asks the tab source for its list once, and
 * selection and painting then work from that copy. Selecting a tab drops the open page first,
 * while showing a page replaces the one before it. The page's own height drives the panel's
 * height, through showPage at first and childBoundsChanged afterwards.
 */
#include "editor/EditorStandIns.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"


UpdateModal::UpdateModal (UpdateManager&, ModernLookAndFeel&) {}

int SettingsPanel::lastTab = 0;

SettingsPanel::SettingsPanel (ModernLookAndFeel& laf, std::function<std::vector<Tab>()> source, int initialTab)
    : lookAndFeel (laf), tabSource (std::move (source))
{
    setWantsKeyboardFocus (true);
    tabs = tabSource();
    // The inner jmax keeps the upper limit at 0 for an empty list. With three tabs, an initialTab
    // of 7 becomes 2.
    currentTab = juce::jlimit (0, juce::jmax ((int) tabs.size() - 1, 0), initialTab);
    setSize (920, 510);
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::selectTab (int index)
{
    closePage();
    currentTab = lastTab = juce::jlimit (0, juce::jmax ((int) tabs.size() - 1, 0), index);
    hover = {};
    syncTabContent();
    repaint();
}

void SettingsPanel::showPage (const juce::String& title, std::unique_ptr<juce::Component> newPage)
{
    page = std::move (newPage);
    pageTitle = title;
    hover = {};
    if (page != nullptr)
    {
        addAndMakeVisible (*page);
        // The panel grows to the page's height; the dialog scrolls what does not fit.
        if (getHeight() < 46 + page->getHeight())
            setSize (getWidth(), 46 + page->getHeight());
        // Called directly because setSize lays out nothing when the size stays the same, and a
        // page that already fits still needs its place.
        resized();
        if (isShowing())
            grabKeyboardFocus();
    }
    repaint();
}

void SettingsPanel::closePage()
{
    if (page == nullptr)
        return;
    page.reset();
    pageTitle.clear();
    hover = {};
    repaint();
}

void SettingsPanel::childBoundsChanged (juce::Component* child)
{
    // The panel only grows here, so the setBounds in resized, which keeps the page's height,
    // cannot set off an endless round of resizing. A page 600 px high needs a panel of 646.
    if (child != nullptr && child == page.get() && getHeight() < 46 + page->getHeight())
        setSize (getWidth(), 46 + page->getHeight());
}

void SettingsPanel::resized()
{
    if (page != nullptr)
        page->setBounds (188, 46, juce::jmax (getWidth() - 188, 0), page->getHeight());
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        const juce::Rectangle<int> row (8, 8 + i * 40, 172, 36);
        if (i == currentTab)
        {
            g.setColour (p.cardBgTop);
            g.fillRoundedRectangle (row.toFloat(), 8.0f);
        }
        StudioIcons::draw (g, (StudioIcons::Id) tabs[(size_t) i].icon, row.withWidth (18).withX (row.getX() + 10).withSizeKeepingCentre (18, 18).toFloat(),
                           i == currentTab ? p.textPrimary : p.textSecondary, 1.8f);
        g.setColour (i == currentTab ? p.textPrimary : p.textSecondary);
        g.drawText (tabs[(size_t) i].title, row.withTrimmedLeft (38), juce::Justification::centredLeft, true);
    }
    // With no tabs currentTab is still 0, so the index is checked before the title is read.
    if (juce::isPositiveAndBelow (currentTab, (int) tabs.size()))
    {
        auto crumb = tabs[(size_t) currentTab].title;
        if (pageTitle.isNotEmpty())
            crumb << "  >  " << pageTitle;
        g.setColour (p.textPrimary);
        g.drawText (crumb, 200, 8, getWidth() - 212, 30, juce::Justification::centredLeft, true);
    }
}
