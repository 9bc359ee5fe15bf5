// The inspector's picture-layer panels: the library's stickers offered by group (and
// nothing else of the catalogue), a chip adding its sticker as the newest layer and
// selecting it, the 15-layer limit, one layer's rows bound to that layer alone, "Up a
// layer" and "Down a layer" across the camera, the user's own pictures, and "Remove
// layer" with a current or a stale index.
#include "InspectorRig.h"
#include "support/ScopedVariable.h"

using namespace livetest;
using Layer = zvlive::EditView::Layer;

namespace
{
using Lines = std::vector<juce::String>;

// Only these four fields are set and the rest keep their defaults. The sticker flag decides
// whether an item is offered at all, the group where it goes, and the name is what the chip shows.
zvcam::CameraLibrary::Item libraryItem (const char* id, const char* name, const char* group, bool sticker)
{
    zvcam::CameraLibrary::Item item;
    item.id = id;
    item.name = name;
    item.group = group;
    item.sticker = sticker;
    return item;
}

zvcam::ForegroundItem layer (const char* name, float x, bool behind)
{
    zvcam::ForegroundItem item;
    item.assetId = "file:/nowhere/" + juce::String (name) + ".png";
    item.x = x;
    item.y = 0.2f + x;
    item.scale = 0.1f + x;
    item.sway = x / 2;
    item.behind = behind;
    return item;
}

// The leading "note" is the kind of row, as rows() writes it, and the rest is compared to the
// letter: a change of the panel's wording has to be made here too.
const juce::String backdropNote ("note A wall with a calendar, a window, a grocery shelf... behind you and in front of the scene: the mask can stay loose, the gap shows the wall instead of the moving scene.");
const juce::String overlayNote ("note Stickers are transparent PNGs laid over the camera to hide desk legs, cables or the edge of the mask. They download like scenes.");
const juce::String offline ("note The list loads from the Zorva library when online.");
}

// The tests build in one order: make() or withCatalogue(), then the scene's layers, then
// makeEditor(), then selectNow() for the panel they look at.
struct PictureLayers : InspectorRig
{
    // Takes the place of make(), which it calls itself. Three of the five items are stickers;
    // "backdrop-walls" and "backdrops" both count as backdrop groups and "desk" goes to the
    // overlays. "Window scene" sits in a backdrop group without being a sticker, so a panel that
    // filtered by group alone would show it and fail the test.
    void withCatalogue()
    {
        // First, since the catalogue is written through live.
        make();
        live->library->items = { libraryItem ("fg.wall", "Brick wall", "backdrop-walls", true),
                                 libraryItem ("bg.window", "Window scene", "backdrop-rooms", false),
                                 libraryItem ("fg.cables", "Cable cover", "desk", true),
                                 libraryItem ("bg.beach", "Beach", "nature", false),
                                 libraryItem ("fg.shelf", "Shelf", "backdrops", true) };
    }

    // Replaces the scene's layers rather than adding to them, so it can be called once per case.
    // Layer i gets x 0.1 * (i + 1) and the even ones are backdrops: three layers are backdrop,
    // overlay, backdrop at x 0.1, 0.2 and 0.3.
    void withLayers (int count)
    {
        scene().foreground.clear();
        // The string behind toRawUTF8() is a temporary that lives until the end of the whole
        // push_back statement; layer() has copied the text by then.
        for (int i = 0; i < count; ++i)
            scene().foreground.push_back (layer (("Layer " + juce::String (i)).toRawUTF8(), 0.1f * (float) (i + 1), i % 2 == 0));
    }
};

