#include "live/editor/EditView.h"
#include "live/LiveViews.h"
#include "live/LiveContext.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
EditView::EditView (LiveContext& context) : live (context) { live.addChangeListener (this); }
EditView::~EditView() { live.removeChangeListener (this); }

void EditView::paint (juce::Graphics& g)
{
    const bool valid = live.active >= 0 && live.active < (int) live.scenes.size();
    paintPlainCard (g, live.lookAndFeel.getPalette(), getLocalBounds(), valid ? live.activeScene().name : TRANS ("Edit"));
}

void EditView::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }
}
