// The Settings dialog's frame: tabs, rows, sub-pages, refresh, mouse and keys, and what
// its painting shows, driven through its own handlers with a tab source of the test's.
#include <gtest/gtest.h>
#include "pages/SettingsPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/DrawingProbe.h"
#include "editor/SyntheticMouse.h"
#include <climits>

namespace
{
using Panel = SettingsPanel;
using Row = SettingsPanel::Row;
using Tab = SettingsPanel::Tab;
using Hit = SettingsPanel::Hit;
using HK = SettingsPanel::Hit::Kind;

// Sets just the fields shared by the row kinds; options, ranges, swatches, enabled and danger keep
// Row's own defaults until a wrapper below or the test itself overrides them.
Row row (int id, Row::Kind kind, juce::String title = "Title", juce::String detail = {})
{
    Row r;
    r.id = id;
    r.kind = kind;
    r.icon = 40;
    r.title = std::move (title);
    r.detail = std::move (detail);
    return r;
}

Row choice (int id, juce::StringArray options, int selected)
{
    auto r = row (id, Row::choice);
    r.options = std::move (options);
    r.selected = selected;
    return r;
}

// The value text is a fixed "x" and isn't derived from value, so tests judge the number through
// the panel's value or the onSlider report.
Row slider (int id, float minimum, float maximum, float step, float value)
{
    auto r = row (id, Row::slider);
    r.minimum = minimum;
    r.maximum = maximum;
    r.step = step;
    r.value = value;
    r.valueText = "x";
    return r;
}

// count and bands are independent: count gives the cells, bands gives the row height at 66 px
// each. Nothing checks that the cells fit, so a test can ask for five swatches in ten bands just
// to get a 660 px row. Palettes alternate, with even indices built by factoryPalette (true).
Row swatchGrid (int id, int count, int bands)
{
    auto r = row (id, Row::swatchGrid, "Colour theme");
    for (int i = 0; i < count; ++i)
        r.swatches.push_back ({ "Theme " + juce::String (i), theme::factoryPalette (i % 2 == 0) });
    r.swatchRows = bands;
    return r;
}

// A tab source whose tabs the test changes, counting the calls.
struct Source
{
    std::vector<Tab> tabs;
    int calls = 0;
    // The closure holds this Source's address, so the Source must stay in place and outlive
    // whoever calls it. Each call returns a copy of tabs: an edit a test makes here reaches the
    // panel at its next rebuild, not before.
    std::function<std::vector<Tab>()> function()
    {
        return [this] { ++calls; return tabs; };
    }
};

// Gives each tab its own copy of the same rows and no component maker. The default single action
// row keeps the panel at its minimum height, and a count of 0 gives an empty list.
std::vector<Tab> rowTabs (int count, std::vector<Row> rows = { row (1, Row::action) })
{
    std::vector<Tab> tabs;
    for (int i = 0; i < count; ++i)
        tabs.push_back ({ "Tab " + juce::String (i), 40, rows, {} });
    return tabs;
}

// Everything one test needs: the look and feel, the source, callbacks that record.
struct Bench
{
    // The source is filled before the panel is made, because the panel already has its tabs and
    // height when its constructor returns. The recording callbacks are attached afterwards, so the
    // three lists start empty. They capture this, so a Bench must not be moved.
    explicit Bench (std::vector<Tab> tabs, int initialTab = 0)
    {
        source.tabs = std::move (tabs);
        panel = std::make_unique<Panel> (laf, source.function(), initialTab);
        panel->onRowClick = [this] (int id, juce::Rectangle<int> area) { clicks.push_back ({ id, area }); };
        panel->onChoice = [this] (int id, int option) { choices.push_back ({ id, option }); };
        panel->onSlider = [this] (int id, float value) { slides.push_back ({ id, value }); };
    }

    // Press and release at one point, with no movement between them. Sliders answer the press,
    // while the release is what a drag to elsewhere would cancel for a row, so both halves are
    // needed to act as a real click.
    void click (juce::Point<int> at)
    {
        panel->mouseDown (edtest::mouseAt (*panel, at));
        panel->mouseUp (edtest::mouseAt (*panel, at));
    }
    juce::Point<int> centreOf (juce::Rectangle<int> r) const { return r.getCentre(); }

