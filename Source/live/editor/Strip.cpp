#include "live/editor/Strip.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
EditView::Strip::Strip (LiveContext& c)
    : context (c),
      saveButton (c.lookAndFeel, TRANS ("Save scene"), (StudioIcons::Id) 100, 0),
      saveAsNewButton (c.lookAndFeel, TRANS ("Save as a new scene"), (StudioIcons::Id) 55, 0)
{
    addAndMakeVisible (saveButton);
    addAndMakeVisible (saveAsNewButton);
}

EditView::Strip::~Strip() = default;

// Not built yet: the two buttons only.
void EditView::Strip::paint (juce::Graphics&) {}

void EditView::Strip::resized()
{
    auto area = getLocalBounds().reduced (12, 0);
    saveAsNewButton.setBounds (area.removeFromRight (saveAsNewButton.preferredWidth()).withSizeKeepingCentre (saveAsNewButton.preferredWidth(), 30));
    area.removeFromRight (8);
    saveButton.setBounds (area.removeFromRight (saveButton.preferredWidth()).withSizeKeepingCentre (saveButton.preferredWidth(), 30));
}

EditView::Layers::Layers (LiveContext& c, EditView& e) : context (&c), editor (&e) {}
EditView::Layers::~Layers() = default;
void EditView::Layers::paint (juce::Graphics&) {}
int EditView::Layers::heightFor (int) const { return 0; }
}
