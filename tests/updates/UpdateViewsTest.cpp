// The update card under the version label and the bell list: their sizes, texts, hit
// areas and what each click does, with the card and the list in a parent of their own.
#include "UpdateFixtures.h"
#include "updates/NotificationPanel.h"
#include "updates/UpdatePopover.h"
#include "updates/UpdatesPaint.h"
#include <map>
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

using namespace uptest;
using Item = NotificationCenter::Item;
using Filter = NotificationCenter::Filter;

namespace
{
// Builds a left-over-free press for calling a component's handlers directly: `at` is in the
// component's own coordinates, the event and its mouse-down share one position and time, and it
// counts as one click with no drag.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, false);
}

juce::MouseWheelDetails wheel (float dx, float dy, bool smooth)
{
    // The braces zero the fields not set below, so the reversed and inertial flags are false
    // rather than indeterminate.
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    w.isSmooth = smooth;
    return w;
}

// Paints the component once, so that it records its hit areas.
void paintOnce (juce::Component& c)
{
    // An image needs at least one pixel each way, so a component that has no size yet is painted
    // into a 1 x 1 image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}

// The surroundings shared by the tests. A test declares it before its card or list, so the
// look-and-feel, the parent and the centre outlive the view that refers to them.
struct Views
{
    Views()
    {
        i18n::resetForTests();
        parent.setSize (1200, 900);
        centre.clientProvider = [] { return NotificationCenter::Client { "FREE", "Linux", "1.13.0", 0 }; };
    }
    ~Views() { i18n::resetForTests(); }

    // Adds one account item created `age` seconds ago and hands the centre the whole account list
    // again, so each response still holds the items of the earlier calls. A larger age means an
    // older item.
    void addItem (const juce::String& id, juce::int64 age, std::initializer_list<std::pair<const char*, juce::var>> more = {})
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("id", id);
        o->setProperty ("title", "Title " + id);
        o->setProperty ("created_at", juce::Time::currentTimeMillis() / 1000 - age);
        // These are set last, so an entry in `more` can also replace the id, title or creation
        // time given above.
        for (const auto& [key, value] : more)
            o->setProperty (key, value);
        account.add (juce::var (o.get()));
        centre.handleSessionResponse (object ({ { "account", account } }), true);
    }

    // Must stay above `centre`: members are built in the order of their declaration, and the
    // centre's file path is taken from this folder.
    PrivateFolders folders;
    ModernLookAndFeel lookAndFeel;
    juce::Component parent;
    NotificationCenter centre { folders.data.getChildFile ("notifications.json") };
    juce::Array<juce::var> account;
};
}

TEST (UpdateCard, HeightAndSizeTexts)
{
    Views v;
    UpdatePopover card (v.lookAndFeel);
    // The hint's line count depends on the font the machine has, so it is measured here, at the
    // card's 320 px less 32 px, instead of being written as a number.
    const int hintLines = HeaderPopover::linesFor ("Later keeps the yellow icon next to the version number; click it to open this again.",
                                                   juce::Font (11.0f), 320 - 32, 20);
    EXPECT_EQ (card.cardHeight (900), 121 + 14 * hintLines);
    card.changes = { "One line" };
    // Changes add 19 px for each wrapped line and 10 px once: a single line makes the card 29 px
    // taller, and the 400 words below, held to 20 lines, make it 390 px taller.
    EXPECT_EQ (card.cardHeight (900), 121 + 14 * hintLines + 19 + 10);
    card.changes = { juce::String::repeatedString ("word ", 400) };
    EXPECT_EQ (card.cardHeight (900), 121 + 14 * hintLines + 19 * 20 + 10) << "a change is cut at 20 lines";

    card.currentVersion = "1.13.0";
    // Sizes are cut down to whole units, not rounded: 2047 / 1024 gives 1 KB, 1048575 is still
    // 1023 KB, and 25480000 / 1048576 is 24.3, shown as 24 MB. A size of 0 leaves that part of the
    // text out.
    const std::pair<juce::int64, const char*> sizes[] = {
        { 0, "You are using 1.13.0" }, { 2047, "You are using 1.13.0 \xc2\xb7 1 KB" }, { 1048575, "You are using 1.13.0 \xc2\xb7 1023 KB" },
        { 1048576, "You are using 1.13.0 \xc2\xb7 1 MB" }, { 25480000, "You are using 1.13.0 \xc2\xb7 24 MB" },
    };
    for (const auto& [bytes, text] : sizes)
    {
        card.installerSize = bytes;
        EXPECT_EQ (card.subtitle(), juce::String::fromUTF8 (text));
    }
}

