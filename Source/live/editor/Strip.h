#pragma once
// The scene editor's two lists: the scene strip along the bottom (scene tiles, the scene
// keys 1 to 9, "Save scene" and "Save as a new scene") and the layer list of the active
// scene in drawing order, top first.
#include "live/editor/EditView.h"
#include "live/kit/Kit.h"

namespace zvlive
{
class EditView::Strip : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Strip (LiveContext& context);
    ~Strip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    LiveContext& context;
    kit::Btn saveButton, saveAsNewButton;
    int hovered = -1;
};

class EditView::Layers : public kit::Row
{
public:
    Layers (LiveContext& context, EditView& editor);
    ~Layers() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    LiveContext* context;
    EditView* editor;
    int hoverLine = -1, dragPicture = -1, dropLine = -1;
    bool dragging = false;
};
}
