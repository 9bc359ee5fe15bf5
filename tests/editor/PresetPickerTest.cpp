// The preset picker on a real window: search folding and matching, the groups it
// lists, keyboard movement, its size, and the order in which its callbacks run.
#include "EditorFixture.h"
#include "presets/PresetPicker.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/WindowTestKit.h"

namespace
{
using Entry = PresetPicker::Entry;
using windowtestkit::TestWindow;

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

std::vector<Entry> sampleEntries()
{
    return {
        { 1, PresetPicker::studio, "Live Stream", "All-round streaming voice", "zorva:Live Stream", false },
        { 2, PresetPicker::studio, "Pop Ballad", "Modern ballad", "zorva:Pop Ballad", true },
        { 13, PresetPicker::folk, utf8 ("Quan h\xe1\xbb\x8d & Ch\xc3\xa8o"), "Call and response", "zorva:Quan Ho & Cheo", false },
        { 1001, PresetPicker::user, "Night Show", utf8 ("Tune 60 % \xc2\xb7 Reverb 30 %"), "user:Night Show", false },
    };
}

// The rows as text: "H0" a header of group 0, "P2" the preset with id 2, "M4" a message of group 4.
juce::String rowsOf (const PresetPicker& picker)
{
    juce::StringArray out;
    for (const auto& row : picker.getRows())
        out.add (row.kind == 0 ? "H" + juce::String (row.group)
                 : row.kind == 1 ? "P" + juce::String (picker.getEntries()[(size_t) row.entryIndex].id)
                                 : "M" + juce::String (row.group));
    return out.joinIntoString (" ");
}

struct PickerOnWindow
{
    PickerOnWindow (int width = 640, int height = 700) : window ({ 60, 60, width, height })
    {
        window.setLookAndFeel (&laf);
        picker.setLookAndFeel (&laf);
    }
    ~PickerOnWindow()
    {
        picker.setLookAndFeel (nullptr);
        window.setLookAndFeel (nullptr);
    }

    void open (std::vector<Entry> entries, int current)
    {
        picker.setEntries (std::move (entries), current);
        picker.showUnder (window, { 20, 10, 200, 26 }, false);
        windowtestkit::settle();
    }

    // The centre of a preset row's body, in window coordinates.
    juce::Point<int> rowPoint (int rowIndex, int dx = 60)
    {
        const auto& row = picker.getRows()[(size_t) rowIndex];
        return picker.getPosition() + juce::Point<int> (20 + dx, 57 + row.top - picker.getScrollOffset() + row.height / 2);
    }

    juce::Point<int> starPoint (int rowIndex)
    {
        const auto& row = picker.getRows()[(size_t) rowIndex];
        return picker.getPosition() + juce::Point<int> (picker.getWidth() - 45, 57 + row.top - picker.getScrollOffset() + 18);
    }

    int rowWithId (int id) const
    {
        const auto& rows = picker.getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == 1 && rows[i].group != 0 && picker.getEntries()[(size_t) rows[i].entryIndex].id == id)
                return (int) i;
        return -1;
    }

    // Types into the search field; the picker follows the text change message.
    void search (const juce::String& text)
    {
        picker.getSearchField().setText (text, true);
        windowtestkit::settle();
    }

    ModernLookAndFeel laf;
    TestWindow window;
    PresetPicker picker { laf };
};
}

TEST (PresetPickerSearch, FoldsVietnameseAndMatchesNameAndDetail)
{
    struct Case { const char* text; const char* folded; };
    const Case folding[] = {
        { "Quan h\xe1\xbb\x8d & Ch\xc3\xa8o", "quan ho & cheo" },
        { "QUAN H\xe1\xbb\x8c", "quan ho" },
        { "\xc4\x90\xc3\xa0n \xc4\x91\xc3\xa1y", "dan day" },
        { "\xe1\xbb\xb2\xe1\xbb\xb9 \xc6\xaf\xe1\xbb\x9d 60%", "yy uo 60%" },
        { "caf\xc3\xa9 \xc3\xb1", "cafe \xc3\xb1" },   // letters of other scripts stay
    };
    for (const auto& c : folding)
        EXPECT_EQ (PresetPicker::foldForSearch (utf8 (c.text)), utf8 (c.folded)) << c.text;

    edtest::FreshSettings english;
    PickerOnWindow on;
    on.open (sampleEntries(), 1);
    const struct { const char* query; const char* rows; } searches[] = {
        { "quan ho", "H2 P13" },
        { "QUAN H\xe1\xbb\x8c", "H2 P13" },
        { "ho & ch", "H2 P13" },
        { "60", "H4 P1001" },                       // the summary line counts
        { "  ballad ", "H0 P2 H1 P2" },             // the favourite is listed twice
        { "zzz", "M1" },
    };
    for (const auto& s : searches)
    {
        on.search (utf8 (s.query));
        EXPECT_EQ (rowsOf (on.picker), juce::String (s.rows)) << s.query;
    }
    EXPECT_EQ (on.picker.emptyText (PresetPicker::studio), "No preset matches \"zzz\"");

    // Return on a search picks its first match.
    int picked = 0;
    on.picker.onPick = [&] (int id) { picked = id; };
    on.search ("quan ho");
    on.window.key (juce::KeyPress (juce::KeyPress::returnKey), &on.picker.getSearchField());
    EXPECT_EQ (picked, 13);
    EXPECT_FALSE (on.picker.isVisible());
}