TEST_F (PictureLayers, TheLibrarysStickersAreOfferedByGroupAndNothingElse)
{
    // The rows for the user's own pictures close the panel in both cases, as they do not depend on
    // the catalogue.
    const Lines tail { "section Your pictures 1", "button As a backdrop layer... 115", "button As an overlay... 115",
                       "note PNG with a transparent background works best; a JPG covers its whole rectangle." };
    struct Case
    {
        const char* what;
        bool catalogue;
        Lines rows;
    };
    // Offline, the note about loading stands in each section where its chips would be, and the
    // section headings and explanations stay. With the catalogue, neither "Window scene" nor
    // "Beach" may appear.
    const Case cases[] {
        { "with a catalogue", true,
          { "section Backdrop layers 0", backdropNote, "chips Brick wall|Shelf", "section Overlays 1", "chips Cable cover", overlayNote } },
        { "offline", false, { "section Backdrop layers 0", backdropNote, offline, "section Overlays 1", offline, overlayNote } },
    };
    for (const auto& c : cases)
    {
        // The last round's editor was let go at the end of the loop, so the order of teardown is
        // editor first, then live. Keep the two resets in that order.
        live.reset();
        if (c.catalogue)
            withCatalogue();
        else
            make();
        makeEditor();
        selectNow (Layer::pictures);
        auto expected = c.rows;
        expected.insert (expected.end(), tail.begin(), tail.end());
        EXPECT_EQ (rows(), expected) << c.what;
        EXPECT_EQ (parts().inspectorColumn.title, "Picture layers") << c.what;
        // These chips work as buttons: a pick adds a layer and is not a setting to show back, so
        // there is no binding and no chip is marked.
        EXPECT_TRUE (parts().chipBindings.empty()) << "library chips show no choice";
        for (auto* chips : chipRows())
            EXPECT_EQ (chips->selected, -1);
        editor.reset();
    }
}

TEST_F (PictureLayers, AChipAddsItsStickerAsTheNewestLayerAndSelectsIt)
{
    withCatalogue();
    withLayers (3);
    makeEditor();
    selectNow (Layer::pictures);
    auto chips = chipRows();
    ASSERT_EQ (chips.size(), 2u);

    // The row is the section (0 backdrop layers, 1 overlays) and the chip counts within that row.
    // The section picked from, not the item, decides whether the new layer lies behind the camera.
    struct Case
    {
        int row, chip;
        const char* id;
        bool behind;
        const char* title;
    };
    const Case cases[] { { 0, 0, "fg.wall", true, "Brick wall" }, { 1, 0, "fg.cables", false, "Cable cover" } };
    for (const auto& c : cases)
    {
        // The pick before left the new layer selected, with its own panel in place of the chips,
        // so the group is selected again and the rows are looked up anew instead of using pointers
        // from the old panel.
        selectNow (Layer::pictures);
        chips = chipRows();
        // The size before the pick is also the index of the layer the pick appends: 3 in the first
        // round, 4 in the second.
        const auto count = scene().foreground.size();
        chips[(size_t) c.row]->onPick (c.chip);
        ASSERT_EQ (scene().foreground.size(), count + 1) << c.id;
        EXPECT_EQ (scene().foreground.back().assetId, c.id);
        EXPECT_EQ (scene().foreground.back().behind, c.behind) << c.id;
        EXPECT_EQ (editor->selectedLayer, Layer::picture);
        EXPECT_EQ (editor->selectedIndex, (int) count) << c.id;
        // List and selection have changed by the time onPick returns; the message loop is run
        // before the rebuilt panel's title is read.
        zorvatest::pumpMessages (30);
        EXPECT_EQ (parts().inspectorColumn.title, c.title);
    }
    EXPECT_EQ (scene().foreground[3].assetId, "fg.wall") << "the first chip, with three layers, made layer 3";

    // A chip index the row does not have adds nothing.
    selectNow (Layer::pictures);
    chips = chipRows();
    // The overlay row holds one chip, so 0 is its only index: -1 is "no choice", 1 the first past
    // the end and 7 far beyond. The text of the whole scene is compared, so a change anywhere in
    // it would show, not just an added layer.
    const auto before = sceneText (scene());
    for (int n : { -1, 1, 7 })
        chips[1]->onPick (n);
    EXPECT_EQ (sceneText (scene()), before);
    EXPECT_EQ (editor->selectedLayer, Layer::pictures);
}

