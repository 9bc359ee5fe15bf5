// The application's dropdowns: the menu built from choices and what its rows show, where
// and how wide a dropdown opens, and that only a real choice reaches the caller.
#include <gtest/gtest.h>
#include "editor/ShownText.h"
#include "ui/ModernLookAndFeel.h"
#include "support/TestHome.h"
#include "ui/MenuIcon.h"
#include "ui/StudioModal.h"
#include <memory>
#include <set>

namespace
{
// Popup menus open, close and deliver their result through the message loop, so the tests call
// this after each step that opens, closes or sends keys to one. Looking at the desktop windows or
// at a callback's results without it would show the state before the step.
void settle() { zorvatest::pumpMessages (60); }

// One line per menu entry: "# Title" for a section header, "---" for a separator, else
// "id text" followed by its states and its line icon.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator does not go into submenus unless asked to, so only the menu's own entries are
    // listed, in the order they were added.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers and separators have no id or states worth showing, so each gets its own form and
        // skips the rest of the loop.
        if (item.isSectionHeader)
        {
            lines.add ("# " + item.text);
            continue;
        }
        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }
        juce::String line = juce::String (item.itemID) + " " + item.text;
        // The detail is fetched through the look and feel and not cut out of the item's text. The
        // square brackets are added here to mark it in the line; they are no part of the menu.
        if (const auto detail = ModernLookAndFeel::menuItemDetail (item); detail.isNotEmpty())
            line << " [" << detail << "]";
        if (! item.isEnabled)
            line << " (disabled)";
        if (item.isTicked)
            line << " (ticked)";
        // An entry without an image gives a null pointer here and in the next branch, so nothing
        // is added. An image of another type fails the cast and is reported as such. The icon
        // appears as its number, so renumbering the icons changes the expected lines below. The
        // colour includes its alpha: a default colour reads #00000000.
        if (auto* icon = dynamic_cast<const StudioIcons::MenuIcon*> (item.image.get()))
            line << " <icon " << (int) icon->icon << (icon->isInfo ? " info" : "") << " #" << icon->colour.toDisplayString (true) << ">";
        else if (item.image != nullptr)
            line << " <other image>";
        lines.add (line);
    }
    return lines;
}

StudioModal::Option option (int id, const char* text)
{
    StudioModal::Option o;
    o.id = id;
    o.text = text;
    return o;
}

// Builds the option with the overload above, then lets `change` set further fields through a
// reference. This keeps an option with states or an icon inside one expression of a table.
template <typename Change>
StudioModal::Option option (int id, const char* text, Change change)
{
    auto o = option (id, text);
    change (o);
    return o;
}

// A focused window on the desktop, as the program's: popup menus close at once while none
// of the program's windows has the keyboard focus.
struct Host : juce::Component
{
    // The order matters: the window has to be on the desktop and showing before it can take the
    // focus, so the first settle() comes before grabKeyboardFocus(). The second one lets the focus
    // arrive before a test opens a menu.
    Host()
    {
        setBounds (100, 100, 700, 300);
        setWantsKeyboardFocus (true);
        addToDesktop (0);
        setVisible (true);
        addAndMakeVisible (button);
        button.setBounds (20, 20, 160, 30);
        addAndMakeVisible (panel);
        // The two widths stand on either side of the placement rule: a dropdown opens below the
        // 160 px button, but at the mouse for this 400 px panel.
        panel.setBounds (0, 60, 400, 200);
        settle();
        toFront (true);
        grabKeyboardFocus();
        settle();
    }
    ~Host() override
    {
        // Runs also when an ASSERT leaves a test early with its menu open. The menu is closed
        // while the button and panel that may anchor it still exist, and only then does the window
        // leave the desktop.
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        removeFromDesktop();
    }

    juce::Component button, panel;
};

// The desktop windows that were not there before.
std::vector<juce::Component*> newWindows (const std::set<juce::Component*>& before)
{
    std::vector<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    // Windows are compared by address alone, so an entry of `before` that has been deleted since
    // is not touched. Hidden windows are left out, so a menu counts as closed once it is no longer
    // visible.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (before.count (desktop.getComponent (i)) == 0 && desktop.getComponent (i)->isVisible())
            found.push_back (desktop.getComponent (i));
    return found;
}

