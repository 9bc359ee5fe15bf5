// The floating record pill: its stored settings, position, layout and hit zones,
// dragging and placement in a fixed work area, visibility by mode, the saved view's
// expiry, the idle opacity, the microphone warning and the tips over its buttons.
// The pill is a desktop window, so these tests run one at a time on the shared display.
#include "RecordingSurfaceFixture.h"
#include "takes/FloatingRecorder.h"

using namespace rectest;
using Rect = juce::Rectangle<int>;

namespace
{
struct Pill : SurfaceFixture
{
    std::unique_ptr<FloatingRecorder> make (std::function<void (FakeEngine&)> setUp = {})
    {
        auto e = makeEngine();
        if (setUp)
            setUp (*e);
        auto pill = std::make_unique<FloatingRecorder> (std::move (e), lookAndFeel);
        pill->displayList = [this] { return displays; };
        return pill;
    }

    juce::MouseEvent eventAt (FloatingRecorder& pill, juce::Point<int> design, juce::Point<int> downAt = {})
    {
        const auto at = design.toFloat() * pill.scale;
        return mouseEventAt (pill, at, downAt == juce::Point<int>() ? at : downAt.toFloat() * pill.scale);
    }

    // Hovers the pill at a design point, as the pointer entering it would.
    void hover (FloatingRecorder& pill, juce::Point<int> design)
    {
        if (! pill.hovered)
            pill.mouseEnter (eventAt (pill, design));
        else
            pill.mouseMove (eventAt (pill, design));
    }

    void click (FloatingRecorder& pill, juce::Point<int> design)
    {
        pill.mouseDown (eventAt (pill, design));
        pill.mouseUp (eventAt (pill, design));
    }

    std::vector<FloatingRecorder::Display> displays { { { 0, 0, 1920, 1080 }, { 0, 30, 1920, 1010 }, true } };
};
}

TEST (FloatingRecorderSettings, DefaultsClampsAndAnInvalidTree)
{
    juce::ValueTree state ("Parameters");
    EXPECT_EQ (FloatingRecorder::modeOf (state), FloatingRecorder::showWhileRecording);
    EXPECT_EQ (FloatingRecorder::sizeChoiceOf (state), FloatingRecorder::normalSize);
    EXPECT_FLOAT_EQ (FloatingRecorder::idleOpacityOf (state), 0.8f);
    EXPECT_FALSE (FloatingRecorder::snapsToSide (state));

    FloatingRecorder::setMode (state, 7);
    FloatingRecorder::setSizeChoice (state, -4);
    FloatingRecorder::setIdleOpacity (state, 0.05f);
    FloatingRecorder::setSnapsToSide (state, true);
    EXPECT_EQ ((int) state.getProperty ("floatingRecorder"), 7);   // stored as given, read clamped
    EXPECT_EQ (FloatingRecorder::modeOf (state), FloatingRecorder::neverShow);
    EXPECT_EQ (FloatingRecorder::sizeChoiceOf (state), FloatingRecorder::smallSize);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("floatingRecorderOpacity"), 0.2);
    EXPECT_TRUE (FloatingRecorder::snapsToSide (state));
    state.setProperty ("floatingRecorderOpacity", 3.0, nullptr);
    state.setProperty ("floatingRecorderSize", "junk", nullptr);
    EXPECT_FLOAT_EQ (FloatingRecorder::idleOpacityOf (state), 1.0f);
    EXPECT_EQ (FloatingRecorder::sizeChoiceOf (state), FloatingRecorder::normalSize);

    juce::ValueTree none;
    FloatingRecorder::setMode (none, 1);
    EXPECT_EQ (FloatingRecorder::modeOf (none), FloatingRecorder::showWhileRecording);
    EXPECT_FLOAT_EQ (FloatingRecorder::scaleOf (3), 1.5f);
}

