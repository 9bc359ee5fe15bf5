#pragma once
// A picture of the X display as the server shows it, windows of other processes (an
// embedded web page, for one) included: taken with `xwd` (x11-apps) and read here, since
// JUCE can only snapshot what it paints itself.
#include <juce_graphics/juce_graphics.h>

namespace zorvatest
{
// True when the `xwd` program is installed.
bool xwdAvailable();

// The whole screen of the current display, or the part of it in `area` (screen
// coordinates); a null image when it cannot be taken (then `why` says so).
juce::Image screenShot (juce::Rectangle<int> area = {}, juce::String* why = nullptr);

// Reads a dump in the X window dump format (TrueColor, 24 or 32 bits a pixel).
juce::Image readXwd (const juce::MemoryBlock& data, juce::String* why = nullptr);
}
