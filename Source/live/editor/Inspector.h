#pragma once
// The inspector of the scene editor: the row builders every panel uses and one panel per
// kind of layer. A panel is never patched: buildInspector throws every row away and the
// panel builds its rows anew, each bound to one field of the active scene.
#include "live/editor/EditParts.h"
#include "ui/StudioIcons.h"

namespace zvcam { struct Scene; }

namespace zvlive::inspector
{
// The rows of one build. Texts given to it are English and translated here.
struct Builder
{
    Builder (EditView& editor);

    // A section with a heading as its first row; returns the stack the section's rows go
    // into (8 px between rows).
    kit::Stack& addSection (const juce::String& title, bool dividerAbove);
    // A slider (label width 84) whose change stores through the getter and calls
    // sceneEdited; bound for refreshValues.
    kit::SliderRow& addSliderRow (kit::Stack& stack, const juce::String& label, double min, double max,
                                  double step, kit::SliderRow::Fmt fmt, std::function<float&()> getter);
    // A toggle whose change stores through the getter and calls sceneEdited; bound.
    kit::ToggleRow& addToggleRow (kit::Stack& stack, const juce::String& label, const juce::String& hint,
                                  std::function<bool&()> getter);
    // A 30 px row with one raised button at its left edge, at its preferred width.
    kit::Btn& addButtonRow (kit::Stack& stack, StudioIcons::Id icon, const juce::String& text,
                            std::function<void()> click);
    // A 30 px row with two raised buttons side by side, 6 px apart.
    std::pair<kit::Btn*, kit::Btn*> addButtonPair (kit::Stack& stack, StudioIcons::Id firstIcon,
                                                   const juce::String& firstText, std::function<void()> firstClick,
                                                   StudioIcons::Id secondIcon, const juce::String& secondText,
                                                   std::function<void()> secondClick);
    // A note at text size 11.5 in the theme's colour.
    kit::Note& addNote (kit::Stack& stack, const juce::String& text);
    // A bold label: a note of size 12 in the kit's bold markup.
    kit::Note& addBoldLabel (kit::Stack& stack, const juce::String& label);
    // Binds a chips row or a swatch row that the caller added, for refreshValues.
    void bindChips (kit::Chips& chips, std::function<int()> getter);
    void bindSwatches (Swatches& swatches, std::function<int()> getter);

    // A getter of a float or bool field of the active scene, found on every call.
    std::function<float&()> field (std::function<float& (zvcam::Scene&)> pick) const;
    std::function<bool&()> flag (std::function<bool& (zvcam::Scene&)> pick) const;

    EditView& editor;
    EditView::Parts& parts;
    LiveContext& context;
    ModernLookAndFeel& laf;
    // Empty once the editor is gone: actions that only serve the editor do nothing then.
    juce::WeakReference<EditView> weakEditor;
};

// The panels. Each adds its sections to the inspector column's stack; the column title
// is set by buildInspector, except for a single picture layer, whose panel sets it (and
// adds nothing, keeping the previous title, for an index that is no longer valid).
void buildCameraPanel (Builder&);
void buildBackgroundPanel (Builder&);
void buildPicturesPanel (Builder&);
void buildPicturePanel (Builder&, int index);
void buildAmbientPanel (Builder&);
void buildSpectrumPanel (Builder&);
}
