// The video maker's jobs: reading and tidying the take, exporting, cancelling, failing,
// and closing the window while a job runs.
#include "MakerFixture.h"
#include "../../video/RecordingMp4.h"
#include "core/linux/Launcher.h"
#include "takes/TakeEditOwner.h"
#include "ui/ConfirmDialog.h"
#include "ui/OverlayDialog.h"
#include "../../ui/WindowTestKit.h"

using namespace makertest;
using P = video::VideoProject;
using S = VideoMakerWindow::ExportState;

namespace
{
// Adds to MakerTest the two steps the export tests share: listing what an export left behind and
// running one to its end. Tests that must act midway, by cancelling or closing, click the button
// themselves and watch the progress instead.
struct VideoMakerJobs : MakerTest
{

    // Lists plain files of every name, not just finished videos, so a part file left by a stopped
    // export is counted too. A take with no "Exports" folder gives an empty list.
    juce::Array<juce::File> exportsOf (const juce::File& folder) const
    {
        return folder.getChildFile ("Exports").findChildFiles (juce::File::findFiles, false, "*");
    }
    // Starts the export by its button and waits for its end.
    bool exportAndWait (VideoMakerWindow& w)
    {
        // Tests set project fields directly, so the clickable areas are laid out again before the
        // button is looked up.
        w.resized();
        // The state must be exporting as soon as the click returns. A refused start, such as a
        // blank singer name, ends here instead of running into the long wait below.
        if (! click (w, Hit::exportVideo) || w.exportState != S::exporting)
            return false;
        // True means only that the export ended. It may be done, failed or back at idle, so
        // callers still check exportState.
        return zorvatest::pumpUntil ([&] { return w.exportState != S::exporting; }, 120000);
    }
};
}

