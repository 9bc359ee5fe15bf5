#pragma once
// The test's own view of the X display the program runs on: its top-level windows in
// stacking order, and a plain window of the test's own to cover them.
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace zorvatest
{
class DesktopWindows
{
public:
    DesktopWindows();    // opens $DISPLAY; isOpen() is false without one
    ~DesktopWindows();

    bool isOpen() const;

    struct TopWindow
    {
        unsigned long id = 0;
        long pid = -1;             // _NET_WM_PID, -1 when missing
        juce::String name;         // WM_NAME
        bool viewable = false;     // mapped, with every ancestor mapped
    };
    // The root's children, bottom first (the X stacking order).
    std::vector<TopWindow> topWindows();

    // Maps a window of the test's own over the whole screen, above everything.
    unsigned long coverScreen();
    // Unmaps a window as a window manager does when it minimises one.
    void unmap (unsigned long window);

    // The position in the stacking order (higher is nearer the front), or -1.
    int stackIndex (unsigned long window);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
}
