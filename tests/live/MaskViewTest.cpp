// The Mask screen: the background-removal chips where the person cut-out is missing and
// where it runs, the usual area and the undo history, the keys, the layout of the right
// column and the cut-out status notes.
#include "KitFixtures.h"
#include "MaskRig.h"

using masktest::MaskRig;
using zvcam::PersonMode;

namespace
{
// Builds a Mask screen over an engine whose capabilities and person statistics the tests set by
// hand, then checks the chips, notes, buttons and stored scene values. Capabilities are set after
// make() and before makeScreen(), so the screen is built with them. Later changes to the scene or
// the statistics show once refreshValues() or refreshCutStatus() is called. Clicks and keys go
// through the screen's own handlers, so their checks for disabled or idle states are tested too.
struct MaskView : MaskRig
{
    int chipShown() { return parts().modes->selected; }
    // Takes the chip's rectangle from the row's own layout at its current width and sends a
    // mouseUp to its centre, so a disabled chip gets the same click as an enabled one.
    void clickChip (int chip)
    {
        auto& modes = *parts().modes;
        const auto r = modes.rects (modes.getWidth())[(size_t) chip];
        modes.mouseUp (kittest::mouseAt (modes, r.getCentre()));
    }
    // Returns what keyPressed() returns: whether the view consumed the key.
    bool key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar ch = 0) { return view->keyPressed (juce::KeyPress (code, mods, ch)); }
};
}

TEST_F (MaskView, WithoutPersonCutOutTheAiChipsAreDisabledWithTheReasonAndPickNothing)
{
    make();
    live->engine->internals().caps.personSegmentation = false;
    // With the mode off beforehand, a disabled AI chip that still picked something would change it
    // and be seen below.
    scene().camera.mask.personMode = PersonMode::off;
    makeScreen();
    const auto reason = live->conditions().aiNote;
    // Both are preconditions: with an empty reason, the tooltip and note checks further down would
    // prove nothing.
    ASSERT_FALSE (live->conditions().ai);
    ASSERT_TRUE (reason.isNotEmpty());

    auto& modes = *parts().modes;
    EXPECT_EQ (chipShown(), 3) << "a scene on the drawn areas";
    for (int chip : { 0, 1 })
    {
        EXPECT_FALSE (modes.items[(size_t) chip].enabled);
        EXPECT_EQ (modes.items[(size_t) chip].tooltip, reason);
        clickChip (chip);
        EXPECT_EQ (scene().camera.mask.personMode, PersonMode::off) << chip;
    }
    EXPECT_TRUE (modes.items[2].enabled && modes.items[3].enabled);
    EXPECT_TRUE (parts().modeNote->text.contains (reason)) << "the drawn-areas note says why the AI is not offered";
    EXPECT_TRUE (parts().removalHeading->right.isEmpty()) << "no claim that the AI runs here";
    EXPECT_FALSE (parts().qualityRow->isVisible());
}

TEST_F (MaskView, ANewUsersFirstSceneWithoutPersonCutOutUsesTheDrawnAreasWithoutAnError)
{
    make();
    live->engine->internals().caps.personSegmentation = false;
    makeScreen();
    // The scene is left as it was made, and its mode is AI even though the AI cannot run here.
    ASSERT_EQ (scene().camera.mask.personMode, PersonMode::ai);
    EXPECT_EQ (chipShown(), 0);
    EXPECT_FALSE (parts().modes->items[0].enabled);
    EXPECT_EQ (parts().modeNote->text, live->conditions().aiNote) << "the reason, and that the drawn areas are used";
    // State 5 is the one that reads "AI stopped after an error" with a Try again button where the
    // AI is supported. Here it must show neither.
    for (int state : { 0, 5, 6 })
    {
        setPerson (state);
        view->refreshCutStatus();
        EXPECT_FALSE (parts().cutStatus->text.contains ("error")) << state;
        EXPECT_FALSE (parts().tryAgain->isVisible()) << state;
        EXPECT_TRUE (parts().usualArea->isVisible()) << "an area to draw is offered; state " << state;
    }
}

TEST_F (MaskView, ASceneStoredWithTheAiKeepsItsModeShownButDisabled)
{
    for (auto mode : { PersonMode::ai, PersonMode::aiDrawn })
    {
        // The view is built on a reference to *live, so it has to go before live does.
        view.reset();
        live.reset();
        make();
        live->engine->internals().caps.personSegmentation = false;
        scene().camera.mask.personMode = mode;
        makeScreen();
        const int chip = mode == PersonMode::ai ? 0 : 1;
        EXPECT_EQ (chipShown(), chip);
        EXPECT_FALSE (parts().modes->items[(size_t) chip].enabled);
        EXPECT_EQ (parts().modeNote->text, live->conditions().aiNote);
        EXPECT_EQ (scene().camera.mask.personMode, mode) << "the stored choice stays";
        EXPECT_FALSE (parts().qualityRow->isVisible());
    }
}

