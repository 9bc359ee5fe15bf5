// The scene editor's stage canvas: the frame in its area, the boxes of the layers, what
// a press picks, drags with snapping and guides (Alt to skip), the spectrum's handles,
// the wheel on each layer, and what it paints: the safe-area zones, the raw camera, the
// selection frames, the handles and the guides, probed by pixel.
#include "EditRig.h"
#include <cmath>

using namespace edittest;

namespace
{
constexpr float notch = 50.0f / 256.0f;   // one wheel notch as JUCE reports it on X11

// Shared start for the stage tests: a scene with nothing in it but a centred, unscaled camera, and
// a stage of fixed size, so expected positions can be worked out by hand. The tests then press,
// drag or turn the wheel through the window's peer, or ask the stage for its geometry, or paint it
// onto a canvas.
struct EditStage : EditRig
{
    // The editor in a window, its stage 600 x 600: a portrait frame (131.25, 0, 337.5, 600).
    void makeStage (zvcam::Orientation orientation = zvcam::Orientation::portrait)
    {
        // The editor comes first because making it also makes the live object that scene() reaches
        // into. The stage's bounds come last, so a layout run while the window is being shown
        // cannot replace the 600 x 600 that the expected numbers rest on.
        makeEditor();
        scene().output.orientation = orientation;
        scene().foreground.clear();
        scene().spectrum = {};
        scene().camera.x = scene().camera.y = 0.0f;
        scene().camera.scale = 1.0f;
        scene().camera.rotate = 0.0f;
        showInWindow();
        stage().setBounds (250, 50, 600, 600);
    }

    // Selects through the view as a user's choice would, then lets messages run so that work the
    // editor has deferred is done before the test presses or paints.
    void selectNow (Layer layer, int index = -1)
    {
        view->select (layer, index);
        zorvatest::pumpMessages (10);
    }

    // Turns fractions of the frame into stage pixels. In the portrait frame (0.5, 0.3) gives x =
    // 131.25 + 0.5 * 337.5 = 300 and y = 0.3 * 600 = 180. The frame is read at each call, so a
    // point taken before a change of bounds or orientation is stale.
    juce::Point<float> framePoint (float u, float v)
    {
        const auto f = stage().frameRect();
        return { f.getX() + u * f.getWidth(), f.getY() + v * f.getHeight() };
    }

    // Painted at a scale of 4, so the middle of a thin stroke shows its exact colour.
    drawingprobe::Canvas paintStage (float scale = 1.0f)
    {
        // Calls the stage's own paint on a ground of a known colour: a pixel that still has
        // 0xff203040 was left unpainted, which the compare test relies on. Probes stay in stage
        // pixels at whatever scale is used.
        return drawingprobe::paint (stage().getWidth(), stage().getHeight(), juce::Colour (0xff203040),
                                    [this] (juce::Graphics& g) { stage().paint (g); }, scale);
    }

    // Whether some pixel of the area is brighter in `a` than in `b` by at least the amount.
    static bool brighter (const drawingprobe::Canvas& a, const drawingprobe::Canvas& b, juce::Rectangle<float> area, float amount)
    {
        // Samples once per stage pixel, with the right and bottom edges excluded. The amount is
        // given in steps of 255 while perceived brightness runs from 0 to 1, so 60 asks for a
        // difference of about 0.235. An empty area gives false.
        for (float y = area.getY(); y < area.getBottom(); y += 1.0f)
            for (float x = area.getX(); x < area.getRight(); x += 1.0f)
                if (a.at (x, y).getPerceivedBrightness() - b.at (x, y).getPerceivedBrightness() >= amount / 255.0f)
                    return true;
        return false;
    }

