/*
 * Gives tests a second X client: it waits for events and properties within a time limit, converts
 * selections as a pasting program does, and runs fixtures on a private server. The selection code
 * rests on two parts, a matcher that takes one event out of the queue and a read that deletes what
 * it read. The fixtures build on each other, so the derived one sets up after its base and tears
 * down before it, while the connection is still open.
 */
#include "X11TestServer.h"
#include "ui/linux/X11Session.h"
#include <juce_events/juce_events.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

namespace x11test
{
bool sharedDisplayAvailable()
{
    // A DISPLAY that is set but empty counts as no display.
    const char* value = std::getenv ("DISPLAY");
    return value != nullptr && *value != 0;
}

std::optional<XEvent> waitForEvent (Display* display, const std::function<bool (const XEvent&)>& match, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Xlib takes a plain function pointer, so the lambda captures nothing and gets the matcher
    // through the argument pointer. The matcher outlives the call, as it is used only inside
    // XCheckIfEvent.
    auto predicate = [] (Display*, XEvent* event, XPointer arg) -> Bool
    {
        return (*reinterpret_cast<const std::function<bool (const XEvent&)>*> (arg)) (*event) ? True : False;
    };
    // The queue is checked before the clock, so even a timeout of 0 finds an event that is already
    // there.
    for (;;)
    {
        XEvent event;
        if (XCheckIfEvent (display, &event, predicate, reinterpret_cast<XPointer> (const_cast<std::function<bool (const XEvent&)>*> (&match))))
            return event;
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return std::nullopt;
        // Sleeps until the connection has data, for at most 50 ms or the time left: with 20 ms to
        // go it waits 20. The deadline check above keeps the unsigned subtraction from wrapping.
        pollfd p { ConnectionNumber (display), POLLIN, 0 };
        poll (&p, 1, (int) std::min<juce::uint32> (50, deadline - now));
    }
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // Short slices let the condition be tested again about every 10 ms while timers and
        // messages run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

Atom atom (Display* display, const char* name) { return XInternAtom (display, name, False); }

Window makeWindow (Display* display, int width, int height, bool mapped)
{
    auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 10, 10, (unsigned) width, (unsigned) height,
                                       0, 0, 0);
    if (mapped)
        XMapWindow (display, window);
    // Once this returns the server knows the window, so another client can use its id. False keeps
    // queued events.
    XSync (display, False);
    return window;
}

std::vector<unsigned long> readLongs (Display* display, Window window, const char* property)
{
    std::vector<unsigned long> values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 1024 values are read.
    if (XGetWindowProperty (display, window, atom (display, property), 0, 1024, False, AnyPropertyType, &type, &format,
                            &count, &after, &data) == Success && data != nullptr)
    {
        // Xlib hands format 32 data over as an array of long, even where long has 64 bits, hence
        // the cast to long.
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values.push_back ((unsigned long) reinterpret_cast<const long*> (data)[i]);
        XFree (data);
    }
    return values;
}

void setLongs (Display* display, Window window, const char* property, Atom type, const std::vector<long>& values)
{
    // The last argument counts elements, not bytes: three longs are passed as 3.
    XChangeProperty (display, window, atom (display, property), type, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (values.data()), (int) values.size());
    XSync (display, False);
}

namespace
{
struct Property
{
    bool exists = false;
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    std::vector<unsigned long> longs;
};

// Reads and deletes the whole property.
Property take (Display* display, Window window, Atom property)
{
    Property result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The server deletes a property only when the read reaches its end, so the length asked for is
    // huge. In an INCR transfer that deletion tells the owner to send the next piece.
    if (XGetWindowProperty (display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                            &after, &data) != Success)
        return result;
    // Reading a missing property also returns Success; only the type None tells it from an empty
    // one.
    result.exists = type != None;
    result.type = type;
    result.format = format;
    if (data != nullptr)
    {
        if (format == 8)
            result.bytes.assign (data, data + count);
        else if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                result.longs.push_back ((unsigned long) reinterpret_cast<const long*> (data)[i]);
        XFree (data);
    }
    return result;
}
}

Converted convertSelection (Display* display, Window requestor, Atom selection, Atom target, int timeoutMs)
{
    Converted result;
    const auto property = atom (display, "ZORVA_TEST_SELECTION");
    const auto incr = atom (display, "INCR");
    // Selected before the request, so that no piece of an INCR transfer can arrive unnoticed.
    XSelectInput (display, requestor, PropertyChangeMask);
    XDeleteProperty (display, requestor, property);
    XSync (display, False);
    // Forget the events of earlier conversions.
    XEvent stale;
    while (XCheckWindowEvent (display, requestor, PropertyChangeMask, &stale)) {}

    XConvertSelection (display, selection, target, property, requestor, CurrentTime);
    XFlush (display);
    auto notify = waitForEvent (display, [&] (const XEvent& e)
                                { return e.type == SelectionNotify && e.xselection.requestor == requestor; }, timeoutMs);
    if (! notify)
        return result;
    result.answered = true;
    // The server itself answers this way when nobody owns the selection, so "refused" covers that
    // too.
    if (notify->xselection.property == None)
    {
        result.refused = true;
        return result;
    }

    // If this is the INCR marker, taking it also starts the transfer.
    auto first = take (display, requestor, property);
    if (first.type != incr)
    {
        result.type = first.type;
        result.format = first.format;
        result.bytes = std::move (first.bytes);
        result.longs = std::move (first.longs);
        return result;
    }

    // INCR: each new value is the next piece; a piece of length zero ends the transfer.
    result.incremental = true;
    // The timeout applies to each piece, not to the whole transfer. Pieces of 3, 2 and 0 bytes
    // give 5 bytes and end the loop.
    for (;;)
    {
        auto event = waitForEvent (display, [&] (const XEvent& e)
                                   {
                                       return e.type == PropertyNotify && e.xproperty.window == requestor
                                              && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                                   }, timeoutMs);
        if (! event)
        {
            // The bytes gathered so far stay in the result; only this flag tells that the transfer
            // broke off.
            result.answered = false;
            return result;
        }
        auto piece = take (display, requestor, property);
        // The INCR marker's own event usually comes first here, after the marker was taken.
        if (! piece.exists)
            continue; // an event for a value already taken
        result.type = piece.type;
        result.format = piece.format;
        if (piece.bytes.empty())
            return result;
        result.bytes.insert (result.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
}

void PrivateServerTest::SetUp()
{
    if (! sharedDisplayAvailable())
        GTEST_SKIP() << "no X display";
    server = std::make_unique<PrivateServer>();
    if (server->name().isEmpty())
        GTEST_SKIP() << "Xvfb could not be started";
    display = XOpenDisplay (server->name().toRawUTF8());
    ASSERT_NE (display, nullptr);
    x11session::setDisplayNameForTests (server->name());
}

void PrivateServerTest::TearDown()
{
    x11session::setDisplayNameForTests ({});
    // Closed while the server still runs: Xlib ends the whole program when it finds its connection
    // dead.
    if (display != nullptr)
        XCloseDisplay (display);
    display = nullptr;
    server.reset();
}

void SelectionOfferTest::SetUp()
{
    PrivateServerTest::SetUp();
    // A skip or fatal failure in the base returns only from the base's SetUp, so it must be
    // checked here.
    if (IsSkipped() || HasFatalFailure())
        return;
    if (! juce::File ("/usr/bin/xclip").existsAsFile())
        GTEST_SKIP() << "needs xclip";
}

void SelectionOfferTest::TearDown()
{
    // Taking both selections ends the xclip processes that offered them.
    if (display != nullptr)
    {
        const auto window = makeWindow (display, 1, 1, false);
        XSetSelectionOwner (display, atom (display, "CLIPBOARD"), window, CurrentTime);
        XSetSelectionOwner (display, XA_PRIMARY, window, CurrentTime);
        XSync (display, False);
    }
    PrivateServerTest::TearDown();
}

void SelectionOfferTest::offer (const juce::String& printfBytes, const char* selection, const char* target)
{
    const auto selectionAtom = atom (display, juce::String (selection) == "primary" ? "PRIMARY" : "CLIPBOARD");
    // The earlier owner is remembered so that a second offer isn't taken as done while the first
    // xclip still holds the selection.
    const auto before = XGetSelectionOwner (display, selectionAtom);
    juce::ChildProcess writer;
    // The bytes stand in single quotes for the shell, so they must not contain one. DISPLAY is set
    // for xclip alone.
    const auto command = "printf '" + printfBytes + "' | DISPLAY=" + server->name() + " xclip -i -selection "
                         + selection + " -t " + target;
    ASSERT_TRUE (writer.start (juce::StringArray { "sh", "-c", command }));
    // The shell ends early because xclip goes on serving the selection from the background.
    ASSERT_TRUE (writer.waitForProcessToFinish (20000));
    ASSERT_TRUE (pumpUntil ([&]
    {
        const auto owner = XGetSelectionOwner (display, selectionAtom);
        return owner != None && owner != before;
    }, 5000));
}
}
