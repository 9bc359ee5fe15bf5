#pragma once
// Milliseconds per software paint of a component (children included), after one paint
// that warms the glyph caches and scaled pictures.
#include "Bench.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace bench
{
inline double paintMs (juce::Component& c, int frames)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }
    const double seconds = timeSeconds ([&] {
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics g (image);
            c.paintEntireComponent (g, true);
        }
    });
    return 1000.0 * seconds / frames;
}
}
