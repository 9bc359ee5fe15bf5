// The ambient runtime: fades, retiring slots and their limit, reaction envelopes, entry
// colours and layers, the spectrum part, quality levels, hiding, and the block's layout.
#include <gtest/gtest.h>

#include "camera/AmbientRuntime.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace zvcam;
using namespace zvcam::ambient;

Scene sceneWith (std::initializer_list<AmbientType> types)
{
    Scene scene;
    uint32_t seed = 100;
    for (const auto t : types)
        scene.ambient.push_back (makeEffect (t, seed++));
    return scene;
}

// Frames at the given times; the last one's record.
AmbientDraw run (AmbientRuntime& r, std::initializer_list<double> times, const float* bands = nullptr,
                 float music = 0.0f, float voice = 0.0f)
{
    AmbientDraw last;
    for (double t : times)
        last = r.frame (t, music, voice, bands, 0.5625f);
    return last;
}

// Frames every 0.1 s from `from` for `count` frames.
AmbientDraw steps (AmbientRuntime& r, double from, int count, const float* bands = nullptr, float music = 0.0f, float voice = 0.0f)
{
    AmbientDraw last;
    for (int i = 0; i < count; ++i)
        last = r.frame (from + 0.1 * i, music, voice, bands, 0.5625f);
    return last;
}

std::vector<float> bandsOf (float base)
{
    std::vector<float> b (48);
    for (int i = 0; i < 48; ++i)
        b[(size_t) i] = base + 0.01f * (float) i;
    return b;
}
}

TEST (AmbientRuntimeFrame, FadesAndPhasesStepAtMostATenthOfASecond)
{
    AmbientRuntime r;
    r.configure (sceneWith ({ AmbientType::rain }));
    // The first frame has no step: the new effect is invisible and nothing moves.
    auto d = run (r, { 5.0 });
    EXPECT_EQ (d.info.x, 0.0f);
    EXPECT_TRUE (d.particles.empty());
    EXPECT_EQ (r.slots[0].phase[0], 0.0);

    // A pause of 2 s counts as 0.1 s.
    d = run (r, { 7.0 });
    EXPECT_FLOAT_EQ (r.slots[0].fade, 1.0f / 6.0f);
    EXPECT_NEAR (r.slots[0].phase[0], 1.6 * 0.8 * 0.1 / (0.07 * 0.7375), 1e-6);
    EXPECT_NEAR (r.slots[0].phase[3], 0.1 / 60.0, 1e-12);
    EXPECT_EQ (d.info.x, 1.0f);
    const float f = 1.0f / 6.0f;
    EXPECT_FLOAT_EQ (d.fx[0].c0.w, f * f * (3.0f - 2.0f * f));

    // Frames 0.2 s apart: half faded in after three, fully after six.
    AmbientRuntime slow;
    slow.configure (sceneWith ({ AmbientType::snow }));
    run (slow, { 0.0, 0.2, 0.4, 0.6 });
    EXPECT_FLOAT_EQ (slow.slots[0].fade, 0.5f);
    run (slow, { 0.8, 1.0, 1.2 });
    EXPECT_FLOAT_EQ (slow.slots[0].fade, 1.0f);

    // Phases wrap into [0, 256) (rain moves 24.8 cells a second in its far layer).
    for (double t = 7.1; t < 19.0; t += 0.1)
        r.frame (t, 0, 0, nullptr, 0.5625f);
    EXPECT_GE (r.slots[0].phase[0], 0.0);
    EXPECT_LT (r.slots[0].phase[0], 256.0);
}

TEST (AmbientRuntimeFrame, ReactionEnvelopes)
{
    struct Case { AmbientType type; float music, voice, envelope; };
    const float rise = 1.0f - std::exp (-0.1f / 0.12f), fall = std::exp (-0.1f / 0.4f);
    const Case cases[] = {
        { AmbientType::fireflies, 0.0f, 0.04f, 0.0f },   // voice at 0.04 or less drives nothing
        { AmbientType::fireflies, 0.0f, 0.49f, rise },   // at 0.49 or more, everything
        { AmbientType::fireflies, 0.0f, 0.265f, 0.5f * rise },
        { AmbientType::glitter, 0.01f, 0.9f, 0.0f },     // beat without music
        { AmbientType::rain, 0.5f, 0.9f, 0.0f },         // no reaction
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (preset (c.type).id);
        AmbientRuntime r;
        r.configure (sceneWith ({ c.type }));
        run (r, { 0.0, 0.1 }, nullptr, c.music, c.voice);
        EXPECT_NEAR (r.slots[0].envelope, c.envelope, 1e-6);
    }

    // With no music a beat reaction decays slowly (0.4 s).
    AmbientRuntime r;
    r.configure (sceneWith ({ AmbientType::glitter }));
    run (r, { 0.0 });
    r.slots[0].envelope = 1.0f;
    const auto d = run (r, { 0.1 });
    EXPECT_NEAR (r.slots[0].envelope, fall, 1e-6);
    EXPECT_NEAR (d.fx[0].b.w, fall * 0.5f, 1e-6);   // times the reaction amount

    // With music the beat's pulse is the target: 1 on the beat.
    AmbientRuntime beat;
    beat.configure (sceneWith ({ AmbientType::bokeh }));
    beat.clock.bpm = 120.0f;
    beat.clock.useMusic = false;
    run (beat, { 9.9 }, nullptr, 0.5f);
    run (beat, { 10.0 }, nullptr, 0.5f);
    EXPECT_NEAR (beat.slots[0].envelope, 1.0f - std::exp (-0.1f / 0.12f), 1e-5);
}

