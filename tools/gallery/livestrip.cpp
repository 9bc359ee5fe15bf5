// Sheets of the scene editor's two lists: the scene strip with twelve scenes (pictures,
// the active mark, a hovered tile, the key badges ending at the ninth tile), the rename
// box over the editor, and the layer list with hidden pictures and a picture being
// dragged below the camera (its drop bar). At editor sizes 1400 x 900 and 1000 x 700;
// English and Vietnamese, light and dark: "livestrip_<language>_<theme key>.png".
//
// The editor runs over a context of its own: the test back end's synthetic camera and a
// camera folder in a temporary place with twelve scenes written before it starts.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/SceneStore.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/Strip.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
// Language switch that say() reads on each call; the render callback sets it before any caption is
// built.
bool vietnamese = false;

// The captions hold accented UTF-8 text, so they go through fromUTF8 rather than the plain char
// constructor, which expects ASCII.
juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

using gallery::livesheets::mouse;
using gallery::livesheets::picture;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

zvcam::ForegroundItem layer (const juce::String& id, bool behind, bool visible)
{
    zvcam::ForegroundItem item;
    item.assetId = id;
    item.behind = behind;
    item.visible = visible;
    return item;
}

// Owns the temporary folder that holds the pictures and the stored scenes. Contexts made by
// context() work inside that folder, so they must be gone before the Sheet is.
struct Sheet
{
    explicit Sheet (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
    {
        folder = juce::File::createTempFile ("zorva-livestrip");
        folder.createDirectory();
        const juce::Colour tones[][2] = { { juce::Colour (0xff65a30d), juce::Colour (0xfffacc15) },
                                          { juce::Colour (0xfff97316), juce::Colour (0xff7c3aed) },
                                          { juce::Colour (0xff0f172a), juce::Colour (0xff22d3ee) },
                                          { juce::Colour (0xffdb2777), juce::Colour (0xfffde68a) },
                                          { juce::Colour (0xff1e1b4b), juce::Colour (0xff38bdf8) } };
        const char* names[] = { "Morning coffee", "Sunset pier", "Neon street", "Karaoke night", "Rainy window", "Studio lights",
                                "Cherry blossom", "Galaxy", "Lanterns", "Rice field", "Beach walk", "Late show" };
        for (int i = 0; i < 12; ++i)
        {
            zvcam::Scene s;
            s.name = names[i];
            // Numbers run from 1 to 12, so the last three scenes carry 10 to 12 and show what a
            // tile does with a key above 9.
            s.hotkey = i + 1;
            if (i % 3 != 2)   // every third scene has no picture yet: its tile shows the well
            {
                const auto file = folder.getChildFile ("media").getChildFile (juce::String (names[i]) + ".png");
                file.getParentDirectory().createDirectory();
                // Five colour pairs serve twelve scenes by wrapping round: scene index 6 takes
                // pair 1, the same as "Sunset pier".
                gallery::writePng (picture (tones[i % 5][0], tones[i % 5][1], 108, 192), file);
                s.background.assetId = "file:" + file.getFullPathName();
            }
            // Index 3 has to match activate (3) and startRename (3) in stripShots, because the
            // layer list shots need the one scene that has these layers.
            if (i == 3)
            {
                const auto logo = folder.getChildFile ("media").getChildFile ("Channel logo.png");
                // The flags are behind, then visible. The curtain and the lights lie behind the
                // camera, the logo and the heart in front; the heart and the lights are the two
                // hidden ones. The logo starts in front so that dragging it below the camera is a
                // real change of place.
                s.foreground = { layer ("bg.curtain", true, true), layer ("file:" + logo.getFullPathName(), false, true),
                                 layer ("fg.heart", false, false), layer ("bg.lights", true, false) };
                s.spectrum.enabled = true;
                s.spectrum.style = zvcam::SpectrumStyle::wave;
                s.ambient = { zvcam::ambient::makeEffect (zvcam::AmbientType::rain, 3), zvcam::ambient::makeEffect (zvcam::AmbientType::snow, 4) };
                s.camera.chroma.enabled = true;
            }
            // The "Camera" subfolder must be the one context() passes to seams(), or the strip
            // would not get these twelve scenes.
            zvcam::scenestore::save (s, folder.getChildFile ("Camera"));
        }
    }
    ~Sheet() { folder.deleteRecursively(); }

    std::unique_ptr<LiveContext> context()
    {
        auto live = std::make_unique<LiveContext> (gallery::livesheets::host(), laf, gallery::livesheets::seams (folder.getChildFile ("Camera")));
        // The tiles' pictures load on the thumbnail thread.
        for (const auto& scene : live->scenes)
            live->thumbnail (scene.background.assetId);
        // Waits in steps of 30 ms for at most five seconds. If pictures are still pending then,
        // the context is returned anyway and the sheet is painted with what has loaded.
        const auto until = juce::Time::getMillisecondCounter() + 5000;
        while (live->pictures->anyPending() && juce::Time::getMillisecondCounter() < until)
            pump (30);
        return live;
    }

    ModernLookAndFeel& laf;
    juce::File folder;
};

// Takes four shots per size, eight in all, from one live editor. Each shot builds on the state the
// previous one left, so the order of the steps matters.
std::vector<std::pair<juce::String, juce::Image>> stripShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (auto size : { juce::Point<int> (1400, 900), juce::Point<int> (1000, 700) })
    {
        const auto sizeText = juce::String (size.x) + " x " + juce::String (size.y);
        auto live = sheet.context();
        live->activate (3);
        auto editor = std::make_unique<EditView> (*live);
        editor->setSize (size.x, size.y);
        pump (100);
        auto& parts = *editor->parts;
        auto& strip = parts.strip;
        // Tile 5 is one of those without a picture (5 % 3 is 2), so the hover is drawn over the
        // empty well. The event is handed straight to the strip, with no real pointer involved.
        const auto hover = strip.tileRect (5).getCentre();
        strip.mouseMove (mouse (strip, hover, hover));
        shots.push_back ({ say ("Scene strip, twelve scenes: the fourth active, the sixth hovered, keys up to 9, ",
                                "Dải cảnh, mười hai cảnh: cảnh thứ tư đang dùng, di chuột trên cảnh thứ sáu, phím đến 9, ")
                               + sizeText,
                           shotOf (strip, p) });

        auto& layers = *parts.layers;
        // Rows and their tops are read once and used together: row i reaches from tops[i] to
        // tops[i + 1], so tops needs one entry more than there are rows.
        const auto list = layers.lines();
        const auto tops = layers.rowTops (list);
        int logoLine = -1, cameraLine = -1;
        for (int i = 0; i < (int) list.size(); ++i)
        {
            // The row is found by its displayed name, which is why the comparison goes through
            // TRANS and works in both languages.
            if (list[(size_t) i].layer == EditView::Layer::picture && list[(size_t) i].name == TRANS ("Your picture"))
                logoLine = i;
            if (list[(size_t) i].layer == EditView::Layer::camera)
                cameraLine = i;
        }
        // select() takes the index stored in the line, not the row number logoLine, which also
        // counts rows such as the camera's.
        editor->select (EditView::Layer::picture, list[(size_t) logoLine].index);
        pump (50);
        shots.push_back ({ say ("Layer list: two hidden pictures, the own picture selected, ", "Danh sách lớp: hai hình đang ẩn, hình của bạn đang chọn, ") + sizeText,
                           shotOf (parts.layersColumn, p) });
        // Presses at the middle of the logo's row: with tops of 80 and 120 that would be y = 100.
        const juce::Point<int> down { layers.getWidth() / 2, (tops[(size_t) logoLine] + tops[(size_t) logoLine + 1]) / 2 };
        // Three pixels past the bottom edge of the camera's row, with x unchanged, so the drag is
        // straight down and the drop place is just below the camera.
        const juce::Point<int> to { down.x, tops[(size_t) cameraLine + 1] + 3 };
        layers.mouseDown (mouse (layers, down, down));
        // No mouseUp follows, so the drag is still open when the picture is taken and the drop bar
        // shows.
        layers.mouseDrag (mouse (layers, down, to));
        shots.push_back ({ say ("Layer list: the own picture dragged below the camera, its drop bar, ", "Danh sách lớp: kéo hình của bạn xuống dưới camera, vạch thả, ") + sizeText,
                           shotOf (parts.layersColumn, p) });
        // Ends the drag by hand instead of releasing the mouse, so no drop is carried out before
        // the rename shot.
        layers.dragging = false;

        strip.startRename (3);
        pump (400);
        shots.push_back ({ say ("The rename box over the editor, ", "Hộp đổi tên trên trình sửa, ") + sizeText, shotOf (*editor, p) });
        // The editor was built on a reference to the context, so it goes first. The references
        // parts, strip and layers end with it and must not be used below.
        editor.reset();
        live.reset();
        pump (50);
    }
    return shots;
}
}

namespace gallery
{
void renderLiveStripSheets (const juce::File& outputFolder)
{
    // Lives outside the callback so that the passes for each language and theme share one folder,
    // whose scenes and pictures are written once. It is created in the first pass because it needs
    // a look and feel.
    std::unique_ptr<Sheet> sheet;
    livesheets::renderInLanguagesAndThemes (outputFolder, "livestrip", "Scene strip and layer list", "Dải cảnh và danh sách lớp",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                if (sheet == nullptr)
                                                    sheet = std::make_unique<Sheet> (laf);
                                                return stripShots (*sheet, laf);
                                            });
    vietnamese = false;
}
}
