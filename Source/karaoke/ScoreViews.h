#pragma once
// The karaoke window's score views: the score pill in the title bar (scoring on or
// off; its menu button opens the score settings), the score strip under the video and
// the result view shown at the end of a song. The pill and the strip show scoring's
// state in its simplest form until the live figures are drawn here.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include "karaoke/ScoreResultView.h"

class CalvaneAudioProcessor;
class ModernLookAndFeel;

namespace karaokescore
{
class ScoreSession;

class ScorePill : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit ScorePill (ModernLookAndFeel& lookAndFeel);

    std::function<bool()> isOn;
    std::function<void()> onToggle;
    std::function<void()> onSettings;

    int preferredWidth() const;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    juce::String label() const;
    juce::Rectangle<int> settingsArea() const;
    ModernLookAndFeel& lookAndFeel;
};

// The strip under the video while scoring is on.
void paintScoreStrip (juce::Graphics& g, juce::Rectangle<int> area, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      CalvaneAudioProcessor& processor);

}
