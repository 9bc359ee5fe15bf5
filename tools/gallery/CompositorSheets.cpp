// Sheets of the CPU compositor: what the Livestream output shows for one scene at a time,
// in both orientations at render scales 1, 0.75 and 0.5, over a stand-in camera (a singer's
// silhouette before a green wall) and a background picture: the default scene, a drawn
// mask, the green-screen key, the person modes with a stand-in person mask, colour
// adjustments, a blurred background, 15 pictures and the virtual stage at its three
// qualities and in its three venues. "camera_compositor_<theme key>.png".
// A second sheet shows the ambient effects over the keyed singer: each effect type under
// and over the camera, the light leak and the three spectrum styles, driven by the
// engine's own ambient runtime. "camera_compositor_ambient_<theme key>.png".
#include "CompositorStandIns.h"
#include "SheetKit.h"
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "camera/Scene.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"

namespace
{
using namespace zvcam;

// The two ellipses are the body and head of compositorCameraStandIn divided by five, as 256 x 144
// is 1280 x 720 divided by five: the head at 112, 34, sized 32 x 42, lies over the one at 560,
// 170, sized 160 x 210. Move one picture and the other has to follow, or the mask no longer fits
// the singer.
std::shared_ptr<PersonMask> personStandIn()
{
    auto mask = std::make_shared<PersonMask>();
    mask->width = 256;
    mask->height = 144;
    mask->alpha.assign (256 * 144, 0);
    juce::Image m (juce::Image::SingleChannel, 256, 144, true, juce::SoftwareImageType());
    {
        // The drawing context ends with this block, before the pixels are read back.
        juce::Graphics g (m);
        g.setColour (juce::Colours::white);
        g.fillEllipse (88, 76, 80, 84);
        g.fillEllipse (112, 34, 32, 42);
    }
    const juce::Image::BitmapData bits (m, juce::Image::BitmapData::readOnly);
    // The mask's rows are packed, so pixel (128, 100) goes to 100 * 256 + 128 = 25728. Reading
    // through getPixelPointer keeps the copy independent of the image's own line stride.
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 256; ++x)
            mask->alpha[(size_t) (y * 256 + x)] = *bits.getPixelPointer (x, y);
    mask->seq = 1;
    return mask;
}

// The hue steps by 1/15, so indices 0 to 14 differ in colour, while index 15 wraps round to the
// red of index 0 and is told apart by its number, 16. The corners stay transparent and the fill is
// slightly see-through, so overlaps show.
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

// A frame as the sheet shows it: 216 x 384 or 384 x 216.
juce::Image thumbnail (const FrameRef& frame, Orientation orientation)
{
    const bool portrait = orientation == Orientation::portrait;
    // The size depends on the orientation alone, so a render at scale 0.5 fills the same cell as
    // one at scale 1 and can be compared with it directly.
    return pixelframes::toImage (frame, portrait ? 216 : 384, portrait ? 384 : 216);
}

// A row of the sheet: portrait at three scales beside landscape at three scales, each
// shot made by `shot` for that orientation and scale.
juce::Image sixShots (const StudioThemePalette& palette, const std::function<juce::Image (Orientation, float)>& shot)
{
    // Three portrait and three landscape cells with five gaps: 648 + 1152 + 60 = 1860 wide. The
    // height is the portrait one, so 168 transparent pixels remain under each landscape picture.
    juce::Image row (juce::Image::ARGB, 3 * 216 + 3 * 384 + 5 * 12, 384, true, juce::SoftwareImageType());
    juce::Graphics g (row);
    int x = 0;
    for (const auto orientation : { Orientation::portrait, Orientation::landscape })
        for (const float scale : { 1.0f, 0.75f, 0.5f })
        {
            const bool portrait = orientation == Orientation::portrait;
            // The order of these calls is fixed: portrait at 1, 0.75 and 0.5, then landscape at
            // the same scales. renderAmbientSheet counts calls and depends on it.
            const auto image = shot (orientation, scale);
            g.drawImageAt (image, x, 0);
            g.setColour (palette.textPrimary);
            g.setFont (14.0f);
            // The label lies on the lowest rows of a portrait picture, but just below a landscape
            // one, which ends at 216.
            g.drawText ("x" + juce::String (scale, 2), x, portrait ? 360 : 220, 80, 20, juce::Justification::left);
            x += image.getWidth() + 12;
        }
    return row;
}

