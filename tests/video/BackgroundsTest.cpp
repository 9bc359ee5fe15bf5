// The procedural backgrounds: the scene table, the random source, the shared drawing
// helpers, the dispatcher's contract, and every scene's determinism and periods.
#include <gtest/gtest.h>
#include "video/ProceduralBackgrounds.h"
#include "video/SceneDrawing.h"
#include "VideoTestKit.h"
#include "ui/DrawingProbe.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

namespace
{
using videotest::differingPixels;

juce::Image scene (const juce::String& id, int w, int h, double t)
{
    return videotest::paint (w, h, [&] (juce::Graphics& g) { videobg::draw (id, g, { 0.0f, 0.0f, (float) w, (float) h }, t); });
}

// The stated generator: 48-bit state, bits 16 to 47 as the draw, below 1 - 2^-23.
struct Lcg
{
    std::uint64_t s;
    std::uint32_t next32()
    {
        s = (s * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        return (std::uint32_t) (s >> 16);
    }
    float next() { return std::min ((float) next32() / 4294967296.0f, 0.99999988f); }
};

// The ridge points of a fractalRidge path: every vertex but the two feet.
std::vector<juce::Point<float>> ridgePoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return { points.begin() + 1, points.end() - 1 };
}
}

TEST (VideoScenes, TableHoldsTheSeventeenScenesInTileOrder)
{
    const char* const ids[] = { "night-drive", "sunset-drive", "river-boat", "fireflies", "moon-village", "rice-field",
                                "sea", "sunset-hills", "falling-petals", "lotus-pond", "fireworks", "starry-sky",
                                "rain-window", "city-rain", "city-night", "mountain-pass", "violet-glow" };
    const auto& table = videobg::scenes();
    ASSERT_EQ (table.size(), 17u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_STREQ (table[i].id, ids[i]);
        EXPECT_TRUE (table[i].animated);
        EXPECT_EQ (videobg::findScene (ids[i]), &table[i]);
    }
    EXPECT_EQ (table[0].name, std::string ("Lái xe đêm"));
    EXPECT_EQ (table[0].accent, juce::Colour (0xfffbbf24));
    EXPECT_EQ (table[16].accent, juce::Colour (0xfff0abfc));
    EXPECT_EQ (videobg::findScene ("Night-Drive"), nullptr);
    EXPECT_EQ (videobg::findScene ("night-drive "), nullptr);
    EXPECT_EQ (videobg::findScene (""), nullptr);
}

TEST (VideoScenes, RandomSourceIsJucesRandomAndTheStatedGenerator)
{
    for (juce::int64 seed : { 0LL, 3LL, 43LL, 104746LL, 31LL * 800 + 5, 7919LL * 1125 + 4 * 104729 + 17 })
    {
        videobg::SceneRng rng (seed), counting (seed);
        juce::Random juceRandom (seed);
        Lcg lcg { (std::uint64_t) seed };
        for (int i = 0; i < 2000; ++i)
        {
            const float d = rng();
            ASSERT_EQ (d, juceRandom.nextFloat()) << seed << " draw " << i;
            ASSERT_EQ (d, lcg.next()) << seed << " draw " << i;
            ASSERT_GE (d, 0.0f);
            ASSERT_LT (d, 1.0f);
        }
        Lcg lcg2 { (std::uint64_t) seed };
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (counting.below (6), (int) (((std::uint64_t) lcg2.next32() * 6u) >> 32));
    }
}

TEST (VideoScenes, RidgeSpansExactlyItsHeight)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 300.0f, 500.0f);
    for (int seed : { 11, 23, 70, 83, 96, 122 })
        for (float roughness : { 0.5f, 0.52f, 0.55f, 0.9f })
        {
            const auto points = ridgePoints (videobg::fractalRidge (area, 400.0f, 80.0f, seed, roughness));
            ASSERT_EQ (points.size(), 257u);
            float top = 1.0e9f, low = -1.0e9f;
            for (auto p : points)
            {
                top = std::min (top, p.y);
                low = std::max (low, p.y);
            }
            EXPECT_NEAR (low, 400.0f, 1.0e-3f) << seed << " " << roughness;
            EXPECT_NEAR (top, 320.0f, 1.0e-3f) << seed << " " << roughness;
            EXPECT_FLOAT_EQ (points.front().x, -5.0f);   // 5 % of the width beyond each side
            EXPECT_FLOAT_EQ (points.back().x, 325.0f);
        }
}

