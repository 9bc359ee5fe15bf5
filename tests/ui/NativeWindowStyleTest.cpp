// Window-manager hints, rounded corners, the front application and the tray icon, seen
// from a second X client: the properties, shapes and client messages the window
// manager, compositor or tray would get.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/NativeWindowStyle.h"
#include "ui/linux/DockTray.h"
#include "ui/linux/X11Session.h"
#include "X11TestServer.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <unistd.h>

namespace
{
void* handleOf (Window window) { return reinterpret_cast<void*> ((std::uintptr_t) window); }

bool contains (const std::vector<unsigned long>& values, unsigned long value)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

// A client message the window manager would get on the root window.
std::optional<XClientMessageEvent> messageTo (Display* display, const char* type, Window window, int timeoutMs = 15000)
{
    const auto messageType = x11test::atom (display, type);
    auto event = x11test::waitForEvent (display, [&] (const XEvent& e)
    {
        return e.type == ClientMessage && e.xclient.message_type == messageType && e.xclient.window == window;
    }, timeoutMs);
    if (! event)
        return std::nullopt;
    return event->xclient;
}

// A second client on a private X server that can stand in for a window manager, a
// compositor or a tray. The program's own connection is pointed at the same server.
class PrivateDesktop : public x11test::PrivateServerTest
{
protected:
    void SetUp() override
    {
        PrivateServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        root = DefaultRootWindow (display);
        NativeWindowStyle::forgetFrontApp();
    }

    void TearDown() override
    {
        NativeWindowStyle::forgetFrontApp();
        NativeWindowStyle::setDockReopenHandler ({});
        NativeWindowStyle::setDockMenuItem (nullptr, {});
        PrivateServerTest::TearDown();
    }

    // Announces an EWMH window manager and listens for the requests sent to it.
    void actAsWindowManager()
    {
        auto check = x11test::makeWindow (display, 1, 1, false);
        x11test::setLongs (display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { (long) check });
        x11test::setLongs (display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { (long) check });
        listenOnRoot();
    }

    void listenOnRoot()
    {
        XSelectInput (display, root, SubstructureNotifyMask);
        XSync (display, False);
    }

    // Takes the selection a compositor or tray holds for screen 0.
    void ownScreenSelection (const char* name)
    {
        auto owner = x11test::makeWindow (display, 1, 1, false);
        XSetSelectionOwner (display, x11test::atom (display, name), owner, CurrentTime);
        XSync (display, False);
    }

    void setActiveWindow (Window window)
    {
        x11test::setLongs (display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, { (long) window });
    }

    Window root = 0;
};

// The bounding shape's rectangles, for point tests.
struct Shape
{
    bool shaped = false;
    std::vector<XRectangle> rectangles;
    int width = 0, height = 0;