TEST (PresetPickerGroups, EmptyGroupsAndMessages)
{
    edtest::FreshSettings english;
    PickerOnWindow on;
    auto noFavourites = sampleEntries();
    for (auto& e : noFavourites)
        e.favourite = false;
    noFavourites.pop_back();   // no user preset

    on.open (noFavourites, 1);
    EXPECT_EQ (rowsOf (on.picker), "H0 M0 H1 P1 P2 H2 P13 H4 M4");
    EXPECT_EQ (on.picker.emptyText (PresetPicker::favourites), "Click a star to keep a preset here");
    EXPECT_EQ (on.picker.emptyText (PresetPicker::user), "Nothing saved yet");

    // Searching hides every group that found nothing, favourites included.
    on.search ("live");
    EXPECT_EQ (rowsOf (on.picker), "H1 P1");

    // Without editable user presets an empty group 4 is hidden, and the caller's texts show.
    PresetPicker::Config config;
    config.userGroupEditable = false;
    config.favouritesEmptyText = "Star a profile";
    config.groupTitles[1] = "Speakers";
    on.picker.setConfig (config);
    on.search ({});
    EXPECT_EQ (rowsOf (on.picker), "H0 M0 H1 P1 P2 H2 P13");
    EXPECT_EQ (on.picker.emptyText (PresetPicker::favourites), "Star a profile");
}

TEST (PresetPickerKeys, MoveHotWrapsPastHeaders)
{
    ModernLookAndFeel laf;
    PresetPicker::Config config;
    config.userGroupEditable = false;
    // Two favourites of a group the picker does not list: the rows are [header, A, B].
    const std::vector<Entry> two { { 1, 9, "A", {}, "a", true }, { 2, 9, "B", {}, "b", true } };
    for (const int delta : { 1, -1 })
    {
        PresetPicker picker (laf);
        picker.setConfig (config);
        picker.setEntries (two, 0);
        ASSERT_EQ (rowsOf (picker), "H0 P1 P2");
        ASSERT_EQ (picker.getHotRow(), -1);
        picker.moveHot (delta);
        EXPECT_EQ (picker.getHotRow(), 1) << delta;
        EXPECT_EQ (picker.getHotPart(), (int) PresetPicker::body);
    }

    PresetPicker picker (laf);
    picker.setConfig (config);
    picker.setEntries (two, 2);   // B is current and hot
    EXPECT_EQ (picker.getHotRow(), 2);
    picker.moveHot (1);           // from B, Down wraps past the header to A
    EXPECT_EQ (picker.getHotRow(), 1);
    picker.moveHot (-1);          // from A, Up wraps past the header to B
    EXPECT_EQ (picker.getHotRow(), 2);

    PresetPicker empty (laf);
    empty.moveHot (1);            // no rows: nothing happens
    empty.pickRow (5);
    EXPECT_EQ (empty.getHotRow(), -1);
}

