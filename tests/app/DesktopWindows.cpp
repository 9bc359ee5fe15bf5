/*
 * Uses an X connection of its own to list the root window's children, cover the screen and unmap
 * windows. The constructor opens the connection and the destructor closes it; without one, the
 * methods give an empty list, 0 or -1, or do nothing. Requests on windows that may belong to
 * others run under IgnoredErrors, which swallows X errors for that scope.
 */
#include "DesktopWindows.h"
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace zorvatest
{
namespace
{
// Windows of other clients may vanish between two requests; Xlib's default handler
// would end the test program on the error that follows.
struct IgnoredErrors
{
    explicit IgnoredErrors (Display* d) : display (d), previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoredErrors()
    {
        // Xlib buffers requests and their errors arrive later, so they are waited for here, before
        // the previous handler is back in place.
        XSync (display, False);
        XSetErrorHandler (previous);
    }
    Display* display;
    XErrorHandler previous;
};
}

struct DesktopWindows::Impl
{
    Display* display = nullptr;
    std::vector<Window> own;
};

DesktopWindows::DesktopWindows() : impl (std::make_unique<Impl>())
{
    impl->display = XOpenDisplay (nullptr);
}

DesktopWindows::~DesktopWindows()
{
    if (impl->display == nullptr)
        return;
    for (auto w : impl->own)
        XDestroyWindow (impl->display, w);
    XCloseDisplay (impl->display);
}

bool DesktopWindows::isOpen() const { return impl->display != nullptr; }

std::vector<DesktopWindows::TopWindow> DesktopWindows::topWindows()
{
    std::vector<TopWindow> result;
    auto* d = impl->display;
    if (d == nullptr)
        return result;
    IgnoredErrors ignored (d);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return result;
    const Atom pidAtom = XInternAtom (d, "_NET_WM_PID", False);
    for (unsigned int i = 0; i < count; ++i)
    {
        TopWindow w;
        w.id = children[i];
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, children[i], &attributes) == 0)
            continue;   // gone meanwhile
        w.viewable = attributes.map_state == IsViewable;
        XTextProperty text {};
        if (XGetWMName (d, children[i], &text) != 0 && text.value != nullptr)
        {
            char** list = nullptr;
            int items = 0;
            // A positive result counts characters that could not be converted and still comes with
            // a list; only negative values are failures.
            if (Xutf8TextPropertyToTextList (d, &text, &list, &items) >= Success && items > 0 && list != nullptr)
                w.name = juce::String::fromUTF8 (list[0]);
            if (list != nullptr)
                XFreeStringList (list);
            XFree (text.value);
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success)
        {
            // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the
            // cast to unsigned long.
            if (data != nullptr && type == XA_CARDINAL && format == 32 && items == 1)
                w.pid = (long) *reinterpret_cast<unsigned long*> (data);
            if (data != nullptr)
                XFree (data);
        }
        result.push_back (w);
    }
    if (children != nullptr)
        XFree (children);
    return result;
}

unsigned long DesktopWindows::coverScreen()
{
    auto* d = impl->display;
    if (d == nullptr)
        return 0;
    const int screen = DefaultScreen (d);
    XSetWindowAttributes attributes {};
    // Keeps the window manager from intercepting the map, so the window gets no frame and keeps
    // its place and size.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel (d, screen);
    const auto w = XCreateWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) DisplayWidth (d, screen),
                                  (unsigned) DisplayHeight (d, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    impl->own.push_back (w);
    XMapRaised (d, w);
    // Waits until the server has handled the map, so other connections see the window once this
    // returns.
    XSync (d, False);
    return w;
}

void DesktopWindows::unmap (unsigned long window)
{
    if (impl->display == nullptr)
        return;
    IgnoredErrors ignored (impl->display);
    XUnmapWindow (impl->display, (Window) window);
    XSync (impl->display, False);
}

// Lists the windows afresh, so two indexes compare only while the stack stays unchanged. Windows
// that vanish during the listing are skipped: of A, B and C with B gone, C has index 1. A client
// window placed inside a window manager's frame is no child of the root and gives -1.
int DesktopWindows::stackIndex (unsigned long window)
{
    const auto windows = topWindows();
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].id == window)
            return (int) i;
    return -1;
}
}