    // One matching sample is enough, which suits thin strokes and dashes. An area 1 px high is
    // searched along a single row, so where its top lies decides what is found.
    static bool hasColour (const drawingprobe::Canvas& canvas, juce::Rectangle<float> area, juce::Colour colour, int tolerance)
    {
        for (float y = area.getY(); y < area.getBottom(); y += 1.0f)
            for (float x = area.getX(); x < area.getRight(); x += 1.0f)
                if (drawingprobe::near (canvas.at (x, y), colour, tolerance))
                    return true;
        return false;
    }
};

// Uses EXPECT for each side, so one wrong side does not hide the others or end a loop of cases.
// The default tolerance allows for expected pixels written with two decimals, such as 37.78 for
// 37.777.
void expectRect (juce::Rectangle<float> r, juce::Rectangle<float> expected, float tolerance = 0.006f)
{
    EXPECT_NEAR (r.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (r.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (r.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (r.getHeight(), expected.getHeight(), tolerance);
}
}

TEST_F (EditStage, TheFrameIsTheLargestOfItsAspectInTheEditArea)
{
    struct Case
    {
        int w, h;
        bool landscape, compare;
        juce::Rectangle<float> frame;
    };
    // The frame keeps 9:16 or 16:9 and is centred in its area; compare first gives up 10 px and
    // half of the rest. For 830 x 692 in landscape the width is (830 - 10) / 2 = 410 from x = 420,
    // the height 410 * 9 / 16 = 230.63, and the top (692 - 230.63) / 2 = 230.69. An area without
    // width gives an empty rectangle.
    const Case cases[] = {
        { 600, 600, false, false, { 131.25f, 0.0f, 337.5f, 600.0f } },
        { 600, 600, false, true, { 305.0f, 37.78f, 295.0f, 524.44f } },
        { 600, 600, true, false, { 0.0f, 131.25f, 600.0f, 337.5f } },
        { 830, 692, true, true, { 420.0f, 230.69f, 410.0f, 230.63f } },
        { 0, 600, false, false, {} },
        { 8, 600, false, true, {} },   // the compare half has no width left
    };
    // No window is needed here, since only geometry is asked for and no event is sent.
    makeEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (c.landscape ? " landscape" : " portrait")
                      + (c.compare ? " compare" : ""));
        scene().output.orientation = c.landscape ? zvcam::Orientation::landscape : zvcam::Orientation::portrait;
        stage().compareRaw = c.compare;
        stage().setBounds (0, 0, c.w, c.h);
        expectRect (stage().frameRect(), c.frame);
    }
}

TEST_F (EditStage, TheLayersBoxesInFrameUnits)
{
    makeStage();
    // A picture without a thumbnail counts as square: x is its centre, y its bottom.
    scene().foreground = { picture ("sticker.none", 0.5f, 0.9f, 0.4f, false) };
    // Frame units differ across and down: a square 0.4 of the frame's width is 0.4 * 9 / 16 =
    // 0.225 of its height. Its bottom at 0.9 puts the top at 0.675, and its centre at 0.5 puts the
    // left edge at 0.3.
    expectRect (stage().pictureBox (0), { 0.3f, 0.9f - 0.4f * 0.5625f, 0.4f, 0.4f * 0.5625f }, 1e-5f);
    // An index past the end of the list gives an empty box.
    expectRect (stage().pictureBox (3), {});

    struct Cam
    {
        float aspect, x, y, scale, rotate;
        juce::Rectangle<float> box;
    };
    // At scale 1 the camera covers the frame and its overhang stays in the box: 16:9 in a 9:16
    // frame is (16 / 9) / (9 / 16) = 3.16 frames wide. An aspect of 0.5 fills the width and is
    // 0.5625 / 0.5 = 1.125 high. Turned by 90 degrees, the box takes the bounds of the turned
    // picture, wider than the frame and 0.5625 of its height.
    const Cam cams[] = {
        { 16.0f / 9.0f, 0.0f, 0.0f, 1.0f, 0.0f, { 0.5f - 1.58025f, 0.0f, 3.16049f, 1.0f } },   // covers the portrait frame
        { 0.5f, 0.1f, -0.2f, 1.0f, 0.0f, { 0.1f, 0.3f - 0.5625f, 1.0f, 1.125f } },             // narrower than the frame
        { 0.5625f, 0.0f, 0.0f, 0.02f, 0.0f, { 0.475f, 0.475f, 0.05f, 0.05f } },                // the scale stops at 0.05
        { 0.5625f, 0.0f, 0.0f, 1.0f, 90.0f, { 0.5f - 0.5f / 0.5625f, 0.5f - 0.28125f, 1.0f / 0.5625f, 0.5625f } },
    };
    for (const auto& c : cams)
    {
        // The aspect is set by hand on the stage, so the boxes do not depend on a real camera
        // picture.
        stage().cameraAspect = c.aspect;
        scene().camera.x = c.x;
        scene().camera.y = c.y;
        scene().camera.scale = c.scale;
        scene().camera.rotate = c.rotate;
        expectRect (stage().cameraBox(), c.box, 1e-4f);
    }
}

TEST_F (EditStage, APressPicksTheLayerUnderItInItsOrder)
{
    // The first two pictures share one place, so a press there shows both that the hidden one is
    // skipped and which index is reported. Indices count the whole foreground list, hidden and
    // backdrop entries included.
    makeStage();
    // The camera covers the frame; a backdrop picture and a hidden overlay lie on it.
    scene().foreground = { picture ("back", 0.5f, 0.9f, 0.3f, true), picture ("hidden", 0.5f, 0.9f, 0.3f, false, false),
                           picture ("over", 0.2f, 0.4f, 0.2f, false) };
    scene().spectrum.enabled = true;
    scene().spectrum.customRect = true;
    scene().spectrum.rect = { 0.1f, 0.3f, 0.3f, 0.05f };
    const auto onBackdrop = centreOf (stage().pictureBox (0));
    // This centre, at about (0.2, 0.34), also lies inside the spectrum's box (0.1 to 0.4 across,
    // 0.3 to 0.35 down), so the overlay has to win a real overlap. The next point, at 0.38 across,
    // is past the overlay's right edge at 0.3 and hits the spectrum without it.
    const auto onOverlay = centreOf (stage().pictureBox (2));
    const auto onSpectrumOnly = framePoint (0.38f, 0.32f);
    const auto onCameraOnly = framePoint (0.5f, 0.2f);

    struct Case
    {
        const char* what;
        Layer before;
        int beforeIndex;
        juce::Point<float> at;
        Layer after;
        int afterIndex;
    };
    // What is selected beforehand matters: the camera and the background can hold on to a press
    // that would otherwise pick another layer, so each case names its starting selection.
    const Case cases[] = {
        { "the selected camera keeps a press over a backdrop layer", Layer::camera, -1, onBackdrop, Layer::camera, -1 },
        { "otherwise the backdrop layer is picked", Layer::ambient, -1, onBackdrop, Layer::picture, 0 },
        { "a hidden overlay is passed over", Layer::background, -1, onBackdrop, Layer::picture, 0 },
        { "an overlay comes before the spectrum", Layer::camera, -1, onOverlay, Layer::picture, 2 },
        { "the spectrum comes before the camera", Layer::camera, -1, onSpectrumOnly, Layer::spectrum, -1 },
        { "the selected background keeps a press on the camera", Layer::background, -1, onCameraOnly, Layer::background, -1 },
        { "the camera is picked where it lies", Layer::pictures, -1, onCameraOnly, Layer::camera, -1 },
        { "outside the frame nothing changes", Layer::ambient, -1, { 20.0f, 300.0f }, Layer::ambient, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selectNow (c.before, c.beforeIndex);
        // The pointer first arrives with no button down, then presses and releases in place.
        // Without the release the next case would begin with the button still held.
        mouse (c.at, false);
        mouse (c.at, true);
        mouse (c.at, false);
        EXPECT_EQ (view->selectedLayer, c.after);
        EXPECT_EQ (view->selectedIndex, c.afterIndex);
    }

    // Where only the camera is, a press picks the background once the camera is gone.
    scene().camera.scale = 0.3f;
    // Starts from the picture group and not from the background, which would still be selected if
    // the press did nothing.
    selectNow (Layer::pictures);
    mouse (framePoint (0.05f, 0.05f), true);
    mouse (framePoint (0.05f, 0.05f), false);
    EXPECT_EQ (view->selectedLayer, Layer::background);
}

TEST_F (EditStage, APictureSnapsOntoTheCentreWithAGuideUnlessAltIsHeld)
{
    makeStage();
    scene().foreground = { picture ("over", 0.3f, 0.9f, 0.3f, false) };
    const float fw = stage().frameRect().getWidth();
    const auto from = centreOf (stage().pictureBox (0));
    // Stops 5 px short of the centre: 0.3 + 0.2 - 5 / 337.5 is about 0.485, near enough to be
    // pulled to exactly 0.5.
    const auto near = from + juce::Point<float> (0.2f * fw - 5.0f, 0.0f);

    // The button stays down because the guides exist only during the drag; they are counted and
    // painted before the release below.
    drag (from, near, {}, false);
    EXPECT_EQ (view->selectedLayer, Layer::picture);
    EXPECT_FLOAT_EQ (scene().foreground[0].x, 0.5f);
    // Just the vertical guide is expected: the picture's height is unchanged and its middle, at
    // about 0.82, is far from the frame's.
    ASSERT_EQ (stage().guides.size(), 1u);
    EXPECT_TRUE (stage().guides[0].vertical);
    {
        const auto canvas = paintStage (4.0f);
        const auto x = stage().frameRect().getCentreX();
        // Probed at 0.3 down the frame, well above the picture, so the colour found is the
        // guide's.
        EXPECT_COLOUR_NEAR (canvas.at (x, framePoint (0.5f, 0.3f).y), juce::Colour (0xFF469BFF));
    }
    mouse (near, false);
    EXPECT_TRUE (stage().guides.empty()) << "the guides end with the drag";

    // Puts the picture back where `from` was measured; otherwise the second press would start from
    // the snapped place.
    scene().foreground[0].x = 0.3f;
    drag (from, near, juce::ModifierKeys::altModifier, false);
    EXPECT_NEAR (scene().foreground[0].x, 0.5f - 5.0f / fw, 1e-4);
    EXPECT_TRUE (stage().guides.empty());
    mouse (near, false);

    // Far from the centre nothing snaps; the bottom may hang 0.3 below the frame at most.
    scene().foreground[0].x = 0.3f;
    // Both directions go far past their limits: across, 0.3 - 1 is held at 0, and down, 0.9 + 2000
    // / 600 is held at 1.3.
    drag (from, from + juce::Point<float> (-fw, 2000.0f));
    EXPECT_FLOAT_EQ (scene().foreground[0].x, 0.0f);
    EXPECT_FLOAT_EQ (scene().foreground[0].y, 1.3f);
}

TEST_F (EditStage, TheCameraAndTheBackgroundFollowTheDragAndSnapBack)
{
    makeStage();
    const float fw = stage().frameRect().getWidth(), fh = stage().frameRect().getHeight();
    selectNow (Layer::camera);
    const auto centre = framePoint (0.5f, 0.5f);
    // 30 px of a 337.5 px frame is about 0.089, too far from the centre to snap, so the camera
    // takes the plain distance.
    drag (centre, centre + juce::Point<float> (30.0f, 45.0f));
    EXPECT_NEAR (scene().camera.x, 30.0f / fw, 1e-5);
    EXPECT_NEAR (scene().camera.y, 45.0f / fh, 1e-5);
    // A drag starts from the value at the press: 25 px back leaves 5 px, within the snap.
    drag (centre, centre + juce::Point<float> (-25.0f, -40.0f), {}, false);
    EXPECT_EQ (scene().camera.x, 0.0f) << "exactly the centre";
    EXPECT_EQ (scene().camera.y, 0.0f);
    // Both directions are within 5 px of the middle, since 45 - 40 also leaves 5, so each gives a
    // guide.
    EXPECT_EQ (stage().guides.size(), 2u);
    mouse (centre, false);

    struct Case
    {
        float dx;
        juce::ModifierKeys keys;
        float offset;
    };
    const Case cases[] = {
        { 5.0f, {}, 0.0f },                                   // 5 px snaps back to the middle
        { 20.0f, {}, 20.0f / fw },                            // 20 px does not
        { 5.0f, juce::ModifierKeys::altModifier, 5.0f / fw },  // Alt keeps it where it was dragged
        { 2000.0f, {}, 0.5f },                                // at most half a frame
    };
    for (const auto& c : cases)
    {
        // The offset is cleared because a drag adds to the value it finds at the press. The
        // background is selected first because the camera lies under the centre and would
        // otherwise take the press.
        scene().background.offset = {};
        selectNow (Layer::background);
        drag (centre, centre + juce::Point<float> (c.dx, 0.0f), c.keys);
        EXPECT_NEAR (scene().background.offset.x, c.offset, 1e-5) << c.dx;
        EXPECT_FLOAT_EQ (scene().background.offset.y, 0.0f);
    }
}

TEST_F (EditStage, TheSpectrumBoxMovesAndResizesByItsHandles)
{
    struct Case
    {
        const char* what;
        zvcam::Orientation orientation;
        zvcam::SpectrumStyle style;
        int handle;   // -1: a press inside the box
        float du, dv; // the pointer's move in frame units
        juce::ModifierKeys keys;
        juce::Rectangle<float> after;
    };
    const auto portrait = zvcam::Orientation::portrait, landscape = zvcam::Orientation::landscape;
    const auto bars = zvcam::SpectrumStyle::bars, ring = zvcam::SpectrumStyle::ring;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // All cases start from the box (0.2, 0.5, 0.4, 0.1). With Shift the width of 0.5 sets the
    // height, 0.1 * 0.5 / 0.4 = 0.125, and the pointer's downward move is ignored. A ring 0.5 wide
    // in portrait is 0.5 * 9 / 16 = 0.28125 high; in landscape 0.6 * 16 / 9 would be over 1, so
    // the height ends at 1 and the top moves to 0.
    const Case cases[] = {
        { "top-left with Shift keeps the bottom edge and the shape", portrait, bars, 0, -0.1f, 0.2f, shift, { 0.1f, 0.475f, 0.5f, 0.125f } },
        { "top-left alone moves both edges", portrait, bars, 0, -0.1f, -0.05f, {}, { 0.1f, 0.45f, 0.5f, 0.15f } },
        { "the right edge", portrait, bars, 3, 0.1f, 0.3f, {}, { 0.2f, 0.5f, 0.5f, 0.1f } },
        { "a ring stays round in pixels", portrait, ring, 3, 0.1f, 0.0f, {}, { 0.2f, 0.5f, 0.5f, 0.28125f } },
        { "a wide ring in landscape ends one frame high", landscape, ring, 3, 0.2f, 0.0f, {}, { 0.2f, 0.0f, 0.6f, 1.0f } },
        { "no narrower than 0.1", portrait, bars, 3, -0.9f, 0.0f, {}, { 0.2f, 0.5f, 0.1f, 0.1f } },
        { "no lower than 0.03", portrait, bars, 5, 0.0f, -0.5f, {}, { 0.2f, 0.5f, 0.4f, 0.03f } },
        { "a move stays inside the frame", portrait, bars, -1, 2.0f, -2.0f, {}, { 0.6f, 0.0f, 0.4f, 0.1f } },
        { "a move snaps onto the centre", portrait, bars, -1, 0.099f, -0.045f, {}, { 0.3f, 0.45f, 0.4f, 0.1f } },
        { "Alt keeps the move as dragged", portrait, bars, -1, 0.099f, -0.045f, juce::ModifierKeys::altModifier, { 0.299f, 0.455f, 0.4f, 0.1f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case builds a new editor, because the orientation changes the frame and with it the
        // pixels for the same move.
        makeStage (c.orientation);
        scene().spectrum.enabled = true;
        scene().spectrum.style = c.style;
        scene().spectrum.customRect = true;
        scene().spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.1f };
        selectNow (Layer::spectrum);
        // The point inside the box is off its centre and well away from the handles; the check
        // below confirms that the press lands on the part the case means.
        const auto from = c.handle >= 0 ? stage().handlePoint (c.handle) : framePoint (0.35f, 0.55f);
        EXPECT_EQ (stage().handleAt (from), c.handle);
        const auto f = stage().frameRect();
        // Cleared just before the drag, so the flag found afterwards was set by the drag and not
        // by the setup.
        live->sceneDirty = false;
        drag (from, from + juce::Point<float> (c.du * f.getWidth(), c.dv * f.getHeight()), c.keys);
        expectRect (scene().spectrum.rect, c.after, 1e-3f);
        EXPECT_TRUE (scene().spectrum.customRect);
        EXPECT_TRUE (live->sceneDirty);
        EXPECT_EQ (view->selectedLayer, Layer::spectrum);
        // The view holds a reference to the live object, which the next makeStage makes anew, so
        // the view has to go first. The window follows, in the same order as in TearDown.
        view.reset();
        window.reset();
    }
}

TEST_F (EditStage, TheHandlesHitSquaresAndTheirCursors)
{
    makeStage();
    scene().spectrum.enabled = true;
    scene().spectrum.customRect = true;
    scene().spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.2f };
    for (int i = 0; i < 8; ++i)
    {
        const auto p = stage().handlePoint (i);
        // The hit area is a 17 px square around the point with its left and top edges included:
        // -8.5 hits while +8.5 misses.
        EXPECT_EQ (stage().handleAt (p + juce::Point<float> (-8.5f, 8.4f)), i);
        EXPECT_NE (stage().handleAt (p + juce::Point<float> (8.5f, 0.0f)), i) << "the square's far edges are outside";
    }
    EXPECT_EQ (stage().handleAt (framePoint (0.4f, 0.6f)), -1);

    selectNow (Layer::spectrum);
    // A move without a button is enough to set the cursor. Handle 4 is the bottom-right corner.
    mouse (stage().handlePoint (4), false);
    EXPECT_EQ (stage().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor));
    mouse (framePoint (0.4f, 0.6f), false);
    EXPECT_EQ (stage().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    // The same point over the same handle, but with the camera selected: the handles count only
    // while the spectrum is the selected layer.
    selectNow (Layer::camera);
    mouse (stage().handlePoint (4), false);
    EXPECT_EQ (stage().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

TEST_F (EditStage, TheWheelZoomsTheSelectedLayerWhereverItTurns)
{
    makeStage();
    // One notch changes a size by 0.6 * 50 / 256, about 0.117, so up multiplies by about 1.117 and
    // down by about 0.883.
    const float up = 1.0f + 0.6f * notch, down = 1.0f - 0.6f * notch;
    struct Case
    {
        const char* what;
        Layer layer;
        int index;
        float delta;
        bool reversed;
        std::function<void (zvcam::Scene&)> before;
        std::function<float (const zvcam::Scene&)> value;
        float expected;
        bool edited;
    };
    const auto pictureScale = [] (const zvcam::Scene& s) { return s.foreground[0].scale; };
    const auto spectrumWidth = [] (const zvcam::Scene& s) { return s.spectrum.rect.getWidth(); };
    // The limits cut the result, not the step: 0.75 * 1.117 = 0.838 is held at 0.8, and 1.05 *
    // 0.883 = 0.927 is held at 1. The spectrum grows from 0.4 to about 0.447 while its centre
    // stays at 0.4. Cases with nothing to zoom must also leave the scene unmarked as edited.
    const Case cases[] = {
        { "a picture", Layer::picture, 0, notch, false, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.3f; }, pictureScale, 0.3f * up, true },
        { "a picture, reversed wheel", Layer::picture, 0, notch, true, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.3f; }, pictureScale, 0.3f * down, true },
        { "a picture stops at 0.8", Layer::picture, 0, notch, false, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.75f; }, pictureScale, 0.8f, true },
        { "a stale picture index", Layer::picture, 4, notch, false, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.3f; }, pictureScale, 0.3f, false },
        { "the camera", Layer::camera, -1, -notch, false, [] (zvcam::Scene& s) { s.camera.scale = 1.0f; },
          [] (const zvcam::Scene& s) { return s.camera.scale; }, down, true },
        { "the background stops at 1", Layer::background, -1, -notch, false, [] (zvcam::Scene& s) { s.background.zoom = 1.05f; },
          [] (const zvcam::Scene& s) { return s.background.zoom; }, 1.0f, true },
        { "the spectrum about its centre", Layer::spectrum, -1, notch, false,
          [] (zvcam::Scene& s) { s.spectrum.enabled = true; s.spectrum.customRect = true; s.spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.1f }; },
          [] (const zvcam::Scene& s) { return s.spectrum.rect.getCentreX(); }, 0.4f, true },
        { "the spectrum grows", Layer::spectrum, -1, notch, false,
          [] (zvcam::Scene& s) { s.spectrum.enabled = true; s.spectrum.customRect = true; s.spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.1f }; },
          spectrumWidth, 0.4f * up, true },
        { "a switched-off spectrum", Layer::spectrum, -1, notch, false,
          [] (zvcam::Scene& s) { s.spectrum.enabled = false; s.spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.1f }; }, spectrumWidth, 0.4f, false },
        { "the ambient effects", Layer::ambient, -1, notch, false, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.3f; }, pictureScale, 0.3f, false },
        { "the picture group", Layer::pictures, -1, notch, false, [] (zvcam::Scene& s) { s.foreground[0].scale = 0.3f; }, pictureScale, 0.3f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scene().foreground = { picture ("p", 0.5f, 0.9f, 0.3f, false) };
        c.before (scene());
        // Written straight into the fields, without select, so the stale index 4 reaches the wheel
        // handling as it is.
        view->selectedLayer = c.layer;
        view->selectedIndex = c.index;
        live->sceneDirty = false;
        wheel ({ 5.0f, 5.0f }, c.delta, c.reversed);   // a corner far from every layer
        EXPECT_NEAR (c.value (scene()), c.expected, 1e-5);
        EXPECT_EQ (live->sceneDirty, c.edited);
    }
}

