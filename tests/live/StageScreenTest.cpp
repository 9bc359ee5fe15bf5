// The Stage screen over a live context with the test back end: the stage keys, the
// controls' edits of the active scene and their refresh, gifts by button and key with the
// pressed mark, the crowd video, the event-source note, the quality note, the layout
// widths; the preview's corner handles; the preset list, gift buttons and guest log.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "camera/StageRuntime.h"
#include "live/views/StageParts.h"
#include "pads/GlobalHotkeys.h"
#include "ui/WindowTestKit.h"
#include <cmath>

using zvlive::StageView;

namespace
{
// Each test calls makeView() before it touches the other members, since they work through the view
// and the live context. show() comes later, and just in the tests that need a visible screen or a
// window peer.
struct StageScreen : livetest::LiveRig
{
    std::unique_ptr<StageView> view;
    std::unique_ptr<windowtestkit::TestWindow> window;

    void TearDown() override
    {
        // The screen was built over *live, so it goes before the rig takes its own parts down. It
        // also leaves before its window: a JUCE component removes itself from its parent when it
        // is destroyed.
        view.reset();
        window.reset();
        LiveRig::TearDown();
    }

    // Sets a size at once, because a JUCE component starts out empty and lays out its children
    // when it is resized. The view has no parent yet, so it counts as not showing until show()
    // runs.
    StageView& makeView (int width = 1240, int height = 820)
    {
        make();
        view = std::make_unique<StageView> (*live);
        view->setSize (width, height);
        return *view;
    }

    // The screen in a shown window: its timer works only while it shows.
    void show()
    {
        // The window takes the view's present size, so a test that wants other bounds must set
        // them before it calls show().
        window = std::make_unique<windowtestkit::TestWindow> (juce::Rectangle<int> (30, 30, view->getWidth(), view->getHeight()));
        window->addAndMakeVisible (*view);
        windowtestkit::settle();
    }

    StageView::Parts& parts() { return *view->parts; }
    // Looks the active scene up on each call, so the reference is to the scene that is active at
    // that moment and an edit through it changes the live scene directly.
    zvcam::StageSettings& stage() { return live->activeScene().stage; }
    bool onStage() const { return live->activeScene().mode == zvcam::SceneMode::stage; }

    zvcam::stage::Director& director() { return live->engine->stage().director; }

    // A click on a switch of the screen, as the switch hands it on.
    static void click (zvlive::kit::ToggleRow& row)
    {
        // The state is flipped without a notification and onClick is then called by hand, so the
        // handler runs exactly once and already sees the new state, as it would after a real
        // click.
        row.toggle.setToggleState (! row.toggle.getToggleState(), juce::dontSendNotification);
        row.toggle.onClick();
    }

    // Runs the change under the frame lock, which guards the engine's stats. Fields the callback
    // doesn't set keep their values, so a later call in a test builds on an earlier one.
    void setStats (std::function<void (zvcam::EngineStats&)> change)
    {
        auto& impl = live->engine->internals();
        const std::lock_guard<zvcam::EngineLock> lock (impl.frameLock);
        change (impl.stats);
    }
};

// Passes the character both as key code and as text. The modifiers stay separate: an 'A' made here
// is a capital letter with no shift flag, which is how the tests tell a capital from a shifted
// key.
juce::KeyPress key (juce::juce_wchar c, juce::ModifierKeys mods = {}) { return juce::KeyPress ((int) c, mods, c); }
}

