// The scene editor's layer list: its lines and their second texts for each kind of
// scene, the rows' heights, clicks that select or flip a picture's eye, and drags that
// reorder the pictures across the camera.
#include "LivePageRig.h"
#include "StripRig.h"
#include "camera/AmbientModel.h"
#include "camera/CameraSetups.h"

namespace
{
using Layer = zvlive::EditView::Layer;
using Line = zvlive::EditView::Layers::Line;

// "behind" decides the side of the camera: false is an overlay in front of it, true a backdrop
// layer.
zvcam::ForegroundItem picture (const juce::String& id, bool behind, bool visible = true)
{
    zvcam::ForegroundItem item;
    item.assetId = id;
    item.behind = behind;
    item.visible = visible;
    return item;
}

// A zigzag of the given number of points: three give (0, 0), (0.1, 0.2), (0.2, 0). The tests
// depend on the count and on the subtract flag, not on the places.
zvcam::MaskShape shape (int points, bool subtract = false)
{
    zvcam::MaskShape s;
    s.subtract = subtract;
    for (int i = 0; i < points; ++i)
        s.points.push_back ({ 0.1f * (float) i, 0.2f * (float) (i % 2) });
    return s;
}

// The separator is not ASCII, so it has to go through fromUTF8; the plain char pointer constructor
// of juce::String expects ASCII.
juce::String dot (const char* before, const char* after)
{
    return juce::String (before) + juce::String::fromUTF8 (" \xc2\xb7 ") + after;
}

struct LayerList : livetest::EditorRig
{
    // One scene with the pictures, the editor 1400 x 900 over it.
    void makeWith (std::vector<zvcam::ForegroundItem> pictures)
    {
        zvcam::Scene s;
        s.name = "Show";
        s.foreground = std::move (pictures);
        // The scene is saved before makeEditor so that the editor finds it in the folder. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE (zvcam::scenestore::save (s, cameraFolder).wasOk());
        makeEditor();
        // Lays the column out now, so the list has its real width and height before a test asks
        // for row places.
        editor->parts->layersColumn.resized();
    }

    juce::String order() const
    {
        juce::StringArray names;
        // Pictures appear by asset id because their shown names can be equal, as with two lines
        // called "Backdrop". A picture line's index points into the scene's stored list, not into
        // the lines.
        for (const auto& line : editor->parts->layers->lines())
            names.add (line.layer == Layer::picture ? live->activeScene().foreground[(size_t) line.index].assetId : line.name);
        return names.joinIntoString ("|");
    }

    juce::Point<int> centreOf (int line)
    {
        // rowTops has one entry more than there are lines, the end of the last row, so line + 1 is
        // valid for the last line too.
        const auto tops = layers().rowTops (layers().lines());
        return { layers().getWidth() / 2, (tops[(size_t) line] + tops[(size_t) line + 1]) / 2 };
    }
    int topOf (int line) { return layers().rowTops (layers().lines())[(size_t) line]; }

    // Press on the line's centre, move to y, release there.
    void dragLine (int line, int toY)
    {
        auto& l = layers();
        const auto down = centreOf (line);
        const juce::Point<int> to { down.x, toY };
        // All three events come from the same press point, and x stays the same, so the distance
        // dragged is purely vertical. The list is asked for its places before the press, while
        // nothing has moved.
        l.mouseDown (kittest::mouseAt (l, down));
        l.mouseDrag (livetest::dragEvent (l, down, to));
        l.mouseUp (livetest::dragEvent (l, down, to));
    }
};

TEST_F (LayerList, AnEmptySceneListsFiveLines)
{
    makeWith ({});
    struct Expected { Layer layer; const char* name; const char* sub; bool on; };
    const Expected expected[] = { { Layer::pictures, "Picture layers", "0 overlays, 0 backdrop layers", true },
                                  { Layer::spectrum, "Spectrum", "Off", false },
                                  { Layer::ambient, "Ambient effects", "Off", false },
                                  { Layer::camera, "Camera", "Mask: 0 areas", true },
                                  { Layer::background, "Scene background", "None", true } };
    // Emptied by hand so that the expected "Off" and "None" do not depend on what a new scene
    // comes with.
    live->activeScene().ambient.clear();
    live->activeScene().background.assetId = {};
    const auto list = layers().lines();
    // Fatal, since the loop uses the line's number as an index into the expected table.
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].layer, expected[i].layer) << i;
        EXPECT_EQ (list[i].index, -1) << i;
        EXPECT_EQ (list[i].name, expected[i].name) << i;
        EXPECT_EQ (list[i].sub, expected[i].sub) << i;
        EXPECT_EQ (list[i].on, expected[i].on) << i;
        EXPECT_FALSE (list[i].hasEye || list[i].indent) << i;
    }
}