// Each case builds its own take, opens the window on it, then compares the edit in three places:
// "take.json" on disk, the window's copy and the range the analysis covered.
TEST_F (VideoMakerJobs, ATakeNeverEditedIsTidiedOnTheWayIn)
{
    struct Case
    {
        const char* what;
        double before, tone, after, amplitude;
        bool hasTakeJson;
        double in, out, fadeIn, fadeOut;
        bool tidied;
    };
    // For the tone case the loud part runs from 2.0 to 5.0 s, so in is 2.0 - 0.25 = 1.75 and out
    // is 5.0 + 1.5 = 6.5. The fades fill exactly those two margins. An amplitude of 0.3 is about
    // -10 dBFS, 0.003 about -50 dBFS.
    const Case cases[] = {
        // 2 s quiet, 3 s tone, 4 s quiet: 0.25 s before the first loud 100 ms, 1.5 s after the last.
        { "tone", 2.0, 3.0, 4.0, 0.3, false, 1.75, 6.5, 0.25, 1.5, true },
        // Quieter than -45 dBFS throughout: "take.json" is written, in and out as they were.
        { "all quiet", 2.0, 3.0, 4.0, 0.003, false, 0.0, 0.0, 0.0, 0.0, true },
        // Edited before: never tidied.
        { "edited", 2.0, 3.0, 4.0, 0.3, true, 0.5, 0.0, 0.0, 0.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = toneTake (recordings, c.what, c.before, c.tone, c.after, c.amplitude);
        juce::String saved;
        if (c.hasTakeJson)
        {
            // Saved before the window opens, so the take counts as edited. The text is kept to
            // compare with the file afterwards.
            TakeEdit e;
            e.in = 0.5;
            ASSERT_TRUE (e.save (folder));
            saved = folder.getChildFile ("take.json").loadFileAsString();
        }
        auto& w = open (folder);
        ASSERT_NE (w.analysis, nullptr);
        EXPECT_TRUE (w.analysis->error.isEmpty()) << w.analysis->error;
        EXPECT_EQ (w.tidied, c.tidied);
        EXPECT_EQ (w.findArea (Hit::tidiedNote) != nullptr, c.tidied);
        // Expected in all the cases: written by tidying in the first two, there beforehand in the
        // third.
        ASSERT_TRUE (folder.getChildFile ("take.json").existsAsFile());
        const auto stored = TakeEdit::load (folder);
        EXPECT_NEAR (stored.in, c.in, 1e-9);
        EXPECT_NEAR (stored.out, c.out, 1e-9);
        EXPECT_NEAR (stored.fadeIn, c.fadeIn, 1e-9);
        EXPECT_NEAR (stored.fadeOut, c.fadeOut, 1e-9);
        EXPECT_NEAR (w.edit.in, c.in, 1e-9) << "the window previews and exports the tidied edit";
        if (c.hasTakeJson)
        {
            // The whole text is compared, so a rewrite that kept these four values but changed
            // anything else would still show.
            EXPECT_EQ (folder.getChildFile ("take.json").loadFileAsString(), saved);
        }
        if (c.tidied && c.out > 0.0)
        {
            // The analysis covers the trimmed range only: 6.5 - 1.75 = 4.75 s. The quiet case is
            // left out because its out stays 0, which is no end point to subtract from.
            EXPECT_NEAR (w.analysis->duration, c.out - c.in, 0.01);
        }
        EXPECT_NEAR (w.analysis->offset, c.in, 1e-9);
        EXPECT_FALSE (w.analysis->loudness.empty());
        // The spectrum has about 30 entries a second. For 4.75 s that is 142.5, so 141 to 144
        // entries pass.
        EXPECT_NEAR ((double) w.analysis->spectrum.size(), w.analysis->duration * 30.0, 2.0);
        // The reference w is dead after this. The next round opens a window of its own.
        VideoMakerWindow::deleteCurrent();
    }

    // A take held by an editor (opened on it meanwhile): tidied for the video, but its
    // take.json is the editor's to write, not the video maker's.
    {
        const auto folder = toneTake (recordings, "held", 2.0, 3.0, 4.0, 0.3);
        // Taken before the window opens, so the take is already held when the window would write
        // "take.json".
        const auto editorHolds = takeowner::hold (folder, [] (const TakeEdit::Comp&) {});
        auto& w = open (folder);
        ASSERT_NE (w.analysis, nullptr);
        EXPECT_NEAR (w.edit.in, 1.75, 1e-9);
        EXPECT_FALSE (folder.getChildFile ("take.json").exists());
        VideoMakerWindow::deleteCurrent();
    }
}

TEST_F (VideoMakerJobs, TakesThatCannotBeReadSaySoInThePreview)
{
    // No audio at all.
    const auto empty = recordings.getChildFile ("Empty");
    empty.getChildFile ("notes.txt").replaceWithText ("words");
    auto& w = open (empty);
    // One message serves both as the analysis error and as the preview's text, so the user reads
    // the reason where the picture would be.
    EXPECT_EQ (w.analysis->error, "This take has no audio to make a video from.");
    EXPECT_EQ (w.previewText(), w.analysis->error);
    EXPECT_EQ (w.analysis->takeAnalysis, nullptr);
    EXPECT_FALSE (w.tidied);
    w.togglePlay();
    EXPECT_FALSE (w.playing) << "nothing to play";
    VideoMakerWindow::deleteCurrent();

    // The in point past the end of a 9 s take: the offset is the take's length.
    const auto late = toneTake (recordings, "Late");
    // Saving an edit keeps the take from being tidied, which would replace the 20 s in point this
    // case depends on.
    TakeEdit edit;
    edit.in = 20.0;
    ASSERT_TRUE (edit.save (late));
    auto& v = open (late);
    EXPECT_NEAR (v.analysis->offset, 9.0, 1e-9);

    // A damaged "take.json" and "video.json": defaults, and the take is read all the same.
    VideoMakerWindow::deleteCurrent();
    const auto damaged = toneTake (recordings, "Damaged");
    damaged.getChildFile ("take.json").replaceWithText ("{ not json");
    damaged.getChildFile ("video.json").replaceWithText ("\x01\x02");
    auto& d = open (damaged);
    EXPECT_TRUE (d.analysis->error.isEmpty()) << d.analysis->error;
    EXPECT_EQ (d.project.ratio, P().ratio);
    // An in point of 0 is that of a default edit, not one found by tidying: the unreadable file
    // does not lead to a trimmed take.
    EXPECT_EQ (d.edit.in, 0.0);
    // The damaged video.json is kept aside, not saved over when the window closes.
    EXPECT_TRUE (d.projectKeptAside.existsAsFile());
    EXPECT_EQ (d.projectKeptAside.loadFileAsString(), "\x01\x02");
}

TEST_F (VideoMakerJobs, ExportsTwoFilesAndOpensTheirFolder)
{
    // Stands in for the MP4 writer while it is in scope, so it is declared before any export
    // starts.
    mp4test::RecordingMp4 writer;
    const auto folder = toneTake (recordings, "Take A");
    auto& w = open (folder);
    w.project.ratio = P::Ratio::ratio1x1;
    w.project.title = "Say \"hi\", friends";
    // A name is needed while the singer line is shown; a blank one would stop the export before it
    // starts.
    type (w.performerEditor, "Lan");
    // Removed so that finding it again below proves the export's start wrote it, not an earlier
    // save.
    folder.getChildFile ("video.json").deleteFile();

    ASSERT_TRUE (exportAndWait (w));
    ASSERT_EQ (w.exportState, S::done) << w.exportError;
    EXPECT_TRUE (folder.getChildFile ("video.json").existsAsFile()) << "saved when the export starts";
    EXPECT_TRUE (w.exportedFile.existsAsFile());
    EXPECT_EQ (w.exportedFile.getParentDirectory(), folder.getChildFile ("Exports"));
    EXPECT_NE (w.findArea (Hit::openFolder), nullptr);
    EXPECT_NE (w.findArea (Hit::exportAgain), nullptr);

    juce::Array<juce::StringArray> launched;
    std::vector<std::pair<juce::String, juce::String>> notes;
    w.showNote = [&] (const juce::String& title, const juce::String& body) { notes.emplace_back (title, body); };
    // The runner is set for the whole program and holds launched by reference, so it has to be
    // taken out again before this test returns.
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { launched.add (argv); return true; });
    {
        // Each Desktop has its own block, so this one is gone before the bare one is set up.
        Desktop desktop (scratch.folder.getChildFile ("with a file manager"), true);
        ASSERT_TRUE (platform::hasFileManager());
        ASSERT_TRUE (click (w, Hit::openFolder));
    }
    ASSERT_EQ (launched.size(), 1);
    int carrying = 0;
    // Counts the arguments that carry the video's percent-encoded name. Exactly one must,
    // whichever program is started and wherever the argument stands.
    for (const auto& arg : launched[0])
        carrying += arg.contains (platform::percentEncode (w.exportedFile.getFileName(), false)) ? 1 : 0;
    EXPECT_EQ (carrying, 1) << launched[0].joinIntoString (" | ");
    EXPECT_TRUE (notes.empty());

    // A desktop with no program for folders: nothing is started, and the window says so
    // and where the video is.
    {
        Desktop desktop (scratch.folder.getChildFile ("bare"), false);
        EXPECT_FALSE (platform::hasFileManager());
        ASSERT_TRUE (click (w, Hit::openFolder));
    }
    platform::setRunnerForTests ({});
    // Still the one launch from the first desktop; the second click added none.
    EXPECT_EQ (launched.size(), 1) << launched.getLast().joinIntoString (" | ");
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].first, "No file manager");
    EXPECT_TRUE (notes[0].second.contains (w.exportedFile.getFullPathName())) << notes[0].second;
    // Said over this window, which draws no toasts; Escape closes the note.
    auto* note = dynamic_cast<OverlayDialog*> (w.noteDialog.getComponent());
    ASSERT_NE (note, nullptr);
    EXPECT_TRUE (note->isVisible());
    EXPECT_EQ (note->getParentComponent(), &w);
    EXPECT_TRUE (note->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Messages run before the check, so a dialog taken down by a posted message is gone by then.
    // The pointer note must not be used after this.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (w.noteDialog, nullptr);

    // Copied, because the second export replaces exportedFile.
    const auto first = w.exportedFile;
    ASSERT_TRUE (click (w, Hit::exportAgain));
    // Export again only brings back the idle row. The second export needs its own click, which
    // exportAndWait makes.
    EXPECT_EQ (w.exportState, S::idle);
    ASSERT_TRUE (exportAndWait (w));
    ASSERT_EQ (w.exportState, S::done) << w.exportError;
    EXPECT_NE (w.exportedFile, first);
    EXPECT_TRUE (first.existsAsFile());
    // Two videos and nothing else: the second took a new name and neither left a part file.
    EXPECT_EQ (exportsOf (folder).size(), 2);
}