TEST_F (StageScreen, TheStageKeysWorkOnlyOnAStageSceneAndWithoutModifiers)
{
    makeView();
    ASSERT_FALSE (onStage());
    for (auto c : { 'a', 'A', 's', 'd', 'f', 'g', 'q', 'W', 'e' })
        EXPECT_FALSE (view->handleStageKey (key (c))) << (char) c;
    EXPECT_TRUE (live->stageLog.empty()) << "no gift on a standard scene";

    live->setStageMode (true);
    struct Case
    {
        juce::juce_wchar c;
        int shot;
    };
    // The letters a, s, d, f and g stand for shots 0 to 4. No two neighbours in the list share a
    // shot, so each press has to change the index, and capitals count like small letters. The last
    // case leaves shot 1 for the check after the modifier loop.
    for (const auto& c : { Case { 'd', 2 }, Case { 'a', 0 }, Case { 'g', 4 }, Case { 'A', 0 }, Case { 'F', 3 }, Case { 's', 1 } })
    {
        EXPECT_TRUE (view->handleStageKey (key (c.c))) << (char) c.c;
        EXPECT_EQ (director().shotIndex, c.shot) << (char) c.c;
        EXPECT_GT (director().holdUntil, 0.0) << "a cut by hand pauses the automatic camera";
    }
    using M = juce::ModifierKeys;
    // Both kinds of key are tried with each modifier: 'a' would cut to shot 0 and 'q' would add a
    // log entry. The index still at 1 and the empty log then prove that a refused key had no side
    // effect.
    for (auto mods : { M::commandModifier, M::shiftModifier, M::ctrlModifier, M::altModifier })
    {
        EXPECT_FALSE (view->handleStageKey (key ('a', M (mods)))) << mods;
        EXPECT_FALSE (view->handleStageKey (key ('q', M (mods)))) << mods;
    }
    EXPECT_EQ (director().shotIndex, 1);
    EXPECT_FALSE (view->handleStageKey (key ('x')));
    EXPECT_FALSE (view->handleStageKey (key ('1')));
    EXPECT_TRUE (live->stageLog.empty());
    EXPECT_TRUE (view->keyPressed (key ('w'))) << "the screen's own key presses go the same way";
    // None of the refused keys logged a gift, so 'w' must make the very first entry. Its size is
    // 1, the middle one of the three gifts.
    ASSERT_EQ (live->stageLog.size(), 1u);
    EXPECT_EQ (live->stageLog.front().size, 1);
}

TEST_F (StageScreen, QFiresTheSmallGiftLikeTheFirstButtonAndMarksItPressedForAMoment)
{
    makeView();
    live->setStageMode (true);
    tick();
    auto& p = parts();

    // The spaces around the name are there to be trimmed: the log entry must read "Lan". The
    // newest gift stands at the front of the log, which is why the checks below read front() after
    // each one.
    p.sender->setText ("  Lan ");
    ASSERT_TRUE (view->handleStageKey (key ('q')));
    ASSERT_EQ (live->stageLog.size(), 1u);
    EXPECT_EQ (live->stageLog.front().size, 0);
    EXPECT_EQ (live->stageLog.front().viewer, "Lan");
    EXPECT_TRUE (p.sender->getText().isEmpty()) << "the field is cleared for the next gift";
    EXPECT_EQ (p.gifts->lit, 0);
    // The mark is taken away by a later callback, so the message loop has to run while the test
    // waits. The last argument is the limit for that wait, not the expected delay.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return p.gifts->lit == -1; }, 20000)) << "the mark goes once its 250 ms are over";

    // The first button, clicked: the same gift with an empty name.
    ASSERT_GT (p.gifts->getWidth(), 0);
    const auto centre = p.gifts->itemRect (0).getCentre();
    // A release alone fires the gift, with no press sent before it. The button is found from the
    // position, through the same rectangles that itemRect() returns.
    p.gifts->mouseUp (kittest::mouseAt (*p.gifts, centre));
    ASSERT_EQ (live->stageLog.size(), 2u);
    EXPECT_EQ (live->stageLog.front().size, 0);
    EXPECT_TRUE (live->stageLog.front().viewer.isEmpty()) << "the cleared name stays cleared";
    EXPECT_EQ (p.gifts->lit, 0);

    // The large one by its button; the gaps between buttons fire nothing.
    const auto large = p.gifts->itemRect (2);
    p.gifts->mouseUp (kittest::mouseAt (*p.gifts, large.getCentre()));
    EXPECT_EQ (live->stageLog.front().size, 2);
    // Three pixels above the large button lies the gap below the middle one. The next check uses x
    // equal to the width, which is already outside, since pixels run from 0 to width - 1.
    EXPECT_EQ (p.gifts->at ({ 10, large.getY() - 3 }), -1);
    EXPECT_EQ (p.gifts->at ({ p.gifts->getWidth(), large.getCentreY() }), -1);
}

