// The CPU compositor as the engine uses it: sizes, pools, kept state, pictures, automatic
// colour, statistics, bands on any number of threads and hostile input.
#include <gtest/gtest.h>
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/Scene.h"
#include "CpuFrames.h"
#include <cmath>
#include <cstring>
#include <set>

using namespace zvcam;

namespace
{
using namespace cputest;

juce::Image square (juce::Colour c, int size = 8)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    image.clear (image.getBounds(), c);
    return image;
}
}

TEST (CompositorCpu, SizesScalesAndPools)
{
    CompositorCpu c (1);
    EXPECT_TRUE (c.isValid());
    EXPECT_TRUE (c.name().startsWith ("CPU compositor, 2 threads"));
    auto portrait = c.render ({}, {}, 0.0);
    ASSERT_FALSE (portrait.isEmpty());
    EXPECT_EQ (portrait.width, 1080);
    EXPECT_EQ (portrait.height, 1920);
    EXPECT_EQ (pixelAt (portrait, 10, 10), (std::array<int, 3> { 10, 14, 22 }));   // the plain dark base

    c.setScene (landscape());
    struct ScaleCase { float set, stored; int w, h; };
    for (const auto& s : { ScaleCase { 0.5f, 0.5f, 960, 540 }, ScaleCase { 0.1f, 0.25f, 480, 270 }, ScaleCase { 3.0f, 1.0f, 1920, 1080 },
                           ScaleCase { 0.999f, 0.999f, 1920, 1080 }, ScaleCase { std::nanf (""), 1.0f, 1920, 1080 } })
    {
        c.setRenderScale (s.set);
        EXPECT_EQ (c.renderScale(), s.stored) << s.set;
        auto out = c.render (flatFrame (64, 36, 200, 100, 50), {}, 0.0);
        ASSERT_FALSE (out.isEmpty());
        EXPECT_EQ (out.width, 1920);
        EXPECT_EQ (out.height, 1080);
        EXPECT_EQ (c.lastRenderSize(), (std::pair<int, int> { s.w, s.h })) << s.set;
        EXPECT_EQ (pixelAt (out, 1919, 1079), (std::array<int, 3> { 200, 100, 50 }));   // stretched to the corner
    }

    // Output buffers come back to the pool with their last reference.
    std::vector<FrameRef> held;
    for (int i = 0; i < 8; ++i)
        held.push_back (c.render ({}, {}, 0.0));
    std::set<const FrameBuffer*> made;
    for (const auto& f : held)
        made.insert (f.buffer.get());
    EXPECT_EQ (made.size(), 8u);
    held.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (made.count (c.render ({}, {}, 0.0).buffer.get()), 1u);
}

TEST (CompositorCpu, OneOrEightThreadsDrawTheSameBytes)
{
    auto draw = [] (int helpers)
    {
        CompositorCpu c (helpers);
        auto scene = landscape();
        scene.camera.rotate = 7;
        scene.camera.scale = 0.8f;
        scene.background.blur = 0.3f;
        scene.camera.mask.shapes.push_back ({ false, { { 0.1f, 0.1f }, { 0.9f, 0.2f }, { 0.5f, 0.9f } } });
        for (int i = 0; i < 3; ++i)
            scene.foreground.push_back ({ "p", 0.2f + 0.3f * i, 0.7f, 0.2f, 15.0f * i, 0.2f, true, i == 0 });
        c.setScene (scene);
        for (int i = 0; i < 3; ++i)
            c.setForeground (i, square (juce::Colour::fromHSV (0.3f * i, 0.8f, 0.9f, 0.7f), 16));
        c.setRenderScale (0.75f);
        return bytesOf (c.render (patternFrame (320, 180, 1), patternFrame (200, 150, 9), 2.0));
    };
    const auto one = draw (0);
    const auto eight = draw (7);
    ASSERT_EQ (one.size(), eight.size());
    EXPECT_TRUE (one == eight);
}

