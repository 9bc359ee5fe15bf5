// The recordings browser: the scan of the recordings folder, selection and playing,
// renaming, deleting, saving a copy, the preset code and the on-air strip.
#include "core/Leftovers.h"
#include "app/hosts/TakesHost.h"
#include "core/Paths.h"
#include "BrowserFixtures.h"
#include "presets/SharedPreset.h"
#include "takes/RecordingsBrowserServices.h"

#include <map>

using namespace browsertest;

//==============================================================================
// Scanning

TEST_F (BrowserTest, ScanListsTakeFoldersByTheirStemsWhateverTheirNames)
{
    makeTake (recordings, "Dry only", { "Vocal (dry).wav" }, 1.5);
    nextTakeTime();
    // The stems are given out of order so that the order found further down must come from the
    // scan.
    auto full = makeTake (recordings, "Four stems", { "Vocal (dry).wav", "Backing.wav", "Mix.wav", "Vocal (processed).wav" });
    // These two bytes and the ten of the notes file in the subfolder are what the size check adds
    // to the stems.
    full.getChildFile ("recording.json").replaceWithText ("{}");
    full.getChildFile ("analysis").createDirectory();
    full.getChildFile ("analysis/notes.bin").replaceWithText ("0123456789");
    nextTakeTime();
    makeTake (recordings, ".hidden take", { "Mix.wav" });
    // A folder with an edit but no stem is not a take.
    recordings.getChildFile ("Only an edit").createDirectory();
    recordings.getChildFile ("Only an edit/take.json").replaceWithText ("{}");
    // This creates a directory with a stem's name. The name alone is not enough: a stem has to be
    // a file.
    recordings.getChildFile ("Mix is a folder/Mix.wav").createDirectory();
    recordings.getChildFile ("Mix.wav").replaceWithText ("a file, not a take folder");
    // A stem that cannot be read still makes its folder a take, so it stays visible in the list,
    // with a length of zero.
    recordings.getChildFile ("Broken").createDirectory();
    recordings.getChildFile ("Broken/Mix.wav").replaceWithText ("no RIFF header here");

    // The second argument is the folder to leave out; an empty one leaves out nothing.
    const auto found = RecordingsBrowser::scanTakes (recordings, {});
    juce::StringArray names;
    for (const auto& e : found)
        names.add (e.name);
    EXPECT_EQ (names.size(), 4) << names.joinIntoString (", ");
    for (const auto* name : { "Dry only", "Four stems", ".hidden take", "Broken" })
        EXPECT_TRUE (names.contains (name)) << name;

    for (const auto& e : found)
    {
        if (e.name == "Dry only")
        {
            ASSERT_EQ (e.files.size(), 1);
            EXPECT_EQ (e.files[0].getFileName(), "Vocal (dry).wav");
            // The length keeps its fraction and is not rounded to whole seconds.
            EXPECT_NEAR (e.seconds, 1.5, 1e-9);
            EXPECT_FALSE (e.hasInfo);
        }
        if (e.name == "Four stems")
        {
            juce::StringArray order;
            juce::int64 sum = 0;
            for (const auto& f : e.files)
            {
                order.add (f.getFileName());
                sum += f.getSize();
            }
            // The order is fixed by the kind of stem and is not alphabetical. The tabs and the
            // track numbers index this list, so changing it changes which file is loaded first.
            EXPECT_EQ (order.joinIntoString ("|"), "Mix.wav|Vocal (processed).wav|Backing.wav|Vocal (dry).wav");
            EXPECT_EQ (e.bytes, sum + 2 + 10) << "every file under the folder counts";
            EXPECT_TRUE (e.hasInfo);
        }
        if (e.name == "Broken")
        {
            EXPECT_EQ (e.seconds, 0.0);
        }
    }

    // The take being recorded is left out, its path compared ignoring case.
    const auto skipped = RecordingsBrowser::scanTakes (recordings, recordings.getChildFile ("DRY ONLY"));
    EXPECT_EQ (skipped.size(), 3u);
    // A missing recordings folder gives an empty list and is no error.
    EXPECT_TRUE (RecordingsBrowser::scanTakes (recordings.getChildFile ("missing"), {}).empty());
}

TEST_F (BrowserTest, NewestFirstByBirthTimeEvenAfterAnEditIsSaved)
{
    // The pauses between the takes keep their times apart; without them the order of the three
    // would not be certain.
    makeTake (recordings, "First", { "Mix.wav" });
    nextTakeTime();
    makeTake (recordings, "Second", { "Mix.wav" });
    nextTakeTime();
    makeTake (recordings, "Third", { "Mix.wav" });
    nextTakeTime();
    // An edit saved into the oldest take changes its folder's times but not its birth.
    recordings.getChildFile ("First/take.json").replaceWithText ("{\"version\": 1}");
    // Both additions touch the folder of the oldest take. Sorting by modification time would move
    // it to the top, and it must stay last.
    recordings.getChildFile ("First/comp").createDirectory();

    const auto found = RecordingsBrowser::scanTakes (recordings, {});
    ASSERT_EQ (found.size(), 3u);
    EXPECT_EQ (found[0].name, "Third");
    EXPECT_EQ (found[1].name, "Second");
    EXPECT_EQ (found[2].name, "First");
    // Where the file system keeps no birth times, the first stem's time stands in, and the
    // stems were written in the same order.
    EXPECT_GT (found[0].created, found[2].created)
        << (takefiles::birthTime (recordings).toMilliseconds() > 0 ? "birth times" : "the first stems' times");
}