TEST_F (Pill, StoredPositionIsReadAndWrittenAndAMalformedOneGivesTheCorner)
{
    for (const char* text : { "120,40", "1 2", "a b c d", "" })
    {
        auto pill = make ([text] (FakeEngine& e) { e.state.setProperty ("floatingRecorderPos", text, nullptr); });
        const auto& main = *juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        EXPECT_TRUE (pill->onRightSide) << text;
        EXPECT_EQ (pill->getPosition(), juce::Point<int> (main.userArea.getRight() - pill->getWidth() - 4,
                                                          main.userArea.getBottom() - pill->getHeight() - 90)) << text;
    }

    auto pill = make ([] (FakeEngine& e) { e.state.setProperty ("floatingRecorderPos", "300 200 0", nullptr); });
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (300, 200));
    EXPECT_FALSE (pill->onRightSide);
    pill->setTopLeftPosition (1500, 700);
    pill->keepOnScreen();
    pill->savePosition();
    EXPECT_EQ (engine->state.getProperty ("floatingRecorderPos").toString(), "1500 700 1");
}

TEST_F (Pill, LayoutAndHitZonesOfEachViewInTheirOrder)
{
    auto pill = make();
    const int pw = pill->pillWidth();
    EXPECT_EQ (pill->getWidth(), pw + 34);
    EXPECT_EQ (pill->getHeight(), 58);
    EXPECT_EQ (pill->hideButton, Rect (pw + 13, 1, 20, 20));
    EXPECT_EQ (pill->recordButton, Rect (70, 14, pw - 50, 30));

    // Not hovered, the grip and the hide button are not part of the pill.
    EXPECT_EQ (pill->hitAt (pill->gripArea.getCentre()), FloatingRecorder::outside);
    EXPECT_EQ (pill->hitAt ({ pw + 30, 2 }), FloatingRecorder::outside);
    pill->hovered = true;
    EXPECT_EQ (pill->hitAt (pill->gripArea.getCentre()), FloatingRecorder::bodyZone);
    EXPECT_EQ (pill->hitAt ({ pw + 30, 2 }), FloatingRecorder::hideZone);   // outside the body
    EXPECT_EQ (pill->hitAt (pill->hideButton.getCentre()), FloatingRecorder::hideZone);   // before the body
    EXPECT_EQ (pill->hitAt (pill->logoButton.getCentre()), FloatingRecorder::logoZone);
    EXPECT_EQ (pill->hitAt (pill->tracksChip.getCentre()), FloatingRecorder::tracksZone);   // inside the record button
    EXPECT_EQ (pill->hitAt (pill->tracksChip.getTopLeft() - juce::Point<int> (2, 2)), FloatingRecorder::tracksZone);
    EXPECT_EQ (pill->hitAt (pill->recordButton.getTopLeft() + juce::Point<int> (20, 15)), FloatingRecorder::recordZone);
    EXPECT_TRUE (pill->hitTest (pill->gripArea.getCentreX(), pill->gripArea.getCentreY()));
    EXPECT_FALSE (pill->hitTest (2, 55));   // the transparent margin lets clicks through

    pill->view = FloatingRecorder::recordingView;
    pill->relayout();
    EXPECT_EQ (pill->hitAt (pill->stopButton.getTopLeft() - juce::Point<int> (3, 0)), FloatingRecorder::stopZone);
    EXPECT_EQ (pill->hitAt (pill->timeArea.getCentre()), FloatingRecorder::bodyZone);
    EXPECT_EQ (pill->tracksChip, Rect());

    pill->view = FloatingRecorder::savedView;
    pill->seconds = 83.0;
    pill->relayout();
    EXPECT_EQ (pill->hitAt (pill->openTakeButton.getCentre()), FloatingRecorder::openTakeZone);
    EXPECT_EQ (pill->hitAt (pill->statusArea.getCentre()), FloatingRecorder::bodyZone);
    EXPECT_EQ (pill->openTakeButton.getRight(), 70 + pill->pillWidth() - 50);
}

