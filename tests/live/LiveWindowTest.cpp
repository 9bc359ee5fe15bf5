// The detached Livestream window on displays of the test's own: where it opens for saved,
// lost and missing bounds, the double-click maximise toggle, which presses drag, the
// bounds it reports, its buttons' hover and tips, and the page it leaves alive.
#include <gtest/gtest.h>
#include "live/views/LiveWindow.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/WindowTestKit.h"
#include "KitFixtures.h"

namespace
{
// Total and work area are given apart, so a test can leave room for a task bar or a top panel.
// Scale 1.0 keeps logical and physical pixels equal, so the expected rectangles can be read
// straight off the numbers.
juce::Displays::Display display (juce::Rectangle<int> total, juce::Rectangle<int> user, bool main)
{
    juce::Displays::Display d;
    d.totalArea = total;
    d.userArea = user;
    d.isMain = main;
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}

// The rig owns the page and lends it to the window, as the window's owner must. Tests set screens
// first, then call open() or make(), act through the peer helpers, and read back the window's
// fields and what the callbacks stored in reported, showMain and docks.
struct WindowRig : ::testing::Test
{
    // Declared before the window because the window is built on a reference to it and must be gone
    // first.
    ModernLookAndFeel lookAndFeel;
    bool pageDeleted = false;
    std::unique_ptr<windowtestkit::Watched> page = std::make_unique<windowtestkit::Watched> (pageDeleted, 300, 200);
    // The default screen keeps 40 px at the bottom out of the work area, so a maximised window is
    // 1920 x 1040, not 1080 high.
    juce::Array<juce::Displays::Display> screens { display ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, true) };
    std::unique_ptr<zvlive::LiveWindow> window;
    std::vector<juce::Rectangle<int>> reported;
    int showMain = 0, docks = 0;

    void TearDown() override
    {
        // The callbacks write into reported and the counters, which are declared after the window
        // and would be destroyed before it. Resetting here ends the window while they still exist.
        window.reset();
        windowtestkit::settle();
    }

    // Builds the window with its callbacks but does not open it, for tests of what happens before
    // it is on the desktop.
    zvlive::LiveWindow& make()
    {
        window = std::make_unique<zvlive::LiveWindow> (lookAndFeel);
        // Reads screens at each call, so a change made to the array after make() is what the
        // window sees.
        window->displays = [this] { return screens; };
        window->onBoundsChanged = [this] (juce::Rectangle<int> r) { reported.push_back (r); };
        window->onShowMain = [this] { ++showMain; };
        window->onDock = [this] { ++docks; };
        return *window;
    }

    // Each call makes a new window in place of the last. To open the same window again, call its
    // own open() as the second-open test does.
    zvlive::LiveWindow& open (juce::Rectangle<int> saved, juce::Component* mainWindow = nullptr)
    {
        make().open (*page, saved, mainWindow);
        windowtestkit::settle();
        return *window;
    }

    // Presses go through the window's peer, as the display's do: each press of a
    // double-click reaches mouseDown first. A window on the desktop is dragged by where the
    // pointer is on the screen, so the pointer goes there too.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
    void peerMouse (juce::Point<int> at, bool down)
    {
        // Events lie 30 ms apart, so the two presses of a double-click are 60 ms apart and count
        // as one gesture.
        eventTime += 30;
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                             juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             eventTime);
    }
    void doubleClick (juce::Point<int> at)
    {
        eventTime += 1000;   // not taken with the clicks before
        for (int i = 0; i < 2; ++i)
        {
            peerMouse (at, true);
            peerMouse (at, false);
        }
        windowtestkit::settle (10);
    }
    // From and to are points in the window as it stands before the drag. Dragging (300, 20) to
    // (340, 45) with the window at (300, 200) takes the pointer from screen (600, 220) to (640,
    // 245).
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        eventTime += 1000;
        // Fixed in screen terms before the press, because the window's own coordinates shift as
        // soon as it follows the pointer.
        const auto end = window->localPointToGlobal (to);
        pointerTo (window->localPointToGlobal (from));
        peerMouse (from, true);
        pointerTo (end);
        eventTime += 30;
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to.toFloat(),
                                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             eventTime);
        // The window may have moved by now, so the end is converted back. In the example above it
        // stands at (340, 225) and the release is at (300, 20) again, the spot it was held by.
        peerMouse (window->getLocalPoint (nullptr, end), false);
        windowtestkit::settle (10);
    }
    static void pointerTo (juce::Point<int> screen)
    {
        juce::Desktop::setMousePosition (screen);
        // Moving the pointer goes through the window system and may take effect later, so this
        // waits until the desktop reports the new place.
        windowtestkit::settleUntil ([screen] { return juce::Desktop::getMousePosition() == screen; });
    }
};
}