TEST_F (BrowserTest, AtMostThreeHundredNewestAreListed)
{
    // The pause after this take makes it the oldest without doubt. The 300 that follow need none,
    // because their order among themselves is not checked. With 301 folders, one has to go.
    makeTake (recordings, "Oldest", { "Mix.wav" }, 0.01);
    nextTakeTime();
    for (int i = 0; i < 300; ++i)
        makeTake (recordings, "Take " + juce::String (i), { "Mix.wav" }, 0.01);
    const auto found = RecordingsBrowser::scanTakes (recordings, {});
    ASSERT_EQ (found.size(), 300u);
    for (const auto& e : found)
        EXPECT_NE (e.name, "Oldest");
}

TEST_F (BrowserTest, TheTakeBeingRecordedIsNotListedUntilItEnds)
{
    makeTake (recordings, "Earlier", { "Mix.wav" });
    juce::String error;
    // A real recording is started, because the browser finds out from the recorder which folder to
    // leave out.
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, recordings, error, 1)) << error;
    const auto current = processor.getSessionRecorder().getCurrentTakeFolder();
    // The recorder makes the take's files just after the start, off the message thread.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return current.getChildFile ("Mix.wav").existsAsFile(); }));

    // The dialog is asked to select the very take it leaves out, so it has to fall back to row 0.
    open (current);
    EXPECT_EQ (listedNames(), juce::StringArray ({ "Earlier" }));
    EXPECT_EQ (browser->selected, 0) << "a folder that is not listed selects the newest";
    // Nothing plays while a take is being recorded.
    browser->selectEntry (0, true);
    // Both ways to play are tried, the selection with its play flag and the toggle, and both must
    // be refused.
    browser->togglePlay();
    EXPECT_FALSE (processor.getTakePlayer().isPlaying());

    processor.getSessionRecorder().stop();
    // Stopping does not yet mean that the files are complete. The scan waits for the writer, so
    // that the finished take is found with its stems.
    processor.getSessionRecorder().waitUntilWritten();
    browser->rescan (current);
    EXPECT_EQ (browser->entries.size(), 2u);
    EXPECT_EQ (browser->selectedEntry()->folder, current);
}

TEST_F (BrowserTest, AnEmptyFolderSelectsNothingAndHidesTheTransport)
{
    recordings.createDirectory();
    auto& b = open();
    // -1 stands for no selection, and index 0 would already be a row.
    EXPECT_EQ (b.selected, -1);
    EXPECT_EQ (b.getNumRows(), 0);
    EXPECT_FALSE (b.volumeSlider.isVisible());
    EXPECT_FALSE (b.onAirStrip.isVisible());
    EXPECT_TRUE (processor.getTakePlayer().loadedPath.isEmpty());
    // The play button's place is asked for although there is no take; hit-testing must not answer
    // for controls that are not shown.
    EXPECT_EQ (b.hitAt (b.playButton.getCentre()), 0);
    // The folder button works without any take, so the user can still get to the empty folder.
    EXPECT_EQ (b.hitAt (b.folderButton.getCentre()), (int) RecordingsBrowser::recordingsFolderZone);
}

//==============================================================================
// Selection, playing and keys

