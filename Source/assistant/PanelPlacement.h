#pragma once
// Where the main window goes when the assistant's 360 px panel opens and closes: pure
// functions of the window's bounds, the display's user area and the window's state, so
// the main window only carries the plan out.
#include <juce_graphics/juce_graphics.h>

namespace assistant::ui::placement
{
inline constexpr int panelWidth = 360;

struct Window
{
    juce::Rectangle<int> bounds;     // the top-level window on the screen
    juce::Rectangle<int> userArea;   // of the display that holds it; empty: its own bounds
    bool ownWindow = true;           // the main window has a top-level window of its own
    bool liveTab = false;
    bool fullScreen = false;         // full screen, or the kiosk component
};

struct Opening
{
    bool widen = false;              // false: the panel covers the right of the content
    int shift = 0;                   // pixels the window moves left first
    juce::Rectangle<int> bounds;     // the top-level window afterwards
};

// Widens when the panel fits on the display, moving the window left when it would leave
// the user area on the right; overlays when it cannot (or full screen, the Livestream
// tab, no window of its own).
Opening open (const Window& window);

// The main window's width when a widened panel closes.
int closedWidth (int width);

// True when the window still stands where the opening moved it, so it moves back.
bool movesBack (int shift, juce::Point<int> shiftedAt, juce::Point<int> now);

struct Limits
{
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
};
// The main window's size limits: free with the Livestream tab, else the width only,
// wider while a widened panel is open.
Limits limits (bool liveTab, bool panelOpen, bool widened, int contentHeight);

// The change glow's bounds: the window, less the panel while it is open.
juce::Rectangle<int> glowBounds (int width, int height, bool panelOpen);
}