TEST (UpdateCard, ClicksCloseTheCardBeforeTheirAction)
{
    Views v;
    UpdatePopover card (v.lookAndFeel);
    card.latestVersion = "1.14.0";
    card.currentVersion = "1.13.0";
    std::vector<juce::String> ran;
    // Records whether the card was still visible when the action ran; the expected plain "update"
    // therefore proves that closing came first.
    card.onUpdateNow = [&] { ran.push_back (card.isVisible() ? "update, still open" : "update"); };
    card.onSeeWhatsNew = [&] { ran.push_back ("whats new"); };
    card.onDismiss = [&] { ran.push_back ("dismissed"); };

    card.showUnder (v.parent, { 100, 10, 60, 20 }, false);
    card.mouseDown (mouseAt (card, { 40, 100 }));   // before the first paint nothing is hit
    EXPECT_TRUE (ran.empty());

    paintOnce (card);
    card.mouseMove (mouseAt (card, card.laterBounds.getCentre()));
    EXPECT_EQ (card.hover, 3);
    // This point lies on none of the buttons, so the hover must fall back to 0 instead of keeping
    // the last button.
    card.mouseMove (mouseAt (card, { 2, 2 }));
    EXPECT_EQ (card.hover, 0);

    card.mouseDown (mouseAt (card, card.updateNowBounds.getCentre()));
    EXPECT_EQ (ran, (std::vector<juce::String> { "dismissed", "update" }));
    EXPECT_EQ (card.getParentComponent(), nullptr);

    ran.clear();
    // The click above took the card out of its parent, so it has to be shown, and painted for its
    // hit areas, before each further click.
    card.showUnder (v.parent, { 100, 10, 60, 20 }, false);
    paintOnce (card);
    card.mouseDown (mouseAt (card, card.laterBounds.getCentre()));
    EXPECT_EQ (ran, (std::vector<juce::String> { "dismissed" })) << "Later only closes the card";

    ran.clear();
    card.showUnder (v.parent, { 100, 10, 60, 20 }, false);
    // No paint is needed before this one: a key press doesn't depend on the recorded hit areas.
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (ran, (std::vector<juce::String> { "dismissed" }));

    ran.clear();
    card.showUnder (v.parent, { 100, 10, 60, 20 }, false);
    paintOnce (card);
    card.mouseDown (mouseAt (card, card.whatsNewBounds.getCentre()));
    EXPECT_EQ (ran, (std::vector<juce::String> { "dismissed", "whats new" }));
}

TEST (BellList, AgesOfItems)
{
    // A fixed present passed to timeText keeps the results independent of the clock. The ages sit
    // on both sides of each change of unit: 3599 s is 59 whole minutes, 3600 s the first hour, and
    // 172800 s exactly two days.
    const juce::int64 now = 1000000;
    Item item;
    const std::pair<juce::int64, const char*> ages[] = {
        { 59, "Just now" }, { 60, "1 min" }, { 3599, "59 min" }, { 3600, "1 h" }, { 86399, "23 h" },
        { 86400, "Yesterday" }, { 172799, "Yesterday" }, { 172800, "2 days" },
    };
    for (const auto& [age, text] : ages)
    {
        item.created_at = now - age;
        EXPECT_EQ (NotificationPanel::timeText (item, now), text) << age;
    }
    item.created_at = 0;
    item.received_at = now - 7200;
    EXPECT_EQ (NotificationPanel::timeText (item, now), "2 h") << "without a creation time the arrival counts";
    // With neither time known the item counts as new; taking 0 as a real time would give an age of
    // 11 days.
    item.received_at = 0;
    EXPECT_EQ (NotificationPanel::timeText (item, now), "Just now");
    // Pinned is tested with both times still 0, so the label replaces the "Just now" expected a
    // moment ago.
    item.pinned = true;
    EXPECT_EQ (NotificationPanel::timeText (item, now), "Pinned");
}

