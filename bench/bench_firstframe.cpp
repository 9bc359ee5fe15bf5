// "Program/FirstFrame": how long the real program takes from its start to its main window
// being mapped, and to the first painted frame of that window, as a user sees them: the
// program is started in a home with one take on a display and a sound server of the bench's
// own (the set-up of the program-run tests), and the display is asked every few
// milliseconds whether the window is mapped and whether it still shows only black. Five
// starts; the note gives each start's two figures and the medians.
#include "Bench.h"
#include "app/RunningApp.h"
#include "support/MakeTake.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"
#include "core/Paths.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The top-level window named "Zorva Studio" that is mapped, or 0.
Window mappedMainWindow (Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        XTextProperty text {};
        if (XGetWMName (display, children[i], &text) != 0 && text.value != nullptr)
        {
            char** list = nullptr;
            int items = 0;
            if (Xutf8TextPropertyToTextList (display, &text, &list, &items) >= Success && items > 0 && list != nullptr
                && std::string (list[0]) == paths::appName)
                found = children[i];
            if (list != nullptr)
                XFreeStringList (list);
            XFree (text.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// True when the window shows anything but black (a pixel every 8 in each direction).
bool paintedSomething (Display* display, Window window)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (display, window, &a) == 0 || a.width < 1 || a.height < 1)
        return false;
    auto* image = XGetImage (display, window, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    int lit = 0, seen = 0;
    for (int y = 0; y < a.height; y += 8)
        for (int x = 0; x < a.width; x += 8)
        {
            ++seen;
            lit += (XGetPixel (image, x, y) & 0xf8f8f8) != 0 ? 1 : 0;
        }
    XDestroyImage (image);
    return lit * 2 > seen;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bench::Result runFirstFrames (double)
{
    bench::Result result;
    const zorvatest::ProgramDisplay ownDisplay;
    pulsetest::PrivatePulseServer server ({ { "zorva_test_a", "Test Output A" }, { "zorva_test_b", "Test Output B" } });
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || ! server.isRunning())
    {
        result.note = "no private display or sound server";
        if (display != nullptr)
            XCloseDisplay (display);
        return result;
    }

    std::vector<double> mapped, painted;
    std::string each;
    const auto started = std::chrono::steady_clock::now();
    for (int run = 0; run < 5; ++run)
    {
        zorvatest::ScratchFolder home;
        juce::String error;
        if (! maketake::makeTake (home.folder.getChildFile ("Documents/Zorva Studio/Recordings"),
                                  { maketake::Song::sungLine, 15, 4.0, 0.0 }, error).isDirectory())
        {
            result.note = "the take was not made: " + error.toStdString();
            break;
        }
        {
            // English, the set-up done on the server's test outputs, no music source running.
            zorvatest::settingsIn (home.folder, "Zorva Studio").getParentDirectory().createDirectory();
            juce::PropertiesFile props (zorvatest::settingsIn (home.folder, "Zorva Studio"), paths::settingsOptions());
            props.setValue ("language", "en");
            props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"PulseAudio\" audioOutputDeviceName=\"Test Output A\" "
                                          "audioInputDeviceName=\"Monitor of Test Output B\"/>");
            props.setValue ("musicApp", "zorva.test.absent");
            props.save();
        }
        const auto t0 = std::chrono::steady_clock::now();
        zorvatest::RunningApp app (home.folder, home.folder.getChildFile ("output.txt"));
        auto ms = [&t0] { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count(); };
        double mappedAt = -1.0, paintedAt = -1.0;
        while (app.pid > 0 && ms() < 30000.0 && paintedAt < 0.0)
        {
            if (const auto window = mappedMainWindow (display); window != 0)
            {
                if (mappedAt < 0.0)
                    mappedAt = ms();
                if (paintedSomething (display, window))
                    paintedAt = ms();
            }
            if (paintedAt < 0.0)
                juce::Thread::sleep (3);
        }
        if (paintedAt < 0.0)
        {
            result.note = (mappedAt < 0.0 ? "the window was not mapped within 30 s; the program said: "
                                          : "the window was not painted within 30 s; the program said: ")
                        + home.folder.getChildFile ("output.txt").loadFileAsString().getLastCharacters (400).toStdString();
            break;
        }
        mapped.push_back (mappedAt);
        painted.push_back (paintedAt);
        char line[96];
        std::snprintf (line, sizeof (line), "%s%.0f/%.0f", each.empty() ? "" : ", ", mappedAt, paintedAt);
        each += line;
        kill (app.pid, SIGTERM);
        app.waitForExit (20000);
    }
    XCloseDisplay (display);

    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.audioSeconds = result.wallSeconds;
    if (! painted.empty())
    {
        char text[256];
        std::snprintf (text, sizeof (text), "start to mapped window %.0f ms, start to first painted frame %.0f ms (medians of %d starts; each mapped/painted ms: ",
                       median (mapped), median (painted), (int) painted.size());
        result.note = text + each + ")";
    }
    return result;
}

} // namespace

ZORVA_BENCH ("Program/FirstFrame", { 48000.0 }, runFirstFrames);
