// One frame of the CPU compositor per kind of layer (the camera with its colour, a drawn
// mask, a person mask, the green-screen key, the background, pictures, the ambient effects
// with the spectrum), in standard and in stage mode, on fixed pictures, against the stored
// references: the kernels' vector paths (the clones and the dispatched gathers) must give
// the same bytes as ever.
#include <gtest/gtest.h>

#include "camera/AmbientRuntime.h"
#include "camera/Scene.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "CpuFrames.h"
#include "support/References.h"

#include <functional>
#include <memory>

using namespace zvcam;

namespace
{
// 320 x 180: a green screen on the left third, a patterned "person" in the middle and a
// gradient on the right.
FrameRef cameraPicture()
{
    // The size has the same 16:9 shape as the landscape output, so the camera fills it without
    // cropping or bars.
    auto buffer = std::make_shared<PixelBuffer> (320, 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
        {
            uint8_t* p = buffer->row (y) + x * 4;
            // Small remainders make the green wall uneven instead of one flat colour: at x = 10, y
            // = 5 the bytes are 65, 175 and 3. To the right of it the casts wrap, so x = 200 gives
            // 600 and is stored as 88, which puts hard steps into the gradient.
            if (x < 110)
                p[0] = (uint8_t) (60 + (x * y) % 9), p[1] = (uint8_t) (175 + (x + y) % 5), p[2] = (uint8_t) (x % 7);
            else
                p[0] = (uint8_t) (x * 3), p[1] = (uint8_t) ((x ^ y) * 2), p[2] = (uint8_t) (y + 40);
            p[3] = 255;
        }
    return adoptPixelBuffer (buffer);
}

juce::Image picture (int w, int h, int seed)
{
    // The software type is named so that the picture does not depend on the platform's default
    // image type.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // No pixel is opaque, so every one has to be blended with what lies below. The colour
            // casts wrap: seed 87 gives a blue of 261, stored as 5.
            const int alpha = (x + y) % 4 == 0 ? 120 : 230;
            image.setPixelAt (x, y, juce::Colour ((uint8_t) (x * 9 + seed), (uint8_t) (y * 11), (uint8_t) (seed * 3), (uint8_t) alpha));
        }
    return image;
}

// One case of the test. `scene` edits the scene before the compositor gets it; `extra` runs
// afterwards and may be empty.
struct Layer
{
    // Part of the stored reference's name, so renaming a case makes it look for another reference.
    const char* name;
    std::function<void (Scene&)> scene;
    // Pictures and records the compositor is handed besides the scene; the stage frame is
    // there in stage mode only.
    std::function<void (CompositorCpu&, const Scene&, stage::StageFrame*)> extra = {};
    // When false, render gets an empty frame as its background.
    bool background = true;
};

std::vector<Layer> layers()
{
    return {
        { "camera-colour", [] (Scene& s)
          {
              s.camera.rotate = 7.0f;
              s.camera.scale = 0.9f;
              s.camera.mirror = true;
              s.camera.color = { false, 0.2f, -0.3f, 0.4f, 0.25f };
          }, {}, false },
        { "drawn-mask", [] (Scene& s)
          {
              // Points are fractions of the picture. The triangle, whose flag differs, lies wholly
              // inside the four-sided shape, so the result depends on how the two are combined.
              s.camera.mask.shapes.push_back ({ false, { { 0.1f, 0.1f }, { 0.9f, 0.15f }, { 0.8f, 0.9f }, { 0.2f, 0.8f } } });
              s.camera.mask.shapes.push_back ({ true, { { 0.4f, 0.4f }, { 0.6f, 0.4f }, { 0.5f, 0.6f } } });
              s.camera.mask.feather = 24.0f;
              s.camera.mask.expand = 10.0f;
          } },
        { "person-mask", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; },
          [] (CompositorCpu& c, const Scene&, stage::StageFrame*)
          {
              auto mask = std::make_shared<PersonMask>();
              mask->width = 32;
              mask->height = 18;
              // Rows go in one after another, 32 values each, to match width and height. The edge
              // is soft and slanted: in row 9 the alpha is 0 at x = 8, 40 at x = 9 and 255 from x
              // = 15; in row 0 it only starts at x = 11 with 30.
              for (int y = 0; y < 18; ++y)
                  for (int x = 0; x < 32; ++x)
                      mask->alpha.push_back ((uint8_t) std::clamp ((x - 8) * 40 - std::abs (y - 9) * 10, 0, 255));
              mask->seq = 1;
              c.setPersonMask (mask);
          } },
        { "chroma-key", [] (Scene& s)
          {
              s.camera.chroma.enabled = true;
              s.camera.chroma.similarity = 0.15f;
              s.camera.chroma.smoothness = 0.1f;
          } },
        { "background", [] (Scene& s)
          {
              // A smaller camera moved aside leaves the background visible; at full size it would
              // cover it.
              s.camera.scale = 0.5f;
              s.camera.x = 0.2f;
              s.background = { "bg", 1.0f, 1.3f, { 0.05f, -0.03f }, 0.4f, 0.3f };
          } },
        { "pictures", [] (Scene& s)
          {
              // The angles are -15, 5 and 25 degrees, and only the middle picture has the last
              // flag set. The slots filled below must match these three entries.
              for (int i = 0; i < 3; ++i)
                  s.foreground.push_back ({ "p", 0.2f + 0.3f * i, 0.6f, 0.25f, 20.0f * i - 15.0f, 0.4f, true, i == 1 });
          },
          [] (CompositorCpu& c, const Scene&, stage::StageFrame*)
          {
              for (int i = 0; i < 3; ++i)
                  c.setForeground (i, picture (24 + 8 * i, 20, 40 * i + 7));
          } },
        { "ambient", [] (Scene& s)
          {
              AmbientEffect rain;
              rain.type = AmbientType::rain;
              rain.typeName = "rain";
              AmbientEffect bokeh;
              bokeh.type = AmbientType::bokeh;
              bokeh.typeName = "bokeh";
              bokeh.depth = AmbientDepth::over;
              AmbientEffect leak;
              leak.type = AmbientType::lightLeak;
              leak.typeName = "lightLeak";
              leak.depth = AmbientDepth::background;
              s.ambient = { rain, bokeh, leak };
              s.spectrum.enabled = true;
              s.spectrum.gradient = true;
          },
          [] (CompositorCpu& c, const Scene& s, stage::StageFrame*)
          {
              ambient::AmbientRuntime runtime;
              runtime.configure (s);
              float bands[48];
              // Uneven neighbours, all below 1: 0, 7/13, 1/13, 8/13 and so on, repeating after 13
              // bands.
              for (int b = 0; b < 48; ++b)
                  bands[b] = (float) ((b * 7) % 13) / 13.0f;
              // This result is dropped; the call is there for what the runtime carries into the
              // next one, at 2.0, the time render is given too.
              runtime.frame (1.5, 0.5f, 0.3f, bands, 16.0f / 9.0f);
              c.setAmbient (runtime.frame (2.0, 0.6f, 0.4f, bands, 16.0f / 9.0f));
          } },
        // The stage's own pictures: the crowd video, a name label over a seat, bursts.
        { "crowd-and-labels", [] (Scene&) {},
          [] (CompositorCpu& c, const Scene&, stage::StageFrame* frame)
          {
              c.setStageCrowd (pixelframes::fromImage (picture (40, 30, 90)));
              c.setStageLabel (1, picture (30, 10, 200));
              // Null in standard mode, where the crowd and the label are still handed over but
              // there is no stage frame to fill.
              if (frame != nullptr)
              {
                  // Replaces whatever the runtime produced, with the same number 1 as the label
                  // slot above.
                  frame->anchors = { { 1, 0.4f, 0.7f, 0.9f } };
                  frame->bursts = { { 1, 2.0, 0.3f }, { 2, 2.5, 0.9f } };
              }
          } },
    };
}
}

