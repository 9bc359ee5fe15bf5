// Compact mode: the main window hands over to the screen-edge bar and back, and the
// bar's callbacks reach the window's features.
#include "StandaloneWindowFixture.h"
#include "takes/SessionRecorder.h"

using namespace edtest;

namespace
{
// A bar that does not exist counts as not shown, so callers need no null check of their own.
bool barShown (CalvaneAudioProcessorEditor& editor)
{
    return editor.getEdgeBar() != nullptr && editor.getEdgeBar()->isVisible();
}

// Escape to whatever holds the keyboard (the quit question): "Stay".
void pressEscapeOnTheQuestion()
{
    // A modal component comes first because it holds the input while it is up; the focused
    // component is only the fallback.
    auto* target = juce::Component::getCurrentlyModalComponent();
    if (target == nullptr)
        target = juce::Component::getCurrentlyFocusedComponent();
    // A failed ASSERT returns from this helper alone, so the calling test goes on and has to check
    // for itself that the question went away.
    ASSERT_NE (target, nullptr);
    // The key goes straight to the component, so the test does not depend on the desktop giving
    // the program keyboard focus.
    target->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}
}

TEST (EditorCompact, WithoutTheStandaloneProgramThereIsNoCompactMode)
{
    PlainEditor plain;
    auto& editor = plain.editor;
    // Neither call may have an effect here: entering must not set the flag or create a bar, and
    // leaving must cope with a mode that was never entered.
    editor->enterEdgeBar();
    EXPECT_FALSE (editor->isCompactMode());
    EXPECT_EQ (editor->getEdgeBar(), nullptr);
    editor->exitEdgeBar();
    EXPECT_FALSE (editor->isCompactMode());
}

TEST (EditorCompact, EnteringAndLeavingSwapTheWindowAndTheBarOnceAndTellTheFloatingRecorder)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* recorder = editor->getFloatingRecorder();
    ASSERT_NE (recorder, nullptr);

    editor->enterEdgeBar();
    ASSERT_TRUE (editor->isCompactMode());
    // This pointer is used to the end of the test, also after compact mode was left. Leaving must
    // therefore hide the bar and not delete it.
    auto* bar = editor->getEdgeBar();
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (bar->isVisible());
    EXPECT_TRUE (bar->isTimerRunning());
    EXPECT_FALSE (fixture.window->isVisible());
    EXPECT_TRUE (recorder->hiddenForCompactMode);

    // A second entry changes nothing and keeps the one bar.
    editor->enterEdgeBar();
    EXPECT_EQ (editor->getEdgeBar(), bar);
    EXPECT_FALSE (fixture.window->isVisible());

    editor->exitEdgeBar();
    EXPECT_FALSE (editor->isCompactMode());
    EXPECT_TRUE (fixture.window->isVisible());
    EXPECT_FALSE (bar->isVisible());
    EXPECT_FALSE (bar->isTimerRunning());
    // The guide is checked separately, because isVisible() reports a component's own flag and a
    // hidden bar says nothing about it.
    ASSERT_NE (bar->dropGuide, nullptr);
    EXPECT_FALSE (bar->dropGuide->isVisible());
    EXPECT_FALSE (recorder->hiddenForCompactMode);

    // A second leave changes nothing; entering again reuses the bar with its callbacks.
    fixture.window->setVisible (false);
    // The window was hidden by hand just before, so a second leave that did its work again would
    // show it and be caught.
    editor->exitEdgeBar();
    EXPECT_FALSE (fixture.window->isVisible());
    fixture.window->setVisible (true);
    editor->enterEdgeBar();
    EXPECT_EQ (editor->getEdgeBar(), bar);
    // An unset callback must stop the test here, before it is called below.
    ASSERT_TRUE (bar->onShowMainWindow);

    // The bar's open-full-window callback, and bringing the window to the front, leave
    // compact mode.
    bar->onShowMainWindow();
    EXPECT_FALSE (editor->isCompactMode());
    EXPECT_TRUE (fixture.window->isVisible());
    editor->enterEdgeBar();
    editor->bringMainWindowToFront();
    EXPECT_FALSE (editor->isCompactMode());
    EXPECT_TRUE (fixture.window->isVisible());
    EXPECT_FALSE (bar->isVisible());
}

TEST (EditorCompact, APresetPickedOnTheBarShowsInThePresetBoxAfterwards)
{
    StandaloneFixture fixture;
    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);
    auto* editor = fixture.window->editor();

    const auto entries = bar->presetEntries();
    // With at least two entries, one is sure to differ from the current preset as long as the ids
    // are distinct.
    ASSERT_GE (entries.size(), 2u);
    const int before = bar->currentPresetId();
    // The bar and the preset box share one numbering: these are item ids, not positions in the
    // list.
    EXPECT_EQ (before, editor->comboForTests (0).getSelectedId());
    // 0 means nothing was found, as a ComboBox keeps that id for no selection. With a current id
    // of 3 and entries 3, 4 and 7, the loop picks 4.
    int pick = 0;
    for (const auto& entry : entries)
        if (entry.id != before)
        {
            pick = entry.id;
            break;
        }
    ASSERT_NE (pick, 0);

    // The preset is applied while the main window is hidden; the box is read only once the window
    // is back.
    bar->onApplyPreset (pick);
    bar->onShowMainWindow();
    EXPECT_EQ (editor->comboForTests (0).getSelectedId(), pick);
    EXPECT_EQ (bar->currentPresetId(), pick);
}