TEST_F (StageScreen, TheStageColumnEditsTheSceneAndTheCameraControlsWaitForStageMode)
{
    makeView();
    tick();
    auto& p = parts();
    // Standard mode: the camera and gift controls are off, the Stage column still edits.
    for (juce::Component* c : { (juce::Component*) &p.director, (juce::Component*) &p.corners, (juce::Component*) &p.cornerReset,
                                (juce::Component*) &p.parallax, (juce::Component*) &p.followGifts, (juce::Component*) p.gifts })
        EXPECT_FALSE (c->isEnabled());
    for (auto& b : p.shots)
        EXPECT_FALSE (b->isEnabled());
    for (auto& b : p.moves)
        EXPECT_FALSE (b->isEnabled());
    EXPECT_TRUE (p.glow->isEnabled());

    // The synchronous notification makes the slider's handler run before setValue() returns, so
    // the field can be read on the next line. The pixel grid check shows that the edit left a
    // neighbouring field alone.
    p.scanlines->slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (stage().scanline, 0.5f);
    EXPECT_NEAR (stage().pixelGrid, 0.3f, 1e-6f);
    EXPECT_TRUE (live->sceneDirty) << "the edit is marked for saving";

    // The lasers and the haze are amounts; a switch stores the fixed one or 0.
    struct Case
    {
        zvlive::kit::ToggleRow* row;
        // A pointer to the member lets one loop body read and write either field through
        // stage().*c.field.
        float zvcam::StageSettings::*field;
        float on;
    };
    for (const auto& c : { Case { p.lasers, &zvcam::StageSettings::laser, 0.3f }, Case { p.haze, &zvcam::StageSettings::smoke, 0.4f } })
    {
        // Starts from 0.1, an amount the switch itself never stores. The first click gives 0 and
        // the second gives 0.3 for the lasers or 0.4 for the haze: the old 0.1 isn't remembered.
        stage().*c.field = 0.1f;
        view->refresh();
        EXPECT_TRUE (c.row->toggle.getToggleState()) << "any amount above 0 shows on";
        click (*c.row);
        EXPECT_EQ (stage().*c.field, 0.0f);
        click (*c.row);
        EXPECT_FLOAT_EQ (stage().*c.field, c.on);
    }

    // The tea room: its id stored and stage mode on, though it was off.
    ASSERT_FALSE (onStage());
    // Calls the list's callback as a click on its second row would. The scene changes at once,
    // while the marked row and the enabled controls are checked after a tick.
    p.presets->onPick (1);
    EXPECT_EQ (stage().asset, "tea");
    EXPECT_TRUE (onStage());
    tick();
    EXPECT_EQ (p.presets->current, 1);
    EXPECT_TRUE (p.stageMode->toggle.getToggleState());
    for (auto& b : p.shots)
        EXPECT_TRUE (b->isEnabled());
    EXPECT_TRUE (p.gifts->isEnabled());

    // A stage id of no preset leaves the marked row.
    stage().asset = "moon";
    // The field was written behind the screen's back, so the edit has to be announced before the
    // tick. Row 1 stays marked because "moon" matches no row, and the list doesn't fall back to
    // row 0 or to none.
    live->sceneEdited();
    tick();
    EXPECT_EQ (p.presets->current, 1);

    // Stored values out of range show clamped.
    stage().directorMode = (zvcam::DirectorMode) 9;
    stage().whenFull = (zvcam::WhenFull) 5;
    stage().content = (zvcam::LedContent) 4;
    stage().giftMedium = zvcam::StageAction::confetti;
    view->refresh();
    EXPECT_EQ (p.director.selected, 3);
    EXPECT_EQ (p.whenFull->selected, 0);
    EXPECT_EQ (p.ledContent->selected, 0);
    EXPECT_EQ (p.giftActions[1]->getSelectedId(), 4);

    // The combo and segmented controls write their fields.
    p.giftActions[2]->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (stage().giftLarge, zvcam::StageAction::cheer);
    p.whenFull->onChange (1);
    EXPECT_EQ (stage().whenFull, zvcam::WhenFull::cheer);
    p.director.onChange (2);
    EXPECT_EQ (stage().directorMode, zvcam::DirectorMode::beat);

    // Turning stage mode off ends corner editing.
    p.corners.setToggleState (true, juce::dontSendNotification);
    p.corners.onClick();
    ASSERT_TRUE (p.preview.editing);
    click (*p.stageMode);
    EXPECT_FALSE (onStage());
    tick();
    EXPECT_FALSE (p.preview.editing);
    EXPECT_FALSE (p.corners.getToggleState());
}

