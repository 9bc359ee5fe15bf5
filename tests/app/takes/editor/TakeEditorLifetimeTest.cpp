// The take editor's life: what it builds for a take, what it stops and loads, the
// analysis job, the frame's keys, and the way into and back out of the app dialog.
#include "EditorFixture.h"
#include "app/hosts/TakesHost.h"
#include "core/linux/LameLibrary.h"
#include "takes/RecordingsBrowser.h"
#include "takes/TakeServices.h"
#include "video/VideoMakerWindow.h"
#include "ui/StudioModal.h"

using namespace editortest;

namespace
{
// Puts an edit that differs from the defaults in its in point alone into the take's folder, before
// an editor opens it. A failed save leaves this function but not its caller: the test is marked as
// failed and still runs on.
void writeEdit (const juce::File& folder, double in)
{
    TakeEdit edit;
    edit.in = in;
    ASSERT_TRUE (edit.save (folder));
}
}

class TakeEditorLifetime : public EditorTest
{
};

TEST_F (TakeEditorLifetime, OneThumbnailAndSliderPerLine)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        int lines;
    };
    const Case cases[] = {
        { "mix only", mixOnly, 1 },
        { "voice and music", twoLines, 2 },
        { "voice without music", { "Mix.wav", "Vocal (processed).wav" }, 1 },
        { "no audio", {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto folder = makeTake (recordings, c.what, c.files, 1.0);
        // With no files to write, the folder is created here, so the editor is given a folder that
        // exists but has no audio in it.
        if (c.files.isEmpty())
            folder.createDirectory();
        // A folder without audio never yields an analysis, so that case passes false and does not
        // count on one being there when open returns.
        auto& e = open (folder, c.lines > 0);
        EXPECT_EQ (e.thumbnails.size(), c.lines);
        EXPECT_EQ (e.lineGainSliders[0].isVisible(), c.lines >= 1);
        // A second line needs both the voice and its backing: the third case has a voice file
        // without music and still counts as one line.
        EXPECT_EQ (e.lineGainSliders[1].isVisible(), c.lines == 2);
        EXPECT_TRUE (e.previewVolumeSlider.isVisible());
        EXPECT_FALSE (e.onAirStrip.isVisible());
        // The editor goes before the next case opens its own take; the reference e is dead from
        // here.
        editor.reset();
    }
}

TEST_F (TakeEditorLifetime, SlidersStartFromTheEditAndChangeIt)
{
    auto folder = makeTake (recordings, "Take", twoLines, 1.0);
    TakeEdit saved;
    saved.lineGainDb[1] = -6.0f;
    ASSERT_TRUE (saved.save (folder));
    // The preview volume lives in the player and not in the edit, so it is set there before the
    // editor is built, and the slider has to pick it up.
    processor.getTakePlayer().volumeDb.store (-12.0f);

    auto& e = open (folder);
    EXPECT_DOUBLE_EQ (e.lineGainSliders[1].getValue(), -6.0);
    EXPECT_DOUBLE_EQ (e.previewVolumeSlider.getValue(), -12.0);
    EXPECT_TRUE (e.undoStack.empty()) << "setting the sliders up is no edit";
    EXPECT_TRUE (e.edit == e.savedEdit);

    // The synchronous notification runs the slider's callback inside setValue, so the edit can be
    // checked on the next line without pumping messages.
    e.lineGainSliders[0].setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.edit.lineGainDb[0], 3.0f);
    EXPECT_FALSE (e.edit == e.savedEdit);
    e.previewVolumeSlider.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getTakePlayer().volumeDb.load(), -20.0f);
}

TEST_F (TakeEditorLifetime, ExportStartsAtM4AWithoutTheMp3Encoder)
{
    auto folder = makeTake (recordings, "Take", mixOnly, 0.5);
    // Searching a folder that doesn't exist hides an installed LAME too, which makes the missing
    // encoder testable on every machine.
    lamelib::setSearchFoldersForTests ({ scratch.folder.getChildFile ("no lame here").getFullPathName() });
    open (folder, false);
    EXPECT_EQ (editor->exportFormat, 2);
    editor.reset();

    // An empty list brings back the usual search. Whether LAME is then found depends on the
    // machine, so the expected format below is worked out from the same lookup: 0 with it, 2
    // without.
    lamelib::setSearchFoldersForTests ({});
    open (folder, false);
    EXPECT_EQ (editor->exportFormat, lamelib::get() != nullptr ? 0 : 2);
}

