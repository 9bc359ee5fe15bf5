#pragma once
// The Mask screen of the Livestream page: how the person is cut out of the camera
// picture (AI, AI with drawn areas, green screen, drawn areas only), the drawn keep and
// cut areas with undo, zoom and pan, the edge, the green-screen key, the camera setups
// and the check that the camera still stands where the areas were drawn.
//
// The screen edits the active scene in place and hands it on with
// LiveContext::sceneEdited. Its editing state (tool, view, selection, undo) is public:
// the canvas, the rail and the lists of the right column read and write it. Message
// thread only.
#include "camera/Scene.h"
#include "live/kit/PropertyRows.h"
#include "ui/StudioToast.h"
#include <functional>
#include <memory>
#include <vector>

class OverlayDialog;

namespace zvlive
{
class LiveContext;

class MaskView : public juce::Component, public juce::ChangeListener, public juce::Timer
{
public:
    enum Tool : int32_t { editPoints = 0, addArea = 1, cutArea = 2 };

    class Canvas;
    class Rail;
    class Setups;
    class Shapes;
    struct Parts;

    explicit MaskView (LiveContext& context);
    ~MaskView() override;

    void refreshValues();
    void refreshCutStatus();
    void checkReference();
    void captureReference();
    void maskEdited();
    void undo();
    // Appends a copy of the active scene's areas to the undo history (the newest 50 kept).
    void pushUndo();
    void askName (const juce::String& title, const juce::String& initialName, std::function<void (juce::String)> onName);
    // Asks before the camera setup of the row is deleted with its folder, and the scenes
    // that use it are unlinked; nothing happens until the user confirms.
    void askToDeleteSetup (int row);
    static juce::String hintFor (bool picking, bool composite, Tool tool);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // The right column's width for a screen width.
    static int columnWidth (int screenWidth);

    LiveContext& live;
    Tool placing = editPoints;
    int viewMode = 0;   // 0 Edit, 1 Composite, 2 Mask, 3 Split
    bool pickingColour = false, spaceHeld = false, cameraHeld = false;
    int selectedShape = 0, selectedPoint = -1;
    int ticks = 0;
    std::vector<std::vector<zvcam::MaskShape>> undoStack;
    juce::Rectangle<int> hintArea;
    juce::String shownSceneId;
    std::unique_ptr<Parts> parts;

    static constexpr int undoLimit = 50;

    // Replaceable for tests: the newest camera picture at most maxSide on its longer side
    // (the engine's by default) and the notices (StudioToast over the Livestream page).
    std::function<juce::Image (int maxSide)> cameraFrame;
    std::function<void (StudioToast::Type, const juce::String& title, const juce::String& body)> toast;
    // Replaceable for tests: whether showing-dependent work runs (isShowing by default).
    std::function<bool()> showing;

    bool isScreenShowing() const;
    // True while the name dialog that askName showed is open.
    bool nameDialogOpen() const;
    juce::Image latestFrame (int maxSide) const;
    void notify (StudioToast::Type type, const juce::String& title, const juce::String& body) const;

private:
    void build();
    void pickMode (int chip);
    void setModeNote (const juce::String& text);
    void layOutColumn();
    void setNote (kit::Note* note, const juce::String& text);

    juce::Component::SafePointer<OverlayDialog> nameDialog;
    juce::Component::SafePointer<OverlayDialog> deleteQuestion;

    JUCE_DECLARE_NON_COPYABLE (MaskView)
};

// Where the picture lies on the canvas: the frame (the output frame in the Composite
// view of a standard scene, else the camera frame) and the camera's mapping from
// normalised camera coordinates to canvas pixels, zoom and pan included.
struct PictureLayout
{
    juce::Rectangle<float> frame;
    juce::AffineTransform camera;
};

class MaskView::Canvas : public juce::Component, public juce::Timer
{
public:
    Canvas (LiveContext& context, MaskView& owner);
    ~Canvas() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    bool onCamera (juce::Point<float> p) const;
    PictureLayout layout() const;
    void clampPan();
    void zoomBy (float factor);
    // Zooms by the factor keeping the anchor (canvas pixels) in place, within 1..8.
    void zoomAbout (float factor, juce::Point<float> anchor);
    void fit();
    void deletePoint();
    void updateCursor (juce::Point<float> p);
    void updateAction();
    void paintShapes (juce::Graphics& g, juce::Rectangle<float> clip) const;