TEST (VideoScenes, BlurRadiiAndEdges)
{
    // One white pixel in five: three box passes of radius 1 give 37, 56, 65, 56, 37.
    const auto line = [] {
        return videotest::paint (5, 1, [] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.fillRect (2, 0, 1, 1);
        });
    };
    struct Case
    {
        float radius;
        std::vector<int> alpha;
    };
    const Case cases[] = { { 0.49f, { 0, 0, 255, 0, 0 } },     { 0.5f, { 37, 56, 65, 56, 37 } },
                           { 2.0f, { 37, 56, 65, 56, 37 } },   { std::nanf (""), { 0, 0, 255, 0, 0 } },
                           { -3.0f, { 0, 0, 255, 0, 0 } } };
    for (const auto& c : cases)
    {
        auto image = line();
        videobg::blur (image, c.radius);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ ((int) image.getPixelAt (x, 0).getAlpha(), c.alpha[(size_t) x]) << "radius " << c.radius << " x " << x;
    }

    // A 1 x 1 picture and a uniform one stay as they are, whatever the radius.
    for (float radius : { 0.5f, 3.0f, 40.0f, 1.0e7f })
    {
        auto dot = videotest::paint (1, 1, [] (juce::Graphics&) {}, juce::Colour (0xff336699));
        videobg::blur (dot, radius);
        EXPECT_EQ (dot.getPixelAt (0, 0), juce::Colour (0xff336699));
        auto flat = videotest::paint (40, 30, [] (juce::Graphics&) {}, juce::Colour (0xff336699));
        const auto before = flat.createCopy();
        videobg::blur (flat, radius);
        EXPECT_EQ (differingPixels (flat, before), 0) << radius;
    }
    juce::Image none;
    videobg::blur (none, 5.0f);
}

TEST (VideoScenes, BlurMatchesThePlainBoxFilter)
{
    // The sliding sums against three plain box passes each way, with the edge pixels
    // repeated, for radii below, near and beyond the picture's size.
    juce::Random random (11);
    juce::Image noise (juce::Image::ARGB, 37, 23, true, juce::SoftwareImageType());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u).withAlpha ((juce::uint8) random.nextInt (256)));

    for (float radius : { 0.5f, 3.0f, 30.0f, 60.0f, 500.0f })
    {
        const int b = std::max (1, (int) std::lround (0.58 * radius));
        std::vector<std::array<int, 4>> px (37 * 23);
        {
            const juce::Image::BitmapData d (noise, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int c = 0; c < 4; ++c)
                        px[(size_t) (y * 37 + x)][(size_t) c] = d.getPixelPointer (x, y)[c];
        }
        const auto pass = [b] (std::vector<std::array<int, 4>> line) {
            const int n = (int) line.size();
            auto out = line;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;
                    for (int k = i - b; k <= i + b; ++k)
                        sum += line[(size_t) std::clamp (k, 0, n - 1)][(size_t) c];
                    out[(size_t) i][(size_t) c] = sum / (2 * b + 1);
                }
            return out;
        };
        for (int y = 0; y < 23; ++y)
        {
            std::vector<std::array<int, 4>> row (px.begin() + y * 37, px.begin() + y * 37 + 37);
            row = pass (pass (pass (row)));
            std::copy (row.begin(), row.end(), px.begin() + y * 37);
        }
        for (int x = 0; x < 37; ++x)
        {
            std::vector<std::array<int, 4>> column;
            for (int y = 0; y < 23; ++y)
                column.push_back (px[(size_t) (y * 37 + x)]);
            column = pass (pass (pass (column)));
            for (int y = 0; y < 23; ++y)
                px[(size_t) (y * 37 + x)] = column[(size_t) y];
        }

        auto blurred = noise.createCopy();
        videobg::blur (blurred, radius);
        const juce::Image::BitmapData d (blurred, juce::Image::BitmapData::readOnly);
        int wrong = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 4; ++c)
                    wrong += d.getPixelPointer (x, y)[c] != px[(size_t) (y * 37 + x)][(size_t) c] ? 1 : 0;
        EXPECT_EQ (wrong, 0) << "radius " << radius;
    }
}