TEST_F (BrowserTest, SelectingLoadsTheFirstFileAndClicksAndSpacePlay)
{
    // This take has no mix, so the file loaded first is the next one in stem order, the backing.
    makeTake (recordings, "Old", { "Backing.wav", "Vocal (dry).wav" });
    nextTakeTime();
    makeTake (recordings, "New", { "Mix.wav" });
    auto& b = open();
    auto& player = processor.getTakePlayer();

    // Opening selects the newest take and loads it, but does not start it.
    ASSERT_EQ (b.selected, 0);
    EXPECT_TRUE (b.volumeSlider.isVisible());
    EXPECT_TRUE (b.onAirStrip.isVisible());
    EXPECT_EQ (player.loadedPath, recordings.getChildFile ("New/Mix.wav").getFullPathName());
    EXPECT_FALSE (player.isPlaying());

    // The list's keyboard selection selects without playing.
    b.list.selectRow (1);
    EXPECT_EQ (b.selected, 1);
    EXPECT_EQ (player.loadedPath, recordings.getChildFile ("Old/Backing.wav").getFullPathName());
    EXPECT_FALSE (player.isPlaying());

    // A click on the selected row (away from its buttons) resumes it.
    b.listBoxItemClicked (1, mouseAt (b.list, { 60, b.list.getRowPosition (1, true).getY() + 4 }));
    // The click is 60 px from the left, far from the row's buttons, which sit at the right edge.
    // On the row already selected it means play, not a new selection.
    EXPECT_TRUE (player.isPlaying());

    // Returning false leaves the key to others. Only the plain Space is taken, so a combination
    // with Ctrl neither plays nor pauses.
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, ' ')));
    EXPECT_TRUE (player.isPlaying()) << "Space with Ctrl does nothing";
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (b.keyPressed (juce::KeyPress ('a')));

    // F2 starts renaming with the whole name selected; Escape leaves the title as it was.
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    EXPECT_TRUE (b.renameEditor.isVisible());
    EXPECT_EQ (b.renameEditor.getHighlightedText(), "Old");
    // The field's escape callback is called directly, so the test does not depend on keyboard
    // focus.
    b.renameEditor.onEscapeKey();
    EXPECT_FALSE (b.renameEditor.isVisible());
    EXPECT_TRUE (recordings.getChildFile ("Old").isDirectory());
}

