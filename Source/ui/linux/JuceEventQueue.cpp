#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/linux/JuceEventQueue.h"
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <array>
#include <atomic>

namespace juceeventqueue
{
namespace
{
using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);

// The connection watched and Xlib's converters that were in place before ours, per
// core event type.
std::atomic<Display*> watched { nullptr };
std::array<WireToEvent, LASTEvent> previous {};
// One call to the message loop at a time is enough: it serves the whole queue.
std::atomic<bool> servePosted { false };

Display* juceDisplay()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}

// Called by Xlib, with the connection locked, on the thread that reads each event into
// the queue. Events that JUCE's loop reads itself pass here too; the call they post
// then finds the queue empty.
Bool convert (Display* display, XEvent* event, xEvent* wire)
{
    const auto type = wire->u.u.type & 0x7f;
    auto original = type < LASTEvent ? previous[(size_t) type] : nullptr;
    const Bool keep = original != nullptr ? original (display, event, wire) : _XWireToEvent (display, event, wire);
    if (keep && display == watched.load() && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! servePosted.exchange (true))
        juce::MessageManager::callAsync ([] { serveQueued(); });
    return keep;
}
}

void keepServed()
{
    // Setting the converters locks JUCE's connection, which the message thread may hold
    // while it waits for another thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;
    auto* display = juceDisplay();
    if (display == nullptr || display == watched.load())
        return;
    // A connection JUCE closed and opened again has Xlib's own converters.
    watched = display;
    // From KeyPress (2; JUCE takes the name for its own class), the first core event, to
    // MappingNotify, the last one JUCE reads; extension events keep their converters.
    for (int type = 2; type <= MappingNotify; ++type)
    {
        auto before = XESetWireToEvent (display, type, convert);
        if (before != convert)
            previous[(size_t) type] = before;
    }
}

void serveQueued()
{
    servePosted = false;
    auto* display = juceDisplay();
    if (display == nullptr)
        return;
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = XQLength (display);
    }
    // JUCE's handler of its connection reads and dispatches until Xlib holds no event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
}