TEST_F (LayerList, SecondTextsFollowTheScene)
{
    makeWith ({});
    zvcam::setups::CameraSetup desk;
    desk.id = "desk-1";
    desk.name = "Desk";
    // The camera line finds a setup by its id and shows its name: "desk-1" gives "Desk". The id
    // "gone" has no entry, and the line then shows the mask text alone.
    live->setups.push_back (desk);

    using Edit = std::function<void (zvcam::Scene&)>;
    // Returns an edit to be run later. The inner lambda copies style and depth, since references
    // to them would dangle once the outer call has returned.
    auto spectrum = [] (zvcam::SpectrumStyle style, zvcam::AmbientDepth depth) {
        return [=] (zvcam::Scene& s) {
            s.spectrum.enabled = true;
            s.spectrum.style = style;
            s.spectrum.depth = depth;
        };
    };
    using zvcam::AmbientDepth;
    using zvcam::SpectrumStyle;
    struct Case { const char* what; Layer layer; Edit edit; juce::String sub; };
    // "Only on the background" needs the background depth and something that sets the background
    // apart: the green screen or an additive area of at least three points. A hole of four points
    // and an area of two do not count, nor does the person cut-out in stage mode. The camera's
    // text counts differently: holes are included, so shapes of 3, 5 and 2 points give 2 areas.
    const std::vector<Case> cases = {
        { "bars, nothing removes the background", Layer::spectrum, spectrum (SpectrumStyle::bars, AmbientDepth::background), dot ("Bars", "Over the whole frame") },
        { "wave behind a green screen", Layer::spectrum,
          [&] (zvcam::Scene& s) { spectrum (SpectrumStyle::wave, AmbientDepth::background) (s); s.camera.chroma.enabled = true; },
          dot ("Wave", "Only on the background") },
        { "ring behind the person cut-out, in stage mode", Layer::spectrum,
          [&] (zvcam::Scene& s) { spectrum (SpectrumStyle::ring, AmbientDepth::background) (s); s.camera.mask.personMode = zvcam::PersonMode::ai; s.mode = zvcam::SceneMode::stage; },
          dot ("Ring", "Over the whole frame") },
        { "over the camera with the cut-out", Layer::spectrum,
          [&] (zvcam::Scene& s) { spectrum (SpectrumStyle::bars, AmbientDepth::over) (s); s.camera.mask.personMode = zvcam::PersonMode::ai; },
          dot ("Bars", "Over the whole frame") },
        { "only holes and a two-point area", Layer::spectrum,
          [&] (zvcam::Scene& s) { spectrum (SpectrumStyle::bars, AmbientDepth::background) (s); s.camera.mask.shapes = { shape (4, true), shape (2) }; },
          dot ("Bars", "Over the whole frame") },
        { "a drawn area of three points", Layer::spectrum,
          [&] (zvcam::Scene& s) { spectrum (SpectrumStyle::bars, AmbientDepth::background) (s); s.camera.mask.shapes = { shape (3) }; },
          dot ("Bars", "Only on the background") },
        { "three effects on, an unknown one and one off", Layer::ambient,
          [] (zvcam::Scene& s) {
              using zvcam::ambient::makeEffect;
              auto off = makeEffect (zvcam::AmbientType::bokeh, 1);
              off.enabled = false;
              auto unknown = makeEffect (zvcam::AmbientType::rain, 2);
              // Made as a known effect and then turned into a type this program does not know; the
              // line passes over it.
              unknown.type = zvcam::AmbientType::unknown;
              unknown.typeName = "aurora";
              // Of the five, the first is off and the second unknown. The next two are named, and
              // the third one that is on, hearts, no longer appears in the text.
              s.ambient = { off, unknown, makeEffect (zvcam::AmbientType::lightLeak, 3), makeEffect (zvcam::AmbientType::snow, 4),
                            makeEffect (zvcam::AmbientType::hearts, 5) };
          },
          "Light leak, Snow" },
        { "areas, green screen and a setup", Layer::camera,
          [] (zvcam::Scene& s) { s.camera.mask.shapes = { shape (3), shape (5, true), shape (2) }; s.camera.chroma.enabled = true; s.camera.setup = "desk-1"; },
          dot ("Mask: 2 areas + green screen", "Desk") },
        { "a setup that is gone", Layer::camera, [] (zvcam::Scene& s) { s.camera.setup = "gone"; }, "Mask: 0 areas" },
        { "an own video as background", Layer::background, [] (zvcam::Scene& s) { s.background.assetId = "file:/media/Concert night.mov"; }, "Concert night" },
    };
    const auto original = live->activeScene();
    for (const auto& c : cases)
    {
        // Every case starts from the untouched scene; otherwise a green screen switched on by one
        // case would change the texts of the next.
        live->activeScene() = original;
        c.edit (live->activeScene());
        for (const auto& line : layers().lines())
        {
            if (line.layer == c.layer)
            {
                EXPECT_EQ (line.sub, c.sub) << c.what;
            }
        }
    }

    live->activeScene() = original;
    live->activeScene().ambient = { zvcam::ambient::makeEffect (zvcam::AmbientType::rain, 1) };
    // The lines are built again after the language changes, and the expected text goes through the
    // same mapping, so the test does not spell out the translation.
    livetest::PageRig::useVietnamese();
    for (const auto& line : layers().lines())
    {
        if (line.layer == Layer::ambient)
        {
            EXPECT_EQ (line.sub, TRANS ("Rain")) << "effect names are shown translated";
        }
    }
    // The mappings are global to the process; without this reset later tests would compare English
    // texts with translated ones.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (LayerList, PicturesListTopFirstOnEachSideOfTheCamera)
{
    // Stored bottom first, listed top first. The overlays at 0 and 2 appear as 2, 0 above the
    // camera, and the backdrops at 1 and 3 as 3, 1 below it.
    makeWith ({ picture ("file:/home/me/Logo.png", false), picture ("bg.curtain", true), picture ("fg.heart", false, false), picture ("bg.lights", true) });
    EXPECT_EQ (order(), "Picture layers|fg.heart|file:/home/me/Logo.png|Spectrum|Ambient effects|Camera|bg.lights|bg.curtain|Scene background");
    const auto list = layers().lines();
    EXPECT_EQ (list[0].sub, "2 overlays, 2 backdrop layers");
    struct Expected { int index; const char* name; bool on; int icon; };
    const Expected pictures[] = { { 2, "Sticker", false, 119 }, { 0, "Your picture", true, 119 }, { 3, "Backdrop", true, 94 }, { 1, "Backdrop", true, 94 } };
    // The picture lines' places in the list: 0 is the group line, 3 to 5 are spectrum, ambient and
    // camera, and 8 is the background.
    const size_t at[] = { 1, 2, 6, 7 };
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& line = list[at[k]];
        EXPECT_EQ (line.layer, Layer::picture);
        EXPECT_EQ (line.index, pictures[k].index);
        EXPECT_EQ (line.name, pictures[k].name);
        EXPECT_EQ (line.on, pictures[k].on);
        EXPECT_EQ ((int) line.icon, pictures[k].icon);
        EXPECT_TRUE (line.hasEye && line.indent);
    }
    EXPECT_EQ (list[2].sub, "Logo") << "an own picture's name is its file name";

    // Rows stack without gaps; a point finds its row by y alone.
    auto& l = layers();
    const auto tops = l.rowTops (list);
    ASSERT_EQ (tops.size(), list.size() + 1);
    EXPECT_EQ (tops[0], 0);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (tops[i + 1] - tops[i], l.nameH (list[i], l.getWidth()) + l.subH (list[i], l.getWidth()) + 14);
    // The last 4 px of the final row are not part of the height: rows ending at 404 make a list
    // 400 high.
    EXPECT_EQ (l.heightFor (l.getWidth()), tops.back() - 4);
    EXPECT_EQ (l.getHeight(), tops.back() - 4) << "the column lays the list out at its height";
    // x plays no part, even far outside the list. A row owns its top pixel; the pixel above
    // belongs to the row before, and the end of the last row to none.
    EXPECT_EQ (l.lineAt ({ 5000, tops[3] }), 3);
    EXPECT_EQ (l.lineAt ({ 0, tops[3] - 1 }), 2);
    EXPECT_EQ (l.lineAt ({ 0, tops.back() }), -1);
    EXPECT_EQ (l.lineAt ({ 0, -1 }), -1);

    // A name that wraps at a narrow width makes its row higher.
    Line longName { Layer::picture, 0, {}, "A very long name of a picture that wraps", "sub", true, true, true };
    EXPECT_GT (l.nameH (longName, 150), 18);
    // Empty texts still take a line each, so a row is at least 18 + 16 + 14 = 48 px high.
    EXPECT_EQ (l.nameH (Line {}, 150), 18) << "an empty name";
    EXPECT_EQ (l.subH (Line {}, 150), 16) << "an empty sub";
}