    // True for the Composite view of a standard scene.
    bool compositeOfStandard() const;
    // True where clicks may draw: the Edit and Split views, and Composite of a standard scene.
    bool canDraw() const;
    // The picture's content box before zoom and pan, and after.
    juce::Rectangle<float> contentBox (bool zoomed) const;
    // The camera permission's text and button: 0 granted, 1 refused, 2 not asked.
    static juce::String messageFor (int permission);
    static juce::String actionFor (int permission);

    juce::Image cameraImage;
    float cameraAspect = 16.0f / 9.0f;
    juce::Image maskImage;
    juce::String maskImageKey;
    float zoom = 1.0f;
    juce::Point<float> pan;
    LiveContext& live;
    MaskView& screen;
    std::unique_ptr<juce::Button> actionButton;
    bool draggingPoint = false, panning = false;
    juce::Point<float> panStart;
    int maskBuilds = 0;   // how often the mask preview was rasterised

private:
    PictureLayout baseLayout() const;
    juce::AffineTransform zoomTransform() const;
    void rebuildMaskImage();
    juce::Point<float> toCamera (juce::Point<float> canvasPoint) const;
};

class MaskView::Rail : public juce::Component
{
public:
    Rail (LiveContext& context, MaskView& owner, Canvas& canvas);
    ~Rail() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void refresh();

    // The rail's height for whether the hold button shows.
    static int heightFor (bool holdVisible) { return holdVisible ? 334 : 289; }
    juce::String zoomLabel() const;

    LiveContext& live;
    MaskView& screen;
    Canvas& canvas;
    std::vector<std::unique_ptr<juce::Button>> buttons;   // four views, hold, zoom in, zoom out, fit
    int separator1 = 153, separator2 = -1, labelY = 263;
};

class MaskView::Setups : public kit::Row
{
public:
    Setups (LiveContext& context, MaskView& owner);
    ~Setups() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    int nameH (int index, int width) const;
    int subH (int index, int width) const;
    juce::String subOf (int index) const;
    // The index of the setup the active scene uses, or -1.
    int inUse() const;
    // The row under a y, or -1.
    int rowAt (int y) const;
    // An item of a row's menu: 1 renames the setup, 2 asks whether to delete it.
    void menuChosen (int row, int item);

    LiveContext& live;
    MaskView& screen;
    int hovered = -1;
};

class MaskView::Shapes : public kit::Row
{
public:
    Shapes (LiveContext& context, MaskView& owner);
    ~Shapes() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    int rowAt (juce::Point<int> p) const;

    LiveContext& live;
    MaskView& screen;
    int hovered = -1;
};

// The green-screen key colour as a swatch and its values, with the screen's "Pick
// colour" button at the right.
class KeySwatchRow : public kit::Fixed
{
public:
    explicit KeySwatchRow (LiveContext& context);
    ~KeySwatchRow() override;

    void paint (juce::Graphics&) override;
    juce::String text() const;

    LiveContext& live;
};

// How far apart two pictures are in where light and dark lie: both scaled to 64 x 36,
// their brightness with its mean removed, the mean absolute difference. 0 for the same
// picture (and for one brightened evenly), -1 when either picture is null.
float pictureDifference (const juce::Image& a, const juce::Image& b);

// A difference as the reference notes write it: percent with one decimal and a comma.
juce::String differencePercent (float difference);

// Below this difference two pictures count as the same camera position.
constexpr float sameCameraBelow = 0.06f;

// What a difference from the reference says: -1 nothing to compare (negative), 0 the
// camera stands still, 1 it seems to have moved.
int cameraVerdict (float difference);

// The setup to offer, given each setup's difference from the live picture (negative:
// not comparable) and the index of the scene's own setup (-1: none): the closest one,
// the earliest on a tie, when it is not the own one, counts as the same position and
// the own one does not. -1 for no offer; `best` takes the closest difference.
int offeredSetup (const std::vector<float>& differences, int own, float& best);
}
