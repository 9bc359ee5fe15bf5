#pragma once
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <vector>

// The rules by which the app dialog sizes and places its window, written as plain
// functions of the screen so that they hold for any arrangement of displays. All
// rectangles are in the desktop's logical pixels. Message thread only.
namespace dialogsizing
{
struct Display
{
    juce::Rectangle<int> totalArea;   // the whole screen
    juce::Rectangle<int> userArea;    // the screen without panels and docks
    bool isMain = false;
};

// The desktop's displays, or the fixed screen installed by setDisplaysForTests.
std::vector<Display> displays();
// Makes every dialog see these displays instead of the desktop's; an empty list
// returns to the desktop (tests).
void setDisplaysForTests (std::vector<Display> fixedScreen);

// The user area of the main display: the one marked main, else the first; empty
// when there is no display at all.
juce::Rectangle<int> mainUserArea (const std::vector<Display>& screen);

// The user area of the display that a point belongs to: the first display whose total
// area contains it; else the one whose total area's centre is nearest (the later one on
// equal distances); else, with no displays, the main display's.
juce::Rectangle<int> userAreaAt (const std::vector<Display>& screen, juce::Point<int> point);

// The margins around the content in a dialog window: 20 px at either side, the title
// bar and 20 px below the body.
constexpr int sideMargins = 40, titleAndBottom = 74;

// The tallest body a content of natural size gets before it scrolls: between 120 and 786.
int bodyCap (juce::Rectangle<int> userArea);

// The window and content sizes of a maximised dialog.
juce::Rectangle<int> maximisedBounds (juce::Rectangle<int> userArea);
juce::Point<int> maximisedContentSize (juce::Rectangle<int> userArea);

// The smallest window for a content of the given minimum size (320 x 200 for a content
// that has none), each side clamped to between 0 and the user area's.
juce::Point<int> minimumWindowSize (std::optional<juce::Point<int>> minimumContentSize, juce::Rectangle<int> userArea);

// A window of the given size centred on `target`, with whole-pixel halves.
juce::Rectangle<int> centredOn (juce::Rectangle<int> target, juce::Point<int> size);

// Shrinks the bounds to the user area's size and moves them inside it.
juce::Rectangle<int> fitInto (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea);

// A remembered window size is written "width,height". Reading gives nothing unless the
// text has exactly two parts that are both positive whole numbers.
std::optional<juce::Point<int>> parseSavedSize (const juce::String& text);
juce::String formatSavedSize (juce::Point<int> size);
} // namespace dialogsizing