TEST_F (TakeEditorLifetime, ATakePlayingInTheListStopsWhenTheEditorOpens)
{
    auto listed = makeTake (recordings, "Listed", mixOnly, 4.0);
    auto edited = makeTake (recordings, "Edited", twoLines, 4.0);
    startAudio();
    auto& player = processor.getTakePlayer();
    ASSERT_TRUE (player.load (listed.getChildFile ("Mix.wav")));
    player.play();
    // Waits for the position to move, so the listed take is really playing when the editor opens
    // and not merely told to.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return player.getPositionSeconds() > 0.05; }, 20000));

    // Opened without waiting for the analysis: the two checks below see what opening alone did to
    // the player, before the edited take is loaded.
    open (edited, false);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (player.loadedPath.isEmpty());

    // The analysis then loads the edited take, still paused.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return editor->analysis != nullptr; }, 20000));
    // For a take loaded by the editor the path is the take's folder, whereas loading a single
    // file, as above, gives the path of that file.
    EXPECT_EQ (player.loadedPath, edited.getFullPathName());
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (TakeEditorLifetime, TheAnalysisLoadsThePlayerAtTheInPoint)
{
    struct Case
    {
        double in, expected;
    };
    // Beyond its end the in point is limited to the take.
    for (const auto& c : { Case { 1.5, 1.5 }, Case { 0.0, 0.0 }, Case { 9.0, 2.0 } })
    {
        SCOPED_TRACE (c.in);
        // The in point is part of the name, so each case has a folder of its own and no edit left
        // by the case before.
        auto folder = makeTake (recordings, "Take " + juce::String (c.in), twoLines, 2.0);
        writeEdit (folder, c.in);
        auto& e = open (folder);
        // Two seconds at 48000 samples a second make 96000. The in point of 9.0 lies past that
        // end, so the player must stand at 2.0.
        EXPECT_EQ (e.analysis->lengthSamples, 96000);
        EXPECT_NEAR (processor.getTakePlayer().getPositionSeconds(), c.expected, 0.01);
        EXPECT_FALSE (processor.getTakePlayer().isPlaying());
        EXPECT_TRUE (e.loadError.isEmpty());
        editor.reset();
    }
}

TEST_F (TakeEditorLifetime, TheMixOfTheEditReachesThePlayer)
{
    auto folder = makeTake (recordings, "Take", twoLines, 2.0);
    auto& e = open (folder);
    // The order of an edit: pushUndo keeps the state before the change, then the fields change,
    // then editChanged passes the result on. The player has the new mix as soon as editChanged
    // returns.
    e.pushUndo();
    e.edit.lineMuted[1] = true;
    e.edit.silences.push_back ({ 0.5, 0.75 });
    e.editChanged();
    const auto& mixed = processor.getTakePlayer().mixSettings;
    EXPECT_FLOAT_EQ (mixed.lineGain[0], 1.0f);
    // A muted line reaches the player as a gain of 0, and the untouched one at 0 dB as a gain of
    // 1.
    EXPECT_FLOAT_EQ (mixed.lineGain[1], 0.0f);
    ASSERT_EQ (mixed.silenceCount, 1);
    // Silences are kept in seconds in the edit and in samples in the player: 0.5 s at 48000 Hz
    // starts at 24000.
    EXPECT_EQ (mixed.silences[0].start, 24000);
}

TEST_F (TakeEditorLifetime, NewStemsKeepThePlaceAndPlaybackOrStartAPlayThatWaited)
{
    auto folder = makeTake (recordings, "Take", twoLines, 4.0);
    startAudio();
    auto& e = open (folder);
    auto& player = processor.getTakePlayer();

    // Playing on: reloaded, the same place, still playing.
    player.setPosition (2.0);
    player.play();
    // Past 2.02 the playback has moved on from the position set above, so it is known to run
    // before the stems are replaced.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return player.getPositionSeconds() > 2.02; }, 20000));
    auto before = e.analysis;
    // Handing the editor its own stems goes through the same reload as a new render would, without
    // rendering anything. A different analysis object is the sign that the reload is done.
    e.useStems (e.stems);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysis != before; }, 20000));
    EXPECT_TRUE (player.isPlaying());
    // A reload that went back to the start or to the in point would give a position below 2.0.
    EXPECT_GE (player.getPositionSeconds(), 2.0);
    EXPECT_EQ (e.thumbnails.size(), 2);

    // Paused with a play waiting for the render: the reload starts it.
    player.pause();
    e.playWhenRendered = true;
    before = e.analysis;
    e.useStems (e.stems);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysis != before; }, 20000));
    EXPECT_TRUE (player.isPlaying());
    // The waiting play is used up by the reload. Left set, it would start the player again in the
    // last part, where nothing should.
    EXPECT_FALSE (e.playWhenRendered);

    // Paused and nothing waiting: it stays paused.
    player.pause();
    before = e.analysis;
    e.useStems (e.stems);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysis != before; }, 20000));
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (TakeEditorLifetime, AFailedAnalysisIsShownAndKeepsTheOldOne)
{
    auto folder = recordings.getChildFile ("Empty");
    folder.createDirectory();
    auto& e = open (folder, false);
    // The error comes from the analysis job by way of the message loop, so it has to be waited
    // for.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.loadError.isNotEmpty(); }, 20000));
    EXPECT_EQ (e.loadError, TRANS ("This take has no audio file"));
    EXPECT_EQ (e.analysis, nullptr);
    EXPECT_TRUE (processor.getTakePlayer().loadedPath.isEmpty());
}

