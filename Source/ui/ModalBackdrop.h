#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;

// Covers the window behind a modal dialog with a blurred, tinted picture of itself. It is a
// child of that window, fades in over 150 ms, stays its top-most child at the window's full
// size, and reports clicks, so that a click beside the dialog can dismiss it; the window's
// own controls get no clicks while it is up. Message thread only.
//
// The owner makes it non-opaque and always on top, then calls showOver(); detach() takes
// it away again.
class ModalBackdrop : public juce::Component, public juce::Timer
{
public:
    explicit ModalBackdrop (ModernLookAndFeel& lookAndFeel);
    ~ModalBackdrop() override;

    // A picture of the source's area (children included) at a quarter of its size, blurred.
    // Null when the area is empty or no picture can be made.
    static juce::Image blurredSnapshot (juce::Component& source, juce::Rectangle<int> area);

    // The blur of the snapshot, in place: a 7 x 7 Gaussian (sigma about 1.56 px). Near the
    // image's edges only the pixels that exist are weighed, so no dark or see-through
    // frame appears. Images of other formats are converted to ARGB first.
    static void blur (juce::Image& image);

    // The tint laid over the picture (and over the window alone when there is none).
    static juce::Colour tint (bool darkTheme);

    // Attaches the backdrop to `window` with a fresh picture of it and starts the fade.
    // When it is already a visible child of that window it is only brought to the front.
    void showOver (juce::Component& window);
    // Stops the timer, leaves the parent and releases the picture.
    void detach();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<void()> onClick;
    juce::Image snapshot;
    double fadeStartMs = 0.0;   // on the high-resolution millisecond counter

private:
    ModernLookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalBackdrop)
};
