#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The round logo button of the floating surfaces (the edge bar, the record pill): a dark
// disc with the dial logo clipped inside it and a 1.5 px ring in `ring`. An invalid image
// leaves the disc empty.
void paintLogoDisc (juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> disc, juce::Colour ring);
