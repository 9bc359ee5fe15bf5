#pragma once
// The camera tests that open the output window do so on an X server of their own at
// 1920 x 1080, whatever display the test command gave.
#include "support/OwnDisplayFirst.h"
#include "support/PrivateDisplay.h"
#include <juce_graphics/juce_graphics.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace cameratest
{
// JUCE keeps its connection to the display it first used until it shuts down: the private
// display comes before any window and lives as long as the process. False when no X
// server could be started.
inline bool onOwnDisplay()
{
    static const x11test::OwnDisplay display ("1920x1080x24");
    return display.server.name().isNotEmpty();
}

// Run whole, the program moves to that server before its first test when a test of the
// suites that need it is to run (support/OwnDisplayFirst.h).
inline auto* const ownDisplayFirst = ::testing::AddGlobalTestEnvironment (
    new x11test::OwnDisplayFirst ({ "OutputWindow", "OutputWindowEngine" }, [] { onOwnDisplay(); }));

// The colour of one pixel of the screen as the server has it (a capture tool's view).
inline juce::Colour screenPixel (Display* display, juce::Point<int> at)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return juce::Colour ((uint8_t) (pixel >> 16), (uint8_t) (pixel >> 8), (uint8_t) pixel);
}
}
