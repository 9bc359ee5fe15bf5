// The output window on an X server of the test's own (1920 x 1080), seen from a second
// client as a window picker or a capture tool sees it: its names, its size in each
// orientation, the picture it shows, a drag and the spot it comes back to, and a message
// thread that is busy while frames keep coming.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "camera/Scene.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/PixelBuffer.h"
#include "core/SharedSettings.h"
#include "ui/I18n.h"
#include "OwnDisplay.h"
#include "support/TestHome.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace zvcam;

TEST (OutputWindowSize, FollowsTheOrientationTheScaleAndTheUserArea)
{
    struct Case { Orientation orientation; double scale; juce::Rectangle<int> area; juce::Point<int> size; };
    const Case cases[] = {
        // Full HD at scale 1: both would take more than 95 %, so both come to 90 %.
        { Orientation::landscape, 1.0, { 1920, 1080 }, { 1728, 972 } },
        { Orientation::portrait, 1.0, { 1920, 1080 }, { 547, 972 } },   // 546.75
        // Scale 2 on 1440 x 900 points: landscape fits as it is; portrait's 960 is over 855.
        { Orientation::landscape, 2.0, { 1440, 900 }, { 960, 540 } },
        { Orientation::portrait, 2.0, { 1440, 900 }, { 456, 810 } },    // 455.625
        // A large display takes the whole picture.
        { Orientation::portrait, 1.0, { 0, 0, 3840, 2160 }, { 1080, 1920 } },
        { Orientation::landscape, 1.0, { 100, 50, 3840, 2160 }, { 1920, 1080 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CaptureWindowMac::sizeFor (c.orientation, c.scale, c.area), c.size)
            << (int) c.orientation << " at " << c.scale << " on " << c.area.toString();
}

TEST (OutputWindowPlace, OpensWhereItCoversNoneOfTheProgramsWindowsControls)
{
    const juce::Rectangle<int> area (0, 0, 1920, 1080), laptop (0, 0, 1366, 741);
    const juce::Rectangle<int> secondScreen (1920, 0, 1920, 1080), smallScreen (-1024, 0, 1024, 700);
    struct Case
    {
        const char* what;
        juce::Point<int> size;
        juce::Rectangle<int> main;
        juce::Array<juce::Rectangle<int>> others;
        juce::Rectangle<int> place, inside;
        juce::Rectangle<int> screen = { 0, 0, 1920, 1080 };
        juce::Point<int> movedTo = { -1, -1 };   // where the program's window goes; -1: it stays
        bool overTheWindow = false;              // only where nothing else is left
        juce::Rectangle<int> preview = {};       // the program's preview of the output
        juce::Rectangle<int> room = {};          // the free room around it
    };
    const Case cases[] = {
        { "room on the right", { 547, 972 }, { 100, 40, 1200, 800 }, { secondScreen }, { 1312, 40, 547, 972 }, area },
        { "room on the left only", { 547, 972 }, { 700, 60, 1200, 800 }, {}, { 141, 60, 547, 972 }, area },
        { "a low main window: the top edges align, the bottom stays on screen", { 547, 972 }, { 100, 500, 800, 500 }, {}, { 912, 108, 547, 972 }, area },
        { "no program window: centred", { 547, 972 }, {}, {}, { 687, 54, 547, 972 }, area },
        { "no room either side: centred on the other screen", { 547, 972 }, { 300, 40, 1400, 800 }, { secondScreen }, { 2607, 54, 547, 972 }, secondScreen },
        { "the other screen that fits wins over a small one", { 547, 972 }, { 300, 40, 1400, 800 }, { smallScreen, secondScreen }, { 2607, 54, 547, 972 }, secondScreen },
        { "a full-size main window in the middle: it moves left and both fit side by side", { 547, 972 }, { 340, 100, 1240, 820 }, {},
          { 1373, 100, 547, 972 }, area, area, { 121, 100 } },
        { "the other screen that fits wins over moving the main window", { 547, 972 }, { 340, 100, 1240, 820 }, { secondScreen },
          { 2607, 54, 547, 972 }, secondScreen },
        { "only a small other screen: made smaller to fit it", { 547, 972 }, { 300, 40, 1400, 800 }, { smallScreen }, { -709, 0, 394, 700 }, smallScreen },
        { "one screen: the empty strip at the left, made smaller", { 547, 972 }, { 300, 40, 1400, 800 }, {}, { 0, 40, 288, 512 }, area },
        { "one screen, a lower main window", { 547, 972 }, { 300, 500, 1400, 500 }, {}, { 0, 500, 288, 512 }, area },
        { "landscape: the strip below the window", { 1728, 972 }, { 200, 20, 1500, 640 }, {}, { 975, 672, 725, 408 }, area },
        { "a 768-line screen: the strip beside the window, inside the screen", { 389, 691 }, { 0, 0, 1039, 672 }, {},
          { 1051, 0, 315, 560 }, laptop, laptop },
        { "a maximised window: below its header at the right edge", { 547, 972 }, { 0, 0, 1920, 1080 }, {},
          { 1373, 80, 547, 972 }, area, area, { -1, -1 }, true },
        { "a maximised window on a 768-line screen: over the page's preview, made smaller", { 375, 667 }, { 0, 0, 1366, 741 }, {},
          { 1160, 80, 112, 199 }, { 1076, 80, 280, 199 }, laptop, { -1, -1 }, true, { 1076, 80, 280, 199 } },
        { "a preview partly off the screen: over its part on the screen", { 375, 667 }, { 0, 0, 1366, 741 }, {},
          { 1182, 600, 79, 141 }, { 1076, 600, 290, 141 }, laptop, { -1, -1 }, true, { 1076, 600, 320, 400 } },
        { "room beside the window wins over the preview", { 389, 691 }, { 0, 0, 1039, 672 }, {},
          { 1051, 0, 315, 560 }, laptop, laptop, { -1, -1 }, false, { 700, 80, 280, 199 } },
        { "free room above and below the preview: larger, over the preview, inside the room", { 375, 667 }, { 0, 0, 1366, 741 }, {},
          { 1141, 116, 151, 268 }, { 1076, 116, 280, 268 }, laptop, { -1, -1 }, true, { 1076, 128, 280, 199 }, { 1076, 116, 280, 268 } },
        { "a room that does not hold the preview is not used", { 375, 667 }, { 0, 0, 1366, 741 }, {},
          { 1160, 80, 112, 199 }, { 1076, 80, 280, 199 }, laptop, { -1, -1 }, true, { 1076, 80, 280, 199 }, { 0, 300, 1366, 400 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = CaptureWindowMac::placeBeside (c.size, c.main, c.screen, c.others, c.preview, c.room);
        EXPECT_EQ (placed.window, c.place);
        EXPECT_TRUE (c.inside.contains (placed.window)) << placed.window.toString();
        EXPECT_EQ (placed.movesProgram, c.movedTo.x >= 0);
        const auto main = placed.movesProgram ? c.main.withPosition (placed.programTopLeft) : c.main;
        if (placed.movesProgram)
        {
            EXPECT_EQ (placed.programTopLeft, c.movedTo);
            EXPECT_TRUE (c.screen.contains (main)) << "the program's window stays on the screen";
        }
        // Never over the header of the program's window, and over none of it while any
        // other place is left.
        EXPECT_FALSE (placed.window.intersects (main.withHeight (CaptureWindowMac::programHeaderHeight)));
        EXPECT_EQ (placed.window.intersects (main), c.overTheWindow) << placed.window.toString();
    }
}

TEST (OutputWindowPlace, ThePreviewsRoomIsItsColumnClearOfControls)
{
    // The Go live screen below a full-screen main window's header on a 1366 x 768 screen:
    // the preview at the right column's top, the page header's chips and window button
    // above it, the live-app picker below it, the sync card's switch to its left.
    const juce::Rectangle<int> preview (1076, 128, 280, 199), page (0, 74, 1366, 694);
    const std::vector<juce::Rectangle<int>> goLive { { 1161, 84, 155, 24 }, { 1326, 82, 30, 28 }, { 1010, 255, 40, 24 },
                                                      { 1093, 390, 95, 24 }, { 1190, 390, 53, 24 }, { 1245, 390, 94, 24 } };
    const struct
    {
        const char* what;
        juce::Rectangle<int> preview;
        std::vector<juce::Rectangle<int>> controls;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "the Go live screen: from below the header's controls to above the app picker", preview, goLive, { 1076, 116, 280, 268 } },
        { "no control: the window's whole height", preview, {}, { 1076, 74, 280, 694 } },
        { "a control across the preview: the preview alone", preview, { { 1300, 200, 40, 24 } }, preview },
        { "controls touching the preview: no room but the preview", preview, { { 1076, 100, 50, 28 }, { 1200, 327, 50, 20 } },
          preview },
        { "no preview", {}, goLive, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto room = CaptureWindowMac::previewRoom (c.preview, page, c.controls);
        EXPECT_EQ (room, c.expected) << room.toString();
        // Beyond the preview itself, the room covers no control.
        for (const auto& control : c.controls)
            if (! control.intersects (c.preview))
                EXPECT_FALSE (room.intersects (control)) << control.toString();
    }
}

namespace
{
// One laptop display: 1366 x 768 with a 27-px panel.
const juce::Array<CaptureWindowMac::Screen> laptopScreen { { { 0, 0, 1366, 768 }, { 0, 0, 1366, 741 } } };
const juce::Point<int> laptopPortrait { 389, 691 };
const juce::Rectangle<int> laptopMain { 0, 0, 1039, 672 };

// Opens, closes and opens the window again `times` times as the program does: the place
// is kept through its settings text, and the server reports the window `offset` away
// from where it was put (a window manager's frame).
std::vector<juce::Rectangle<int>> reopened (int times, juce::Point<int> offset, juce::Rectangle<int> main)
{
    std::vector<juce::Rectangle<int>> shown;
    std::optional<CaptureWindowMac::Kept> kept;
    for (int i = 0; i < times; ++i)
    {
        const auto placed = CaptureWindowMac::placeFor (laptopPortrait, Orientation::portrait, main, laptopScreen, 0, {}, kept);
        shown.push_back (placed.window);
        auto place = placed.window;
        const auto reported = place.getPosition() + offset;
        const bool moved = CaptureWindowMac::wasMoved (place.getPosition(), reported);
        if (moved)
            place.setPosition (reported);
        kept = CaptureWindowMac::keptFrom (CaptureWindowMac::keptText ({ place, main, Orientation::portrait, moved || placed.keptMoved }));
        EXPECT_TRUE (kept.has_value());
    }
    return shown;
}
}

TEST (OutputWindowKeptPlace, ReopensWhereItWasShownWithoutCreeping)
{
    const auto first = CaptureWindowMac::placeBeside (laptopPortrait, laptopMain, laptopScreen[0].user).window;
    for (const auto offset : { juce::Point<int> (0, 0), juce::Point<int> (-2, -3), juce::Point<int> (3, 2), juce::Point<int> (-12, 12) })
    {
        SCOPED_TRACE (offset.toString());
        // Every reopen, as at every later start, gives the first open's fit: same place, same size.
        for (const auto& place : reopened (8, offset, laptopMain))
            EXPECT_EQ (place, first);
    }
    // A real move (farther than a frame) is the user's: kept from then on.
    const auto moved = reopened (4, { -200, 30 }, laptopMain);
    EXPECT_EQ (moved[0], first);
    EXPECT_EQ (moved[1], first.translated (-200, 30));
    EXPECT_EQ (moved[3], first.translated (-600, 90));
}

TEST (OutputWindowKeptPlace, WorkedOutAgainWhenEitherWindowChanged)
{
    using Kept = CaptureWindowMac::Kept;
    const auto fresh = CaptureWindowMac::placeBeside (laptopPortrait, laptopMain, laptopScreen[0].user).window;
    const juce::Rectangle<int> placedOver (1051, 0, 315, 560), chosen (400, 100, 315, 560);
    struct Case
    {
        const char* what;
        Kept kept;
        Orientation orientation;
        juce::Rectangle<int> expected;
        bool keptMoved;
    };
    const Case cases[] = {
        { "the same windows: the kept place", { placedOver, laptopMain, Orientation::portrait, false }, Orientation::portrait, placedOver, false },
        { "the user's place, the same windows", { chosen, laptopMain, Orientation::portrait, true }, Orientation::portrait, chosen, true },
        { "chosen over a full-size main window, which is smaller now", { { 1051, 80, 315, 560 }, { 0, 0, 1366, 741 }, Orientation::portrait, false },
          Orientation::portrait, fresh, false },
        { "the user's place, but the main window moved since", { chosen, laptopMain.translated (40, 0), Orientation::portrait, true },
          Orientation::portrait, fresh, false },
        { "placed for landscape, opened in portrait", { { 0, 0, 700, 394 }, laptopMain, Orientation::landscape, false },
          Orientation::portrait, fresh, false },
        { "the user's place in landscape, turned: its top-left stays", { { 400, 100, 700, 394 }, laptopMain, Orientation::landscape, true },
          Orientation::portrait, { 400, 50, 389, 691 }, true },
        { "a place on no display", { { 2000, 100, 315, 560 }, laptopMain, Orientation::portrait, true }, Orientation::portrait, fresh, false },
        { "a place that no longer fits the display: kept whole inside it", { { 1200, 300, 315, 560 }, laptopMain, Orientation::portrait, true },
          Orientation::portrait, { 1051, 181, 315, 560 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = CaptureWindowMac::placeFor (laptopPortrait, c.orientation, laptopMain, laptopScreen, 0, {}, c.kept);
        EXPECT_EQ (placed.window, c.expected);
        EXPECT_EQ (placed.keptMoved, c.keptMoved);
        EXPECT_TRUE (laptopScreen[0].user.contains (placed.window)) << placed.window.toString();
    }
}

TEST (OutputWindowKeptPlace, OnlyAWholeKeptTextIsRead)
{
    const CaptureWindowMac::Kept kept { { -1280, 40, 429, 763 }, { 100, 0, 1200, 800 }, Orientation::landscape, true };
    const auto back = CaptureWindowMac::keptFrom (CaptureWindowMac::keptText (kept));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->window, kept.window);
    EXPECT_EQ (back->programWindow, kept.programWindow);
    EXPECT_EQ (back->orientation, kept.orientation);
    EXPECT_TRUE (back->moved);
    // An older top-left alone, a cut or damaged text, a window of no size: nothing kept, so
    // the place is worked out again.
    for (const char* text : { "", "976 75", "976 75 429 763 0 0 1366 741 portrait", "976 75 429 763 0 0 1366 741 sideways placed",
                              "976 7-5 429 763 0 0 1366 741 portrait placed", "976 75 0 763 0 0 1366 741 portrait placed",
                              "976 75 429 763 0 0 1366 741 portrait placed extra", "99999999 75 429 763 0 0 1366 741 portrait placed" })
        EXPECT_FALSE (CaptureWindowMac::keptFrom (text).has_value()) << text;
}

namespace
{
FrameRef solidFrame (int width, int height, juce::Colour colour)
{
    auto buffer = std::make_shared<PixelBuffer> (width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = buffer->row (y) + x * 4;
            p[0] = colour.getBlue(), p[1] = colour.getGreen(), p[2] = colour.getRed(), p[3] = 255;
        }
    return adoptPixelBuffer (std::move (buffer));
}

class OutputWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! cameratest::onOwnDisplay())
            GTEST_SKIP() << "no private X server";
        zorvatest::ensurePrivateHome();
        sharedsettings::setValue (CaptureWindowMac::settingsKey, {});
        other = XOpenDisplay (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).toRawUTF8());
        ASSERT_NE (other, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        if (other != nullptr)
            XCloseDisplay (other);
    }

    Window xWindow() const
    {
        auto* peer = window->component() != nullptr ? window->component()->getPeer() : nullptr;
        return peer != nullptr ? (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()) : 0;
    }

    // The window's place and size as the server has them.
    juce::Rectangle<int> onScreen() const
    {
        Window root = 0, child = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry (other, xWindow(), &root, &x, &y, &w, &h, &border, &depth) == 0)
            return {};
        XTranslateCoordinates (other, xWindow(), root, 0, 0, &rootX, &rootY, &child);
        return { rootX, rootY, (int) w, (int) h };
    }

    juce::String textProperty (const char* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (other, xWindow(), XInternAtom (other, name, False), 0, 1024, False, AnyPropertyType, &type, &format,
                                &count, &after, &data) != Success || data == nullptr)
            return {};
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        XFree (data);
        return type == XInternAtom (other, "UTF8_STRING", False) ? text : "(not UTF-8) " + text;
    }

    bool showsColour (juce::Point<int> at, juce::Colour colour, int timeoutMs = 10000)
    {
        return zorvatest::pumpUntil ([&] { return cameratest::screenPixel (other, at) == colour; }, timeoutMs);
    }

    Display* other = nullptr;
    std::unique_ptr<CaptureWindowMac> window = std::make_unique<CaptureWindowMac>();
};
}