    // The look and feel and the source stand before the panel on purpose: members are destroyed in
    // reverse order, so the panel goes first and never holds a reference to either after its end.
    ModernLookAndFeel laf;
    Source source;
    std::unique_ptr<Panel> panel;
    std::vector<std::pair<int, juce::Rectangle<int>>> clicks;
    std::vector<std::pair<int, int>> choices;
    std::vector<std::pair<int, float>> slides;
};

// Words enough to wrap into exactly `lines` lines at the width in every one of the fonts.
juce::String textOfLines (std::initializer_list<juce::Font> fonts, int width, int lines)
{
    for (int n = 1; n < 400; ++n)
    {
        const auto text = juce::String::repeatedString ("word ", n).trim();
        bool all = true;
        for (const auto& f : fonts)
            all = all && SettingsPanel::textLines (text, f, width) == lines;
        if (all)
            return text;
    }
    return {};
}

// A component that counts how many were made.
struct Counted : juce::Component
{
    // The count goes up in the constructor, so it shows how often the tab's maker ran, even for
    // components already deleted. The reference must outlive the panel that holds the component.
    explicit Counted (int& made) { ++made; setSize (400, 200); }
};
}

//==============================================================================
// Tabs, heights and refresh

TEST (SettingsPanelFrame, TheInitialTabIsLimitedToTheTabsThereAre)
{
    // Past the end means the last tab and below zero means the first. INT_MAX would show up
    // arithmetic that overflows on the index. With no tabs the result is 0, so currentTab isn't a
    // valid index into an empty list.
    struct Case { int tabs, initial, expected; };
    for (const auto c : { Case { 3, 5, 2 }, Case { 3, -1, 0 }, Case { 3, INT_MAX, 2 }, Case { 3, 1, 1 }, Case { 0, 4, 0 } })
    {
        SCOPED_TRACE (juce::String (c.tabs) + " tabs, initial " + juce::String (c.initial));
        Bench b (rowTabs (c.tabs), c.initial);
        EXPECT_EQ (b.panel->currentTab, c.expected);
        EXPECT_EQ (b.panel->getWidth(), 920);
    }
}

TEST (SettingsPanelFrame, ThePanelIsAsTallAsItsTallestTabAndGrowsButNeverShrinks)
{
    // Nine swatch bands of 66 px: 594 px of rows, 642 px of panel.
    Bench tall ({ { "A", 40, { row (1, Row::action) }, {} }, { "B", 27, { swatchGrid (2, 10, 9) }, {} } });
    // Tab 1 is measured while tab 0 is the one in view, which shows that the height comes from the
    // tallest tab and that switching tabs needn't resize the panel. The panel adds 48 px to the
    // rows: 594 + 48 = 642.
    EXPECT_EQ (tall.panel->rowsHeight (tall.panel->tabs[1]), 594);
    EXPECT_EQ (tall.panel->getHeight(), 642);

    Bench low ({ { "A", 40, { swatchGrid (2, 5, 4) }, {} } });   // 264 px of rows
    // 264 + 48 would be 312, which is under the 510 px minimum, so the minimum wins.
    EXPECT_EQ (low.panel->getHeight(), 510);

    low.source.tabs[0].rows = { swatchGrid (2, 5, 10) };   // 660 px
    low.panel->rebuild();
    EXPECT_EQ (low.panel->getHeight(), 708);
    // One 66 px row now needs far less than 708 px, yet the height reached before is kept, so a
    // refresh can't make the dialog jump smaller under the mouse.
    low.source.tabs[0].rows = { row (1, Row::action) };
    low.panel->rebuild();
    EXPECT_EQ (low.panel->getHeight(), 708);
}

TEST (SettingsPanelFrame, FewerTabsAfterARebuildPullTheCurrentTabBack)
{
    // Starts on the last of four tabs so that both cuts leave the index out of range: 3 becomes 1
    // with two tabs left, then 0 with none. The point hit at the end lies where the first tab
    // would be, which proves that the empty list is checked before the index is used.
    Bench b (rowTabs (4), 3);
    b.source.tabs = rowTabs (2);
    b.panel->rebuild();
    EXPECT_EQ (b.panel->currentTab, 1);
    b.source.tabs.clear();
    b.panel->rebuild();
    EXPECT_EQ (b.panel->currentTab, 0);
    EXPECT_EQ (b.panel->hitAt ({ 20, 10 }).kind, HK::none);
}

