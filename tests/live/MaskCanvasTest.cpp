// The Mask canvas and its rail: zoom and pan by buttons, wheel and pinch; which point,
// edge or area a click hits; placing areas, deleting points, picking the key colour;
// the mask preview's cache; the texts and the button without a camera picture.
#include "MaskRig.h"

using masktest::MaskRig;
using masktest::mouseAt;

namespace
{
// Adds short forms for canvas input to the rig. Points are in canvas pixels; at() turns a position
// in the frame, 0 to 1 on both axes, into such a point.
struct MaskCanvas : MaskRig
{
    void SetUp() override
    {
        // The rig has to be set up before makeScreen(), which builds the view that canvas() and
        // parts() reach into.
        MaskRig::SetUp();
        makeScreen();
    }
    zvlive::MaskView::Rail& rail() { return *parts().rail; }
    // Sends the press alone, straight to the canvas. A click that grabs a point leaves the drag
    // open, so tests send mouseUp themselves before the next click. With clicks = 2 the second
    // press of a double-click comes without the first.
    void click (juce::Point<float> p, int clicks = 1) { canvas().mouseDown (mouseAt (canvas(), p, juce::ModifierKeys::leftButtonModifier, clicks)); }
    void wheel (juce::Point<float> p, float dx, float dy, juce::ModifierKeys mods = {})
    {
        // Zeroed first, so the reversed, smooth and inertial flags are off and only the two deltas
        // count.
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        canvas().mouseWheelMove (mouseAt (canvas(), p, mods), w);
    }
    juce::Point<float> centre() { return canvas().getLocalBounds().toFloat().getCentre(); }
};

// Records the wheel events that reach it: the canvas's host.
struct WheelCatcher : juce::Component
{
    // Does not call the base method, so the event ends here and is counted once.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};
}

// Button 5 zooms in and button 7 goes back to the whole picture; 6 and 7 are disabled while the
// zoom is 1.
TEST_F (MaskCanvas, ZoomStaysWithinOneToEightAndTheRailFollows)
{
    EXPECT_EQ (rail().zoomLabel(), "100%");
    EXPECT_FALSE (rail().buttons[6]->isEnabled());
    EXPECT_FALSE (rail().buttons[7]->isEnabled());
    rail().buttons[5]->triggerClick();
    // triggerClick() only posts the click, so messages must run before its effect can be read.
    zorvatest::pumpMessages (30);
    EXPECT_FLOAT_EQ (canvas().zoom, 1.5f);
    EXPECT_EQ (rail().zoomLabel(), "150%");
    EXPECT_TRUE (rail().buttons[6]->isEnabled());

    // Ten more steps of 1.5 from 1.5 would give about 86, so the limit of 8 is reached well before
    // the loop ends.
    for (int i = 0; i < 10; ++i)
        canvas().zoomBy (1.5f);
    EXPECT_FLOAT_EQ (canvas().zoom, 8.0f);
    EXPECT_FALSE (rail().buttons[5]->isEnabled()) << "no zoom in past 8";

    // 1.2 x 0.667 is 0.8, below the lower limit, so the zoom is held at 1. The pan is set off
    // centre first, otherwise its reset would not show.
    canvas().zoom = 1.2f;
    canvas().pan = { 5.0f, -3.0f };
    canvas().zoomBy (0.6666667f);
    EXPECT_FLOAT_EQ (canvas().zoom, 1.0f);
    EXPECT_EQ (canvas().pan, juce::Point<float> ()) << "back at 1 the picture is centred again";

    canvas().mouseMagnify (mouseAt (canvas(), centre()), 2.0f);
    EXPECT_FLOAT_EQ (canvas().zoom, 2.0f) << "a pinch zooms by its scale";
    rail().buttons[7]->triggerClick();
    zorvatest::pumpMessages (30);
    EXPECT_FLOAT_EQ (canvas().zoom, 1.0f);
}

TEST_F (MaskCanvas, CtrlWheelZoomsAboutTheMouseAndTheWheelPansOnlyAZoomedPicture)
{
    // Off centre on purpose: the canvas centre would stay put even if the zoom ignored the mouse.
    const auto anchor = centre() + juce::Point<float> (100.0f, 40.0f);
    // Maps the anchor back through the current layout. It is worked out anew at each call, because
    // the camera transform changes with zoom and pan.
    const auto cameraPointUnder = [&] { return anchor.transformedBy (canvas().layout().camera.inverted()); };
    const auto before = cameraPointUnder();
    wheel (anchor, 0.0f, 0.25f, juce::ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (canvas().zoom, 2.0f) << "2^(4 x 0.25)";
    EXPECT_NEAR (cameraPointUnder().x, before.x, 1.0e-4f) << "the point under the mouse stays there";
    EXPECT_NEAR (cameraPointUnder().y, before.y, 1.0e-4f);

    canvas().fit();
    // Set directly to 2 with no pan, because at zoom 1 the wheel would not pan at all.
    canvas().zoom = 2.0f;
    canvas().pan = {};
    wheel (centre(), 0.1f, -0.1f);
    EXPECT_NEAR (canvas().pan.x, 25.0f, 1.0e-3f) << "250 px per unit";
    EXPECT_NEAR (canvas().pan.y, -25.0f, 1.0e-3f);

    canvas().fit();
    WheelCatcher catcher;
    // The same size as the view, so moving the view into it leaves the canvas layout and centre()
    // as they were.
    catcher.setSize (view->getWidth(), view->getHeight());
    host->removeChildComponent (view.get());
    catcher.addAndMakeVisible (*view);
    wheel (centre(), 0.0f, 0.3f);
    EXPECT_EQ (catcher.wheels, 1) << "at zoom 1 the wheel goes to the enclosing component";
    EXPECT_FLOAT_EQ (canvas().zoom, 1.0f);
    EXPECT_EQ (canvas().pan, juce::Point<float>());
    // The view belongs to the fixture and lives on after this local catcher.
    catcher.removeChildComponent (view.get());
}

TEST_F (MaskCanvas, APanKeepsTheCanvasCentreOverThePicture)
{
    canvas().zoom = 2.0f;
    // Far past any limit, so the result shows where clampPan() stops and not the value put in.
    // Fields set directly are not clamped until it is called.
    canvas().pan = { 100000.0f, 0.0f };
    canvas().clampPan();
    const auto frame = canvas().layout().frame;
    EXPECT_NEAR (frame.getX(), centre().x, 0.01f) << "its left edge stops at the centre";
}

TEST_F (MaskCanvas, APointOfTheSelectedAreaWinsThenEdgesThenTheLastAreaInside)
{
    // Two areas whose first points lie about 5 px apart: area 0 is selected.
    shapes() = { square (0.30f, 0.30f, 0.30f), square (0.305f, 0.305f, 0.30f) };
    const auto near = at (0.305f, 0.305f) + juce::Point<float> (1.0f, 1.0f);   // 1.4 px from area 1's point
    // The 8 px reach is in canvas pixels while the areas are in frame units. These two checks
    // prove that the canvas is of a size where both points are within reach and area 1's is
    // clearly nearer.
    ASSERT_LT (near.getDistanceFrom (at (0.30f, 0.30f)), 8.0f);
    ASSERT_GT (near.getDistanceFrom (at (0.30f, 0.30f)), 4.0f);
    view->selectedShape = 0;
    click (near);
    EXPECT_EQ (view->selectedShape, 0) << "the selected area's point within 8 px wins over a nearer one";
    EXPECT_EQ (view->selectedPoint, 0);
    // Ends the point drag the click began, so that the next press starts fresh.
    canvas().mouseUp (mouseAt (canvas(), {}));
    view->selectedShape = 1;
    view->selectedPoint = -1;
    // Now the click is nearer to area 0's point and area 1 is selected, so a rule that just took
    // the first or the nearest area would fail one of the two halves.
    click (at (0.30f, 0.30f) + juce::Point<float> (-1.0f, -1.0f));
    EXPECT_EQ (view->selectedShape, 1) << "and the other way round";
    EXPECT_EQ (view->selectedPoint, 0);
    canvas().mouseUp (mouseAt (canvas(), {}));
    view->selectedShape = -1;
    // Exactly on area 0's point, yet area 1 is taken: without a selection drawing order decides,
    // not distance.
    click (at (0.30f, 0.30f));
    EXPECT_EQ (view->selectedShape, 1) << "among areas not selected the last drawn wins";
    canvas().mouseUp (mouseAt (canvas(), {}));

    // Edge insert on the selected area: its top edge, then the closing edge.
    shapes() = { square (0.2f, 0.2f, 0.4f) };
    view->selectedShape = 0;
    // Emptied so that the count of 1 below is the insertion's own snapshot.
    view->undoStack.clear();
    // 5 px inside the area, off the edge. The new point must land on the edge itself, at y 0.2,
    // not where the mouse was.
    const auto topMiddle = at (0.4f, 0.2f) + juce::Point<float> (0.0f, 5.0f);
    click (topMiddle);
    ASSERT_EQ (shapes()[0].points.size(), 5u);
    // A square's points run top left, top right, bottom right, bottom left. The top edge joins 0
    // and 1, so the new point goes between them as 1.
    EXPECT_EQ (view->selectedPoint, 1);
    EXPECT_NEAR (shapes()[0].points[1].x, 0.4f, 1.0e-3f);
    EXPECT_NEAR (shapes()[0].points[1].y, 0.2f, 1.0e-3f);
    EXPECT_EQ (view->undoStack.size(), 1u);
    canvas().mouseUp (mouseAt (canvas(), {}));
    // The left edge joins the last point back to point 0. With five points there is no later index
    // to go before, so the new one is appended as 5.
    click (at (0.2f, 0.4f) + juce::Point<float> (5.5f, 0.0f));
    ASSERT_EQ (shapes()[0].points.size(), 6u);
    EXPECT_EQ (view->selectedPoint, 5) << "on the closing edge the new point comes last";
    canvas().mouseUp (mouseAt (canvas(), {}));

    const auto pointsBefore = shapes()[0].points.size();
    // Also moved 20 px sideways, because the point inserted at the middle of this edge would
    // otherwise be within its own 8 px reach and be selected.
    click (at (0.4f, 0.2f) + juce::Point<float> (0.0f, 0.0f) + juce::Point<float> (20.0f, 7.0f));
    EXPECT_EQ (shapes()[0].points.size(), pointsBefore) << "7 px from an edge inserts nothing";

    // Overlapping areas: the later wins; a self-crossing area's hole does not select it.
    zvcam::MaskShape star;
    for (int i = 0; i < 5; ++i)
    {
        // Taking every second of five directions (0, 2, 4, 1, 3) makes the lines cross. The
        // quarter turn back puts the first tip at the top, at (0.5, 0.2).
        const double a = juce::MathConstants<double>::twoPi * (i * 2 % 5) / 5.0 - juce::MathConstants<double>::halfPi;
        star.points.push_back ({ (float) (0.5 + 0.3 * std::cos (a)), (float) (0.5 + 0.3 * std::sin (a)) });
    }
    shapes() = { square (0.1f, 0.1f, 0.2f), square (0.15f, 0.15f, 0.2f), star };
    view->selectedShape = -1;
    view->selectedPoint = -1;
    // Inside both squares: the first spans 0.1 to 0.3, the second 0.15 to 0.35.
    click (at (0.2f, 0.2f));
    EXPECT_EQ (view->selectedShape, 1);
    // The outline winds twice around the centre, an even count, so no area is hit. The earlier
    // selection stays as it was.
    click (at (0.5f, 0.5f));
    EXPECT_EQ (view->selectedShape, 1) << "the star's centre is outside under even-odd";
    EXPECT_EQ (view->selectedPoint, -1);
    click (at (0.5f, 0.25f));
    EXPECT_EQ (view->selectedShape, 2) << "a star point's tip is inside";
}

TEST_F (MaskCanvas, DoubleClickDeletesAPointButNeverBelowThree)
{
    zvcam::MaskShape triangle;
    triangle.points = { { 0.2f, 0.2f }, { 0.6f, 0.2f }, { 0.4f, 0.6f } };
    shapes() = { triangle, square (0.6f, 0.6f, 0.3f) };
    view->selectedShape = 0;
    view->undoStack.clear();
    // The top right corner of the triangle. Deleting it would leave two points, which enclose
    // nothing.
    click (at (0.6f, 0.2f), 2);
    EXPECT_EQ (shapes()[0].points.size(), 3u);
    EXPECT_EQ (noticesTitled ("An area needs at least 3 points"), 1);
    EXPECT_EQ (notices.back().type, StudioToast::Type::warning);
    EXPECT_TRUE (view->undoStack.empty()) << "a refused deletion takes no snapshot";

    view->selectedShape = 1;
    // The square's bottom right corner, 0.6 + 0.3. Four points become three, the fewest allowed.
    click (at (0.9f, 0.9f), 2);
    EXPECT_EQ (shapes()[1].points.size(), 3u);
    // After a deletion the old index would name another point or none, so it is cleared.
    EXPECT_EQ (view->selectedPoint, -1);
    EXPECT_EQ (view->undoStack.size(), 1u);
}

TEST_F (MaskCanvas, PlacingAddsAKeepOrCutRectangleInsideTheFrame)
{
    struct Case
    {
        zvlive::MaskView::Tool tool;
        juce::Point<float> at;
        bool subtract;
        float left, top, w, h;
    };
    // A kept area is 0.30 x 0.36 and a cut one 0.16 x 0.20, centred on the click and then pushed
    // inside the frame. At x 0.98 the left edge would be 0.83 and the right 1.13, so it moves to
    // 0.70. At (0.01, 0.01) both edges would be negative and become 0.
    const Case cases[] = { { zvlive::MaskView::addArea, { 0.98f, 0.5f }, false, 0.70f, 0.32f, 0.30f, 0.36f },
                           { zvlive::MaskView::cutArea, { 0.5f, 0.5f }, true, 0.42f, 0.40f, 0.16f, 0.20f },
                           { zvlive::MaskView::cutArea, { 0.01f, 0.01f }, true, 0.0f, 0.0f, 0.16f, 0.20f } };
    for (const auto& c : cases)
    {
        // Sets both the view's tool and the tool bar's selection, so the checks below see both go
        // back to editing.
        view->placing = c.tool;
        parts().tools->selected = (int) c.tool;
        click (at (c.at.x, c.at.y));
        // Areas pile up over the cases, so the new one is the last.
        const auto& s = shapes().back();
        EXPECT_EQ (s.subtract, c.subtract);
        ASSERT_EQ (s.points.size(), 4u);
        // Opposite corners, 0 and 2, together fix both place and size.
        EXPECT_NEAR (s.points[0].x, c.left, 1.0e-3f);
        EXPECT_NEAR (s.points[0].y, c.top, 1.0e-3f);
        EXPECT_NEAR (s.points[2].x, c.left + c.w, 1.0e-3f);
        EXPECT_NEAR (s.points[2].y, c.top + c.h, 1.0e-3f);
        EXPECT_EQ (view->placing, zvlive::MaskView::editPoints) << "one area per placing";
        EXPECT_EQ (parts().tools->selected, 0);
        EXPECT_EQ (view->selectedShape, (int) shapes().size() - 1);
    }
}

TEST_F (MaskCanvas, DraggingAPointMovesItClampedAndTakesTheFirstReference)
{
    giveFrame (picture (juce::Colours::darkgrey));
    shapes() = { square (0.2f, 0.2f, 0.3f) };
    view->selectedShape = 0;
    // The corner at 0.2 + 0.3, which is point 2. The press both selects it and starts the drag.
    click (at (0.5f, 0.5f));
    ASSERT_TRUE (canvas().draggingPoint);
    ASSERT_EQ (view->selectedPoint, 2);
    // Pressing alone is no edit, so no reference may have been taken yet.
    ASSERT_FALSE (live->referenceFile().existsAsFile());
    canvas().mouseDrag (mouseAt (canvas(), at (1.4f, 0.7f)));
    EXPECT_FLOAT_EQ (shapes()[0].points[2].x, 1.0f) << "clamped to the frame";
    EXPECT_NEAR (shapes()[0].points[2].y, 0.7f, 1.0e-3f);
    EXPECT_TRUE (live->referenceFile().existsAsFile()) << "the first edit with a camera picture takes the reference";
    // Read without pumping messages, so the edit must have reached the engine within the drag call
    // itself.
    EXPECT_EQ (live->engine->appliedScene().camera.mask.shapes[0].points[2].x, 1.0f) << "the engine shows the move at once";
    canvas().mouseUp (mouseAt (canvas(), {}));
    EXPECT_FALSE (canvas().draggingPoint);
}

TEST_F (MaskCanvas, PickingTakesThePixelsColourAndTurnsTheKeyOn)
{
    auto image = picture (juce::Colour (10, 10, 10));
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0, 255, 0));
        g.fillRect (160, 0, 160, 180);
    }
    giveFrame (image);
    ASSERT_FALSE (scene().camera.chroma.enabled);
    parts().pickColour->triggerClick();
    zorvatest::pumpMessages (30);
    EXPECT_TRUE (view->pickingColour);
    EXPECT_EQ (noticesTitled ("Pick the screen colour"), 1);
    // Three quarters across falls in the green right half. A pick that took the wrong side would
    // find the near-black 10, 10, 10.
    click (at (0.75f, 0.5f));
    const auto k = scene().camera.chroma.keyColour;
    EXPECT_EQ ((int) k.red, 0);
    EXPECT_EQ ((int) k.green, 255);
    EXPECT_EQ ((int) k.blue, 0);
    EXPECT_TRUE (scene().camera.chroma.enabled);
    // One pick ends the mode and releases the button, so the next click edits areas again.
    EXPECT_FALSE (view->pickingColour);
    EXPECT_FALSE (parts().pickColour->getToggleState());
    EXPECT_TRUE (parts().greenSection->isVisible());
}