TEST (PresetPickerSizes, CardWidthAndListHeight)
{
    {
        ModernLookAndFeel laf;
        PresetPicker alone (laf);
        EXPECT_EQ (alone.cardWidth(), 400);
    }
    for (const int parentWidth : { 300, 416, 900 })
    {
        PickerOnWindow on (parentWidth, 700);
        on.open (sampleEntries(), 1);
        EXPECT_EQ (on.picker.cardWidth(), juce::jmin (parentWidth - 16, 400)) << parentWidth;
    }

    PickerOnWindow on;
    std::vector<Entry> many;
    for (int i = 0; i < 40; ++i)
        many.push_back ({ 1001 + i, PresetPicker::user, "Preset " + juce::String (i), "Tune off", {}, false });
    on.open (many, 1001);
    const struct { int available; int view; } heights[] = {
        { 2000, 460 }, { 400, 310 }, { 100, 80 }, { 0, 80 },
    };
    for (const auto& h : heights)
    {
        const int card = on.picker.cardHeight (h.available);
        EXPECT_EQ (on.picker.getViewHeight(), h.view) << h.available;
        EXPECT_EQ (card, h.view + 90) << h.available;
        EXPECT_LE (card, 550);
    }
    // A short list is only as tall as its content.
    on.picker.setEntries ({ many.front() }, 0);
    on.picker.cardHeight (2000);
    EXPECT_EQ (on.picker.getViewHeight(), on.picker.contentHeight());
}

TEST (PresetPickerCallbacks, CopyDismissRunAndStarStaysOpen)
{
    PickerOnWindow on;
    on.open (sampleEntries(), 1);

    // The star toggles and keeps the picker open.
    juce::StringArray toggled;
    on.picker.onToggleFavourite = [&] (const juce::String& key) { toggled.add (key); };
    const int liveRow = on.rowWithId (1);
    ASSERT_GE (liveRow, 0);
    on.window.click (on.starPoint (liveRow));
    EXPECT_EQ (toggled, juce::StringArray ("zorva:Live Stream"));
    EXPECT_TRUE (on.picker.isVisible());

    // A pick runs after the picker closed, even when the callback replaces the picker's callbacks.
    bool visibleInCallback = true;
    int picked = 0;
    on.picker.onPick = [&] (int id)
    {
        visibleInCallback = on.picker.isVisible();
        on.picker.onPick = nullptr;
        picked = id;
    };
    on.window.click (on.rowPoint (on.rowWithId (13)));
    EXPECT_EQ (picked, 13);
    EXPECT_FALSE (visibleInCallback);

    // Rename closes before its callback, with the row's name.
    on.open (sampleEntries(), 1);
    juce::String renamed;
    on.picker.onRename = [&] (const juce::String& name)
    {
        visibleInCallback = on.picker.isVisible();
        renamed = name;
    };
    const int userRow = on.rowWithId (1001);
    const auto pencil = on.picker.getPosition()
                        + juce::Point<int> (on.picker.getWidth() - 97, 57 + on.picker.getRows()[(size_t) userRow].top + 18);
    on.window.click (pencil);
    EXPECT_EQ (renamed, "Night Show");
    EXPECT_FALSE (visibleInCallback);

    // The footer saves the current sound.
    on.open (sampleEntries(), 1);
    bool saved = false;
    on.picker.onSaveCurrent = [&] { saved = true; };
    on.window.click (on.picker.getPosition() + juce::Point<int> (100, on.picker.getViewHeight() + 75));
    EXPECT_TRUE (saved);
    EXPECT_FALSE (on.picker.isVisible());
}

TEST (PresetPickerScroll, FreshEntriesKeepTheScrollAndClearTheHighlight)
{
    PickerOnWindow on (640, 400);
    std::vector<Entry> many;
    for (int i = 0; i < 40; ++i)
        many.push_back ({ 1001 + i, PresetPicker::user, "Preset " + juce::String (i), "Tune off", "user:Preset " + juce::String (i) });
    on.open (many, 1030);
    // Opening scrolls the current preset into view.
    EXPECT_GT (on.picker.getScrollOffset(), 0);
    const auto& row = on.picker.getRows()[(size_t) on.rowWithId (1030)];
    EXPECT_LE (row.top + row.height, on.picker.getScrollOffset() + on.picker.getViewHeight());

    const int before = on.picker.getScrollOffset();
    on.picker.moveHot (1);
    many[5].favourite = true;
    on.picker.setEntries (many, 1030);
    EXPECT_EQ (on.picker.getHotPart(), 0);
    EXPECT_GE (on.picker.getScrollOffset(), before - 1);

    // Fewer entries: the scroll is clamped to the new content.
    many.resize (3);
    on.picker.setEntries (many, 1030);
    EXPECT_LE (on.picker.getScrollOffset(), juce::jmax (0, on.picker.contentHeight() - on.picker.getViewHeight()));
}
