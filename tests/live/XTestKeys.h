#pragma once
// Another client of a private X display that presses key combinations through XTest
// (libXtst, loaded at run time), as another application would while the studio is behind.
#include <juce_core/juce_core.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <initializer_list>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress

namespace livetest
{
class XTestKeys
{
public:
    explicit XTestKeys (const juce::String& display)
    {
        d = XOpenDisplay (display.toRawUTF8());
        lib = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib != nullptr)
            fake = reinterpret_cast<decltype (fake)> (dlsym (lib, "XTestFakeKeyEvent"));
    }
    ~XTestKeys()
    {
        if (d != nullptr)
            XCloseDisplay (d);
    }
    XTestKeys (const XTestKeys&) = delete;
    XTestKeys& operator= (const XTestKeys&) = delete;

    bool ok() const { return d != nullptr && fake != nullptr; }

    // Modifiers down, the key down and up, modifiers up.
    void press (std::initializer_list<KeySym> modifiers, KeySym sym)
    {
        for (auto m : modifiers)
            key (m, true);
        key (sym, true);
        key (sym, false);
        for (auto m : modifiers)
            key (m, false);
    }

private:
    void key (KeySym sym, bool down)
    {
        fake (d, XKeysymToKeycode (d, sym), down ? True : False, 0);
        XSync (d, False);
    }

    Display* d = nullptr;
    void* lib = nullptr;
    int (*fake) (Display*, unsigned int, Bool, unsigned long) = nullptr;
};
}
