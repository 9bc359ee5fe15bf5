// The scene editor's shell: where its parts go at each size, when the toolbar's toggles
// lose their texts, the selection and its deferred inspector rebuilds, moving picture
// layers across the camera, adding a picture of the user's, the orientation segments,
// the hint, and the notes that follow the engine's figures and the scene.
#include "EditRig.h"
#include "camera/CameraEngineImpl.h"
#include "pads/GlobalHotkeys.h"
#include "BinaryData.h"
#include "live/editor/Inspector.h"

using namespace edittest;

namespace
{
// Drives a real editor view through its public calls, its parts and simulated clicks, then checks
// its layout, selection, notes and the scene it edits. The fixture adds what the cases share: a
// row count and a marker row that reveal a rebuild, engine figures written under the engine's
// lock, and small picture files on disk. A case builds the editor first, changes the scene or the
// figures next, and then calls the update under test. Inspector rebuilds are posted, so a case
// that depends on one pumps messages before it looks. Cases that plant their own note rows do the
// opposite and do not pump, because a rebuild would destroy rows the slots still point to.
struct EditView : EditRig
{
    // Rows of the inspector column's stack: a rebuild throws them all away.
    size_t inspectorRows() { return parts().inspectorColumn.stack.rows.size(); }

    // A row the editor knows nothing about. While it is counted in the stack no rebuild has
    // happened, since a rebuild would not put it back.
    void addMarkerRow() { parts().inspectorColumn.stack.add (kittest::rowOf (10)); }

    // The engine's figures as the next copy of its statistics gives them.
    void setStats (const std::function<void (zvcam::EngineStats&)>& change)
    {
        // The lock is held for the whole callback, so several figures changed in one call appear
        // together to a reader that takes the same lock.
        auto& impl = live->engine->internals();
        const std::lock_guard<zvcam::EngineLock> lock (impl.frameLock);
        change (impl.stats);
    }

    // Writes a transparent 8 x 4 picture and returns its file. The bytes are PNG whatever the
    // extension in the name. A second call with the same name rewrites the file and returns the
    // same path, so a test may call it again just to get the path.
    juce::File pictureFile (const juce::String& name)
    {
        auto f = scratch.folder.getChildFile ("pictures").getChildFile (name);
        f.getParentDirectory().createDirectory();
        juce::Image image (juce::Image::ARGB, 8, 4, true);
        juce::PNGImageFormat png;
        juce::FileOutputStream out (f);
        // A FileOutputStream on an existing file starts at its end. The rewind has to come before
        // truncate, which cuts at the current position; otherwise a second call would append
        // another picture.
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);
        return f;
    }
};
}

TEST_F (EditView, PlacesItsPartsByTheNumbers)
{
    // The expected bounds are in the view's own coordinates with a 10 px margin. At 1400 x 900 the
    // content is 880 high, and a quarter of that, 220, is capped at a 116 px strip, which starts
    // at 890 - 116 = 774. The columns end 10 px above it, at 764. The stage runs from 50 to 742
    // and the hint takes the last 22 px down to 764.
    struct Case
    {
        int w, h;
        juce::Rectangle<int> strip, layers, inspector, stage, hint;   // an empty stage: not checked
    };
    const Case cases[] = {
        { 1400, 900, { 10, 774, 1380, 116 }, { 10, 10, 230, 754 }, { 1090, 10, 300, 754 }, { 250, 50, 830, 692 }, { 250, 742, 830, 22 } },
        // Below 850 and 1000 px of content: the fixed narrow columns.
        { 800, 700, { 10, 574, 780, 116 }, { 10, 10, 170, 554 }, { 540, 10, 250, 554 }, {}, {} },
        // Between the two thresholds: a fifth for the layers, 250 for the inspector.
        { 920, 600, { 10, 474, 900, 116 }, { 10, 10, 180, 454 }, { 660, 10, 250, 454 }, { 200, 50, 450, 392 }, { 200, 442, 450, 22 } },
        // A low screen: the strip takes a quarter of the height, the preview keeps 183 px
        // where a 116-pixel strip left it 152.
        { 1240, 360, { 10, 265, 1220, 85 }, { 10, 10, 230, 245 }, { 930, 10, 300, 245 }, { 250, 50, 670, 183 }, { 250, 233, 670, 22 } },
        // Too small for anything but the strip (at its lowest): nothing negative.
        { 15, 100, { 10, 14, 0, 76 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 } },
    };
    // One view is resized through all the cases, so bounds left over from the previous size would
    // show up as a failure.
    makeEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        view->setSize (c.w, c.h);
        EXPECT_EQ (parts().strip.getBounds(), c.strip);
        EXPECT_EQ (parts().layersColumn.getBounds(), c.layers);
        EXPECT_EQ (parts().inspectorColumn.getBounds(), c.inspector);
        EXPECT_EQ (parts().orientation.getY(), 10);
        // At a width of 15 the columns have no width left, so only the segments' height on the
        // screen is checked there, not their place beside the layers column.
        if (c.w > 100)
        {
            EXPECT_EQ (parts().orientation.getX(), parts().layersColumn.getRight() + 10);
        }
        // An empty stage means "not checked" only at a usable width. At a width of 15 the empty
        // stage and hint are the expected result, so they are still compared.
        if (c.stage.isEmpty() && c.w > 100)
            continue;
        EXPECT_EQ (stage().getBounds(), c.stage);
        EXPECT_EQ (view->hintArea, c.hint);
    }
}