TEST_F (BrowserTest, AStemTabCarriesPositionAndPlayingState)
{
    // The stems are 60 seconds long, so that the position of 42 exists in both files of the
    // switch.
    makeTake (recordings, "Song", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" }, 60.0);
    auto& b = open();
    auto& player = processor.getTakePlayer();
    // This has to stop the test: a tab that does not fit has an empty rectangle, and the clicks
    // below would land somewhere else.
    ASSERT_FALSE (b.stemTabs[3].isEmpty()) << "four tabs at the natural size";

    // One round starts with the player running and one with it paused, because the switch has to
    // carry over either state.
    for (const bool playing : { true, false })
    {
        // Each round goes back to the first track, otherwise the second would click the tab that
        // is already active.
        b.loadTrack (0, false);
        player.setPosition (42.0);
        if (playing)
            player.play();
        b.mouseDown (mouseAt (b, b.stemTabs[3].getCentre()));
        b.mouseUp (mouseAt (b, b.stemTabs[3].getCentre()));
        EXPECT_EQ (b.activeTrack, 3);
        EXPECT_EQ (player.loadedPath, recordings.getChildFile ("Song/Vocal (dry).wav").getFullPathName());
        EXPECT_NEAR (player.getPositionSeconds(), 42.0, 0.01);
        EXPECT_EQ (player.isPlaying(), playing);
        // The pause gives the second round its starting state.
        player.pause();
    }
}

TEST_F (BrowserTest, TheWaveformSeeksAndPlaysOnRelease)
{
    makeTake (recordings, "Song", { "Mix.wav" }, 60.0);
    auto& b = open();
    auto& player = processor.getTakePlayer();
    const auto wf = b.waveform;
    ASSERT_GT (wf.getWidth(), 0);
    // Half the width stands for half the 60 seconds, so the press should land on 30.
    const juce::Point<int> middle (wf.getX() + wf.getWidth() / 2, wf.getCentreY());
    ASSERT_EQ (b.hitAt (middle), (int) RecordingsBrowser::waveformZone);

    // The position moves at the press already, while playing waits for the release; dragging
    // therefore makes no sound of its own.
    b.mouseDown (mouseAt (b, middle));
    EXPECT_NEAR (player.getPositionSeconds(), 30.0, 0.01);
    EXPECT_FALSE (player.isPlaying());
    // The drag goes 50 px past the right edge. Position and hover mark are both held at the edge,
    // which gives the full 60 seconds and not more.
    b.mouseDrag (mouseAt (b, { wf.getRight() + 50, middle.y }));
    EXPECT_NEAR (player.getPositionSeconds(), 60.0, 1e-6);
    EXPECT_EQ (b.hoverX, wf.getRight());
    b.mouseDrag (mouseAt (b, { wf.getX() - 50, middle.y }));
    EXPECT_NEAR (player.getPositionSeconds(), 0.0, 1e-6);
    // The release is outside the waveform on purpose: a seek that began inside it must still end
    // there and start playing.
    b.mouseUp (mouseAt (b, { wf.getX() - 50, middle.y }));
    EXPECT_TRUE (player.isPlaying());
    EXPECT_FALSE (b.seeking);
}

//==============================================================================
// Renaming

TEST_F (BrowserTest, RenameRules)
{
    makeTake (recordings, "Other", { "Mix.wav" });
    nextTakeTime();
    makeTake (recordings, "Mine", { "Mix.wav", "Vocal (dry).wav" }, 4.0);
    auto& b = open();
    auto& player = processor.getTakePlayer();

    // The messages are cleared before each try, so a count afterwards belongs to the last name
    // typed. The commit is called directly, in place of pressing Return.
    auto rename = [&] (const juce::String& typed)
    {
        toasts.clear();
        b.beginRename();
        b.renameEditor.setText (typed, false);
        b.commitRename();
        EXPECT_FALSE (b.renameEditor.isVisible());
    };

    // Unchanged, blank and clashing names change nothing; a clash warns.
    for (const auto* typed : { "Mine", "   ", "Other", " Other " })
    {
        rename (typed);
        EXPECT_TRUE (recordings.getChildFile ("Mine").isDirectory()) << typed;
        EXPECT_EQ (b.selectedEntry()->name, "Mine") << typed;
    }
    // Only the last name of the loop is left to count here. It has spaces around it and still
    // clashes, so the name is trimmed before it is compared.
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, StudioToast::Type::warning);
    EXPECT_EQ (toasts[0].text, TRANS ("A recording named %name% already exists").replace ("%name%", "\"Other\""));

    // Names that would be the folder above, or hidden, or nothing but dots, do nothing.
    for (const auto* typed : { "..", " . ", "...\t" })
    {
        // Once dots and white space are stripped, nothing remains of these names. They are dropped
        // silently, with no warning.
        rename (typed);
        EXPECT_TRUE (toasts.empty()) << typed;
        EXPECT_TRUE (recordings.getChildFile ("Mine").isDirectory()) << typed;
    }

    // A successful rename keeps the take selected with the same file and position, stopped.
    b.loadTrack (1, false);
    // A second track and a position other than zero are chosen so that a plain reload after the
    // rename, to track 0 and zero seconds, would be noticed.
    player.setPosition (2.5);
    player.play();
    // A path and a hidden name become a plain name.
    rename ("  ../Live:\n at 9. ");
    // The typed text loses its outer spaces, the leading dots and slash, the colon, the line break
    // and the last dot, which leaves "Live at 9". The folder therefore stays inside the recordings
    // folder.
    EXPECT_FALSE (recordings.getChildFile ("Mine").exists());
    const auto renamed = recordings.getChildFile ("Live at 9");
    ASSERT_TRUE (renamed.isDirectory());
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, StudioToast::Type::success);
    EXPECT_EQ (toasts[0].text, "Live at 9");
    EXPECT_EQ (b.selectedEntry()->folder, renamed);
    EXPECT_EQ (b.activeTrack, 1);
    // The player has to be given the new path, because the file it had loaded no longer exists
    // under the old one.
    EXPECT_EQ (player.loadedPath, renamed.getChildFile ("Vocal (dry).wav").getFullPathName());
    EXPECT_NEAR (player.getPositionSeconds(), 2.5, 0.01);
    // The take was playing before the rename and is left stopped after it; the position is kept,
    // the playing state is not.
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (BrowserTest, APressOutsideTheRenameFieldCommitsIt)
{
    makeTake (recordings, "Mine", { "Mix.wav" });
    auto& b = open();
    b.beginRename();
    b.renameEditor.setText ("Yours", false);
    // The point is 4 px above the panel's bottom edge, below the transport row, so the press meets
    // no control and does nothing but end the renaming.
    b.mouseDown (mouseAt (b, { b.getWidth() / 2, b.takePanel.getBottom() - 4 }));
    EXPECT_FALSE (b.renameEditor.isVisible());
    EXPECT_TRUE (recordings.getChildFile ("Yours").isDirectory());
    // Selecting another take drops a rename.
    makeTake (recordings, "Another", { "Mix.wav" });
    // Without naming the folder, the scan could select the take just added.
    b.rescan (recordings.getChildFile ("Yours"));
    b.beginRename();
    b.renameEditor.setText ("Dropped", false);
    // No pause separates the two takes, so their order is not relied on: whichever row is not
    // selected is taken.
    b.selectEntry (b.selected == 0 ? 1 : 0, false);
    EXPECT_FALSE (b.renameEditor.isVisible());
    EXPECT_FALSE (recordings.getChildFile ("Dropped").exists());
}

//==============================================================================
// Deleting