TEST_F (WindowRig, ItOpensAtSavedBoundsOnADisplayElseNextToTheMainWindow)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::Displays::Display> screens;
        juce::String saved;
        juce::Rectangle<int> mainWindow;   // empty: none
        juce::Rectangle<int> expected;
    };
    const auto big = display ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, true);
    // Lies right of the first display, so x from 1920 on is on screen only in the cases that list
    // it.
    const auto second = display ({ 1920, 0, 1280, 800 }, { 1920, 0, 1280, 760 }, false);
    const auto small = display ({ 0, 0, 1024, 768 }, { 0, 0, 1024, 700 }, true);
    // The default size is 1240 x 820. Centred in 1920 x 1040 it starts at (340, 110). In the 1024
    // x 700 work area it shrinks by a 20 px margin on each side to 984 x 660. With no display it
    // is centred on the origin, hence (-620, -410). Beside a main window centred at (500, 400),
    // plain centring would give (-120, -10), and the expected place is that held inside the work
    // area.
    const Case cases[] = {
        { "too small, raised in place", { big }, "300 200 500 400", {}, { 300, 200, 760, 600 } },
        { "kept as saved", { big, second }, "2000 40 1100 700", {}, { 2000, 40, 1100, 700 } },
        { "on a display no longer there: beside the main window", { big }, "2400 100 900 700", { 100, 100, 800, 600 }, { 0, 0, 1240, 820 } },
        { "unreadable: the main display's centre", { big }, "not bounds", {}, { 340, 110, 1240, 820 } },
        { "empty: the main display's centre", { big }, "", {}, { 340, 110, 1240, 820 } },
        { "a small work area", { small }, "", {}, { 20, 20, 984, 660 } },
        { "the main window on the second display", { big, second }, "", { 2000, 100, 800, 500 }, { 1920, 0, 1240, 720 } },
        { "no display at all", {}, "300 200 500 400", {}, { -620, -410, 1240, 820 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        screens = c.screens;
        std::unique_ptr<windowtestkit::TestWindow> main;
        if (! c.mainWindow.isEmpty())
            main = std::make_unique<windowtestkit::TestWindow> (c.mainWindow);
        // Text without numbers parses to an empty rectangle, so the unreadable and the empty case
        // reach the window alike.
        auto& w = open (juce::Rectangle<int>::fromString (c.saved), main.get());
        EXPECT_EQ (w.getScreenBounds(), c.expected);
        EXPECT_TRUE (w.isOnDesktop() && w.isVisible());
        EXPECT_EQ (page->getParentComponent(), &w);
        // The page gets what is left inside a 38 px header and a 1 px border at the left, right
        // and bottom: height less 38 + 1.
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 38, c.expected.getWidth() - 2, c.expected.getHeight() - 39));
        // Stops here if nothing was reported, since back() on an empty vector is undefined.
        ASSERT_FALSE (reported.empty());
        EXPECT_EQ (reported.back(), c.expected);
        // The window goes before the next case so that the page is free again, and the list is
        // emptied so that no case passes on an earlier one's report.
        window.reset();
        reported.clear();
    }
}

TEST_F (WindowRig, ASecondOpenKeepsItsPlaceAndTakesThePageBack)
{
    auto& w = open ({ 200, 150, 900, 700 });
    w.setTopLeftPosition (260, 180);
    w.removeChildComponent (page.get());
    w.setVisible (false);
    page->setBounds (0, 0, 1240, 776);   // where the main window had it
    // The bounds passed here differ from the current ones on purpose: a window that has its place
    // must ignore them.
    w.open (*page, { 10, 10, 800, 600 }, nullptr);
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 38, 898, 661)) << "laid out again in the window";
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (260, 180, 900, 700));
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (page->getParentComponent(), &w);
    // The last child is the front one. Adding the page again could put it over the resizer, and
    // the edges would then no longer take the mouse.
    EXPECT_EQ (w.getIndexOfChildComponent (&w.resizer), w.getNumChildComponents() - 1) << "the edges stay above the page";
}