// The chip picked is one that adds a layer when there is room, so the count of 15 is all that
// stands in the way. The refusal must leave the scene and the selection as they were and tell the
// user once.
TEST_F (PictureLayers, FifteenLayersRefuseAnotherSticker)
{
    withCatalogue();
    withLayers (15);
    makeEditor();
    selectNow (Layer::pictures);
    const auto before = sceneText (scene());
    chipRows()[0]->onPick (0);
    zorvatest::pumpMessages (30);
    EXPECT_EQ (sceneText (scene()), before);
    EXPECT_EQ (toastsTitled ("Up to 15 picture layers"), 1);
    EXPECT_EQ (editor->selectedLayer, Layer::pictures);
    EXPECT_EQ (parts().inspectorColumn.title, "Picture layers");
    EXPECT_EQ (chipRows().size(), 2u) << "the panel stays";
}

TEST_F (PictureLayers, OneLayersRowsEditThatLayerOnly)
{
    make();
    withLayers (3);
    makeEditor();
    // Layer 1 is the middle one, so an edit that lands one place off in either direction shows up
    // in a neighbour.
    selectNow (Layer::picture, 1);
    EXPECT_EQ (parts().inspectorColumn.title, "Layer 1");
    // In a slider row the first two numbers are its range and the third its step. The table below
    // goes past the ends of two of these ranges.
    const Lines expected {
        "section Picture layer 0",
        "toggle Backdrop layer | Between the scene and the camera: a wall, a window or a shelf behind you",
        "button Up a layer 9",
        "button Down a layer 8",
        "slider Across 0 1 0.005 Percent 84",
        "slider Up / down 0.1 1.3 0.005 Percent 84",
        "slider Size 0.05 1.6 0.01 Percent 84",
        "slider Sway 0 1 0.05 Percent 84",
        "button Remove layer 68",
    };
    EXPECT_EQ (rows(), expected);
    // Shows layer 1's values.
    EXPECT_NEAR (slider ("Across")->slider.getValue(), 0.2, 1e-6);
    // Layer 1 has an odd index, so withLayers() made it an overlay.
    EXPECT_FALSE (toggle ("Backdrop layer")->toggle.getToggleState());

    // Copies, not references: they have to keep the values from before the edits for the
    // comparison at the end.
    const auto first = scene().foreground[0];
    const auto last = scene().foreground[2];
    struct Bound
    {
        const char* label;
        double value, stored;   // what the slider is moved to, what the layer then holds
        float zvcam::ForegroundItem::*field;
    };
    // Values out of range are held at the nearer end: "Up / down" moved to 2.0 stores 1.3, and
    // moved to 0.0 stores 0.1. Each row also differs from what the layer holds at that point,
    // starting from y 0.4 and scale 0.3, so each move is a real change. Keep that true when adding
    // rows, as the loop expects exactly one edit for each.
    const Bound table[] {
        { "Across", 0.7, 0.7, &zvcam::ForegroundItem::x },
        { "Up / down", 1.1, 1.1, &zvcam::ForegroundItem::y },
        { "Up / down", 2.0, 1.3, &zvcam::ForegroundItem::y },
        { "Up / down", 0.0, 0.1, &zvcam::ForegroundItem::y },
        { "Size", 1.2, 1.2, &zvcam::ForegroundItem::scale },
        { "Size", 3.0, 1.6, &zvcam::ForegroundItem::scale },
        { "Size", 0.0, 0.05, &zvcam::ForegroundItem::scale },
        { "Sway", 0.45, 0.45, &zvcam::ForegroundItem::sway },
    };
    for (const auto& b : table)
    {
        EXPECT_EQ (editsDuring ([&] { move (*slider (b.label), b.value); }), 1) << b.label;
        // The layer stores floats and the table doubles, hence the tolerance.
        EXPECT_NEAR (scene().foreground[1].*b.field, b.stored, 1e-5) << b.label << " to " << b.value;
    }
    clickButton (toggle ("Backdrop layer")->toggle);
    EXPECT_TRUE (scene().foreground[1].behind);
    // The present scene with the two saved neighbours put back around the edited layer. If its
    // text equals the scene's own, the neighbours never changed. The fields outside the list come
    // from the present scene, so this compares the layers only.
    auto untouched = scene();
    untouched.foreground = { first, scene().foreground[1], last };
    EXPECT_EQ (sceneText (untouched), sceneText (scene())) << "layers 0 and 2 are untouched";

    // An index the list no longer holds builds nothing and keeps the title, until the
    // next change of the scene selects the picture layers as a group.
    zorvatest::pumpMessages (30);
    // Set directly, without selectNow(), so the selection still says "one layer" while its index
    // lies beyond the three there are.
    editor->selectedIndex = 7;
    editor->buildInspector();
    EXPECT_TRUE (parts().inspectorColumn.stack.rows.empty());
    EXPECT_TRUE (parts().sliderBindings.empty());
    EXPECT_EQ (parts().inspectorColumn.title, "Layer 1");
    live->sceneEdited();
    zorvatest::pumpMessages (30);
    EXPECT_EQ (editor->selectedLayer, Layer::pictures);
    EXPECT_EQ (parts().inspectorColumn.title, "Picture layers");
}