TEST (BellList, SixRowsUntilSeeAllAndTheTabsCount)
{
    Views v;
    // Nine account items, a0 the newest and a8 the oldest, one second apart. With the local notice
    // that makes ten, of which a8 is dismissed, leaving nine for a list that opens with six.
    for (int i = 0; i < 9; ++i)
        v.addItem ("a" + juce::String (i), 600 + i);
    Item local;
    local.id = "local:1";
    local.title = "A local notice";
    v.centre.upsertLocal (local);
    v.centre.dismiss ("a8");

    NotificationPanel list (v.lookAndFeel, v.centre);
    list.showUnder (v.parent, { 1000, 10, 30, 30 }, true);
    EXPECT_EQ (list.rows.size(), 6u);
    paintOnce (list);
    list.mouseDown (mouseAt (list, list.footerBounds.getCentre()));
    EXPECT_TRUE (list.showAll);
    EXPECT_EQ (list.rows.size(), 10u) << "all of them, the dismissed one too";

    // A tab shows its own items, from the top.
    list.mouseDown (mouseAt (list, list.tabBounds[1].getCentre()));
    EXPECT_EQ (list.currentTab, Filter::account);
    // Nine and not eight: "see all" stays in force across the change of tab, so the dismissed a8
    // is still listed and only the local notice drops out.
    EXPECT_EQ (list.rows.size(), 9u);
    EXPECT_EQ (list.scrollOffset, 0);

    // "Mark as read" marks the tab read and leaves the list open.
    paintOnce (list);
    list.mouseDown (mouseAt (list, list.markReadBounds.getCentre()));
    // The states checked in these tests are 0 for new, 1 for seen, 2 for read and 4 for dismissed.
    // Passing false leaves dismissed items out, so a8 doesn't break the expectation that the tab
    // is read.
    for (const auto& item : v.centre.visibleItems (Filter::account, false))
        EXPECT_EQ (item.state, 2) << item.id;
    EXPECT_EQ (v.centre.visibleItems (Filter::system, false)[0].state, 1) << "the local notice was only seen";
    EXPECT_TRUE (list.isVisible());
}

TEST (BellList, RowsAndTheirActions)
{
    Views v;
    v.centre.libraryAvailable = false;
    v.addItem ("plain", 10);
    v.addItem ("body", 20, { { "body", juce::String::repeatedString ("word ", 60) } });
    v.addItem ("library", 30, { { "cta_action", "open_library" }, { "cta_label", "Open" } });
    Item card;
    card.id = "local:update:2.0.0";
    card.title = "New version 2.0.0";
    card.cta_label = "Open";
    card.cta_action = "start_update";
    card.link_label = "See what's new";
    card.link_action = "open_update";
    v.centre.upsertLocal (card);
    // It asks for open_url but carries no address to open.
    v.addItem ("url", 40, { { "cta_action", "open_url" }, { "cta_label", "Open" } });

    NotificationPanel list (v.lookAndFeel, v.centre);
    std::vector<std::pair<juce::String, juce::String>> actions;
    list.onAction = [&] (const Item& item, const juce::String& action) { actions.push_back ({ item.id, action }); };
    list.showUnder (v.parent, { 1000, 10, 30, 30 }, true);
    list.showAll = true;
    // Setting the flag directly doesn't go through a click, so the rows are rebuilt here.
    list.refresh();

    // Finds a row by its item's id. The result refers into list.rows, so look it up again after
    // anything that rebuilds the rows, as is done after the later refresh.
    auto row = [&list] (const juce::String& id) -> const NotificationPanel::Row&
    {
        for (const auto& r : list.rows)
            if (r.item.id == id)
                return r;
        // Static, so that the returned reference stays valid after the call; an unknown id then
        // fails the expectations on an empty row.
        static NotificationPanel::Row none;
        return none;
    };
    EXPECT_EQ (row ("plain").height, 42);
    const int bodyLines = row ("body").bodyLines;
    ASSERT_GE (bodyLines, 2);
    // Title 18, 17 for each body line, a gap of 3, the line below 12 and padding 12: a body of two
    // lines gives 79 px.
    EXPECT_EQ (row ("body").height, 18 + bodyLines * 17 + 3 + 12 + 12);
    EXPECT_TRUE (row ("library").ctaBounds.isEmpty()) << "no Livestream page: no button";
    EXPECT_EQ (row ("library").height, 42);
    EXPECT_EQ (row ("url").ctaBounds.getWidth(), 0) << "a link the centre refused has no button";
    ASSERT_FALSE (row (card.id).ctaBounds.isEmpty());
    EXPECT_EQ (row (card.id).ctaBounds.getWidth(),
               (int) std::ceil (updatespaint::textWidth (juce::Font (11.5f, juce::Font::bold), "Open")) + 22);
    EXPECT_EQ (row (card.id).height, 30 + 12 + 32);

    // The view's height: at least 48 px, at most 480 px and the content.
    list.cardHeight (150);
    EXPECT_LE (list.viewHeight, 48);
    list.cardHeight (1000);
    EXPECT_EQ (list.viewHeight, juce::jmin (480, list.contentHeight()));

    // Over a row the cross replaces the time; a click on it dismisses without closing.
    paintOnce (list);
    const auto& first = list.rows[0];
    // A row's hit areas are relative to the scrolled content. To get a point in the list, add 14
    // px across and 87 px (7 + 80) down, then take off the scroll offset.
    const juce::Point<int> cross (14 + first.dismissBounds.getCentreX(), 7 + 80 + first.dismissBounds.getCentreY() - list.scrollOffset);
    list.mouseMove (mouseAt (list, cross));
    EXPECT_EQ (list.hoverTarget, 4);
    // A copy, because `first` refers into list.rows and the click may rebuild them.
    const auto dismissedId = first.item.id;
    list.mouseDown (mouseAt (list, cross));
    EXPECT_TRUE (list.isVisible());
    bool dismissed = false;
    for (const auto& item : v.centre.visibleItems (Filter::all, true))
        dismissed = dismissed || (item.id == dismissedId && item.state == 4);
    EXPECT_TRUE (dismissed);
    // Delivers change messages that are still waiting now, since the test runs no message loop to
    // do it.
    v.centre.dispatchPendingMessages();

    // The update card's button closes the list, then asks the main window to run it.
    list.refresh();
    paintOnce (list);
    const auto& update = row (card.id);
    const juce::Point<int> button (14 + update.ctaBounds.getCentreX(), 7 + 80 + update.ctaBounds.getCentreY() - list.scrollOffset);
    list.mouseDown (mouseAt (list, button));
    EXPECT_FALSE (list.isVisible());
    // Exactly one action also shows that the click on the cross sent none; it has to hold before
    // actions[0] is read.
    ASSERT_EQ (actions.size(), 1u);
    EXPECT_EQ (actions[0], (std::pair<juce::String, juce::String> { card.id, "start_update" }));
}

