#pragma once
// The scene editor's stage canvas: the composed output picture in the frame of the
// scene's output, where a press selects a layer, a drag moves it and the wheel zooms it.
#include "live/editor/EditView.h"

namespace zvlive
{
class EditView::Stage : public juce::Component, public juce::Timer
{
public:
    Stage (LiveContext& context, EditView& editor);
    ~Stage() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    bool showSafeArea = false;   // the editor's "TikTok safe area" toggle
    bool compareRaw = false;     // the editor's "Compare with the raw camera" toggle
    float cameraAspect = 16.0f / 9.0f;
    int ticks = 0;
    LiveContext& context;
    EditView& editor;
};
}