TEST_F (LayerList, ClicksSelectAndTheEyeFlipsVisibilityWithoutSelecting)
{
    makeWith ({ picture ("fg.heart", false), picture ("bg.curtain", true) });
    auto& l = layers();
    // The camera is selected at the start, so the picture selection checked after the click must
    // come from that click.
    ASSERT_EQ (editor->selectedLayer, Layer::camera);

    l.mouseDown (kittest::mouseAt (l, centreOf (5)));
    l.mouseUp (kittest::mouseAt (l, centreOf (5)));
    EXPECT_EQ (editor->selectedLayer, Layer::picture) << "the backdrop line";
    EXPECT_EQ (editor->selectedIndex, 1);

    // 18 px from the right edge lies on the eye; the rest of the row selects.
    const juce::Point<int> eye { l.getWidth() - 18, centreOf (1).y };
    l.mouseDown (kittest::mouseAt (l, eye));
    EXPECT_EQ (l.dragPicture, -1) << "a press on the eye arms no drag";
    // 60 px is far beyond what counts as a click, so no drag starts here because the press on the
    // eye left dragPicture at -1.
    l.mouseDrag (livetest::dragEvent (l, eye, eye + juce::Point<int> (0, 60)));
    EXPECT_FALSE (l.dragging);
    l.mouseUp (kittest::mouseAt (l, eye));
    EXPECT_FALSE (live->activeScene().foreground[0].visible);
    EXPECT_EQ (editor->selectedIndex, 1) << "the selection stays";
    EXPECT_FALSE (l.lines()[1].on);
    // A second click on the same spot flips the picture back to visible.
    l.mouseDown (kittest::mouseAt (l, eye));
    l.mouseUp (kittest::mouseAt (l, eye));
    EXPECT_TRUE (live->activeScene().foreground[0].visible);

    // Four pixels of movement is still a click: it selects and moves nothing.
    const auto down = centreOf (1);
    l.mouseDown (kittest::mouseAt (l, down));
    l.mouseDrag (livetest::dragEvent (l, down, down + juce::Point<int> (0, 4)));
    EXPECT_FALSE (l.dragging);
    l.mouseUp (livetest::dragEvent (l, down, down + juce::Point<int> (0, 4)));
    EXPECT_EQ (editor->selectedLayer, Layer::picture);
    EXPECT_EQ (editor->selectedIndex, 0);
    EXPECT_FALSE (live->activeScene().foreground[0].behind);

    // A line that is no picture is selected with index -1, which also clears the picture index
    // left by the click before.
    l.mouseUp (kittest::mouseAt (l, centreOf (3)));
    EXPECT_EQ (editor->selectedLayer, Layer::ambient);
    EXPECT_EQ (editor->selectedIndex, -1);
}