TEST (BellList, RowsInViewLongEnoughAreSeenAndTheWheelScrolls)
{
    Views v;
    for (int i = 0; i < 12; ++i)
        v.addItem ("a" + juce::String (i).paddedLeft ('0', 2), 100 + i);
    NotificationPanel list (v.lookAndFeel, v.centre);
    juce::Component small;
    small.setSize (1200, 300);   // room for a short list only
    // Set before showing, so that all twelve rows are laid out at once instead of the first six.
    list.showAll = true;
    list.showUnder (small, { 1000, 10, 30, 30 }, true);
    // Without content taller than the view there would be no hidden rows to compare and nothing to
    // scroll.
    ASSERT_LT (list.viewHeight, list.contentHeight());

    auto states = [&v]
    {
        std::map<juce::String, int> s;
        for (const auto& item : v.centre.visibleItems (Filter::all, true))
            s[item.id] = item.state;
        return s;
    };
    for (const auto& r : list.rows)
    {
        // The part of the row inside the view, negative for a row wholly outside it. A row counts
        // as seen when more than half of it shows, or more than 39 px of a tall one: a 42 px row
        // needs at least 22 px.
        const int visible = juce::jmin (list.viewHeight, r.top + r.height) - juce::jmax (0, r.top);
        EXPECT_EQ (states()[r.item.id], visible > juce::jmin (r.height / 2, 39) ? 1 : 0) << r.item.id;
    }

    // A smooth wheel goes 260/160 times as far as a notched one; sideways goes nowhere.
    list.mouseWheelMove (mouseAt (list, { 100, 120 }), wheel (0.0f, -0.1f, false));
    const int notched = list.scrollOffset;
    EXPECT_EQ (notched, 16);
    // Goes back by the same distance, 16 / 160 = 0.1, so that the smooth step starts from 0 and
    // its 0.1 x 260 = 26 px can be read straight off the offset.
    list.mouseWheelMove (mouseAt (list, { 100, 120 }), wheel (0.0f, notched / 160.0f, false));
    EXPECT_EQ (list.scrollOffset, 0);
    list.mouseWheelMove (mouseAt (list, { 100, 120 }), wheel (0.0f, -0.1f, true));
    EXPECT_EQ (list.scrollOffset, 26);
    // The sideways part is the larger one here, so the whole movement is ignored, its 0.5
    // downwards included.
    list.mouseWheelMove (mouseAt (list, { 100, 120 }), wheel (-1.0f, -0.5f, false));
    EXPECT_EQ (list.scrollOffset, 26);
}