// The steps run on one screen without a reset, so each starts from what the step before it stored.
TEST_F (MaskView, ChipsStoreTheGreenScreenAndPersonModeWhereTheAiRuns)
{
    make();
    live->engine->internals().caps.personSegmentation = true;
    makeScreen();
    ASSERT_TRUE (live->conditions().ai);
    EXPECT_EQ (parts().removalHeading->right, "AI runs on this computer");

    // One click on a chip and what the scene and the screen must hold after it.
    struct Step
    {
        int chip;
        bool green;
        PersonMode mode;
        bool qualityRow;
    };
    // Green screen keeps whichever person mode was set; AI after it turns the key off.
    const Step steps[] = { { 1, false, PersonMode::aiDrawn, true }, { 2, true, PersonMode::aiDrawn, false },
                           { 0, false, PersonMode::ai, true },      { 3, false, PersonMode::off, false },
                           { 2, true, PersonMode::off, false } };
    for (const auto& s : steps)
    {
        clickChip (s.chip);
        view->refreshValues();
        EXPECT_EQ (scene().camera.chroma.enabled, s.green) << s.chip;
        EXPECT_EQ (scene().camera.mask.personMode, s.mode) << s.chip;
        EXPECT_EQ (chipShown(), s.chip);
        EXPECT_EQ (parts().modeNote->text, zvlive::modeNoteFor (s.chip));
        // The quality row is hidden under the green screen even while the stored mode is still
        // aiDrawn, as after the second step.
        EXPECT_EQ (parts().qualityRow->isVisible(), s.qualityRow) << s.chip;
        EXPECT_EQ (parts().greenSection->isVisible(), s.green) << s.chip;
    }
}

// Runs the same checks twice on a fresh screen, since the capability is set before the screen is
// built.
TEST_F (MaskView, AQualityWithoutAModelHereCannotBePickedAndTheRowSaysWhy)
{
    for (const bool accurateHere : { false, true })
    {
        SCOPED_TRACE (accurateHere ? "with an accurate model" : "without one");
        view.reset();
        host.reset();
        make();
        live->engine->internals().caps.personSegmentation = true;
        live->engine->internals().caps.personAccurate = accurateHere;
        scene().camera.mask.personMode = PersonMode::ai;
        makeScreen();
        ASSERT_TRUE (parts().qualityRow->isVisible());
        auto& quality = *parts().quality;
        ASSERT_EQ (quality.items.size(), 4u);
        // Item 3 is "Accurate" and follows the capability; item 2 stays enabled in both rounds.
        EXPECT_EQ (quality.items[3].enabled, accurateHere);
        EXPECT_TRUE (quality.items[2].enabled);
        EXPECT_EQ (parts().qualityNote->isVisible(), ! accurateHere);
        if (! accurateHere)
        {
            EXPECT_TRUE (parts().qualityNote->text.contains ("Balanced")) << parts().qualityNote->text;
        }

        // A click on "Accurate" picks it only where it runs.
        quality.mouseUp (kittest::mouseAt (quality, quality.itemRects()[3].getCentre()));
        // Comparing with accurateHere covers both rounds: the click stores accurate where the
        // model exists and leaves another quality where it does not.
        EXPECT_EQ (scene().camera.mask.personQuality == zvcam::PersonQuality::accurate, accurateHere);

        // Green screen: no AI quality row, and no note about it.
        scene().camera.chroma.enabled = true;
        view->refreshValues();
        EXPECT_FALSE (parts().qualityNote->isVisible());
    }
}

