#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The tooltip window of the application's windows. It lives on the desktop (no parent)
// and follows the desktop's global scale, so tips grow with the chosen text size.
class ScaledTooltipWindow : public juce::TooltipWindow
{
public:
    ScaledTooltipWindow (juce::Component* parent, int delayMs);
    float getDesktopScaleFactor() const override;
};
