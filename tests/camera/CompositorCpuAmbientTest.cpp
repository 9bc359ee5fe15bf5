// The ambient effects through the CPU compositor as the engine drives it: the layers
// under and over the camera, the effects only when the frame has some, the runtime's own
// records drawn, any number of threads, and hostile records.
#include <gtest/gtest.h>
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "support/AllocCounter.h"
#include "camera/Scene.h"
#include "CpuFrames.h"
#include <cmath>
#include <random>

using namespace zvcam;
using namespace zvcam::ambient;

namespace
{
using namespace cputest;

// A white soft-light disc of radius 0.2 heights at the middle of a landscape frame.
Particle disc (int layer, bool additive = false)
{
    Particle p;
    p.a = { 0.5f * 1920.0f / 1080.0f, 0.5f, 0, 5 };
    p.b = { 0.21f, 0.21f, 0.2f, 0 };
    p.c = { 1, 1, 1, 1 };
    p.d = { (float) layer, additive ? 1.0f : 0.0f, 0, 0 };
    return p;
}

AmbientDraw drawOf (std::vector<Particle> particles, float clearOver0 = 0.0f)
{
    AmbientDraw d;
    static_cast<AmbientBlock&> (d) = AmbientBlock {};
    d.info = { 1, 0, 1920.0f / 1080.0f, 0 };
    d.clear = { clearOver0, 0, 0, 0 };
    d.particles = std::move (particles);
    return d;
}
}

TEST (CompositorCpuAmbient, LayersUnderAndOverTheCamera)
{
    CompositorCpu c (1);
    EXPECT_TRUE (c.ambientAvailable());
    c.setScene (landscape());
    const auto camera = flatFrame (64, 36, 200, 40, 40);   // opaque, covering the frame
    // The disc's light at the centre: 0.35 of white over the picture.
    const auto lit = [] (int v) { return (int) std::lround (v * 0.65 + 255 * 0.35); };
    const auto added = [] (int v) { return std::min (255, (int) std::lround (v + 255 * 0.35)); };
    struct Case
    {
        const char* name;
        AmbientDraw draw;
        bool withCamera;
        std::array<int, 3> centre;
    };
    const Case cases[] {
        { "under, hidden by the camera", drawOf ({ disc (0) }), true, { 200, 40, 40 } },
        { "under, seen without a camera", drawOf ({ disc (0) }), false, { lit (10), lit (14), lit (22) } },
        { "over the camera", drawOf ({ disc (1) }), true, { lit (200), lit (40), lit (40) } },
        { "over, cleared where the camera is opaque", drawOf ({ disc (1) }, 1.0f), true, { 200, 40, 40 } },
        { "over layer 1 is not cleared by over layer 0's amount", drawOf ({ disc (2) }, 1.0f), true, { lit (200), lit (40), lit (40) } },
        { "additive adds without covering", drawOf ({ disc (1, true) }), true, { 255, added (40), added (40) } },
    };
    for (const auto& k : cases)
    {
        c.setAmbient (k.draw);
        const auto out = c.render (k.withCamera ? camera : FrameRef(), {}, 1.0);
        const auto got = pixelAt (out, 960, 540);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR (got[(size_t) ch], k.centre[(size_t) ch], 2) << k.name << " channel " << ch;
        // Away from the disc, the picture is untouched.
        EXPECT_EQ (pixelAt (out, 100, 100), (k.withCamera ? std::array<int, 3> { 200, 40, 40 } : std::array<int, 3> { 10, 14, 22 })) << k.name;
    }

    // Beside a smaller opaque camera the under layer shows; under the camera it does not.
    auto small = landscape();
    small.camera.scale = 0.4f;
    c.setScene (small);
    auto left = disc (0), middle = disc (0);
    left.a.x = 0.25f;
    left.b = { 0.1f, 0.1f, 0.09f, 0 };
    middle.b = left.b;
    c.setAmbient (drawOf ({ left, middle }));
    const auto beside = c.render (camera, {}, 1.0);
    EXPECT_NEAR (pixelAt (beside, 270, 540)[0], lit (10), 2);
    EXPECT_EQ (pixelAt (beside, 960, 540), (std::array<int, 3> { 200, 40, 40 }));
    c.setScene (landscape());

    // Particles, but neither effects nor the spectrum in the block: nothing is drawn.
    auto silent = drawOf ({ disc (1) });
    silent.info.x = 0;
    c.setAmbient (silent);
    EXPECT_EQ (pixelAt (c.render (camera, {}, 1.0), 960, 540), (std::array<int, 3> { 200, 40, 40 }));
}

TEST (CompositorCpuAmbient, TheRuntimesEffectsAreDrawnOnAnyNumberOfThreads)
{
    // Every type of effect, two at a time as a scene draws them, with the spectrum; the
    // frames at full and at reduced size are the same bytes on 1 and on 8 threads.
    float bands[48];
    for (int i = 0; i < 48; ++i)
        bands[i] = 0.5f + 0.45f * std::sin ((float) i);
    const auto types = allTypes();
    for (size_t t = 0; t < types.size(); t += 2)
    {
        Scene scene = landscape();
        scene.ambient.push_back (makeEffect (types[t], 7));
        if (t + 1 < types.size())
            scene.ambient.push_back (makeEffect (types[t + 1], 8));
        for (auto& e : scene.ambient)
            e.density = 1.0f, e.size = 1.0f;
        scene.spectrum.enabled = true;
        scene.spectrum.style = (SpectrumStyle) (t / 2 % 3);
        AmbientRuntime runtime;
        runtime.configure (scene);
        AmbientDraw draw;
        for (int i = 0; i < 8; ++i)
            draw = runtime.frame (0.1 * i, 0.3f, 0.3f, bands, 1920.0f / 1080.0f);
        ASSERT_GT (draw.info.x, 0.5f);
        auto render = [&] (int helpers, float scale, bool ambientOn)
        {
            CompositorCpu c (helpers);
            c.setScene (scene);
            c.setRenderScale (scale);
            if (ambientOn)
                c.setAmbient (draw);
            return bytesOf (c.render (flatFrame (320, 180, 90, 120, 150), flatFrame (64, 36, 30, 30, 60), 1.0));
        };
        for (const float scale : { 1.0f, 0.5f })
        {
            const auto one = render (0, scale, true);
            EXPECT_TRUE (one == render (7, scale, true)) << "types from " << (int) types[t] << " at scale " << scale;
            EXPECT_FALSE (one == render (0, scale, false)) << "types from " << (int) types[t] << " draw nothing";
        }
    }
}

