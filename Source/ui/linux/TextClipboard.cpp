#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/linux/TextClipboard.h"
#include "core/compat/JsonText.h"
#include "ui/linux/X11Session.h"
#include <X11/Xatom.h>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>

namespace juce
{
// The hidden window that owns the selections JUCE's clipboard copies to.
extern ::Window juce_messageWindowHandle;
}

namespace textclipboard
{
namespace
{
using Clock = std::chrono::steady_clock;

// An owner that does not answer within this long is taken to have nothing to give.
constexpr auto answerTime = std::chrono::milliseconds (1000);
// Larger texts are cut here; no paste of text needs more.
constexpr size_t largestText = 16 * 1024 * 1024;

struct Received
{
    Atom type = None;
    std::string bytes;
};

// Waits for an event of the type on the window until the deadline; other events stay
// queued for their own handlers.
bool waitFor (Display* display, Window window, int type, XEvent& event, Clock::time_point deadline)
{
    for (;;)
    {
        if (XCheckTypedWindowEvent (display, window, type, &event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd readable { ConnectionNumber (display), POLLIN, 0 };
        ::poll (&readable, 1, (int) std::min<long long> (left, 50));
    }
}

// Takes the property's bytes off the window (format 8 only). False when it is missing
// or of another format.
bool takeProperty (Display* display, Window window, Atom property, Received& into, bool append)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asked for whole in one request: the length is in 32-bit units.
    if (XGetWindowProperty (display, window, property, 0, (long) (largestText / 4), True, AnyPropertyType, &type,
                            &format, &count, &remaining, &data) != Success)
        return false;
    const bool ok = data != nullptr && format == 8;
    if (ok)
    {
        if (! append)
            into.type = type;
        const auto room = largestText - std::min (largestText, into.bytes.size());
        into.bytes.append (reinterpret_cast<const char*> (data), std::min ((size_t) count, room));
    }
    if (data != nullptr)
        XFree (data);
    return ok;
}

// Asks the selection's owner for the target and reads its answer, INCR steps included.
std::optional<Received> convert (Display* display, Window requestor, Atom selection, Atom target)
{
    const auto property = x11session::atom (display, "ZORVA_CLIPBOARD_TEXT");
    const auto incr = x11session::atom (display, "INCR");
    XDeleteProperty (display, requestor, property);
    XConvertSelection (display, selection, target, property, requestor, CurrentTime);
    XFlush (display);

    XEvent event;
    if (! waitFor (display, requestor, SelectionNotify, event, Clock::now() + answerTime)
        || event.xselection.property == None)
        return std::nullopt;

    // Only the type is needed to tell an INCR announcement; it is read, and deleted,
    // whole just after.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, requestor, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                            &remaining, &data) == Success && data != nullptr)
        XFree (data);

    Received received;
    if (type != incr)
    {
        if (! takeProperty (display, requestor, property, received, false))
            return std::nullopt;
        return received;
    }

    // The announcement's own change came before the answer; it is no piece.
    while (XCheckTypedWindowEvent (display, requestor, PropertyNotify, &event)) {}
    // Deleting the announcement asks for the first piece; each piece is taken by
    // deleting it, and an empty one ends the text.
    XDeleteProperty (display, requestor, property);
    XFlush (display);
    bool first = true;
    for (;;)
    {
        if (! waitFor (display, requestor, PropertyNotify, event, Clock::now() + answerTime))
            return std::nullopt;
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
            continue;
        const auto before = received.bytes.size();
        if (! takeProperty (display, requestor, property, received, ! first))
            return std::nullopt;
        XFlush (display);
        first = false;
        if (received.bytes.size() == before)
            return received;
    }
}

juce::String asText (const Received& received)
{
    if (received.type == XA_STRING)
    {
        // Latin-1: every byte is the character of the same number.
        juce::String text;
        text.preallocateBytes (received.bytes.size() * 2);
        for (auto byte : received.bytes)
            if (byte != 0)
                text += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);
        return text;
    }
    return jsontext::fromUtf8Bytes (received.bytes.data(), received.bytes.size());
}

// The text JUCE copied, when JUCE's own window owns the selection on this display;
// JUCE answers requests only from the message thread, which waits here.
std::optional<juce::String> copiedByJuce (Display* display, Window owner)
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* juceDisplay = windows != nullptr ? windows->getDisplay() : nullptr;
    if (juceDisplay == nullptr || owner != juce::juce_messageWindowHandle
        || std::strcmp (DisplayString (juceDisplay), DisplayString (display)) != 0)
        return std::nullopt;
    return windows->getLocalClipboardContent();
}

juce::String readSelection (Display* display, Window requestor, Atom selection)
{
    const auto owner = XGetSelectionOwner (display, selection);
    if (owner == None)
        return {};
    if (auto copied = copiedByJuce (display, owner))
        return *copied;
    for (auto target : { x11session::atom (display, "UTF8_STRING"), (Atom) XA_STRING })
        if (auto received = convert (display, requestor, selection, target))
            return asText (*received);
    return {};
}
}

juce::String read()
{
    auto* display = x11session::display();
    if (display == nullptr)
        return {};

    // A copy made through JUCE a moment ago may still wait in the buffer of JUCE's
    // connection, or in the server's queue for it: the server must have taken its new
    // owner before this connection asks (a flush alone does not order two connections).
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* juceDisplay = windows->getDisplay())
            XSync (juceDisplay, False);

    // A window of our own receives the answers; it goes away with the read.
    const auto requestor = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput (display, requestor, PropertyChangeMask);

    auto text = readSelection (display, requestor, x11session::atom (display, "CLIPBOARD"));
    if (text.isEmpty())
        text = readSelection (display, requestor, XA_PRIMARY);

    XDestroyWindow (display, requestor);
    x11session::flush (display);
    return text;
}
}