TEST (SettingsPanelFrame, ATabsComponentIsMadeOncePerVisit)
{
    int made = 0;
    auto tabs = rowTabs (2);
    // The maker is a function, so the component isn't built along with the tab list. That matters
    // because the source is asked again at each rebuild, and a component made there would lose its
    // state each time.
    tabs.push_back ({ "About", 57, {}, [&made] { return std::make_unique<Counted> (made); } });
    Bench b (tabs);
    EXPECT_EQ (made, 0);
    b.panel->selectTab (2);
    EXPECT_EQ (made, 1);
    ASSERT_NE (b.panel->content, nullptr);
    EXPECT_EQ (b.panel->content->getWidth(), 920 - 188);   // fits the body; it does not scroll
    // Neither a rebuild nor a repeated sync may replace the component in view. Leaving the tab
    // drops it, so coming back below makes the second one.
    for (int i = 0; i < 5; ++i)
    {
        b.panel->rebuild();
        b.panel->syncTabContent();
    }
    EXPECT_EQ (made, 1);
    b.panel->selectTab (0);
    b.panel->selectTab (2);
    EXPECT_EQ (made, 2);
    // A tab's component takes no row clicks.
    EXPECT_EQ (b.panel->hitAt ({ 400, 80 }).kind, HK::none);
}