TEST_F (StageScreen, ACrowdVideoIsStoredShownAndTakenBack)
{
    makeView();
    auto& p = parts();
    EXPECT_FALSE (p.builtInCrowd->isEnabled());
    EXPECT_EQ (p.crowd->getButtonText(), "Crowd video...");

    // A folder or a missing file changes nothing.
    const auto video = scratch.folder.getChildFile ("Crowd Night.MP4");
    view->crowdChosen ({ scratch.folder });
    view->crowdChosen ({ video });
    view->crowdChosen ({});
    EXPECT_TRUE (stage().crowd.isEmpty());

    // Plain text is enough here: choosing a file stores its path with "file:" in front and doesn't
    // reject it for its contents. The capital extension must be accepted as well.
    ASSERT_TRUE (video.replaceWithText ("not really a video"));
    view->crowdChosen ({ video });
    EXPECT_EQ (stage().crowd, "file:" + video.getFullPathName());
    tick();
    EXPECT_EQ (p.crowd->getButtonText(), "Crowd Night.MP4");
    EXPECT_TRUE (p.builtInCrowd->isEnabled());

    p.builtInCrowd->onClick();
    EXPECT_TRUE (stage().crowd.isEmpty());
    tick();
    EXPECT_FALSE (p.builtInCrowd->isEnabled());
    EXPECT_EQ (p.crowd->getButtonText(), "Crowd video...");
}

TEST_F (StageScreen, TheEventSourceNoteNamesTheShortcutsAndSaysWhenOneIsTaken)
{
    makeView();
    // A reference, not a copy: the loop below reads the new text through it after each refresh.
    auto& note = parts().sourceNote->text;
    EXPECT_TRUE (note.contains ("or Ctrl+Alt+Shift+Q, Ctrl+Alt+Shift+W, Ctrl+Alt+Shift+E from any app")) << note;
    EXPECT_FALSE (note.contains ("Another app"));

    const juce::String taken = "\nAnother app already uses one of these shortcuts: only the keys on this screen work.";
    const juce::String none = "\nThis desktop session has no system-wide shortcuts: only the keys on this screen work.";
    struct Case
    {
        bool grabbing, registered;
        // One flag for each gift shortcut; a single true among them is enough for the warning.
        std::array<bool, 3> failed;
        juce::String warning;
    };
    // The second case has all three flags set but no registration, and no warning follows:
    // failures count once the keys were registered. In the last case the missing system-wide
    // shortcuts win over the same three failures, so one warning shows, not two.
    for (const auto& c : { Case { true, true, { false, true, false }, taken }, Case { true, false, { true, true, true }, {} },
                           Case { true, true, { false, false, false }, {} }, Case { false, true, { true, true, true }, none } })
    {
        GlobalHotkeys::setGrabbingEnabled (c.grabbing);
        live->stageKeysRegistered = c.registered;
        live->stageKeyFailed = c.failed;
        view->refresh();
        // Keeps the line break and what follows it. Without a line break the result is empty,
        // which is what the cases with no warning expect.
        const auto warning = note.fromFirstOccurrenceOf ("\n", true, false);
        EXPECT_EQ (warning, c.warning) << (int) c.grabbing << (int) c.registered << c.failed[0] << c.failed[1] << c.failed[2];
    }
    // The setting is static and outlives this test's rig, so it is switched off again before
    // another test runs in the same process.
    GlobalHotkeys::setGrabbingEnabled (false);
}

