// The sound pad board: its layout at the widths where it changes form, hit targets,
// the texts and icons it derives, its menus as data, file drops, scrolling, the quick
// key state and the timer's change detection; on the real processor and library.
#include <gtest/gtest.h>
#include "../../pads/LibraryFixtures.h"
#include "app/hosts/PadsHost.h"
#include "ViewFixtures.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "app/PluginProcessor.h"
#include "pads/PadsHost.h"
#include "pads/PkLibrary.h"
#include "pads/QuickActions.h"
#include "pads/SoundEffectsPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"

namespace
{
using Tab = SoundEffectsPanel::Tab;
using Hit = SoundEffectsPanel::Hit;
using juce::Rectangle;

using padtest::mouseAt;
using padtest::findOption;


// Fixture that builds the whole chain for each test: the processor, the host made from it, the
// modal and the panel that gets references to them. Tests change pads through QuickActions, call
// the panel's handlers by hand and read its layout fields directly. A change made behind the
// panel's back shows in those fields after relayout(), setTab() or a resize, because the panel's
// timer is stopped.
struct Board : ::testing::Test
{
    std::unique_ptr<CalvaneAudioProcessor> p;
    std::unique_ptr<PadsHost> host;
    ModernLookAndFeel laf;
    std::unique_ptr<StudioModal> modal;
    std::unique_ptr<SoundEffectsPanel> board;

    void SetUp() override
    {
        // The wipe has to come before the processor is constructed, so that it cannot pick up pads
        // or sounds a previous test left in the folder.
        paths::dataFolder().deleteRecursively();
        paths::dataFolder().createDirectory();
        // The download test points this key at its own server, and a failed ASSERT there returns
        // before its reset, so the key is written again for every test.
        sharedsettings::setValue ("apiBase", "");
        p = std::make_unique<CalvaneAudioProcessor>();
        modal = std::make_unique<StudioModal> (laf);
        host = makePadsHost (*p);
        board = std::make_unique<SoundEffectsPanel> (*host, laf, *modal);
        // The tests call timerCallback() themselves and count repaints. A running timer would add
        // calls of its own whenever a test pumps messages.
        board->stopTimer();
        board->setSize (500, 400);
    }
    void TearDown() override
    {
        // An open modal is closed while the board that may have opened it still exists.
        if (modal->isVisible())
            modal->close();
        // Users go before what they use: the board holds references to the modal and host, and the
        // host was made from the processor. The resets are explicit, not left to the member
        // destructors, so that the pump below runs with all four gone.
        board.reset();
        modal.reset();
        host.reset();
        p.reset();
        // Gives messages still queued by the destroyed objects a chance to run here and not inside
        // the next test.
        zorvatest::pumpMessages (50);
    }
    // Both accessors go through the processor, so they work only between SetUp and TearDown.
    QuickActions& q() { return *p->getQuickActions(); }
    PkLibrary& lib() { return q().getLibrary(); }

    // Exactly n pads: the first defaults, then built-in library sounds.
    void padsUpTo (int n)
    {
        // Removing from the end keeps the indexes of the remaining pads unchanged.
        while ((int) q().pads.size() > n)
            q().removePad ((int) q().pads.size() - 1);
        // An add that leaves the count unchanged just moves on to the next item. The loop runs on
        // after n is reached, but the size check then stops further adds.
        for (auto* item : lib().getItems ("sfx", true))
            if ((int) q().pads.size() < n)
                q().addPadLibrary (item->id);
        // ASSERT returns from this helper, not from the calling test, which goes on after a
        // failure with the board not laid out again.
        ASSERT_EQ ((int) q().pads.size(), n);
        board->relayout();
    }

    juce::File wav (const juce::String& name, double hz = 440.0)
    {
        // The folder lies beside the data folder, so SetUp's wipe does not touch it and the files
        // come from outside the program's own storage. Another frequency gives a file with other
        // content, for tests that need two distinct sounds.
        auto f = paths::dataFolder().getParentDirectory().getChildFile ("drops").getChildFile (name);
        padtest::writeFile (f, padtest::encode ("wav", 44100.0, 1, 4410, padtest::tone (hz, 44100.0)));
        return f;
    }
};
}

