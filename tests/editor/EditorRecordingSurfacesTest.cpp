// The main window's recording surfaces: the recording panel it builds in every form
// (hidden over the footer, still watching takes) and the floating record pill it builds
// only as the application, with the pill's buttons wired back to the window.
#include "StandaloneWindowFixture.h"
#include "takes/FloatingRecorder.h"

using namespace edtest;

TEST (EditorRecordingSurfaces, ThePluginFormHasTheHiddenPanelAndNoPill)
{
    PlainEditor plain;
    auto* panel = plain.editor->getRecordingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), plain.editor.get());
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getBottom(), plain.editor->getHeight() - 40);   // the footer row
    EXPECT_EQ (plain.editor->getFloatingRecorder(), nullptr);
}

TEST (EditorRecordingSurfaces, ThePillsButtonsReachTheWindow)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* pill = editor->getFloatingRecorder();
    ASSERT_NE (pill, nullptr);
    EXPECT_FALSE (pill->isVisible());   // shown only while a take records
    EXPECT_FALSE (pill->getWantsKeyboardFocus());
    ASSERT_TRUE (pill->onToggleRecording && pill->onCycleTracks && pill->onShowMainWindow && pill->onOpenTake);

    // The tracks chip steps through the four stem choices and back.
    auto& processor = fixture.window->processor();
    processor.setRecordStems (1);
    for (int expected : { 3, 11, 15, 1 })
    {
        pill->onCycleTracks();
        EXPECT_EQ (processor.getRecordStems(), expected);
    }

    // A mode chosen elsewhere is the pill's: "always show" brings it up at once.
    FloatingRecorder::setMode (processor, FloatingRecorder::alwaysShow);
    pill->syncVisibility();
    EXPECT_TRUE (pill->isVisible());
    editor->enterEdgeBar();
    EXPECT_FALSE (pill->isVisible());
    editor->exitEdgeBar();
    EXPECT_TRUE (pill->isVisible());
    FloatingRecorder::setMode (processor, FloatingRecorder::showWhileRecording);
    pill->syncVisibility();
    EXPECT_FALSE (pill->isVisible());

    // Callbacks hold the window weakly: after it is gone they do nothing.
    auto toggle = pill->onToggleRecording;
    auto cycle = pill->onCycleTracks;
    fixture.window.reset();
    toggle();
    cycle();
}
