#pragma once
// The scene editor's two lists: the scene strip along the bottom (scene tiles, the scene
// keys 1 to 9, "Save scene" and "Save as a new scene") and the layer list of the active
// scene in drawing order, top first.
#include "live/editor/EditView.h"
#include "live/kit/Kit.h"
#include "ui/StudioToast.h"
#include <functional>
#include <vector>

class OverlayDialog;

namespace zvlive
{
// Scene tiles 54 x 96 px, 8 px apart, from 12 px off the left edge; tiles that would come
// closer than 200 px to "Save scene" are not shown. A click activates a scene; a right
// click (or Ctrl held) opens the menu to rename or delete it.
class EditView::Strip : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Strip (LiveContext& context);
    ~Strip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Tile i's rectangle, shown or not.
    juce::Rectangle<int> tileRect (int index) const;
    // How many tiles show: those that leave 200 px before "Save scene", at most one per scene.
    int shownTiles() const;
    // The shown tile under the point, -1 for none.
    int tileAt (juce::Point<int> point) const;
    // The menu of a scene tile: 1 "Rename", 2 "Delete scene" (only while another scene remains).
    juce::PopupMenu sceneMenu() const;
    // What the scene menu's answer does for scene i: 1 renames, 2 deletes, others nothing.
    void menuChosen (int index, int result);
    // Opens the rename box of scene i over the top-level component; null for no scene i.
    juce::Component::SafePointer<OverlayDialog> startRename (int index);

    LiveContext& context;
    kit::Btn saveButton, saveAsNewButton;
    int hovered = -1;
    // The notice after "Save scene"; StudioToast over the context's toast host by default.
    std::function<void (StudioToast::Type, const juce::String& title, const juce::String& body)> toast;
};

// The layers of the active scene, top first: the picture group, the overlays, the
// spectrum, the ambient effects, the camera, the backdrop layers and the background. A
// click selects a layer, the eye shows or hides a picture, and a picture line dragged
// more than 5 px moves the picture, across the camera when dropped on its other side.
class EditView::Layers : public kit::Row
{
public:
    struct Line
    {
        Layer layer = Layer::pictures;
        int index = -1;   // the picture's place in "foreground"; -1 for other lines
        StudioIcons::Id icon {};
        juce::String name, sub;
        bool hasEye = false, on = true, indent = false;
    };

    Layers (LiveContext& context, EditView& editor);
    ~Layers() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The lines of the active scene, built anew on every call.
    std::vector<Line> lines() const;
    // The tops of the rows at the current width: n + 1 values, 0 first, the total last.
    std::vector<int> rowTops (const std::vector<Line>& list) const;
    static int nameH (const Line& line, int width);
    static int subH (const Line& line, int width);
    // The line whose row holds the point's y, -1 for none.
    int lineAt (juce::Point<int> point) const;

    LiveContext* context;
    EditView* editor;
    int hoverLine = -1, dragPicture = -1, dropLine = -1;
    bool dragging = false;

private:
    void drop (int picture, int boundary);
    bool inEyeZone (int x) const { return x > getWidth() - 34; }
};
}
