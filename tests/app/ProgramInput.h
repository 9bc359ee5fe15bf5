#pragma once
// What the tests that drive the real program as a user share: their own connection to the
// test display (window places and pictures, pointer and keys sent through XTest as the
// user's own), a first start in English with the audio set-up done, and the program's
// window of a given title.
#include <juce_gui_basics/juce_gui_basics.h>
#include "core/Paths.h"
#include "DesktopWindows.h"
#include "RunningApp.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace zorvatest
{
struct ProgramInput
{
    // The program's windows may go between two requests: X errors are ignored, not fatal.
    ProgramInput() : display (XOpenDisplay (nullptr)) { XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); }
    ~ProgramInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    ProgramInput (const ProgramInput&) = delete;
    ProgramInput& operator= (const ProgramInput&) = delete;

    bool hasXTest() const
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    }

    // The window's place on the screen (also under a window manager's frame).
    juce::Rectangle<int> bounds (unsigned long window)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes (display, (Window) window, &a) == 0)
            return {};
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, a.width, a.height };
    }

    // The window's picture, or an invalid image when it is gone.
    juce::Image picture (unsigned long window)
    {
        const auto area = bounds (window);
        return area.isEmpty() ? juce::Image() : pictureOf ((Drawable) window, area.withZeroOrigin());
    }

    // What the screen shows in the area, windows over windows (tooltips and menus included).
    juce::Image screenPicture (juce::Rectangle<int> area) { return pictureOf (DefaultRootWindow (display), area); }

    juce::Image pictureOf (Drawable drawable, juce::Rectangle<int> area)
    {
        if (area.isEmpty())
            return {};
        auto* x = XGetImage (display, drawable, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                             AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto v = XGetPixel (x, px, py);
                image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((v >> 16) & 0xff), (juce::uint8) ((v >> 8) & 0xff), (juce::uint8) (v & 0xff)));
            }
        XDestroyImage (x);
        return image;
    }

    void moveTo (juce::Point<int> at)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
    }

    void click (juce::Point<int> at)
    {
        moveTo (at);
        juce::Thread::sleep (40);
        button (true);
        button (false);
    }

    // One notch of the wheel: button 4 turns up, button 5 down.
    void wheel (bool up)
    {
        XTestFakeButtonEvent (display, up ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent (display, up ? 4 : 5, False, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
    }

    void key (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

    Display* display = nullptr;
};

// Settings of a finished audio set-up in English under the folder, so that a first start
// opens no set-up dialog.
inline void writeEnglishSettings (const juce::File& folder)
{
    const auto settings = settingsIn (folder, "Zorva Studio");
    settings.getParentDirectory().createDirectory();
    juce::PropertiesFile props (settings, paths::settingsOptions());
    props.setValue ("language", "en");
    props.setValue ("audioSetup", "done");
    props.save();
}

// The program's mapped top-level window of that title, or 0.
inline unsigned long programWindowNamed (DesktopWindows& desktop, long pid, const juce::String& name)
{
    for (auto& w : desktop.topWindows())
        if (w.viewable && w.pid == pid && w.name == name)
            return w.id;
    return 0;
}
}
