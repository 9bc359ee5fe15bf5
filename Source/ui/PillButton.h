#pragma once
// The rounded pill button of the Auto Mic Setup wizard: primary (blue-to-cyan
// gradient), secondary (flat) or toggle (blue while its toggle state is on). A click
// does not toggle it; the owner sets the toggle state. Colours are read from the
// look and feel's palette at every paint.
#include <juce_gui_basics/juce_gui_basics.h>

class ModernLookAndFeel;
struct StudioThemePalette;

class PillButton : public juce::Button
{
public:
    enum Style : int { primary = 0, secondary = 1, toggle = 2 };

    PillButton (ModernLookAndFeel& lookAndFeel, int style, const juce::String& text);
    ~PillButton() override = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    int style = primary;
    const StudioThemePalette* palette = nullptr;
};