TEST_F (MaskCanvas, TheMaskPreviewIsRebuiltOnlyWhenTheMaskChanges)
{
    shapes() = { square (0.2f, 0.2f, 0.5f) };
    // Mode 2 shows the mask alone, which is what makes painting build the preview.
    view->viewMode = 2;
    juce::Image sink (juce::Image::ARGB, canvas().getWidth(), canvas().getHeight(), true);
    const auto paintOnce = [&] {
        juce::Graphics g (sink);
        canvas().paint (g);
    };
    paintOnce();
    // The second paint changes nothing and must use the cached image.
    paintOnce();
    EXPECT_EQ (canvas().maskBuilds, 1);
    EXPECT_EQ (canvas().maskImage.getWidth(), 384);
    EXPECT_EQ (canvas().maskImage.getHeight(), 216);
    view->selectedShape = 0;
    view->selectedPoint = 1;
    paintOnce();
    EXPECT_EQ (canvas().maskBuilds, 1) << "the selection is not part of the mask";
    // The feather alters the mask's pixels though no point moved, so the cache has to count it as
    // a change.
    scene().camera.mask.feather = 20.0f;
    paintOnce();
    EXPECT_EQ (canvas().maskBuilds, 2);
    // Pixel (192, 108) is the middle of the frame, deep inside the square from 0.2 to 0.7, so the
    // feathered edge does not reach it. Pixel (5, 5) lies near the frame's corner, well outside.
    EXPECT_EQ (canvas().maskImage.getPixelAt (192, 108), juce::Colours::white) << "kept: white";
    EXPECT_EQ (canvas().maskImage.getPixelAt (5, 5), juce::Colours::black) << "cut: black";
}

