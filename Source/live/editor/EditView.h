#pragma once
// The Edit screen of the Livestream page: the scene editor. It edits the active scene of
// the studio on a live preview: the layer list and the "Add a picture layer" button on
// the left, the stage canvas with its toolbar in the middle, the inspector of the
// selected layer on the right and the scene strip along the bottom. Every edit goes
// through LiveContext::sceneEdited; the editor never saves files itself.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/FilePicker.h"
#include <memory>

namespace zvlive
{
class LiveContext;

class EditView : public juce::Component, public juce::ChangeListener
{
public:
    // The kinds of layer a selection points to. The values are passed between the
    // stage, the layer list and the inspector, so they are fixed.
    enum class Layer : int
    {
        pictures = 0,   // the picture layers as a group (the inspector offers the library)
        picture,        // one picture layer: selectedIndex is its place in "foreground"
        camera,
        background,
        ambient,
        spectrum
    };

    class Stage;    // live/editor/Stage.h
    class Layers;   // live/editor/Strip.h
    class Strip;    // live/editor/Strip.h
    struct Parts;   // live/editor/EditParts.h

    explicit EditView (LiveContext& context);
    ~EditView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Sets the selection; the inspector is rebuilt by a posted message, never inside the
    // caller (which may be a row the rebuild destroys).
    void select (Layer layer, int index);
    // +1 moves the selected picture layer up, -1 down, across the camera at the end of
    // its group.
    void moveLayer (int delta);
    // Asks for a picture file and adds it as a backdrop layer or an overlay.
    void pickImage (bool asBackdrop);
    // What pickImage does with the chooser's answer (tests call it instead of a dialog).
    void imageChosen (const juce::File& file, bool asBackdrop);
    // Posts buildInspector followed by refreshValues.
    void rebuildSoon();
    // Shows the active scene's values in every bound row of the inspector.
    void refreshValues();
    // Refreshes the machine- and content-dependent notes of the inspector.
    void updateAmbientNotes();
    // Throws the inspector's rows away and builds the panel of the selected layer.
    void buildInspector();

    LiveContext& context;
    std::unique_ptr<FilePicker> chooser;
    Layer selectedLayer = Layer::camera;
    int selectedIndex = -1;
    juce::Rectangle<int> hintArea;
    std::unique_ptr<Parts> parts;

    // The "Add a picture layer" menu and what its answer does (1 the library, 2 a picture
    // of the user's as a backdrop layer, 3 as an overlay, 0 dismissed).
    void showAddMenu();
    void addMenuChosen (int result);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (EditView)
};
}