TEST_F (LayerList, TheOnlyOverlayDraggedBelowTheCameraBecomesABackdropAndStaysSelected)
{
    makeWith ({ picture ("fg.heart", false) });
    auto& l = layers();
    editor->select (Layer::picture, 0);
    // Lines: group, heart, spectrum, ambient, camera, background. Boundary 5 lies between
    // the camera and the background.
    const auto down = centreOf (1);
    // Two pixels below the top of the background line, so the nearest boundary is the one above
    // that line, number 5.
    const juce::Point<int> to { down.x, topOf (5) + 2 };
    l.mouseDown (kittest::mouseAt (l, down));
    l.mouseDrag (livetest::dragEvent (l, down, to));
    ASSERT_TRUE (l.dragging);
    EXPECT_EQ (l.dropLine, 5);

    const auto canvas = kittest::painted (l);
    const auto& p = lookAndFeel.getPalette();
    // Boundary 5 is marked just above the top of row 5; the pixel is taken 2 px up. Green and blue
    // together may differ by less than 40 from the accent, which leaves room for blending.
    const auto bar = canvas.image.getPixelAt (40, topOf (5) - 2);
    EXPECT_LT (std::abs (bar.getGreen() - p.accentCyan.getGreen()) + std::abs (bar.getBlue() - p.accentCyan.getBlue()), 40) << "the drop bar";

    // Cleared just before the release, so that the flag read afterwards tells about the drop and
    // not about earlier steps.
    live->sceneDirty = false;
    l.mouseUp (livetest::dragEvent (l, down, to));
    EXPECT_FALSE (l.dragging);
    EXPECT_EQ (l.dragPicture, -1);
    EXPECT_EQ (l.dropLine, -1);
    ASSERT_EQ (live->activeScene().foreground.size(), 1u);
    // Crossing the camera is what changes the flag; with a single picture its index stays 0.
    EXPECT_TRUE (live->activeScene().foreground[0].behind);
    EXPECT_TRUE (live->sceneDirty) << "the move went through sceneEdited";
    EXPECT_EQ (editor->selectedLayer, Layer::picture);
    EXPECT_EQ (editor->selectedIndex, 0);
    EXPECT_EQ (order(), "Picture layers|Spectrum|Ambient effects|Camera|fg.heart|Scene background");
}