TEST_F (VideoMakerJobs, CancelReturnsToIdleAndAFailingWriterSaysWhy)
{
    // 20 + 30 + 20 = 70 s, long enough to catch the export midway.
    const auto folder = toneTake (recordings, "Long", 20.0, 30.0, 20.0);
    // A saved default edit keeps the take whole. Tidying around a loud tone would cut it to 0.25 +
    // 30 + 1.5 = 31.75 s.
    ASSERT_TRUE (TakeEdit().save (folder));
    {
        mp4test::RecordingMp4 writer;
        auto& w = open (folder);
        type (w.performerEditor, "Lan");
        w.resized();
        ASSERT_TRUE (click (w, Hit::exportVideo));
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.exportProgress->load() > 0.2f; }, 60000));
        // Had the export ended already, the cancel below would test nothing.
        ASSERT_EQ (w.exportState, S::exporting);
        EXPECT_NE (w.progressText(), "");
        ASSERT_TRUE (click (w, Hit::cancelExport));
        // The click only asks for the stop. The state changes once the job has noticed, so the
        // test waits for it.
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.exportState != S::exporting; }, 60000));
        EXPECT_EQ (w.exportState, S::idle) << w.exportError;
        EXPECT_EQ (w.exportedFile, juce::File());
        EXPECT_TRUE (exportsOf (folder).isEmpty()) << "no file, no part file";
    }
    {
        // This writer fails at frame 5, and its own message has to reach exportError.
        mp4test::RecordingMp4 writer (5);
        auto& w = open (folder);
        type (w.performerEditor, "Lan");
        ASSERT_TRUE (exportAndWait (w));
        EXPECT_EQ (w.exportState, S::failed);
        EXPECT_TRUE (w.exportError.contains ("stand-in failed at frame 5")) << w.exportError;
        EXPECT_TRUE (exportsOf (folder).isEmpty());
        ASSERT_TRUE (click (w, Hit::exportVideo)) << "a failed export can be tried again";
        // The retry has just started, so the window goes while its writer is still in scope.
        VideoMakerWindow::deleteCurrent();
    }
}