TEST_F (Pill, RightSidePillKeepsItsRightEdgeAndTheLargestSizeIsHalfAgainAsLarge)
{
    auto pill = make();
    pill->setTopLeftPosition (1400, 500);
    pill->onRightSide = true;
    const int right = pill->getRight(), width = pill->getWidth();
    pill->view = FloatingRecorder::savedView;
    pill->seconds = 4000.0;
    pill->relayout();
    EXPECT_NE (pill->getWidth(), width);
    EXPECT_EQ (pill->getRight(), right);

    pill->view = FloatingRecorder::idleView;
    pill->relayout();
    FloatingRecorder::setSizeChoice (engine->state, FloatingRecorder::largestSize);
    pill->sizeChanged();
    EXPECT_EQ (pill->getWidth(), juce::roundToInt ((float) width * 1.5f));
    EXPECT_EQ (pill->getHeight(), 87);
    EXPECT_EQ (pill->getRight(), right);
    EXPECT_EQ (engine->state.getProperty ("floatingRecorderPos").toString(),
               juce::String (pill->getX()) + " " + juce::String (pill->getY()) + " 1");
}

TEST_F (Pill, SnappingAndKeepingOnScreenInAFixedWorkArea)
{
    auto pill = make();
    const int W = pill->getWidth(), H = pill->getHeight(), m = 8;

    // Held inside the work area grown by the transparent margin.
    pill->setTopLeftPosition (-400, 2000);
    pill->keepOnScreen();
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (-m, 1040 + m - H));
    EXPECT_FALSE (pill->onRightSide);

    // Snapped, the visible pill stands 12 pixels from the nearer edge.
    pill->setTopLeftPosition (1500, 5);
    pill->snapToSide();
    EXPECT_TRUE (pill->onRightSide);
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (1920 - W + m - 12, 30));
    pill->setTopLeftPosition (300, 600);
    pill->snapToSide();
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (-m + 12, 600));

    // A second display to the right holds the pill that stands mostly on it.
    displays.push_back ({ { 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 1024 }, false });
    pill->setTopLeftPosition (2800, 100);
    pill->keepOnScreen();
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (2800, 100));
    EXPECT_EQ (pill->workAreaFor (pill->getBounds()), Rect (1920, 0, 1280, 1024));
    displays.clear();
    pill->setTopLeftPosition (5000, 5000);
    pill->keepOnScreen();   // nothing to hold it in: it stays
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (5000, 5000));
}

TEST_F (Pill, APressThatMovesLessThanThreePixelsIsAClickAndALongerOneDragsAndIsSaved)
{
    auto pill = make();
    int toggles = 0;
    pill->onToggleRecording = [&] { ++toggles; };
    pill->setTopLeftPosition (600, 400);
    pill->hovered = true;
    const auto grip = pill->gripArea.getCentre();

    pill->mouseDown (eventAt (*pill, grip));
    pill->mouseDrag (eventAt (*pill, grip + juce::Point<int> (2, 0), grip));
    EXPECT_FALSE (pill->dragging);
    pill->mouseUp (eventAt (*pill, grip + juce::Point<int> (2, 0), grip));
    EXPECT_EQ (pill->getPosition(), juce::Point<int> (600, 400));
    EXPECT_FALSE (engine->state.hasProperty ("floatingRecorderPos"));
    EXPECT_EQ (toggles, 0);

    // The window follows the pointer itself (a desktop window's drag reads the real one).
    pill->mouseDown (eventAt (*pill, grip));
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const juce::Point<int> target (screen.getRight() - grip.x - 1, juce::jmin (400, screen.getBottom() - 80));
    mouse.setScreenPosition ((target + grip).toFloat());
    pill->mouseDrag (eventAt (*pill, grip + juce::Point<int> (10, 0), grip));
    ASSERT_TRUE (pill->dragging);
    EXPECT_EQ (pill->getPosition(), target);
    pill->mouseUp (eventAt (*pill, grip + juce::Point<int> (10, 0), grip));
    EXPECT_FALSE (pill->dragging);
    // Held in the work area grown by the 8-pixel margin, and saved.
    const juce::Point<int> held (juce::jmin (target.x, 1920 + 8 - pill->getWidth()), target.y);
    EXPECT_EQ (pill->getPosition(), held);
    EXPECT_EQ (engine->state.getProperty ("floatingRecorderPos").toString(),
               juce::String (held.x) + " " + juce::String (held.y) + (held.x + pill->getWidth() / 2 > 960 ? " 1" : " 0"));

    // A click on the record button records; a release elsewhere does nothing.
    click (*pill, pill->recordButton.getTopLeft() + juce::Point<int> (20, 15));
    EXPECT_EQ (toggles, 1);
    pill->mouseDown (eventAt (*pill, pill->recordButton.getTopLeft() + juce::Point<int> (20, 15)));
    pill->mouseUp (eventAt (*pill, pill->logoButton.getCentre()));
    EXPECT_EQ (toggles, 1);
}