TEST (CompositorCpuAmbient, HostileRecordsAndManyParticles)
{
    CompositorCpu c (3);
    c.setScene (landscape());
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-0.3f, 2.0f);
    std::vector<Particle> many;
    for (int i = 0; i < 100000; ++i)
    {
        Particle p;
        p.a = { u (rng), u (rng), u (rng), (float) (i % 10) };
        p.b = { 0.004f, 0.004f, 0.003f, 0.5f };
        p.c = { 1, 0.6f, 0.3f, 0.8f };
        p.d = { (float) (i % 3), (float) (i % 2), 0, 0 };
        many.push_back (p);
    }
    auto d = drawOf (std::move (many));
    d.info.y = 1;
    d.spec[0] = { 0.1f, 0.5f, 0.8f, 0.3f };
    d.spec[3].w = 48;
    c.setAmbient (d);
    ASSERT_NE (bgraOf (c.render (flatFrame (64, 36, 1, 2, 3), {}, 0.0)), nullptr);

    const float bad[] = { std::nanf (""), INFINITY, -1.0e30f, 1.0e30f };
    for (const float v : bad)
    {
        Particle p;
        p.a = { v, v, v, v };
        p.b = { v, v, v, v };
        p.c = { v, v, v, v };
        p.d = { v, v, v, v };
        Particle big = disc (1);
        big.b = { v, v, v, v };
        auto h = drawOf ({ p, big });
        h.info = { v, v, v, v };
        h.clear = { v, v, v, v };
        for (auto& s : h.spec)
            s = { v, v, v, v };
        std::fill (std::begin (h.bands), std::end (h.bands), v);
        h.fx[0].a = { 7, v, v, v };
        h.fx[0].b = { v, v, v, v };
        h.fx[0].ph = { v, v, v, v };
        c.setAmbient (h);
        for (const float scale : { 1.0f, 0.5f })
        {
            c.setRenderScale (scale);
            ASSERT_NE (bgraOf (c.render (flatFrame (64, 36, 1, 2, 3), {}, 0.0)), nullptr);
        }
    }
}

TEST (CompositorCpuAmbient, TheDrawIsTakenWithoutAllocatingOnceWarm)
{
    // The engine hands a new draw every frame: after the first two frames the compositor
    // copies it into storage it already has, and draws its layers without allocating.
    CompositorCpu c (0);
    c.setScene (landscape());
    std::vector<Particle> list;
    for (int i = 0; i < 300; ++i)
    {
        auto p = disc (i % 3, i % 2 == 0);
        p.a.x = 0.006f * (float) i;
        p.b = { 0.02f, 0.02f, 0.018f, 0 };
        list.push_back (p);
    }
    const auto draw = drawOf (list);
    const auto camera = flatFrame (64, 36, 200, 40, 40);
    for (int i = 0; i < 2; ++i)
    {
        c.setAmbient (draw);
        c.render (camera, {}, 0.0);
    }
    const auto before = c.render (camera, {}, 0.0);   // the same draw again: drawn alike
    zorvatest::AllocCounter allocations;
    c.setAmbient (draw);
    EXPECT_EQ (allocations.count(), 0);
    const auto again = c.render (camera, {}, 0.0);
    EXPECT_TRUE (bytesOf (before) == bytesOf (again));
}

TEST (CompositorCpuAmbient, AStageDrawsTheEffectsOverEverything)
{
    // A stage frame has no pass under the camera: particles of the under layer are not
    // drawn; over particles are drawn over the whole stage, not cleared by the camera.
    StageSettings settings;
    stage::StageRuntime runtime;
    runtime.configure (settings, Orientation::landscape);
    const auto stageFrame = runtime.frame (2.0, 0.0f, 0.0f);
    auto scene = landscape();
    scene.mode = SceneMode::stage;
    CompositorCpu c (2);
    c.setScene (scene);
    c.setStageFrame (stageFrame);
    const auto camera = flatFrame (64, 36, 200, 40, 40);
    const auto plain = bytesOf (c.render (camera, {}, 1.0));
    const auto plainCentre = pixelAt (c.render (camera, {}, 1.0), 960, 540);

    c.setAmbient (drawOf ({ disc (0) }));
    EXPECT_TRUE (bytesOf (c.render (camera, {}, 1.0)) == plain);

    c.setAmbient (drawOf ({ disc (0), disc (1) }, 1.0f));
    const auto lit = pixelAt (c.render (camera, {}, 1.0), 960, 540);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR (lit[(size_t) ch], plainCentre[(size_t) ch] * 0.65 + 255 * 0.35, 2) << ch;
}
