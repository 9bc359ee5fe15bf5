#pragma once
// Another client of a private X display that presses key combinations through XTest
// (libXtst, loaded at run time), as another application would while the studio is behind.
#include <juce_core/juce_core.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <initializer_list>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress

namespace zorvatest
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

    int code (KeySym sym) { return XKeysymToKeycode (d, sym); }
    void key (KeySym sym, bool down)
    {
        fake (d, (unsigned int) code (sym), down ? True : False, 0);
        XSync (d, False);
    }
    // Modifiers down, the key down and up, modifiers up; a held key sends more presses
    // before its release.
    void press (std::initializer_list<KeySym> modifiers, KeySym sym, int repeats = 1)
    {
        for (auto m : modifiers)
            key (m, true);
        for (int i = 0; i < repeats; ++i)
            key (sym, true);
        key (sym, false);
        for (auto m : modifiers)
            key (m, false);
    }

    Display* d = nullptr;

private:
    void* lib = nullptr;
    int (*fake) (Display*, unsigned int, Bool, unsigned long) = nullptr;
};
}