TEST_F (StageScreen, TheQualityNoteAndTempoNoteFollowTheEngineWhileTheScreenShows)
{
    makeView();
    live->setStageMode (true);
    auto& p = parts();
    setStats ([] (zvcam::EngineStats& s) {
        s.stageShown = true;
        s.stageQuality = 1;
        s.stageLowerings = 1;
        s.stageBpm = 121.6f;
        s.stageBpmLocked = true;
    });
    // Called by hand, so the stats are certainly in place and the check doesn't depend on when the
    // timer fires. The same stats bring the note up below once the window shows.
    view->timerCallback();
    EXPECT_FALSE (p.qualityNote->isVisible()) << "nothing while the screen is hidden";

    show();
    view->timerCallback();
    EXPECT_TRUE (p.qualityNote->isVisible());
    EXPECT_TRUE (p.fullQualityRow->isVisible());
    EXPECT_TRUE (p.qualityNote->text.startsWith ("**Lighter stage**"));
    EXPECT_EQ (p.tempoNote->text, "Following the music: 122 BPM");

    // The flag for a shown stage stays set from the first call. The lock on the beat is now off,
    // so the wording changes from following the music to the tempo in use. Tempos are rounded for
    // display: 121.6 reads as 122.
    setStats ([] (zvcam::EngineStats& s) {
        s.stageQuality = 2;
        s.stageLowerings = 2;
        s.stageBpmLocked = false;
        s.stageBpm = 96.0f;
    });
    view->timerCallback();
    EXPECT_TRUE (p.qualityNote->text.startsWith ("**Minimal stage**"));
    EXPECT_EQ (p.tempoNote->text, "Tempo in use: 96 BPM");

    {
        // The stage's own state has a different lock from the stats. The button must put both
        // values back to 0: the quality step itself and the count of slow frames in a row.
        const std::lock_guard<zvcam::EngineLock> lock (live->engine->stageLock());
        live->engine->stage().quality = 2;
        live->engine->stage().slowStreak = 3;
    }
    p.fullQuality->onClick();
    EXPECT_EQ (live->engine->stage().quality, 0);
    EXPECT_EQ (live->engine->stage().slowStreak, 0);
    // The note follows the stats and not the stage's state, so the button's click alone isn't
    // enough here: the stats have to report step 0 as well before the note and its row go.
    setStats ([] (zvcam::EngineStats& s) { s.stageQuality = 0; });
    view->timerCallback();
    EXPECT_FALSE (p.qualityNote->isVisible());
    EXPECT_FALSE (p.fullQualityRow->isVisible());

    // Corner editing brings the camera back to the wide shot on every tick.
    p.corners.setToggleState (true, juce::dontSendNotification);
    p.corners.onClick();
    // The cut to shot 3 comes after editing began, so the wide shot at the end can't be left over
    // from the click on the button; the timer has to restore it.
    view->cutTo (3);
    view->timerCallback();
    EXPECT_EQ (director().shotIndex, 0);
}

TEST_F (StageScreen, TheColumnsTakeTheirWidthsFromTheInnerWidth)
{
    struct Case
    {
        int inner, left, right;
    };
    makeView();
    // The side widths in the table fit a quarter of the inner width held between limits: 910 gives
    // 227 on the left, and 1400 would give 350 but stops at 280 and 300. At 600 the right column
    // falls below 230, which leaves 600 - 220 - 185 - 20 = 175 for the middle.
    for (const auto& c : { Case { 860, 220, 230 }, Case { 879, 220, 230 }, Case { 880, 220, 230 }, Case { 910, 227, 230 },
                           Case { 919, 229, 230 }, Case { 1000, 250, 250 }, Case { 1400, 280, 300 }, Case { 600, 220, 185 } })
    {
        // The 20 extra pixels are the margins, 10 on each side, so the right column must end at
        // inner + 10. The two gaps between the columns take another 20 from the middle.
        view->setSize (c.inner + 20, 700);
        EXPECT_EQ (parts().stageColumn.getWidth(), c.left) << c.inner;
        EXPECT_EQ (parts().giftsColumn.getWidth(), c.right) << c.inner;
        EXPECT_EQ (parts().giftsColumn.getRight(), c.inner + 10) << c.inner;
        const int middle = c.inner - c.left - c.right - 20;
        EXPECT_EQ (parts().preview.getWidth(), middle) << c.inner;
        EXPECT_FALSE (parts().director.getBounds().intersects (parts().corners.getBounds())) << c.inner;
        EXPECT_GE (parts().corners.getWidth(), juce::jmin (190, parts().corners.preferredWidth(), middle - 36)) << c.inner;
        // Five buttons share the middle, 6 px apart: on one line where their texts fit it,
        // else on as many as they need, each text on one line or wrapped in its button.
        const auto inView = [this] (const juce::Component& b) { return view->getLocalArea (&b, b.getLocalBounds()); };
        int right = 0;
        for (const auto& b : parts().shots)
        {
            right = juce::jmax (right, inView (*b).getRight());
            EXPECT_TRUE (b->textFits (b->getWidth(), b->getHeight())) << b->getButtonText() << " at " << c.inner;
            EXPECT_GE (inView (*b).getX(), parts().preview.getX()) << c.inner;
        }
        // Equal tops of the first and last button mean one line. Four gaps take 24 px and the rest
        // is divided by five, rounded down: at 1000 the middle is 480, each button 456 / 5 = 91
        // wide, and the row ends at 5 * 91 + 24 = 479, one pixel short of the edge.
        if (inView (*parts().shots[4]).getY() == inView (*parts().shots[0]).getY())
            EXPECT_EQ (right, parts().preview.getX() + 5 * ((middle + 6 - 30) / 5) + 24) << c.inner;
        else   // up to the scroll bar where the block under the preview scrolls
            EXPECT_GE (right, inView (parts().below).getRight() - 8) << c.inner;
        EXPECT_LE (right, parts().preview.getRight()) << c.inner;
    }
}