TEST_F (BrowserTest, DeletingSelectsTheNeighbour)
{
    // They are made in reverse, so that the newest comes first and the list reads A, B, C.
    for (const auto* name : { "C", "B", "A" })
    {
        makeTake (recordings, name, { "Mix.wav" });
        nextTakeTime();
    }
    auto& b = open();
    ASSERT_EQ (listedNames(), juce::StringArray ({ "A", "B", "C" }));

    // The confirmation names the take, its files and its size.
    b.askDelete (1);
    ASSERT_NE (b.deleteDialog.getComponent(), nullptr);
    // The dialog's answer is handed over directly. A refusal needs no folder, because nothing is
    // looked up.
    b.finishDelete (false, {});
    // The dialog goes away through the message loop, not within the call, so the test waits for it
    // up to 200 rounds of 10 ms.
    for (int i = 0; i < 200 && b.deleteDialog.getComponent() != nullptr; ++i)
        zorvatest::pumpMessages (10);
    EXPECT_EQ (b.deleteDialog.getComponent(), nullptr);
    EXPECT_TRUE (recordings.getChildFile ("B").isDirectory()) << "cancelled";

    // The middle take: the older neighbour.
    b.selectEntry (1, true);
    // The take is playing when it is deleted, so the check further down that the player has
    // stopped means something.
    ASSERT_TRUE (processor.getTakePlayer().isPlaying());
    b.finishDelete (true, recordings.getChildFile ("B"));
    EXPECT_FALSE (recordings.getChildFile ("B").exists());
    EXPECT_EQ (listedNames(), juce::StringArray ({ "A", "C" }));
    // The selection keeps its place in the list: with row 1 gone, the older take moves up into it.
    EXPECT_EQ (b.selectedEntry()->name, "C");
    EXPECT_FALSE (processor.getTakePlayer().isPlaying()) << "the preview of a deleted take stops";
    ASSERT_FALSE (toasts.empty());
    EXPECT_EQ (toasts.back().title, TRANS ("Deleted"));
    EXPECT_EQ (toasts.back().text, "B");

    // The oldest: the one before it; then the only one: nothing left.
    b.finishDelete (true, recordings.getChildFile ("C"));
    // There was no older take behind this one, so the selection steps back to the row before.
    EXPECT_EQ (b.selectedEntry()->name, "A");
    b.finishDelete (true, recordings.getChildFile ("A"));
    EXPECT_EQ (b.getNumRows(), 0);
    EXPECT_EQ (b.selected, -1);
    EXPECT_FALSE (b.volumeSlider.isVisible());
}

TEST_F (BrowserTest, TheTakeBeingRecordedIsNeverDeleted)
{
    juce::String error;
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, recordings, error, 1)) << error;
    const auto current = processor.getSessionRecorder().getCurrentTakeFolder();
    // Without waiting for the file, there would be nothing on the disk whose survival could be
    // checked.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return current.getChildFile ("Mix.wav").existsAsFile(); }));
    auto& b = open();
    // The list does not offer this take, so the call goes past it. The refusal must come from the
    // deletion itself.
    b.finishDelete (true, current);
    EXPECT_TRUE (current.getChildFile ("Mix.wav").existsAsFile());
    // The recorder is stopped and waited for, so that it no longer writes when the fixture is
    // taken down.
    processor.getSessionRecorder().stop();
    processor.getSessionRecorder().waitUntilWritten();
}

//==============================================================================
// Saving a copy