TEST (CompositorCpu, PicturesAreDeepCopiesAndAtMostFifteenAreDrawn)
{
    CompositorCpu c (2);
    auto scene = landscape();
    // 20 layers in a row of squares; the second is hidden and takes no place among the 15.
    for (int i = 0; i < 20; ++i)
        scene.foreground.push_back ({ "p", 0.025f + 0.05f * i, 0.2f, 0.04f, 0, 0, i != 1, false });
    c.setScene (scene);
    for (int i = 0; i < 20; ++i)
    {
        auto picture = square (juce::Colours::white);
        c.setForeground (i, picture);
        picture.clear (picture.getBounds(), juce::Colours::red);   // the caller draws into its image later
    }
    const auto out = c.render ({}, {}, 0.0);
    auto drawnAt = [&] (int i) { return pixelAt (out, (int) ((0.025f + 0.05f * i) * 1920), (int) (0.2f * 1080 - 20))[0] == 255; };
    EXPECT_TRUE (drawnAt (0));
    EXPECT_FALSE (drawnAt (1));
    EXPECT_TRUE (drawnAt (15));    // the 15th picture drawn
    EXPECT_FALSE (drawnAt (16));
    EXPECT_EQ (pixelAt (out, (int) (0.025f * 1920), (int) (0.2f * 1080 - 20)), (std::array<int, 3> { 255, 255, 255 }));

    // Label slots outside 0..3 change nothing.
    for (const int slot : { -1, 0, 3, 4 })
        c.setStageLabel (slot, square (juce::Colours::blue));
    EXPECT_EQ (c.stageLabelsHeld(), 2);
}

TEST (CompositorCpu, AutomaticColourOnEveryFifteenthFrameAndStatistics)
{
    CompositorCpu c (1);
    auto scene = landscape();
    scene.camera.color.automatic = true;
    c.setScene (scene);
    // Channel ratios background / camera: 0.5, 1, 1.2 and 2 give 0.875, 1, 1.1 and 1.125.
    const auto camera = flatFrame (32, 18, 100, 100, 100);
    const auto background = flatFrame (32, 18, 50, 100, 120);
    c.render (camera, background, 0.0);
    auto g = c.colourGains();
    EXPECT_FLOAT_EQ (g[0], 0.875f);
    EXPECT_FLOAT_EQ (g[1], 1.0f);
    EXPECT_NEAR (g[2], 1.1f, 1e-5f);
    // The next frames keep them even though the background changes; the 15th measures again.
    const auto brighter = flatFrame (32, 18, 200, 100, 200);
    for (int i = 1; i < 15; ++i)
        c.render (camera, brighter, 0.0);
    EXPECT_FLOAT_EQ (c.colourGains()[0], 0.875f);
    c.render (camera, brighter, 0.0);
    EXPECT_FLOAT_EQ (c.colourGains()[0], 1.125f);
    // A camera darker than 0.02 in a channel leaves the gains; no background resets them.
    for (int i = 0; i < 15; ++i)
        c.render (flatFrame (32, 18, 100, 3, 100), background, 0.0);
    EXPECT_FLOAT_EQ (c.colourGains()[0], 1.125f);
    c.render (camera, {}, 0.0);
    EXPECT_EQ (c.colourGains(), (std::array<float, 3> { 1, 1, 1 }));

    const auto s = c.takeStats();
    EXPECT_EQ (s.frames, 32);
    EXPECT_GT (s.gpuMs, 0.0);
    EXPECT_GE (s.gpuMaxMs, s.gpuMs);
    EXPECT_GE (s.slowestFrameMs, s.gpuMaxMs);
    const auto again = c.takeStats();
    EXPECT_EQ (again.frames, 0);
    EXPECT_EQ (again.gpuMs, 0.0);
    EXPECT_EQ (again.slowestFrameMs, 0.0);
}

TEST (CompositorCpu, AnAiSceneWithoutAPersonMaskShowsTheDrawnAreas)
{
    // A computer without the person cut-out never gives a mask: the drawn area (the left
    // half) keeps the camera, the rest shows the background, as on the drawn areas alone.
    for (const auto mode : { PersonMode::ai, PersonMode::off })
    {
        SCOPED_TRACE ((int) mode);
        CompositorCpu c (1);
        auto scene = landscape();
        scene.camera.mask.personMode = mode;
        scene.camera.mask.shapes.push_back ({ false, { { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 0.5f, 1.0f }, { 0.0f, 1.0f } } });
        c.setScene (scene);
        const auto out = c.render (flatFrame (64, 36, 250, 250, 250), flatFrame (64, 36, 10, 200, 10), 0.0);
        EXPECT_GT (pixelAt (out, 300, 540)[0], 240) << "the camera in the drawn area";
        EXPECT_LT (pixelAt (out, 1600, 540)[0], 40) << "the background outside it";
        EXPECT_GT (pixelAt (out, 1600, 540)[1], 150);
    }
}

