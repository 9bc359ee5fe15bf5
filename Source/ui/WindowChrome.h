#pragma once
#include <juce_graphics/juce_graphics.h>
#include "ui/StudioIcons.h"

struct StudioThemePalette;

// The title bar that the application's frameless windows and dialogs paint themselves:
// an icon, a bold title, an optional subtitle and an optional close button, in the top
// 38 px of the window or card. Painting only: callers test their own clicks against
// closeButtonArea() and draw anything else they put at the right end of the bar.
namespace WindowChrome
{
constexpr int headerHeight = 38;

struct Colours
{
    juce::Colour header;        // fill of the bar
    juce::Colour divider;       // line under the bar, line between title and subtitle
    juce::Colour title;
    juce::Colour subtitle;
    juce::Colour buttonFace;    // close button fill
    juce::Colour buttonBorder;  // close button border
    juce::Colour buttonIcon;    // close button cross
    juce::Colour accent;        // not used by the bar: the caller's own bar buttons' hover colour
    juce::Colour closeHover;    // close button fill and border under the mouse
};

// The colours the dialogs take from the current palette.
Colours fromPalette (const StudioThemePalette& palette);

// Where the parts of the bar go for a window or card `area`.
struct Layout
{
    juce::Rectangle<int> icon;       // 16 x 16
    juce::Rectangle<int> title;      // the title's text box (the whole bar height)
    juce::Rectangle<int> subtitle;   // empty when the subtitle is left out
    juce::Rectangle<int> subtitleDivider;
    juce::Rectangle<int> closeButton; // empty when not shown
    int textRight = 0;               // the title and subtitle end before this x
};

// iconX and textRightLimit of 0 take the defaults; the title width is measured in the
// bar's title font.
Layout layoutHeader (juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle,
                     int iconX = 0, int textRightLimit = 0, bool showClose = true);

// The close button of a bar painted into `area`: 28 x 26 near its top-right corner.
juce::Rectangle<int> closeButtonArea (juce::Rectangle<int> area);

void paintHeader (juce::Graphics& g, juce::Rectangle<int> area, const Colours& colours,
                  StudioIcons::Id icon, juce::Colour iconColour,
                  const juce::String& title, const juce::String& subtitle,
                  bool closeHovered, int iconX = 0, int textRightLimit = 0, bool showClose = true);
} // namespace WindowChrome