TEST_F (Pill, VisibilityByModeHideButtonCompactFlagAndTheSavedViewsExpiry)
{
    auto pill = make();
    pill->timerCallback();
    EXPECT_FALSE (pill->isVisible());   // mode 0 idle

    startElsewhere();
    pill->timerCallback();
    EXPECT_EQ (pill->view, FloatingRecorder::recordingView);
    EXPECT_TRUE (pill->isVisible());

    // The hide button hides the pill; the take goes on; the next take shows it again.
    pill->hovered = true;
    click (*pill, pill->hideButton.getCentre());
    EXPECT_FALSE (pill->isVisible());
    EXPECT_TRUE (recorder.isRecording());
    pill->hovered = false;

    recorder.stop();
    pill->timerCallback();
    EXPECT_EQ (pill->view, FloatingRecorder::savedView);
    EXPECT_FALSE (pill->isVisible());
    startElsewhere();
    pill->timerCallback();
    EXPECT_FALSE (pill->hiddenByUser);
    EXPECT_TRUE (pill->isVisible());

    // Saved for 5 s, longer while the pointer stays on it.
    recorder.stop();
    pill->timerCallback();
    EXPECT_EQ (pill->view, FloatingRecorder::savedView);
    EXPECT_NEAR (pill->seconds, recorder.getLastTake().seconds, 1e-9);
    pill->hovered = true;
    advance (5100);
    pill->timerCallback();
    EXPECT_EQ (pill->view, FloatingRecorder::savedView);
    pill->hovered = false;
    pill->timerCallback();
    EXPECT_EQ (pill->view, FloatingRecorder::idleView);
    EXPECT_FALSE (pill->isVisible());

    // Mode 1 shows it idle, mode 2 never, the compact flag hides it in every mode.
    FloatingRecorder::setMode (engine->state, FloatingRecorder::alwaysShow);
    pill->syncVisibility();
    EXPECT_TRUE (pill->isVisible());
    pill->hiddenForCompactMode = true;
    pill->syncVisibility();
    EXPECT_FALSE (pill->isVisible());
    pill->hiddenForCompactMode = false;
    FloatingRecorder::setMode (engine->state, FloatingRecorder::neverShow);
    startElsewhere();
    pill->timerCallback();
    EXPECT_FALSE (pill->isVisible());
    EXPECT_FALSE (pill->hasKeyboardFocus (true));
}

TEST_F (Pill, IdleOpacityFadesUpByStepsOfPointTwoAndDownByPointZeroEight)
{
    auto pill = make ([] (FakeEngine& e) { FloatingRecorder::setIdleOpacity (e.state, 0.2f); });
    EXPECT_FLOAT_EQ (pill->opacity, 0.2f);

    pill->hovered = true;
    std::vector<float> up;
    for (int i = 0; i < 5; ++i)
    {
        pill->stepOpacity();
        up.push_back (pill->opacity);
    }
    EXPECT_NEAR (up[0], 0.4f, 1e-5f);
    EXPECT_NEAR (up[3], 1.0f, 1e-5f);
    EXPECT_NEAR (up[4], 1.0f, 1e-5f);

    pill->hovered = false;
    pill->timerCallback();
    EXPECT_NEAR (pill->opacity, 0.92f, 1e-5f);
    for (int i = 0; i < 20; ++i)
        pill->timerCallback();
    EXPECT_NEAR (pill->opacity, 0.2f, 1e-5f);

    // A recording pill is fully opaque, painted so in its non-opaque window.
    EXPECT_FALSE (pill->isOpaque());
    startElsewhere();
    for (int i = 0; i < 5; ++i)
        pill->timerCallback();
    EXPECT_NEAR (pill->opacity, 1.0f, 1e-5f);
}

