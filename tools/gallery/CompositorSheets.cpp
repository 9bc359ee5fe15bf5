// Sheets of the CPU compositor: what the Livestream output shows for one scene at a time,
// in both orientations at render scales 1, 0.75 and 0.5, over a stand-in camera (a singer's
// silhouette before a green wall) and a background picture: the default scene, a drawn
// mask, the green-screen key, the person modes with a stand-in person mask, colour
// adjustments, a blurred background and 15 pictures. "camera_compositor_<theme key>.png".
#include "Sheets.h"
#include "camera/Scene.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"

namespace
{
using namespace zvcam;

// A singer (a warm head and shoulders) before a green wall with a lighter floor.
FrameRef cameraStandIn()
{
    juce::Image picture (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (juce::Colour (0xff12b14a));
    g.setColour (juce::Colour (0xff6b5b4b));
    g.fillRect (0, 560, 1280, 160);
    g.setColour (juce::Colour (0xff2d3a8c));
    g.fillEllipse (440, 380, 400, 420);
    g.setColour (juce::Colour (0xffe0a582));
    g.fillEllipse (560, 170, 160, 210);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (48.0f, juce::Font::bold));
    g.drawText ("CAMERA TOP", 0, 10, 1280, 60, juce::Justification::centred);
    return pixelframes::fromImage (picture);
}

FrameRef backgroundStandIn()
{
    juce::Image picture (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e3a8a), 0, 0, juce::Colour (0xfff472b6), 1920, 1080, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    for (int i = 0; i < 40; ++i)
        g.fillEllipse ((float) ((i * 397) % 1920), (float) ((i * 211) % 1080), 30, 30);
    return pixelframes::fromImage (picture);
}

std::shared_ptr<PersonMask> personStandIn()
{
    auto mask = std::make_shared<PersonMask>();
    mask->width = 256;
    mask->height = 144;
    mask->alpha.assign (256 * 144, 0);
    juce::Image m (juce::Image::SingleChannel, 256, 144, true, juce::SoftwareImageType());
    {
        juce::Graphics g (m);
        g.setColour (juce::Colours::white);
        g.fillEllipse (88, 76, 80, 84);
        g.fillEllipse (112, 34, 32, 42);
    }
    const juce::Image::BitmapData bits (m, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 256; ++x)
            mask->alpha[(size_t) (y * 256 + x)] = *bits.getPixelPointer (x, y);
    mask->seq = 1;
    return mask;
}

juce::Image pictureLayer (int i)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour::fromHSV ((float) i / 15.0f, 0.75f, 0.95f, 0.9f));
    g.fillRoundedRectangle (10, 10, 180, 180, 40);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (90.0f, juce::Font::bold));
    g.drawText (juce::String (i + 1), 0, 0, 200, 200, juce::Justification::centred);
    return image;
}

struct Look
{
    const char* caption;
    std::function<void (Scene&)> edit;
    bool background = true, person = false;
};
}

void gallery::renderCompositorSheets (const juce::File& outputFolder)
{
    const auto camera = cameraStandIn();
    const auto background = backgroundStandIn();
    const auto person = personStandIn();
    const std::vector<Look> looks {
        { "default scene", [] (Scene&) {} },
        { "no background", [] (Scene&) {}, false },
        { "drawn mask", [] (Scene& s) { s.camera.mask.shapes.push_back ({ false, { { 0.3f, 0.15f }, { 0.7f, 0.15f }, { 0.75f, 1.0f }, { 0.25f, 1.0f } } }); s.camera.mask.feather = 40; } },
        { "green-screen key", [] (Scene& s) { s.camera.chroma.enabled = true; s.camera.chroma.keyColour = { 18, 177, 74 }; s.camera.chroma.similarity = 0.15f; } },
        { "person mode ai", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; }, true, true },
        { "person and drawn (floor kept)", [] (Scene& s) { s.camera.mask.personMode = PersonMode::aiDrawn; s.camera.mask.shapes.push_back ({ false, { { 0, 0.78f }, { 1, 0.78f }, { 1, 1 }, { 0, 1 } } }); }, true, true },
        { "colour: warm, saturated, contrast", [] (Scene& s) { s.camera.color = { false, 0.3f, 0.8f, 0.6f, 0.5f }; s.camera.scale = 0.6f; s.camera.rotate = 8; } },
        { "blurred, dimmed background", [] (Scene& s) { s.background.blur = 0.6f; s.background.dim = 0.5f; s.camera.scale = 0.5f; s.camera.mirror = true; } },
        { "15 pictures (16th hidden by the limit)", [] (Scene& s) { for (int i = 0; i < 16; ++i) s.foreground.push_back ({ "p", 0.08f + 0.06f * (float) i, 0.25f + 0.045f * (float) i, 0.12f, 12.0f * (float) i, 0, true, i % 3 == 0 }); } },
    };
    CompositorCpu compositor;
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (const auto& look : looks)
        {
            // Portrait at three scales beside landscape at three scales.
            juce::Image row (juce::Image::ARGB, 3 * 216 + 3 * 384 + 5 * 12, 384, true, juce::SoftwareImageType());
            juce::Graphics g (row);
            int x = 0;
            for (const auto orientation : { Orientation::portrait, Orientation::landscape })
                for (const float scale : { 1.0f, 0.75f, 0.5f })
                {
                    Scene scene;
                    scene.output.orientation = orientation;
                    scene.camera.color.automatic = false;
                    look.edit (scene);
                    compositor.setScene (scene);
                    for (size_t i = 0; i < scene.foreground.size(); ++i)
                        compositor.setForeground ((int) i, pictureLayer ((int) i));
                    compositor.setPersonMask (look.person ? person : nullptr);
                    compositor.setRenderScale (scale);
                    const auto frame = compositor.render (camera, look.background ? background : FrameRef(), 1.0);
                    const bool portrait = orientation == Orientation::portrait;
                    const auto image = pixelframes::toImage (frame, portrait ? 216 : 384, portrait ? 384 : 216);
                    g.drawImageAt (image, x, 0);
                    g.setColour (preset.palette.textPrimary);
                    g.setFont (14.0f);
                    g.drawText ("x" + juce::String (scale, 2), x, portrait ? 360 : 220, 80, 20, juce::Justification::left);
                    x += image.getWidth() + 12;
                }
            shots.push_back ({ juce::String (look.caption) + ": portrait and landscape at scales 1, 0.75, 0.5", row });
        }
        writeCaptionedSheet (shots, preset.palette, "CPU compositor", outputFolder.getChildFile (juce::String ("camera_compositor_") + preset.key + ".png"));
    }
    renderOutputWindowSheets (outputFolder, camera, background);
}