TEST_F (PictureLayers, RemoveLayerTakesOnlyItsLayerAndIgnoresAStaleIndex)
{
    make();
    struct Case
    {
        int count, index;
        std::vector<juce::String> left;
    };
    // The last layer, the first, and the only one, which leaves an empty list.
    const Case cases[] {
        { 3, 2, { "Layer 0", "Layer 1" } },
        { 3, 0, { "Layer 1", "Layer 2" } },
        { 1, 0, {} },
    };
    for (const auto& c : cases)
    {
        withLayers (c.count);
        // A copy from before the removal, against which the survivors are compared.
        const auto kept = scene().foreground;
        makeEditor();
        selectNow (Layer::picture, c.index);
        EXPECT_EQ (editsDuring ([&] { clickButton (*button ("Remove layer")); }), 1);
        std::vector<juce::String> left;
        // The name is won back from the path: "file:/nowhere/Layer 0.png" gives "Layer 0".
        for (auto& l : scene().foreground)
            left.push_back (juce::File (l.assetId.fromFirstOccurrenceOf ("file:", false, false)).getFileNameWithoutExtension());
        EXPECT_EQ (left, c.left) << c.count << " layers, removing " << c.index;
        // i walks the old list and k the new one, and k moves on only past a survivor. Removing
        // layer 0 of 3 compares old 1 with new 0 and old 2 with new 1, so the order is checked
        // along with the values.
        for (size_t i = 0, k = 0; i < kept.size(); ++i)
            if ((int) i != c.index)
            {
                EXPECT_EQ (scene().foreground[k].x, kept[i].x);
                EXPECT_EQ (scene().foreground[k].behind, kept[i].behind);
                ++k;
            }
        EXPECT_EQ (editor->selectedLayer, Layer::pictures);
        zorvatest::pumpMessages (30);
        EXPECT_EQ (parts().inspectorColumn.title, "Picture layers");
        editor.reset();
    }

    // The list shrank under the open panel: the button does nothing.
    withLayers (3);
    makeEditor();
    selectNow (Layer::picture, 2);
    auto* remove = button ("Remove layer");
    // Taken off behind the editor's back, with no sceneEdited(), so the panel still offers to
    // remove layer 2 from a list that now ends at 1.
    scene().foreground.pop_back();
    const auto before = sceneText (scene());
    EXPECT_EQ (editsDuring ([&] { clickButton (*remove); }), 0);
    EXPECT_EQ (sceneText (scene()), before);
    EXPECT_EQ (editor->selectedLayer, Layer::picture);
}