TEST (AmbientRuntimeFrame, SlotsRetireFadeAndAreLimitedToFour)
{
    AmbientRuntime r;
    r.configure (sceneWith ({ AmbientType::rain, AmbientType::hearts }));
    steps (r, 0.0, 4);
    const auto phase = r.slots[0].phase[0];
    // The same two effects again: both slots go on (no fade, phases kept).
    r.configure (sceneWith ({ AmbientType::rain, AmbientType::hearts }));
    ASSERT_EQ (r.slots.size(), 2u);
    EXPECT_FLOAT_EQ (r.slots[0].fade, 0.5f);
    EXPECT_EQ (r.slots[0].phase[0], phase);

    // Rain swapped for snow: rain fades out while snow fades in, both with entries.
    r.configure (sceneWith ({ AmbientType::snow, AmbientType::hearts }));
    auto d = steps (r, 0.4, 2);
    ASSERT_EQ (r.slots.size(), 3u);
    EXPECT_TRUE (r.slots[0].retiring);
    EXPECT_EQ (d.info.x, 3.0f);
    d = steps (r, 0.6, 1);             // rain reaches 0 and is removed in that frame
    ASSERT_EQ (r.slots.size(), 2u);
    EXPECT_EQ (r.slots[0].effect.type, AmbientType::hearts);
    EXPECT_EQ (r.slots[1].effect.type, AmbientType::snow);
    EXPECT_EQ (d.info.x, 2.0f);

    // A retiring effect that comes back takes its slot again and fades back in from where it was.
    r.configure (sceneWith ({ AmbientType::glitter }));
    steps (r, 0.7, 2);
    const float heartsFade = r.slots[0].fade;
    r.configure (sceneWith ({ AmbientType::hearts }));
    EXPECT_FALSE (r.slots[0].retiring);
    EXPECT_EQ (r.slots[0].fade, heartsFade);

    // Five scenes of new types: at most four slots, the oldest retiring ones dropped first.
    AmbientRuntime many;
    for (const auto t : { AmbientType::rain, AmbientType::snow, AmbientType::petals, AmbientType::leaves, AmbientType::bokeh })
    {
        many.configure (sceneWith ({ t }));
        EXPECT_LE (many.slots.size(), 4u);
    }
    ASSERT_EQ (many.slots.size(), 4u);
    EXPECT_EQ (many.slots[0].effect.type, AmbientType::snow);
    EXPECT_EQ (many.slots[3].effect.type, AmbientType::bokeh);
    EXPECT_FALSE (many.slots[3].retiring);
}