// Each look is an edit applied to a fresh scene with the singer already keyed. The first pass
// renders the looks and keeps their thumbnails; the second only arranges those for each theme.
void renderAmbientSheet (const juce::File& outputFolder, const FrameRef& camera, const FrameRef& background)
{
    struct AmbientLook
    {
        juce::String caption;
        // Runs after the shared camera settings, so a look can override them.
        std::function<void (Scene&)> edit;
        bool stage = false;
    };
    std::vector<AmbientLook> looks;
    for (const auto type : ambient::allTypes())
        for (const auto depth : { AmbientDepth::background, AmbientDepth::over })
        {
            auto effect = ambient::makeEffect (type, 21);
            effect.depth = depth;
            // Raises sparse effects so that they show in a small picture: a density of 0.4 becomes
            // 0.7, while 0.9 stays.
            effect.density = std::max (effect.density, 0.7f);
            const bool under = depth == AmbientDepth::background;
            // The effect is captured by value because the edit runs long after this loop's
            // variable is gone.
            looks.push_back ({ effect.typeName + (under ? " under the camera (behind the singer)" : " over the camera"),
                               [effect] (Scene& s) { s.ambient = { effect }; } });
        }
    for (const auto style : { SpectrumStyle::bars, SpectrumStyle::wave, SpectrumStyle::ring })
    {
        // Indexed by the style's enum value, so the names must stay in the order of SpectrumStyle.
        const char* names[] = { "bars", "wave", "ring" };
        looks.push_back ({ juce::String ("spectrum ") + names[(int) style] + ", over the camera, gradient",
                           [style] (Scene& s)
                           {
                               s.spectrum.enabled = true;
                               ambient::setSpectrumStyle (s, style);
                               s.spectrum.depth = AmbientDepth::over;
                               s.spectrum.autoColour = false;
                               s.spectrum.gradient = true;
                               s.spectrum.from = 0xfffde047;
                               s.spectrum.to = 0xffec4899;
                           } });
    }
    // No depth is set here, so this look shows the depth a new scene starts with.
    looks.push_back ({ "spectrum bars, mirrored, 24 bands, behind the singer",
                       [] (Scene& s) { s.spectrum.enabled = true; s.spectrum.mirror = true; s.spectrum.bands = 24; } });
    looks.push_back ({ "snow behind the singer and the spectrum wave on a stage: both drawn over everything",
                       [] (Scene& s)
                       {
                           auto snow = ambient::makeEffect (AmbientType::snow, 5);
                           snow.depth = AmbientDepth::background;
                           s.ambient = { snow };
                           s.spectrum.enabled = true;
                           ambient::setSpectrumStyle (s, SpectrumStyle::wave);
                       },
                       true });

    // A fixed spectrum, so that each run feeds the effects the same levels. They lie between 0.2
    // and 0.9, and the last factor lowers the peaks towards the high bands: band 0 is 0.2, band 4
    // about 0.86, and at band 47 the sine's share is cut to about a third.
    float bands[48];
    for (int i = 0; i < 48; ++i)
        bands[i] = 0.2f + 0.7f * std::abs (std::sin ((float) i * 0.37f)) * (1.0f - (float) i / 70.0f);
    // The pictures are the same in both themes: drawn once, captioned twice.
    CompositorCpu compositor;
    // Indexed by look, then by shot. The inner order has to be the one in which sixShots asks for
    // its pictures.
    std::vector<std::vector<juce::Image>> shotsOf;
    for (const auto& look : looks)
    {
        std::vector<juce::Image> six;
        for (const auto orientation : { Orientation::portrait, Orientation::landscape })
            for (const float scale : { 1.0f, 0.75f, 0.5f })
            {
                // A new scene for each shot keeps one look's edit out of the next; only the
                // compositor is carried over.
                Scene scene;
                scene.output.orientation = orientation;
                scene.camera.color.automatic = false;
                scene.camera.chroma.enabled = true;   // the singer keyed out of the green wall
                // The same green as the wall in compositorCameraStandIn, 0xff12b14a: 0x12 is 18,
                // 0xb1 is 177 and 0x4a is 74.
                scene.camera.chroma.keyColour = { 18, 177, 74 };
                scene.camera.chroma.similarity = 0.15f;
                look.edit (scene);
                // The stage look is the last in the list, so no look without a stage is rendered
                // after a stage frame has been set on the shared compositor.
                if (look.stage)
                {
                    scene.mode = SceneMode::stage;
                    stage::StageRuntime stageRuntime;
                    stageRuntime.configure (StageSettings {}, orientation);
                    compositor.setStageFrame (stageRuntime.frame (10.0, 0.4f, 0.2f));
                }
                // A new runtime for each shot starts the effects from time 0 again, so the six
                // pictures of a look show the same moment and differ only in orientation and
                // scale.
                ambient::AmbientRuntime runtime;
                runtime.configure (scene);
                // Overwritten by each of the twelve steps; only the last one, at 0.1 * 11 = 1.1 s,
                // is composed, which is also the time given to render below.
                ambient::AmbientDraw draw;
                // Long enough for the effects to fade in and move.
                for (int i = 0; i < 12; ++i)
                    draw = runtime.frame (0.1 * i, 0.4f, 0.4f, bands, ambient::outputAspect (scene));
                // Scene, scale and ambient layer are all set again before each render, since the
                // compositor still holds those of the shot before.
                compositor.setScene (scene);
                compositor.setRenderScale (scale);
                compositor.setAmbient (draw);
                six.push_back (thumbnail (compositor.render (camera, background, 1.1), orientation));
            }
        shotsOf.push_back (std::move (six));
    }
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (size_t i = 0; i < looks.size(); ++i)
        {
            int n = 0;
            // The lambda ignores its arguments and hands out the stored pictures in call order:
            // the fourth call, n = 3, is landscape at scale 1. The counter starts at 0 for each
            // row.
            const auto row = sixShots (preset.palette, [&] (Orientation, float) { return shotsOf[i][(size_t) n++]; });
            shots.push_back ({ looks[i].caption + ": portrait and landscape at scales 1, 0.75, 0.5", row });
        }
        gallery::writeCaptionedSheet (shots, preset.palette, "CPU compositor, ambient effects",
                             outputFolder.getChildFile (juce::String ("camera_compositor_ambient_") + preset.key + ".png"));
    }
}

