/*
 * Moves a scene's effects through time and builds the record each frame is drawn from. configure
 * matches the scene's effects to the live slots by type, so a matching slot keeps its fade and
 * phases while the others are left to fade out. frame advances each slot by the time since the
 * last call, fills one entry for each that shows, has emitParticles append its particles, then
 * sorts them by layer and adds the spectrum. Both take the mutex, so a scene change does not land
 * in the middle of a frame.
 */
#include "camera/AmbientRuntime.h"
#include <algorithm>
#include <cmath>

namespace zvcam::ambient
{
namespace
{
// A channel moved toward a target and rounded to the nearest 8-bit value.
float rounded8 (float v)
{
    // 0.5 gives 127.5, rounded to 128, so about 0.502 comes back.
    return (float) std::clamp ((int) std::lround (v * 255.0f), 0, 255) / 255.0f;
}

double wrap (double v, double range)
{
    // fmod keeps the sign of v, so a negative remainder is lifted by the range: -1 in 256 gives
    // 255.
    v = std::fmod (v, range);
    return v < 0.0 ? v + range : v;
}
}

int AmbientRuntime::effectiveLevel() const noexcept
{
    // The worst of the three counts, but the stage's level is capped at 1: it can thin the
    // particles, not fade the effects out.
    return std::max ({ tierQuality, qualityLevel, std::min (stageLevel, 1) });
}

void AmbientRuntime::configure (const Scene& scene)
{
    // Worked out before the lock is taken, so a frame waits only for the slots to be updated.
    auto drawn = drawnEffects (scene);
    if (scene.mode == SceneMode::stage)
        for (auto& e : drawn)
            e.depth = AmbientDepth::over;

    const std::lock_guard<std::mutex> lock (mutex);
    // All slots start as retiring, and a match takes the mark off again. As only marked slots can
    // match, two effects of one type get two slots.
    for (auto& s : slots)
        s.retiring = true;
    for (const auto& e : drawn)
    {
        auto same = std::find_if (slots.begin(), slots.end(), [&] (const Slot& s) { return s.retiring && s.effect.type == e.type; });
        if (same != slots.end())
        {
            same->effect = e;   // its fade, phases and envelope go on
            same->retiring = false;
        }
        else
        {
            // Starts at fade 0 and goes to the end; kept slots hold their places, so the drawing
            // order follows the slots' age, not the scene's order.
            Slot fresh;
            fresh.effect = e;
            slots.push_back (fresh);
        }
    }
    // The block has four entries. The oldest slot on its way out is cut off in mid-fade before any
    // wanted one is touched.
    while (slots.size() > 4)
    {
        auto oldest = std::find_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.retiring; });
        slots.erase (oldest != slots.end() ? oldest : slots.begin());
    }

    spectrum = scene.spectrum;
    const auto r = spectrumRect (scene);
    rect = r;
    spectrumDepth = scene.mode == SceneMode::standard && scene.spectrum.depth == AmbientDepth::background && cameraCutOut (scene) ? 2 : 1;
    clock.useMusic = scene.stage.bpmFromMusic;
}

