#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// A component that paints controls of its own (buttons and tiles drawn in its paint and
// hit-tested in its mouse handlers) rather than holding them as child components tells
// where they are, so that a window shown over it (the floating record pill) can keep
// clear of them.
class PaintedControls
{
public:
    virtual ~PaintedControls() = default;
    // The rectangles of the controls showing now, in the component's own coordinates.
    virtual std::vector<juce::Rectangle<int>> paintedControlAreas() const = 0;

    // The screen rectangles of a window's showing controls: its buttons, sliders, combo
    // boxes and text editors, and the controls its components paint themselves (the main
    // window's tiles, a dialog's whole card); each clipped to what shows of it.
    static std::vector<juce::Rectangle<int>> controlsOf (juce::Component& window);
};