TEST_F (LayerList, DropsReorderEachGroupAndStoreBackdropsFirst)
{
    // Lines of [A overlay, B backdrop, C overlay, D backdrop]:
    // 0 group, 1 C, 2 A, 3 spectrum, 4 ambient, 5 camera, 6 D, 7 B, 8 background.
    // "stored" is the new list bottom first with its "behind" flags.
    struct Case { const char* what; int line, boundary; const char* stored; const char* behind; const char* picked; };
    // "C under A" step by step: from the top the overlays C, A become A, C, and the backdrops stay
    // D, B. Stored bottom first with backdrops in front, that is B D, then C A, with flags 1100.
    // "A dropped where it was" keeps the order on screen, but the stored list still changes from A
    // B C D to B D A C.
    const Case cases[] = {
        { "C under A", 1, 3, "B D C A", "1100", "C" },
        { "A to the top", 2, 1, "B D C A", "1100", "A" },
        { "above the group line lands under it", 2, 0, "B D C A", "1100", "A" },
        { "A dropped where it was", 2, 2, "B D A C", "1100", "A" },
        { "B above the camera", 7, 5, "D B A C", "1000", "B" },
        { "B to the very top", 7, 1, "D A C B", "1000", "B" },
        { "C below the background lands above it", 1, 9, "C B D A", "1110", "C" },
        { "D under B", 6, 8, "D B A C", "1100", "D" },
    };
    makeWith ({});
    const std::vector<zvcam::ForegroundItem> start { picture ("A", false), picture ("B", true), picture ("C", false), picture ("D", true) };
    for (const auto& c : cases)
    {
        live->activeScene().foreground = start;
        // Selecting the camera first means that the picture selected at the end was chosen by the
        // drop.
        editor->select (Layer::camera, -1);
        // The pictures were replaced directly, so the list must be laid out again before its
        // height is used for the drop point.
        editor->parts->layersColumn.resized();
        // Boundaries 0 and 9 are tested with the mouse outside the list, 30 px above and 40 px
        // below it; the drop must then be held to the first or last place a picture may have.
        const int toY = c.boundary >= 9 ? layers().getHeight() + 40 : c.boundary == 0 ? -30 : topOf (c.boundary);
        dragLine (c.line, toY);
        juce::StringArray stored;
        juce::String behind;
        for (const auto& item : live->activeScene().foreground)
        {
            stored.add (item.assetId);
            behind << (item.behind ? "1" : "0");
        }
        EXPECT_EQ (stored.joinIntoString (" "), c.stored) << c.what;
        EXPECT_EQ (behind, c.behind) << c.what;
        // Fatal, because without a picture selected the index could be -1, and the next line would
        // read outside the list.
        ASSERT_EQ (editor->selectedLayer, Layer::picture) << c.what;
        // Compared by asset id: the reorder changes the indices, so the selection has to move
        // along with the picture.
        EXPECT_EQ (live->activeScene().foreground[(size_t) editor->selectedIndex].assetId, c.picked) << c.what;
    }
}
}