// Takes hidden windows too, so one that merely becomes visible later is not mistaken for a new
// menu. Call it right before opening the menu.
std::set<juce::Component*> currentWindows()
{
    std::set<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        windows.insert (desktop.getComponent (i));
    return windows;
}
} // namespace

TEST (Dropdown, MenuOfChoices)
{
    using Option = StudioModal::Option;
    const auto cyan = juce::Colour (0xff11c4d0);

    struct Case
    {
        const char* what;
        std::vector<StudioModal::Section> sections;
        juce::StringArray expected;
    };
    // A section without options disappears together with its title, so "Empty" leaves no line. An
    // untitled section gets a separator only when something stands before it. An info option is
    // disabled even when `enabled` is true; without an icon of its own it gets number 57, the one
    // the next test shows for circleInfo, while "Set up" keeps its settings icon, number 3.
    const Case cases[] = {
        { "titled and untitled sections with every kind of option",
          { { "Voices",
              { option (1, "Warm", [&] (Option& o) { o.ticked = true; o.icon = StudioIcons::micVocal; o.iconColour = cyan; }),
                option (2, "Deep", [] (Option& o) { o.detail = "Slow songs, low keys"; o.enabled = false; }) } },
            { "", { option (3, "Bright") } },
            { "Empty", {} },
            { "", { option (4, "Needs a second microphone", [] (Option& o) { o.isInfo = true; }),
                    option (5, "Set up", [] (Option& o) { o.isInfo = true; o.icon = StudioIcons::settings; }) } } },
          { "# Voices",
            "1 Warm (ticked) <icon 0 #FF11C4D0>",
            "2 Deep [Slow songs, low keys] (disabled)",
            "---",
            "3 Bright",
            "---",
            "4 Needs a second microphone (disabled) <icon 57 info #00000000>",
            "5 Set up (disabled) <icon 3 info #00000000>" } },
        { "a first section without options and title: no separator at the start",
          { { "", {} }, { "", { option (1, "One"), option (2, "Two") } }, { "", { option (3, "Three") } } },
          { "1 One", "2 Two", "---", "3 Three" } },
        { "a titled first section needs no separator after an empty one",
          { { "Empty", {} }, { "Presets", { option (7, "Studio") } } },
          { "# Presets", "7 Studio" } },
        { "an enabled info option is still not selectable",
          { { "", { option (9, "Read only", [] (Option& o) { o.isInfo = true; o.enabled = true; }) } } },
          { "9 Read only (disabled) <icon 57 info #00000000>" } },
        { "nothing at all", { { "Empty", {} } }, {} },
    };

    for (auto& c : cases)
    {
        StudioModal::Choices choices;
        // Set in every case but present in no expected list: a title that reached the menu would
        // show up as an extra line.
        choices.title = "Not shown";
        choices.sections = c.sections;
        EXPECT_EQ (describe (StudioModal::choicesMenu (choices)), c.expected) << c.what;
    }
}

TEST (Dropdown, IconAndInfoItems)
{
    juce::PopupMenu menu;
    // The two flags after the icon are enabled and ticked, in that order: true, false gives a
    // plain line here, and false, true gives "(disabled) (ticked)" for the next item.
    StudioModal::addIconItem (menu, 3, "Open", StudioIcons::folderOpen, true, false, juce::Colour (0xff102030));
    StudioModal::addIconItem (menu, 4, "Dark", StudioIcons::moon, false, true, juce::Colour());
    StudioModal::addInfoItem (menu, 5, "No recordings yet", StudioIcons::circleInfo, juce::Colour (0xffa0b0c0));
    const juce::StringArray expected { "3 Open <icon 2 #FF102030>", "4 Dark (disabled) (ticked) <icon 83 #00000000>",
                                       "5 No recordings yet (disabled) <icon 57 info #FFA0B0C0>" };
    EXPECT_EQ (describe (menu), expected);
}

