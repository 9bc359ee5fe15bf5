// The drawing of the recordings browser: its text formats, the rectangles the layout and
// the painting give to hit-testing, and a few pixels of the painted dialog.
#include "BrowserFixtures.h"

using namespace browsertest;

// The text helpers are static, so they are called here without a dialog or a fixture.
TEST (BrowserTexts, Formats)
{
    // Seconds are cut, not rounded: 59.99 stays at 00:59 and 75.9 gives one minute and 15 seconds.
    // A negative time reads as zero. The hours field appears from 3600 seconds on, without
    // padding: 3725 is 1 hour, 2 minutes and 5 seconds.
    const std::pair<double, const char*> times[] = { { -3.0, "00:00" }, { 59.99, "00:59" }, { 75.9, "01:15" },
                                                     { 3600.0, "1:00:00" }, { 3725.0, "1:02:05" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ (RecordingsBrowser::formatTime (seconds), text) << seconds;

    // One decimal is shown, and the plus sign depends on the rounded value: 0.02 rounds to zero
    // and gets no sign, while 3.0 does.
    const std::pair<float, const char*> gains[] = { { 0.02f, "0.0 dB" }, { 3.0f, "+3.0 dB" }, { -6.5f, "-6.5 dB" } };
    for (const auto& [db, text] : gains)
        EXPECT_EQ (RecordingsBrowser::gainText (db), text) << db;
    // The word replaces the number slightly before the bottom of the range: -39.99 would round to
    // -40.0, so it already reads as off.
    EXPECT_EQ (RecordingsBrowser::gainText (-39.99f), TRANS ("off"));
    EXPECT_EQ (RecordingsBrowser::gainText (-40.0f), TRANS ("off"));

    // The stem names are matched in their exact case. The last pair shows it: "backing.wav" is not
    // taken for the backing stem and falls back to the mix's label.
    const std::pair<const char*, const char*> labels[] = { { "Vocal (processed).wav", "Vocal (processed)" },
                                                           { "Vocal (dry).wav", "Vocal (dry)" }, { "Backing.wav", "Backing" },
                                                           { "Mix.wav", "Mix" }, { "backing.wav", "Mix" } };
    for (const auto& [file, text] : labels)
        EXPECT_EQ (RecordingsBrowser::trackLabel (juce::File ("/takes/x").getChildFile (file)), TRANS (text)) << file;

    // The expected clock texts are formatted from the same instants that are passed in, so a
    // minute ticking over during the test cannot make the two sides differ.
    const auto now = juce::Time::getCurrentTime();
    const auto clock = [] (juce::Time t) { return t.formatted ("%H:%M"); };
    const auto yesterday = now - juce::RelativeTime::hours (24);
    const auto lastWeek = now - juce::RelativeTime::days (7);
    EXPECT_EQ (RecordingsBrowser::formatCreated (now), TRANS ("Today") + " " + clock (now));
    EXPECT_EQ (RecordingsBrowser::formatCreated (yesterday), TRANS ("Yesterday") + " " + clock (yesterday));
    EXPECT_EQ (RecordingsBrowser::formatCreated (lastWeek), lastWeek.formatted ("%d/%m/%Y") + " " + clock (lastWeek));
    // This checks the expected text itself: 2 + 1 + 2 + 1 + 4 characters make 10. Without it, a
    // two-digit year on both sides would pass the comparison above.
    EXPECT_EQ (lastWeek.formatted ("%d/%m/%Y").length(), 10) << "four-digit year";
}

// The take holds all four stems so that every tab gets a rectangle. The expected numbers belong to
// a dialog of 800 by 590, where the footer ends at 554 + 36 = 590.
TEST_F (BrowserTest, LayoutAtTheNaturalSize)
{
    makeTake (recordings, "Take 2024-05-01 21-07-33", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" });
    auto& b = open();
    struct Row
    {
        const char* name;
        juce::Rectangle<int> got, want;
    };
    // With margins of 16 the panel's rows are 800 - 32 = 768 wide. The transport row adds up from
    // the left: the play button ends at 52, the readout runs from 64 to 194, the on-air area from
    // there to 562, and after a gap of 12 the volume row runs from 574 to 784.
    const Row rows[] = {
        { "take panel", b.takePanel, { 0, 0, 800, 252 } },
        { "actions row", b.actionsRow, { 16, 62, 768, 26 } },
        { "waveform", b.waveform, { 16, 96, 768, 98 } },
        { "play button", b.playButton, { 16, 202, 36, 36 } },
        { "time readout", b.timeReadout, { 64, 202, 130, 36 } },
        { "volume row", b.volumeRow, { 574, 202, 210, 36 } },
        { "on-air area", b.onAirArea, { 194, 202, 368, 36 } },
        { "list header", b.listHeaderRow, { 0, 266, 800, 30 } },
        { "list", b.list.getBounds(), { 0, 300, 800, 248 } },
        { "footer", b.footer.getBounds(), { 0, 554, 800, 36 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.got, r.want) << r.name;
    EXPECT_EQ (b.onAirStrip.getBounds(), b.onAirArea);
    // The slider starts 24 px into the volume row and ends at 730, which leaves 54 px of the row
    // to its right. Its 28 px are centred in the row's 36.
    EXPECT_EQ (b.volumeSlider.getBounds(), juce::Rectangle<int> (598, 206, 132, 28));
    EXPECT_EQ (b.folderButton.getRight(), 800);

    // The action buttons run right to left from the header's end, 8 apart.
    EXPECT_EQ (b.openFolderButton.getRight(), 784);
    EXPECT_EQ (b.downloadButton.getRight(), b.openFolderButton.getX() - 8);
    EXPECT_EQ (b.editButton.getRight(), b.downloadButton.getX() - 8);
    EXPECT_EQ (b.videoButton.getRight(), b.editButton.getX() - 8);
    // The title gets what the buttons leave over: it starts at the margin and stops 12 px before
    // the leftmost button, so wider button labels shorten it.
    EXPECT_EQ (b.titleRow, juce::Rectangle<int> (16, 14, b.videoButton.getX() - 16 - 12, 24));

    // The four stem tabs follow "Listen to", 6 apart, in the take's file order.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (b.stemTabs[(size_t) i].getX(), b.stemTabs[(size_t) i - 1].getRight() + 6) << i;

    // Hit-testing: each rectangle gives its zone.
    const std::pair<juce::Rectangle<int>, int> zones[] = {
        { b.playButton, 1 }, { b.renameButton, 2 }, { b.editButton, 3 }, { b.videoButton, 4 }, { b.downloadButton, 5 },
        { b.openFolderButton, 6 }, { b.folderButton, 7 }, { b.waveform, 8 }, { b.stemTabs[0], 10 }, { b.stemTabs[1], 11 },
        { b.stemTabs[2], 12 }, { b.stemTabs[3], 13 }, { b.timeReadout, 0 }, { b.listHeaderRow.withWidth (100), 0 }
    };
    // Zone 0 means that nothing answers there, as on the time readout. Stem tab i answers 10 + i.
    for (const auto& [rect, zone] : zones)
    {
        EXPECT_EQ (b.hitAt (rect.getCentre()), zone) << rect.toString();
        EXPECT_EQ (b.hitAt (rect.getTopLeft()), zone) << rect.toString();
        // A rectangle's bottom right corner is one pixel past its last row and column: for the
        // play button that is (52, 238). For an inert rectangle the point beyond may be inert too,
        // so only real zones are checked.
        if (zone != 0)
        {
            EXPECT_NE (b.hitAt (rect.getBottomRight()), zone) << "right and bottom edges are outside";
        }
    }
}

// After each change to the dialog the test paints before it reads the button and tab rectangles;
// read earlier, they would still describe the previous state.
TEST_F (BrowserTest, TitleRenameButtonAndTabsFollowThePainting)
{
    auto take = makeTake (recordings, "abc", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" });
    auto& b = open();
    // A short name keeps a 60 px title, so the pencil does not move for very short names.
    EXPECT_EQ (b.renameButton, juce::Rectangle<int> (16 + 60 + 6, 14 + 12 - 12, 24, 24));
    EXPECT_TRUE (b.copyPresetButton.isEmpty()) << "no recording.json";

    b.beginRename();
    paintOnce();
    EXPECT_TRUE (b.renameButton.isEmpty());
    // The point is the centre of the pencil's former place: 82 + 12 and 14 + 12. It shows that
    // hit-testing does not go on using the old rectangle.
    EXPECT_EQ (b.hitAt ({ 94, 26 }), 0) << "no pencil while renaming";
    EXPECT_EQ (b.renameEditor.getBounds(), juce::Rectangle<int> (b.titleRow.getX(), 10, b.titleRow.getWidth(), 30));
    b.renameEditor.onEscapeKey();

    // A narrow dialog drops the tabs that do not fit; where they would be nothing answers.
    take.getChildFile ("recording.json").replaceWithText ("{}");
    // The scan notes whether a take has its recording.json, so the file is written first and the
    // folder scanned again before the paint.
    b.rescan (take);
    // This is narrower than the 560 px the dialog asks for as its minimum, which forces the tabs
    // out of room.
    b.setSize (420, 480);
    paintOnce();
    EXPECT_FALSE (b.copyPresetButton.isEmpty());
    int drawn = 0;
    for (const auto& tab : b.stemTabs)
        drawn += tab.isEmpty() ? 0 : 1;
    EXPECT_GE (drawn, 1);
    EXPECT_LT (drawn, 4);
    EXPECT_TRUE (b.stemTabs[3].isEmpty());
    // Tabs are dropped from the end, so the number drawn also gives the last one's index: with two
    // drawn it is tab 1.
    const auto& last = b.stemTabs[(size_t) drawn - 1];
    // Each pixel up to the row's end is tried. Zones below the first tab's number are allowed,
    // since only a hidden tab answering would be wrong.
    for (int x = last.getRight(); x < b.actionsRow.getRight(); ++x)
        EXPECT_LT (b.hitAt ({ x, last.getCentreY() }), (int) RecordingsBrowser::firstStemTabZone) << x;
}

TEST_F (BrowserTest, MinimumSizeHoldsTheLongestLabels)
{
    auto& b = open();
    const auto minimum = b.minimumContentSize();
    // The width is checked only as a lower bound, while the height is exact.
    EXPECT_GE (minimum.x, 560);
    EXPECT_EQ (minimum.y, 480);
    EXPECT_EQ (b.sizeSettingKey(), "recordings");
    // Both dimensions are moved away from the natural 800 by 590, so the restore has to set both.
    b.setSize (900, 700);
    b.restoreNaturalSize();
    EXPECT_EQ (b.getBounds().getWidth(), 800);
    EXPECT_EQ (b.getBounds().getHeight(), 590);
}

TEST (BrowserRows, RowButtonsByTheirSlices)
{
    // The buttons are measured from the row's right edge: button 0 covers 68 to 41 px before it
    // and button 1 covers 38 to 11, each 28 px wide. The gap between them and the space to the
    // right of the second give -1.
    const std::tuple<int, int, int> cases[] = {
        // x, row width, button
        { 300 - 68, 300, 0 }, { 300 - 41, 300, 0 }, { 300 - 40, 300, -1 }, { 300 - 38, 300, 1 }, { 300 - 11, 300, 1 },
        { 300 - 10, 300, -1 }, { 100, 300, -1 },
    };
    for (const auto& [x, w, button] : cases)
        EXPECT_EQ (RecordingsBrowser::rowButtonAt (x, w), button) << x << " in " << w;
}

TEST_F (BrowserTest, PixelsOfThePaintedDialog)
{
    makeTake (recordings, "Older", { "Mix.wav" });
    nextTakeTime();
    makeTake (recordings, "Newer", { "Mix.wav" }, 4.0);
    for (const bool dark : { false, true })
    {
        const auto key = dark ? "dark" : "light";
        // The palette is set before the dialog is opened, and the dialog is destroyed at the end
        // of each round, so neither round sees colours kept from the other.
        laf.setPalette (theme::factoryPalette (dark));
        auto& b = open();
        const auto& p = laf.getPalette();
        const auto image = paintOnce();
        // The differences of the three channels are added up, and up to 12 passes: 5 + 4 + 3 is
        // near, 13 is not. Alpha is not compared, which lets the faint tint of a row be matched
        // against the full accent colour.
        const auto near = [] (juce::Colour a, juce::Colour want)
        {
            return std::abs (a.getRed() - want.getRed()) + std::abs (a.getGreen() - want.getGreen())
                 + std::abs (a.getBlue() - want.getBlue()) <= 12;
        };
        // The play button's disc is the red accent (off its icon).
        const auto play = b.playButton;
        EXPECT_TRUE (near (image.getPixelAt (play.getX() + 5, play.getCentreY()), p.accentRed)) << key;
        // The playhead at the start of the waveform, the waveform's well beside it.
        EXPECT_TRUE (near (image.getPixelAt (b.waveform.getX(), b.waveform.getCentreY()), p.textPrimary)) << key;
        // A translucent well would show a blend with the panel under it, so the colour is compared
        // only when the palette makes it opaque.
        if (p.comboBg.isOpaque())
        {
            EXPECT_TRUE (near (image.getPixelAt (b.waveform.getX() + 10, b.waveform.getY() + 3), p.comboBg)) << key;
        }

        // The selected row's card is tinted red; the other row's is not.
        auto rowImage = [&] (int row)
        {
            // The row is painted alone on a cleared transparent image. In the whole dialog's
            // picture it would be blended with the background and its own alpha could not be read.
            juce::Image img (juce::Image::ARGB, b.list.getVisibleRowWidth(), RecordingsBrowser::rowHeight, true);
            juce::Graphics g (img);
            b.paintListBoxItem (row, g, img.getWidth(), img.getHeight(), b.list.isRowSelected (row));
            return img;
        };
        const auto selectedRow = rowImage (0), otherRow = rowImage (1);
        // The newer take is row 0 and is selected on opening. Its tint has an alpha of 31 out of
        // 255.
        EXPECT_EQ (selectedRow.getPixelAt (30, 6).getAlpha(), 0x1F) << key;
        EXPECT_TRUE (near (selectedRow.getPixelAt (30, 6), p.accentRed)) << key;
        if (p.comboBg.isOpaque())
        {
            EXPECT_EQ (otherRow.getPixelAt (30, 6).getAlpha(), 0x8C) << key;
        }
        browser.reset();
    }
}

TEST_F (BrowserTest, EmptyStates)
{
    recordings.createDirectory();
    auto& b = open();
    EXPECT_TRUE (b.renameButton.isEmpty());
    EXPECT_TRUE (b.stemTabs[0].isEmpty());
    // Only the panel, the header, the folder button and the empty-list line are painted:
    // the waveform's place shows the panel's own colour.
    const auto image = paintOnce();
    const auto& p = laf.getPalette();
    const auto c = image.getPixelAt (b.waveform.getX() + 40, b.waveform.getY() + 8);
    EXPECT_LE (std::abs (c.getRed() - p.sectionBg.getRed()) + std::abs (c.getBlue() - p.sectionBg.getBlue()), 4);
}

TEST_F (BrowserTest, WaveformPreviewSplitsAtThePlayhead)
{
    makeTake (recordings, "Short", { "Mix.wav" }, 2.0);
    nextTakeTime();
    makeTake (recordings, "Song", { "Mix.wav", "Vocal (dry).wav" }, 10.0);
    auto& b = open();
    // The thumbnail loads in the background and needs the message loop to run. The wait ends early
    // when it is ready, and otherwise after 500 rounds of 10 ms.
    for (int i = 0; i < 500 && ! b.thumbnail.isFullyLoaded(); ++i)
        zorvatest::pumpMessages (10);
    ASSERT_TRUE (b.thumbnail.isFullyLoaded());
    EXPECT_NEAR (b.thumbnail.getTotalLength(), 10.0, 0.01);

    // Half of the ten seconds puts the playhead in the middle, so the samples at a quarter and
    // three quarters fall on either side of it. In a waveform 768 px wide these are 192 and 576 px
    // in.
    processor.getTakePlayer().setPosition (5.0);
    const auto image = paintOnce();
    const auto& p = laf.getPalette();
    const auto wf = b.waveform;
    const int mid = wf.getCentreY();
    auto distance = [] (juce::Colour a, juce::Colour c)
    {
        return std::abs (a.getRed() - c.getRed()) + std::abs (a.getGreen() - c.getGreen()) + std::abs (a.getBlue() - c.getBlue());
    };
    // Played (left of the playhead) in the red accent; still to come in the muted text colour.
    const auto played = image.getPixelAt (wf.getX() + wf.getWidth() / 4, mid);
    const auto toCome = image.getPixelAt (wf.getX() + wf.getWidth() * 3 / 4, mid);
    // The test asks which of the two colours is nearer instead of wanting an exact match, so
    // blended wave edges do not matter.
    EXPECT_LT (distance (played, p.accentRed), distance (played, p.textMuted));
    EXPECT_LT (distance (toCome, p.textMuted), distance (toCome, p.accentRed));
    // The playhead sits at the middle.
    EXPECT_LE (distance (image.getPixelAt (wf.getX() + wf.getWidth() / 2, wf.getY() + 3), p.textPrimary), 12);

    // Another take: the thumbnail follows its file.
    b.selectEntry (1, false);
    // The length is part of the condition because the old thumbnail may still count as fully
    // loaded just after the selection. Five seconds lies between the old length of 10 and the new
    // one of 2.
    for (int i = 0; i < 500 && ! (b.thumbnail.isFullyLoaded() && b.thumbnail.getTotalLength() < 5.0); ++i)
        zorvatest::pumpMessages (10);
    EXPECT_NEAR (b.thumbnail.getTotalLength(), 2.0, 0.01);
}

TEST_F (BrowserTest, HoverFollowsRowsButtonsAndZones)
{
    makeTake (recordings, "Older", { "Mix.wav" });
    nextTakeTime();
    makeTake (recordings, "Newer", { "Mix.wav" });
    auto& b = open();
    const int rw = b.list.getVisibleRowWidth();
    const int row1 = b.list.getRowPosition (1, true).getY();

    // 25 px from the right edge lies in the second button's slice and 55 px in the first one's.
    b.mouseMove (mouseAt (b.list, { rw - 25, row1 + 20 }));
    EXPECT_EQ (b.hoverRow, 1);
    EXPECT_EQ (b.hoverRowButton, 1);
    b.mouseMove (mouseAt (b.list, { rw - 55, row1 + 20 }));
    EXPECT_EQ (b.hoverRowButton, 0);
    b.mouseMove (mouseAt (b.list, { rw - 55, row1 + 40 }));
    EXPECT_EQ (b.hoverRowButton, -1) << "below the buttons' band";
    EXPECT_EQ (b.hoverZone, 0) << "list events leave the zone alone";

    const juce::Point<int> onWave (b.waveform.getX() + 30, b.waveform.getCentreY());
    // The same handler serves the list and the dialog, told apart by the component the event comes
    // from. Moving onto the dialog clears the hovered row.
    b.mouseMove (mouseAt (b, onWave));
    EXPECT_EQ (b.hoverRow, -1);
    EXPECT_EQ (b.hoverZone, (int) RecordingsBrowser::waveformZone);
    EXPECT_EQ (b.hoverX, onWave.x);
    b.mouseMove (mouseAt (b, b.playButton.getCentre()));
    EXPECT_EQ (b.hoverZone, (int) RecordingsBrowser::playZone);
    // The hover position is kept only over the waveform; over the play button it goes back to -1.
    EXPECT_EQ (b.hoverX, -1);
    b.mouseExit (mouseAt (b, { -5, -5 }));
    EXPECT_EQ (b.hoverZone, 0);

    // A click on a row's delete button asks first.
    b.listBoxItemClicked (1, mouseAt (b.list, { rw - 25, row1 + 20 }));
    // The click only opens the question. The folder must still be there, because nothing is
    // removed before the answer.
    EXPECT_NE (b.deleteDialog.getComponent(), nullptr);
    EXPECT_TRUE (recordings.getChildFile ("Older").isDirectory());
}
