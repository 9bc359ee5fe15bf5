// Sheets of the scene editor's inspector column: the camera panel, the scene background
// panel, the picture layers with the library's stickers by group and offline, and one
// picture layer. English and Vietnamese, light and dark:
// "liveinspector_<language>_<theme key>.png".
//
// The editor runs over a context of its own: the test back end's synthetic camera, a
// camera folder in a temporary place and a catalogue set in place (no server).
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "live/LiveContext.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

zvcam::CameraLibrary::Item item (const char* id, const char* name, const char* group, bool sticker)
{
    zvcam::CameraLibrary::Item i;
    i.id = id;
    i.name = name;
    i.group = group;
    i.sticker = sticker;
    return i;
}

// Builds a context whose active scene is already edited, so that the panels have settings to show.
// Without the catalogue the library's items are left as the context made them, with no server to
// fill them.
std::unique_ptr<LiveContext> makeContext (ModernLookAndFeel& laf, const juce::File& folder, bool catalogue)
{
    auto live = std::make_unique<LiveContext> (gallery::livesheets::host(), laf, gallery::livesheets::seams (folder));
    // The third text is the group, by which the sticker panel sorts its pictures; bg.pier alone is
    // no sticker and serves as the scene's background below.
    if (catalogue)
        live->library->items = { item ("bg.pier", "Sunset pier", "calm", false),
                                 item ("fg.brick", "Brick wall", "backdrop-walls", true),
                                 item ("fg.shelf", "Grocery shelf", "backdrop-shops", true),
                                 item ("fg.window", "Rainy window", "backdrop-rooms", true),
                                 item ("fg.heart", "Heart", "stickers", true),
                                 item ("fg.plant", "Desk plant", "desk", true),
                                 item ("fg.cable", "Cable cover", "desk", true),
                                 item ("fg.star", "Gold stars", "stickers", true) };
    auto& scene = live->activeScene();
    scene.background.assetId = "bg.pier";
    scene.background.speed = 0.75f;
    scene.background.blur = 0.2f;
    scene.camera.x = 0.12f;
    scene.camera.scale = 1.35f;
    scene.camera.color.exposure = 0.18f;
    scene.camera.color.temperature = -0.08f;
    scene.camera.mask.feather = 12.0f;
    scene.camera.mask.expand = -3.0f;
    zvcam::ForegroundItem wall;
    wall.assetId = "fg.brick";
    wall.behind = true;
    wall.x = 0.35f;
    wall.y = 0.78f;
    wall.scale = 0.9f;
    wall.sway = 0.1f;
    // Replaces whatever pictures the scene had, so the wall is the one at index 0, which the
    // backdrop layer panel selects.
    scene.foreground = { wall };
    return live;
}

std::vector<std::pair<juce::String, juce::Image>> inspectorShots (ModernLookAndFeel& laf, const juce::File& folder)
{
    using Layer = EditView::Layer;
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    struct Panel
    {
        const char *en, *vi;
        bool catalogue;
        Layer layer;
        int index;
    };
    // Only the picture layer names an index; the other panels pass -1.
    const Panel panels[] {
        { "camera", "camera", true, Layer::camera, -1 },
        { "background", "nền cảnh", true, Layer::background, -1 },
        { "stickers by group", "nhãn dán theo nhóm", true, Layer::pictures, -1 },
        { "no catalogue yet", "chưa có danh mục", false, Layer::pictures, -1 },
        { "a backdrop layer", "một lớp nền sau", true, Layer::picture, 0 },
    };
    int n = 0;
    for (const auto& panel : panels)
    {
        // A folder for each panel (c0 to c4) and a fresh context keep one panel's selection and
        // settings from reaching the next.
        auto live = makeContext (laf, folder.getChildFile ("c" + juce::String (n++)), panel.catalogue);
        auto editor = std::make_unique<EditView> (*live);
        editor->setSize (1400, 900);
        editor->select (panel.layer, panel.index);
        pump (60);
        auto& column = editor->parts->inspectorColumn;
        // Tall enough for every row: the sheet shows the whole panel, not the scrolled part.
        column.setSize (300, 1000);
        // JUCE calls resized() from setSize only when the size changes, so the explicit call makes
        // sure that the rows are laid out for the selected panel.
        column.resized();
        // Height the rows need at the column's inner width, plus header, padding above and below
        // and 8 px to spare. With a pad of 10, a header of 40 and rows of 400 that is 400 + 40 +
        // 20 + 8 = 468; jlimit keeps the result within 200 to 1000.
        const auto content = column.stack.heightAt (300 - 2 * column.pad) + column.headerHeight() + 2 * column.pad + 8;
        column.setSize (300, juce::jlimit (200, 1000, content));
        column.resized();
        shots.push_back ({ say (panel.en, panel.vi), shotOf (column, p) });
        // The editor refers to the context, so it goes first; the short pump lets messages still
        // queued run before the next panel is built.
        editor.reset();
        live.reset();
        pump (20);
    }
    return shots;
}
}

namespace gallery
{
void renderLiveInspectorSheets (const juce::File& outputFolder)
{
    const auto folder = juce::File::createTempFile ("zorva-liveinspector");
    int run = 0;
    // run numbers the language and theme passes, each with a folder of its own under one that is
    // deleted at the end. The language is set before the shots because say() reads it while they
    // are made.
    livesheets::renderInLanguagesAndThemes (outputFolder, "liveinspector", "Inspector", "Thuộc tính", [&] (ModernLookAndFeel& laf, bool vi) {
        vietnamese = vi;
        return inspectorShots (laf, folder.getChildFile ("run" + juce::String (run++)));
    });
    folder.deleteRecursively();
    vietnamese = false;
}
}