TEST (CompositorReference, EachLayerInStandardAndStageModeGivesTheStoredBytes)
{
    ZORVA_SKIP_MISSING_VECTOR_PATH();
    const auto camera = cameraPicture();
    const auto background = cputest::patternFrame (200, 150, 9);
    for (const auto mode : { SceneMode::standard, SceneMode::stage })
        for (const auto& layer : layers())
        {
            const std::string name = std::string ("compositor-") + (mode == SceneMode::stage ? "stage-" : "standard-") + layer.name;
            // A new compositor for each case, so no mask, picture or other kept state reaches the
            // next reference.
            CompositorCpu c (1);
            auto scene = cputest::landscape();
            scene.mode = mode;
            layer.scene (scene);
            // On the stage the LED wall shows the whole composite, so that every layer reaches it.
            scene.stage.content = LedContent::composite;
            c.setScene (scene);
            stage::StageFrame frame;
            if (mode == SceneMode::stage)
            {
                // A copy: these changes reach the runtime only, not the scene the compositor
                // already has.
                StageSettings settings = scene.stage;
                settings.bpm = 120.0f;
                settings.bpmFromMusic = false;
                settings.occupancy = 1.0f;
                settings.laser = 0.6f;
                stage::StageRuntime runtime;
                runtime.configure (settings, scene.output.orientation);
                frame = runtime.frame (2.0, 0.5f, 0.4f);
            }
            // Must come before setStageFrame, because a layer may still change the frame.
            if (layer.extra)
                layer.extra (c, scene, mode == SceneMode::stage ? &frame : nullptr);
            if (mode == SceneMode::stage)
                c.setStageFrame (frame);
            // Above the lower limit of 0.25, so it is kept as set, and the stretch to full size is
            // covered as well.
            c.setRenderScale (1.0f / 3.0f);
            const auto out = c.render (camera, layer.background ? background : FrameRef(), 2.0);
            // An empty frame ends the whole test, while a mismatch below lets the remaining cases
            // run.
            ASSERT_FALSE (out.isEmpty()) << name;
            zorvatest::reference::Sum sum;
            const auto bytes = cputest::bytesOf (out);
            sum.add (bytes.data(), bytes.size());
            EXPECT_TRUE (zorvatest::reference::matches (name, sum, "one 640 x 360 frame of the CPU compositor, stretched to 1920 x 1080"))
                << name;
        }
}