//==============================================================================
namespace
{
// The preview alone, without the screen around it: the tests drive its mouse handlers directly and
// count its change callbacks.
struct StagePreview : livetest::LiveRig
{
    std::unique_ptr<StageView::Preview> preview;

    StageView::Preview& makePreview (int width, int height)
    {
        make();
        preview = std::make_unique<StageView::Preview> (*live);
        preview->setSize (width, height);
        preview->onCornersChanged = [this] { ++changes; };
        return *preview;
    }
    void TearDown() override
    {
        preview.reset();
        LiveRig::TearDown();
    }

    // One whole gesture. Mouse events take whole pixels here, so fractions of the points are cut
    // off, and a handle is grabbed up to a pixel beside its exact centre.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        preview->mouseDown (kittest::mouseAt (*preview, from.toInt()));
        preview->mouseDrag (kittest::mouseAt (*preview, to.toInt()));
        preview->mouseUp (kittest::mouseAt (*preview, to.toInt()));
    }

    // The list as stored in the scene, which may have any length. The preview's own corners() is
    // the list in use, with the stage's defaults in place of a list that doesn't have four points.
    std::vector<zvcam::Point2>& corners() { return live->activeScene().stage.corners; }
    int changes = 0;
};
}

TEST_F (StagePreview, CornersAreDraggedOnlyWhileEditingAndClampedJustOutsideThePicture)
{
    // The picture keeps 4 px free at each side: 208 - 8 = 200 wide, and 200 * 16 / 9 = 355.6 high,
    // which fits into 376. Here the width sets the scale.
    auto& p = makePreview (208, 376);
    const auto r = p.pictureRect();
    EXPECT_FLOAT_EQ (r.getWidth(), 200.0f);
    EXPECT_NEAR (r.getHeight(), 200.0f * 16.0f / 9.0f, 1e-3);
    EXPECT_FLOAT_EQ (r.getX(), 4.0f);

    // A stored list of three points is no list: the stage's own corners show.
    corners() = { { 0.1f, 0.1f }, { 0.9f, 0.1f }, { 0.9f, 0.5f } };
    const auto& defaults = zvcam::stage::layout (zvcam::Orientation::portrait).ledCorners;
    EXPECT_FLOAT_EQ (p.corners()[2].x, defaults[2].x);
    const auto handle = p.mapped (p.corners()[2]);

    // Not editing: no drag, not even over a handle.
    drag (handle, { 500.0f, 500.0f });
    EXPECT_EQ (corners().size(), 3u);
    EXPECT_EQ (changes, 0);

    p.editing = true;
    // The pointer at x = 500 is (500 - 4) / 200 = 2.48 in picture units and is held at 1.1; y lies
    // far above the picture and is held at -0.1. A corner may thus stand a tenth outside the
    // picture but still be reached.
    drag (handle, { 500.0f, -300.0f });
    ASSERT_EQ (corners().size(), 4u) << "the first drag writes all four";
    EXPECT_FLOAT_EQ (corners()[2].x, 1.1f);
    EXPECT_FLOAT_EQ (corners()[2].y, -0.1f);
    EXPECT_FLOAT_EQ (corners()[0].x, defaults[0].x);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (p.dragCorner, -1);

    // A drag inside lands where the pointer is, in picture units.
    drag (p.mapped (p.corners()[0]), { 54.0f, 100.0f });
    EXPECT_NEAR (corners()[0].x, 0.25f, 1e-4);
    EXPECT_NEAR (corners()[0].y, (100.0f - r.getY()) / r.getHeight(), 1e-4);
}