TEST_F (BrowserTest, SaveACopy)
{
    auto take = makeTake (recordings, "Take 2024-05-01 21-07-33", { "Mix.wav", "Vocal (dry).wav" });
    auto& b = open();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The chooser starts in Downloads when there is one, else in the documents folder.
    home.getChildFile ("Downloads").deleteRecursively();
    EXPECT_EQ (RecordingsBrowser::downloadStartFile ("Take 1").getParentDirectory(), paths::documentsFolder());
    home.getChildFile ("Downloads").createDirectory();
    EXPECT_EQ (RecordingsBrowser::downloadStartFile ("Take 1"), home.getChildFile ("Downloads/Take 1.wav"));
    // The mix stands for the whole take and gets its bare name. Other stems add their label, so
    // that copies of several stems do not suggest the same file.
    EXPECT_EQ (RecordingsBrowser::suggestedName (b.entries[0], take.getChildFile ("Mix.wav")), "Take 2024-05-01 21-07-33");
    EXPECT_EQ (RecordingsBrowser::suggestedName (b.entries[0], take.getChildFile ("Vocal (dry).wav")),
               "Take 2024-05-01 21-07-33 - Vocal (dry)");

    const auto source = take.getChildFile ("Vocal (dry).wav");
    // The saving is a static function with a pointer that turns null when the dialog is deleted,
    // since a file chooser's answer can come after the dialog is gone.
    juce::Component::SafePointer<RecordingsBrowser> self (&b);

    // "copy.mp3" is saved as "copy.wav".
    const auto out = scratch.folder.getChildFile ("out");
    out.createDirectory();
    // The extension typed is replaced, not added to, because the bytes are copied as they are and
    // stay a WAV file.
    RecordingsBrowser::saveChosenCopy (self, source, out.getChildFile ("copy.mp3"));
    EXPECT_FALSE (out.getChildFile ("copy.mp3").exists());
    ASSERT_TRUE (out.getChildFile ("copy.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("copy.wav").hasIdenticalContentTo (source));
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, StudioToast::Type::success);
    EXPECT_EQ (toasts[0].text, out.getChildFile ("copy.wav").getFullPathName());

    // An existing file is replaced by a good copy, and left as it was by a failed one.
    const auto kept = out.getChildFile ("kept.wav");
    kept.replaceWithText ("the user's own file");
    // The source does not exist, so the copy must fail, and it must do so before the user's file
    // is touched.
    RecordingsBrowser::saveChosenCopy (self, take.getChildFile ("missing.wav"), kept);
    EXPECT_EQ (kept.loadFileAsString(), "the user's own file");
    ASSERT_EQ (toasts.size(), 2u);
    EXPECT_EQ (toasts[1].type, StudioToast::Type::error);
    EXPECT_EQ (toasts[1].text, TRANS ("Can't save %path%").replace ("%path%", kept.getFullPathName()));
    // The two files are the copy made above and the kept one; a leftover from the failed attempt
    // would make three.
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "no temporary file is left";
    RecordingsBrowser::saveChosenCopy (self, source, kept);
    EXPECT_TRUE (kept.hasIdenticalContentTo (source));

    // The source itself, in any case, and no choice at all do nothing.
    const auto before = toasts.size();
    // The path in capitals still counts as the source, though a file system that respects case has
    // no such file. Taking it for another file would start a copy onto the take.
    RecordingsBrowser::saveChosenCopy (self, source, juce::File (source.getFullPathName().toUpperCase()).withFileExtension ("WAV"));
    // An empty file is what a cancelled chooser gives, and it passes without a message.
    RecordingsBrowser::saveChosenCopy (self, source, {});
    EXPECT_EQ (toasts.size(), before);
    EXPECT_TRUE (source.existsAsFile());
}

// A copy is refused where it would write over part of a take, with the editor's export's
// words, and goes anywhere else, also into the take's own Exports folder; "Saved a copy"
// shows only once the copy is on the disk under its name.
TEST_F (BrowserTest, ACopyNeverReplacesPartOfATakeAndIsOnTheDiskWhenSaved)
{
    auto take = makeTake (recordings, "Take 2024-05-01 21-07-33", { "Mix.wav", "Vocal (dry).wav" });
    auto other = makeTake (recordings, "Take 2024-05-02 20-00-00", { "Mix.wav", "Backing.wav" });
    ASSERT_TRUE (take.getChildFile ("analysis").createDirectory());
    ASSERT_TRUE (take.getChildFile ("Exports").createDirectory());
    auto& b = open();
    juce::Component::SafePointer<RecordingsBrowser> self (&b);
    const auto source = take.getChildFile ("Vocal (dry).wav");
    const auto out = scratch.folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    struct Case
    {
        const char* what;
        juce::File chosen;
        bool refused;
    };
    // A target is refused for its place inside a take, whether or not a file of that name exists:
    // "new.wav" would replace nothing and is refused all the same. The Exports folder is the
    // exception within a take.
    const Case cases[] = {
        { "another take's stem, as the chooser's Replace? allowed", other.getChildFile ("Backing.wav"), true },
        { "another name in another take", other.getChildFile ("new.wav"), true },
        { "this take's mix", take.getChildFile ("Mix.wav"), true },
        { "this take's mix in other capitals", take.getChildFile ("MIX.WAV"), true },
        { "a cache of this take", take.getChildFile ("analysis/Vocal (edited).wav"), true },
        { "this take's Exports folder", take.getChildFile ("Exports/Vocal.wav"), false },
        { "a folder outside the takes", out.getChildFile ("Vocal.wav"), false },
    };
    // The contents of both takes are kept by full path, including subfolders. Comparing the two
    // maps at the end finds changed bytes as well as files added or removed.
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& folder : { take, other })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            f.loadFileAsData (before[f.getFullPathName()]);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        toasts.clear();
        juce::StringArray synced;
        {
            // The observer notes each file or folder synced, with " there" added if the target
            // already existed at that moment. For a copy to Vocal.wav in "out" the list reads
            // ".Vocal.wav.part, out there": the bytes are synced under the temporary name, then
            // the folder after the rename.
            paths::setSyncObserver ([&] (const juce::File& f) { synced.add (f.getFileName() + (c.chosen.existsAsFile() ? " there" : "")); });
            RecordingsBrowser::saveChosenCopy (self, source, c.chosen);
            // The observer holds references to the list and the case of this round, so it has to
            // be taken off before they go out of scope.
            paths::setSyncObserver ({});
        }
        ASSERT_EQ (toasts.size(), 1u);
        if (c.refused)
        {
            EXPECT_EQ (toasts[0].type, StudioToast::Type::error);
            EXPECT_EQ (toasts[0].text, TRANS ("Pick another name: that file is part of the take"));
            // No sync at all shows that the refusal comes before any copying, not as a clean-up
            // after it.
            EXPECT_TRUE (synced.isEmpty());
            continue;
        }
        EXPECT_EQ (toasts[0].type, StudioToast::Type::success);
        EXPECT_TRUE (c.chosen.hasIdenticalContentTo (source));
        // The copy's bytes before its name; its folder once it had it.
        EXPECT_EQ (synced.joinIntoString (", "), "." + c.chosen.getFileName() + ".part, " + c.chosen.getParentDirectory().getFileName() + " there");
        // The accepted copy in the Exports folder lies inside the take; left there, it would show
        // up as an added file in the comparison below.
        c.chosen.deleteFile();
    }
    std::map<juce::String, juce::MemoryBlock> after;
    for (const auto& folder : { take, other })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
            f.loadFileAsData (after[f.getFullPathName()]);
    EXPECT_TRUE (after == before) << "nothing of either take was written or added";
}