// Columns are separated by 8 pixels and the cases show the limit at 118 per tile: 244 gives (244 -
// 8) / 2 = 118 and two columns, while 243 would give 117 and falls back to one compact column. The
// other widths follow the same sum: (500 - 24) / 4 = 119 and (370 - 16) / 3 = 118.
TEST_F (Board, TilesTabsAndRowsAtTheWidthsWhereTheyChangeForm)
{
    padsUpTo (16);
    board->setTab (Tab::pads);
    struct Case { int width; int columns; int tileW; int tileH; bool compact; };
    const Case cases[] = {
        { 500, 4, 119, 74, false },
        { 370, 3, 118, 74, false },
        { 244, 2, 118, 74, false },
        { 243, 1, 243, 42, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // A component is not resized again when its size stays the same, so the first case checks
        // the layout made by padsUpTo() and setTab() at 500.
        board->setSize (c.width, 400);
        EXPECT_EQ (board->compactTiles, c.compact);
        ASSERT_EQ (board->padTiles.size(), 16u);   // no "Add sound" tile with 16 pads
        // Walks the first row only. At 500 the tiles start at 0, 127, 254 and 381.
        for (int k = 0; k < c.columns; ++k)
        {
            const auto r = board->padTiles[(size_t) k];
            EXPECT_EQ (r.getX(), k * (c.tileW + 8));
            EXPECT_EQ (r.getY(), 0);
            EXPECT_EQ (r.getHeight(), c.tileH);
            EXPECT_EQ (r.getRight() <= c.width, true);
        }
        // The widths are chosen to divide without a remainder, so the last tile of the row ends
        // exactly at the edge, such as 381 + 119 = 500.
        EXPECT_EQ (board->padTiles[(size_t) c.columns - 1].getRight(), c.width);
        // The tile with index "columns" is the first of the second row: y is 82 for normal tiles
        // and 50 for compact ones.
        EXPECT_EQ (board->padTiles[(size_t) c.columns].getY(), c.tileH + 8);
    }

    board->setSize (500, 400);
    // From top to bottom at a height of 400: tabs to 30, a gap of 10, content from 40 to 366, a
    // gap of 8, then the footer of 26 down to 400.
    EXPECT_EQ (board->contentArea, Rectangle<int> (0, 40, 500, 326));
    EXPECT_EQ (board->footerArea, Rectangle<int> (0, 374, 500, 26));
    // At 500 the labels do not all fit: the selected tab keeps its label, the others share the rest.
    const int s = ModernLookAndFeel::textWidth ("Pads", 12.5f, true) + 70;
    EXPECT_TRUE (board->compactTabs);
    EXPECT_TRUE (board->selectedLabelFits);
    EXPECT_EQ (board->tabRects[0], Rectangle<int> (0, 0, s, 30));
    // Three gaps of 5 make the 15. What is left beside the selected tab is divided by three and
    // rounded down, yet the last tab still has to end at 500.
    EXPECT_EQ (board->tabRects[1], Rectangle<int> (s + 5, 0, (500 - 15 - s) / 3, 30));
    EXPECT_EQ (board->tabRects[3].getRight(), 500);
    board->setSize (720, 400);
    EXPECT_FALSE (board->compactTabs);
    // With room for every label the tabs are equal: (720 - 15) / 4 rounds down to 176, so the
    // second starts at 176 + 5 = 181.
    EXPECT_EQ (board->tabRects[1], Rectangle<int> (181, 0, 176, 30));
    board->setSize (150, 400);   // too narrow even for the selected label
    EXPECT_FALSE (board->selectedLabelFits);
    // When the selected label does not fit either, the selected tab loses its extra width and the
    // four are equal again, here 33 each.
    EXPECT_EQ (board->tabRects[1].getWidth(), (150 - 15) / 4);
    board->setSize (500, 400);

    board->setTab (Tab::manage);
    // 430 is the first width with the wide row form. The distance from row to row is 48 in both
    // forms, so the switch changes what is inside a row and not the scroll height.
    for (auto [width, narrow] : { std::pair { 429, true }, std::pair { 430, false } })
    {
        board->setSize (width, 400);
        EXPECT_EQ (board->narrowRows, narrow) << width;
        ASSERT_EQ (board->manageRows.size(), 16u);
        EXPECT_EQ (board->manageRows[1].getY() - board->manageRows[0].getY(), 48);
    }
}

// The hint is placed beside the tile while there is room and below it otherwise. Below, it starts
// 6 under the 74-pixel tile and is 34 high, so the content grows to 74 + 6 + 34 = 114; beside the
// tile it adds nothing to the height.
TEST_F (Board, MySoundsWithoutOwnSoundsExplainsBesideOrBelowTheAddTile)
{
    board->setTab (Tab::mySounds);
    board->setSize (400, 400);
    ASSERT_EQ (board->padTiles.size(), 1u);   // the "Add sound" tile
    EXPECT_EQ (board->emptyText, "Drop WAV, MP3, FLAC or OGG files here, or click Add sound");
    EXPECT_EQ (board->emptyTextArea.getX(), board->padTiles[0].getRight() + 14);
    EXPECT_EQ (board->contentHeight, 74);
    board->setSize (360, 400);
    EXPECT_EQ (board->emptyTextArea, Rectangle<int> (0, 80, 360, 34));
    EXPECT_EQ (board->contentHeight, 114);

    board->setTab (Tab::manage);
    while (! q().pads.empty())
        q().removePad (0);
    // The pads were removed directly in QuickActions, so the board has to be told to rebuild its
    // rows and its empty text.
    board->relayout();
    EXPECT_EQ (board->emptyText, "No pads yet - add a library sound or a file from this computer");
}

TEST_F (Board, HitTargetsFollowTheScrolledContent)
{
    padsUpTo (16);
    board->setTab (Tab::pads);
    board->setSize (500, 300);
    // A copy, so it still describes the 500-wide layout after later resizes. In four columns, tile
    // 5 is the second of the second row, at x 127 and y 82.
    const auto tile = board->padTiles[5];
    // Tile and row rectangles are relative to the content, while hitAt() takes points of the whole
    // component. Every point below therefore adds the content's top and, once scrolled, subtracts
    // scrollY.
    const int y0 = board->contentArea.getY();
    // A Hit is a kind and an index. Targets that exist once, such as stop all, carry -1, and a
    // default Hit means nothing is there. The menu target does not reach the tile's right edge: 22
    // from it opens the menu, 5 from it is the pad again.
    struct Case { juce::Point<int> at; Hit hit; };
    const Case cases[] = {
        { { 3, 3 }, { Hit::tab, 0 } },
        { board->stopAllRect.getCentre(), { Hit::stopAll, -1 } },
        { { tile.getX() + 3, y0 + tile.getY() + 40 }, { Hit::pad, 5 } },
        { { tile.getRight() - 22, y0 + tile.getY() + 5 }, { Hit::padMenu, 5 } },
        { { tile.getRight() - 5, y0 + tile.getY() + 5 }, { Hit::pad, 5 } },
        { { tile.getRight() + 2, y0 + tile.getY() + 40 }, {} },   // the gap
        { { 10, 36 }, {} },                                       // between tabs and content
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        EXPECT_EQ (board->hitAt (c.at), c.hit);
    }

    // The wheel scrolls 220 pixels per unit, only while the content is taller.
    ASSERT_GT (board->contentHeight, board->contentArea.getHeight());
    // A negative delta scrolls down: -0.1 * 220 moves the content by 22.
    board->mouseWheelMove (mouseAt (*board, { 20, 100 }), { 0.0f, -0.1f, false, false, false });
    EXPECT_EQ (board->scrollY, 22);
    // The same tile is now found 22 pixels higher up in the component.
    EXPECT_EQ (board->hitAt ({ tile.getX() + 3, y0 + tile.getY() + 40 - 22 }), (Hit { Hit::pad, 5 }));
    // 2200 pixels are far more than there are, so the offset stops at its maximum. Four rows of 74
    // with three gaps of 8 are 320 high, the content area is 226, which leaves 94.
    board->mouseWheelMove (mouseAt (*board, { 20, 100 }), { 0.0f, -10.0f, false, false, false });
    EXPECT_EQ (board->scrollY, board->contentHeight - board->contentArea.getHeight());
    // The resize itself has to bring the old offset back into range, or the content would stay
    // shifted with no way to scroll it back.
    board->setSize (500, 2000);   // everything fits: no scrolling
    EXPECT_EQ (board->scrollY, 0);

    // Manage rows: play, edit, remove from the right edge.
    board->setTab (Tab::manage);
    const auto row = board->manageRows[2];
    const int ry = y0 + row.getY() + 10;
    // The three points are 32 pixels apart, one inside each button, counted from the right edge so
    // that they do not depend on the row's width.
    EXPECT_EQ (board->hitAt ({ row.getRight() - 1, ry }), (Hit { Hit::rowRemove, 2 }));
    EXPECT_EQ (board->hitAt ({ row.getRight() - 33, ry }), (Hit { Hit::rowEdit, 2 }));
    EXPECT_EQ (board->hitAt ({ row.getRight() - 65, ry }), (Hit { Hit::rowPlay, 2 }));
}

TEST_F (Board, TextsAndIcons)
{
    using sfxboard::formatSeconds;
    using sfxboard::libraryIcon;
    // A sound shorter than a second is shown as 0:01 and not as 0:00. Above that, 725 seconds are
    // 12 * 60 + 5.
    EXPECT_EQ (formatSeconds (0.2), "0:01");
    EXPECT_EQ (formatSeconds (75), "1:15");
    EXPECT_EQ (formatSeconds (725), "12:05");

    // The icons are compared as plain numbers, so reordering the values behind libraryIcon()
    // breaks this table. The group "music" wins over the id: "qua-keu" is 19 as a sound effect but
    // 11 as music. Elsewhere words in the id decide, and an effect that matches none, like "wow",
    // gets 1.
    struct Case { const char* id; const char* group; int icon; };
    const Case cases[] = {
        { "cuoi-2", "meme", 20 }, { "vo-tay", "sfx", 18 }, { "tat", "sfx", 18 }, { "ban-sung", "sfx", 31 },
        { "hon-gio", "sfx", 47 }, { "win-pk-1", "sfx", 49 }, { "hu-win", "sfx", 49 }, { "open", "sfx", 24 },
        { "trong-1", "sfx", 22 }, { "song", "music", 11 }, { "quote", "meme", 19 }, { "qua-keu", "sfx", 19 },
        { "qua-keu", "music", 11 }, { "wow", "sfx", 1 }, { "", "music", 11 },
    };
    for (auto& c : cases)
        EXPECT_EQ ((int) libraryIcon (c.id, c.group), c.icon) << c.id << " " << c.group;

    // The built-in music pack is 15.6 MB and nothing of it is on disk.
    EXPECT_EQ (board->groupButtonText ("music"), "Download - 16 MB");
    // An empty text means the group has nothing to fetch.
    EXPECT_EQ (board->groupButtonText ("sfx"), "");

    // Three new sounds in a pack of 1,234,567 bytes beside a sound that is here.
    using padtest::object;
    using padtest::list;
    // The hash is made from the id, so the three sounds differ from each other and match nothing
    // that is already there.
    auto item = [] (const char* id, const char* pack)
    {
        return object ({ { "id", id }, { "name", id }, { "group", "sfx" }, { "sha256", juce::String ("x") + id },
                         { "pack", pack }, { "seconds", 2.0 } });
    };
    const auto c = object ({ { "version", padtest::v0 + 1 }, { "baseUrl", "" },
                             { "groups", list ({ object ({ { "id", "sfx" }, { "name", "Sound effects" }, { "embedded", true } }) }) },
                             { "packs", list ({ object ({ { "id", "sfx-2" }, { "group", "sfx" }, { "key", "packs/sfx-2.zip" }, { "sha256", "abc" },
                                                          { "bytes", (juce::int64) 1234567 }, { "items", list ({ "n1", "n2", "n3" }) } }) }) },
                             { "items", list ({ object ({ { "id", "vo-tay" }, { "name", "VO TAY" }, { "group", "sfx" }, { "sha256", "s" }, { "seconds", 1.0 } }),
                                                item ("n1", "sfx-2"), item ("n2", "sfx-2"), item ("n3", "sfx-2") }) } });
    // If the catalogue were refused, the check below would compare against the text of the
    // previous one.
    ASSERT_TRUE (lib().applyCatalog (c));
    // The 3 counts the items of the pack; "vo-tay" names no pack and is left out. A small size
    // keeps one decimal, unlike the whole 16 MB above.
    EXPECT_EQ (board->groupButtonText ("sfx"), "Get 3 new - 1.2 MB");
}

// Menus are built as plain data from the current state and choices are applied by option id, so no
// dropdown has to be opened. The ids are the contract between the functions that build a menu and
// those that apply a choice.
TEST_F (Board, MenusAsData)
{
    padsUpTo (3);
    struct Case { float gain; int ticked; };
    // One of the four volume options is ticked even if the gain equals none of them: 2.0 is above
    // the 150% of option 33 and still ticks it, while 1.25 ticks 32.
    for (auto c : { Case { 0.625f, 30 }, Case { 1.25f, 32 }, Case { 2.0f, 33 }, Case { 0.74f, 31 } })
    {
        q().pads[1].gain = c.gain;
        const auto menu = board->padChoices (1);
        for (int id = 30; id <= 33; ++id)
            EXPECT_EQ (findOption (menu, id)->ticked, id == c.ticked) << c.gain << " " << id;
    }
    // findOption() returns a pointer into the menu it was given. A temporary menu is fine within
    // one expression; anything longer needs the menu in a variable, as below.
    EXPECT_EQ (findOption (board->padChoices (1), 33)->text, "150%");
    board->applyPadChoice (1, 33);
    EXPECT_EQ (q().pads[1].gain, 1.5f);

    // A pad without a key: "None" and no "Remove shortcut".
    q().setPadHotkey (2, {});
    auto menu = board->padChoices (2);
    EXPECT_EQ (findOption (menu, 3)->detail, "None");
    EXPECT_FALSE (findOption (menu, 4)->enabled);
    // There are three pads, so index 7 is out of range and gives an empty menu.
    EXPECT_TRUE (board->padChoices (7).sections.empty());

    // A sound not downloaded offers only the download in its "Pad" section.
    const auto song = lib().getItems ("music", true).front()->id;
    menu = board->libraryItemChoices (song);
    ASSERT_FALSE (menu.sections.empty());
    ASSERT_EQ (menu.sections[0].options.size(), 1u);
    EXPECT_EQ (menu.sections[0].options[0].text, "Download this group first");
    // A sound already on a pad: its shortcut and removal instead of the two "Add" options.
    const auto onPad = q().pads[0].source.substring (4);
    // The source of a library pad is a four-character prefix followed by the library id, which
    // substring (4) has cut out.
    menu = board->libraryItemChoices (onPad);
    EXPECT_NE (findOption (menu, 3), nullptr);
    EXPECT_NE (findOption (menu, 4), nullptr);
    EXPECT_EQ (findOption (menu, 1), nullptr);
    // With 16 pads the "Add" options are disabled and say why.
    padsUpTo (16);
    // padsUpTo() fills from the front of this list, so its last item is still without a pad as
    // long as the list is longer than the pads needed.
    const auto free = lib().getItems ("sfx", true).back()->id;
    menu = board->libraryItemChoices (free);
    ASSERT_NE (findOption (menu, 1), nullptr);
    EXPECT_FALSE (findOption (menu, 1)->enabled);
    EXPECT_EQ (findOption (menu, 1)->detail, "All 16 pads are in use - remove one first");

    // An embedded group has only "Show hidden sounds", disabled while nothing is hidden.
    board->setTab (Tab::library);
    // Sections are filled by the library tab's layout, so the tab has to be selected before
    // groupChoices() can be asked by index.
    ASSERT_FALSE (board->sections.empty());
    EXPECT_EQ (board->sections[0].groupId, "sfx");
    menu = board->groupChoices (0);
    ASSERT_EQ (menu.sections[0].options.size(), 1u);
    EXPECT_EQ (menu.sections[0].options[0].detail, "None");
    EXPECT_FALSE (menu.sections[0].options[0].enabled);

    // Where the desktop has no system-wide keys the switch is off and says why.
    ::setenv ("WAYLAND_DISPLAY", "wayland-0", 1);
    // The variable is set only while the menu is built, since the choices are finished data
    // afterwards. It is removed before the checks so that later tests do not see it.
    menu = board->shortcutChoices();
    ::unsetenv ("WAYLAND_DISPLAY");
    EXPECT_FALSE (findOption (menu, 2)->ticked);
    EXPECT_FALSE (findOption (menu, 2)->enabled);
    EXPECT_EQ (findOption (menu, 2)->detail, "Not available in this desktop session");
    // The key itself stays visible in the menu although the switch is off.
    EXPECT_EQ (findOption (menu, 3)->detail, "Ctrl+Alt+0");

    // The picker lists what can play now, and marks sounds already on a pad.
    juce::StringArray ids;
    // The picker fills ids in the order of its options, and an option's id is 1000 plus the
    // position there. That is how a choice is turned back into a library sound.
    menu = board->libraryPickerChoices ("Add sound", {}, ids);
    EXPECT_EQ (menu.sections.size(), 1u);   // the music and meme groups are not on disk
    EXPECT_EQ (findOption (menu, 1000 + ids.indexOf (onPad))->detail, "Already on a pad");
}

// Files are taken in order and a failure stops the rest: "one" becomes the third pad, "two" is not
// a sound, and "three" is not tried, so the count ends at 3 and not 4.
TEST_F (Board, DroppedFilesBecomePadsAndTheFirstFailureEndsTheDrop)
{
    padsUpTo (2);
    board->setTab (Tab::library);
    const auto good1 = wav ("one.wav"), good2 = wav ("three.wav", 660.0);
    auto bad = paths::dataFolder().getParentDirectory().getChildFile ("drops").getChildFile ("two.wav");
    bad.replaceWithText ("not a sound");
    const juce::StringArray files { good1.getFullPathName(), bad.getFullPathName(), good2.getFullPathName() };
    EXPECT_TRUE (board->isInterestedInFileDrag (files));
    EXPECT_FALSE (board->isInterestedInFileDrag ({ "/x/a.txt", "/x/b.pdf" }));
    EXPECT_FALSE (board->isInterestedInFileDrag ({}));

    // y 390 lies in the footer, which spans 374 to 400, so no pad is replaced and the file is
    // added. The drop also leaves the library tab for My sounds, where the new pad can be seen.
    board->filesDropped (files, 250, 390);   // outside every pad
    EXPECT_EQ (q().pads.size(), 3u);
    EXPECT_EQ (q().getPadDisplayName (2), "one");
    ASSERT_TRUE (modal->isVisible());
    EXPECT_TRUE (board->lastNotice.contains ("two.wav")) << board->lastNotice;
    EXPECT_EQ (board->tab, Tab::mySounds);
    // -2 is the value at rest. While files are dragged over a pad, dropTarget holds that pad's
    // index, as further down.
    EXPECT_EQ (board->dropTarget, -2);
    modal->close();

    // Two files on a pad: the first one replaces its sound.
    board->setTab (Tab::pads);
    // Read after setTab(), which lays out the tiles for the pads tab. The drop point then needs
    // the content's top added.
    const auto tile = board->padTiles[0];
    const juce::Point<int> at (tile.getCentreX(), board->contentArea.getY() + tile.getCentreY());
    board->fileDragMove ({ good2.getFullPathName() }, at.x, at.y);
    EXPECT_EQ (board->dropTarget, 0);
    board->filesDropped ({ good2.getFullPathName(), good1.getFullPathName() }, at.x, at.y);
    // A replacement keeps the pad's index and the number of pads.
    EXPECT_EQ (q().pads.size(), 3u);
    EXPECT_EQ (q().getPadDisplayName (0), "three");

    // A chosen file that is missing or a folder is ignored.
    board->fileChosen (-1, paths::dataFolder());
    board->fileChosen (-1, paths::dataFolder().getChildFile ("gone.wav"));
    EXPECT_EQ (q().pads.size(), 3u);
}

// Quick keys need several conditions at once: the program in front, keyboard focus, a tab that
// plays pads and no text field in use. The test first reaches the state where all hold, then
// breaks one at a time.
TEST_F (Board, QuickKeysNeedTheBoardInFrontAndNoTextField)
{
    bool front = true;
    // Captured by reference, so setting front below changes the board's answer at once.
    board->isForeground = [&] { return front; };
    juce::Component window;
    window.setSize (500, 400);
    window.addAndMakeVisible (*board);
    // Keyboard focus needs a real desktop window; a component that is not on the desktop cannot
    // get it.
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);

    auto waitFor = [&] (bool wanted)
    {
        // Focus is granted by the window system at some later time, so it is asked for again every
        // 50 ms, for about 3 seconds at most.
        for (int i = 0; i < 60 && board->quickKeysActive() != wanted; ++i)
        {
            window.toFront (true);
            window.grabKeyboardFocus();
            zorvatest::pumpMessages (50);
        }
        return board->quickKeysActive() == wanted;
    };
    // A missing focus says nothing about the board, so the test is skipped and does not fail.
    if (! waitFor (true))
        GTEST_SKIP() << "the shared display gave the test window no focus";

    front = false;
    EXPECT_FALSE (board->quickKeysActive());
    front = true;
    board->setTab (Tab::manage);
    EXPECT_FALSE (board->quickKeysActive());
    board->setTab (Tab::pads);
    EXPECT_TRUE (board->quickKeysActive());
    juce::TextEditor field;   // typing a name must not play pads
    field.setBounds (0, 0, 100, 24);
    window.addAndMakeVisible (field);
    field.grabKeyboardFocus();
    zorvatest::pumpMessages (50);
    // The field may not get the focus on a shared display, and then there is nothing to check.
    if (field.hasKeyboardFocus (false))
    {
        EXPECT_FALSE (board->quickKeysActive());
    }
    // The window does not own its children. The board belongs to the fixture and lives on after
    // this local window.
    window.removeChildComponent (&field);
    window.removeChildComponent (board.get());
    window.removeFromDesktop();
}