TEST_F (StagePreview, TheLowerIndexWinsAndAnEmptyPictureLeavesTheCornersFinite)
{
    auto& p = makePreview (208, 376);
    // The first two corners are 0.03 * 200 = 6 px apart, so a point halfway is 3 px from both and
    // index 0 wins. A point 12 px to the right of the second is 18 px from the first, out of its
    // reach, so index 1 is found.
    corners() = { { 0.5f, 0.5f }, { 0.53f, 0.5f }, { 0.9f, 0.9f }, { 0.1f, 0.9f } };
    const auto between = (p.mapped ({ 0.5f, 0.5f }) + p.mapped ({ 0.53f, 0.5f })) / 2.0f;
    EXPECT_EQ (p.cornerAt (between), 0);
    EXPECT_EQ (p.cornerAt (p.mapped ({ 0.53f, 0.5f }) + juce::Point<float> (12.0f, 0.0f)), 1);
    // The reach of a handle ends just below 16 px: 15.9 still hits, and exactly 16 misses.
    EXPECT_EQ (p.cornerAt (p.mapped ({ 0.9f, 0.9f }) + juce::Point<float> (0.0f, 15.9f)), 2);
    EXPECT_EQ (p.cornerAt (p.mapped ({ 0.9f, 0.9f }) + juce::Point<float> (0.0f, 16.0f)), -1);

    for (auto size : { juce::Point<int> (8, 300), juce::Point<int> (300, 5), juce::Point<int> (0, 0) })
    {
        p.setSize (size.x, size.y);
        EXPECT_TRUE (p.pictureRect().isEmpty());
        EXPECT_EQ (p.mapped ({ 0.9f, 0.9f }), juce::Point<float> ()) << "every corner maps to the top left";
        p.editing = true;
        // With an empty picture all corners map to (0, 0), so this press does hit corner 0. The
        // move must then be dropped, because converting the pointer would divide by a width or
        // height of 0 and store values that aren't finite.
        drag ({ 0.0f, 0.0f }, { 3.0f, 40.0f });
        for (const auto& c : corners())
            EXPECT_TRUE (std::isfinite (c.x) && std::isfinite (c.y));
        EXPECT_FLOAT_EQ (corners()[0].x, 0.5f) << "nothing to convert the pointer into: the corners stay";
    }
    EXPECT_EQ (changes, 0);
}

TEST_F (StagePreview, TheHeadsUpLinesNameTheShotOnStageAndOnlyTheGpuOtherwise)
{
    auto& p = makePreview (400, 300);
    // The engine has measured nothing yet: no GPU figure is shown (figureBadges' own table
    // covers the measured figures).
    EXPECT_TRUE (p.hudLines().isEmpty()) << p.hudLines().joinIntoString ("|");

    live->setStageMode (true);
    auto& engine = *live->engine;
    {
        const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
        auto& d = engine.stage().director;
        // With both labels empty the line falls back to "Free angle", and a zoom of 1 adds nothing
        // to it. The second block sets all three, and 1.254 is shown with two decimals as 1.25x.
        d.label = {};
        d.shotLabel = {};
        d.shownZoom = 1.0f;
    }
    EXPECT_EQ (p.hudLines()[0], "Free angle");
    {
        const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
        auto& d = engine.stage().director;
        d.label = "Push in";
        d.shotLabel = "Over the audience";
        d.shownZoom = 1.254f;
    }
    EXPECT_EQ (p.hudLines()[0], juce::String::fromUTF8 ("Push in \xc2\xb7 Over the audience \xc2\xb7 1.25x"));
    EXPECT_EQ (p.hudLines().size(), 1) << "the shot alone while no GPU time was measured";

    // Painted without a frame: the dark fill inside the outline.
    const auto canvas = kittest::painted (p);
    EXPECT_TRUE (drawingprobe::near (canvas.at (200.0f, 280.0f), juce::Colour (0xff0b0e16)));
}