TEST_F (WindowRig, DoubleClickOnTheHeaderMaximisesAndRestoresAndADragForgetsIt)
{
    // Its work area starts 24 px down, so a toggle that used the total area or the main display
    // would give another rectangle.
    screens.add (display ({ 1920, 0, 1280, 800 }, { 1920, 24, 1280, 776 }, false));
    auto& w = open ({ 2000, 100, 900, 650 });
    doubleClick ({ 300, 20 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (1920, 24, 1280, 776)) << "the work area of the display it is on";
    doubleClick ({ 300, 20 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (2000, 100, 900, 650));
    // Empty restore bounds stand for "not maximised", so the next double-click maximises again.
    EXPECT_TRUE (w.restoreBounds.isEmpty());

    // On the main display (the one the X server has, which the drag keeps the window on).
    const juce::Rectangle<int> placed (100, 100, 900, 650);
    w.setBounds (placed);
    // Below the header band and on its buttons a double-click does nothing.
    for (const auto at : { juce::Point<int> (300, 38), juce::Point<int> (300, 300), w.showMainArea.getCentre(), w.dockArea.getCentre() })
    {
        // The header covers rows 0 to 37, so y 38 is the first row of the page.
        doubleClick (at);
        EXPECT_EQ (w.getScreenBounds(), placed) << at.toString();
    }

    doubleClick ({ 300, 20 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (0, 0, 1920, 1040));
    // The pointer travels by (-40, 30), so the window goes from (0, 0) to (-40, 30) and keeps its
    // maximised size.
    drag ({ 300, 20 }, { 260, 50 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (-40, 30, 1920, 1040)) << "moved by the drag";
    doubleClick ({ 300, 20 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (0, 0, 1920, 1040)) << "maximised again, not restored";
    doubleClick ({ 300, 20 });
    EXPECT_EQ (w.getScreenBounds(), juce::Rectangle<int> (-40, 30, 1920, 1040));
}

TEST_F (WindowRig, OnlyTheHeaderOutsideItsButtonsDragsTheWindow)
{
    auto& w = open ({ 300, 200, 900, 700 });
    const auto placed = w.getScreenBounds();

    // The release comes 80 px right and 60 px below, outside the button, and the callback still
    // has to run exactly once.
    drag (w.showMainArea.getCentre(), w.showMainArea.getCentre() + juce::Point<int> (80, 60));
    EXPECT_EQ (showMain, 1);
    drag (w.dockArea.getCentre(), w.dockArea.getCentre() + juce::Point<int> (80, 60));
    EXPECT_EQ (docks, 1);
    drag ({ 300, 120 }, { 380, 180 });
    EXPECT_EQ (w.getScreenBounds(), placed) << "neither the buttons nor a press below the header move it";
    EXPECT_EQ (showMain + docks, 2);

    // Drops the reports from opening, so what is left comes from the drag.
    reported.clear();
    drag ({ 300, 20 }, { 340, 45 });
    EXPECT_EQ (w.getScreenBounds(), placed + juce::Point<int> (40, 25));
    ASSERT_FALSE (reported.empty());
    EXPECT_EQ (reported.back(), w.getScreenBounds()) << "screen bounds, at every move";
    EXPECT_FALSE (w.dragging);

    // The window manager's close docks, as the dock button does.
    w.userTriedToCloseWindow();
    EXPECT_EQ (docks, 2);
}

TEST_F (WindowRig, BoundsAreReportedOnlyWhileOnTheDesktop)
{
    auto& w = make();
    // The callback is already set here, so an empty list means the window held the reports back,
    // not that nobody listened.
    w.setBounds (10, 10, 900, 700);
    w.setTopLeftPosition (40, 40);
    EXPECT_TRUE (reported.empty());

    w.open (*page, { 100, 120, 900, 700 }, nullptr);
    reported.clear();
    w.setTopLeftPosition (150, 160);
    // One change gives one report, already there when the call returns: no messages are pumped in
    // between.
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], juce::Rectangle<int> (150, 160, 900, 700));
    w.setSize (1000, 720);
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported[1], juce::Rectangle<int> (150, 160, 1000, 720));
    // Laid out from the right edge: 1000 - 8 - 28 = 964 for the dock button, then 964 - 8 - 28 =
    // 928. A height of 26 from y 6 centres them in the 38 px header.
    EXPECT_EQ (w.showMainArea, juce::Rectangle<int> (928, 6, 28, 26));
    EXPECT_EQ (w.dockArea, juce::Rectangle<int> (964, 6, 28, 26));
}

TEST_F (WindowRig, TheButtonsHoverAndTellWhatTheyDo)
{
    auto& w = open ({ 200, 150, 900, 700 });
    struct Case
    {
        juce::Point<int> at;
        int hover;
        const char* tip;
    };
    // Hover is 0 over the show-main button, 1 over the dock button and -1 elsewhere. The last
    // point is 2 px inside the dock button's corner, so the whole area counts, not just its
    // middle.
    const Case cases[] = {
        { w.showMainArea.getCentre(), 0, "Show the Zorva main window" },
        { w.dockArea.getCentre(), 1, "Put Livestream back in the main window (keeps streaming)" },
        { { 300, 20 }, -1, "" },
        { w.dockArea.getTopLeft() + juce::Point<int> (2, 2), 1, "Put Livestream back in the main window (keeps streaming)" },
    };
    for (const auto& c : cases)
    {
        // The real pointer is moved as well as the event sent, so both agree whichever of them the
        // window looks at.
        pointerTo (w.localPointToGlobal (c.at));
        w.mouseMove (kittest::mouseAt (w, c.at));
        EXPECT_EQ (w.hover, c.hover) << c.at.toString();
        EXPECT_EQ (w.getTooltip(), juce::String (c.tip)) << c.at.toString();
    }
    // The last case left hover at 1, so -1 afterwards can only come from the exit.
    w.mouseExit (kittest::mouseAt (w, { 300, 300 }));
    EXPECT_EQ (w.hover, -1);
}

TEST_F (WindowRig, ThePageOutlivesTheWindow)
{
    open ({ 200, 150, 900, 700 });
    ASSERT_EQ (page->getParentComponent(), window.get());
    window.reset();
    EXPECT_FALSE (pageDeleted);
    // A cleared parent shows the page was let go properly and can be added to another component.
    EXPECT_EQ (page->getParentComponent(), nullptr);
}