TEST_F (Pill, MicWarningShowsAtOnceWhenMutedAndAfterThreeSilentSeconds)
{
    auto pill = make();
    startElsewhere();
    pill->timerCallback();
    const int normal = pill->getWidth();
    EXPECT_FALSE (pill->micWarningShowing());

    engine->muted = true;
    pill->timerCallback();
    EXPECT_TRUE (pill->micWarningShowing());
    EXPECT_NE (pill->getWidth(), normal);

    engine->muted = false;
    engine->signal = false;
    pill->timerCallback();
    EXPECT_FALSE (pill->micWarningShowing());
    advance (2990);
    pill->timerCallback();
    EXPECT_FALSE (pill->micWarningShowing());
    advance (20);
    pill->timerCallback();
    EXPECT_TRUE (pill->micWarningShowing());
    engine->signal = true;
    engine->meter = 0.25f;
    pill->timerCallback();
    EXPECT_FALSE (pill->micWarningShowing());
    EXPECT_EQ (pill->getWidth(), normal);
    EXPECT_NEAR (pill->levels.back(), std::sqrt (0.25f) * 1.15f, 1e-5f);
}

TEST_F (Pill, MutingDuringTheSilenceWarningLaysThePillOutForTheOtherText)
{
    auto pill = make();
    const auto laidOut = [&pill] { return juce::roundToInt ((float) (pill->pillWidth() + 34) * pill->scale); };
    startElsewhere();
    engine->signal = false;
    pill->timerCallback();
    advance (3000);
    pill->timerCallback();
    ASSERT_TRUE (pill->micWarningShowing());
    const int silentWidth = pill->getWidth();
    EXPECT_EQ (silentWidth, laidOut());

    // "Mic is silent" becomes "Mic is off" while the warning stays up.
    engine->muted = true;
    pill->timerCallback();
    ASSERT_TRUE (pill->micWarningShowing());
    EXPECT_EQ (pill->getWidth(), laidOut());
    EXPECT_NE (pill->getWidth(), silentWidth);
}

TEST_F (Pill, TipsAfterRestingSwitchAtOnceAndGoBelowAPillAtTheTopOfTheScreen)
{
    auto pill = make ([] (FakeEngine& e)
    {
        FloatingRecorder::setMode (e.state, FloatingRecorder::alwaysShow);
        e.hotKey = juce::KeyPress (juce::KeyPress::F5Key);
    });
    pill->setTopLeftPosition (800, 600);
    const auto record = pill->recordButton.getTopLeft() + juce::Point<int> (20, 15);
    hover (*pill, record);
    ASSERT_EQ (pill->hoverZone, FloatingRecorder::recordZone);

    pill->updateTip (fakeNow + 449);
    EXPECT_TRUE (pill->tipText.isEmpty());
    pill->updateTip (fakeNow + 450);
    EXPECT_EQ (pill->tipText, "Start recording  (F5)");
    ASSERT_NE (pill->tipWindow(), nullptr);
    EXPECT_TRUE (pill->tipWindow()->isVisible());
    const auto tip = pill->tipWindow()->getBounds();
    EXPECT_EQ (tip.getBottom(), pill->getY() + 8 - 6);   // above the pill, 6 px away

    // Once a tip shows, the next zone's tip follows without a new wait.
    advance (500);
    hover (*pill, pill->tracksChip.getCentre());
    EXPECT_EQ (pill->tipZone, FloatingRecorder::tracksZone);
    EXPECT_EQ (pill->tipText, "Tracks per take: click for the next one (1-4)");

    // A press hides the tip; none shows again until the pointer reaches another zone.
    pill->mouseDown (eventAt (*pill, pill->tracksChip.getCentre()));
    EXPECT_FALSE (pill->tipWindow()->isVisible());
    advance (1000);
    pill->updateTip (fakeNow);
    EXPECT_FALSE (pill->tipWindow()->isVisible());

    // At the top of the screen the tip goes below the pill; no hot key, no suffix.
    engine->hotKey = {};
    pill->mouseExit (eventAt (*pill, {}));
    pill->setTopLeftPosition (800, 30);
    hover (*pill, record);
    advance (450);
    pill->updateTip (fakeNow);
    EXPECT_EQ (pill->tipText, "Start recording");
    EXPECT_EQ (pill->tipWindow()->getY(), 30 + 50 + 6);
    EXPECT_FALSE (pill->tipWindow()->hasKeyboardFocus (true));

    // Leaving the pill hides it.
    pill->mouseExit (eventAt (*pill, {}));
    EXPECT_FALSE (pill->tipWindow()->isVisible());
    EXPECT_EQ (pill->tipZone, 0);
}

