#include "live/editor/Stage.h"
#include "live/LiveContext.h"

namespace zvlive
{
EditView::Stage::Stage (LiveContext& c, EditView& e) : context (c), editor (e)
{
    startTimerHz (30);
}

EditView::Stage::~Stage() = default;

// Not built yet: a dark frame where the preview will be.
void EditView::Stage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void EditView::Stage::timerCallback()
{
    if (! isShowing())
        return;
    ++ticks;
    repaint();
}
}
