#pragma once
// The scene editor's stage canvas: the composed output picture in the frame of the
// scene's output, where a press selects a layer, a drag moves it (snapping onto the
// frame's centre lines, Alt to skip), the spectrum's box has eight handles and the wheel
// zooms the selected layer. Over the picture it can show the zones a live app covers,
// the raw camera beside it, the selected layer's frame and a statistics box.
#include "live/editor/EditView.h"
#include "camera/Snap.h"
#include <vector>

namespace zvlive
{
class EditView::Stage : public juce::Component, public juce::Timer
{
public:
    Stage (LiveContext& context, EditView& editor);
    ~Stage() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Geometry, in stage pixels unless named frame units; computed from the scene on
    // every call.
    juce::Rectangle<float> editArea() const;
    juce::Rectangle<float> rawArea() const;
    float frameAspect() const;                        // width over height of the output
    juce::Rectangle<float> frameRect() const;         // empty when the edit area is
    juce::Rectangle<float> toPixels (juce::Rectangle<float> frameUnits) const;
    float stickerAspect (int index) const;            // 1 until the thumbnail is there
    juce::Rectangle<float> pictureBox (int index) const;   // frame units
    juce::Rectangle<float> cameraBox() const;              // frame units
    juce::Rectangle<float> spectrumBox() const;            // frame units
    juce::Point<float> handlePoint (int handle) const;     // pixels
    // The spectrum handle under the point (0 top-left, clockwise to 7 left), or -1.
    int handleAt (juce::Point<float> p) const;

    // Selects the layer under the point; the group search finds the topmost visible
    // picture of the group (true backdrop layers, false overlays) under it, or -1.
    void pick (juce::Point<float> p);
    int pictureAt (juce::Point<float> p, bool backdrop) const;
    // The offsets that snap the box (frame units) onto the centre lines; replaces the
    // guides (none with noSnap or an empty frame).
    juce::Point<float> snapBox (zvcam::snap::Box box, bool noSnap);
    void beginDrag (juce::Point<float> p);
    void dragTo (juce::Point<float> p, bool keepShape, bool noSnap);
    void paintPicture (juce::Graphics& g, juce::Rectangle<float> rect, const juce::Image& image,
                       const juce::String& placeholder) const;

    bool showSafeArea = false;   // the editor's "TikTok safe area" toggle
    bool compareRaw = false;     // the editor's "Compare with the raw camera" toggle
    float cameraAspect = 16.0f / 9.0f;
    int ticks = 0;
    LiveContext& context;
    EditView& editor;
    juce::Point<float> dragStartValue;
    std::vector<zvcam::snap::Line> guides;
    int dragMode = -2;   // -2 the selected layer, -1 the spectrum's box, 0..7 its handles
    juce::Rectangle<float> dragStartRect;
    juce::Point<float> dragStartPoint;

private:
    bool pictureValid() const;
    void paintSafeArea (juce::Graphics& g, juce::Rectangle<float> frame) const;
    void paintSelection (juce::Graphics& g, juce::Rectangle<float> frame) const;
    void paintGuides (juce::Graphics& g, juce::Rectangle<float> frame) const;
};
}