TEST_F (EditStage, TheSafeAreaZonesInBothOrientations)
{
    const std::vector<juce::Rectangle<float>> landscapeZones = { { 0, 0, 1, 0.10f }, { 0, 0.60f, 0.38f, 0.40f }, { 0.90f, 0.30f, 0.10f, 0.60f } };
    const std::vector<juce::Rectangle<float>> portraitZones = { { 0, 0, 1, 0.11f }, { 0, 0.66f, 0.72f, 0.26f },
                                                                { 0.84f, 0.40f, 0.16f, 0.52f }, { 0, 0.92f, 1, 0.08f } };
    for (const auto orientation : { zvcam::Orientation::portrait, zvcam::Orientation::landscape })
    {
        SCOPED_TRACE (orientation == zvcam::Orientation::portrait ? "portrait" : "landscape");
        makeStage (orientation);
        selectNow (Layer::pictures);   // no selection frame
        stage().showSafeArea = false;
        // The same scene is painted without and with the zones, so each check compares against
        // what lies beneath and needs no fixed colours for the picture.
        const auto plain = paintStage();
        stage().showSafeArea = true;
        const auto shown = paintStage();
        const auto& zones = orientation == zvcam::Orientation::portrait ? portraitZones : landscapeZones;
        for (const auto& z : zones)
        {
            const auto r = stage().toPixels (z);
            // Probes 5 px inside the bottom-right corner, clear of the outline. The zones of one
            // orientation do not overlap, so the tint is blended over the plain pixel exactly
            // once.
            const auto p = r.getBottomRight() - juce::Point<float> (5.0f, 5.0f);
            EXPECT_COLOUR_NEAR (shown.at (p.x, p.y), drawingprobe::over (plain.at (p.x, p.y), juce::Colour (0x2EF43F5E)));
            // The outline is dashed, so a strip 12 px long is searched for one brighter pixel; a
            // single probe could fall into a gap.
            EXPECT_TRUE (brighter (shown, plain, { r.getX() + 2.0f, r.getBottom() - 1.5f, 12.0f, 2.0f }, 60.0f))
                << "the dashed outline along the bottom: " << r.toString();
        }
        const auto free = framePoint (0.5f, 0.5f);
        EXPECT_EQ (shown.at (free.x, free.y), plain.at (free.x, free.y)) << "outside the zones nothing changes";
        // The other orientation's own zone is not drawn: in portrait the landscape "Buttons" band
        // at y 0.3 .. 0.4 and in landscape the portrait "Buttons" strip's lower part.
        const auto other = orientation == zvcam::Orientation::portrait ? framePoint (0.95f, 0.35f) : framePoint (0.86f, 0.8f);
        EXPECT_EQ (shown.at (other.x, other.y), plain.at (other.x, other.y));
        view.reset();
        window.reset();
    }
}