TEST (VideoScenes, VignetteDarkensOnlyTheCorners)
{
    const auto white = [] (float amount) {
        return videotest::paint (200, 100, [amount] (juce::Graphics& g) { videobg::vignette (g, { 0.0f, 0.0f, 200.0f, 100.0f }, amount); },
                                 juce::Colours::white);
    };
    EXPECT_EQ (differingPixels (white (0.0f), videotest::paint (200, 100, [] (juce::Graphics&) {}, juce::Colours::white)), 0);
    const auto full = white (1.0f);
    EXPECT_EQ (full.getPixelAt (100, 50), juce::Colours::white);
    EXPECT_EQ (full.getPixelAt (130, 60), juce::Colours::white);   // inside 55 % of the half-diagonal
    EXPECT_LT (full.getPixelAt (0, 0).getBrightness(), 0.05f);
    EXPECT_LT (full.getPixelAt (199, 99).getBrightness(), 0.05f);
    EXPECT_GT (white (0.35f).getPixelAt (0, 0).getBrightness(), 0.6f);
}

TEST (VideoScenes, DrawFallsBackAndLeavesTheContextAsItWas)
{
    // Unknown, empty and wrongly cased identifiers get the dark gradient.
    const auto fallback = scene ("", 100, 200, 1.0);
    EXPECT_EQ (differingPixels (scene ("no-such-scene", 100, 200, 1.0), fallback), 0);
    EXPECT_EQ (differingPixels (scene ("Night-Drive", 100, 200, 1.0), fallback), 0);
    EXPECT_GT (differingPixels (scene ("night-drive", 100, 200, 1.0), fallback), 10000);
    // The middle is untouched by the vignette: half-way between 0xff111827 and 0xff030712.
    EXPECT_COLOUR_NEAR (fallback.getPixelAt (50, 100), juce::Colour (0xff0a0f1c));
    EXPECT_LT (fallback.getPixelAt (0, 0).getBrightness(), fallback.getPixelAt (50, 0).getBrightness());

    // The clip stays where it was, and the scene stays inside both the clip and its area.
    const auto clipped = videotest::paint (100, 100, [] (juce::Graphics& g) {
        g.reduceClipRegion (0, 0, 60, 100);
        const auto before = g.getClipBounds();
        videobg::draw ("sea", g, { 20.0f, 10.0f, 70.0f, 60.0f }, 2.0);
        EXPECT_EQ (g.getClipBounds(), before);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 90, 100, 10);   // still clipped to the left 60 pixels
    });
    EXPECT_EQ (clipped.getPixelAt (10, 40).getAlpha(), 0);   // left of the area
    EXPECT_EQ (clipped.getPixelAt (70, 40).getAlpha(), 0);   // outside the clip
    EXPECT_EQ (clipped.getPixelAt (40, 75).getAlpha(), 0);   // below the area
    EXPECT_EQ (clipped.getPixelAt (40, 40).getAlpha(), 255);
    EXPECT_EQ (clipped.getPixelAt (50, 95), juce::Colours::red);
    EXPECT_EQ (clipped.getPixelAt (80, 95).getAlpha(), 0);

    // The resampling quality stays low when it was: a 2 x 2 picture enlarged keeps hard edges.
    juce::Image checker (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
    checker.setPixelAt (0, 0, juce::Colours::white);
    checker.setPixelAt (1, 1, juce::Colours::white);
    const auto enlarged = videotest::paint (40, 40, [&] (juce::Graphics& g) {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        videobg::draw ("fireworks", g, { 0.0f, 0.0f, 10.0f, 10.0f }, 1.0);
        g.drawImageTransformed (checker, juce::AffineTransform::scale (20.0f));
    });
    EXPECT_EQ (enlarged.getPixelAt (19, 10), juce::Colours::white);
    EXPECT_EQ (enlarged.getPixelAt (20, 10).getAlpha(), 0);
}

