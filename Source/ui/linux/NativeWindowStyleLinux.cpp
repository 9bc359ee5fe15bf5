// Window styling through EWMH hints and the X Shape extension, the front application
// through _NET_ACTIVE_WINDOW, and the Dock hooks as a tray icon.
#include "ui/NativeWindowStyle.h"
#include "ui/linux/DockTray.h"
#include "ui/linux/X11Session.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace NativeWindowStyle
{
namespace
{
Window windowOf (void* view) { return (Window) reinterpret_cast<std::uintptr_t> (view); }

// The window's display and id when both exist.
Display* displayFor (Window window)
{
    auto* display = x11session::display();
    return x11session::windowExists (display, window) ? display : nullptr;
}

// Physical pixels per logical pixel of the JUCE window with this id (1 for other windows).
double scaleOf (Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (windowOf (peer->getNativeHandle()) == window)
                return peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();
    return 1.0;
}

// One rectangle per pixel row of the rounded ends and one for the straight middle. A
// pixel belongs to the shape when its centre lies inside the corner's circle.
std::vector<XRectangle> roundedShape (int width, int height, int radius)
{
    radius = std::clamp (radius, 0, std::min (width, height) / 2);
    std::vector<XRectangle> rows;
    for (int y = 0; y < radius; ++y)
    {
        const double dy = radius - (y + 0.5);
        const double edge = radius - std::sqrt (std::max (0.0, (double) radius * radius - dy * dy));
        const int inset = std::max (0, (int) std::ceil (edge - 0.5));
        const auto w = (unsigned short) std::max (0, width - 2 * inset);
        rows.push_back ({ (short) inset, (short) y, w, 1 });
        rows.push_back ({ (short) inset, (short) (height - 1 - y), w, 1 });
    }
    rows.push_back ({ 0, (short) radius, (unsigned short) width, (unsigned short) (height - 2 * radius) });
    return rows;
}

void applyShape (Display* display, Window window, int width, int height, int radius)
{
    if (width <= 0 || height <= 0)
        return;
    auto rows = roundedShape (width, height, radius);
    XShapeCombineRectangles (display, window, ShapeBounding, 0, 0, rows.data(), (int) rows.size(), ShapeSet, Unsorted);
}

bool hasShapeExtension (Display* display)
{
    int eventBase = 0, errorBase = 0;
    return XShapeQueryExtension (display, &eventBase, &errorBase) != 0;
}

// Asks the window manager to activate the window. Source 2 marks a request made for the
// user, like a task bar's, so that focus stealing prevention lets the window come forward.
void activateForUser (Display* display, Window window)
{
    const long fromUser = 2, now = CurrentTime;
    x11session::sendToWindowManager (display, window, x11session::atom (display, "_NET_ACTIVE_WINDOW"), { fromUser, now, 0 });
    x11session::flush (display);
}

// The remembered window of another application; 0 when none.
Window frontWindow = 0;

bool belongsToThisProcess (Display* display, Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (windowOf (peer->getNativeHandle()) == window)
                return true;
    auto pid = x11session::readLong (display, window, x11session::atom (display, "_NET_WM_PID"), XA_CARDINAL);
    return pid && (pid_t) *pid == getpid();
}
}

namespace
{
std::optional<bool>& compositingForTests()
{
    static std::optional<bool> answer;
    return answer;
}
}

bool hasCompositingManager()
{
    if (const auto fixed = compositingForTests())
        return *fixed;
    return x11session::compositorRunning (x11session::display());
}

void setCompositingManagerForTests (std::optional<bool> answer)
{
    compositingForTests() = answer;
}

void setRoundedCorners (void* view, float radius)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr || ! hasShapeExtension (display))
        return;

    const int physicalRadius = (int) std::lround (std::max (0.0f, radius) * scaleOf (window));
    if (physicalRadius == 0)
    {
        x11session::unwatchWindow (window);
        XShapeCombineMask (display, window, ShapeBounding, 0, 0, None, ShapeSet);
        x11session::flush (display);
        return;
    }

    // Without a compositing manager the shape would cut the corners without smoothing
    // or a shadow; the window keeps its square corners.
    if (! x11session::compositorRunning (display))
        return;

    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return;

    // Follow the window's size: a shape made for a smaller window would cut it off.
    XSelectInput (display, window, StructureNotifyMask);
    x11session::watchWindow (window, [display, window, physicalRadius, width = attributes.width,
                                      height = attributes.height] (const XEvent& event) mutable
    {
        if (event.type == DestroyNotify)
        {
            x11session::unwatchWindow (window);
        }
        else if (event.type == ConfigureNotify && (event.xconfigure.width != width || event.xconfigure.height != height))
        {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
            applyShape (display, window, width, height, physicalRadius);
            XFlush (display);
        }
    });
    applyShape (display, window, attributes.width, attributes.height, physicalRadius);
    x11session::flush (display);
}

namespace
{
enum class StateChange { failed, askedManager, propertyWritten };

// Adds the states to the window's _NET_WM_STATE, or removes them. A window manager owns
// the state of a shown window, so it is asked (two states a message); a hidden window,
// or one without a manager, carries the state in its property, which a manager reads
// when the window is shown. The window's other states are kept either way.
StateChange changeStates (Display* display, Window window, const std::vector<Atom>& states, bool add)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return StateChange::failed;