TEST (CompositorCpu, EveryNewPersonMaskIsDrawnWhateverItsNumber)
{
    // A controller made again (another quality, Try again) numbers its masks from 1 once
    // more: its mask must replace the old controller's on the picture even where the two
    // carry the same number.
    const auto half = [] (bool right, uint64_t seq)
    {
        auto mask = std::make_shared<PersonMask>();
        mask->width = 8;
        mask->height = 4;
        mask->alpha.assign (32, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = right ? 4 : 0; x < (right ? 8 : 4); ++x)
                mask->alpha[(size_t) (y * 8 + x)] = 255;
        mask->seq = seq;
        return mask;
    };
    CompositorCpu c (1);
    auto scene = landscape();
    scene.camera.mask.personMode = PersonMode::ai;
    c.setScene (scene);
    const auto camera = flatFrame (64, 36, 250, 250, 250);
    const auto personOnTheRight = [&] (const FrameRef& out) { return pixelAt (out, 100, 540)[0] < 30 && pixelAt (out, 1800, 540)[0] > 240; };
    const auto personOnTheLeft = [&] (const FrameRef& out) { return pixelAt (out, 100, 540)[0] > 240 && pixelAt (out, 1800, 540)[0] < 30; };

    c.setPersonMask (half (true, 1));
    EXPECT_TRUE (personOnTheRight (c.render (camera, {}, 0.0)));
    c.setPersonMask (half (false, 1));   // the new controller's first mask
    EXPECT_TRUE (personOnTheLeft (c.render (camera, {}, 0.0))) << "the old controller's mask is still drawn";
    c.setPersonMask (half (true, 2));
    EXPECT_TRUE (personOnTheRight (c.render (camera, {}, 0.0)));
    c.setPersonMask (nullptr);   // between two controllers no mask is given: the camera is kept whole
    const auto none = c.render (camera, {}, 0.0);
    EXPECT_GT (pixelAt (none, 100, 540)[0], 240);
    EXPECT_GT (pixelAt (none, 1800, 540)[0], 240);
    c.setPersonMask (half (false, 2));
    EXPECT_TRUE (personOnTheLeft (c.render (camera, {}, 0.0))) << "the mask before the gap is still drawn";
}

TEST (CompositorCpu, PersonMaskIsUsedOnlyWhereItMayBe)
{
    CompositorCpu c (1);
    auto scene = landscape();
    scene.camera.mask.personMode = PersonMode::ai;
    c.setScene (scene);
    const auto camera = flatFrame (64, 36, 250, 250, 250);
    auto mask = std::make_shared<PersonMask>();
    mask->width = 8;
    mask->height = 4;
    mask->alpha.assign (32, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            mask->alpha[(size_t) (y * 8 + x)] = 255;
    mask->seq = 1;
    c.setPersonMask (mask);
    auto out = c.render (camera, {}, 0.0);
    EXPECT_LT (pixelAt (out, 100, 540)[0], 30);    // background where the mask is 0
    EXPECT_GT (pixelAt (out, 1800, 540)[0], 240);  // the camera on the person
    // With the key on, the person mask is not used.
    scene.camera.chroma.enabled = true;
    scene.camera.chroma.keyColour = { 0, 0, 255 };
    c.setScene (scene);
    out = c.render (camera, {}, 0.0);
    EXPECT_GT (pixelAt (out, 100, 540)[0], 240);

    // Hostile masks and frames: nothing drawn wrongly, nothing read outside.
    scene.camera.chroma.enabled = false;
    c.setScene (scene);
    auto empty = std::make_shared<PersonMask>();
    c.setPersonMask (empty);
    EXPECT_FALSE (c.render (camera, {}, 0.0).isEmpty());
    auto lying = std::make_shared<PersonMask>();
    lying->width = 1000;
    lying->height = 1000;
    lying->alpha.assign (10, 255);
    lying->seq = 2;
    c.setPersonMask (lying);
    EXPECT_FALSE (c.render (camera, {}, 0.0).isEmpty());
    struct Other : FrameBuffer {};
    const FrameRef notBgra { std::make_shared<Other>(), 1920, 1080 };
    const FrameRef noPixels { std::make_shared<PixelBuffer> (0, 0), 0, 0 };
    EXPECT_FALSE (c.render (notBgra, notBgra, 0.0).isEmpty());
    EXPECT_FALSE (c.render (noPixels, noPixels, 0.0).isEmpty());
    EXPECT_FALSE (c.render (flatFrame (1, 1, 1, 2, 3), flatFrame (1, 1, 1, 2, 3), std::nan ("")).isEmpty());
}