TEST_F (MaskView, TheUsualAreaAndTheUndoHistoryOfFiftySnapshots)
{
    make();
    scene().camera.mask.personMode = PersonMode::off;
    makeScreen();
    EXPECT_TRUE (parts().usualArea->isVisible()) << "drawn areas only and nothing drawn";
    EXPECT_FALSE (parts().undoButton->isEnabled());
    parts().usualArea->triggerClick();
    // triggerClick() posts the click as a message, so nothing is drawn until messages are pumped.
    zorvatest::pumpMessages (30);
    ASSERT_EQ (shapes().size(), 1u);
    // Normalised camera coordinates with y growing downwards: the outline starts at the bottom
    // edge on the left, rises to a top edge at 0.30 and comes down to the bottom edge on the
    // right.
    const std::vector<std::pair<float, float>> expected { { 0.05f, 1.0f }, { 0.05f, 0.42f }, { 0.35f, 0.30f },
                                                          { 0.65f, 0.30f }, { 0.95f, 0.42f }, { 0.95f, 1.0f } };
    ASSERT_EQ (shapes()[0].points.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (shapes()[0].points[i].x, expected[i].first);
        EXPECT_FLOAT_EQ (shapes()[0].points[i].y, expected[i].second);
    }
    EXPECT_FALSE (shapes()[0].subtract);
    EXPECT_TRUE (live->settings.maskDone);
    view->refreshValues();
    EXPECT_TRUE (parts().undoButton->isEnabled());
    EXPECT_FALSE (parts().usualArea->isVisible()) << "an area is drawn";

    // 51 edits: each moves the first point to x = edit number / 100.
    view->undoStack.clear();
    // The snapshot is taken before the change, so snapshot 1 holds x 0.05 and snapshot k after it
    // holds (k - 1) / 100. The 51st push drops snapshot 1, which leaves snapshot 2 with x 0.01 as
    // the oldest.
    for (int edit = 1; edit <= 51; ++edit)
    {
        view->pushUndo();
        shapes()[0].points[0].x = (float) edit / 100.0f;
    }
    ASSERT_EQ (view->undoStack.size(), 50u) << "the oldest snapshot went";
    for (int i = 0; i < 50; ++i)
        view->undo();
    EXPECT_TRUE (view->undoStack.empty());
    EXPECT_FLOAT_EQ (shapes()[0].points[0].x, 0.01f) << "the last undo gives the state after the first edit";

    // A snapshot without areas, as taken before the first area of a scene is drawn.
    view->undoStack.push_back ({});
    view->undo();
    EXPECT_TRUE (shapes().empty());
    EXPECT_EQ (view->selectedShape, -1) << "an empty list selects nothing";
}