// The timer compares the state with what it saw at the previous tick. The first call takes in
// whatever the setup changed and gives the baseline; after that, one change must cost exactly one
// repaint.
TEST_F (Board, TheTimerRepaintsOnlyWhileBusyOrOnAChange)
{
    // A fixed answer keeps the quick key state from changing in the middle of the count.
    board->isForeground = [] { return false; };
    board->timerCallback();
    const int first = board->timerRepaints;
    for (int i = 0; i < 20; ++i)
        board->timerCallback();
    EXPECT_EQ (board->timerRepaints, first);
    // The pad is added without telling the board, so the next tick is what has to notice it.
    q().addPadLibrary (lib().getItems ("sfx", true).back()->id);
    board->timerCallback();
    EXPECT_EQ (board->timerRepaints, first + 1);
    board->timerCallback();
    EXPECT_EQ (board->timerRepaints, first + 1);
}

//==============================================================================
// A download that stops at 42 % (the server sends 42 of 100 bytes and waits).
TEST_F (Board, AGroupButtonShowsTheDownloadAndAClickCancelsIt)
{
    zorvatest::LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());
    sharedsettings::setValue ("apiBase", server.base());
    // The first pack arrives whole (42 % of the bytes), the second never does.
    padtest::PackSpec first { "music-8", "music", { "song-a" }, padtest::zipOf ({ { "song-a.ogg", padtest::soundBytes (300) } }) };
    const auto firstBytes = (juce::int64) first.zip.getSize();
    // Makes the first pack 42% of the total: with 420 bytes the second gets 420 * 58 / 42 = 580,
    // and 420 of 1000 have arrived.
    const auto secondBytes = firstBytes * 58 / 42;
    padtest::PackSpec second { "music-9", "music", { "song-b" }, juce::MemoryBlock ((size_t) secondBytes), secondBytes };
    zorvatest::LocalHttpServer::Answer whole, stuck;
    whole.body = first.zip;
    server.answer ("/media/packs/music-8.zip", whole);
    // Ten bytes are sent although the full length is declared, then the connection stays open. The
    // download neither ends nor fails, and the ten bytes are too few to change the percentage
    // shown.
    stuck.body = juce::MemoryBlock (10, true);
    stuck.declaredLength = secondBytes;
    stuck.hang = true;
    server.answer ("/media/packs/music-9.zip", stuck);
    ASSERT_TRUE (lib().applyCatalog (padtest::catalogue (20, server.base() + "/media/", { first, second })));

    board->setTab (Tab::library);
    lib().download ("music");
    // Waits at most 5 seconds. The limit is just under 0.42 because the integer division and the
    // float may land slightly below it.
    for (int i = 0; i < 200 && lib().downloadProgress ("music") < 0.41f; ++i)
        zorvatest::pumpMessages (25);
    EXPECT_EQ (board->groupButtonText ("music"), "Cancel 42%");
    // The section's button rectangle has to be laid out for the state during a download, and the
    // stopped timer does not do that.
    board->relayout();
    int section = -1;
    for (int s = 0; s < (int) board->sections.size(); ++s)
        if (board->sections[(size_t) s].groupId == "music")
            section = s;
    ASSERT_GE (section, 0);
    // A copy, because handling the click may rebuild the sections.
    const auto button = board->sections[(size_t) section].actionButton;
    ASSERT_FALSE (button.isEmpty());
    board->mouseDown (mouseAt (*board, { button.getCentreX(), board->contentArea.getY() + button.getCentreY() }));
    // Checked without pumping messages: the cancel has taken effect when mouseDown() returns.
    EXPECT_FALSE (lib().isDownloading ("music"));
    // The server ends with this test, so its address must not stay in the settings.
    sharedsettings::setValue ("apiBase", "");
}
