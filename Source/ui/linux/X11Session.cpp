#include "ui/linux/X11Session.h"
#include "ui/linux/JuceEventQueue.h"
#include <juce_events/juce_events.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <map>
#include <mutex>

namespace x11session
{
namespace
{
std::mutex nameLock;
juce::String nameForTests;

int ignoreError (Display*, XErrorEvent*) { return 0; }

// The connection and the windows watched on it. Deleted with JUCE's other
// shut-down objects, before the message loop it is registered with goes away.
class Session : public juce::DeletedAtShutdown
{
public:
    Session()
    {
        auto name = displayName();
        if (name.isEmpty())
            return;
        ensureErrorsAreNotFatal();
        connection = XOpenDisplay (name.toRawUTF8());
        if (connection != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            fd = ConnectionNumber (connection);
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { pump(); });
        }
    }

    ~Session() override
    {
        if (fd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        if (connection != nullptr)
            XCloseDisplay (connection);
        if (current == this)
            current = nullptr;
    }

    // Hands every queued event to the handler of its window.
    void pump()
    {
        if (pumping || connection == nullptr)
            return;
        pumping = true;
        while (connection != nullptr && XPending (connection) > 0)
        {
            XEvent event;
            XNextEvent (connection, &event);
            auto it = watchers.find (event.xany.window);
            if (it != watchers.end())
            {
                auto handler = it->second; // the handler may unwatch its window
                handler (event);
            }
        }
        pumping = false;
    }

    static Session* current;
    Display* connection = nullptr;
    std::map<Window, EventHandler> watchers;

private:
    int fd = -1;
    bool pumping = false;
};

Session* Session::current = nullptr;

Session& session()
{
    if (Session::current == nullptr)
        Session::current = new Session();
    return *Session::current;
}
}

Display* display()
{
    // Every window hint, tray icon and dialog goes through here, early in the program's
    // life and before any clipboard use: JUCE's connection is watched from then on.
    juceeventqueue::keepServed();
    return session().connection;
}

juce::String displayName()
{
    {
        std::lock_guard<std::mutex> lock (nameLock);
        if (nameForTests.isNotEmpty())
            return nameForTests;
    }
    const char* value = std::getenv ("DISPLAY");
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

void setDisplayNameForTests (const juce::String& name)
{
    {
        std::lock_guard<std::mutex> lock (nameLock);
        nameForTests = name;
    }
    delete Session::current;
}

void ensureErrorsAreNotFatal()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        XInitThreads();
        // Setting no handler installs Xlib's default and returns the one before it;
        // putting that back returns the default, so the two can be compared.
        auto installed = XSetErrorHandler (nullptr);
        auto xlibDefault = XSetErrorHandler (installed);
        if (installed == nullptr || installed == xlibDefault)
            XSetErrorHandler (ignoreError);
    });
}

bool windowExists (Display* display, Window window)
{
    if (display == nullptr || window == 0)
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0;
}

std::vector<unsigned long> readLongs (Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> values;
    if (display == nullptr || window == 0)
        return values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, window, property, 0, 4096, False, type, &actualType, &format, &count,
                            &remaining, &data) == Success)
    {
        // Format 32 comes back as an array of longs, whatever the size of a long.
        if (data != nullptr && actualType == type && format == 32)
        {
            auto* longs = reinterpret_cast<const long*> (data);
            for (unsigned long i = 0; i < count; ++i)
                values.push_back ((unsigned long) longs[i]);
        }
        if (data != nullptr)
            XFree (data);
    }
    return values;
}

std::optional<unsigned long> readLong (Display* display, Window window, Atom property, Atom type)
{
    auto values = readLongs (display, window, property, type);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

Atom atom (Display* display, const char* name) { return XInternAtom (display, name, False); }

bool screenSelectionHasOwner (Display* display, const char* prefix)
{
    if (display == nullptr)
        return false;
    auto name = juce::String (prefix) + juce::String (DefaultScreen (display));
    return XGetSelectionOwner (display, atom (display, name.toRawUTF8())) != None;
}

bool windowManagerRunning (Display* display)
{
    if (display == nullptr)
        return false;
    auto check = atom (display, "_NET_SUPPORTING_WM_CHECK");
    auto wm = readLong (display, DefaultRootWindow (display), check, XA_WINDOW);
    if (! wm || *wm == 0)
        return false;
    // A window manager that died leaves a stale id behind; its check window is gone then.
    auto self = readLong (display, (Window) *wm, check, XA_WINDOW);
    return self && *self == *wm;
}

bool compositorRunning (Display* display) { return screenSelectionHasOwner (display, "_NET_WM_CM_S"); }
bool trayRunning (Display* display) { return screenSelectionHasOwner (display, "_NET_SYSTEM_TRAY_S"); }

void sendClientMessage (Display* display, Window destination, Window window, Atom messageType,
                        std::initializer_list<long> data, long eventMask)
{
    if (display == nullptr)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = messageType;
    event.xclient.format = 32;
    int i = 0;
    for (auto value : data)
        if (i < 5)
            event.xclient.data.l[i++] = value;
    XSendEvent (display, destination, False, eventMask, &event);
}

void sendToWindowManager (Display* display, Window window, Atom messageType, std::initializer_list<long> data)
{
    if (display != nullptr)
        sendClientMessage (display, DefaultRootWindow (display), window, messageType, data,
                           SubstructureRedirectMask | SubstructureNotifyMask);
}

void watchWindow (Window window, EventHandler handler)
{
    auto& s = session();
    if (s.connection == nullptr || window == 0)
        return;
    s.watchers[window] = std::move (handler);
}

void flush (Display* display)
{
    auto* s = Session::current;
    if (display == nullptr || s == nullptr || s->connection != display)
        return;
    XFlush (display);
    // Events read in during round trips wait in Xlib's queue and do not wake the
    // message loop's poll; hand them out soon.
    if (XQLength (display) > 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([] { if (Session::current != nullptr) Session::current->pump(); });
}

void unwatchWindow (Window window)
{
    if (Session::current != nullptr)
        Session::current->watchers.erase (window);
}
}