AmbientDraw AmbientRuntime::frame (double t, float musicLevel, float voiceLevel, const float* bands, float aspect)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // The first call and a clock going backwards count as no time, and a long stall as 0.1 s, so
    // the effects go on from where they were instead of jumping.
    const double dt = lastTime < 0.0 ? 0.0 : std::clamp (t - lastTime, 0.0, 0.1);
    lastTime = t;
    const float step = (float) (dt / 0.6);

    clock.feedLevel (t, musicLevel);

    const int level = effectiveLevel();
    AmbientDraw draw {};
    const float musicGate = musicLevel > 0.02f ? 1.0f : 0.0f;
    // Voice levels up to 0.04 count as silence and 0.49 as full; 0.265 gives 0.5.
    const float voiceDrive = std::clamp ((voiceLevel - 0.04f) / 0.45f, 0.0f, 1.0f);
    const float chanceFactor = level >= 1 ? 0.6f : 1.0f;

    int n = 0, k = 0;
    for (auto& slot : slots)
    {
        const auto& e = slot.effect;
        const bool shown = ! slot.retiring && ! hidden && level < 2;
        slot.fade = std::clamp (slot.fade + (shown ? step : -step), 0.0f, 1.0f);
        const auto& row = preset (e.type);

        const double v = (double) row.fallSpeed * e.speed;
        for (int i = 0; i < 3; ++i)
        {
            const double d = layerDepth[i];
            // Nearer layers move faster. The speed in output heights is divided by the layer's
            // cell size, which gives cells: speed 0.1 and spacing 0.1 at depth 0.25 make 0.08 /
            // 0.07375, about 1.08 cells a second.
            slot.phase[i] = wrap (slot.phase[i] + std::abs (v * (0.6 + 0.8 * d)) * dt / (row.spacing * (0.55 + 0.75 * d)), 256.0);
        }
        slot.phase[3] = wrap (slot.phase[3] + e.speed * dt / 60.0, 1.0);

        float target = 0.0f;
        if (e.react == AmbientReact::beat)
        {
            const double x = clock.beatPosition (t);
            // Highest on the beat and falling to 0 before the next: a quarter of the way in it is
            // 0.75 cubed, about 0.42. Without music the gate holds it at 0.
            target = (float) std::pow (1.0 - (x - std::floor (x)), 3.0) * musicGate;
        }
        else if (e.react == AmbientReact::voice)
        {
            target = voiceDrive;
        }
        if (dt > 0.0)
        {
            // Rises fast and falls slowly. The exponential step makes the curve independent of the
            // frame rate.
            const double tau = target > slot.envelope ? 0.12 : 0.4;
            slot.envelope += (target - slot.envelope) * (float) (1.0 - std::exp (-dt / tau));
        }

        // Comes after the updates above, so a slot that does not show still moves on.
        if (slot.fade <= 0.0f || n == 4)
            continue;

        auto& fx = draw.fx[n];
        const float chance = std::clamp (e.density, 0.0f, 1.0f) * row.densityScale * chanceFactor;
        const float opacity = std::clamp (e.opacity, 0.0f, 1.0f);
        const float size = std::clamp (e.size, 0.0f, 1.0f);
        const float wind = row.windAffects ? std::clamp (e.wind, -1.0f, 1.0f) : 0.0f;
        const float cameraClear = std::clamp (e.cameraClear, 0.0f, 1.0f);
        const float reaction = std::clamp (slot.envelope * e.reactAmount, 0.0f, 1.0f);
        fx.a = { (float) (int) e.type, (float) (int) e.depth, chance, opacity };
        fx.b = { size, wind, cameraClear, reaction };

        std::array<Float4, 3> colours;
        if (e.autoColour)
        {
            for (size_t c = 0; c < 3; ++c)
                colours[c] = colourFloats (row.palette[c]);
        }
        else
        {
            colours[0] = colourFloats (e.colour);
            const auto& c0 = colours[0];
            // The second colour goes a quarter of the way to white, the third is a fifth darker:
            // 0.2 gives 0.4 and about 0.16.
            colours[1] = { rounded8 (c0.x + (1.0f - c0.x) * 0.25f), rounded8 (c0.y + (1.0f - c0.y) * 0.25f), rounded8 (c0.z + (1.0f - c0.z) * 0.25f), 0.0f };
            colours[2] = { rounded8 (c0.x * 0.8f), rounded8 (c0.y * 0.8f), rounded8 (c0.z * 0.8f), 0.0f };
        }
        const float f = slot.fade;
        const float fadeAlpha = f * f * (3.0f - 2.0f * f);
        // The remainder keeps the offset below 7290, where a float still has fine steps for the
        // hash.
        const float seedOffset = (float) (e.seed % 9973u) * 0.731f;
        fx.c0 = { colours[0].x, colours[0].y, colours[0].z, fadeAlpha };
        fx.c1 = { colours[1].x, colours[1].y, colours[1].z, seedOffset };
        fx.c2 = { colours[2].x, colours[2].y, colours[2].z, (float) level };
        fx.ph = { (float) slot.phase[0], (float) slot.phase[1], (float) slot.phase[2], (float) slot.phase[3] };
        fx.g = { row.spacing, (float) row.blend, 0.0f, 0.0f };
        ++n;

        // The light leak's glows are drawn from its entry alone; it takes no particle slot.
        if (e.type == AmbientType::lightLeak)
            continue;

        // Effects with particles take the two front layers in turn, matching frontLayer below.
        // Those sharing a layer share the larger clear amount.
        float& clear = k % 2 == 0 ? draw.clear.x : draw.clear.y;
        clear = std::max (clear, cameraClear);
        if (opacity * fadeAlpha > 0.0f && chance > 0.0f)
        {
            EmitInputs in;
            in.row = &row;
            in.size = size;
            in.wind = wind;
            in.reaction = reaction;
            in.chance = chance;
            in.colours = colours;
            in.seedOffset = seedOffset;
            in.visibility = opacity * fadeAlpha;
            in.depth = e.depth;
            in.frontLayer = k % 2 + 1;
            in.level = level;
            in.phases = { fx.ph.x, fx.ph.y, fx.ph.z, fx.ph.w };
            in.aspect = aspect;
            emitParticles (in, draw.particles);
        }
        ++k;
    }
    draw.info.x = (float) n;

    // Only retiring slots go. Effects that are hidden or shed for quality wait at fade 0 and can
    // come back.
    slots.erase (std::remove_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.retiring && s.fade <= 0.0f; }), slots.end());

    // Stable, so particles of one layer keep the order in which they were emitted.
    std::stable_sort (draw.particles.begin(), draw.particles.end(), [] (const Particle& a, const Particle& b) { return a.d.x < b.d.x; });
    for (const auto& p : draw.particles)
    {
        const int layer = std::clamp ((int) p.d.x, 0, 2);
        (layer == 0 ? draw.layers.x : layer == 1 ? draw.layers.y : draw.layers.z) = 1.0f;
    }

    const bool spectrumShown = spectrum.enabled && ! hidden && level < 2 && bands != nullptr;
    spectrumFade = std::clamp (spectrumFade + (spectrumShown ? step : -step), 0.0f, 1.0f);
    // With no bands the fade still runs down, but there are no levels to fill in.
    if (bands != nullptr && spectrumFade > 0.0f)
    {
        draw.info.y = 1.0f;
        draw.spec[0] = { rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight() };
        draw.spec[1] = { (float) (int) spectrum.style, spectrum.mirror ? 1.0f : 0.0f, spectrumDepth == 2 ? 0.0f : 1.0f,
                         std::clamp (spectrum.opacity, 0.0f, 1.0f) * spectrumFade };
        const Colour32 fromColour = spectrum.autoColour ? 0xffffffffu : spectrum.from;
        const Colour32 toColour = spectrum.autoColour ? 0xff7dd3fcu : spectrum.gradient ? spectrum.to : spectrum.from;
        const int bars = spectrum.bands < 25 ? 24 : 48;
        draw.spec[2] = colourFloats (fromColour, std::clamp (spectrum.glow, 0.0f, 1.0f));
        draw.spec[3] = colourFloats (toColour, (float) bars);
        // With 24 bars each is the mean of two levels, so bar 3 takes levels 6 and 7, and the
        // upper half of the array is 0.
        for (int j = 0; j < 48; ++j)
            draw.bands[j] = bars == 48 ? std::clamp (bands[j], 0.0f, 1.0f)
                          : j < 24 ? 0.5f * (std::clamp (bands[2 * j], 0.0f, 1.0f) + std::clamp (bands[2 * j + 1], 0.0f, 1.0f)) : 0.0f;
    }
    draw.info.z = aspect;
    draw.info.w = (float) level;
    return draw;
}
}