TEST_F (VideoMakerJobs, AnEmptySingerNameStopsTheExportWithAHint)
{
    auto& w = open (toneTake (recordings, "Take A"));
    // Focus is granted by the desktop in its own time, so it is requested again on each pass until
    // the window has it. Without it the check that the name field takes the focus would mean
    // nothing.
    ASSERT_TRUE (windowtestkit::settleUntil ([&] {
        if (auto* peer = w.getPeer(); peer != nullptr && ! peer->isFocused())
            peer->grabFocus();
        w.grabKeyboardFocus();
        return w.hasKeyboardFocus (true);
    }));
    // Spaces alone count as no name.
    type (w.performerEditor, "   ");
    w.resized();
    ASSERT_TRUE (click (w, Hit::exportVideo));
    EXPECT_EQ (w.exportState, S::idle);
    EXPECT_TRUE (w.singerHint);
    EXPECT_FALSE (w.singerHintArea.isEmpty());
    // The hint's line adds 18 px to the usual 596 px of panel content.
    EXPECT_EQ (w.panelContentHeight, 614);
    EXPECT_TRUE (w.performerEditor.hasKeyboardFocus (false));
    type (w.performerEditor, "Lan");
    // Typing a name clears the hint at once, with no second click on the button.
    EXPECT_FALSE (w.singerHint);
    EXPECT_TRUE (w.singerHintArea.isEmpty());

    // Without the singer line the name is not needed.
    type (w.performerEditor, "");
    // The name field is still empty here, so only the hidden singer line lets the export through.
    w.project.showPerformer = false;
    {
        mp4test::RecordingMp4 writer;
        ASSERT_TRUE (exportAndWait (w));
        EXPECT_EQ (w.exportState, S::done) << w.exportError;
    }
}

