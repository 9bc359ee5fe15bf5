// The Mask screen's lists: the camera setups (subtitles, applying one, the menu), the
// drawn areas (selecting, deleting) and the key colour row.
#include "KitFixtures.h"
#include "MaskRig.h"
#include "ui/ConfirmDialog.h"

using masktest::MaskRig;

namespace
{
// Drives the setups list, the areas list and the key colour row of a real Mask screen with made-up
// mouse events, then checks the scene, the undo history and the setups behind them. addSetup()
// copies the active scene and reloads the list, so make() or makeScreen() has to run before it. A
// setup is linked to a scene by its id in camera.setup, which the tests read to see what is in
// use. rowCentre() turns a list index into a click position from the list's own text heights.
struct MaskSetups : MaskRig
{
    zvlive::MaskView::Setups& setupList() { return *parts().setups; }
    zvlive::MaskView::Shapes& shapeList() { return *parts().shapes; }

    // A saved setup with the areas (each with the number of points) and the key.
    void addSetup (const juce::String& name, std::initializer_list<int> pointCounts, bool green)
    {
        // The rest of the setup comes from the active scene; just the areas and the green screen
        // switch are replaced below.
        auto setup = zvcam::setups::fromScene (scene(), name);
        setup.mask.shapes.clear();
        for (int n : pointCounts)
        {
            zvcam::MaskShape s;
            // The points lie on one line, 0.1 apart at y 0.5, because the tests look at how many
            // there are and not at the outline. A count of 2 gives an area too short to enclose
            // anything.
            for (int i = 0; i < n; ++i)
                s.points.push_back ({ 0.1f * (float) i, 0.5f });
            setup.mask.shapes.push_back (s);
        }
        setup.chroma.enabled = green;
        // ASSERT_TRUE leaves this helper only, so after a failed save the calling test still goes
        // on, without the reload below.
        ASSERT_TRUE (zvcam::setups::save (setup, cameraFolder).wasOk());
        live->reloadSetups();
    }

    // The setup's row centre in the list.
    juce::Point<int> rowCentre (int index)
    {
        // Rows differ in height, so the top is summed from the rows above: two text heights plus
        // 11 for each. The point is 10 pixels below the row's top, on the name line, rather than
        // the exact middle. Index 0 gives y 10.
        int top = 0;
        for (int i = 0; i < index; ++i)
            top += setupList().nameH (i, setupList().getWidth()) + setupList().subH (i, setupList().getWidth()) + 11;
        return { setupList().getWidth() / 2, top + 10 };
    }
};
}

// Needs more than one scene, since the subtitle counts the scenes linked to a setup.
TEST_F (MaskSetups, SubtitlesCountAreasScenesAndTheSetupInUse)
{
    addSceneFile ("One", 1);
    addSceneFile ("Two", 2);
    addSceneFile ("Three", 3);
    make();
    // The third area has two points and is not counted, hence "2 areas" in the subtitle.
    addSetup ("Desk", { 3, 3, 2 }, true);
    addSetup ("Empty", {}, false);
    makeScreen();
    // The test does not rely on the order in which the list holds the two setups.
    const int desk = live->setups[0].name == "Desk" ? 0 : 1;
    const int empty = 1 - desk;
    for (auto& s : live->scenes)
        s.camera.setup = live->setups[(size_t) desk].id;
    EXPECT_EQ (setupList().subOf (desk), juce::String (juce::CharPointer_UTF8 ("In use \xc2\xb7 2 areas + green screen \xc2\xb7 3 scenes")));
    EXPECT_EQ (setupList().subOf (empty), "0 areas");
    // Unlinking the active scene takes the count from 3 to 2 and drops "In use", although two
    // other scenes still name the setup. inUse() then has no row to give and returns -1.
    scene().camera.setup = {};
    EXPECT_EQ (setupList().subOf (desk), juce::String (juce::CharPointer_UTF8 ("2 areas + green screen \xc2\xb7 2 scenes")));
    EXPECT_EQ (setupList().inUse(), -1);
}

