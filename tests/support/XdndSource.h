/*
 * Plays the source side of a drag over its own X connection, all on the calling thread. dropFiles
 * finds the target, stores the file list, claims the selection and then alternates between send
 * and waitFor. waitFor also serves data requests through answer, so the transfer happens while
 * dropFiles waits. The target search sets the protocol version that the first message announces.
 * When the display could not be opened, only ok() and destruction are allowed.
 */
#pragma once
// Another client of a private X display that drops files on a window by the XDND protocol,
// as a file manager does: it owns the drag selection, announces "text/uri-list", moves over
// the point, drops, and answers the target's requests for the data until the target says
// it has finished.
#include <juce_core/juce_core.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <initializer_list>
#include <utility>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress

namespace zorvatest
{
class XdndSource
{
public:
    explicit XdndSource (const juce::String& display)
    {
        d = XOpenDisplay (display.toRawUTF8());
        if (d == nullptr)
            return;
        // The window is never mapped. It exists to own the selection and to be the address that
        // the target replies to.
        source = XCreateSimpleWindow (d, DefaultRootWindow (d), -10, -10, 1, 1, 0, 0, 0);
        const std::initializer_list<std::pair<const char*, Atom*>> atoms {
            { "XdndAware", &aware }, { "XdndEnter", &enter }, { "XdndPosition", &position }, { "XdndStatus", &status },
            { "XdndLeave", &leave }, { "XdndDrop", &drop }, { "XdndFinished", &finished }, { "XdndSelection", &selection },
            { "XdndActionCopy", &copy }, { "text/uri-list", &uriList }
        };
        // False makes the server create an atom that no client has used yet, so none of them stays
        // None.
        for (auto [name, atom] : atoms)
            *atom = XInternAtom (d, name, False);
    }
    ~XdndSource()
    {
        if (d == nullptr)
            return;
        XDestroyWindow (d, source);
        XCloseDisplay (d);
    }
    XdndSource (const XdndSource&) = delete;
    XdndSource& operator= (const XdndSource&) = delete;

    bool ok() const { return d != nullptr; }

    // Drops the files at the point of the root window. True once the target took the drop
    // and said it has finished; `log` says where it stopped otherwise.
    bool dropFiles (const juce::StringArray& paths, juce::Point<int> at, int timeoutMs, juce::String& log)
    {
        const auto target = awareWindowAt (at);
        if (target == None)
        {
            log << "no window that takes drops at " << at.toString();
            return false;
        }
        data.clear();
        for (const auto& p : paths)
            data << juce::URL (juce::File (p)).toString (false) << "\r\n";

        // Claimed before the first message, so a target that asks for the data as soon as it hears
        // of the drag finds this window as owner.
        XSetSelectionOwner (d, selection, source, CurrentTime);
        // The top byte holds the version: 5 becomes 0x05000000. The lowest bit stays clear, which
        // says that the types are all listed in this message.
        send (target, enter, { (long) source, (long) version << 24, (long) uriList, 0, 0 });
        // The root position is packed into one value, x in the upper 16 bits and y in the lower:
        // (100, 50) becomes 0x00640032.
        send (target, position, { (long) source, 0, (long) ((at.x << 16) | (at.y & 0xffff)), CurrentTime, (long) copy });
        bool accepted = false;
        if (! waitFor (target, status, timeoutMs, &accepted))
        {
            log << "the target never answered the position";
            return false;
        }
        if (! accepted)
        {
            // Without a leave message the target would go on treating the drag as being over it.
            send (target, leave, { (long) source, 0, 0, 0, 0 });
            XFlush (d);
            log << "the target refused the files";
            return false;
        }
        send (target, drop, { (long) source, 0, CurrentTime, 0, 0 });
        // The target usually fetches the data between the drop and its finished message, and this
        // wait is what answers it.
        if (! waitFor (target, finished, timeoutMs, nullptr))
        {
            log << "the target never finished the drop";
            return false;
        }
        return true;
    }

private:
    // The deepest window under the point whose XdndAware property says it takes drops.
    Window awareWindowAt (juce::Point<int> at)
    {
        // Walks down from the root and remembers the last window with the property, so a plain
        // child inside an aware window still leads to that window. The loop stops at a leaf or
        // after 16 levels.
        Window found = None, current = DefaultRootWindow (d);
        for (int depth = 0; depth < 16 && current != None; ++depth)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty (d, current, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &value) == Success
                && value != nullptr)
            {
                if (count > 0 && format == 32)
                {
                    found = current;
                    // Xlib hands out 32-bit items as longs, hence the cast. The version used is
                    // the lower of 5 and the target's own.
                    version = (int) juce::jmin (5L, (long) *reinterpret_cast<unsigned long*> (value));
                }
                XFree (value);
            }
            int x = 0, y = 0;
            Window child = None;
            if (! XTranslateCoordinates (d, DefaultRootWindow (d), current, at.x, at.y, &x, &y, &child))
                break;
            current = child;
        }
        return found;
    }

    // Sends one client message of five longs and flushes it. With an empty event mask the X server
    // delivers it to the client that created the window.
    void send (Window target, Atom kind, std::array<long, 5> values)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = kind;
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = values[(size_t) i];
        XSendEvent (d, target, False, NoEventMask, &e);
        XFlush (d);
    }

    // Answers the target's requests for the data until the awaited message comes.
    bool waitFor (Window target, Atom kind, int timeoutMs, bool* accepted)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            // Takes every waiting event before sleeping. Messages of another kind, or from a
            // window other than the target, are dropped.
            while (XPending (d) > 0)
            {
                XEvent e {};
                XNextEvent (d, &e);
                if (e.type == SelectionRequest)
                    answer (e.xselectionrequest);
                else if (e.type == ClientMessage && e.xclient.message_type == kind && (Window) e.xclient.data.l[0] == target)
                {
                    // Bit 0 of the second value in a status message says whether the target would
                    // take the drop.
                    if (accepted != nullptr)
                        *accepted = (e.xclient.data.l[1] & 1) != 0;
                    return true;
                }
            }
            juce::Thread::sleep (5);
        }
        return false;
    }

    // Replies to every request, also one it can't serve, where the property stays None to mean
    // refusal. Without a reply the requestor would wait for its own timeout.
    void answer (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.selection == selection && request.property != None)
        {
            const auto bytes = data.toStdString();
            // The data must be in the property before the notification goes out, since the
            // requestor reads it on that event.
            XChangeProperty (d, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
            reply.xselection.property = request.property;
        }
        XSendEvent (d, request.requestor, False, NoEventMask, &reply);
        XFlush (d);
    }

    Display* d = nullptr;
    Window source = None;
    Atom aware = None, enter = None, position = None, status = None, leave = None, drop = None, finished = None,
         selection = None, copy = None, uriList = None;
    int version = 5;
    juce::String data;
};
}
