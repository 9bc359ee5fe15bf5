#pragma once
// Lets test failures show colours as #AARRGGBB instead of raw bytes.
#include <juce_graphics/juce_graphics.h>
#include <ostream>

namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os) { *os << "#" << colour.toDisplayString (true); }
}