TEST_F (OutputWindow, NamedSizedAndTurnedInPlace)
{
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (onScreen().getHeight(), 972);

    // One name in every interface language: a capture that found the window by its title
    // keeps it after a language switch.
    const juce::String title = "Zorva Livestream - Output";
    {
        const auto was = i18n::current();
        for (const auto language : { i18n::Language::en, i18n::Language::vi })
        {
            i18n::setLanguage (language, false);
            EXPECT_EQ (CaptureWindowMac::title(), title);
        }
        i18n::setLanguage (was, false);
    }
    EXPECT_EQ (textProperty ("_NET_WM_NAME"), title);
    EXPECT_EQ (textProperty ("WM_NAME"), title);
    XClassHint hint {};
    ASSERT_NE (XGetClassHint (other, xWindow(), &hint), 0);
    EXPECT_STREQ (hint.res_name, "ZorvaLivestreamOutput");
    EXPECT_STREQ (hint.res_class, "Zorva Studio");
    XFree (hint.res_name);
    XFree (hint.res_class);

    const auto topLeft = onScreen().getTopLeft();
    window->show (Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 547; }, 10000));
    EXPECT_EQ (onScreen().getHeight(), 972);
    EXPECT_EQ (onScreen().getTopLeft(), topLeft);
    window->show (Orientation::portrait);
    zorvatest::pumpMessages (100);
    EXPECT_EQ (onScreen(), juce::Rectangle<int> (topLeft.x, topLeft.y, 547, 972));

    window->hide();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->component(), nullptr);
}

