/*
 * Ties the tooltip window's scale to the desktop's global factor, read afresh at each call.
 */
#include "ui/ScaledTooltipWindow.h"

ScaledTooltipWindow::ScaledTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
}

float ScaledTooltipWindow::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}