TEST_F (EditStage, TheSelectionFrameTheHandlesAndTheRawCamera)
{
    makeStage();
    const auto accent = lookAndFeel.getPalette().accentCyan;
    // Half size at the frame's own aspect puts the camera's box at 0.25 to 0.75 both ways, so its
    // whole outline lies inside the frame.
    scene().camera.scale = 0.5f;
    stage().cameraAspect = 0.5625f;
    selectNow (Layer::camera);
    const auto box = stage().toPixels (stage().cameraBox());
    const juce::Rectangle<float> topEdge (box.getX() + 3.0f, box.getY() + 1.0f, 14.0f, 1.0f);
    {
        const auto canvas = paintStage (4.0f);
        EXPECT_TRUE (hasColour (canvas, topEdge, accent, 12));
        // 6 px further in the accent is gone, which shows an outline and not a filled box.
        EXPECT_FALSE (hasColour (canvas, topEdge.translated (0.0f, 6.0f), accent, 12));
    }
    selectNow (Layer::ambient);
    EXPECT_FALSE (hasColour (paintStage (4.0f), topEdge, accent, 12)) << "no frame for the effects";

    // The spectrum's frame shows while it is selected, even switched off, with its handles.
    scene().spectrum.enabled = false;
    scene().spectrum.customRect = true;
    scene().spectrum.rect = { 0.2f, 0.5f, 0.4f, 0.2f };
    selectNow (Layer::spectrum);
    {
        const auto canvas = paintStage (4.0f);
        for (int i = 0; i < 8; ++i)
        {
            const auto p = stage().handlePoint (i);
            // The middle of a handle is white and its rim has the accent colour; the rim is looked
            // for in the rows 5 and 4 px above the middle.
            EXPECT_COLOUR_NEAR (canvas.at (p.x, p.y), juce::Colours::white);
            EXPECT_TRUE (hasColour (canvas, { p.x - 5.0f, p.y - 5.0f, 10.0f, 2.0f }, accent, 12));
        }
    }

    // Compare: the raw camera's card on the left half, the frame in the right one.
    stage().compareRaw = true;
    const auto canvas = paintStage();
    const auto raw = stage().rawArea();
    EXPECT_TRUE (canvas.hasInk (raw.withSizeKeepingCentre (40.0f, 40.0f), juce::Colour (0xff203040)));
    // Each half is (600 - 10) / 2 = 295 px wide, so x = 299 falls in the gap between 295 and 305
    // and keeps the ground colour.
    EXPECT_EQ (canvas.at (299.0f, 300.0f), juce::Colour (0xff203040)) << "the halves are 10 px apart";
    EXPECT_GE (stage().frameRect().getX(), 305.0f);
}

TEST_F (EditStage, TheTimerRepaintsOnlyWhileShowingAndRefreshesTheNotesEachSecond)
{
    makeEditor();
    auto& st = stage();
    // The callback is called by hand before any window exists, so the stage is not showing and the
    // tick must not count.
    st.timerCallback();
    EXPECT_EQ (st.ticks, 0) << "not on screen";

    showInWindow();
    auto& stack = parts().inspectorColumn.stack;
    // The stack owns the note; the list below holds just a pointer to it and is replaced, so this
    // note is the one to watch.
    auto& note = stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, "old"));
    parts().hotkeyNotes = { &note };
    // The real timer may have run while the window settled. It is stopped and the count set to
    // zero, so only the calls made here are counted.
    st.stopTimer();
    st.ticks = 0;
    // Twenty-nine calls stop one short of the refresh, so the old text must still be there; the
    // next call changes it.
    for (int i = 1; i < 30; ++i)
        st.timerCallback();
    EXPECT_EQ (st.ticks, 29);
    EXPECT_EQ (note.text, "old");
    st.timerCallback();
    EXPECT_NE (note.text, "old") << "the thirtieth tick refreshes the notes";
}