TEST_F (OutputWindow, ShowsTheLatestFrameFittedAndDropsFramesWhileHidden)
{
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    const auto area = onScreen();
    const juce::Colour red (255, 0, 0), blue (0, 0, 255), empty (0x0a, 0x0e, 0x16);

    window->present (solidFrame (1920, 1080, red));
    EXPECT_TRUE (showsColour (area.getCentre(), red));
    EXPECT_TRUE (showsColour (area.getTopLeft() + juce::Point<int> (2, 2), red));

    // A portrait frame in the landscape window: fitted in the middle, the sides left dark.
    window->present (solidFrame (1080, 1920, blue));
    EXPECT_TRUE (showsColour (area.getCentre(), blue));
    EXPECT_TRUE (showsColour (area.getTopLeft() + juce::Point<int> (2, 2), empty));
    EXPECT_TRUE (showsColour (area.getCentre().withX (area.getX() + area.getWidth() / 2 - 250), blue));

    const auto before = window->counts();
    window->hide();
    window->present (solidFrame (1920, 1080, red));
    EXPECT_EQ (window->counts().presented, before.presented);
    window->present (FrameRef());   // nothing happens without a picture
    EXPECT_EQ (window->counts().presented, before.presented);
}

TEST_F (OutputWindow, ADragMovesItAndTheSpotComesBack)
{
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    const auto start = onScreen().getTopLeft();

    // Pressed in the window, moved by (-60, -40) in steps, let go.
    const auto grip = start + juce::Point<int> (300, 200);
    XTestFakeMotionEvent (other, -1, grip.x, grip.y, CurrentTime);
    XSync (other, False);
    zorvatest::pumpMessages (100);
    XTestFakeButtonEvent (other, 1, True, CurrentTime);
    XSync (other, False);
    zorvatest::pumpMessages (100);
    for (int step = 1; step <= 4; ++step)
    {
        XTestFakeMotionEvent (other, -1, grip.x - 15 * step, grip.y - 10 * step, CurrentTime);
        XSync (other, False);
        zorvatest::pumpMessages (50);
    }
    XTestFakeButtonEvent (other, 1, False, CurrentTime);
    XSync (other, False);
    const auto moved = start - juce::Point<int> (60, 40);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getTopLeft() == moved; }, 10000)) << onScreen().toString();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return sharedsettings::getValue (CaptureWindowMac::settingsKey).isNotEmpty(); }, 20000));

    // A new window, as at the next start, opens where this one was left, in either orientation.
    window = std::make_unique<CaptureWindowMac>();
    window->show (Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 547; }, 10000));
    EXPECT_EQ (onScreen().getTopLeft(), moved);

    // Moved by someone else (the window manager, a drag with Alt): the place it closes at
    // is the one it opens at.
    XMoveWindow (other, xWindow(), 700, 60);
    XSync (other, False);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->component()->getPosition() == juce::Point<int> (700, 60); }, 10000));
    window->hide();
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    // The landscape window from there would pass the screen's right edge: it opens as near
    // as it fits, whole on the screen.
    EXPECT_EQ (onScreen().getTopLeft(), juce::Point<int> (1920 - 1728, 60));

    // Turned while open near the right edge: it stays whole on the screen too.
    window->show (Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 547; }, 10000));
    XMoveWindow (other, xWindow(), 1300, 60);
    XSync (other, False);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->component()->getPosition() == juce::Point<int> (1300, 60); }, 10000));
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    EXPECT_EQ (onScreen().getTopLeft(), juce::Point<int> (1920 - 1728, 60));

    // A spot on no display (a monitor since unplugged) is not used.
    window = std::make_unique<CaptureWindowMac>();
    sharedsettings::setValue (CaptureWindowMac::settingsKey, "2500 40");
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    EXPECT_TRUE (juce::Rectangle<int> (1920, 1080).contains (onScreen())) << onScreen().toString();
}

