// Sheets of the scene editor: the Edit screen at 1400 x 900 and 1000 x 700, and its stage
// canvas with the safe-area zones in both orientations, the raw camera beside the
// result, the selection frames of a picture and the camera, the spectrum's handles and
// the centre guides. English and Vietnamese, light and dark:
// "liveedit_<language>_<theme key>.png".
//
// The editor runs over a context of its own: the test back end's synthetic camera and a
// camera folder in a temporary place, with one picture layer of the sheet's own.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "live/editor/Stage.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
using Layer = EditView::Layer;
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A sticker of the sheet's own: a star on a transparent ground, wider than high.
juce::File writeSticker (const juce::File& folder)
{
    const auto file = folder.getChildFile ("Star sticker.png");
    juce::Image image (juce::Image::ARGB, 320, 240, true);
    {
        juce::Graphics g (image);
        juce::Path star;
        star.addStar ({ 160.0f, 120.0f }, 5, 45.0f, 110.0f, 0.0f);
        g.setColour (juce::Colour (0xfffacc15));
        g.fillPath (star);
        g.setColour (juce::Colour (0xffb45309));
        g.strokePath (star, juce::PathStrokeType (6.0f));
    }
    gallery::writePng (image, file);
    return file;
}

using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

struct Sheet
{
    Sheet()
    {
        folder = juce::File::createTempFile ("zorva-liveedit");
        folder.createDirectory();
        sticker = writeSticker (folder);
    }
    ~Sheet() { folder.deleteRecursively(); }

    std::unique_ptr<LiveContext> context (ModernLookAndFeel& laf)
    {
        auto seams = gallery::livesheets::seams (folder.getChildFile ("Camera"));
        seams.cameraFolder.deleteRecursively();
        seams.cameraFolder.createDirectory();
        LiveSettings settings;
        settings.onboarded = true;
        settings.camera = zvcam::TestVideoBackend::cameraName;
        settings.write (settingsFile (seams.cameraFolder));
        auto live = std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams));

        auto& scene = live->activeScene();
        scene.foreground.clear();
        zvcam::ForegroundItem item;
        item.assetId = "file:" + sticker.getFullPathName();
        item.x = 0.72f;
        item.y = 0.42f;
        item.scale = 0.34f;
        scene.foreground.push_back (item);
        scene.camera.scale = 0.8f;
        scene.spectrum.enabled = true;
        live->sceneEdited();
        live->setPageVisible (true);
        live->thumbnail (item.assetId);
        const auto until = juce::Time::getMillisecondCounter() + 5000;
        while ((live->pictures->anyPending() || ! live->engine->latestPreview (64).isValid()) && juce::Time::getMillisecondCounter() < until)
            pump (50);
        pump (1200);   // a second of the engine's figures for the statistics box
        return live;
    }

    juce::File folder, sticker;
};

void setOrientation (LiveContext& live, EditView& view, zvcam::Orientation o)
{
    live.setOrientation (o);
    view.refreshValues();
    pump (400);   // the engine composes a picture of the new size
}

std::vector<std::pair<juce::String, juce::Image>> editShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    auto live = sheet.context (laf);

    for (auto size : { juce::Point<int> (1400, 900), juce::Point<int> (1000, 700) })
    {
        const auto sizeText = juce::String (size.x) + " x " + juce::String (size.y);
        EditView view (*live);
        view.setSize (size.x, size.y);
        pump (100);
        shots.push_back ({ say ("Edit screen, the camera selected, ", "Màn Sửa, đang chọn camera, ") + sizeText, shotOf (view, p) });
        view.select (Layer::background, -1);
        pump (100);
        shots.push_back ({ say ("Edit screen, the scene background selected, ", "Màn Sửa, đang chọn nền cảnh, ") + sizeText, shotOf (view, p) });
    }

    // The canvas alone, at the stage's size in a 1400 x 900 editor.
    EditView view (*live);
    view.setSize (1400, 900);
    pump (100);
    auto& stage = view.parts->stage;
    const auto canvas = [&] (const char* en, const char* vi) { shots.push_back ({ say (en, vi), shotOf (stage, p) }); };

    view.parts->safeAreaButton.setToggleState (true, juce::sendNotification);
    view.select (Layer::pictures, -1);
    pump (100);
    canvas ("Canvas: TikTok safe area, portrait", "Khung vẽ: vùng an toàn TikTok, dọc");
    setOrientation (*live, view, zvcam::Orientation::landscape);
    canvas ("Canvas: TikTok safe area, landscape", "Khung vẽ: vùng an toàn TikTok, ngang");
    view.parts->safeAreaButton.setToggleState (false, juce::sendNotification);
    view.parts->compareButton.setToggleState (true, juce::sendNotification);
    canvas ("Canvas: compare with the raw camera, landscape", "Khung vẽ: so với camera gốc, ngang");
    setOrientation (*live, view, zvcam::Orientation::portrait);
    canvas ("Canvas: compare with the raw camera, portrait", "Khung vẽ: so với camera gốc, dọc");
    view.parts->compareButton.setToggleState (false, juce::sendNotification);

    view.select (Layer::picture, 0);
    pump (60);
    canvas ("Canvas: a picture layer's selection frame", "Khung vẽ: khung chọn của một lớp hình");
    view.select (Layer::camera, -1);
    pump (60);
    stage.guides = { { true, 0.5f }, { false, 0.5f } };
    canvas ("Canvas: the camera's selection frame with both centre guides", "Khung vẽ: khung chọn camera với hai đường giữa");
    stage.guides.clear();
    view.select (Layer::spectrum, -1);
    pump (60);
    canvas ("Canvas: the spectrum's box with its eight handles", "Khung vẽ: khung phổ âm với tám tay nắm");
    stage.guides = { { true, 0.5f } };
    canvas ("Canvas: the spectrum's box moved onto the vertical centre guide", "Khung vẽ: khung phổ âm kéo vào đường giữa dọc");
    stage.guides.clear();
    return shots;
}
}

namespace gallery
{
void renderLiveEditSheets (const juce::File& outputFolder)
{
    Sheet sheet;
    livesheets::renderInLanguagesAndThemes (outputFolder, "liveedit", "Scene editor", "Trình sửa cảnh",
                                            [&sheet] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                return editShots (sheet, laf);
                                            });
    vietnamese = false;
}
}