TEST_F (VideoMakerJobs, ClosingDuringAJobDropsItsResult)
{
    const auto folder = toneTake (recordings, "Long", 20.0, 30.0, 20.0);
    ASSERT_TRUE (TakeEdit().save (folder));

    // During the analysis: the window goes at once, the job is cancelled and its answer dropped.
    open (folder, false);
    // Deleted while the analysis may still be running. The messages pumped below give a late
    // answer its chance to arrive, which must not touch the deleted window.
    VideoMakerWindow::deleteCurrent();
    EXPECT_EQ (VideoMakerWindow::current(), nullptr);
    zorvatest::pumpMessages (100);

    // During the export: cancelled, nothing left in "Exports", the project saved.
    mp4test::RecordingMp4 writer;
    auto& w = open (folder);
    type (w.performerEditor, "Lan");
    w.resized();
    ASSERT_TRUE (click (w, Hit::exportVideo));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.exportProgress->load() > 0.15f; }, 60000));
    // The export's start has already saved the project, so the file is removed to show that
    // closing saves it again.
    folder.getChildFile ("video.json").deleteFile();
    VideoMakerWindow::deleteCurrent();
    zorvatest::pumpMessages (100);
    EXPECT_TRUE (exportsOf (folder).isEmpty());
    EXPECT_TRUE (folder.getChildFile ("video.json").existsAsFile());
    // Read back from disk, so the name typed into the field is known to have reached the file.
    EXPECT_EQ (P().load (folder).performer, "Lan");
}

TEST_F (VideoMakerJobs, ClosingTheWindowDuringAnExportAsksFirst)
{
    const auto folder = toneTake (recordings, "Long", 20.0, 30.0, 20.0);
    ASSERT_TRUE (TakeEdit().save (folder));
    mp4test::RecordingMp4 writer;
    auto& w = open (folder);
    type (w.performerEditor, "Lan");
    w.resized();
    ASSERT_TRUE (click (w, Hit::exportVideo));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.exportProgress->load() > 0.05f; }, 60000));
    ASSERT_EQ (w.exportState, S::exporting);

    // The close button asks; keeping the export leaves everything running.
    const std::function<ConfirmDialog* (juce::Component&)> find = [&] (juce::Component& c) -> ConfirmDialog*
    {
        // Searches depth first, since the dialog may sit below a child of the window. The
        // std::function type lets the lambda call itself.
        for (auto* child : c.getChildren())
        {
            if (auto* d = dynamic_cast<ConfirmDialog*> (child))
                return d;
            if (auto* inner = find (*child))
                return inner;
        }
        return nullptr;
    };
    // Searches anew on each call, so a closed dialog shows as null and no stale pointer is asked.
    const auto question = [&] { return find (w); };
    ASSERT_TRUE (click (w, Hit::close));
    zorvatest::pumpMessages (50);
    EXPECT_EQ (VideoMakerWindow::current(), &w);
    EXPECT_EQ (w.exportState, S::exporting);
    // The question alone must not stop the job: the flag stays down until the user confirms.
    EXPECT_FALSE (w.cancelFlag->load());
    auto* dialog = question();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    zorvatest::pumpMessages (50);
    EXPECT_EQ (question(), nullptr);
    EXPECT_EQ (w.exportState, S::exporting);
    EXPECT_FALSE (w.cancelFlag->load());

    // Asked again, "Stop and close" stops the export, leaves no file and closes.
    ASSERT_TRUE (click (w, Hit::close));
    zorvatest::pumpMessages (50);
    dialog = question();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "Return does not stop an export";
    // The window deletes itself this time, leaving w dangling. The safe pointer turns null instead
    // and can be polled.
    juce::Component::SafePointer<VideoMakerWindow> window (&w);
    // Aims 12 px in from the dialog's bottom right corner, converted to the window's coordinates.
    clickAt (w, w.getLocalPoint (dialog, juce::Point<int> (dialog->getWidth() - 12, dialog->getHeight() - 12)));
    // Closing waits for the export to stop, so the window lives on for a while after the click.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window == nullptr; }, 60000));
    EXPECT_EQ (VideoMakerWindow::current(), nullptr);
    zorvatest::pumpMessages (100);
    EXPECT_TRUE (exportsOf (folder).isEmpty());
}