TEST_F (EditView, TheTogglesLoseTheirTextsOnlyWhenTheyDoNotFit)
{
    makeEditor();
    const auto safe = TRANS ("TikTok safe area"), compare = TRANS ("Compare with the raw camera");
    // The second round goes back to 1400 after 700. It fails if the texts, or the widths worked
    // out from them, were not restored after the narrow layout.
    for (int round = 0; round < 2; ++round)   // a narrow layout does not stick
    {
        view->setSize (1400, 900);
        EXPECT_EQ (parts().safeAreaButton.getButtonText(), safe);
        EXPECT_EQ (parts().compareButton.getButtonText(), compare);
        EXPECT_EQ (parts().safeAreaButton.getX(), parts().orientation.getRight() + 8);
        EXPECT_EQ (parts().compareButton.getX(), parts().safeAreaButton.getRight() + 8);
        EXPECT_EQ (parts().compareButton.getWidth(), parts().compareButton.preferredWidth());

        view->setSize (700, 600);
        // Without its text a toggle shrinks to 28 px, and the tooltip has to carry the words that
        // the button no longer shows.
        EXPECT_TRUE (parts().safeAreaButton.getButtonText().isEmpty());
        EXPECT_TRUE (parts().compareButton.getButtonText().isEmpty());
        EXPECT_EQ (parts().safeAreaButton.getWidth(), 28);
        EXPECT_EQ (parts().safeAreaButton.getTooltip(), safe);
        EXPECT_EQ (parts().compareButton.getTooltip(), compare);
    }
}

TEST_F (EditView, TheHintIsPaintedCentredInItsLine)
{
    makeEditor();
    const auto background = juce::Colour (0xff203040);
    const auto canvas = kittest::painted (*view, background);
    const auto hint = view->hintArea.toFloat();
    // Three probes pin the text: ink within the middle 200 px, none in the first 100 px and none
    // in the top 3 px. Text aligned to the left or to the top would fail one of the last two.
    EXPECT_TRUE (canvas.hasInk (hint.withSizeKeepingCentre (200.0f, hint.getHeight()), background));
    EXPECT_FALSE (canvas.hasInk (hint.withWidth (100.0f), background)) << "centred, so the line's start is empty";
    EXPECT_FALSE (canvas.hasInk (hint.withHeight (3.0f), background));
}

TEST_F (EditView, SelectingRebuildsOnceAndLaterNeverInsideTheCaller)
{
    makeEditor();
    EXPECT_EQ (view->selectedLayer, Layer::camera);
    view->select (Layer::camera, 5);
    EXPECT_EQ (view->selectedIndex, -1) << "only a picture keeps an index";

    // The pump lets the rebuild for this selection run before the marker goes in. Otherwise that
    // late rebuild would remove the marker and look like one caused by the repeated selection.
    view->select (Layer::background, -1);
    zorvatest::pumpMessages (20);
    addMarkerRow();
    const auto rows = inspectorRows();
    view->select (Layer::background, -1);
    zorvatest::pumpMessages (20);
    EXPECT_EQ (inspectorRows(), rows) << "the same selection again rebuilds nothing";

    // A row whose click selects another layer outlives its own callback.
    bool gone = false;
    // Reports its own destruction through a flag that lives in the test, so the flag can still be
    // read once the row is gone.
    struct Clicker : zvlive::kit::Row
    {
        Clicker (bool& f) : flag (f) {}
        ~Clicker() override { flag = true; }
        int heightFor (int) const override { return 20; }
        bool& flag;
    };
    parts().inspectorColumn.stack.add (std::make_unique<Clicker> (gone));
    // Stands for a click handler that changes the selection. If select rebuilt at once, the row
    // would be destroyed while its own callback was still running, so the row must still exist
    // when select returns.
    view->select (Layer::spectrum, -1);
    EXPECT_FALSE (gone);
    zorvatest::pumpMessages (20);
    EXPECT_TRUE (gone) << "the rebuild came later";
}