//==============================================================================
TEST_F (StageScreen, TheLogNamesTheSenderAndTheClampedGiftAndWarnsWhenNoSeatWasFree)
{
    makeView();
    auto& log = *parts().log;
    EXPECT_GE (log.heightFor (200), 38) << "the empty log keeps room for its line";

    // The sizes 7 and -3 lie outside the three gifts and must show as the nearest ones, large and
    // small. The empty name becomes "Someone", and the false at the end marks a gift that found no
    // seat.
    live->stageLog = { { 7, {}, "VIP in seat A3", true }, { -3, "Mai", "No free seat: the hall cheers instead", false } };
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (log.headOf (0), "Someone" + dot + "Large gift");
    EXPECT_EQ (log.headOf (1), "Mai" + dot + "Small gift");
    // Each entry is its head, its text and 4 px below, which makes 8 for two entries. The start of
    // the second one is worked out the same way further down to find its icon.
    EXPECT_EQ (log.heightFor (240), log.headH (0, 240) + log.whatH (0, 240) + log.headH (1, 240) + log.whatH (1, 240) + 8);
    EXPECT_GE (log.headH (0, 240), 18);
    EXPECT_GE (log.whatH (0, 240), 16);

    log.setSize (240, log.heightFor (240));
    const auto canvas = kittest::painted (log, live->lookAndFeel.getPalette().cardBgTop);
    const auto& palette = live->lookAndFeel.getPalette();
    const int second = log.headH (0, 240) + log.whatH (0, 240) + 4;
    const auto background = palette.cardBgTop;
    auto inkNear = [&] (juce::Rectangle<float> area, juce::Colour colour) {
        const auto c = canvas.strongestInk (area, background);
        // Adds up the differences of the three colour channels and allows a total below 60,
        // because smoothed edges of a small icon may not reach the full colour.
        return std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen()) + std::abs (c.getBlue() - colour.getBlue()) < 60;
    };
    EXPECT_TRUE (inkNear ({ 2.0f, 4.0f, 14.0f, 14.0f }, palette.accentCyan)) << "a gift's icon";
    EXPECT_TRUE (inkNear ({ 2.0f, (float) second + 4.0f, 14.0f, 14.0f }, palette.accentAmber)) << "the warning icon";
}

TEST_F (StageScreen, PresetRowsKeepTheirMinimumsAndAClickBetweenThemPicksNothing)
{
    makeView();
    auto& list = *parts().presets;
    int picked = -1;
    // Replaces the screen's own handler, so the clicks below record a row and don't edit the
    // scene.
    list.onPick = [&] (int row) { picked = row; };
    for (int width : { 40, 61, 220, 600 })
        for (int row = 0; row < 3; ++row)
            EXPECT_GE (list.rowH (row, width), 44) << width;
    list.setSize (220, list.heightFor (220));
    EXPECT_EQ (list.heightFor (220), list.rowH (0, 220) + list.rowH (1, 220) + list.rowH (2, 220) + 12);
    // Two gaps of 6 px between three rows make the 12 above. Three pixels below row 0 is inside
    // the first gap, and four more land just inside row 1.
    const int gapY = list.rowH (0, 220) + 3;
    list.mouseUp (kittest::mouseAt (list, { 50, gapY }));
    EXPECT_EQ (picked, -1);
    list.mouseUp (kittest::mouseAt (list, { 50, gapY + 4 }));
    EXPECT_EQ (picked, 1);
    list.mouseUp (kittest::mouseAt (list, { 220, gapY + 4 }));
    EXPECT_EQ (picked, 1) << "the right edge is outside";

    // Moving within a row repaints nothing new; moving to another row changes the hover.
    list.mouseMove (kittest::mouseAt (list, { 50, 5 }));
    EXPECT_EQ (list.hover, 0);
    list.mouseMove (kittest::mouseAt (list, { 50, gapY + 10 }));
    EXPECT_EQ (list.hover, 1);
    list.mouseExit (kittest::mouseAt (list, { 50, gapY + 10 }));
    EXPECT_EQ (list.hover, -1);
}

TEST_F (StageScreen, ARefreshLeavesTheSliderUnderTheUsersHandAndSetsEveryOtherControl)
{
    makeView();
    show();
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& p = parts();
    auto& glow = p.glow->slider;
    // The peer takes positions relative to the window, so the slider's centre is converted before
    // it is sent.
    const auto at = window->getLocalPoint (&glow, glow.getLocalBounds().getCentre()).toFloat();
    // Mouse events through the window's peer, as the display delivers them.
    auto send = [&] (juce::ModifierKeys mods) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    // A move without buttons comes first, so the pointer is already over the slider when the press
    // arrives.
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (glow.isMouseButtonDown());
    // Read after the press, since pressing a slider can itself move its value to the pointer.
    const double held = glow.getValue();

    stage().glow = 0.05f;
    stage().occupancy = 0.2f;
    stage().strobe = true;
    view->refresh();
    EXPECT_EQ (glow.getValue(), held) << "the dragged slider stays under the hand";
    EXPECT_NEAR (p.seats->slider.getValue(), 0.2, 1e-6);
    EXPECT_TRUE (p.strobe->toggle.getToggleState());

    send ({});
    ASSERT_FALSE (glow.isMouseButtonDown());
    // Set again after the release, so the expected value doesn't depend on what the gesture wrote
    // into the field.
    stage().glow = 0.05f;
    view->refresh();
    EXPECT_NEAR (glow.getValue(), 0.05, 1e-6);
}