TEST_F (MaskCanvas, WithoutACameraPictureTheTextAndButtonFollowThePermission)
{
    // -1 stands for no screen opened yet.
    int opened = -1;
    live->openScreen = [&] (zvlive::Screen s) { opened = (int) s; };
    auto& button = *canvas().actionButton;
    struct Case
    {
        int permission;
        const char* message;
        const char* button;
    };
    // Permission 2 leads to a request, 0 to the Go live screen, and 1 is the refused case, where
    // the text sends the user to the system.
    const Case cases[] = { { 2, "Zorva Studio needs the camera to draw the area to keep.", "Allow the camera" },
                           { 0, "No camera picture. Check the camera in Go live.", "Choose a camera in Go live" },
                           { 1, "Zorva Studio may not open the camera device. Give your user access to the camera, then come back.",
                             "Open camera privacy settings" } };
    for (const auto& c : cases)
    {
        permission = c.permission;
        // Setting the rig's permission alone changes nothing on screen; the canvas takes it up in
        // this call.
        canvas().updateAction();
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.getButtonText(), c.button);
        EXPECT_EQ (zvlive::MaskView::Canvas::messageFor (c.permission), c.message);
        EXPECT_FALSE (juce::String (c.message).contains ("macOS"));
        // Bounds are whole pixels, so the centre may be off by up to one.
        EXPECT_NEAR ((float) button.getBounds().getCentreX(), centre().x, 1.0f);
        EXPECT_EQ (button.getY(), juce::roundToInt (centre().y) + 2);
    }

    permission = 2;
    canvas().updateAction();
    button.triggerClick();
    zorvatest::pumpMessages (30);
    EXPECT_EQ (permissionRequests, 1);
    permission = 0;
    canvas().updateAction();
    button.triggerClick();
    zorvatest::pumpMessages (30);
    EXPECT_EQ (opened, (int) zvlive::Screen::goLive);

    giveFrame (picture (juce::Colours::grey));
    EXPECT_FALSE (button.isVisible()) << "hidden once the camera gives a picture";
}