TEST (VideoScenes, NoAreaOrNoTimePaintsNothing)
{
    const float nan = std::nanf (""), inf = std::numeric_limits<float>::infinity();
    const juce::Rectangle<float> areas[] = { { 0, 0, 0, 50 },   { 0, 0, 50, 0 },   { 0, 0, -10, 50 }, { 0, 0, 50, -1 },
                                             { nan, 0, 50, 50 }, { 0, 0, nan, 50 }, { 0, 0, 50, inf } };
    for (const auto& s : videobg::scenes())
    {
        for (const auto& area : areas)
        {
            const auto image = videotest::paint (50, 50, [&] (juce::Graphics& g) { videobg::draw (s.id, g, area, 1.0); });
            EXPECT_EQ (differingPixels (image, videotest::paint (50, 50, [] (juce::Graphics&) {})), 0) << s.id;
        }
        for (double t : { std::nan (""), std::numeric_limits<double>::infinity() })
            EXPECT_EQ (differingPixels (scene (s.id, 20, 20, t), videotest::paint (20, 20, [] (juce::Graphics&) {})), 0) << s.id;
    }
    // A tiny area far from the origin, where steps vanish in the rounding, still ends.
    const auto far = videotest::paint (10, 10, [] (juce::Graphics& g) {
        for (const auto& s : videobg::scenes())
            videobg::draw (s.id, g, { 3.0e6f, 3.0e6f, 0.01f, 0.01f }, 1.0);
    });
    EXPECT_EQ (far.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (VideoScenes, EveryScenePaintsTheSameFrameEveryTime)
{
    for (const auto& s : videobg::scenes())
    {
        SCOPED_TRACE (s.id);
        const auto first = scene (s.id, 108, 150, 2.0);
        EXPECT_TRUE (videotest::covered (first, 108));
        EXPECT_EQ (differingPixels (scene (s.id, 108, 150, 2.0), first), 0);
        // Frames out of order, and on another thread.
        const auto other = scene (s.id, 108, 150, 0.7);
        EXPECT_GT (differingPixels (other, first), 0) << "the scene moves";
        juce::Image threaded;
        std::thread ([&] { threaded = scene (s.id, 108, 150, 2.0); }).join();
        EXPECT_EQ (differingPixels (threaded, first), 0);
        // An hour in, each moving part has wrapped its own phase.
        const auto late = scene (s.id, 108, 150, 3600.0);
        EXPECT_TRUE (videotest::covered (late, 108));
        EXPECT_GT (differingPixels (late, scene ("", 108, 150, 3600.0)), 5000);
    }
}

TEST (VideoScenes, MovingPartsKeepTheirPeriods)
{
    // At sunset the road's dashes and power poles are all that moves.
    const int w = 270, h = 480;
    const int cx = w / 2, horizon = (int) (0.56f * h);
    const juce::Rectangle<int> roadMiddle (cx - 10, horizon + 70, 20, h - horizon - 70);
    const juce::Rectangle<int> leftSide (0, 0, cx - 28, h);
    const auto drive = [&] (double t) { return scene ("sunset-drive", w, h, t); };
    const auto start = drive (0.0);
    EXPECT_EQ (differingPixels (drive (1.0 / 3.0), start, roadMiddle), 0) << "dashes repeat every 1/3 s";
    EXPECT_GT (differingPixels (drive (0.1), start, roadMiddle), 0);
    EXPECT_EQ (differingPixels (drive (5.0 / 9.0), start, leftSide), 0) << "poles repeat every 5/9 s";
    EXPECT_GT (differingPixels (drive (0.25), start, leftSide), 0);
    EXPECT_EQ (differingPixels (drive (5.0 / 3.0), start), 0) << "both at once";

    // The rice field's waves of wind repeat every 16 / 1.2 s below the horizon.
    const juce::Rectangle<int> field (0, h / 2 + 2, w, h / 2 - 2);
    const auto rice = scene ("rice-field", w, h, 0.0);
    EXPECT_EQ (differingPixels (scene ("rice-field", w, h, 16.0 / 1.2), rice, field), 0);
    EXPECT_GT (differingPixels (scene ("rice-field", w, h, 1.0), rice, field), 0);

    // The shooting star: in the first 0.9 s of every 4.5 s, and another one each time.
    const auto headAt = [&] (int period) {
        videobg::SceneRng rng (31 * period + 5);
        const float x = (0.3f + 0.6f * rng()) * (float) w, y = (0.05f + 0.25f * rng()) * (float) h;
        const float length = 0.35f * (float) std::min (w, h);
        return juce::Point<int> (juce::roundToInt (x - 0.75f * length * 0.8f), juce::roundToInt (y + 0.75f * length * 0.45f));
    };
    const auto first = headAt (0), second = headAt (1);
    const auto sky = [&] (double t) { return scene ("starry-sky", w, h, t); };
    EXPECT_GT (videotest::brightestNear (sky (0.45), first.x, first.y), 600);
    EXPECT_LT (videotest::brightestNear (sky (1.5), first.x, first.y), 400) << "no star after 0.9 s";
    EXPECT_GT (videotest::brightestNear (sky (4.95), second.x, second.y), 600);
    EXPECT_LT (videotest::brightestNear (sky (4.95), first.x, first.y), 400) << "a new star each period";
}

// A prepared scene paints the picture of draw followed by the veil, to within the
// rounding of its layers blended in eight bits: at most a few levels on any channel and
// a fraction of a level on average, for every scene, with and without a veil, at several
// times (the road's moving parts in different places); and painted into a picture's
// pixels, what it paints through juce::Graphics, within the own fills' rounding (the
// figures are printed).
TEST (VideoScenes, PreparedScenePaintsWhatDrawPaints)
{
    constexpr int w = 216, h = 384;
    auto ids = juce::StringArray { "no-such-scene" };
    for (const auto& s : videobg::scenes())
        ids.add (s.id);
    int ownWorst = 0;
    double ownMean = 0.0;
    for (const auto& id : ids)
        for (const float veil : { 0.0f, 0.25f })
        {
            videobg::PreparedScene prepared;
            prepared.prepare (id, w, h, veil);
            for (const double t : { 0.0, 1.3, 47.7 })
            {
                const auto black = juce::Colours::black;
                const auto expected = videotest::paint (w, h, [&] (juce::Graphics& g)
                {
                    videobg::draw (id, g, { 0.0f, 0.0f, (float) w, (float) h }, t);
                    g.setColour (black.withAlpha ((juce::uint8) std::lround (255.0f * veil)));
                    g.fillRect (0, 0, w, h);
                }, black);
                const auto got = videotest::paint (w, h, [&] (juce::Graphics& g) { prepared.draw (g, t); }, black);
                const auto d = videotest::channelDifference (expected, got);
                EXPECT_LE (d.worst, 3) << id << " veil " << veil << " t " << t;
                EXPECT_LT (d.mean, 0.3) << id << " veil " << veil << " t " << t;

                // Into the picture's pixels, the large gradients by the own fills: where
                // several large glows overlap (violet-glow: four over the whole picture),
                // their roundings add up to a few levels at most.
                auto direct = videotest::paint (w, h, [] (juce::Graphics&) {}, black);
                prepared.draw (direct, t);
                const auto own = videotest::channelDifference (got, direct);
                EXPECT_LE (own.worst, 4) << id << " veil " << veil << " t " << t << " into the pixels";
                EXPECT_LT (own.mean, 0.3) << id << " veil " << veil << " t " << t << " into the pixels";
                ownWorst = std::max (ownWorst, own.worst);
                ownMean = std::max (ownMean, own.mean);
            }
        }
    std::printf ("into the pixels against the graphics: at most %d levels, mean at most %.3f\n", ownWorst, ownMean);

    videobg::PreparedScene none;
    none.prepare ("night-drive", 0, 100, 0.0f);
    const auto untouched = videotest::paint (20, 20, [&] (juce::Graphics& g) { none.draw (g, 1.0); });
    EXPECT_EQ (differingPixels (untouched, videotest::paint (20, 20, [] (juce::Graphics&) {})), 0);
}