TEST_F (EditView, AStalePictureIndexFallsBackToThePictureGroup)
{
    makeEditor();
    // Index 1 is valid with two pictures and one past the end once the last is removed. The list
    // is changed directly, so the view learns of it only through sceneEdited.
    scene().foreground = { picture ("a", 0.5f, 0.9f, 0.3f, false), picture ("b", 0.5f, 0.9f, 0.3f, false) };
    view->select (Layer::picture, 1);
    zorvatest::pumpMessages (20);
    scene().foreground.pop_back();
    live->sceneEdited();
    // The selection may be corrected after sceneEdited has returned, so the test waits for it with
    // a limit. The checks below then report the actual state if the wait ran out.
    zorvatest::pumpUntil ([&] { return view->selectedLayer == Layer::pictures; }, 2000);
    EXPECT_EQ (view->selectedLayer, Layer::pictures);
    EXPECT_EQ (view->selectedIndex, -1);
}

TEST_F (EditView, MovingALayerCrossesTheCameraAtTheEndOfItsGroup)
{
    // One call of moveLayer and the state it must leave. The edited flag is false when the layer
    // is already at the end and the scene must not be marked as changed.
    struct Step
    {
        int delta;
        const char* order;        // asset ids after the step, "*" marking backdrop layers
        int selected;
        bool edited;
    };
    struct Case
    {
        const char* what;
        std::vector<zvcam::ForegroundItem> list;
        int selected;
        std::vector<Step> steps;
    };
    // The list runs from the lowest layer to the highest. In the first case B is the top backdrop
    // layer, so one step up only clears its behind flag and it keeps index 1. The next step swaps
    // it with C and the selection follows to index 2. In the last case A swaps with C at index 2,
    // passing over B, which belongs to the other group and stays where it is.
    const Case cases[] = {
        { "a backdrop layer climbs over the camera, then past the overlay",
          { picture ("A", 0.5f, 0.9f, 0.3f, true), picture ("B", 0.5f, 0.9f, 0.3f, true), picture ("C", 0.5f, 0.9f, 0.3f, false) }, 1,
          { { +1, "*A B C", 1, true }, { +1, "*A C B", 2, true }, { +1, "*A C B", 2, false } } },
        { "the lowest backdrop layer goes no lower",
          { picture ("A", 0.5f, 0.9f, 0.3f, true), picture ("C", 0.5f, 0.9f, 0.3f, false) }, 0,
          { { -1, "*A C", 0, false } } },
        { "an overlay goes under the camera as the highest backdrop layer",
          { picture ("A", 0.5f, 0.9f, 0.3f, true), picture ("C", 0.5f, 0.9f, 0.3f, false), picture ("D", 0.5f, 0.9f, 0.3f, false) }, 1,
          { { -1, "*A *C D", 1, true }, { -1, "*C *A D", 0, true } } },
        { "interleaved groups swap with the next of the same kind",
          { picture ("A", 0.5f, 0.9f, 0.3f, false), picture ("B", 0.5f, 0.9f, 0.3f, true), picture ("C", 0.5f, 0.9f, 0.3f, false) }, 0,
          { { +1, "C *B A", 2, true }, { +1, "C *B A", 2, false } } },
    };
    makeEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scene().foreground = c.list;
        // The selection is set through the fields, so each case starts from its own list and index
        // whatever the previous case left selected.
        view->selectedLayer = Layer::picture;
        view->selectedIndex = c.selected;
        for (const auto& step : c.steps)
        {
            // Cleared before every step, so the flag tells about this step alone and not about an
            // earlier one.
            live->sceneDirty = false;
            view->moveLayer (step.delta);
            juce::StringArray order;
            for (const auto& item : scene().foreground)
                order.add ((item.behind ? "*" : "") + item.assetId);
            EXPECT_EQ (order.joinIntoString (" "), step.order);
            EXPECT_EQ (view->selectedIndex, step.selected);
            EXPECT_EQ (live->sceneDirty, step.edited);
        }
    }
    // A selection that is not a valid picture moves nothing.
    scene().foreground = { picture ("A", 0.5f, 0.9f, 0.3f, true) };
    live->sceneDirty = false;
    // With one picture in the list, -1 is no selection, 1 is just past the end and 7 is far
    // outside. The layer is still a picture here, so the index check alone has to stop the move.
    // Index 0 would have lifted the picture over the camera and cleared its behind flag.
    for (int index : { -1, 1, 7 })
    {
        view->selectedIndex = index;
        view->moveLayer (+1);
        EXPECT_FALSE (live->sceneDirty);
        EXPECT_TRUE (scene().foreground[0].behind);
    }
}