TEST (SettingsPanelFrame, ASubPageOpensOverTheTabAndEveryWayBackClosesIt)
{
    // Declared before the Bench so that it outlives any page still open at the end of the test,
    // whose destructor writes to it.
    bool gone = false;
    struct Watched : juce::Component
    {
        // 900 px is taller than the 510 px panel, which forces the scroll bar and takes 12 px off
        // the page's width: 920 - 188 - 12 = 720.
        explicit Watched (bool& g) : gone (g) { setSize (300, 900); }
        ~Watched() override { gone = true; }
        bool& gone;
    };
    // Clears the flag before each opening, so a page destroyed by an earlier way back can't make
    // the next one pass.
    auto reopen = [&] (Bench& b)
    {
        gone = false;
        b.panel->showPage ("Sub-page", std::make_unique<Watched> (gone));
        EXPECT_EQ (b.panel->page->getWidth(), 920 - 188 - 12);   // taller than the body: room for the scroll bar
    };

    Bench b (rowTabs (3), 1);
    // One Bench serves all the ways in turn. This works because each must leave the panel on tab 1
    // with no page, which is also the state the next one starts from.
    struct Way { const char* name; std::function<void (Bench&)> act; };
    const Way ways[] = {
        { "back button", [] (Bench& x) { x.click ({ 200, 16 }); } },
        { "first crumb", [] (Bench& x) { x.click (x.panel->crumbBounds (0).getCentre()); } },
        { "tab crumb", [] (Bench& x) { x.click (x.panel->crumbBounds (1).getCentre()); } },
        { "current tab", [] (Bench& x) { x.click ({ 60, 42 + 20 }); } },
        { "Escape", [] (Bench& x) { EXPECT_TRUE (x.panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        reopen (b);
        way.act (b);
        EXPECT_TRUE (gone);
        EXPECT_EQ (b.panel->page, nullptr);
        EXPECT_EQ (b.panel->currentTab, 1);
    }
    // With no sub-page: the current tab and Escape do nothing.
    b.click ({ 60, 62 });
    // The click before this hits the tab already selected, which closes a page if there is one and
    // otherwise changes nothing.
    EXPECT_EQ (b.panel->currentTab, 1);
    // Returning false tells JUCE that the key wasn't used, so it is offered to the parent
    // components, where Escape can still close a dialog.
    EXPECT_FALSE (b.panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Another tab closes the page and selects that tab.
    reopen (b);
    // tabTop is asked while the page is open, since the tabs below the current one have moved
    // down: the click lands at 118 + 20 and not at 84 + 20.
    b.click ({ 60, b.panel->tabTop (2) + 20 });
    EXPECT_TRUE (gone);
    EXPECT_EQ (b.panel->currentTab, 2);
    // lastTab belongs to the class and not to one panel, so its value carries over from test to
    // test in the same process. Don't rely on it without selecting a tab first.
    EXPECT_EQ (Panel::lastTab, 2);
}

TEST (SettingsPanelFrame, TheTabsBelowASubPageMoveDownAndTheGapHitsNothing)
{
    Bench b (rowTabs (4), 1);
    b.panel->showPage ("Report a problem", std::make_unique<juce::Component>());
    // Tabs are 42 px apart. The current tab stays at 42 and ends at 84; the extra 34 px come after
    // it, so y = 90 falls in the gap and y = 118 is the first pixel of tab 2.
    EXPECT_EQ (b.panel->tabTop (1), 42);
    EXPECT_EQ (b.panel->tabTop (2), 118);   // 84 + 20 + 14
    EXPECT_EQ (b.panel->hitAt ({ 60, 90 }).kind, HK::none);
    EXPECT_EQ (b.panel->hitAt ({ 60, 118 }), (Hit { HK::tab, 2, -1 }));
    EXPECT_EQ (b.panel->hitAt ({ 172, 130 }).kind, HK::none);   // right of the strip
}

TEST (SettingsPanelFrame, BreadcrumbsStartAfterTheBackButtonAndStopAtTheEdge)
{
    Bench b ({ { "Audio", 40, { row (1, Row::action) }, {} } });
    // Without a page the title starts at the body's left edge, 188. The back button takes 38 px,
    // which puts the first crumb at 226.
    EXPECT_EQ (b.panel->crumbBounds (0).getX(), 188);
    EXPECT_TRUE (b.panel->crumbBounds (2).isEmpty());
    EXPECT_EQ (b.panel->hitAt (b.panel->crumbBounds (0).getCentre()).kind, HK::none);   // no crumb is hit without a page

    // Twelve repeats are far wider than the space left, so the last crumb has to be cut at the
    // panel's right edge.
    b.panel->showPage (juce::String::repeatedString ("Very long page title ", 12), std::make_unique<juce::Component>());
    EXPECT_EQ (b.panel->crumbBounds (0).getX(), 226);
    const auto last = b.panel->crumbBounds (2);
    EXPECT_EQ (last.getRight(), 920);
    // The text width is measured here and not written as a number because it depends on the fonts
    // of the machine; the 30 px gap between crumbs is the fixed part.
    EXPECT_EQ (b.panel->crumbBounds (1).getX(), 226 + ModernLookAndFeel::textWidth (juce::Font (13.5f), "Settings") + 30);
    EXPECT_EQ (b.panel->hitAt (last.getCentre()).kind, HK::none);   // the page's own crumb is never hit
}

TEST (SettingsPanelFrame, TheArrowKeysStepThroughTheTabsAndOnlyPlainOnesAreTaken)
{
    // At either end the key is still taken although the tab stays the same, so it isn't passed on
    // to a parent. A modified arrow or a letter is refused and left to others.
    struct Case { const char* name; int key; juce::ModifierKeys mods; int from; bool taken; int to; };
    const juce::ModifierKeys plain, shift (juce::ModifierKeys::shiftModifier);
    const Case cases[] = {
        { "up", juce::KeyPress::upKey, plain, 2, true, 1 },
        { "up on the first", juce::KeyPress::upKey, plain, 0, true, 0 },
        { "down", juce::KeyPress::downKey, plain, 1, true, 2 },
        { "down on the last", juce::KeyPress::downKey, plain, 3, true, 3 },
        { "shift up", juce::KeyPress::upKey, shift, 2, false, 2 },
        { "shift down", juce::KeyPress::downKey, shift, 1, false, 1 },
        { "a letter", 'a', plain, 1, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench b (rowTabs (4), c.from);
        EXPECT_EQ (b.panel->keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.taken);
        EXPECT_EQ (b.panel->currentTab, c.to);
    }
    // With a sub-page open only Escape is the panel's.
    Bench b (rowTabs (4), 1);
    b.panel->showPage ("Page", std::make_unique<juce::Component>());
    EXPECT_FALSE (b.panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (b.panel->currentTab, 1);
}

//==============================================================================
// Row geometry at 920 px

TEST (SettingsPanelRows, TextWidthsAndTheTextColumnAt920)
{
    Bench b (rowTabs (1));
    // The widths start from 652 px: the 700 px inside the row less the icon tile and its gap. A
    // control takes its own width and 14 px more: select 652 - 230 - 14 = 408, three segments 652
    // - 318 - 14 = 320. Eight segments need 838 px and would make the width negative, so it stops
    // at 80.
    struct Case { const char* name; Row r; int width; };
    auto info = row (1, Row::info);
    info.valueText = "48 kHz";
    const Case cases[] = {
        { "action", row (1, Row::action), 614 },
        { "select", row (1, Row::select), 408 },
        { "slider", slider (1, 0, 1, 0.05f, 0), 408 },
        { "choice of three", choice (1, { "A", "B", "C" }, 0), 320 },
        { "choice of eight", choice (1, { "A", "B", "C", "D", "E", "F", "G", "H" }, 0), 80 },
        { "swatches", swatchGrid (1, 3, 1), 652 },
        { "info", info, 652 - ModernLookAndFeel::textWidth (juce::Font (12.5f, juce::Font::bold), "48 kHz") - 22 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (b.panel->rowTextWidth (c.r), c.width);
    }
    // The body runs from x = 188 to 920 and the first row starts at y = 47. Controls end 16 px
    // before the right edge, at 904, and are centred in height: 47 + (66 - 34) / 2 = 63.
    const auto bounds = b.panel->rowBounds (0);
    EXPECT_EQ (bounds, (juce::Rectangle<int> (188, 47, 732, 66)));
    EXPECT_EQ (b.panel->controlBounds (row (1, Row::select), bounds), (juce::Rectangle<int> (674, 63, 230, 34)));
    EXPECT_EQ (b.panel->controlBounds (choice (1, { "A", "B", "C" }, 0), bounds), (juce::Rectangle<int> (586, 63, 318, 34)));
}

TEST (SettingsPanelRows, AChoiceWithALongLabelWidensItsSegmentsSoNoLabelIsCut)
{
    Bench b (rowTabs (1));
    const auto bounds = b.panel->rowBounds (0);
    const juce::Font bold (12.5f, juce::Font::bold);
    auto longLabels = choice (1, { "Show while recording", "Always show", "Off" }, 0);
    // Makes sure the label really is too wide for a standard segment (104 px less 12 px of
    // padding) with this machine's font; otherwise the widening below wouldn't be tested.
    ASSERT_GT (ModernLookAndFeel::textWidth (bold, "Show while recording"), 104 - 12);
    // The widest label sets one width for all the segments, plus 24 px. Three of them and a 6 px
    // frame make the control, and the text column gives up that width and the usual 14 px gap,
    // hence the 20 in the next check.
    const int unit = ModernLookAndFeel::textWidth (bold, "Show while recording") + 24;
    EXPECT_EQ (b.panel->controlBounds (longLabels, bounds).getWidth(), 3 * unit + 6);
    EXPECT_EQ (b.panel->rowTextWidth (longLabels), 652 - 3 * unit - 20);
    for (int j = 0; j < 3; ++j)
        EXPECT_GE (b.panel->segmentBounds (longLabels, bounds, j).getWidth() - 12,
                   ModernLookAndFeel::textWidth (bold, longLabels.options[j]));
    // Short labels keep the 104 px segments.
    EXPECT_EQ (b.panel->controlBounds (choice (1, { "Off", "On" }, 0), bounds).getWidth(), 214);
}

TEST (SettingsPanelRows, RowHeightsFollowTheirLines)
{
    Bench b (rowTabs (1));
    const juce::Font bold (13.5f, juce::Font::bold), plain (13.5f);
    // The title is bold and the detail plain, so the text must give two lines in both fonts for
    // the 98 px row below to hold four lines.
    const auto twoLines = textOfLines ({ bold, plain }, 614, 2);
    ASSERT_TRUE (twoLines.isNotEmpty());

    EXPECT_EQ (b.panel->rowHeight (row (1, Row::action)), 66);
    EXPECT_EQ (b.panel->rowHeight (row (1, Row::action, "Title", "One line of detail")), 66);
    EXPECT_EQ (b.panel->rowHeight (row (1, Row::action, twoLines, twoLines)), 98);

    // A value that needs two lines at 188 px: a 48 px box, the row at least 68.
    auto select = row (1, Row::select);
    // 188 px is what the 230 px select box leaves for its value. The wrapped value, not the title,
    // is what makes this row taller.
    select.valueText = textOfLines ({ juce::Font (12.5f) }, 188, 2);
    ASSERT_TRUE (select.valueText.isNotEmpty());
    EXPECT_EQ (b.panel->selectBoxHeight (select), 48);
    EXPECT_EQ (b.panel->selectBoxHeight (row (1, Row::select)), 34);   // "-" for the empty box
    EXPECT_GE (b.panel->rowHeight (select), 68);

    // A choice whose detail wraps at its text width is stacked; three lines at the full width.
    auto stacked = choice (1, { "Off", "On" }, 0);
    // Beside a two-option control the text has 652 - 214 - 14 = 424 px, where this detail wraps
    // and so triggers the stacking. Stacked, it gets the full 652 px: three lines of 18 px are the
    // 54 in the height, 122 px in all.
    stacked.detail = textOfLines ({ plain }, 652, 3);
    ASSERT_GE (Panel::textLines (stacked.detail, plain, b.panel->rowTextWidth (stacked)), 2);
    ASSERT_EQ (Panel::textLines (stacked.detail, plain, 652), 3);
    EXPECT_TRUE (b.panel->isStacked (stacked));
    EXPECT_EQ (b.panel->rowHeight (stacked), 14 + 34 + 6 + 54 + 14);
    // The same long detail on an action row just makes the row taller, since there is no segmented
    // control to move out of its way.
    EXPECT_FALSE (b.panel->isStacked (row (1, Row::action, "Title", stacked.detail)));

    // Ten swatches in three bands: 198 px, two lines of five 133 x 60 cells.
    auto grid = swatchGrid (1, 10, 3);
    EXPECT_EQ (b.panel->rowHeight (grid), 198);
    const juce::Rectangle<int> gridBounds (188, 47, 732, 198);
    // Cells are 8 px apart both ways, a pitch of 141 by 68. Index 9 is the fifth cell of the
    // second line: x = 204 + 4 * 141 = 768, and its right edge at 901 stays inside 904.
    EXPECT_EQ (b.panel->swatchCell (grid, gridBounds, 0), (juce::Rectangle<int> (204, 105, 133, 60)));
    EXPECT_EQ (b.panel->swatchCell (grid, gridBounds, 9), (juce::Rectangle<int> (204 + 4 * 141, 105 + 68, 133, 60)));
    // Zero bands must not give a row of no height; the ordinary 66 px applies instead.
    grid.swatchRows = 0;
    EXPECT_EQ (b.panel->rowHeight (grid), 66);
}

//==============================================================================
// Clicks, choices and sliders

TEST (SettingsPanelRows, ClickAreasAreTheInsetRowOrTheSelectBoxOnTheScreen)
{
    Bench b ({ { "Audio", 40, { row (1, Row::action), row (3, Row::select) }, {} } });
    // The position is not zero so that an area reported in the panel's own coordinates would fail
    // the checks below.
    b.panel->setTopLeftPosition (50, 30);   // no parent: screen coordinates are these
    b.click ({ 400, 80 });
    b.click (b.panel->controlBounds (b.panel->tabs[0].rows[1], b.panel->rowBounds (1)).getCentre());
    ASSERT_EQ (b.clicks.size(), 2u);
    EXPECT_EQ (b.clicks[0].first, 1);
    // An action row reports its bounds less 16 px at the sides and 6 px above and below: 732 x 66
    // becomes 700 x 54. The select row reports its box alone, which a popup can be placed against;
    // its row starts at 47 + 66 = 113.
    EXPECT_EQ (b.clicks[0].second, (juce::Rectangle<int> (50 + 204, 30 + 53, 700, 54)));
    EXPECT_EQ (b.clicks[1].first, 3);
    EXPECT_EQ (b.clicks[1].second, (juce::Rectangle<int> (50 + 674, 30 + 113 + 16, 230, 34)));

    // A release after the mouse moved acts on nothing.
    b.panel->mouseUp (edtest::mouseAt (*b.panel, { 400, 80 }, true));
    EXPECT_EQ (b.clicks.size(), 2u);
}

TEST (SettingsPanelRows, OptionsReportOnlyAChangeButAlwaysRebuild)
{
    auto linksRow = row (5, Row::links, "Read more");
    linksRow.options = { "Terms", "Privacy" };
    Bench b ({ { "A", 40, { choice (2, { "Off", "On" }, 1), linksRow }, {} } });
    // A click rebuilds the panel from the source, so this reference is for use before the first
    // click. Both segment points are taken in advance, and the links row is read afresh from the
    // panel further down.
    const auto& rows = b.panel->tabs[0].rows;
    const auto on = b.panel->segmentBounds (rows[0], b.panel->rowBounds (0), 1).getCentre();
    const auto off = b.panel->segmentBounds (rows[0], b.panel->rowBounds (0), 0).getCentre();

    const int before = b.source.calls;
    b.click (on);   // already selected
    EXPECT_TRUE (b.choices.empty());
    // The rebuild is expected even though nothing was reported, which is why the calls are counted
    // separately from the choices.
    EXPECT_EQ (b.source.calls, before + 1);
    b.click (off);
    ASSERT_EQ (b.choices.size(), 1u);
    // The callback records the choice but doesn't write it to the source, so the source's row
    // still has option 1 selected.
    EXPECT_EQ (b.choices[0], std::make_pair (2, 0));

    // A links row selects nothing: every click reports.
    const auto privacy = b.panel->footerLinkBounds (b.panel->tabs[0].rows[1], b.panel->rowBounds (1), 1);
    ASSERT_FALSE (privacy.isEmpty());
    b.click (privacy.getCentre());
    b.click (privacy.getCentre());
    EXPECT_EQ (b.choices.size(), 3u);
    EXPECT_EQ (b.choices[2], std::make_pair (5, 1));
}

TEST (SettingsPanelRows, ADisabledRowIgnoresTheMouseEverywhere)
{
    // Option 0 is selected, so a click on segment 2 would be a real change. The empty list at the
    // end is therefore due to the row being disabled.
    auto dimmed = choice (2, { "Start", "Middle", "End" }, 0);
    dimmed.enabled = false;
    Bench b ({ { "A", 40, { dimmed }, {} } });
    const auto bounds = b.panel->rowBounds (0);
    for (const auto at : { bounds.getCentre(), b.panel->segmentBounds (dimmed, bounds, 2).getCentre(), bounds.getTopLeft() })
    {
        EXPECT_EQ (b.panel->hitAt (at).kind, HK::none);
        b.click (at);
    }
    EXPECT_TRUE (b.choices.empty());
}

TEST (SettingsPanelRows, ASliderSnapsToItsStepFromTheTrack)
{
    // The expected value is minimum + round (along * range / step) * step, kept within the range.
    // For example 37 / 5 = 7.4 gives 7 steps, 35, while 38.5 / 5 = 7.7 gives 8, 40. From 0.2 the
    // steps count from the minimum: 0.4 / 0.05 = 8, so 0.6. Each start value differs from the
    // result, because an unchanged value wouldn't be reported.
    struct Case { const char* name; float minimum, maximum, step, value; float along; float expected; };
    const Case cases[] = {
        { "34 % along, step 0.05", 0, 1, 0.05f, 0.9f, 0.34f, 0.35f },
        { "left of the track", 0, 1, 0.05f, 0.5f, -0.2f, 0.0f },
        { "right of the track", 0, 1, 0.05f, 0.5f, 1.3f, 1.0f },
        { "continuous", 0, 1, 0.0f, 0.9f, 0.34f, 0.34f },
        { "sensitivity 37 %", 0, 100, 5, 37.5f, 0.37f, 35.0f },
        { "sensitivity 38.5 %", 0, 100, 5, 37.5f, 0.385f, 40.0f },
        { "opacity from 0.2", 0.2f, 1, 0.05f, 1.0f, 0.5f, 0.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench b ({ { "A", 40, { slider (6, c.minimum, c.maximum, c.step, c.value) }, {} } });
        const auto track = b.panel->sliderTrack (b.panel->tabs[0].rows[0], b.panel->rowBounds (0));
        const int x = track.getX() + juce::roundToInt (c.along * (float) track.getWidth());
        // A press is still taken up to 9 px beyond either end of the track, so points further out
        // are pulled back to that margin; the value must then stop at the range's end.
        const auto at = juce::Point<int> (juce::jlimit (track.getX() - 9, track.getRight() + 9, x), track.getCentreY());
        b.panel->mouseDown (edtest::mouseAt (*b.panel, at));
        ASSERT_EQ (b.slides.size(), 1u);
        // A continuous slider follows the whole pixel pressed, so it needs a looser tolerance than
        // one that snaps to a step.
        EXPECT_NEAR (b.slides[0].second, c.expected, c.step > 0 ? 0.0005f : 0.004f);
        EXPECT_EQ (b.panel->tabs[0].rows[0].value, b.slides[0].second);   // the knob follows at once
    }
}

TEST (SettingsPanelRows, DraggingReportsOnlyChangesAndReleasingRebuildsOnce)
{
    Bench b ({ { "A", 40, { slider (6, 0, 1, 0.05f, 0.0f) }, {} } });
    const auto track = b.panel->sliderTrack (b.panel->tabs[0].rows[0], b.panel->rowBounds (0));
    auto at = [&] (float t) { return juce::Point<int> (track.getX() + juce::roundToInt (t * (float) track.getWidth()), track.getCentreY()); };
    // The press itself makes the first report, 0 to 0.5. At 0.51 the value is 10.2 steps, which
    // rounds back to 10, so there is no report; 0.8 makes the second.
    b.panel->mouseDown (edtest::mouseAt (*b.panel, at (0.5f)));
    b.panel->mouseDrag (edtest::mouseAt (*b.panel, at (0.51f), true));   // still 0.5 after snapping
    b.panel->mouseDrag (edtest::mouseAt (*b.panel, at (0.8f), true));
    ASSERT_EQ (b.slides.size(), 2u);
    EXPECT_NEAR (b.slides[1].second, 0.8f, 0.0001f);
    const int before = b.source.calls;
    b.panel->mouseUp (edtest::mouseAt (*b.panel, at (0.8f), true));
    // Measured from after the last drag, so exactly one rebuild belongs to the release.
    EXPECT_EQ (b.source.calls, before + 1);
    EXPECT_EQ (b.panel->dragRow, -1);

    // With a sub-page open a press on the slider does nothing.
    b.panel->showPage ("Page", std::make_unique<juce::Component>());
    b.panel->mouseDown (edtest::mouseAt (*b.panel, at (0.2f)));
    EXPECT_EQ (b.slides.size(), 2u);
}

TEST (SettingsPanelRows, TheTimerRebuildsOnlyWhileThePanelIsOnScreen)
{
    Bench b (rowTabs (2));
    const int before = b.source.calls;
    // Called directly, without waiting for a real timer. The Bench's panel has no parent and isn't
    // on the desktop, so it doesn't count as showing and the source must not be asked.
    b.panel->timerCallback();
    EXPECT_EQ (b.source.calls, before);   // not showing
}

//==============================================================================
// Painting

namespace
{
juce::Colour tileColour (Bench& b, int rowIndex, juce::Colour background)
{
    // Paints the whole panel anew on an opaque background, so palette or row changes show at once
    // and the blended result can be compared with a computed colour.
    const auto canvas = drawingprobe::paint (920, b.panel->getHeight(), background, [&] (juce::Graphics& g) { b.panel->paint (g); });
    const auto& r = b.panel->tabs[0].rows[(size_t) rowIndex];
    const auto top = b.panel->topArea (r, b.panel->rowBounds (rowIndex));
    // Inside the 34 px tile, left of its 17 px icon.
    return canvas.at ((float) top.getX() + 16.0f + 3.0f, (float) top.getY() + (float) top.getHeight() * 0.5f);
}
}

TEST (SettingsPanelPainting, TheIconTileTakesItsAlphaFromTheThemeAndADisabledRowIsDimmed)
{
    struct Case { const char* name; bool dark; int alpha; };
    for (const auto c : { Case { "dark", true, 46 }, Case { "light", false, 26 } })
    {
        SCOPED_TRACE (c.name);
        auto off = row (2, Row::action);
        off.enabled = false;
        auto danger = row (3, Row::action);
        danger.danger = true;
        Bench b ({ { "A", 40, { row (1, Row::action), off, danger }, {} } });
        const auto palette = theme::factoryPalette (c.dark);
        b.laf.setPalette (palette);
        // Made opaque so that the colours laid over it come out opaque as well, as on the canvas.
        const auto background = palette.windowBgTop.withAlpha (1.0f);
        const auto card = background.overlaidWith (palette.cardBgTop);
        EXPECT_COLOUR_NEAR (tileColour (b, 0, background), card.overlaidWith (palette.accentBlue.withAlpha ((juce::uint8) c.alpha)));
        EXPECT_COLOUR_NEAR (tileColour (b, 2, background), card.overlaidWith (palette.accentRed.withAlpha ((juce::uint8) c.alpha)));
        // The dimming scales the tile's own alpha, for the dark theme 46 * 0.45, about 21 of 255,
        // while the card beneath keeps its full strength. Such a faint layer rounds more coarsely,
        // so this check allows a difference of 4.
        const auto dimmed = card.overlaidWith (palette.accentBlue.withAlpha ((juce::uint8) c.alpha).withMultipliedAlpha (0.45f));
        EXPECT_TRUE (drawingprobe::near (tileColour (b, 1, background), dimmed, 4))
            << tileColour (b, 1, background).toDisplayString (true) << " vs " << dimmed.toDisplayString (true);
    }
}

TEST (SettingsPanelPainting, AnEmptySelectBoxShowsADash)
{
    auto paintWith = [] (const juce::String& value)
    {
        auto r = row (3, Row::select);
        r.valueText = value;
        Bench b ({ { "A", 40, { r }, {} } });
        const auto canvas = drawingprobe::paint (920, 120, juce::Colours::black, [&] (juce::Graphics& g) { b.panel->paint (g); });
        return canvas.image;
    };
    // The third value guards the comparison: if the box weren't painted at all, empty and dash
    // would still match, but so would the word.
    const auto empty = paintWith ({}), dash = paintWith ("-"), word = paintWith ("USB Mic");
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (empty, dash));
    EXPECT_FALSE (same (empty, word));
}

TEST (SettingsPanelPainting, AnEmptyTabListPaintsOnlyTheDivider)
{
    Bench b ({});
    EXPECT_EQ (b.panel->getHeight(), 510);
    const auto palette = b.laf.getPalette();
    const auto canvas = drawingprobe::paint (920, 510, juce::Colours::black, [&] (juce::Graphics& g) { b.panel->paint (g); });
    // The divider is sampled at the middle of its pixel column. The two ink checks leave out x =
    // 179 to 181 for it and cover the rest of the panel with a tolerance of 0, so a stray
    // highlight or card would be noticed.
    EXPECT_COLOUR_NEAR (canvas.at (180.5f, 200.0f), juce::Colours::black.overlaidWith (palette.sectionBorder));
    EXPECT_FALSE (canvas.hasInk ({ 0, 0, 179, 510 }, juce::Colours::black, 0));
    EXPECT_FALSE (canvas.hasInk ({ 182, 0, 738, 510 }, juce::Colours::black, 0));
}
