#pragma once
// The violet glow around the main window's controls that an assistant change touched:
// full strength for the first third of 1.5 s, then fading to nothing. A transparent
// overlay at the main window's origin that never takes a click. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

class ModernLookAndFeel;

namespace assistant::ui
{
class ChangeGlow : public juce::Component, public juce::Timer
{
public:
    static constexpr double durationMs = 1500.0;

    explicit ChangeGlow (ModernLookAndFeel& lookAndFeel);
    ~ChangeGlow() override;

    // Rectangles to outline, in the main window's coordinates; empty when idle.
    juce::Array<juce::Rectangle<int>> areas;
    // juce::Time::getMillisecondCounterHiRes() when the areas were set.
    double startMs = 0.0;
    // The time source (tests give their own).
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // The strength at a time since the start: 1 for the first third, then falling to 0.
    static float fadeAt (double elapsedMs);
    // The alpha bytes of the four outlines (outermost first) at a strength.
    static std::array<juce::uint8, 4> alphaBytes (float fade);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    ModernLookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (ChangeGlow)
};
}