TEST (EditorCompact, SpeakerModeFromTheBarAndItsUndoResumeAMicPausedForSpeakers)
{
    StandaloneFixture fixture;
    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);
    auto* editor = fixture.window->editor();
    auto& processor = fixture.window->processor();

    EXPECT_FALSE (bar->isSpeakerMode());
    bar->onSetSpeakerMode (true);
    EXPECT_TRUE (bar->isSpeakerMode());
    bar->onSetSpeakerMode (false);
    EXPECT_FALSE (bar->isSpeakerMode());

    // Speakers paused the mic; switching speaker mode back on (the bar's undo) resumes it.
    processor.micMuted.store (true);
    // A pause caused by speakers is two pieces of state, the muted mic and this flag. Both are set
    // by hand, and the switch must clear both.
    editor->setSpeakerPauseForTests (true);
    bar->onSetSpeakerMode (true);
    EXPECT_TRUE (bar->isSpeakerMode());
    EXPECT_FALSE (processor.micMuted.load());
    EXPECT_FALSE (editor->isSpeakerPauseActive());

    // A pause that speakers did not cause is left alone, and switching off never resumes.
    processor.micMuted.store (true);
    // Speaker mode is still on from the step above, so it goes off first to make the next call a
    // real change. The resume has cleared the pause flag, which leaves a mic that is muted for
    // some other reason.
    bar->onSetSpeakerMode (false);
    bar->onSetSpeakerMode (true);
    EXPECT_TRUE (processor.micMuted.load());
}

TEST (EditorCompact, TheBarsButtonsReadAndSwitchKaraokeAndScoring)
{
    StandaloneFixture fixture;
    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);
    auto* editor = fixture.window->editor();

    EXPECT_FALSE (bar->isKaraokeOpen());
    bar->onToggleKaraoke();
    EXPECT_TRUE (bar->isKaraokeOpen());
    EXPECT_TRUE (editor->isCompactMode()) << "windows open from the bar without leaving compact mode";
    // The window is closed from its own side, so the bar must read the window's real state and not
    // remember its last toggle.
    editor->getKaraokeWindow()->requestClose();
    EXPECT_FALSE (bar->isKaraokeOpen());

    // The skip ends the test at this point, so it stands after the karaoke checks, which run in
    // either case.
    if (karaokescore::ScoreSession::demoMode())
        GTEST_SKIP() << "ZORVA_SCORE_DEMO is set for this run";
    ASSERT_NE (editor->getScoreHub(), nullptr);
    EXPECT_FALSE (bar->isScoreOn());
    bar->onToggleScore();
    EXPECT_TRUE (bar->isScoreOn());
    EXPECT_TRUE (editor->getScoreHub()->isEnabled());
    bar->onToggleScore();
    EXPECT_FALSE (bar->isScoreOn());
}

TEST (EditorCompact, TheLastTakeButtonOpensTheNewestTakeThatStillExists)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    zorvatest::ScratchFolder takes;
    // The override is static and so outlives this fixture; the last line of the test replaces it
    // with an empty value.
    SessionRecorder::setRecordingsFolderOverride (takes.folder);

    EXPECT_EQ (editor->edgeBarTakeFolder(), juce::File()) << "no take yet";

    auto karaokeTake = takes.folder.getChildFile ("karaoke take");
    ASSERT_TRUE (karaokeTake.createDirectory());
    // This folder stands for a take that did not come from the session recorder. It is the answer
    // while the recorder has none.
    editor->setLastTakeFolderForTests (karaokeTake);
    EXPECT_EQ (editor->edgeBarTakeFolder(), karaokeTake);

    auto& recorder = fixture.window->processor().getSessionRecorder();
    juce::String error;
    ASSERT_TRUE (recorder.start (48000.0, takes.folder, error, SessionRecorder::mixStem)) << error;
    recorder.stop();
    // The take's folder is read and later deleted, so writing has to be finished first.
    recorder.waitUntilWritten();
    const auto recorded = recorder.getLastTake().folder;
    ASSERT_TRUE (recorded.isDirectory());
    // Both takes exist now and the recorder's, made later, wins.
    EXPECT_EQ (editor->edgeBarTakeFolder(), recorded);

    // The takes are deleted newest first, so each answer falls back one step: the recorder's take,
    // then the karaoke take, then an empty File.
    ASSERT_TRUE (recorded.deleteRecursively());
    EXPECT_EQ (editor->edgeBarTakeFolder(), karaokeTake) << "the recorder's take was deleted";
    ASSERT_TRUE (karaokeTake.deleteRecursively());
    EXPECT_EQ (editor->edgeBarTakeFolder(), juce::File());
    SessionRecorder::setRecordingsFolderOverride ({});
}

TEST (EditorCompact, QuitFromTheBarAsksAndStayLeavesTheBar)
{
    StandaloneFixture fixture;
    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);
    auto* editor = fixture.window->editor();

    bar->onQuit();
    EXPECT_EQ (fixture.window->closePresses, 1);
    // The question may appear only after the callback has returned, so messages are pumped until
    // it shows.
    ASSERT_TRUE (pumpUntil ([&] { return editor->isQuitQuestionShowing(); }));
    EXPECT_EQ (editor->getAppDialog()->anchor.getComponent(), editor);

    pressEscapeOnTheQuestion();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isQuitQuestionShowing(); }));
    // The close request was counted above, but only a confirmed question may lead to a quit.
    EXPECT_EQ (fixture.window->quits, 0);
    EXPECT_TRUE (editor->isCompactMode());
    EXPECT_TRUE (barShown (*editor));
    EXPECT_FALSE (fixture.window->isVisible());
}