TEST_F (TakeEditorLifetime, TheStripShowsWhileTheTakePlays)
{
    auto folder = makeTake (recordings, "Take", twoLines, 4.0);
    startAudio();
    auto& e = open (folder);
    processor.getTakePlayer().play();
    // Strip and flag are waited for together: both follow the player a little after play and pause
    // return.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return e.onAirStrip.isVisible() && e.wasPlaying; }, 20000));
    processor.getTakePlayer().pause();
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! e.onAirStrip.isVisible() && ! e.wasPlaying; }, 20000));
}

TEST_F (TakeEditorLifetime, TheFrameKeepsASizePerTabAndOneMaximisedState)
{
    auto folder = makeTake (recordings, "Take", mixOnly, 0.5);
    auto& e = open (folder, false);
    // Each tab has its own size key. Tab 7 doesn't exist and falls back to the key of the wave
    // tab.
    const std::pair<int, const char*> keys[] = {
        { 0, "takeEditor.wave" }, { 1, "takeEditor.pitch" }, { 2, "takeEditor.voice" },
        { 3, "takeEditor.master" }, { 7, "takeEditor.wave" },
    };
    for (const auto& [tab, key] : keys)
    {
        e.tab = tab;
        EXPECT_EQ (e.sizeSettingKey(), key) << tab;
        EXPECT_EQ (e.maximiseSettingKey(), "takeEditor") << tab;
    }
}

TEST_F (TakeEditorLifetime, TheVideoMakerGetsTheSavedEditOnceTheAnalysisIsThere)
{
    auto folder = makeTake (recordings, "Take", twoLines, 1.0);
    auto& e = open (folder, false);
    // The main window opens the take editor's door to the video maker; here the test does.
    VideoMakerWindow::serveTakes();
    auto& request = VideoMakerWindow::lastRequest();
    // The request is what counts here; the window itself is tested with the video maker.
    request.recordOnly = true;
    // The request is shared by the whole process. The destructor resets the flag even when an
    // ASSERT leaves the test early, so later tests get real windows again.
    const struct Restore
    {
        ~Restore() { VideoMakerWindow::lastRequest().recordOnly = false; }
    } restore;
    // Other tests may have made requests already, so the checks compare with this count and not
    // with zero.
    const int count = request.count;
    // Cleared by hand, so the refusal doesn't depend on how fast the analysis job is.
    e.analysis = nullptr;
    e.openVideoMaker();
    EXPECT_EQ (request.count, count) << "nothing before the analysis";

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.analysis != nullptr; }, 20000));
    e.pushUndo();
    e.edit.fadeIn = 0.2;
    e.editChanged();
    e.openVideoMaker();
    EXPECT_EQ (request.count, count + 1);
    EXPECT_EQ (request.takeFolder, folder);
    EXPECT_EQ (request.caller, &e);
    // Read back from the disk: the video maker works from the folder, so the edit has to be saved
    // before the request is made.
    EXPECT_DOUBLE_EQ (TakeEdit::load (folder).fadeIn, 0.2);
}