    bool covers (int x, int y) const
    {
        return std::any_of (rectangles.begin(), rectangles.end(), [&] (const XRectangle& r)
                            { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; });
    }
};

Shape shapeOf (Display* display, Window window)
{
    Shape shape;
    Bool bounding = False, clip = False;
    int bx, by, cx, cy;
    unsigned int bw, bh, cw, ch;
    XShapeQueryExtents (display, window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
    shape.shaped = bounding != False;
    shape.width = (int) bw;
    shape.height = (int) bh;
    int count = 0, ordering = 0;
    if (auto* rects = XShapeGetRectangles (display, window, ShapeBounding, &count, &ordering))
    {
        shape.rectangles.assign (rects, rects + count);
        XFree (rects);
    }
    return shape;
}

// The program sends its shape requests on a connection of its own, which the X server may
// serve after this one: the shape is read again until `arrived` takes it, or the wait ends.
template <typename Arrived>
Shape shapeWhen (Display* display, Window window, Arrived arrived)
{
    Shape shape;
    x11test::pumpUntil ([&]
    {
        XSync (display, False);
        shape = shapeOf (display, window);
        return arrived (shape);
    }, 5000);
    return shape;
}

bool isShaped (const Shape& shape) { return shape.shaped; }
bool isSquare (const Shape& shape) { return ! shape.shaped; }

void expectRoundedCorners (const Shape& shape, int width, int height)
{
    SCOPED_TRACE (testing::Message() << width << " x " << height);
    EXPECT_TRUE (shape.shaped);
    // The corner pixels are cut, the edges' middles and the centre are kept.
    for (auto [x, y] : { std::pair { 0, 0 }, { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 }, { 2, 2 } })
        EXPECT_FALSE (shape.covers (x, y)) << x << ", " << y;
    for (auto [x, y] : { std::pair { width / 2, 0 }, { width / 2, height - 1 }, { 0, height / 2 }, { width - 1, height / 2 },
                         { width / 2, height / 2 }, { 12, 12 }, { width - 13, height - 13 } })
        EXPECT_TRUE (shape.covers (x, y)) << x << ", " << y;
    // A radius of 12: the first row starts 9 pixels in.
    EXPECT_FALSE (shape.covers (8, 0));
    EXPECT_TRUE (shape.covers (9, 0));
    EXPECT_TRUE (shape.covers (width - 10, 0));
    EXPECT_FALSE (shape.covers (width - 9, 0));
}
}

TEST_F (PrivateDesktop, FloatingPanelAsksTheWindowManagerForAShownWindowAndSetsAHiddenOnesHints)
{
    actAsWindowManager();
    auto shown = x11test::makeWindow (display, 100, 80, true);
    NativeWindowStyle::makeFloatingPanel (handleOf (shown));

    auto above = messageTo (display, "_NET_WM_STATE", shown);
    ASSERT_TRUE (above);
    EXPECT_EQ (above->data.l[0], 1); // add
    EXPECT_EQ ((Atom) above->data.l[1], x11test::atom (display, "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ ((Atom) above->data.l[2], x11test::atom (display, "_NET_WM_STATE_STICKY"));
    auto skip = messageTo (display, "_NET_WM_STATE", shown);
    ASSERT_TRUE (skip);
    EXPECT_EQ (skip->data.l[0], 1);
    EXPECT_EQ ((Atom) skip->data.l[1], x11test::atom (display, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ ((Atom) skip->data.l[2], x11test::atom (display, "_NET_WM_STATE_SKIP_PAGER"));
    auto desktop = messageTo (display, "_NET_WM_DESKTOP", shown);
    ASSERT_TRUE (desktop);
    EXPECT_EQ ((unsigned long) desktop->data.l[0] & 0xFFFFFFFFul, 0xFFFFFFFFul);
    // The window manager owns a shown window's state; the program does not write it.
    EXPECT_TRUE (x11test::readLongs (display, shown, "_NET_WM_STATE").empty());

    auto hidden = x11test::makeWindow (display, 100, 80, false);
    NativeWindowStyle::makeFloatingPanel (handleOf (hidden));
    XSync (display, False);
    auto states = x11test::readLongs (display, hidden, "_NET_WM_STATE");
    EXPECT_TRUE (contains (states, x11test::atom (display, "_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE (contains (states, x11test::atom (display, "_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_FALSE (messageTo (display, "_NET_WM_STATE", hidden, 300)) << "a hidden window's hints go in its properties";
}

// A window picker reads the whole UTF-8 title from _NET_WM_NAME and groups by WM_CLASS;
// a window manager reads what it may offer from the Motif hints.
TEST_F (PrivateDesktop, WindowNamesAndMoveOnlyHintsReadBack)
{
    auto window = x11test::makeWindow (display, 100, 80, false);
    const char* title = "Zorva Livestream - \xc4\x90\xe1\xba\xa7u ra";
    NativeWindowStyle::setWindowNames (handleOf (window), title, "instance", "Class Name");
    XSync (display, False);

    const auto utf8 = x11test::atom (display, "UTF8_STRING");
    for (const char* property : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ (XGetWindowProperty (display, window, x11test::atom (display, property), 0, 256, False, AnyPropertyType,
                                       &type, &format, &count, &after, &data), Success) << property;
        ASSERT_NE (data, nullptr) << property;
        EXPECT_EQ (type, utf8) << property;
        EXPECT_EQ (format, 8) << property;
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (data), count), std::string (title)) << property;
        XFree (data);
    }
    XClassHint hint {};
    ASSERT_NE (XGetClassHint (display, window, &hint), 0);
    EXPECT_STREQ (hint.res_name, "instance");
    EXPECT_STREQ (hint.res_class, "Class Name");
    XFree (hint.res_name);
    XFree (hint.res_class);

    // Null and empty texts leave the names as they were.
    NativeWindowStyle::setWindowNames (handleOf (window), "", nullptr, "Other");
    XSync (display, False);
    ASSERT_NE (XGetClassHint (display, window, &hint), 0);
    EXPECT_STREQ (hint.res_class, "Class Name");
    XFree (hint.res_name);
    XFree (hint.res_class);

    NativeWindowStyle::allowOnlyMoving (handleOf (window));
    XSync (display, False);
    const auto motif = x11test::readLongs (display, window, "_MOTIF_WM_HINTS");
    ASSERT_EQ (motif.size(), 5u);
    EXPECT_EQ (motif[0], 3u);   // functions and decorations are given
    EXPECT_EQ (motif[1], 4u);   // move only: no minimise, maximise, resize or close
    EXPECT_EQ (motif[2], 0u);   // no decorations

    // A window that is gone is quietly left alone.
    XDestroyWindow (display, window);
    XSync (display, False);
    NativeWindowStyle::setWindowNames (handleOf (window), title, "instance", "Class Name");
    NativeWindowStyle::allowOnlyMoving (handleOf (window));
    NativeWindowStyle::setWindowNames (nullptr, title, "instance", "Class Name");
}

// Keeping a window above changes only that state: through the window manager for a
// shown window, in the property for a hidden one (its other states stay).
TEST_F (PrivateDesktop, KeepAboveAddsAndRemovesOnlyTheAboveState)
{
    actAsWindowManager();
    const auto above = x11test::atom (display, "_NET_WM_STATE_ABOVE");
    auto shown = x11test::makeWindow (display, 100, 80, true);
    for (bool keep : { true, false })
    {
        NativeWindowStyle::keepAbove (handleOf (shown), keep);
        auto request = messageTo (display, "_NET_WM_STATE", shown);
        ASSERT_TRUE (request) << keep;
        EXPECT_EQ (request->data.l[0], keep ? 1 : 0);
        EXPECT_EQ ((Atom) request->data.l[1], above);
        EXPECT_EQ (request->data.l[2], 0);
    }

    auto hidden = x11test::makeWindow (display, 100, 80, false);
    const auto sticky = x11test::atom (display, "_NET_WM_STATE_STICKY");
    x11test::setLongs (display, hidden, "_NET_WM_STATE", XA_ATOM, { (long) sticky });
    NativeWindowStyle::keepAbove (handleOf (hidden), true);
    NativeWindowStyle::keepAbove (handleOf (hidden), true);
    XSync (display, False);
    auto states = x11test::readLongs (display, hidden, "_NET_WM_STATE");
    EXPECT_EQ (std::count (states.begin(), states.end(), above), 1);
    EXPECT_TRUE (contains (states, sticky));
    NativeWindowStyle::keepAbove (handleOf (hidden), false);
    XSync (display, False);
    states = x11test::readLongs (display, hidden, "_NET_WM_STATE");
    EXPECT_FALSE (contains (states, above));
    EXPECT_TRUE (contains (states, sticky));
}

TEST_F (PrivateDesktop, RoundedCornersNeedACompositorAndFollowTheWindowSize)
{
    auto window = x11test::makeWindow (display, 200, 100, true);

    NativeWindowStyle::setRoundedCorners (handleOf (window), 12.0f);
    XSync (display, False);
    EXPECT_FALSE (shapeOf (display, window).shaped) << "without a compositor the corners stay square";

    ownScreenSelection ("_NET_WM_CM_S0");
    NativeWindowStyle::setRoundedCorners (handleOf (window), 12.0f);
    expectRoundedCorners (shapeWhen (display, window, isShaped), 200, 100);

    // Resized by someone else: the shape follows, on the message loop.
    XResizeWindow (display, window, 320, 180);
    XSync (display, False);
    EXPECT_TRUE (x11test::pumpUntil ([&] { XSync (display, False); return shapeOf (display, window).width == 320; }));
    expectRoundedCorners (shapeOf (display, window), 320, 180);

    // A radius of 0 gives the square window back.
    NativeWindowStyle::setRoundedCorners (handleOf (window), 0.0f);
    EXPECT_FALSE (shapeWhen (display, window, isSquare).shaped);

    // A window smaller than two radii gets the largest rounding that fits, and nothing fails.
    auto tiny = x11test::makeWindow (display, 10, 6, true);
    NativeWindowStyle::setRoundedCorners (handleOf (tiny), 12.0f);
    auto shape = shapeWhen (display, tiny, isShaped);
    EXPECT_TRUE (shape.covers (5, 3));
    EXPECT_FALSE (shape.covers (0, 0));
}

TEST_F (PrivateDesktop, WindowFunctionsIgnoreMissingWindows)
{
    ownScreenSelection ("_NET_WM_CM_S0");
    auto gone = x11test::makeWindow (display, 50, 50, true);
    XDestroyWindow (display, gone);
    XSync (display, False);

    for (void* view : { static_cast<void*> (nullptr), handleOf (gone) })
    {
        EXPECT_FALSE (NativeWindowStyle::minimiseFrameless (view));
        NativeWindowStyle::makeFloatingPanel (view);
        NativeWindowStyle::setRoundedCorners (view, 12.0f);
    }
    // The connection survived the requests about a window that is gone.
    auto window = x11test::makeWindow (display, 50, 50, false);
    NativeWindowStyle::makeFloatingPanel (handleOf (window));
    XSync (display, False);
    EXPECT_FALSE (x11test::readLongs (display, window, "_NET_WM_STATE").empty());
}

TEST_F (PrivateDesktop, FrontAppIsRememberedRestoredAndForgotten)
{
    listenOnRoot();
    // The window named by the next activation request; requests arrive in the order
    // they were sent, so an earlier stray one would show up here.
    auto nextActivation = [&]() -> Window
    {
        const auto type = x11test::atom (display, "_NET_ACTIVE_WINDOW");
        auto event = x11test::waitForEvent (display, [&] (const XEvent& e)
                                            { return e.type == ClientMessage && e.xclient.message_type == type; });
        if (! event)
            return 0;
        EXPECT_EQ (event->xclient.data.l[0], 2);
        return event->xclient.window;
    };
    auto rememberActive = [&] (Window window)
    {
        setActiveWindow (window);
        NativeWindowStyle::rememberFrontApp();
    };

    auto other = x11test::makeWindow (display, 100, 100, true);
    auto ours = x11test::makeWindow (display, 100, 100, true);
    x11test::setLongs (display, ours, "_NET_WM_PID", XA_CARDINAL, { (long) getpid() });

    // Without _NET_ACTIVE_WINDOW there is nothing to remember or restore.
    NativeWindowStyle::rememberFrontApp();
    NativeWindowStyle::restoreFrontApp();

    // Another application was active, then this one, then none: the other one is kept,
    // and stays remembered after a restore.
    rememberActive (other);
    rememberActive (ours);
    rememberActive (0);
    NativeWindowStyle::restoreFrontApp();
    EXPECT_EQ (nextActivation(), other);
    NativeWindowStyle::restoreFrontApp();
    EXPECT_EQ (nextActivation(), other);

    // Forgotten: restoring sends nothing.
    NativeWindowStyle::forgetFrontApp();
    NativeWindowStyle::restoreFrontApp();
    auto marker = x11test::makeWindow (display, 10, 10, true);
    rememberActive (marker);
    NativeWindowStyle::restoreFrontApp();
    EXPECT_EQ (nextActivation(), marker);

    // The remembered window closed: restoring forgets it and sends nothing, even once
    // another window is active.
    auto closing = x11test::makeWindow (display, 10, 10, true);
    rememberActive (closing);
    XDestroyWindow (display, closing);
    XSync (display, False);
    NativeWindowStyle::restoreFrontApp();
    setActiveWindow (other);
    NativeWindowStyle::restoreFrontApp();
    marker = x11test::makeWindow (display, 10, 10, true);
    rememberActive (marker);
    NativeWindowStyle::restoreFrontApp();
    EXPECT_EQ (nextActivation(), marker);
}

TEST_F (PrivateDesktop, TrayIconCarriesTheDockHooksWhereATrayRuns)
{
    int reopened = 0, menuRuns = 0;
    const char* title = "Mở cửa sổ đầy đủ";

    // No tray: the hooks are kept, no icon appears, nothing fails.
    NativeWindowStyle::setDockReopenHandler ([&] { ++reopened; });
    EXPECT_EQ (docktray::icon(), nullptr);

    ownScreenSelection ("_NET_SYSTEM_TRAY_S0");
    NativeWindowStyle::setDockMenuItem (title, [&] { ++menuRuns; });
    ASSERT_NE (docktray::icon(), nullptr);

    docktray::handleClick (false);
    EXPECT_TRUE (x11test::pumpUntil ([&] { return reopened == 1; }));

    auto menu = docktray::menu();
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, juce::String::fromUTF8 (title));
    items.getItem().action();
    EXPECT_TRUE (x11test::pumpUntil ([&] { return menuRuns == 1; }));

    // Removing the menu item keeps the icon for the reopen handler.
    NativeWindowStyle::setDockMenuItem (nullptr, {});
    EXPECT_EQ (docktray::menu().getNumItems(), 0);
    ASSERT_NE (docktray::icon(), nullptr);

    // The reopen handler may remove the hooks itself (the main window going away).
    NativeWindowStyle::setDockReopenHandler ([&] { ++reopened; NativeWindowStyle::setDockReopenHandler ({}); });
    docktray::handleClick (false);
    EXPECT_TRUE (x11test::pumpUntil ([&] { return reopened == 2 && docktray::icon() == nullptr; }));

    // No hooks: no icon, and a late click does nothing.
    docktray::handleClick (false);
    docktray::handleClick (true);
    x11test::pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (reopened, 2);
    EXPECT_EQ (menuRuns, 1);
}

// The hints on a real JUCE window, on the display the test command gave.
class JuceWindowHints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! x11test::sharedDisplayAvailable())
            GTEST_SKIP() << "no X display";
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        if (x11session::windowManagerRunning (display))
            GTEST_SKIP() << "a window manager runs on this display; the hints are read back on a bare X server";
        x11session::setDisplayNameForTests ({});
        window.setBounds (100, 100, 240, 160);
        window.addToDesktop (0);
        window.setVisible (true);
        x11test::pumpUntil ([] { return false; }, 50);
        ASSERT_NE (window.getPeer(), nullptr);
        handle = window.getPeer()->getNativeHandle();
        id = (Window) reinterpret_cast<std::uintptr_t> (handle);
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    juce::Component window;
    Display* display = nullptr;
    void* handle = nullptr;
    Window id = 0;
};

TEST_F (JuceWindowHints, FloatingPanelSetsTheStatesAndKeepsEarlierOnes)
{
    const auto earlier = x11test::atom (display, "_NET_WM_STATE_DEMANDS_ATTENTION");
    auto before = x11test::readLongs (display, id, "_NET_WM_STATE");
    before.push_back (earlier);
    std::vector<long> items (before.begin(), before.end());
    x11test::setLongs (display, id, "_NET_WM_STATE", XA_ATOM, items);

    NativeWindowStyle::makeFloatingPanel (handle);
    NativeWindowStyle::makeFloatingPanel (handle);
    XSync (display, False);

    auto states = x11test::readLongs (display, id, "_NET_WM_STATE");
    for (auto* name : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_DEMANDS_ATTENTION" })
        EXPECT_EQ (std::count (states.begin(), states.end(), x11test::atom (display, name)), 1) << name;
    auto desktop = x11test::readLongs (display, id, "_NET_WM_DESKTOP");
    ASSERT_EQ (desktop.size(), 1u);
    EXPECT_EQ (desktop[0] & 0xFFFFFFFFul, 0xFFFFFFFFul);
}

TEST_F (JuceWindowHints, MinimiseAsksTheWindowManagerToIconifyTheWindow)
{
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);

    EXPECT_TRUE (NativeWindowStyle::minimiseFrameless (handle));
    auto request = messageTo (display, "WM_CHANGE_STATE", id);
    ASSERT_TRUE (request);
    EXPECT_EQ (request->data.l[0], IconicState);
}

TEST_F (PrivateDesktop, ActivateAsksAWindowManagerAndIsQuietWithoutOne)
{
    listenOnRoot();
    auto window = x11test::makeWindow (display, 100, 80, true);

    NativeWindowStyle::activate (handleOf (window));
    EXPECT_FALSE (messageTo (display, "_NET_ACTIVE_WINDOW", window, 300)) << "no window manager, no request";

    actAsWindowManager();
    NativeWindowStyle::activate (handleOf (window));
    auto request = messageTo (display, "_NET_ACTIVE_WINDOW", window);
    ASSERT_TRUE (request);
    EXPECT_EQ (request->data.l[0], 2) << "a request made for the user";

    for (void* view : { static_cast<void*> (nullptr), handleOf (12345) })
        NativeWindowStyle::activate (view);
}

TEST_F (PrivateDesktop, ACompositingManagerIsFoundByItsSelectionAtEachAsk)
{
    NativeWindowStyle::setCompositingManagerForTests (std::nullopt);
    EXPECT_FALSE (NativeWindowStyle::hasCompositingManager());

    // One starts: its window owns the selection of screen 0.
    auto manager = x11test::makeWindow (display, 1, 1, false);
    XSetSelectionOwner (display, x11test::atom (display, "_NET_WM_CM_S0"), manager, CurrentTime);
    XSync (display, False);
    EXPECT_TRUE (NativeWindowStyle::hasCompositingManager());

    // Tests may fix the answer.
    NativeWindowStyle::setCompositingManagerForTests (false);
    EXPECT_FALSE (NativeWindowStyle::hasCompositingManager());
    NativeWindowStyle::setCompositingManagerForTests (std::nullopt);

    // It stops: its window goes, and with it the selection.
    XDestroyWindow (display, manager);
    XSync (display, False);
    EXPECT_FALSE (NativeWindowStyle::hasCompositingManager());
}
