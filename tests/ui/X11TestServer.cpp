#include "X11TestServer.h"
#include "ui/linux/X11Session.h"
#include <juce_events/juce_events.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace x11test
{
bool sharedDisplayAvailable()
{
    const char* value = std::getenv ("DISPLAY");
    return value != nullptr && *value != 0;
}

PrivateServer::PrivateServer()
{
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return;

    // Xvfb picks a free display number and writes it to fd 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr };
    pid_t child = -1;
    const int rc = posix_spawnp (&child, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (fds[1]);
    if (rc != 0)
    {
        close (fds[0]);
        return;
    }
    pid = child;

    juce::String number;
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll (&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read (fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    if (number.isNotEmpty() && number.containsOnly ("0123456789"))
        displayName = ":" + number;
}

PrivateServer::~PrivateServer()
{
    stopProcess (pid);
}

void stopProcess (int pid)
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        usleep (10000);
    }
}

std::optional<XEvent> waitForEvent (Display* display, const std::function<bool (const XEvent&)>& match, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto predicate = [] (Display*, XEvent* event, XPointer arg) -> Bool
    {
        return (*reinterpret_cast<const std::function<bool (const XEvent&)>*> (arg)) (*event) ? True : False;
    };
    for (;;)
    {
        XEvent event;
        if (XCheckIfEvent (display, &event, predicate, reinterpret_cast<XPointer> (const_cast<std::function<bool (const XEvent&)>*> (&match))))
            return event;
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return std::nullopt;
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
    if (XGetWindowProperty (display, window, atom (display, property), 0, 1024, False, AnyPropertyType, &type, &format,
                            &count, &after, &data) == Success && data != nullptr)
    {
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values.push_back ((unsigned long) reinterpret_cast<const long*> (data)[i]);
        XFree (data);
    }
    return values;
}

void setLongs (Display* display, Window window, const char* property, Atom type, const std::vector<long>& values)
{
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
    if (XGetWindowProperty (display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                            &after, &data) != Success)
        return result;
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
    if (notify->xselection.property == None)
    {
        result.refused = true;
        return result;
    }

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
    for (;;)
    {
        auto event = waitForEvent (display, [&] (const XEvent& e)
                                   {
                                       return e.type == PropertyNotify && e.xproperty.window == requestor
                                              && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                                   }, timeoutMs);
        if (! event)
        {
            result.answered = false;
            return result;
        }
        auto piece = take (display, requestor, property);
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
    if (display != nullptr)
        XCloseDisplay (display);
    display = nullptr;
    server.reset();
}
}