// The table in renderCompositorSheets fills these fields by position, so a field inserted in the
// middle would shift the values after it; add new ones at the end, with a default.
struct Look
{
    const char* caption;
    std::function<void (Scene&)> edit;
    bool background = true, person = false;
    // A stage scene: the stage frame's quality (-1: no stage), its venue and what it adds.
    int stageQuality = -1;
    const char* venue = "led";
    // The default does nothing, so that stageFrame can call it unchecked; an empty std::function
    // would throw.
    std::function<void (stage::StageRuntime&)> stageEdit = [] (stage::StageRuntime&) {};
};

// A full house in front of the stage: clapping, waving light sticks, a VIP and a guest
// with a name label, at a fixed time.
stage::StageFrame stageFrame (const Look& look, Orientation orientation)
{
    StageSettings settings;
    settings.asset = look.venue;
    settings.bpm = 120.0f;
    settings.bpmFromMusic = false;
    settings.occupancy = 1.0f;
    settings.laser = 0.7f;
    settings.floorReflection = 0.4f;
    stage::StageRuntime r;
    // Configured first, then the audience is edited in place, and frame comes last so that it sees
    // the edits.
    r.configure (settings, orientation);
    r.quality = look.stageQuality;
    for (size_t i = 0; i < r.audience.people.size(); ++i)
    {
        auto& p = r.audience.people[i];
        p.occupied = true;
        p.seed = (int) i * 5 + 1;
        // People 0, 3, 6 and so on have no stick; the two after each of them hold one.
        p.hasStick = i % 3 != 0;
        // The two thresholds lie on either side of the excitement of 0.8 set below: every fourth
        // person, from index 0, is above it at 0.95 and the others are below it at 0.3.
        p.reactThreshold = i % 4 == 0 ? 0.95f : 0.3f;
        p.phase = (float) i * 1.3f;
        p.vip = i == 4;
    }
    // The second person counted from frontStart, so the audience must reach at least that far.
    auto& guest = r.audience.people[r.audience.frontStart + 1];
    guest.guest = true;
    // Label 0 is the slot that renderCompositorSheets fills with nameLabel.
    guest.labelId = 0;
    // Two seconds before the frame's time of 10.0.
    guest.seatedAt = 8.0;
    // Runs after the crowd is set up, so a look can change any of it, but before the excitement is
    // set, which a look therefore can't change here.
    look.stageEdit (r);
    r.audience.excitement = 0.8f;
    return r.frame (10.0, 0.4f, 0.2f);
}

