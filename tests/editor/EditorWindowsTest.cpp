// The "PK Effects" and "Sing Karaoke" windows the main window opens beside itself.
#include "ChildRun.h"
#include "StandaloneWindowFixture.h"

using namespace edtest;

// The pointer taken at the first open is read again after the close, so this relies on closing
// only hiding the window: the third toggle must show the very same object.
TEST (EditorWindows, PkEffectsOpensThenClosesAndIsKept)
{
    PlainEditor plain;
    auto& editor = plain.editor;

    editor->toggleSoundEffectsWindow();
    auto* window = editor->getSoundEffectsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    editor->toggleSoundEffectsWindow();
    EXPECT_FALSE (window->isVisible());
    ASSERT_TRUE (window->onClose) << "the window tells the main window when it closed";

    editor->toggleSoundEffectsWindow();
    EXPECT_EQ (editor->getSoundEffectsWindow(), window);
    EXPECT_TRUE (window->isVisible());
}

TEST (EditorWindows, SingKaraokeOpensOnceAndNeverClosesTheWindow)
{
    PlainEditor plain;
    auto& editor = plain.editor;

    editor->toggleKaraokeWindow();
    auto* window = editor->getKaraokeWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    // These callbacks are only checked for being set; none of them is called here.
    EXPECT_TRUE (window->onClose && window->onToggleRecording && window->onShowRecordings && window->onMakeVideo
                 && window->onShowMainWindow && window->onSingerMenu && window->onScoreMenu && window->onToggleScoring);

    // A second click brings the same window forward.
    editor->toggleKaraokeWindow();
    EXPECT_EQ (editor->getKaraokeWindow(), window);
    EXPECT_TRUE (window->isVisible());
}

TEST (EditorWindows, AClosedKaraokeWindowGoesAfterAMomentUnlessItWasOpenedAgain)
{
    PlainEditor plain;
    auto& editor = plain.editor;

    editor->toggleKaraokeWindow();
    auto* window = editor->getKaraokeWindow();
    ASSERT_NE (window, nullptr);

    // Closed and opened again before the delay ran out: the reopened window stays.
    window->requestClose();
    // A close request leaves the window object in place until a delay has passed, so the next
    // toggle still finds it and can cancel the removal by showing it again.
    EXPECT_EQ (editor->getKaraokeWindow(), window) << "not at once";
    editor->toggleKaraokeWindow();
    EXPECT_TRUE (window->isVisible());
    // Gives the pending close time to come due while the window is open again. Without this wait
    // the two checks below would pass before the late removal had a chance to run.
    zorvatest::pumpMessages (1500);
    EXPECT_EQ (editor->getKaraokeWindow(), window);
    EXPECT_TRUE (window->isVisible());

    // Closed and left closed: it goes, and the next click builds a new one.
    window->requestClose();
    // From here on the old pointer is stale, so the steps below ask the editor for its window each
    // time.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getKaraokeWindow() == nullptr; }));
    editor->toggleKaraokeWindow();
    ASSERT_NE (editor->getKaraokeWindow(), nullptr);
    EXPECT_TRUE (editor->getKaraokeWindow()->isVisible());

    // A close whose delay ends after the main window went does nothing.
    editor->getKaraokeWindow()->requestClose();
    // Destroys the editor while a close is still pending. There is nothing left to check by value:
    // the test passes when the messages pumped afterwards run without touching the editor or its
    // window.
    editor.reset();
    zorvatest::pumpMessages (1000);
}

TEST (EditorWindows, MakeVideoWithoutAnExistingTakeOpensTheMakerOnNoFolder)
{
    PlainEditor plain;
    auto& editor = plain.editor;
    zorvatest::ScratchFolder scratch;

    EXPECT_EQ (editor->karaokeVideoFolder(), juce::File());
    auto take = scratch.folder.getChildFile ("take");
    ASSERT_TRUE (take.createDirectory());
    // The folder is tested at each call, not when it is set: the same remembered take gives its
    // path while it exists and an empty File once it is deleted.
    editor->setLastTakeFolderForTests (take);
    EXPECT_EQ (editor->karaokeVideoFolder(), take);
    ASSERT_TRUE (take.deleteRecursively());
    EXPECT_EQ (editor->karaokeVideoFolder(), juce::File());
}

TEST (EditorWindows, TheScoreButtonsNeverSwitchScoringOnInDemoMode)
{
    if (! karaokescore::ScoreSession::demoMode())
    {
        // In the child a missing demo mode is a failure, because a skip there would hide that the
        // variable was not passed on. In an ordinary run it is only a reason to skip.
        if (juce::SystemStats::getEnvironmentVariable ("ZORVA_TEST_CHILD", {}) == "demo")
            FAIL() << "ZORVA_SCORE_DEMO did not reach the child";
        GTEST_SKIP() << "demo mode is read once per run: EditorWindows.DemoModeCasesRunInAChild runs this";
    }
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* hub = editor->getScoreHub();
    ASSERT_NE (hub, nullptr);
    editor->toggleKaraokeWindow();
    auto* karaoke = editor->getKaraokeWindow();
    ASSERT_NE (karaoke, nullptr);
    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);

    // Runs the same steps through the karaoke window's button and the bar's button; both windows
    // must be open by now for their callbacks to exist.
    for (auto* toggle : { &karaoke->onToggleScoring, &bar->onToggleScore })
    {
        // Each round starts from a hub that is off, whatever the previous round left. A click then
        // leaves it off, and a click on an enabled hub turns it off, while the bar shows scoring
        // on throughout.
        hub->setEnabled (false, nullptr);
        EXPECT_TRUE (bar->isScoreOn()) << "demo mode shows scoring on";
        (*toggle)();
        EXPECT_FALSE (hub->isEnabled()) << "a click never switches scoring on";
        hub->setEnabled (true, nullptr);
        (*toggle)();
        EXPECT_FALSE (hub->isEnabled());
        EXPECT_TRUE (bar->isScoreOn());
    }
}

TEST (EditorWindows, DemoModeCasesRunInAChild)
{
    // A child with whatever role skips this, so a child never starts another child.
    if (juce::SystemStats::getEnvironmentVariable ("ZORVA_TEST_CHILD", {}).isNotEmpty())
        GTEST_SKIP() << "the parent's part";
    const auto result = runChildTests ("EditorWindows.TheScoreButtonsNeverSwitchScoringOnInDemoMode", "demo",
                                       { { "ZORVA_SCORE_DEMO", "1" } });
    ASSERT_TRUE (result.finished) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;
    // An exit code of 0 also comes from a run whose test was skipped, so the count of passed tests
    // shows that the case really ran.
    EXPECT_TRUE (result.output.contains ("[  PASSED  ] 1 test")) << result.output;
}