// A key the view does not consume is free for other components, so the return value is checked
// along with the effect.
TEST_F (MaskView, KeysAreConsumedOnlyWhenTheyAct)
{
    makeScreen();
    shapes() = { square (0.2f, 0.2f, 0.3f) };
    // The snapshot holds one square and the list is then emptied, so an undo shows as the square
    // coming back.
    view->pushUndo();
    shapes().clear();

    EXPECT_FALSE (key ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z'));
    EXPECT_TRUE (shapes().empty()) << "Ctrl+Shift+Z does not undo";
    EXPECT_FALSE (key ('Z', juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_TRUE (key ('Z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (shapes().size(), 1u);
    EXPECT_TRUE (key ('Z', juce::ModifierKeys::ctrlModifier, 'z')) << "an empty history still takes Ctrl+Z";

    EXPECT_FALSE (key (juce::KeyPress::escapeKey)) << "nothing to cancel";
    // The placing state and the selected tool are set together by hand; Escape has to put both
    // back, or the tool row would show a tool that is no longer active.
    view->placing = zvlive::MaskView::cutArea;
    parts().tools->selected = 2;
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (view->placing, zvlive::MaskView::editPoints);
    EXPECT_EQ (parts().tools->selected, 0);
    view->pickingColour = true;
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (view->pickingColour);

    // An area may be selected without a point; Backspace then has nothing to remove and is passed
    // on.
    view->selectedPoint = -1;
    EXPECT_FALSE (key (juce::KeyPress::backspaceKey));
    view->selectedShape = 0;
    view->selectedPoint = 1;
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    // The square had four points; removing one leaves a triangle.
    EXPECT_EQ (shapes()[0].points.size(), 3u);

    view->viewMode = 0;
    EXPECT_FALSE (key ('C', {}, 'c')) << "C shows the camera only in the Composite view";
    view->viewMode = 1;
    EXPECT_TRUE (key ('C', {}, 'c'));
    EXPECT_TRUE (view->cameraHeld);
    // The argument false reports a key release, which ends the held camera view.
    view->keyStateChanged (false);
    EXPECT_FALSE (view->cameraHeld) << "released";

    // Ctrl with '=' zooms in as Ctrl with '+' does, so the plus key works with and without Shift
    // on layouts that share the two.
    EXPECT_TRUE (key ('=', juce::ModifierKeys::ctrlModifier, '='));
    EXPECT_FLOAT_EQ (canvas().zoom, 1.5f);
    EXPECT_TRUE (key ('-', juce::ModifierKeys::ctrlModifier, '-'));
    EXPECT_FLOAT_EQ (canvas().zoom, 1.0f);
    EXPECT_TRUE (key ('+', juce::ModifierKeys::ctrlModifier, '+'));
    EXPECT_TRUE (key ('0', juce::ModifierKeys::ctrlModifier, '0'));
    EXPECT_FLOAT_EQ (canvas().zoom, 1.0f);
    // Without Ctrl the digit is not a zoom key.
    EXPECT_FALSE (key ('0', {}, '0'));
}

TEST_F (MaskView, TheColumnIs250WideOnNarrowScreensAndAtMost310)
{
    // Pairs of screen width and column width. 850 lies between the limits and gets 276, while 1000
    // and above stop at 310. At 200 the 250 minimum would not fit, so the column is 180, 20 less
    // than the screen.
    const std::pair<int, int> cases[] = { { 769, 250 }, { 770, 250 }, { 850, 276 }, { 1000, 310 }, { 1200, 310 }, { 1600, 310 }, { 200, 180 } };
    for (const auto& [width, column] : cases)
        EXPECT_EQ (zvlive::MaskView::columnWidth (width), column) << width;

    makeScreen (1200, 760);
    EXPECT_EQ (parts().column->getWidth(), 310);
    // A margin of 10 on each side: 1200 - 10 = 1190 here, and 760 - 10 = 750 for the bottom of the
    // hint line below.
    EXPECT_EQ (parts().column->getRight(), 1190);
    EXPECT_EQ (canvas().getX(), 10);
    // At least 8 pixels stay free between the canvas and the rail.
    EXPECT_LE (canvas().getRight() + 8, parts().rail->getX());
    EXPECT_EQ (view->hintArea.getBottom(), 750);
    EXPECT_EQ (canvas().getBottom(), view->hintArea.getY());

    // Measured in the plain state, then compared after a new layout with other hints due. If the
    // height changed, the canvas that ends on the hint line would jump whenever a tool is picked.
    const int hintH = view->hintArea.getHeight();
    view->pickingColour = true;
    view->placing = zvlive::MaskView::addArea;
    view->resized();
    EXPECT_EQ (view->hintArea.getHeight(), hintH) << "the hint line keeps one height whatever the state";
}

TEST_F (MaskView, CutStatusFollowsThePersonCutOutState)
{
    make();
    live->engine->internals().caps.personSegmentation = true;
    makeScreen();
    scene().camera.mask.personMode = PersonMode::ai;
    const auto& pal = lookAndFeel.getPalette();

    // A reported state with a camera name, and the note, its colour and the Try again button it
    // must lead to.
    struct Case
    {
        int state;
        const char* camera;
        const char* startsWith;
        juce::Colour colour;
        bool tryAgain;
    };
    // State 1 comes twice: with an empty camera name the note says that the AI waits for a picture
    // instead of that a model is loading. States 4 and 5 can be tried again, but 6 cannot, as the
    // AI is not available at all.
    const Case cases[] = {
        { 0, "Cam", "Starting the AI...", pal.info, false },
        { 1, "Cam", "Loading the AI model (Fast)...", pal.info, false },
        { 1, "", "The AI starts once there is a camera picture.", pal.info, false },
        { 2, "Cam", "Measuring this computer (Fast)...", pal.info, false },
        { 3, "Cam", "**AI on:** Fast, 0.0 ms per frame, 0 frames per second.", pal.accentGreen, false },
        { 4, "Cam", "**AI turned off:**", pal.accentAmber, true },
        { 5, "Cam", "**AI stopped** after an error", pal.accentAmber, true },
        { 6, "Cam", "AI background removal is not available on this computer. The drawn areas are used.", pal.accentAmber, false },
    };
    for (const auto& c : cases)
    {
        // setPerson() changes just the engine's statistics; the note follows with the refresh
        // after it.
        setPerson (c.state, c.camera);
        view->refreshCutStatus();
        const auto& note = *parts().cutStatus;
        EXPECT_TRUE (note.text.startsWith (c.startsWith)) << c.state << ": " << note.text;
        EXPECT_FALSE (note.text.contains ("macOS"));
        EXPECT_EQ (note.textColour, c.colour) << c.state;
        EXPECT_TRUE (note.isVisible());
        EXPECT_EQ (parts().tryAgain->isVisible(), c.tryAgain) << c.state;
        // From state 4 on the drawn areas take over. None is drawn in this test, so the note adds
        // a warning and the usual area is offered.
        const bool failed = c.state >= 4;
        EXPECT_EQ (note.text.contains ("No area is drawn yet"), failed) << c.state;
        EXPECT_EQ (parts().usualArea->isVisible(), failed) << "in AI mode the usual area is offered only once the AI failed";
    }

    setPerson (7);
    view->refreshCutStatus();
    EXPECT_FALSE (parts().cutStatus->isVisible()) << "an unknown state says nothing";

    setPerson (3);
    // The engine still reports state 3, the AI running, so it is the scene's mode alone that hides
    // the status.
    scene().camera.mask.personMode = PersonMode::off;
    view->refreshCutStatus();
    EXPECT_FALSE (parts().cutStatus->isVisible()) << "drawn areas only: no AI status";
    EXPECT_TRUE (parts().usualArea->isVisible());
}

// The capability outranks the statistics: even state 3, which reads "AI on" elsewhere, must not
// bring up an AI status here.
TEST_F (MaskView, WithoutPersonCutOutAnAiSceneSaysSoOnceWhateverTheEngineReports)
{
    make();
    live->engine->internals().caps.personSegmentation = false;
    scene().camera.mask.personMode = PersonMode::aiDrawn;
    makeScreen();
    for (int state : { 0, 1, 3, 6 })
    {
        setPerson (state);
        view->refreshCutStatus();
        EXPECT_EQ (parts().modeNote->text, live->conditions().aiNote);
        // The full text is compared, so a second copy of the reason in front of it would fail.
        EXPECT_EQ (parts().cutStatus->text, "**No area is drawn yet, so the whole camera is kept.** Draw the area to keep, or use the green screen.")
            << "the reason stands once, in the mode note; state " << state;
        EXPECT_EQ (parts().cutStatus->textColour, lookAndFeel.getPalette().accentAmber);
        EXPECT_TRUE (parts().usualArea->isVisible());
        EXPECT_FALSE (parts().tryAgain->isVisible());
    }
    parts().usualArea->triggerClick();
    // The click arrives as a message, so the area exists only after the pump.
    zorvatest::pumpMessages (30);
    view->refreshCutStatus();
    EXPECT_FALSE (parts().cutStatus->isVisible()) << "areas drawn: nothing more to say";
}

TEST_F (MaskView, TheAiRunningMarksTheMaskDoneOnceWhileShowing)
{
    make();
    live->engine->internals().caps.personSegmentation = true;
    makeScreen();
    scene().camera.mask.personMode = PersonMode::ai;
    setPerson (3);
    // The AI runs but the screen is not showing, so the user has not seen the result and the flag
    // must stay false.
    showing = false;
    view->refreshCutStatus();
    EXPECT_FALSE (live->settings.maskDone);
    showing = true;
    view->refreshCutStatus();
    EXPECT_TRUE (live->settings.maskDone);
    // The flag is checked in liveJson() as well as in the settings object.
    EXPECT_TRUE ((bool) liveJson()["maskDone"]);
}

TEST_F (MaskView, SwitchingTheSceneEmptiesTheUndoHistory)
{
    addSceneFile ("One", 1);
    addSceneFile ("Two", 2);
    makeScreen();
    // This snapshot holds the areas of the first scene; undone after the switch, it would put them
    // into the other scene.
    view->pushUndo();
    // A value that differs from the 0 expected after the switch, so the reset can be seen.
    view->selectedShape = 3;
    view->refreshValues();
    EXPECT_TRUE (parts().undoButton->isEnabled());
    live->activate (live->active == 0 ? 1 : 0);
    // Called directly, so the test does not depend on when a change message is delivered.
    view->changeListenerCallback (live.get());
    EXPECT_TRUE (view->undoStack.empty());
    EXPECT_FALSE (parts().undoButton->isEnabled());
    EXPECT_EQ (view->selectedShape, 0);
    EXPECT_EQ (view->shownSceneId, scene().id);
}

TEST_F (MaskView, TheTimerWorksOnlyWhileShowingAndChecksTheReferenceEverySecondTick)
{
    makeScreen();
    showing = false;
    for (int i = 0; i < 3; ++i)
        view->timerCallback();
    // Hidden ticks are not counted, so the first tick after showing is tick 0 and the odd and even
    // order below holds.
    EXPECT_EQ (view->ticks, 0);
    showing = true;
    giveFrame (picture (juce::Colours::grey));
    // A text the screen would not write itself: it stays until a reference check replaces it,
    // which shows on which tick the check ran.
    parts().referenceNote->text = "marker";
    view->timerCallback();
    EXPECT_EQ (parts().referenceNote->text, "marker") << "tick 0: status only";
    view->timerCallback();
    EXPECT_NE (parts().referenceNote->text, "marker") << "tick 1: the reference is checked";
}