TEST_F (MaskSetups, ApplyingAnotherSetupEmptiesUndoAndTheOneInUseChangesNothing)
{
    make();
    addSetup ("A", { 3 }, false);
    addSetup ("B", { 4, 4 }, true);
    makeScreen();
    live->applySetup (0);
    // This snapshot is the marker: it survives the click on the setup in use and goes with the
    // click on the other one.
    view->pushUndo();
    auto& list = setupList();
    list.mouseUp (kittest::mouseAt (list, rowCentre (0)));
    EXPECT_EQ (view->undoStack.size(), 1u) << "the setup in use: nothing happens";
    EXPECT_EQ (scene().camera.setup, live->setups[0].id);

    list.mouseUp (kittest::mouseAt (list, rowCentre (1)));
    EXPECT_TRUE (view->undoStack.empty());
    EXPECT_EQ (scene().camera.setup, live->setups[1].id);
    EXPECT_EQ (shapes().size(), 2u);
    // One notice is from applySetup (0) above and one from the click on the second row; the click
    // on the setup already in use added none.
    EXPECT_EQ (toastsTitled ("Camera setup in use"), 2);

    list.mouseUp (kittest::mouseAt (list, rowCentre (0), juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (scene().camera.setup, live->setups[1].id) << "Ctrl-click opens the menu instead of applying";
    // The menu is closed and messages are pumped before the next click, so that no open menu is
    // left to disturb it.
    juce::PopupMenu::dismissAllActiveMenus();
    zorvatest::pumpMessages (30);

    list.mouseUp (kittest::mouseAt (list, { list.getWidth() / 2, list.getHeight() + 40 }));
    EXPECT_EQ (scene().camera.setup, live->setups[1].id) << "outside every row";

    view->refreshValues();
    EXPECT_TRUE (parts().detach->isVisible());
    EXPECT_EQ (parts().saveSetup->getButtonText(), "Save as a new setup");
}

TEST_F (MaskSetups, SizesFollowTheRules)
{
    makeScreen();
    EXPECT_GE (setupList().heightFor (280), 38) << "the empty text";
    EXPECT_EQ (shapeList().heightFor (280), 36);
    shapes() = { square (0.1f, 0.1f, 0.2f), square (0.4f, 0.4f, 0.2f, true) };
    EXPECT_EQ (shapeList().heightFor (280), 72);
    addSetup ("Short", { 3 }, false);
    const int one = setupList().heightFor (280);
    EXPECT_EQ (one, setupList().nameH (0, 280) + setupList().subH (0, 280) + 7);
    EXPECT_EQ (setupList().nameH (0, 280), 18);
}

TEST_F (MaskSetups, DeletingAnAreaKeepsTheSelectionIndexWithinTheList)
{
    makeScreen();
    auto& list = shapeList();
    list.setSize (280, 200);
    // Restores three areas and an empty history but leaves selectedShape alone, so each case sets
    // the selection it needs.
    const auto three = [this] {
        shapes() = { square (0.1f, 0.1f, 0.1f), square (0.3f, 0.3f, 0.1f), square (0.5f, 0.5f, 0.1f) };
        view->undoStack.clear();
    };
    // x 270 is in the delete column at the right of the 280 wide list set above. Rows are stepped
    // by 38 pixels, so row 2 is clicked at y 93.
    const auto deleteRow = [&] (int row) { list.mouseUp (kittest::mouseAt (list, { 270, 38 * row + 17 })); };

    three();
    view->selectedShape = 2;
    deleteRow (2);
    EXPECT_EQ (shapes().size(), 2u);
    // Index 2 would point past the two areas left, so the selection drops to the last one.
    EXPECT_EQ (view->selectedShape, 1);
    EXPECT_EQ (view->undoStack.size(), 1u);

    three();
    view->selectedShape = 1;
    deleteRow (0);
    EXPECT_EQ (view->selectedShape, 1) << "the index stays, now on the former third area";
    EXPECT_FLOAT_EQ (shapes()[1].points[0].x, 0.5f);

    view->undo();
    EXPECT_EQ (shapes().size(), 3u) << "undo brings the area back";

    list.mouseUp (kittest::mouseAt (list, { 40, 38 * 2 + 10 }));
    EXPECT_EQ (view->selectedShape, 2) << "a click left of the delete column selects";
    EXPECT_EQ (view->selectedPoint, -1);
    EXPECT_EQ (shapes().size(), 3u);
}

TEST_F (MaskSetups, TheKeyColourRowReadsTheValues)
{
    makeScreen();
    // The three channels have different values, so two swapped channels would show in the text and
    // in the swatch.
    scene().camera.chroma.keyColour = { 255, 128, 0 };
    EXPECT_EQ (parts().keyRow->text(), "Key colour R255 G128 B0");
    scene().camera.chroma.keyColour = { 0, 177, 64 };
    EXPECT_EQ (parts().keyRow->text(), "Key colour R0 G177 B64");

    auto& row = *parts().keyRow;
    row.setSize (260, 30);
    scene().camera.chroma.keyColour = { 255, 128, 0 };
    const auto shot = kittest::painted (row);
    EXPECT_EQ (shot.image.getPixelAt (14, 15), juce::Colour (255, 128, 0)) << "the swatch shows the key colour";
}

TEST_F (MaskSetups, DeletingASetupAsksFirstAndNothingGoesUntilConfirmed)
{
    addSceneFile ("One", 1);
    make();
    addSetup ("Desk", { 3 }, true);
    makeScreen();
    const auto id = live->setups[0].id;
    // A saved setup is a folder named by its id, so the folder's existence tells whether the
    // deletion has reached the disk.
    const auto folder = cameraFolder.getChildFile ("Setups").getChildFile (id);
    ASSERT_TRUE (folder.isDirectory());
    scene().camera.setup = id;

    // Searches the whole component tree from the top-level component down, as the dialog covers
    // the host and is not inside the view. Gives nullptr when no question is open.
    auto question = [this]() -> ConfirmDialog* {
        // A std::function, because a lambda held by auto could not call itself by name.
        std::function<ConfirmDialog* (juce::Component&)> find = [&find] (juce::Component& c) -> ConfirmDialog* {
            if (auto* d = dynamic_cast<ConfirmDialog*> (&c))
                return d;
            for (auto* child : c.getChildren())
                if (auto* d = find (*child))
                    return d;
            return nullptr;
        };
        return find (*view->getTopLevelComponent());
    };

    // The menu's "Delete camera setup" asks; leaving the question keeps everything.
    setupList().menuChosen (0, 2);
    auto* asked = question();
    ASSERT_NE (asked, nullptr);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (asked->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "Return does not delete";
    EXPECT_TRUE (asked->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    zorvatest::pumpMessages (30);
    EXPECT_EQ (question(), nullptr);
    EXPECT_TRUE (folder.isDirectory());
    ASSERT_EQ (live->setups.size(), 1u);
    EXPECT_EQ (scene().camera.setup, id);

    // Confirmed, the setup goes and the scene is unlinked.
    setupList().menuChosen (0, 2);
    // Fetched again: the first dialog has gone, and its pointer must not be used any more.
    asked = question();
    ASSERT_NE (asked, nullptr);
    // The confirming button is hit 10 pixels in from the dialog's bottom right corner.
    asked->mouseUp (kittest::mouseAt (*asked, { asked->getWidth() - 10, asked->getHeight() - 10 }));
    zorvatest::pumpMessages (30);
    EXPECT_EQ (question(), nullptr);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (live->setups.empty());
    EXPECT_TRUE (scene().camera.setup.isEmpty());
}
