// The pointer of the tooltip tests, moved through the XTest extension as a user's
// mouse moves it. Kept apart: Xlib's macros (KeyPress, None, Bool, ...) clash with JUCE.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool movePointerTo (juce::Point<int> logical)
{
    static ::Display* display = XOpenDisplay (nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display, &event, &error, &major, &minor))
        return false;

    // JUCE's desktop points are scaled by the global scale and the display's own.
    auto& desktop = juce::Desktop::getInstance();
    const auto physical = desktop.getDisplays().logicalToPhysical (logical.toFloat() * desktop.getGlobalScaleFactor()).roundToInt();
    XTestFakeMotionEvent (display, -1, physical.x, physical.y, CurrentTime);
    XSync (display, False);
    return true;
}
