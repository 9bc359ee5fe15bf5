#pragma once
#include <functional>
#include <optional>

// Window-manager and desktop features that JUCE's windows cannot ask for themselves:
// rounded corners, floating panels, minimising a frameless window, going back to the
// application the user came from, and the program's icon in the system tray.
//
// The window functions take a window's native handle (juce::ComponentPeer::getNativeHandle;
// on X11 the window id) and return quietly when it is null or its window is gone.
// Message thread only.
namespace NativeWindowStyle
{
// Whether a compositing manager runs (on X11: some client owns _NET_WM_CM_S<screen>), asked
// of the display at every call, since one may start or stop while the program runs. Without
// one, whatever a window leaves transparent shows black or white: windows of their own then
// draw square, opaque shapes. Tests may fix the answer; nullopt asks the display again.
bool hasCompositingManager();
void setCompositingManagerForTests (std::optional<bool> answer);

// Rounds the window's corners to the radius (logical pixels; callers use 12) and keeps
// them round when it is resized. Needs a compositing manager; without one the corners
// stay square.
void setRoundedCorners (void* view, float radius);

// Names the window for task bars, window pickers and window rules: _NET_WM_NAME and
// _NET_WM_ICON_NAME (the whole UTF-8 title, which JUCE leaves to WM_NAME alone) and WM_CLASS
// (instance and class). Null or empty texts leave that name as it is.
void setWindowNames (void* view, const char* titleUtf8, const char* instanceName, const char* className);

// Asks the window manager to offer only moving the (frameless) window: no minimise,
// maximise, resize or close action (Motif hints, which window managers read).
void allowOnlyMoving (void* view);

// Keeps the window above normal windows, on every desktop, out of the task bar and pager.
void makeFloatingPanel (void* view);

// Keeps the window above normal windows, or lets it go back among them, without making
// it anew (JUCE's X11 windows change their always-on-top state only by being made anew,
// which gives the window a new id and drops a press under way). A window kept above is
// raised at once too, which is all there is without a window manager.
void keepAbove (void* view, bool above);

// Asks the window manager to minimise the window. False when there is no such window
// (the caller then falls back to JUCE's own minimise).
bool minimiseFrameless (void* view);

// Shows the window (also when it was minimised or unmapped), raises it above the
// others and asks the window manager to activate it as a request made for the user, so
// that focus stealing prevention lets it through. Without a window manager the raise
// alone does it.
void bringToFront (void* view);

// Asks the window manager to make the (shown) window the active one, as a request made
// for the user; the stand-in for making this program the front application. Does
// nothing without a window manager, where raising the window is all there is.
void activate (void* view);

// Remembers the active window of another application, where the window manager tells
// which window is active; keeps what was remembered before when this program is active.
void rememberFrontApp();
// Asks the window manager to activate the remembered window again; forgets it when the
// window has gone since.
void restoreFrontApp();
// Forgets the remembered window without activating it.
void forgetFrontApp();

// A click on the program's tray icon calls the handler; an empty one removes it.
void setDockReopenHandler (std::function<void()> handler);
// The tray icon's menu holds one item with this title (UTF-8) that calls the action;
// a null or empty title removes it. The tray icon exists while either hook is set and
// a system tray is running; without a tray nothing is shown.
void setDockMenuItem (const char* title, std::function<void()> action);
}