TEST_F (PictureLayers, UpAndDownMoveTheLayerAcrossTheCameraAndFollowIt)
{
    make();
    // Backdrops first, then overlays, with B the highest backdrop. B is the layer that moves in
    // all the steps.
    scene().foreground = { layer ("A", 0.1f, true), layer ("B", 0.2f, true), layer ("C", 0.3f, false) };
    makeEditor();
    selectNow (Layer::picture, 1);

    // Each press: the button, then the order of the list (name and backdrop flag) and the
    // selected index after the rebuild.
    struct Step
    {
        const char* button;
        juce::String order;
        int selected;
    };
    // Crossing the camera takes a press of its own: the first "Up" turns "A+ B+ C" into "A+ B C",
    // where only B's flag changes and its index stays 1. The second swaps it with C. The way down
    // mirrors this, so the steps depend on each other and cannot be reordered.
    const Step steps[] {
        { "Up a layer", "A+ B C", 1 },     // the highest backdrop layer becomes the lowest overlay
        { "Up a layer", "A+ C B", 2 },
        { "Up a layer", "A+ C B", 2 },     // already on top: nothing
        { "Down a layer", "A+ B C", 1 },
        { "Down a layer", "A+ B+ C", 1 },  // the lowest overlay becomes the highest backdrop layer
        { "Down a layer", "B+ A+ C", 0 },
        { "Down a layer", "B+ A+ C", 0 },  // already at the bottom: nothing
    };
    for (const auto& step : steps)
    {
        // Looked up at each step, because the press before rebuilt the panel and its buttons.
        auto* b = button (step.button);
        ASSERT_NE (b, nullptr) << step.button;
        clickButton (*b);
        zorvatest::pumpMessages (30);
        juce::StringArray order;
        for (auto& l : scene().foreground)
            order.add (juce::File (l.assetId.substring (5)).getFileNameWithoutExtension() + (l.behind ? "+" : ""));
        EXPECT_EQ (order.joinIntoString (" "), step.order) << step.button;
        EXPECT_EQ (editor->selectedLayer, Layer::picture);
        EXPECT_EQ (editor->selectedIndex, step.selected) << step.button << " to " << step.order;
        EXPECT_EQ (parts().inspectorColumn.title, "B") << "the panel follows the moved layer";
        EXPECT_EQ (toggle ("Backdrop layer")->toggle.getToggleState(), scene().foreground[(size_t) editor->selectedIndex].behind);
    }
}

TEST_F (PictureLayers, YourPicturesBecomeABackdropLayerOrAnOverlay)
{
    make();
    const auto picture = scratch.folder.getChildFile ("My shelf.png");
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        // The inner scope closes the stream, so the PNG is complete on disk before the editor is
        // asked to take it.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // The answer a program under its tests takes instead of the file dialog's.
    zorvatest::ScopedVariable report ("ZORVA_TEST_REPORT", scratch.folder.getChildFile ("report.txt").getFullPathName());
    zorvatest::ScopedVariable answer ("ZORVA_TEST_PICTURE", picture.getFullPathName());
    makeEditor();
    for (auto [text, behind] : { std::pair { "As a backdrop layer...", true }, std::pair { "As an overlay...", false } })
    {
        selectNow (Layer::pictures);
        auto* b = button (text);
        ASSERT_NE (b, nullptr) << text;
        // The old size is the new layer's index. The click adds the layer before it returns, so
        // the checks that follow need no message loop; only the title waits for one.
        const auto count = scene().foreground.size();
        clickButton (*b);
        ASSERT_EQ (scene().foreground.size(), count + 1) << text;
        EXPECT_EQ (scene().foreground.back().assetId, "file:" + picture.getFullPathName());
        EXPECT_EQ (scene().foreground.back().behind, behind) << text;
        EXPECT_EQ (editor->selectedIndex, (int) count);
        zorvatest::pumpMessages (30);
        EXPECT_EQ (parts().inspectorColumn.title, "My shelf");
    }
    EXPECT_EQ (editor->chooser, nullptr) << "no file dialog was opened";
}