namespace
{
// The main window's controls, full-screen on a 1366 x 768 screen with a 27-px panel (the
// program's layout at 1366 x 741): header and tabs, the preset row, the quick strip, the
// knobs with their value boxes, the voice tiles ("Remix" last, at the right), the footer
// buttons ("PK Effects" last) and the status bar.
const std::vector<Rect> fullScreenControls {
    { 129, 9, 40, 20 }, { 1192, 6, 28, 26 }, { 553, 108, 64, 26 }, { 944, 6, 68, 26 }, { 870, 6, 68, 26 },
    { 1162, 6, 28, 26 }, { 1296, 6, 28, 26 }, { 1232, 6, 28, 26 }, { 1264, 6, 28, 26 }, { 1328, 6, 28, 26 },
    { 1120, 6, 40, 26 }, { 1018, 6, 96, 26 }, { 1242, 48, 108, 24 }, { 1190, 48, 46, 24 }, { 8, 715, 22, 20 },
    { 1208, 715, 26, 20 }, { 1240, 715, 48, 20 }, { 30, 715, 122, 20 }, { 473, 108, 74, 26 }, { 629, 108, 24, 26 },
    { 779, 108, 24, 26 }, { 807, 108, 34, 26 }, { 657, 108, 118, 26 }, { 1034, 108, 24, 26 }, { 1202, 108, 24, 26 },
    { 1230, 108, 34, 26 }, { 666, 233, 34, 14 }, { 18, 613, 116, 19 }, { 18, 635, 116, 20 }, { 10, 671, 87, 28 },
    { 230, 671, 67, 28 }, { 97, 671, 40, 28 }, { 137, 671, 93, 28 }, { 307, 671, 86, 28 }, { 393, 671, 52, 28 },
    { 445, 671, 62, 28 }, { 1268, 671, 88, 28 }, { 1069, 671, 102, 28 }, { 1171, 671, 87, 28 }, { 1064, 108, 132, 26 },
    { 10, 154, 1346, 82 }, { 148, 613, 195, 42 }, { 349, 613, 195, 42 }, { 550, 613, 195, 42 }, { 751, 613, 195, 42 },
    { 952, 613, 195, 42 }, { 1153, 613, 195, 42 }, { 13, 250, 142, 339 }, { 155, 250, 142, 339 }, { 326, 250, 141, 339 },
    { 467, 250, 141, 339 }, { 608, 250, 141, 339 }, { 749, 250, 141, 339 }, { 919, 250, 144, 339 }, { 1063, 250, 144, 339 },
    { 1207, 250, 144, 339 }, { 55, 458, 58, 19 }, { 197, 458, 58, 19 }, { 367, 458, 58, 19 }, { 508, 458, 58, 19 },
    { 649, 458, 58, 19 }, { 790, 458, 58, 19 }, { 962, 458, 58, 19 }, { 1106, 458, 58, 19 }, { 1250, 458, 58, 19 },
    { 54, 108, 304, 26 }, { 48, 382, 72, 72 }, { 190, 382, 72, 72 }, { 360, 382, 72, 72 }, { 501, 382, 72, 72 },
    { 642, 382, 72, 72 }, { 783, 382, 72, 72 }, { 955, 382, 72, 72 }, { 1099, 382, 72, 72 }, { 1243, 382, 72, 72 },
};

juce::int64 coveredArea (Rect r, const std::vector<Rect>& controls)
{
    juce::int64 area = 0;
    for (const auto& c : controls)
        area += (juce::int64) c.getIntersection (r).getWidth() * c.getIntersection (r).getHeight();
    return area;
}
}

