#pragma once
// The scene inspector's own picker rows (used by the inspector's source files only):
//   - EffectGrid: the nine ambient effect types in a 3 x 3 grid, lit where the active
//     scene shows that type;
//   - Swatches: round colour swatches with an optional "Automatic" chip and a custom
//     swatch that opens a colour selector (ColourPop) in a call-out box.
// The rows never change their model: a click reports through onPick, and the owner sets
// what is shown (`current`, `custom`) and repaints. Message thread only.
#include "live/kit/Kit.h"
#include "camera/Scene.h"
#include <juce_gui_extra/juce_gui_extra.h>
#include <array>

namespace zvlive
{
class LiveContext;

// The icon of an ambient type in the grid and on its inspector section; the sparkles
// for a type the table does not know.
StudioIcons::Id effectIcon (int type);

class EffectGrid : public kit::Row
{
public:
    // The context's look and feel and its active scene, read anew at every paint (none
    // while the context has no scenes).
    explicit EffectGrid (LiveContext& context);
    // `activeScene` gives the scene whose effects the grid shows (null for none); it is
    // asked at every paint, so the grid always shows the scene as it is now.
    EffectGrid (ModernLookAndFeel& lookAndFeel, std::function<const zvcam::Scene*()> activeScene);
    ~EffectGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The nine cells at the width, in type order (cell n shows type n).
    std::vector<juce::Rectangle<int>> cellRects (int width) const;

    // Whether the type is lit: the scene's first effect of that type is enabled.
    bool isOn (int type) const;

    std::function<void (int)> onPick;   // the ambient type value of the clicked cell
    ModernLookAndFeel& laf;
    std::function<const zvcam::Scene*()> scene;
    int hovered = -1;

private:
    int rowHeight (int row, int cellWidth) const;
    int cellAt (juce::Point<int> position) const;
};

class Swatches : public kit::Row
{
public:
    Swatches (LiveContext& context, bool withAuto, const std::array<juce::Colour, 6>& presets);
    Swatches (ModernLookAndFeel& lookAndFeel, bool withAuto, const std::array<juce::Colour, 6>& presets);
    ~Swatches() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The eight slots at the width: 0 the "Automatic" chip (no width without it), 1 to 6
    // the presets, 7 the custom colour; swatches are 24 x 24, 6 apart, lines 30 apart.
    std::vector<juce::Rectangle<int>> rects (int width) const;

    // Opens the colour selector at `custom`, pointing at the custom swatch.
    void openColourPop();

    std::function<void (int, juce::Colour)> onPick;   // the slot and its colour
    juce::Colour custom;   // the custom swatch's colour
    int current = 0;       // the slot shown as chosen
    ModernLookAndFeel& laf;
    bool withAuto;
    std::array<juce::Colour, 6> presets;

private:
    int slotAt (juce::Point<int> position) const;
};

// The colour selector of the custom swatch: the colour on top and the colour space, no
// sliders, no alpha. It reports every change at once, always opaque.
class ColourPop : public juce::Component, public juce::ChangeListener
{
public:
    explicit ColourPop (juce::Colour initial);
    ~ColourPop() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ColourSelector selector;
    std::function<void (juce::Colour)> onColour;
};
} // namespace zvlive
