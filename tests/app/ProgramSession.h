#pragma once
// The real program started in a private home with its test report asked for
// (ZORVA_TEST_REPORT, see Source/editor/TestReport.h), driven from outside as a user drives it:
// the report says where each control is painted and what the parameters are, the display
// says where the window is and which of the program's windows show. Shared by the tests that
// click the program and the gallery's pictures of it. Needs ZORVA_STUDIO_EXE.
#include "editor/TestReport.h"
#include "ProgramInput.h"
#include <X11/Xatom.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zorvatest
{
// What the program last reported of itself.
struct ProgramReport
{
    double scale = 1.0;   // display pixels per unit of the rectangles
    juce::Rectangle<int> window, editor;
    std::map<juce::String, juce::Rectangle<int>> regions;
    std::map<juce::String, double> params;
    int inlineKnob = -1;

    juce::Rectangle<int> region (const juce::String& name) const
    {
        const auto i = regions.find (name);
        return i == regions.end() ? juce::Rectangle<int>() : i->second;
    }
    // NaN when the program reports no such parameter.
    double param (const juce::String& id) const
    {
        const auto i = params.find (id);
        return i == params.end() ? std::nan ("") : i->second;
    }

    // A line of the report: its text, its words, and the rectangle whose four numbers
    // start at a word.
    struct Line
    {
        juce::String text;
        juce::StringArray t;
        juce::Rectangle<int> rect (int from) const
        {
            return { t[from].getIntValue(), t[from + 1].getIntValue(), t[from + 2].getIntValue(), t[from + 3].getIntValue() };
        }
        // What follows the first word, spaces and all.
        juce::String rest() const { return text.fromFirstOccurrenceOf (" ", false, false); }
    };
    static std::vector<Line> linesOf (const juce::File& file)
    {
        juce::StringArray texts;
        texts.addLines (file.loadFileAsString());
        std::vector<Line> lines;
        for (const auto& text : texts)
            lines.push_back ({ text, juce::StringArray::fromTokens (text, " ", "") });
        return lines;
    }

    static ProgramReport read (const juce::File& file)
    {
        ProgramReport r;
        for (const auto& line : linesOf (file))
        {
            const auto& t = line.t;
            const auto rect = [&line] (int from) { return line.rect (from); };
            if (t[0] == "scale" && t.size() == 2)
                r.scale = t[1].getDoubleValue();
            else if (t[0] == "window" && t.size() == 5)
                r.window = rect (1);
            else if (t[0] == "editor" && t.size() == 5)
                r.editor = rect (1);
            else if (t[0] == "region" && t.size() == 6)
                r.regions[t[1]] = rect (2);
            else if (t[0] == "inline" && t.size() == 2)
                r.inlineKnob = t[1].getIntValue();
            else if (t[0] == "param" && t.size() == 3)
                r.params[t[1]] = t[2].getDoubleValue();
        }
        return r;
    }
};

class ProgramSession
{
public:
    // The private home, e.g. a test's scratch folder; the session leaves it in place.
    explicit ProgramSession (const juce::File& homeFolder) : home (homeFolder) {}

    ~ProgramSession() { stop(); }

    // Settings that play the program into the private server's first null sink ("Test
    // Output A") and take its microphone from the second one's monitor, with the backing
    // music from an application that is not running (so no stream is captured away).
    static void useTestOutputs (juce::PropertiesFile& settings)
    {
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"PulseAudio\" audioOutputDeviceName=\"Test Output A\" "
                                         "audioInputDeviceName=\"Monitor of Test Output B\"/>");
        settings.setValue ("musicApp", "zorva.test.absent");
    }

    DesktopWindows desktop;
    ProgramInput input;
    juce::File home;
    juce::File reportFile = home.getChildFile ("report.txt");
    std::unique_ptr<RunningApp> app;
    unsigned long mainWindow = 0;

    // Starts the program in English with its audio set-up done (and whatever settings
    // addSettings puts beside them). An empty text when its main window is up and laid out;
    // else what went wrong.
    juce::String start (std::function<void (juce::PropertiesFile&)> addSettings = {})
    {
        if (! desktop.isOpen() || input.display == nullptr)
            return "no display";
        writeEnglishSettings (home);
        if (addSettings)
        {
            juce::PropertiesFile props (settingsIn (home, "Zorva Studio"), paths::settingsOptions());
            addSettings (props);
            props.save();
        }
        setenv (testreport::variable, reportFile.getFullPathName().toRawUTF8(), 1);
        app = std::make_unique<RunningApp> (home, home.getChildFile ("output.txt"));
        unsetenv (testreport::variable);
        if (app->pid <= 0)
            return "the program did not start";
        if (! waitFor ([this] { mainWindow = windowNamed (paths::appName); return mainWindow != 0; }, 60000))
            return "the main window did not open";
        // Laid out once the report and the display agree on the window's size, and the window
        // and its controls keep their places for two seconds (the first layouts measure the
        // notice, which may come once the sound devices have been looked at).
        int calm = 0;
        juce::Rectangle<int> last;
        std::map<juce::String, juce::Rectangle<int>> lastRegions;
        for (int i = 0; i < 240 && calm < 8; ++i)
        {
            juce::Thread::sleep (250);
            const auto r = report();
            const auto shown = input.bounds (mainWindow);
            const bool agree = ! r.regions.empty() && std::abs (r.window.getWidth() * r.scale - shown.getWidth()) <= 1.5
                            && std::abs (r.window.getHeight() * r.scale - shown.getHeight()) <= 1.5;
            calm = agree && shown == last && r.regions == lastRegions ? calm + 1 : 0;
            last = shown;
            lastRegions = r.regions;
        }
        if (calm >= 8)
            return {};
        const auto r = report();
        return "the main window did not settle: the display shows it at " + input.bounds (mainWindow).toString()
             + ", the program reports " + r.window.toString() + " at scale " + juce::String (r.scale) + " with "
             + juce::String ((int) r.regions.size()) + " controls";
    }

    // Ends the program as the system does; false when it did not end in time (it is then killed).
    bool stop()
    {
        if (app == nullptr || app->pid <= 0)
            return true;
        kill (app->pid, SIGTERM);
        return app->waitForExit (20000) >= 0;
    }

    ProgramReport report() const { return ProgramReport::read (reportFile); }

    // The main window anew: JUCE makes a new native window when it changes whether the window
    // stays on top (the pin), so the one found at the start may be gone.
    unsigned long refreshMainWindow()
    {
        if (const auto now = windowNamed (paths::appName); now != 0)
            mainWindow = now;
        return mainWindow;
    }

    unsigned long windowNamed (const juce::String& name) { return programWindowNamed (desktop, (long) app->pid, name); }

    // The program's shown windows other than the main one, front last.
    std::vector<DesktopWindows::TopWindow> others()
    {
        refreshMainWindow();
        std::vector<DesktopWindows::TopWindow> list;
        for (auto& w : desktop.topWindows())
            if (w.viewable && w.pid == (long) app->pid && w.id != mainWindow)
                list.push_back (w);
        return list;
    }

    // A point of the main window's content on the screen, in display pixels: the display's
    // idea of where the window is, and the report's of where the content sits in it.
    juce::Point<int> onScreen (juce::Point<int> local)
    {
        refreshMainWindow();
        const auto r = report();
        const auto inWindow = (r.editor.getPosition() - r.window.getPosition() + local).toDouble() * r.scale;
        return input.bounds (mainWindow).getPosition() + inWindow.roundToInt();
    }

    void raise()
    {
        refreshMainWindow();
        XRaiseWindow (input.display, (Window) mainWindow);
        XSync (input.display, False);
    }

    // Presses a control at its centre (button 1 primary, 3 secondary) until the condition
    // holds. A press is sent again only after a generous wait, for one lost while another
    // program's window covered ours. False also when the program reports no such control.
    // Each press that changed nothing is told in pressLog, for a failure's message.
    bool pressUntil (const juce::String& region, std::function<bool()> done, int buttonNumber = 1)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // Where the control is now: a notice coming or going moves the controls below it.
            const auto area = report().region (region);
            if (area.isEmpty())
            {
                pressLog << "\n" << region << ": the program reports no such control";
                return false;
            }
            raise();
            const auto at = onScreen (area.getCentre());
            input.moveTo (at);
            XTestFakeButtonEvent (input.display, (unsigned) buttonNumber, True, CurrentTime);
            XTestFakeButtonEvent (input.display, (unsigned) buttonNumber, False, CurrentTime);
            XSync (input.display, False);
            // A press that seems lost may only be late: on a busy machine the program has
            // taken presses more than 8 s late, and a step control pressed again then steps
            // twice. So the next press waits long.
            if (waitFor (done, 15000))
                return true;
            juce::StringArray shown;
            for (const auto& w : others())
                shown.add ("\"" + w.name + "\"");
            pressLog << "\n" << region << ", press " << (attempt + 1) << " at " << at.toString() << " (" << area.toString()
                     << " in the window): nothing changed; the program's other windows: "
                     << (shown.isEmpty() ? juce::String ("none") : shown.joinIntoString (", "));
        }
        pressLog << "\nthe program's output (end):\n" << home.getChildFile ("output.txt").loadFileAsString().getLastCharacters (2000);
        return false;
    }
    juce::String pressLog;

    // Closes the program's other windows, front first, until none shows: Escape as a user
    // presses it, and for a window that does not take Escape, its title bar's close button as a
    // window manager reports it (the display has none). After the first Escape, each request
    // is given as long as a press is (see pressUntil) before the next is sent: on a busy
    // machine an Escape sent again too soon arrives late and closes the window the next step
    // opens. (A close request names its window, so a late one harms no other.)
    bool closeOthers()
    {
        // The pointer leaves the program's windows first: a tooltip of the control it rests
        // on, shown late on a busy machine, would otherwise be the front window that the
        // requests go to, and it takes none.
        const int screen = DefaultScreen (input.display);
        input.moveTo ({ DisplayWidth (input.display, screen) - 1, DisplayHeight (input.display, screen) - 1 });
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto list = others();
            if (list.empty())
                return true;
            const auto front = (Window) list.back().id;
            XRaiseWindow (input.display, front);
            XSetInputFocus (input.display, front, RevertToParent, CurrentTime);
            if (attempt % 2 == 0)
                input.key (XK_Escape);
            else
                askToClose (front);
            const auto gone = [this, front]
            {
                const auto now = others();
                return std::none_of (now.begin(), now.end(), [front] (auto& w) { return (Window) w.id == front; });
            };
            waitFor (gone, attempt == 0 ? 4000 : 15000);
        }
        return others().empty();
    }

    void askToClose (Window window)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom (input.display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) XInternAtom (input.display, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent (input.display, window, False, NoEventMask, &e);
        XSync (input.display, False);
    }

    // Keys to the main window, brought to the front with the keyboard focus. A key is sent
    // only while the focus is there: another test's window on the shared display may take it.
    void type (std::initializer_list<KeySym> keys)
    {
        raise();
        for (auto k : keys)
        {
            for (int attempt = 0; attempt < 20 && focusWindow() != (Window) mainWindow; ++attempt)
            {
                XSetInputFocus (input.display, (Window) mainWindow, RevertToParent, CurrentTime);
                XSync (input.display, False);
                juce::Thread::sleep (attempt == 0 ? 0 : 50);
            }
            input.key (k);
            juce::Thread::sleep (40);
        }
    }

    // The command line of the process that made a window (by its _NET_WM_PID), for a
    // failure message; empty when the window does not say.
    juce::String ownerOf (Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String owner;
        if (window == DefaultRootWindow (input.display))
            return " (the root window: the window that had the focus went away)";
        if (window > PointerRoot
            && XGetWindowProperty (input.display, window, XInternAtom (input.display, "_NET_WM_PID", False), 0, 1, False,
                                   XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            if (format == 32 && count == 1)
                owner = " (" + juce::File ("/proc/" + juce::String ((int) *reinterpret_cast<const long*> (data)) + "/cmdline")
                                   .loadFileAsString().replaceCharacter ('\0', ' ').trim() + ")";
            XFree (data);
        }
        return owner;
    }

    Window focusWindow() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (input.display, &focus, &revert);
        return focus;
    }

    // The display's keyboard as keys would meet it now, for a failure message: who has the
    // focus, which modifiers are held, and whether another client holds a keyboard grab.
    juce::String describeKeyboard()
    {
        Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer (input.display, DefaultRootWindow (input.display), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        const auto grab = XGrabKeyboard (input.display, DefaultRootWindow (input.display), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        if (grab == GrabSuccess)
            XUngrabKeyboard (input.display, CurrentTime);
        XSync (input.display, False);
        return "focus 0x" + juce::String::toHexString ((juce::int64) focusWindow()) + ownerOf (focusWindow()) + ", main window 0x"
               + juce::String::toHexString ((juce::int64) mainWindow) + ", modifiers 0x"
               + juce::String::toHexString ((int) (mask & 0xff)) + (grab == AlreadyGrabbed ? ", keyboard grabbed by another client" : "");
    }

    // A value of the program's settings file as it is now on disk.
    juce::String setting (const juce::String& key) const
    {
        juce::PropertiesFile props (settingsIn (home, "Zorva Studio"), paths::settingsOptions());
        return props.getValue (key);
    }
};
}
