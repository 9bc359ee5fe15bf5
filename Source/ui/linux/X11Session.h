#pragma once
#include <juce_core/juce_core.h>
#include <X11/Xlib.h>
#include <functional>
#include <optional>
#include <vector>

// The message thread's own connection to the X server, beside JUCE's, for the window
// manager hints, window shapes and desktop queries that JUCE does not offer. Windows
// are shared between connections, so JUCE's window ids work here unchanged.
// Message thread only, except where a function says otherwise.
namespace x11session
{
// The connection, opened on first use and kept until shut-down; null when no X
// display can be reached (then every caller quietly does nothing).
Display* display();

// The display the program's own connections open: $DISPLAY unless tests chose another.
// Any thread.
juce::String displayName();

// Tests point the program's own connections at a private X server; an empty name goes
// back to $DISPLAY. Closes the current connection.
void setDisplayNameForTests (const juce::String& name);

// Xlib's default error handler ends the process. When no one has installed a handler,
// installs one that ignores errors, so that a window that vanished between two
// requests is never fatal. Results are checked through the calls' own status instead.
void ensureErrorsAreNotFatal();

// Asks the server for the window's attributes; false when the window does not exist.
bool windowExists (Display* display, Window window);

// A property of 32-bit items (atoms, windows, cardinals) of the given type; empty when
// the property is missing or has another type or format.
std::vector<unsigned long> readLongs (Display* display, Window window, Atom property, Atom type);
std::optional<unsigned long> readLong (Display* display, Window window, Atom property, Atom type);

Atom atom (Display* display, const char* name);

// True when some client owns the selection "<prefix><screen number>", e.g. "_NET_WM_CM_S".
bool screenSelectionHasOwner (Display* display, const char* prefix);

// An EWMH window manager: the root's _NET_SUPPORTING_WM_CHECK names a window that names itself.
bool windowManagerRunning (Display* display);
// A compositing manager owns _NET_WM_CM_S<screen>.
bool compositorRunning (Display* display);
// A system tray owns _NET_SYSTEM_TRAY_S<screen>.
bool trayRunning (Display* display);

// Sends a client message of up to five 32-bit values about a window to `destination`,
// with the event mask given (none: the event goes to the destination's creator). Any
// thread, on a connection it owns.
void sendClientMessage (Display* display, Window destination, Window window, Atom messageType,
                        std::initializer_list<long> data, long eventMask = NoEventMask);

// Sends an EWMH client message about a window to the root window, where the window
// manager picks it up.
void sendToWindowManager (Display* display, Window window, Atom messageType, std::initializer_list<long> data);

// Calls the handler on the message thread for every event of the window that arrives on
// this connection (the caller selects the events it wants). A second call replaces the
// handler; the handler may unwatch its own window.
using EventHandler = std::function<void (const XEvent&)>;
void watchWindow (Window window, EventHandler handler);
void unwatchWindow (Window window);

// Sends what is buffered on the connection and hands out events that round trips left
// in Xlib's queue. Callers end every group of requests with it.
void flush (Display* display);
}
