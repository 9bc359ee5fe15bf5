// Sheets of the scene editor's ambient-effects and spectrum panels as the inspector builds
// them: two effects drawn (one with its own colour and following the voice), a stage scene,
// a light leak, and the spectrum in each colour mode (automatic, one colour, gradient),
// each panel in full at the inspector's 300 px width. English and Vietnamese, light and
// dark: "liveeffects_<language>_<theme key>.png".
//
// The editor runs over a context of its own: the test back end's synthetic camera and a
// camera folder in a temporary place.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"
#include "live/editor/EditParts.h"
#include "live/editor/EditView.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
using zvcam::AmbientType;
using Layer = EditView::Layer;

std::unique_ptr<LiveContext> makeContext (ModernLookAndFeel& laf, const juce::File& folder)
{
    return std::make_unique<LiveContext> (gallery::livesheets::host(), laf, gallery::livesheets::seams (folder));
}

// The inspector column of an editor on the panel, grown to show every row at once.
juce::Image panelShot (LiveContext& live, Layer layer, const StudioThemePalette& p)
{
    EditView editor (live);
    editor.setSize (1400, 900);
    editor.select (layer, -1);
    gallery::livesheets::pump (40);
    auto& column = editor.parts->inspectorColumn;
    column.setBounds (0, 0, 300, 754);
    // The column's frame takes a pixel on each side, its padding the rest.
    const int inner = 300 - 2 - 2 * column.pad;
    column.setBounds (0, 0, 300, column.headerHeight() + 2 + 2 * column.pad + column.stack.heightAt (inner));
    column.resized();
    juce::Image image (juce::Image::ARGB, column.getWidth() + 24, column.getHeight() + 24, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.windowBgTop);
    g.setOrigin (12, 12);
    column.paintEntireComponent (g, true);
    return image;
}

// Panels side by side, each under its label.
juce::Image sideBySide (const std::vector<std::pair<juce::String, juce::Image>>& panels, const StudioThemePalette& p)
{
    int w = 0, h = 0;
    for (const auto& [label, image] : panels)
    {
        w += image.getWidth() + 12;
        h = juce::jmax (h, image.getHeight() + 24);
    }
    juce::Image out (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
    juce::Graphics g (out);
    g.fillAll (p.windowBgTop);
    int x = 0;
    for (const auto& [label, image] : panels)
    {
        g.setColour (p.textSecondary);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (label, x + 12, 6, image.getWidth() - 12, 18, juce::Justification::centredLeft);
        g.drawImageAt (image, x, 24);
        x += image.getWidth() + 12;
    }
    return out;
}

std::vector<std::pair<juce::String, juce::Image>> shots (LiveContext& live, const StudioThemePalette& p, bool vietnamese)
{
    const auto say = [vietnamese] (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); };
    auto& scene = live.activeScene();
    const auto base = scene;
    std::vector<std::pair<juce::String, juce::Image>> ambient, spectrum;

    scene.ambient = { zvcam::ambient::makeEffect (AmbientType::rain, 11), zvcam::ambient::makeEffect (AmbientType::snow, 22),
                      zvcam::ambient::makeEffect (AmbientType::hearts, 33) };
    scene.ambient[1].autoColour = false;
    scene.ambient[1].colour = 0xff3a7bd5;
    scene.ambient[1].react = zvcam::AmbientReact::voice;
    scene.ambient[2].enabled = false;
    ambient.push_back ({ say ("Two effects, snow in its own colour", "Hai hiệu ứng, tuyết màu riêng"), panelShot (live, Layer::ambient, p) });

    scene.mode = zvcam::SceneMode::stage;
    scene.ambient = { zvcam::ambient::makeEffect (AmbientType::glitter, 44) };
    ambient.push_back ({ say ("A stage scene", "Cảnh sân khấu"), panelShot (live, Layer::ambient, p) });
    scene.mode = zvcam::SceneMode::standard;

    scene.ambient = { zvcam::ambient::makeEffect (AmbientType::lightLeak, 55) };
    ambient.push_back ({ say ("Light leak", "Vệt sáng"), panelShot (live, Layer::ambient, p) });

    scene.ambient = base.ambient;
    scene.spectrum.enabled = true;
    struct Mode { const char* en; const char* vi; bool automatic, gradient; };
    for (const auto& m : { Mode { "Automatic colour", "Màu tự động", true, false }, Mode { "One colour", "Một màu", false, false },
                           Mode { "Gradient", "Chuyển màu", false, true } })
    {
        scene.spectrum.autoColour = m.automatic;
        scene.spectrum.gradient = m.gradient;
        scene.spectrum.from = 0xfff9a8d4;
        scene.spectrum.to = 0xff2dd4bf;
        spectrum.push_back ({ say (m.en, m.vi), panelShot (live, Layer::spectrum, p) });
    }
    scene = base;
    return { { say ("the ambient effects", "hiệu ứng không gian"), sideBySide (ambient, p) },
             { say ("the spectrum in each colour mode", "phổ âm thanh ở mỗi chế độ màu"), sideBySide (spectrum, p) } };
}
}

namespace gallery
{
void renderLiveEffectsSheets (const juce::File& outputFolder)
{
    const auto folder = juce::File::createTempFile ("zorva-liveeffects");
    livesheets::renderInLanguagesAndThemes (outputFolder, "liveeffects", "Ambient effects and spectrum",
                                            "Hiệu ứng không gian và phổ âm thanh", [&folder] (ModernLookAndFeel& laf, bool vietnamese) {
                                                const auto live = makeContext (laf, folder);
                                                return shots (*live, laf.getPalette(), vietnamese);
                                            });
    folder.deleteRecursively();
}
}