//==============================================================================
// The preset code

TEST_F (BrowserTest, CopyPresetPutsTheTakesVoiceSettingsOnTheClipboard)
{
    auto old = makeTake (recordings, "No info", { "Mix.wav" });
    nextTakeTime();
    auto damaged = makeTake (recordings, "Damaged", { "Mix.wav" });
    // The text is valid JSON, but the start has no parameters and the end is a number. The damage
    // is in the structure, so a check that only parses the file would miss it.
    damaged.getChildFile ("recording.json").replaceWithText (R"({"start": {"app": "Zorva Studio"}, "end": 5})");
    nextTakeTime();
    auto good = makeTake (recordings, "Good", { "Mix.wav" });
    good.getChildFile ("recording.json").replaceWithText (R"({"start": {"params": {"AUTOTUNE_AMOUNT": 0.25}},
                                                             "end": {"params": {"AUTOTUNE_AMOUNT": 0.75}}})");
    auto& b = open();

    struct Case
    {
        juce::File take;
        StudioToast::Type type;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        { old, StudioToast::Type::warning, "Copy preset", "This take was recorded before Zorva Studio saved its settings with each take." },
        { damaged, StudioToast::Type::warning, "Copy preset", "The take's settings file is damaged." },
        { good, StudioToast::Type::success, "Preset copied",
          "The voice settings of \"%name%\" are on the clipboard as a code. Paste it in a message or a post." },
    };
    for (const auto& c : cases)
    {
        toasts.clear();
        b.rescan (c.take);
        paintOnce();
        // The button depends only on whether the settings file exists. The damaged take therefore
        // shows it, and the user learns of the damage on pressing it.
        EXPECT_EQ (b.copyPresetButton.isEmpty(), c.take == old) << c.take.getFileName();
        // The function is called directly, also for the take whose button is hidden, so it has to
        // cope with a missing file by itself.
        b.copyPreset();
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].type, c.type);
        EXPECT_EQ (toasts[0].title, TRANS (c.title));
        // Only the last text contains the placeholder; in the other two the replacement changes
        // nothing.
        EXPECT_EQ (toasts[0].text, TRANS (c.text).replace ("%name%", "Good"));
    }
    // The clipboard belongs to the whole display: another program may take it meanwhile.
    auto code = juce::SystemClipboard::getTextFromClipboard();
    // The good take comes last in the table and is still selected, so copying again puts the same
    // code there. There are up to 50 tries, 20 ms apart.
    for (int i = 0; i < 50 && ! code.startsWith ("ZV2:"); ++i)
    {
        zorvatest::pumpMessages (20);
        b.copyPreset();
        code = juce::SystemClipboard::getTextFromClipboard();
    }
    ASSERT_TRUE (code.startsWith ("ZV2:")) << code;
    sharedpreset::Preset preset;
    juce::String error;
    // Reading the code back through the parser shows that it is complete, not just that it begins
    // with the right letters.
    ASSERT_TRUE (sharedpreset::parse (code, ParameterView::whole (processor.parameters), preset, error)) << error;
    EXPECT_EQ (preset.name, "Good");
}

//==============================================================================
// Buttons that start other programs

TEST_F (BrowserTest, FoldersOpenThroughTheLauncher)
{
    auto& b = open();
    ASSERT_FALSE (recordings.exists());
    // The button is pressed while the folder is missing, because the launcher would have nothing
    // to open.
    press (b.folderButton.getCentre());
    EXPECT_TRUE (recordings.isDirectory()) << "a missing recordings folder is made first";
    ASSERT_EQ (launched.size(), 1u);
    // The path is an argument of its own and not part of a command line, so spaces in it need no
    // quoting.
    EXPECT_EQ (launched[0], juce::StringArray (juce::String ("xdg-open"), recordings.getFullPathName()));

    makeTake (recordings, "Mine", { "Mix.wav" });
    // No folder is named, so the newest take is selected, here the only one.
    b.rescan ({});
    paintOnce();
    launched.clear();
    press (b.openFolderButton.getCentre());
    ASSERT_FALSE (launched.empty());
    // Only the take's name is looked for, which leaves open how the command is put together.
    EXPECT_TRUE (launched.back().joinIntoString (" ").contains ("Mine")) << launched.back().joinIntoString (" ");
}