TEST (FloatingRecorderPlace, MovesToTheNearestPlaceClearOfTheControls)
{
    const Rect work (0, 0, 1366, 741);
    const Rect pill (1161, 593, 201, 58);   // the recording pill at its first-start corner on that screen
    ASSERT_GT (coveredArea (pill, { fullScreenControls[46] }), 0) << "the corner lies over the Remix tile";
    auto withCard = fullScreenControls;
    withCard.push_back ({ 160, 150, 1046, 560 });   // a dialog's card over the full-screen window
    const std::vector<Rect> twoWithAGap { { 0, 0, 1000, 150 }, { 1100, 0, 266, 150 } };
    const struct
    {
        const char* what;
        std::vector<Rect> controls;
        Rect area, start, expected;
    } cases[] = {
        { "no control", {}, work, pill, pill },
        { "controls away from the pill", { { 0, 0, 900, 741 }, { 0, 0, 1366, 500 } }, work, pill, pill },
        { "one button under it: just above the button", { { 1100, 630, 200, 30 } }, work, pill, pill.withY (630 - 58) },
        { "the full-screen main window: into the footer's gap left of Sing Karaoke, below the tiles", fullScreenControls,
          work, pill, { 868, 655, 201, 58 } },
        { "a dialog's card over it too: above the card, between the header's buttons and the preset row", withCard, work,
          pill, { 989, 50, 201, 58 } },
        { "no clear place: the least covered one, at the area's edge", twoWithAGap, { 0, 0, 1366, 150 },
          { 1156, 60, 206, 65 }, { 1000, 85, 206, 65 } },
        { "larger than the work area: it stays", { { 0, 0, 100, 100 } }, { 0, 0, 150, 50 }, { 10, 0, 201, 58 },
          { 10, 0, 201, 58 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = FloatingRecorder::clearOfButtons (c.start, c.area, c.controls);
        EXPECT_EQ (placed, c.expected) << placed.toString();
        if (c.start.getHeight() <= c.area.getHeight())
            EXPECT_TRUE (c.area.contains (placed)) << placed.toString();
    }

    // Wherever a clear place exists it is found: none of these leaves the pill over a control.
    for (const auto& controls : { fullScreenControls, withCard })
        EXPECT_EQ (coveredArea (FloatingRecorder::clearOfButtons (pill, work, controls), controls), 0);
}

TEST_F (Pill, ARecordingPillStandsClearOfTheMainWindowsFooterUntilTheUserMovesIt)
{
    displays = { { { 0, 0, 1366, 768 }, { 0, 0, 1366, 741 }, true } };
    // The voice tiles and the footer buttons of a centred 1039 x 672 main window, as one.
    const Rect footer (163 + 10, 35 + 578, 1029, 74);
    auto pill = make();
    pill->controlList = [footer] { return std::vector<Rect> { footer }; };
    // The first-start corner of this screen (the pill was made on the test's own display).
    pill->setTopLeftPosition (1366 - pill->getWidth() - 4, 741 - pill->getHeight() - 90);
    const int right = pill->getRight();
    ASSERT_TRUE (pill->getBounds().intersects (footer));

    startElsewhere();
    pill->timerCallback();
    ASSERT_TRUE (pill->isVisible());
    EXPECT_FALSE (pill->getBounds().intersects (footer)) << pill->getBounds().toString();
    EXPECT_EQ (pill->getRight(), right);
    EXPECT_TRUE (Rect (0, 0, 1366, 741).contains (pill->getBounds())) << pill->getBounds().toString();

    // The take ends: the saved view is laid out anew, still clear of the footer.
    recorder.stop();
    pill->timerCallback();
    ASSERT_EQ (pill->view, FloatingRecorder::savedView);
    EXPECT_FALSE (pill->getBounds().intersects (footer)) << pill->getBounds().toString();

    // Where the user drags it, it stays, over the footer too.
    pill->placedByUser = true;
    pill->setTopLeftPosition (1000, 650);
    startElsewhere();
    pill->timerCallback();
    EXPECT_EQ (pill->getY(), 650) << "its right edge stays as the recording view widens it; its height too";
    EXPECT_TRUE (pill->getBounds().intersects (footer)) << pill->getBounds().toString();
}