TEST_F (EditView, AChosenPictureBecomesTheSelectedLayer)
{
    makeEditor();
    scene().foreground = { picture ("a", 0.5f, 0.9f, 0.3f, false) };
    // The new picture goes to the end of the list, so with one picture already there it gets index
    // 1. The second argument becomes its behind flag.
    view->imageChosen (pictureFile ("Me.PNG"), true);
    ASSERT_EQ (scene().foreground.size(), 2u) << "upper-case extensions are pictures too";
    EXPECT_TRUE (scene().foreground[1].behind);
    EXPECT_EQ (scene().foreground[1].assetId, "file:" + pictureFile ("Me.PNG").getFullPathName());
    EXPECT_EQ (view->selectedLayer, Layer::picture);
    EXPECT_EQ (view->selectedIndex, 1);

    // The selection is moved off the picture first; otherwise a refused file that wrongly changed
    // the selection could go unnoticed.
    view->select (Layer::camera, -1);
    const auto notAPicture = scratch.folder.getChildFile ("notes.txt");
    notAPicture.replaceWithText ("x");
    // Four ways to be refused: no file at all, a picture name with no file behind it, a folder,
    // and an existing file that is not a picture.
    for (const auto& file : { juce::File(), scratch.folder.getChildFile ("gone.png"), scratch.folder, notAPicture })
    {
        view->imageChosen (file, false);
        EXPECT_EQ (scene().foreground.size(), 2u) << file.getFullPathName();
        EXPECT_EQ (view->selectedLayer, Layer::camera);
    }

    // Fills the list up to the limit with copies of one picture. One more must be turned away
    // without growing the list.
    scene().foreground.resize (zvlive::LiveContext::maxPictureLayers, picture ("x", 0.5f, 0.9f, 0.3f, false));
    view->imageChosen (pictureFile ("one-too-many.jpg"), false);
    EXPECT_EQ ((int) scene().foreground.size(), zvlive::LiveContext::maxPictureLayers);
    EXPECT_EQ (view->selectedLayer, Layer::camera) << "a refused picture leaves the selection";
}

TEST_F (EditView, TheAddMenuOffersTheLibraryAndDismissingChangesNothing)
{
    makeEditor();
    showInWindow();
    parts().addButton.triggerClick();
    // The click and the menu both arrive through messages. dismissAllActiveMenus returns true only
    // if it found an open menu, so this one condition waits for the menu, proves that it opened
    // and closes it.
    ASSERT_TRUE (windowtestkit::settleUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); })) << "the menu opened";
    // Gives the menu's result time to arrive. Only then do an unchanged selection and the absence
    // of a file chooser mean that dismissing did nothing.
    windowtestkit::settle (60);
    EXPECT_EQ (view->selectedLayer, Layer::camera);
    EXPECT_EQ (view->chooser, nullptr);

    // Calls the handler with the item's number directly, so the choice can be tested without
    // clicking inside a popup menu.
    view->addMenuChosen (1);
    EXPECT_EQ (view->selectedLayer, Layer::pictures);
}

