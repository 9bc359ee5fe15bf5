/*
 * Computes window bounds, widths and size limits from the values passed in, with no state, so that
 * the panel widens the window where there is room and otherwise covers the content.
 */
#include "assistant/PanelPlacement.h"

namespace assistant::ui::placement
{
Opening open (const Window& w)
{
    Opening plan;
    plan.bounds = w.bounds;
    if (! w.ownWindow || w.liveTab || w.fullScreen)
        return plan;
    const auto area = w.userArea.isEmpty() ? w.bounds : w.userArea;
    // A window from 100 to 1300 with the area ending at 1600 gives 1300 + 360 - 1600 = 60, so it
    // moves 60 left.
    const int overflow = w.bounds.getRight() + panelWidth - area.getRight();
    if (overflow <= 0)
        plan.widen = true;
    else if (w.bounds.getX() - overflow >= area.getX())
    {
        plan.widen = true;
        plan.shift = overflow;
    }
    if (plan.widen)
        plan.bounds = w.bounds.translated (-plan.shift, 0).withWidth (w.bounds.getWidth() + panelWidth);
    return plan;
}

int closedWidth (int width)
{
    // Width 1500 closes to 1140; 2000 is first capped and closes to 1440.
    return width < 1120 ? 760 : juce::jmin (width, 1800) - panelWidth;
}

bool movesBack (int shift, juce::Point<int> shiftedAt, juce::Point<int> now)
{
    return shift > 0 && now == shiftedAt;
}

Limits limits (bool liveTab, bool panelOpen, bool widened, int contentHeight)
{
    if (liveTab)
        return { 760, 3840, 600, 2400 };
    const int h = juce::jmax (contentHeight, 0);
    const bool wide = panelOpen && widened;
    return { wide ? 1120 : 760, wide ? 1800 : 1440, h, h };
}

juce::Rectangle<int> glowBounds (int width, int height, bool panelOpen)
{
    return { 0, 0, juce::jmax (0, panelOpen ? width - panelWidth : width), height };
}
}
