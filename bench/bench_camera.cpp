// Time of the drawn mask's raster at the output compositor's size (960 x 540) with the
// softest feather (200: six box passes of radius 50), for a singer's outline with a
// hole; the compositor rasterises again only when the mask or the size changes.
#include "Bench.h"
#include "camera/DrawnMask.h"
#include "camera/SceneFixtures.h"

namespace
{
bench::Result rasterise (double)
{
    const auto mask = camerafixtures::singerMask (200.0f, 20.0f, false, true);
    const auto sharp = camerafixtures::singerMask (0.0f, 0.0f, false, true);
    bench::timeCalls ("rasteriseMask 960 x 540, feather 0", 50, [&] { juce::ignoreUnused (zvcam::rasteriseMask (sharp, 960, 540)); });
    bench::timeCalls ("maskKey of the same mask", 2000, [&] { juce::ignoreUnused (zvcam::maskKey (mask, 960, 540)); });
    return bench::timeCalls ("rasteriseMask 960 x 540, feather 200", 50, [&] { juce::ignoreUnused (zvcam::rasteriseMask (mask, 960, 540)); });
}
}

ZORVA_BENCH ("Camera/rasteriseMask", { 0.0 }, rasterise);

// Microseconds per output frame of what the render loop does for the ambient effects, the
// stage and the spectrum visual on each frame.
#include "camera/AmbientRuntime.h"
#include "camera/StageRuntime.h"
#include "camera/StreamSpectrum.h"
#include <chrono>

namespace
{
// Times `frames` calls of `frame` (given its index) and prints the mean and the slowest
// call in microseconds.
template <typename Frame>
bench::Result timeFrames (const char* what, int frames, Frame&& frame, const std::string& extra = {})
{
    double worst = 0.0;
    bench::Result r;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (int i = 0; i < frames; ++i)
            worst = std::max (worst, bench::timeSeconds ([&] { frame (i); }) * 1.0e6);
    });
    r.audioSeconds = r.wallSeconds;
    r.worstBlockMs = worst / 1000.0;
    std::printf ("  %-52s %8.1f us per frame (slowest %.1f)%s\n", what, r.wallSeconds * 1.0e6 / frames, worst, extra.c_str());
    return r;
}

// Rain and glitter at full density and size, faded in, 30 frames a second.
bench::Result ambientFrames (double)
{
    bench::Result last;
    for (const auto o : { zvcam::Orientation::portrait, zvcam::Orientation::landscape })
        for (const int level : { 0, 1 })
        {
            zvcam::Scene scene;
            scene.output.orientation = o;
            for (const auto type : { zvcam::AmbientType::rain, zvcam::AmbientType::glitter })
            {
                auto e = zvcam::ambient::makeEffect (type, 77);
                e.density = 1.0f;
                e.size = 1.0f;
                scene.ambient.push_back (e);
            }
            zvcam::ambient::AmbientRuntime runtime;
            runtime.configure (scene);
            runtime.qualityLevel = level;
            const float aspect = zvcam::ambient::outputAspect (scene);
            double t = 10.0;
            for (int i = 0; i < 30; ++i, t += 1.0 / 30.0)
                runtime.frame (t, 0.3f, 0.3f, nullptr, aspect);
            size_t particles = 0;
            const auto name = std::string ("AmbientRuntime::frame rain + glitter ") + (o == zvcam::Orientation::portrait ? "1080x1920" : "1920x1080")
                              + ", level " + std::to_string (level);
            last = timeFrames (name.c_str(), 600, [&] (int)
            {
                particles = runtime.frame (t, 0.3f, 0.3f, nullptr, aspect).particles.size();
                t += 1.0 / 30.0;
            });
            std::printf ("  %-52s %8zu particles\n", "", particles);
        }
    return last;
}

// A full hall, a camera move always running, and the second that holds the beat
// analysis (which runs once a second over ten seconds of music history).
bench::Result stageFrames (double)
{
    zvcam::stage::StageRuntime stage;
    zvcam::StageSettings s;
    s.occupancy = 1.0f;
    s.directorMode = zvcam::DirectorMode::manual;
    stage.configure (s, zvcam::Orientation::landscape);
    for (int i = 0; i < 3; ++i)
        stage.audience.apply (zvcam::StageAction::seat, "Guest", 1.0, zvcam::WhenFull::rotate);
    double t = 0.0;
    auto music = [] (int frame) { return frame % 15 == 0 ? 0.6f : 0.1f; };   // a beat every half second
    int f = 0;
    for (; f < 330; ++f, t = f / 30.0)
        stage.frame (t, music (f), 0.3f);
    double analysis = 0.0;
    const auto result = timeFrames ("StageRuntime::frame, full hall, tween, analysis second", 30, [&] (int)
    {
        if (! stage.director.tweening)
            stage.director.run (f % 2 == 0 ? zvcam::stage::Move::pushIn : zvcam::stage::Move::pullOut, t, true);
        const auto before = stage.clock.nextAnalysis;
        const auto t0 = std::chrono::steady_clock::now();
        stage.frame (t, music (f), 0.3f);
        if (stage.clock.nextAnalysis != before)
            analysis = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
        ++f;
        t = f / 30.0;
    }, ", " + std::to_string ((int) stage.audience.seats.size()) + " seats");
    std::printf ("  %-52s %8.1f us (the frame with the tempo analysis)\n", "", analysis);
    return result;
}

// One update: a 2048-sample window 200 ms back, the transform and the 48 bands.
bench::Result spectrumUpdates (double)
{
    zvcam::StreamSpectrumTap tap;
    juce::Random random (3);
    for (int i = 0; i < zvcam::StreamSpectrumTap::size; ++i)
        tap.samples[i] = random.nextFloat() - 0.5f;
    tap.writeIndex = 1234;
    tap.totalWritten = 1'000'000;
    zvcam::StreamSpectrum spectrum;
    spectrum.update (&tap, 200.0, 0.0);
    return timeFrames ("StreamSpectrum::update, 200 ms back", 3000, [&] (int) { spectrum.update (&tap, 200.0, 1.0 / 30.0); });
}
}

ZORVA_BENCH ("Camera/AmbientRuntime", { 0.0 }, ambientFrames);
ZORVA_BENCH ("Camera/StageRuntime", { 0.0 }, stageFrames);
ZORVA_BENCH ("Camera/StreamSpectrum", { 0.0 }, spectrumUpdates);