TEST (Dropdown, WhereAndHowWideItOpens)
{
    Host host;
    // Read once for the whole table, so the cases at the mouse rely on the pointer staying where
    // it is while they run.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const juce::Rectangle<int> atMouse (mouse.x, mouse.y, 1, 1);
    // It has no parent and is not on the desktop, so it is not showing. At 100 px it is narrower
    // than the button, which leaves its visibility as the reason for falling back to the mouse.
    juce::Component hidden;
    hidden.setSize (100, 30);

    struct Case
    {
        const char* what;
        juce::Component* anchor;
        juce::Rectangle<int> area;
        juce::Rectangle<int> target;
        int minimumWidth;
    };
    // The minimum width is the larger of 240 and the area's width: 100 gives 240, 320 gives 320.
    // The button's place is asked from the component and not written as numbers, as the window
    // system may have moved the host window.
    const Case cases[] = {
        { "an area 100 px wide: at least 240 wide", nullptr, { 300, 400, 100, 24 }, { 300, 400, 100, 24 }, 240 },
        { "an area wider than 240", &host.button, { 300, 400, 320, 24 }, { 300, 400, 320, 24 }, 320 },
        { "no area: below the anchor", &host.button, {}, host.button.getScreenBounds(), 240 },
        { "an area without height counts as none", &host.button, { 300, 400, 100, 0 }, host.button.getScreenBounds(), 240 },
        { "an anchor 400 px wide: at the mouse", &host.panel, {}, atMouse, 240 },
        { "a hidden anchor: at the mouse", &hidden, {}, atMouse, 240 },
        { "nothing at all: at the mouse", nullptr, {}, atMouse, 240 },
    };
    for (auto& c : cases)
    {
        const auto options = StudioModal::dropdownOptions (c.anchor, c.area);
        EXPECT_EQ (options.getTargetScreenArea(), c.target) << c.what;
        EXPECT_EQ (options.getMinimumWidth(), c.minimumWidth) << c.what;
        EXPECT_EQ (options.getStandardItemHeight(), 30) << c.what;
        EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards) << c.what;
        // Holds for the cases without an anchor too: watching nothing must not count as a deleted
        // component, or the menu would close at once.
        EXPECT_FALSE (options.hasWatchedComponentBeenDeleted()) << c.what;
    }

    // The anchor is watched: its deletion closes the menu.
    auto watched = std::make_unique<juce::Component>();
    // The area alone decides the place here, yet the anchor is still watched.
    const auto options = StudioModal::dropdownOptions (watched.get(), { 0, 0, 50, 20 });
    watched.reset();
    EXPECT_TRUE (options.hasWatchedComponentBeenDeleted());
}