TEST_F (EditView, TheOrientationSegmentsFollowTheSceneAndSetIt)
{
    makeEditor();
    EXPECT_EQ (parts().orientation.selected, 0);
    scene().output.orientation = zvcam::Orientation::landscape;
    // Cleared after the direct change of the scene, so a true flag below could only come from
    // refreshValues storing the value it had just shown.
    live->sceneDirty = false;
    view->refreshValues();
    EXPECT_EQ (parts().orientation.selected, 1);
    EXPECT_FALSE (live->sceneDirty) << "showing the scene's orientation does not set it";

    showInWindow();
    const auto rects = parts().orientation.itemRects();
    ASSERT_EQ (rects.size(), 2u);
    // The segment rectangles are relative to the control, so its position in its parent is added
    // to get the point to click. The scene is landscape at this moment, which makes the click on
    // the first segment a real change.
    window->click (parts().orientation.getBoundsInParent().getPosition() + rects[0].getCentre());
    EXPECT_EQ (scene().output.orientation, zvcam::Orientation::portrait);
    EXPECT_TRUE (live->sceneDirty);
    window->click (parts().orientation.getBoundsInParent().getPosition() + rects[1].getCentre());
    EXPECT_EQ (scene().output.orientation, zvcam::Orientation::landscape);
}

TEST_F (EditView, TheTogglesSwitchTheStageOverlays)
{
    makeEditor();
    showInWindow();
    // The two toggles are independent: turning on the comparison leaves the safe area on, and the
    // third click turns the safe area off again.
    window->click (parts().safeAreaButton.getBounds().getCentre());
    EXPECT_TRUE (stage().showSafeArea);
    EXPECT_FALSE (stage().compareRaw);
    window->click (parts().compareButton.getBounds().getCentre());
    EXPECT_TRUE (stage().compareRaw);
    window->click (parts().safeAreaButton.getBounds().getCentre());
    EXPECT_FALSE (stage().showSafeArea);
}

TEST_F (EditView, TheStatusNoteFollowsTheEngineFigures)
{
    // The ceiling goes into tierQuality and the level into ambientQuality. For both, 0 gives full
    // effects, 1 lighter ones and 2 none.
    struct Case
    {
        const char* what;
        bool available;
        int ceiling, level;
        bool hidden;
        const char* text;   // empty: the note is hidden
        bool turnOnAgain;
    };
    // The rows fix which message wins when several apply. Missing drawing beats everything, then a
    // ceiling of 2, then a level of 2, then 1 in either figure, and the hidden key comes last. So
    // ceiling 1, level 0 and hidden gives the "lighter" text, not the "Hidden" one. The button row
    // shows only for level 2 under a ceiling below 2, because that is the only state listed that
    // the user can undo with it.
    const Case cases[] = {
        { "no drawing at all", false, 2, 2, true, "This computer cannot draw the ambient effects yet. The picture runs as usual without them.", false },
        { "too slow", true, 2, 0, false, "This computer is not fast enough for the ambient effects, so Zorva keeps them off and the live picture smooth.", false },
        { "turned off when busy", true, 1, 2, true, "The effects were turned off because this computer was busy.", true },
        { "lighter by the ceiling", true, 1, 0, true, "This computer runs the effects lighter (fewer particles) to keep the picture smooth.", false },
        { "lighter by the load", true, 0, 1, false, "This computer runs the effects lighter (fewer particles) to keep the picture smooth.", false },
        { "hidden by the key", true, 0, 0, true, "Hidden for now. Press Ctrl+Alt+F to show them again.", false },
        { "all well", true, 0, 0, false, "", false },
    };
    makeEditor();
    auto& stack = parts().inspectorColumn.stack;
    // The stack owns the rows and the slots are plain pointers to them. updateAmbientNotes fills
    // whatever the slots point to, so the notes can be tested without opening the panel that
    // normally holds them.
    parts().ambientStatusNote = &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String()));
    parts().turnOnAgainRow = &stack.add (kittest::rowOf (30));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setStats ([&] (zvcam::EngineStats& s) {
            s.ambientAvailable = c.available;
            s.tierQuality = c.ceiling;
            s.ambientQuality = c.level;
            s.ambientHidden = c.hidden;
        });
        view->updateAmbientNotes();
        EXPECT_EQ (parts().ambientStatusNote->text, juce::String (c.text));
        EXPECT_EQ (parts().ambientStatusNote->isVisible(), juce::String (c.text).isNotEmpty());
        EXPECT_EQ (parts().turnOnAgainRow->isVisible(), c.turnOnAgain);
    }
}