TEST_F (MaskCanvas, ClicksDrawNothingInTheMaskViewOrOnAStageScene)
{
    shapes() = { square (0.2f, 0.2f, 0.3f) };
    view->selectedShape = 0;
    view->viewMode = 2;
    view->placing = zvlive::MaskView::addArea;
    // The area tool is armed and the point is inside the frame, so only the view mode stops the
    // click.
    click (at (0.5f, 0.5f));
    EXPECT_EQ (shapes().size(), 1u);
    view->viewMode = 1;
    scene().mode = zvcam::SceneMode::stage;
    click (at (0.5f, 0.5f));
    EXPECT_EQ (shapes().size(), 1u);
    scene().mode = zvcam::SceneMode::standard;
    // Placing was armed once at the top and still works here, because the refused clicks did not
    // use it up.
    click (at (0.5f, 0.5f));
    EXPECT_EQ (shapes().size(), 2u) << "the Composite view of a standard scene draws";
}

TEST_F (MaskCanvas, TheCameraPictureFillsTheFrameInTheEditAndSplitViews)
{
    giveFrame (picture (juce::Colour (200, 40, 40)));
    const auto left = at (0.25f, 0.5f), right = at (0.75f, 0.5f);
    // 0 is the edit view and 3 the split view. The left sample is in the camera picture in both;
    // the right one is in the mask half only when split.
    for (int mode : { 0, 3 })
    {
        view->viewMode = mode;
        juce::Image shot (juce::Image::ARGB, canvas().getWidth(), canvas().getHeight(), true);
        {
            juce::Graphics g (shot);
            canvas().paintEntireComponent (g, true);
        }
        // The picture has one colour, so scaling it to the canvas cannot change the pixel.
        EXPECT_EQ (shot.getPixelAt ((int) left.x, (int) left.y), juce::Colour (200, 40, 40)) << mode;
        if (mode == 3)
        {
            EXPECT_EQ (shot.getPixelAt ((int) right.x, (int) right.y), juce::Colours::white) << "the mask preview: nothing drawn is kept";
        }
    }
}