TEST (Dropdown, OnlyARealChoiceReachesTheCaller)
{
    Host host;
    ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the test window has no keyboard focus";

    StudioModal::Choices choices;
    StudioModal::Option info;
    info.id = 1;
    info.text = "Only for singers";
    info.isInfo = true;
    StudioModal::Option off;
    off.id = 2;
    off.text = "Not now";
    off.enabled = false;
    StudioModal::Option warm;
    warm.id = 3;
    warm.text = "Warm";
    StudioModal::Option bright;
    bright.id = 4;
    bright.text = "Bright";
    // The two options that cannot be chosen stand first, so a key that failed to skip them would
    // return 1 or 2 instead of 3.
    choices.sections.push_back ({ "Voices", { info, off, warm, bright } });

    struct Case
    {
        const char* what;
        std::function<void (juce::Component& menuWindow)> act;
        std::vector<int> expected;
    };
    // An empty list means that the callback does not run at all. PopupMenu reports a dismissed
    // menu as result 0, and passing that on would leave { 0 } here.
    const Case cases[] = {
        { "Escape", [] (juce::Component& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, {} },
        { "closed from outside", [] (juce::Component&) { juce::PopupMenu::dismissAllActiveMenus(); }, {} },
        // The keys skip the information line and the disabled option.
        { "first selectable option", [] (juce::Component& w) {
              // Nothing is highlighted at first, so one press reaches "Warm" (3) and two reach
              // "Bright" (4).
              w.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
              w.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          }, { 3 } },
        { "second selectable option", [] (juce::Component& w) {
              w.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
              w.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
              w.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          }, { 4 } },
    };

    for (auto& c : cases)
    {
        std::vector<int> results;
        const auto before = currentWindows();
        StudioModal::showChoicesDropdown (choices, &host.button, {}, [&] (int id) { results.push_back (id); });
        settle();
        const auto windows = newWindows (before);
        // Has to stop the test: front() on an empty list is undefined.
        ASSERT_EQ (windows.size(), 1u) << c.what << ": the menu did not open";

        c.act (*windows.front());
        settle();
        EXPECT_TRUE (newWindows (before).empty()) << c.what << ": the menu is still open";
        EXPECT_EQ (results, c.expected) << c.what;
    }

    // A menu of information lines only offers nothing to choose.
    StudioModal::Choices infoOnly;
    infoOnly.sections.push_back ({ "", { info } });
    std::vector<int> results;
    const auto before = currentWindows();
    StudioModal::showChoicesDropdown (infoOnly, &host.button, {}, [&] (int id) { results.push_back (id); });
    settle();
    const auto windows = newWindows (before);
    ASSERT_EQ (windows.size(), 1u);
    windows.front()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    windows.front()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    // The menu may still be open after keys that chose nothing. It is closed here while `results`,
    // which the callback refers to, still exists; `host` outlives that list.
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    EXPECT_TRUE (results.empty());
}

TEST (Dropdown, ALabelAndItsDetailAreShownWholeBracketsAndAll)
{
    ModernLookAndFeel lookAndFeel;
    ModernLookAndFeel::install (lookAndFeel);
    {
        // The inner block ends the host window and its menu before the look and feel is
        // uninstalled and destroyed.
        Host host;
        ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the test window has no keyboard focus";

        StudioModal::Choices choices;
        // Brackets stand at the end of labels, inside a detail and twice in one detail, so
        // treating them as a mark between label and detail would split or lose a line.
        choices.sections.push_back ({ "", { option (1, "No other takes yet", [] (StudioModal::Option& o) {
                                                o.detail = "Takes recorded with Audio Rec [4] in the same folder show here";
                                                o.enabled = false; }),
                                            option (2, "Mix only [1]"),
                                            option (3, "Keep [2]", [] (StudioModal::Option& o) { o.detail = "Voice [dry] and [wet]"; }) } });
        const auto before = currentWindows();
        StudioModal::showChoicesDropdown (choices, &host.button, {}, [] (int) {});
        settle();
        const auto windows = newWindows (before);
        ASSERT_EQ (windows.size(), 1u) << "the menu did not open";

        // Each label and each detail in one run of its own, as given.
        const auto shown = edtest::shownBy (*windows.front());
        // Spaces are removed on both sides, so their drawing does not matter. contains() compares
        // whole lines: a label run together with its detail, or cut short, does not match.
        const juce::StringArray lines = juce::StringArray::fromLines (shown.text.removeCharacters (" "));
        for (const auto* words : { "No other takes yet", "Takes recorded with Audio Rec [4] in the same folder show here",
                                   "Mix only [1]", "Keep [2]", "Voice [dry] and [wet]" })
            EXPECT_TRUE (lines.contains (juce::String (words).removeCharacters (" "))) << words << "\n" << shown.text;

        juce::PopupMenu::dismissAllActiveMenus();
        settle();
    }
    ModernLookAndFeel::uninstall (lookAndFeel);
}

TEST (Dropdown, DeletingTheAnchorClosesTheMenuWithoutACall)
{
    Host host;
    ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the test window has no keyboard focus";

    // Owned by the test and not by Host, so that it can be deleted while the window stays open.
    // Deleting a component also takes it out of its parent.
    auto anchor = std::make_unique<juce::Component>();
    host.addAndMakeVisible (*anchor);
    anchor->setBounds (200, 20, 120, 30);

    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    int calls = 0;
    const auto before = currentWindows();
    StudioModal::showDropdown (menu, anchor.get(), {}, [&] (int) { ++calls; });
    settle();
    ASSERT_EQ (newWindows (before).size(), 1u);

    anchor.reset();
    settle();
    EXPECT_TRUE (newWindows (before).empty());
    // The menu closes with result 0, which is not handed on, so the count stays at zero.
    EXPECT_EQ (calls, 0);
}
