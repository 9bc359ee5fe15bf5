#pragma once
// The Mask screen's widgets, for its own files and for tests. Built in this order and
// destroyed in the reverse one.
#include "live/views/MaskView.h"

namespace zvlive
{
struct MaskView::Parts
{
    std::unique_ptr<kit::Seg> tools;
    std::unique_ptr<kit::Btn> undoButton;
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Rail> rail;
    std::unique_ptr<kit::Column> column;

    // Buttons the column's rows show (owned by those rows).
    kit::Btn* pickColour = nullptr;
    kit::Btn* captureAgain = nullptr;
    kit::Btn* saveSetup = nullptr;
    kit::Btn* detach = nullptr;
    kit::Btn* useSetup = nullptr;

    Shapes* shapes = nullptr;
    Setups* setups = nullptr;
    kit::Note* matchNote = nullptr;
    kit::Fixed* useSetupRow = nullptr;
    kit::SliderRow* feather = nullptr;
    kit::SliderRow* expand = nullptr;
    kit::SliderRow* similarity = nullptr;
    kit::SliderRow* smoothness = nullptr;
    kit::SliderRow* spill = nullptr;
    kit::ToggleRow* invert = nullptr;
    kit::Chips* modes = nullptr;
    kit::Heading* removalHeading = nullptr;

    int matchedSetup = -1;

    kit::Seg* quality = nullptr;
    kit::Btn* tryAgain = nullptr;
    kit::Btn* usualArea = nullptr;

    kit::Fixed* qualityRow = nullptr;
    kit::Fixed* actionRow = nullptr;
    kit::Note* modeNote = nullptr;
    kit::Note* qualityNote = nullptr;   // why a quality is not offered here
    kit::Note* cutStatus = nullptr;
    kit::Section* greenSection = nullptr;
    KeySwatchRow* keyRow = nullptr;
    kit::Note* referenceNote = nullptr;

    juce::Image referenceImage;
    juce::String referencePath;
};

// The four background-removal chips' notes, in chip order.
juce::String modeNoteFor (int chip);
// The chip a scene shows: 2 with the green screen on, else by its person mode.
int modeChipOf (const zvcam::Scene& scene);
}
