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
#include <thread>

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
    const juce::Rectangle<int> area (0, 0, 1920, 1080);
    const juce::Rectangle<int> secondScreen (1920, 0, 1920, 1080), smallScreen (-1024, 0, 1024, 700);
    struct Case
    {
        const char* what;
        juce::Point<int> size;
        juce::Rectangle<int> main;
        juce::Array<juce::Rectangle<int>> others;
        juce::Rectangle<int> place, inside;
    };
    const Case cases[] = {
        { "room on the right", { 547, 972 }, { 100, 40, 1200, 800 }, { secondScreen }, { 1312, 40, 547, 972 }, area },
        { "room on the left only", { 547, 972 }, { 700, 60, 1200, 800 }, {}, { 141, 60, 547, 972 }, area },
        { "a low main window: the top edges align, the bottom stays on screen", { 547, 972 }, { 100, 500, 800, 500 }, {}, { 912, 108, 547, 972 }, area },
        { "no program window: centred", { 547, 972 }, {}, {}, { 687, 54, 547, 972 }, area },
        { "no room either side: centred on the other screen", { 547, 972 }, { 300, 40, 1400, 800 }, { secondScreen }, { 2607, 54, 547, 972 }, secondScreen },
        { "the other screen that fits wins over a small one", { 547, 972 }, { 300, 40, 1400, 800 }, { smallScreen, secondScreen }, { 2607, 54, 547, 972 }, secondScreen },
        { "only a small other screen: made smaller to fit it", { 547, 972 }, { 300, 40, 1400, 800 }, { smallScreen }, { -709, 0, 394, 700 }, smallScreen },
        { "one screen: below the header at the right edge, made smaller to fit", { 547, 972 }, { 300, 40, 1400, 800 }, {}, { 1380, 120, 540, 960 }, area },
        { "one screen, a lower main window", { 547, 972 }, { 300, 500, 1400, 500 }, {}, { 1639, 580, 281, 500 }, area },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = CaptureWindowMac::placeBeside (c.size, c.main, area, c.others);
        EXPECT_EQ (placed, c.place);
        EXPECT_TRUE (c.inside.contains (placed));
        // Never over the header of the program's window.
        EXPECT_FALSE (placed.intersects (c.main.withHeight (CaptureWindowMac::programHeaderHeight)));
    }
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

    // Named in the interface language.
    const auto title = CaptureWindowMac::title();
    EXPECT_TRUE (title == "Zorva Livestream - Output" || title == juce::String::fromUTF8 ("Zorva Livestream - Đầu ra")) << title;
    i18n::setLanguage (i18n::Language::vi, false);
    EXPECT_EQ (CaptureWindowMac::title(), juce::String::fromUTF8 ("Zorva Livestream - Đầu ra"));
    // English last: the texts the program's other tests read are the English ones.
    i18n::setLanguage (i18n::Language::en, false);
    EXPECT_EQ (CaptureWindowMac::title(), "Zorva Livestream - Output");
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
    EXPECT_EQ (onScreen().getTopLeft(), juce::Point<int> (700, 60));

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