// The corner radius of 28 is half the height, which makes a pill with transparent corners.
juce::Image nameLabel()
{
    juce::Image image (juce::Image::ARGB, 220, 56, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (0, 0, 220, 56, 28);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (34.0f, juce::Font::bold));
    g.drawText ("Lan Anh", 0, 0, 220, 56, juce::Justification::centred);
    return image;
}
}

namespace gallery
{
void renderCompositorSheets (const juce::File& outputFolder)
{
    const auto camera = compositorCameraStandIn();
    const auto background = compositorBackgroundStandIn();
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
        { "stage, quality 0: LED stage, camera on the LED, reflection, lasers, haze", [] (Scene&) {}, false, false, 0 },
        { "stage, quality 1: no second beams, reflection, lasers, haze or camera glow", [] (Scene&) {}, false, false, 1 },
        { "stage, quality 2: at most 2/3 scale, no arms or sticks", [] (Scene&) {}, false, false, 2 },
        { "stage, quality 0: tea room bulbs, cut-out over the backdrop, a guest's label", [] (Scene& s) { s.stage.content = LedContent::composite; s.camera.mask.personMode = PersonMode::ai; }, false, true, 0, "tea" },
        { "stage, quality 0: festival night sky, confetti and light orbs", [] (Scene&) {}, false, false, 0, "fest",
          [] (stage::StageRuntime& r) { r.audience.bursts = { { 1, 8.6, 0.4f }, { 2, 9.2, 1.7f } }; } },
    };
    CompositorCpu compositor;
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (const auto& look : looks)
        {
            const auto row = sixShots (preset.palette, [&] (Orientation orientation, float scale)
            {
                Scene scene;
                scene.output.orientation = orientation;
                scene.camera.color.automatic = false;
                look.edit (scene);
                // A quality of 0 or more makes the look a stage scene; -1 leaves the scene's own
                // mode.
                if (look.stageQuality >= 0)
                {
                    scene.mode = SceneMode::stage;
                    auto frame = stageFrame (look, orientation);
                    // stageFrame builds its own settings and never sees the scene, so the content
                    // chosen by the look's edit is copied over. Without this the tea room look
                    // would lose its composite content.
                    frame.settings.content = scene.stage.content;
                    compositor.setStageFrame (frame);
                    compositor.setStageLabel (0, nameLabel());
                }
                compositor.setScene (scene);
                // Each foreground entry gets its picture, the sixteenth included, so that its
                // absence from the sheet is the compositor's doing. Looks without pictures skip
                // the loop.
                for (size_t i = 0; i < scene.foreground.size(); ++i)
                    compositor.setForeground ((int) i, pictureLayer ((int) i));
                // Null is passed for looks without a person, so that the mask of an earlier look
                // isn't left set on the shared compositor.
                compositor.setPersonMask (look.person ? person : nullptr);
                compositor.setRenderScale (scale);
                // An empty FrameRef stands for no background. The time is fixed at 1.0 for all
                // shots.
                return thumbnail (compositor.render (camera, look.background ? background : FrameRef(), 1.0), orientation);
            });
            shots.push_back ({ juce::String (look.caption) + ": portrait and landscape at scales 1, 0.75, 0.5", row });
        }
        writeCaptionedSheet (shots, preset.palette, "CPU compositor", outputFolder.getChildFile (juce::String ("camera_compositor_") + preset.key + ".png"));
    }
    renderAmbientSheet (outputFolder, camera, background);
}
}