TEST_F (EditView, TheSceneNotesFollowTheSpectrumTheMaskAndTheShortcut)
{
    makeEditor();
    auto& stack = parts().inspectorColumn.stack;
    parts().commentsNote = &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String()));
    parts().maskNote = &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String()));
    parts().hotkeyNotes = { &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String())),
                            &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String())) };

    // A spectrum box and whether the note about the comments must appear for it. The rectangle is
    // in fractions of the frame.
    struct Box
    {
        zvcam::Orientation orientation;
        juce::Rectangle<float> rect;
        bool enabled, covered;
    };
    // The second and third boxes differ only in x. In landscape a box from 0.3 to 0.5 is covered
    // while one from 0.4 to 0.6 is not, so what covers it lies between 0.3 and 0.4 at that height.
    // The fourth repeats the first with the spectrum off, which needs no note wherever the box is.
    const Box boxes[] = {
        { zvcam::Orientation::portrait, { 0.1f, 0.7f, 0.2f, 0.05f }, true, true },
        { zvcam::Orientation::landscape, { 0.4f, 0.7f, 0.2f, 0.05f }, true, false },
        { zvcam::Orientation::landscape, { 0.3f, 0.7f, 0.2f, 0.05f }, true, true },
        { zvcam::Orientation::portrait, { 0.1f, 0.7f, 0.2f, 0.05f }, false, false },
        { zvcam::Orientation::portrait, { 0.8f, 0.1f, 0.2f, 0.2f }, true, false },
        { zvcam::Orientation::portrait, { 0.8f, 0.9f, 0.2f, 0.05f }, true, true },   // the chat box
        { zvcam::Orientation::portrait, { 0.1f, 0.4f, 0.2f, 0.0f }, true, false },   // no height
    };
    for (const auto& b : boxes)
    {
        SCOPED_TRACE (b.rect.toString() + (b.orientation == zvcam::Orientation::portrait ? " portrait" : " landscape"));
        scene().output.orientation = b.orientation;
        scene().spectrum.enabled = b.enabled;
        // Makes the spectrum use the rectangle given here, which the covered check is meant to
        // follow.
        scene().spectrum.customRect = true;
        scene().spectrum.rect = b.rect;
        view->updateAmbientNotes();
        EXPECT_EQ (parts().commentsNote->isVisible(), b.covered);
        EXPECT_EQ (parts().commentsNote->text.isNotEmpty(), b.covered);
    }

    // The mask note: an effect drawn under the camera while nothing cuts the camera out.
    scene().camera.mask.personMode = zvcam::PersonMode::off;
    scene().ambient = { zvcam::ambient::makeEffect (zvcam::AmbientType::snow, 7) };
    scene().ambient[0].depth = zvcam::AmbientDepth::depth3d;
    view->updateAmbientNotes();
    EXPECT_TRUE (parts().maskNote->isVisible());
    // The first member marks a hole. The first shape has enough points but only takes away, and
    // the second adds but has just two points and so encloses no area.
    zvcam::MaskShape hole { true, { { 0, 0 }, { 1, 0 }, { 1, 1 } } }, line { false, { { 0, 0 }, { 1, 1 } } };
    scene().camera.mask.shapes = { hole, line };
    view->updateAmbientNotes();
    EXPECT_TRUE (parts().maskNote->isVisible()) << "holes and shapes under three points add nothing";
    // Each change alone must hide the note. The first four concern the camera's cut-out or the
    // scene's mode; the last two leave no enabled effect under the camera.
    const std::function<void (zvcam::Scene&)> cutOuts[] = {
        [] (zvcam::Scene& s) { s.camera.chroma.enabled = true; },
        [] (zvcam::Scene& s) { s.camera.mask.personMode = zvcam::PersonMode::ai; },
        [] (zvcam::Scene& s) { s.mode = zvcam::SceneMode::stage; },
        [] (zvcam::Scene& s) { s.camera.mask.shapes.push_back ({ false, { { 0, 0 }, { 1, 0 }, { 1, 1 } } }); },
        [] (zvcam::Scene& s) { s.ambient[0].depth = zvcam::AmbientDepth::over; },
        [] (zvcam::Scene& s) { s.ambient[0].enabled = false; },
    };
    for (const auto& cut : cutOuts)
    {
        // The scene is put back after each change. If the changes piled up, the first would keep
        // the note hidden and the other five would pass without being tested.
        auto kept = scene();
        cut (scene());
        view->updateAmbientNotes();
        EXPECT_FALSE (parts().maskNote->isVisible());
        scene() = kept;
    }

    const auto key = GlobalHotkeys::describe (juce::KeyPress ('F', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (key, "Ctrl+Alt+F");
    view->updateAmbientNotes();
    for (auto* note : parts().hotkeyNotes)
        EXPECT_EQ (note->text, "Ctrl+Alt+F hides / shows the effects and the spectrum while live.");
    // The flags are set by hand, so the extra sentence does not depend on which other programs are
    // running during the test.
    live->ambientKeyRegistered = true;
    live->ambientKeyFailed = true;
    view->updateAmbientNotes();
    for (auto* note : parts().hotkeyNotes)
        EXPECT_EQ (note->text, "Ctrl+Alt+F hides / shows the effects and the spectrum while live. Another app is using this shortcut now.");
    live->ambientKeyRegistered = false;   // the context's own state, put back for its destructor
    live->ambientKeyFailed = false;
}

TEST_F (EditView, TheNotesSpeakVietnamese)
{
    makeEditor();
    // setCurrentMappings takes ownership of the new object. It is called after the editor was
    // built, so the texts must be translated when the notes are updated, not kept from
    // construction.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false));
    auto& stack = parts().inspectorColumn.stack;
    parts().hotkeyNotes = { &stack.add (std::make_unique<zvlive::kit::Note> (lookAndFeel, juce::String())) };
    view->updateAmbientNotes();
    // The key's name is not translated and stays at the front; the rest must no longer contain the
    // English verb.
    EXPECT_TRUE (parts().hotkeyNotes[0]->text.startsWith ("Ctrl+Alt+F "));
    EXPECT_FALSE (parts().hotkeyNotes[0]->text.contains ("hides")) << parts().hotkeyNotes[0]->text;
}

TEST_F (EditView, ARefreshLeavesTheHeldSliderAndNeverStoresAValue)
{
    makeEditor();
    showInWindow();
    zvlive::inspector::Builder builder (*view);
    auto& section = builder.addSection ("Camera", false);
    // The field function returns a reference into the scene it is given, so a row reads and writes
    // the scene's own value. Any write during a refresh would therefore show up in the scene.
    auto& held = builder.addSliderRow (section, "Size", 0.3, 3.0, 0.01, zvlive::kit::SliderRow::Fmt::Times,
                                       builder.field ([] (zvcam::Scene& s) -> float& { return s.camera.scale; }));
    auto& other = builder.addSliderRow (section, "Speed", 0.0, 2.0, 0.01, zvlive::kit::SliderRow::Fmt::Times,
                                        builder.field ([] (zvcam::Scene& s) -> float& { return s.background.speed; }));
    // The rows were added after the column was laid out. Without this the slider would have no
    // proper bounds to press on.
    parts().inspectorColumn.resized();
    windowtestkit::settle();

    const auto onSlider = window->getLocalPoint (&held.slider, held.slider.getLocalBounds().getCentre());
    window->press (onSlider);
    // Read after the press, because pressing a slider may itself move its value. What must hold is
    // that the refresh leaves this value alone.
    const auto shown = held.slider.getValue();
    scene().camera.scale = 2.5f;
    // The slider ends at 2.0, so it can only show 2.0 for 3.0. If the refresh notified the row's
    // own change handler, that clipped 2.0 would be written back over the scene's 3.0.
    scene().background.speed = 3.0f;   // beyond the slider's end
    live->sceneDirty = false;
    view->refreshValues();
    EXPECT_EQ (held.slider.getValue(), shown) << "the slider the user holds stays under the pointer";
    EXPECT_EQ (other.slider.getValue(), 2.0) << "a value beyond the range shows at the end";
    EXPECT_FLOAT_EQ (scene().background.speed, 3.0f) << "and is kept";
    EXPECT_FALSE (live->sceneDirty) << "a refresh stores nothing";
    window->release (onSlider);

    // Set again because the release may have stored the slider's own value. With nothing held, the
    // refresh must now bring the slider to 2.5, which lies within its range of 0.3 to 3.0.
    scene().camera.scale = 2.5f;
    view->refreshValues();
    EXPECT_DOUBLE_EQ (held.slider.getValue(), 2.5);
    EXPECT_FALSE (live->sceneDirty);
}