TEST_F (OutputWindow, ABusyMessageThreadHoldsOneFrame)
{
    window->show (Orientation::landscape);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 1728; }, 10000));
    const auto area = onScreen();
    window->present (solidFrame (1920, 1080, juce::Colours::black));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->counts().painted >= 1; }, 10000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return window->counts().repaintsPosted == window->counts().painted; }, 10000));

    // The render thread goes on at 30 frames a second while the message thread is blocked
    // for 2 s (a long scene load); the last frame is green.
    const auto before = window->counts();
    std::atomic<bool> done { false };
    std::thread render ([&]
    {
        const auto grey = solidFrame (1920, 1080, juce::Colours::grey), green = solidFrame (1920, 1080, juce::Colour (0, 255, 0));
        for (int i = 0; i < 60; ++i)
        {
            window->present (i == 59 ? green : grey);
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
        done = true;
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    const auto blocked = window->counts();
    render.join();
    const auto after = window->counts();

    EXPECT_GE (blocked.presented - before.presented, 10);   // frames came during the block
    EXPECT_EQ (after.presented - before.presented, 60);
    // One repaint waited through the whole block: the others found it waiting.
    EXPECT_EQ (after.repaintsPosted - before.repaintsPosted, 1);
    EXPECT_TRUE (showsColour (area.getCentre(), juce::Colour (0, 255, 0)));
    EXPECT_LE (window->counts().painted - before.painted, 2);
}

TEST_F (OutputWindow, KeepsItsPlaceUntilTheProgramsWindowChanges)
{
    juce::Component main, preview;
    main.setBounds (100, 40, 1200, 800);
    main.addToDesktop (0);
    main.setVisible (true);
    const auto reopen = [&] (int width)
    {
        window->hide();
        window->show (Orientation::portrait);
        return zorvatest::pumpUntil ([&] { return onScreen().getWidth() == width; }, 10000);
    };

    window->show (Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 547; }, 10000));
    const juce::Rectangle<int> first (1312, 40, 547, 972);
    EXPECT_EQ (onScreen(), first);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (reopen (547));
        EXPECT_EQ (onScreen(), first) << "reopen " << i;
    }
    // The next start, a new window: the same place.
    window = std::make_unique<CaptureWindowMac>();
    window->show (Orientation::portrait);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return onScreen().getWidth() == 547; }, 10000));
    EXPECT_EQ (onScreen(), first);

    // The program's window moved: the place is worked out again, now at its left.
    main.setBounds (600, 40, 1200, 800);
    ASSERT_TRUE (reopen (547));
    EXPECT_EQ (onScreen(), juce::Rectangle<int> (41, 40, 547, 972));

    // Filling the screen, with a preview of the output at its right: over the preview.
    preview.setComponentID (CaptureWindowMac::previewId);
    main.addAndMakeVisible (preview);
    main.setBounds (0, 0, 1920, 1080);
    preview.setBounds (1600, 100, 280, 500);
    ASSERT_TRUE (reopen (280));
    EXPECT_EQ (onScreen(), juce::Rectangle<int> (1600, 101, 280, 498));
    window->hide();
    main.removeFromDesktop();
}