//==============================================================================
// In the app dialog, on the shared display.

class TakeEditorDialog : public EditorTest
{
protected:
    StudioModal modal { laf };
    // Closed in the derived destructor, while the fixture's processor and look-and-feel, which the
    // content uses, still exist.
    ~TakeEditorDialog() override { modal.close(); }

    template <typename Content>
    Content* shown() const
    {
        // Null when the dialog is empty or shows something else, so the same call serves as a
        // check and as a condition to wait for.
        return dynamic_cast<Content*> (modal.getContent());
    }
};

TEST_F (TakeEditorDialog, OpensFromTheListAndGoesBackWithTheTakeSelectedAndSaved)
{
    makeTake (recordings, "Take A", twoLines, 2.0);
    makeTake (recordings, "Take B", twoLines, 2.0);
    // The take that the list would not select by itself.
    const auto listed = RecordingsBrowser::scanTakes (recordings, {});
    ASSERT_EQ (listed.size(), 2u);
    const auto take = listed[1].folder;

    modal.begin ("Recordings", {}, StudioModal::micIcon, 840);
    modal.attachContent (std::make_unique<RecordingsBrowser> (makeTakesHost (processor), laf, take));
    auto* browser = shown<RecordingsBrowser>();
    ASSERT_NE (browser, nullptr);

    TakeEditor::open (browser, *browser->host, laf, take);
    EXPECT_EQ (shown<RecordingsBrowser>(), browser) << "shown on a later turn of the message loop";
    // Once the editor is shown the dialog has let go of the list, so browser must not be used
    // again until it is fetched anew below.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return shown<TakeEditor>() != nullptr; }, 20000));
    auto* e = shown<TakeEditor>();
    EXPECT_EQ (e->stems.folder, take);
    EXPECT_EQ (e->takeName, take.getFileName());
    EXPECT_EQ (modal.getName(), TRANS ("Edit & export"));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e->analysis != nullptr; }, 20000));

    e->pushUndo();
    e->edit.fadeOut = 0.3;
    e->editChanged();
    // Going back also happens on a later turn of the message loop, and it ends the life of e.
    e->backToList();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return shown<RecordingsBrowser>() != nullptr; }, 20000));
    browser = shown<RecordingsBrowser>();
    ASSERT_NE (browser->selectedEntry(), nullptr);
    EXPECT_EQ (browser->selectedEntry()->folder, take);
    EXPECT_EQ (modal.getName(), TRANS ("Recordings"));
    EXPECT_DOUBLE_EQ (TakeEdit::load (take).fadeOut, 0.3) << "the editor saved its edit as it went";
    // The list's preview of the take is loaded, not unloaded by the editor going after it.
    EXPECT_TRUE (processor.getTakePlayer().loadedPath.isNotEmpty());
}

TEST_F (TakeEditorDialog, NothingOpensOutsideADialogOrAfterItWentAway)
{
    auto take = makeTake (recordings, "Take", mixOnly, 0.5);
    // An editor, once built, unloads the player: the loaded file tells that none was.
    ASSERT_TRUE (processor.getTakePlayer().load (take.getChildFile ("Mix.wav")));
    // open takes the host by reference and acts later, so its owner stays in this scope until the
    // messages have been pumped.
    const auto ownHost = makeTakesHost (processor);
    auto& host = *ownHost;

    juce::Component loose;
    TakeEditor::open (&loose, host, laf, take);

    // A second dialog, gone before the message loop gets a turn: the opening asked for while it
    // was there must notice that and give up.
    auto dialog = std::make_unique<StudioModal> (laf);
    juce::Component inside;
    dialog->addChildComponent (inside);
    TakeEditor::open (&inside, host, laf, take);
    // A JUCE parent doesn't own its children; inside lives on the stack and is taken out before
    // its parent is destroyed.
    dialog->removeChildComponent (&inside);
    dialog.reset();

    // Gives an opening that was wrongly left pending the time to run. Without this the checks
    // below would pass whatever open did.
    zorvatest::pumpMessages (200);
    EXPECT_EQ (modal.getContent(), nullptr);
    EXPECT_EQ (processor.getTakePlayer().loadedPath, take.getChildFile ("Mix.wav").getFullPathName());
}
