#pragma once
// The score pill of the karaoke window's title bar: a click on its body switches scoring
// on or off, a click on its arrow part opens the score settings. It shows the state that
// isOn reports at each paint and keeps none of its own.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;

namespace karaokescore
{
class ScorePill : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    // Width of the arrow part at the right end.
    static constexpr int arrowWidth = 22;

    explicit ScorePill (ModernLookAndFeel& lookAndFeel);
    ~ScorePill() override;

    // Any of them may be empty: an empty isOn reads as off, an empty action does nothing.
    std::function<bool()> isOn;
    std::function<void()> onToggle;
    std::function<void()> onSettings;

    int preferredWidth() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    ModernLookAndFeel& lookAndFeel;
};
}