//==============================================================================
// The on-air strip

TEST_F (BrowserTest, OnAirStripTextsAndPills)
{
    makeTake (recordings, "Mine", { "Mix.wav" }, 2.0);
    // The strip is built on its own from the host and the look, without the browser around it.
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().load (recordings.getChildFile ("Mine/Mix.wav"));
    // The pills are laid out by the paint.
    const auto paint = [&strip] { strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f); };

    paint();
    // A take that is loaded but not playing gives the neutral text and no pills.
    EXPECT_EQ (strip.statusText(), TRANS ("Plays to your headphones and the livestream, like any other source"));
    EXPECT_TRUE (strip.micPill().isEmpty());

    processor.getTakePlayer().play();
    paint();
    EXPECT_EQ (strip.statusText(), TRANS ("On air: the audience hears this take too. Turn the mic and music off to hear it alone"));
    ASSERT_FALSE (strip.micPill().isEmpty());
    EXPECT_LT (strip.micPill().getRight(), strip.musicPill().getX());
    // The limit is tested from both sides: at 260 px the pills are gone, and one pixel more brings
    // them back.
    strip.setSize (260, 36);
    paint();
    EXPECT_TRUE (strip.micPill().isEmpty()) << "the pills need more than 260 px";
    EXPECT_TRUE (strip.musicPill().isEmpty());
    strip.setSize (261, 36);
    paint();
    EXPECT_FALSE (strip.micPill().isEmpty());
    EXPECT_FALSE (strip.musicPill().isEmpty());

    // A release on a pill switches the live microphone or music; a press does not.
    processor.micMuted.store (false);
    // Both switches start from a known state, so each release below can be seen to change just its
    // own.
    processor.musicMuted.store (false);
    strip.mouseDown (mouseAt (strip, strip.micPill().getCentre()));
    EXPECT_FALSE (processor.micMuted.load());
    strip.mouseUp (mouseAt (strip, strip.micPill().getCentre()));
    EXPECT_TRUE (processor.micMuted.load());
    EXPECT_FALSE (processor.musicMuted.load());
    // The strip is painted again after a switch and before the next click, so that the click aims
    // at the pills as they are now laid out.
    paint();
    strip.mouseUp (mouseAt (strip, strip.musicPill().getCentre()));
    EXPECT_TRUE (processor.musicMuted.load());
    paint();
    strip.mouseUp (mouseAt (strip, strip.micPill().getCentre()));
    // A second release on the same pill turns the microphone on again, so the pill toggles and
    // does not only mute.
    EXPECT_FALSE (processor.micMuted.load());
    processor.getTakePlayer().pause();

    juce::String error;
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, recordings, error, 1)) << error;
    // A running recording takes precedence over the loaded take: the text changes and the pills go
    // away.
    paint();
    EXPECT_EQ (strip.statusText(), TRANS ("Recording: stop it to listen to a take"));
    EXPECT_TRUE (strip.micPill().isEmpty());
    processor.getSessionRecorder().stop();
    processor.getSessionRecorder().waitUntilWritten();
    // The player lets go of the file before the fixture removes its folder.
    processor.getTakePlayer().unload();
}

TEST (SavedCopy, ClearsWhatAKilledCopyLeftInTheFolder)
{
    zorvatest::ScratchFolder scratch;
    const auto source = scratch.folder.getChildFile ("Take/Mix.wav");
    ASSERT_TRUE (source.getParentDirectory().createDirectory());
    ASSERT_TRUE (source.replaceWithText ("RIFF take"));
    const auto chosen = scratch.folder.getChildFile ("Music");
    ASSERT_TRUE (chosen.createDirectory());
    // A copy in progress is written under a dot, the final name and ".part", so this is what an
    // interrupted copy of Song.wav would leave behind.
    const auto killed = chosen.getChildFile (".Song.wav.part");
    const auto fresh = chosen.getChildFile (".Other.wav.part");   // a copy of this run, still going
    for (const auto& f : { killed, fresh })
        ASSERT_TRUE (f.replaceWithText ("half"));
    // Age is judged against the start of this process. A file last written three hours before it
    // cannot belong to a copy of this run, whereas the other one, written just now, may still be
    // in use.
    ASSERT_TRUE (killed.setLastModificationTime (leftovers::processStart() - juce::RelativeTime::hours (3)));

    // The clearing happens as part of an ordinary copy into the same folder; no separate call is
    // needed.
    ASSERT_TRUE (takefiles::copyReplacing (source, chosen.getChildFile ("Song.wav")));
    EXPECT_EQ (chosen.getChildFile ("Song.wav").loadFileAsString(), "RIFF take");
    EXPECT_FALSE (killed.exists());
    // Deleting this file as well would pull the data away from a copy still being written.
    EXPECT_TRUE (fresh.existsAsFile());
}