TEST (AmbientRuntimeFrame, EntriesColoursAndLayers)
{
    // A light leak then rain: the leak takes an entry but no particle slot, so the rain's
    // front particles are in layer 1 and its camera clear in clear.x.
    auto scene = sceneWith ({ AmbientType::lightLeak, AmbientType::rain });
    scene.ambient[1].cameraClear = 0.3f;
    scene.ambient[1].autoColour = false;
    scene.ambient[1].colour = 0xff336699;
    scene.ambient[1].seed = 10000;
    AmbientRuntime r;
    r.configure (scene);
    const auto d = steps (r, 0.0, 8);
    EXPECT_EQ (d.info.x, 2.0f);
    EXPECT_EQ (d.fx[0].a.x, (float) AmbientType::lightLeak);
    EXPECT_EQ (d.fx[0].a.y, (float) AmbientDepth::over);
    EXPECT_EQ (d.fx[0].g.y, 2.0f);                          // screen
    EXPECT_EQ (d.fx[1].a.x, (float) AmbientType::rain);
    EXPECT_FLOAT_EQ (d.fx[1].a.z, 0.55f * 0.95f);           // density x density scale
    EXPECT_FLOAT_EQ (d.fx[1].g.x, 0.07f);
    EXPECT_FLOAT_EQ (d.clear.x, 0.3f);
    EXPECT_EQ (d.clear.y, 0.0f);
    EXPECT_EQ (d.layers.x, 1.0f);
    EXPECT_EQ (d.layers.y, 1.0f);
    EXPECT_EQ (d.layers.z, 0.0f);
    float lastLayer = 0.0f;
    for (const auto& p : d.particles)
    {
        EXPECT_NE (p.d.x, 2.0f);
        EXPECT_GE (p.d.x, lastLayer);                        // ordered by layer
        lastLayer = p.d.x;
    }
    // A colour of its own: a quarter toward white and 0.8 of it, each rounded to 8 bits.
    EXPECT_FLOAT_EQ (d.fx[1].c0.x, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ (d.fx[1].c1.x, 102 / 255.0f);
    EXPECT_FLOAT_EQ (d.fx[1].c1.z, std::lround ((0x99 / 255.0f + (1 - 0x99 / 255.0f) * 0.25f) * 255) / 255.0f);
    EXPECT_FLOAT_EQ (d.fx[1].c2.x, 41 / 255.0f);
    EXPECT_FLOAT_EQ (d.fx[1].c1.w, 27 * 0.731f);             // 10000 mod 9973
    EXPECT_FLOAT_EQ (d.fx[0].c0.x, 0xff / 255.0f);           // the leak's automatic palette
    EXPECT_FLOAT_EQ (d.fx[0].c0.y, 0xb8 / 255.0f);
    EXPECT_EQ (d.fx[2].a.x, 0.0f);                           // unused entries are zero

    // Stage mode draws everything over the camera; a background spectrum behind a cut-out
    // camera is drawn behind it only in a standard scene.
    auto stage = sceneWith ({ AmbientType::snow });
    stage.ambient[0].depth = AmbientDepth::background;
    stage.spectrum.depth = AmbientDepth::background;
    stage.camera.chroma.enabled = true;
    AmbientRuntime sr;
    sr.configure (stage);
    EXPECT_EQ (sr.slots[0].effect.depth, AmbientDepth::background);
    EXPECT_EQ (sr.spectrumDepth, 2);
    stage.mode = SceneMode::stage;
    sr.configure (stage);
    EXPECT_EQ (sr.slots[0].effect.depth, AmbientDepth::over);
    EXPECT_EQ (sr.spectrumDepth, 1);
    stage.mode = SceneMode::standard;
    stage.camera.chroma.enabled = false;
    sr.configure (stage);
    EXPECT_EQ (sr.spectrumDepth, 1);
}

TEST (AmbientRuntimeFrame, TheSpectrumPart)
{
    auto scene = sceneWith ({});
    scene.spectrum.enabled = true;
    scene.spectrum.bands = 48;
    scene.spectrum.autoColour = false;
    scene.spectrum.from = 0xff102030;
    scene.spectrum.to = 0xff405060;
    scene.spectrum.mirror = true;
    scene.spectrum.opacity = 0.8f;
    AmbientRuntime r;
    r.configure (scene);
    auto levels = bandsOf (0.2f);
    levels[5] = 1.7f;
    auto d = steps (r, 0.0, 4, levels.data());
    EXPECT_FLOAT_EQ (r.spectrumFade, 0.5f);
    EXPECT_EQ (d.info.y, 1.0f);
    EXPECT_FLOAT_EQ (d.spec[0].y, 0.60f);
    EXPECT_EQ (d.spec[1].x, 0.0f);
    EXPECT_EQ (d.spec[1].y, 1.0f);
    EXPECT_EQ (d.spec[1].z, 1.0f);
    EXPECT_FLOAT_EQ (d.spec[1].w, 0.4f);
    EXPECT_FLOAT_EQ (d.spec[2].x, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ (d.spec[3].x, 0x10 / 255.0f);           // no gradient: from again
    EXPECT_EQ (d.spec[3].w, 48.0f);
    EXPECT_EQ (d.bands[5], 1.0f);                            // clamped
    EXPECT_FLOAT_EQ (d.bands[47], 0.67f);

    // 24 bars: pairs averaged.
    scene.spectrum.bands = 24;
    scene.spectrum.gradient = true;
    r.configure (scene);
    d = steps (r, 0.4, 1, levels.data());
    EXPECT_EQ (d.spec[3].w, 24.0f);
    EXPECT_FLOAT_EQ (d.spec[3].x, 0x40 / 255.0f);
    EXPECT_FLOAT_EQ (d.bands[0], 0.205f);
    EXPECT_FLOAT_EQ (d.bands[2], 0.62f);                     // (0.24 + 1, clamped) / 2
    EXPECT_EQ (d.bands[30], 0.0f);
    scene.spectrum.bands = 25;
    r.configure (scene);
    EXPECT_EQ (steps (r, 0.5, 1, levels.data()).spec[3].w, 48.0f);

    // No bands: the part stays empty and the fade falls.
    const float fade = r.spectrumFade;
    d = steps (r, 0.6, 1, nullptr);
    EXPECT_EQ (d.info.y, 0.0f);
    EXPECT_EQ (d.spec[0].z, 0.0f);
    EXPECT_LT (r.spectrumFade, fade);
    // Switched off, the part stays drawn while it fades out with bands arriving.
    scene.spectrum.enabled = false;
    r.configure (scene);
    d = steps (r, 0.7, 1, levels.data());
    EXPECT_EQ (d.info.y, 1.0f);
    steps (r, 0.8, 6, levels.data());
    EXPECT_EQ (r.spectrumFade, 0.0f);
    EXPECT_EQ (steps (r, 1.4, 1, levels.data()).info.y, 0.0f);
}

TEST (AmbientRuntimeFrame, QualityLevelsAndHiding)
{
    auto scene = sceneWith ({ AmbientType::rain, AmbientType::glitter });
    scene.spectrum.enabled = true;
    const auto levels = bandsOf (0.3f);
    AmbientRuntime r;
    r.configure (scene);
    auto d = steps (r, 0.0, 8, levels.data());
    EXPECT_EQ (d.info.w, 0.0f);
    const auto fullCount = d.particles.size();
    EXPECT_FLOAT_EQ (d.fx[0].a.z, 0.55f * 0.95f);

    // Level 1 (a stage at its lowest counts as 1): fewer particles, chance x 0.6.
    r.stageLevel = 2;
    d = steps (r, 0.8, 1, levels.data());
    EXPECT_EQ (d.info.w, 1.0f);
    EXPECT_EQ (d.fx[0].c2.w, 1.0f);
    EXPECT_FLOAT_EQ (d.fx[0].a.z, 0.55f * 0.95f * 0.6f);
    EXPECT_LT (d.particles.size(), fullCount);

    // Level 2: everything fades out within 0.6 s, the slots stay.
    r.tierQuality = 2;
    d = steps (r, 0.9, 6, levels.data());
    EXPECT_EQ (r.effectiveLevel(), 2);
    EXPECT_EQ (d.info.w, 2.0f);
    EXPECT_EQ (d.info.x, 0.0f);
    EXPECT_EQ (d.info.y, 0.0f);
    EXPECT_TRUE (d.particles.empty());
    EXPECT_EQ (r.slots.size(), 2u);
    r.tierQuality = 0;
    r.stageLevel = 0;

    // Hidden: the same, and back in where the phases have moved on.
    d = steps (r, 1.5, 6, levels.data());
    EXPECT_EQ (d.info.x, 2.0f);
    const double phase = r.slots[0].phase[0];
    r.hidden = true;
    d = steps (r, 2.1, 6, levels.data());
    EXPECT_EQ (d.info.x, 0.0f);
    EXPECT_EQ (d.info.y, 0.0f);
    EXPECT_EQ (r.slots.size(), 2u);
    EXPECT_NE (r.slots[0].phase[0], phase);
    r.hidden = false;
    d = steps (r, 2.7, 1, levels.data());
    EXPECT_EQ (d.info.x, 2.0f);
    EXPECT_FLOAT_EQ (r.slots[0].fade, 1.0f / 6.0f);
}

TEST (AmbientRuntimeFrame, TheBlockIsFortySevenPackedVectors)
{
    auto scene = sceneWith ({ AmbientType::snow, AmbientType::hearts });
    scene.spectrum.enabled = true;
    AmbientRuntime r;
    r.configure (scene);
    const auto levels = bandsOf (0.1f);
    const auto d = steps (r, 0.0, 3, levels.data());
    float block[188];
    static_assert (sizeof (block) == sizeof (AmbientBlock));
    std::memcpy (block, &d.block(), sizeof (block));
    EXPECT_EQ (block[0], 2.0f);                      // info: entries
    EXPECT_EQ (block[1], 1.0f);                      //       spectrum filled
    EXPECT_FLOAT_EQ (block[2], 0.5625f);             //       aspect
    EXPECT_EQ (block[12], (float) AmbientType::snow);        // fx[0].a.x
    EXPECT_EQ (block[12 + 28], (float) AmbientType::hearts); // fx[1].a.x
    EXPECT_FLOAT_EQ (block[12 + 28 + 24], 0.17f);            // fx[1].g.x: spacing
    EXPECT_FLOAT_EQ (block[124], d.spec[0].x);               // spec
    EXPECT_FLOAT_EQ (block[140], 0.1f);                      // bands
    EXPECT_FLOAT_EQ (block[187], 0.57f);
}