    const auto wmState = x11session::atom (display, "_NET_WM_STATE");
    if (attributes.map_state != IsUnmapped && x11session::windowManagerRunning (display))
    {
        // 1 = add, 0 = remove; from an application.
        const long action = add ? 1 : 0, fromApplication = 1;
        for (size_t i = 0; i < states.size(); i += 2)
            x11session::sendToWindowManager (display, window, wmState,
                                             { action, (long) states[i], i + 1 < states.size() ? (long) states[i + 1] : 0,
                                               fromApplication });
        return StateChange::askedManager;
    }

    std::vector<long> items;
    for (auto state : x11session::readLongs (display, window, wmState, XA_ATOM))
        if (std::find (states.begin(), states.end(), (Atom) state) == states.end())
            items.push_back ((long) state);
    if (add)
        items.insert (items.end(), states.begin(), states.end());
    XChangeProperty (display, window, wmState, XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (items.data()), (int) items.size());
    return StateChange::propertyWritten;
}
}

void setWindowNames (void* view, const char* titleUtf8, const char* instanceName, const char* className)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return;

    if (titleUtf8 != nullptr && *titleUtf8 != 0)
    {
        const auto utf8 = x11session::atom (display, "UTF8_STRING");
        const auto length = (int) std::strlen (titleUtf8);
        for (const char* property : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
            XChangeProperty (display, window, x11session::atom (display, property), utf8, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (titleUtf8), length);
    }
    if (instanceName != nullptr && *instanceName != 0 && className != nullptr && *className != 0)
    {
        XClassHint hint;
        hint.res_name = const_cast<char*> (instanceName);
        hint.res_class = const_cast<char*> (className);
        XSetClassHint (display, window, &hint);
    }
    // The window may be shown next through JUCE's connection: the names are in place first.
    XSync (display, False);
    x11session::flush (display);
}

void allowOnlyMoving (void* view)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return;

    // flags: functions and decorations given; functions: move only; decorations: none.
    const long hints[5] = { 1 | 2, 4, 0, 0, 0 };
    const auto motif = x11session::atom (display, "_MOTIF_WM_HINTS");
    XChangeProperty (display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (hints), 5);
    XSync (display, False);
    x11session::flush (display);
}

void makeFloatingPanel (void* view)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return;

    const auto wmDesktop = x11session::atom (display, "_NET_WM_DESKTOP");
    const long allDesktops = 0xFFFFFFFF, fromApplication = 1;
    const auto change = changeStates (display, window,
                                      { x11session::atom (display, "_NET_WM_STATE_ABOVE"),
                                        x11session::atom (display, "_NET_WM_STATE_STICKY"),
                                        x11session::atom (display, "_NET_WM_STATE_SKIP_TASKBAR"),
                                        x11session::atom (display, "_NET_WM_STATE_SKIP_PAGER") },
                                      true);
    if (change == StateChange::failed)
        return;
    if (change == StateChange::askedManager)
    {
        x11session::sendToWindowManager (display, window, wmDesktop, { allDesktops, fromApplication });
    }
    else
    {
        XChangeProperty (display, window, wmDesktop, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&allDesktops), 1);
        // The window is about to be shown through another connection (JUCE's); wait
        // until the server holds the hints so the window manager reads them at map time.
        XSync (display, False);
    }
    x11session::flush (display);
}

void keepAbove (void* view, bool above)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return;

    const auto change = changeStates (display, window, { x11session::atom (display, "_NET_WM_STATE_ABOVE") }, above);
    if (change == StateChange::failed)
        return;
    // A hidden window may be shown next through JUCE's connection: the server must hold
    // its state before the window manager reads it at map time.
    if (change == StateChange::propertyWritten)
        XSync (display, False);
    if (above)
        XRaiseWindow (display, window);
    x11session::flush (display);
}

bool minimiseFrameless (void* view)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return false;
    // Sends the ICCCM WM_CHANGE_STATE request, which needs no window decoration.
    XIconifyWindow (display, window, DefaultScreen (display));
    x11session::flush (display);
    return true;
}

void bringToFront (void* view)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr)
        return;
    XMapRaised (display, window);
    activateForUser (display, window);
}

void activate (void* view)
{
    const auto window = windowOf (view);
    auto* display = displayFor (window);
    if (display == nullptr || ! x11session::windowManagerRunning (display))
        return;
    activateForUser (display, window);
}

void rememberFrontApp()
{
    auto* display = x11session::display();
    if (display == nullptr)
        return;
    auto active = x11session::readLong (display, DefaultRootWindow (display),
                                        x11session::atom (display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // No window manager that tells, no active window, or one of ours: keep what we had.
    if (! active || *active == 0 || belongsToThisProcess (display, (Window) *active))
        return;
    frontWindow = (Window) *active;
}

void restoreFrontApp()
{
    if (frontWindow == 0)
        return;
    auto* display = x11session::display();
    if (! x11session::windowExists (display, frontWindow))
    {
        frontWindow = 0; // its application quit or closed the window
        return;
    }
    activateForUser (display, frontWindow);
}

void forgetFrontApp() { frontWindow = 0; }

void setDockReopenHandler (std::function<void()> handler) { docktray::setReopenHandler (std::move (handler)); }

void setDockMenuItem (const char* title, std::function<void()> action)
{
    docktray::setMenuItem (title != nullptr ? juce::String::fromUTF8 (title) : juce::String(), std::move (action));
}
}
