// The music video's own gradient fills against JUCE's fills of the same shapes, and the
// video's frame painted straight into a picture against the frame painted through
// juce::Graphics: within a few levels of rounding (the scenes: VideoScenes.
// PreparedScenePaintsWhatDrawPaints).
#include <gtest/gtest.h>
#include "video/PixelFills.h"
#include "video/ProceduralBackgrounds.h"
#include "video/SceneDrawing.h"
#include "video/VideoFrame.h"
#include "VideoTestKit.h"

#include <cmath>
#include <cstdio>

namespace
{
using videotest::channelDifference;

// A picture painted straight into the pixels by `fill`, over a backdrop with texture, so
// that blending shows.
juce::Image direct (int w, int h, const std::function<void (const videobg::pixels::Target&)>& fill)
{
    auto image = videotest::paint (w, h, [] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xffe0c080), 97.0f, 61.0f, false));
        g.fillAll();
    });
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    fill (videobg::pixels::of (pixels));
    return image;
}

juce::Image throughJuce (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    return videotest::paint (w, h, [&] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xffe0c080), 97.0f, 61.0f, false));
        g.fillAll();
        paint (g);
    });
}
}

// Each own fill against the JUCE fill it stands for: glows whole, cut by the picture's
// edges, squashed and tiny; a vignette reaching the corners; vertical ramps of opaque and
// translucent stops over whole and fractional rows and columns.
TEST (PixelFills, MatchJucesFillsWithinRounding)
{
    constexpr int w = 90, h = 70;
    struct Glow
    {
        const char* what;
        juce::Point<float> centre;
        float rx, ry;
        juce::uint32 colour;
        float strength;
    };
    const Glow glows[] = { { "whole", { 45.3f, 35.7f }, 30.0f, 30.0f, 0xfffff7d1, 0.7f },
                           { "past the edges", { 80.0f, 5.0f }, 60.0f, 60.0f, 0xffa78bfa, 0.55f },
                           { "squashed", { 40.0f, 50.0f }, 50.0f, 6.5f, 0xfff7f3b0, 0.22f },
                           { "small", { 20.5f, 20.5f }, 16.0f, 16.0f, 0xffd9f99d, 0.75f },
                           { "translucent colour", { 30.0f, 30.0f }, 25.0f, 25.0f, 0x80ff4d4d, 1.0f } };
    for (const auto& glow : glows)
    {
        const juce::Rectangle<float> bounds (glow.centre.x - glow.rx, glow.centre.y - glow.ry, 2.0f * glow.rx, 2.0f * glow.ry);
        const auto expected = throughJuce (w, h, [&] (juce::Graphics& g) { videobg::ovalGlow (g, bounds, juce::Colour (glow.colour), glow.strength); });
        const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            // The glow's gradient as glow makes it: the colour's alpha times strength at
            // the centre, times 0.45 strength at 0.35 of the radius, none at the radius.
            const juce::Colour c (glow.colour);
            const auto alpha = [&] (float k) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (k * glow.strength * (float) c.getAlpha())); };
            juce::ColourGradient gradient (c.withAlpha (alpha (1.0f)), glow.centre, c.withAlpha ((juce::uint8) 0),
                                           { glow.centre.x + glow.rx, glow.centre.y }, true);
            gradient.addColour (0.35, c.withAlpha (alpha (0.45f)));
            videobg::pixels::radial (target, glow.centre, glow.rx, glow.ry, gradient, bounds);
        });
        const auto d = channelDifference (expected, got);
        EXPECT_LE (d.worst, 2) << glow.what;
        EXPECT_LT (d.mean, 0.15) << glow.what;
    }

    {
        const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, (float) h);
        const auto expected = throughJuce (w, h, [&] (juce::Graphics& g) { videobg::vignette (g, area, 0.35f); });
        const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            const float radius = std::hypot ((float) w, (float) h) / 2.0f;
            const auto c = area.getCentre();
            juce::ColourGradient gradient (juce::Colour (0x00000000), c, juce::Colour (0x59000000), { c.x + radius, c.y }, true);
            gradient.addColour (0.55, juce::Colour (0x00000000));
            videobg::pixels::radial (target, c, radius, radius, gradient, area);
        });
        const auto d = channelDifference (expected, got);
        EXPECT_LE (d.worst, 2) << "vignette";
        EXPECT_LT (d.mean, 0.15) << "vignette";
    }

    struct Ramp
    {
        const char* what;
        juce::Rectangle<float> area;
        std::vector<std::pair<float, juce::uint32>> stops;
    };
    const Ramp ramps[] = { { "whole picture", { 0.0f, 0.0f, 90.0f, 70.0f }, { { 0.0f, 0xff4fa3e0 }, { 0.55f, 0xffa9d8f5 }, { 1.0f, 0xfffdf1c8 } } },
                           { "fractional rows", { 0.0f, 12.4f, 90.0f, 33.3f }, { { 0.0f, 0xffb59165 }, { 0.25f, 0xffe9c995 }, { 1.0f, 0xfff3dcb0 } } },
                           { "fractional columns", { 10.6f, 5.0f, 40.7f, 50.0f }, { { 0.0f, 0xff1a1530 }, { 1.0f, 0xff07060f } } },
                           { "translucent", { 0.0f, 0.0f, 90.0f, 70.0f }, { { 0.0f, 0x30ffffff }, { 1.0f, 0xc0102030 } } },
                           { "beyond the picture", { -20.0f, 50.0f, 130.0f, 60.0f }, { { 0.0f, 0xff1b2f63 }, { 1.0f, 0xff060d24 } } } };
    for (const auto& ramp : ramps)
    {
        juce::ColourGradient gradient;
        gradient.point1 = ramp.area.getTopLeft();
        gradient.point2 = ramp.area.getBottomLeft();
        for (const auto& [at, colour] : ramp.stops)
            gradient.addColour (at, juce::Colour (colour));
        const auto expected = throughJuce (w, h, [&] (juce::Graphics& g)
        {
            g.setGradientFill (gradient);
            g.fillRect (ramp.area);
        });
        const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            videobg::pixels::vertical (target, ramp.area, videobg::pixels::Table::of (gradient));
        });
        const auto d = channelDifference (expected, got);
        EXPECT_LE (d.worst, 2) << ramp.what;
        EXPECT_LT (d.mean, 0.15) << ramp.what;
    }
}

// A shape filled within its own bounds is g.fillPath's shape pixel for pixel: dots and
// slivers of a pixel or two, a shape cut by the picture's edges or lying outside it, a
// stroke with rounded ends, a ring by the even-odd rule, a turned leaf, a gradient fill,
// and inside a clip of the caller's that cuts the shape.
TEST (PixelFills, FillWithinIsFillPath)
{
    constexpr int w = 90, h = 70;
    const auto oval = [] (float x, float y, float ow, float oh)
    {
        juce::Path p;
        p.addEllipse (x, y, ow, oh);
        return p;
    };
    const auto stroked = [] (juce::Point<float> a, juce::Point<float> b, float thickness)
    {
        juce::Path line, outline;
        line.startNewSubPath (a);
        line.lineTo (b);
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, line);
        return outline;
    };
    auto ring = oval (20.3f, 15.6f, 31.0f, 31.0f);
    ring.addEllipse (22.1f, 17.4f, 27.4f, 27.4f);
    ring.setUsingNonZeroWinding (false);
    juce::Path leaf;
    leaf.startNewSubPath (0.0f, 0.0f);
    leaf.quadraticTo (12.0f, -3.0f, 27.0f, 1.6f);
    leaf.quadraticTo (12.0f, 2.4f, 0.0f, 0.0f);
    leaf.closeSubPath();
    struct Shape
    {
        const char* what;
        juce::Path path;
        juce::AffineTransform transform;
        bool gradient;
        juce::Rectangle<int> clip;
    };
    const Shape shapes[] = { { "dot", oval (40.37f, 30.81f, 3.1f, 3.1f), {}, false, {} },
                             { "sliver", oval (10.2f, 50.5f, 0.7f, 0.3f), {}, false, {} },
                             { "cut by the corner", oval (-6.4f, -5.2f, 20.0f, 16.5f), {}, false, {} },
                             { "cut by the right and bottom", oval (80.6f, 61.3f, 25.0f, 19.0f), {}, false, {} },
                             { "outside", oval (95.0f, 10.0f, 6.0f, 6.0f), {}, false, {} },
                             { "stroke", stroked ({ 60.2f, 5.7f }, { 52.9f, 66.4f }, 1.62f), {}, false, {} },
                             { "ring", ring, {}, false, {} },
                             { "turned leaf", leaf, juce::AffineTransform::rotation (0.83f).translated (31.4f, 22.9f), false, {} },
                             { "gradient", oval (12.5f, 8.25f, 41.0f, 23.0f), {}, true, {} },
                             { "in a clip that cuts it", oval (30.4f, 20.6f, 30.0f, 30.0f), {}, false, { 37, 9, 13, 30 } } };
    for (const auto& shape : shapes)
    {
        const auto fillWith = [&shape] (juce::Graphics& g)
        {
            if (! shape.clip.isEmpty())
                g.reduceClipRegion (shape.clip);
            if (shape.gradient)
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xe0fff3c4), 20.0f, 10.0f, juce::Colour (0x3000ff80), 50.0f, 30.0f, true));
            else
                g.setColour (juce::Colour (0xb2f1f6ff));
        };
        const auto expected = throughJuce (w, h, [&] (juce::Graphics& g)
        {
            fillWith (g);
            g.fillPath (shape.path, shape.transform);
        });
        const auto got = throughJuce (w, h, [&] (juce::Graphics& g)
        {
            fillWith (g);
            videobg::fillWithin (g, shape.path, shape.transform);
        });
        EXPECT_EQ (videotest::differingPixels (expected, got), 0) << shape.what;

        // Filled straight into the pixels where the fill is a plain colour.
        auto straight = throughJuce (w, h, [] (juce::Graphics&) {});
        {
            juce::Graphics g (straight);
            fillWith (g);
            const juce::Image::BitmapData pixels (straight, juce::Image::BitmapData::readWrite);
            const auto target = videobg::pixels::of (pixels);
            videobg::fillWithin (g, shape.path, shape.transform, &target);
        }
        EXPECT_EQ (videotest::differingPixels (expected, straight), 0) << shape.what << " into the pixels";
    }

    // Colours of every opacity over a row of dots and slivers at fractions of a pixel,
    // and a large turned shape: the own fill's pixels are JUCE's.
    for (const juce::uint32 colour : { 0xffffffffu, 0xff0d1f18u, 0x80ff4020u, 0x1fcfe0ffu, 0x02ffffffu })
    {
        const auto shapes = [] (const std::function<void (const juce::Path&, const juce::AffineTransform&)>& fill)
        {
            for (int i = 0; i < 12; ++i)
            {
                juce::Path dot;
                dot.addEllipse (3.0f + 7.13f * (float) i, 4.0f + 0.37f * (float) i, 0.4f + 0.61f * (float) i, 0.3f + 0.45f * (float) i);
                fill (dot, {});
            }
            juce::Path bar;
            bar.addRoundedRectangle (10.3f, 20.7f, 6.1f, 40.9f, 3.05f);
            fill (bar, {});
            juce::Path star;
            star.addStar ({ 0.0f, 0.0f }, 7, 9.0f, 26.0f, 0.2f);
            fill (star, juce::AffineTransform::rotation (0.4f).translated (58.3f, 44.6f));
        };
        const auto expected = throughJuce (w, h, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (colour));
            shapes ([&g] (const juce::Path& p, const juce::AffineTransform& t) { g.fillPath (p, t); });
        });
        const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            shapes ([&] (const juce::Path& p, const juce::AffineTransform& t)
            {
                videobg::pixels::fillPath (target, p, t, juce::Colour (colour).getPixelARGB());
            });
        });
        EXPECT_EQ (videotest::differingPixels (expected, got), 0) << std::hex << colour;
    }
}

// A picture painted at half size and enlarged: a ramp that rises by 4 a half-size pixel
// comes out rising by 2 a pixel, each pixel the ramp's value at its own centre (the edge
// pixels hold the edge's), over pictures of odd and even sizes and a clip inside the
// picture, and nothing outside the clip changes; a large light painted so is the light
// painted at full size to within a level or two.
TEST (PixelFills, AtHalfSizeEnlargesBilinearly)
{
    for (const auto& [w, h] : { std::pair { 40, 30 }, std::pair { 37, 23 } })
        for (const bool clipped : { false, true })
        {
            const juce::Rectangle<int> clip = clipped ? juce::Rectangle<int> (5, 3, w - 12, h - 7) : juce::Rectangle<int> (w, h);
            const auto untouched = direct (w, h, [] (const videobg::pixels::Target&) {});
            const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
            {
                auto inside = target;
                inside.clip = clip;
                videobg::pixels::atHalfSize (inside, [&] (const videobg::pixels::Target& half)
                {
                    EXPECT_EQ (half.clip, juce::Rectangle<int> ((clip.getWidth() + 1) / 2, (clip.getHeight() + 1) / 2));
                    for (int j = 0; j < half.clip.getHeight(); ++j)
                        for (int i = 0; i < half.clip.getWidth(); ++i)
                        {
                            const auto v = (juce::uint32) (4 * i);
                            reinterpret_cast<juce::uint32*> (half.data + j * half.lineStride)[i] = 0xff000000u | (v << 16) | (v << 8) | (juce::uint32) (2 * j);
                        }
                });
            });
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    if (! clip.contains (x, y))
                    {
                        wrong += got.getPixelAt (x, y) != untouched.getPixelAt (x, y);
                        continue;
                    }
                    // Half-size pixel i stands for the point 2i + 1 of the clip, so the
                    // ramps are 2p - 2 across and p - 1 down at the point p: 2u - 1 and
                    // v - 1/2 (rounded up) at the centre of pixel (u, v).
                    const int u = x - clip.getX(), v = y - clip.getY();
                    const int across = std::clamp (2 * u - 1, 0, 4 * ((clip.getWidth() + 1) / 2 - 1));
                    const int down = std::min (v, 2 * ((clip.getHeight() + 1) / 2 - 1));
                    const auto p = got.getPixelAt (x, y);
                    wrong += p.getRed() != across || p.getGreen() != across || p.getBlue() != down || p.getAlpha() != 255;
                }
            EXPECT_EQ (wrong, 0) << w << " x " << h << (clipped ? " clipped" : "");
        }

    // A light of radius 450, larger than the picture, on an opaque ground.
    constexpr int w = 301, h = 263;
    const juce::Colour ground (0xff150f33), light (0xffa78bfa);
    const juce::Point<float> centre (170.3f, 120.8f);
    const auto atFull = direct (w, h, [&] (const videobg::pixels::Target& target)
    {
        videobg::pixels::fill (target, ground);
        videobg::glowInto (target, centre, 450.0f, light, 0.55f, 1.0f);
    });
    const auto atHalf = direct (w, h, [&] (const videobg::pixels::Target& target)
    {
        videobg::pixels::atHalfSize (target, [&] (const videobg::pixels::Target& half)
        {
            videobg::pixels::fill (half, ground);
            videobg::glowInto (half, centre, 450.0f, light, 0.55f, 0.5f);
        });
    });
    const auto d = channelDifference (atFull, atHalf);
    std::printf ("a light at half size against full size: at most %d levels, mean %.3f\n", d.worst, d.mean);
    EXPECT_LE (d.worst, 2);
    EXPECT_LT (d.mean, 0.2);
}

// Laying a layer over is JUCE's drawImageAt exactly, translucent pixels and all; a clip
// keeps the rows outside it untouched; a colour filled over is fillRect's.
TEST (PixelFills, OverIsDrawImageAt)
{
    constexpr int w = 64, h = 48;
    const auto layer = videotest::paint (w, h, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0x80ff8040));
        g.fillEllipse (5.5f, 3.2f, 40.0f, 30.0f);
        g.setColour (juce::Colour (0x20000000));
        g.fillRect (0, 20, w, 20);
    });
    const auto expected = throughJuce (w, h, [&] (juce::Graphics& g) { g.drawImageAt (layer, 0, 0); });
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    const auto got = direct (w, h, [&] (const videobg::pixels::Target& target) { videobg::pixels::over (target, from); });
    EXPECT_EQ (videotest::differingPixels (expected, got), 0);

    const auto untouched = direct (w, h, [] (const videobg::pixels::Target&) {});
    const auto clipped = direct (w, h, [&] (const videobg::pixels::Target& target)
    {
        auto rows = target;
        rows.clip = { 0, 10, w, 15 };
        videobg::pixels::over (rows, from);
    });
    EXPECT_EQ (videotest::differingPixels (clipped, expected, { 0, 10, w, 15 }), 0);
    EXPECT_EQ (videotest::differingPixels (clipped, untouched, { 0, 0, w, 10 }), 0);
    EXPECT_EQ (videotest::differingPixels (clipped, untouched, { 0, 25, w, h - 25 }), 0);

    // Laid by its runs, a layer with clear, opaque and translucent parts (runs ending
    // inside a step of eight, an opaque run beside a translucent one) is the same.
    const auto parts = videotest::paint (w, h, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xff336699));
        g.fillRect (3, 2, 29, 20);
        g.setColour (juce::Colour (0x80ff8040));
        g.fillEllipse (20.5f, 13.2f, 40.0f, 30.0f);
        g.setColour (juce::Colour (0x01000000));
        g.fillRect (61, 40, 1, 1);
    });
    const juce::Image::BitmapData partsPixels (parts, juce::Image::BitmapData::readOnly);
    const auto runs = videobg::pixels::Runs::of (partsPixels);
    const auto partsExpected = throughJuce (w, h, [&] (juce::Graphics& g) { g.drawImageAt (parts, 0, 0); });
    EXPECT_EQ (videotest::differingPixels (partsExpected, direct (w, h, [&] (const videobg::pixels::Target& target)
    {
        videobg::pixels::over (target, partsPixels, runs);
    })), 0);
    const auto partsClipped = direct (w, h, [&] (const videobg::pixels::Target& target)
    {
        auto inside = target;
        inside.clip = { 10, 10, 41, 15 };
        videobg::pixels::over (inside, partsPixels, runs);
    });
    EXPECT_EQ (videotest::differingPixels (partsClipped, partsExpected, { 10, 10, 41, 15 }), 0);
    EXPECT_EQ (videotest::differingPixels (partsClipped, untouched, { 0, 0, w, 10 }), 0);
    EXPECT_EQ (videotest::differingPixels (partsClipped, untouched, { 0, 10, 10, 15 }), 0);
    EXPECT_EQ (videotest::differingPixels (partsClipped, untouched, { 51, 10, w - 51, 15 }), 0);

    // A colour over the clip is fillRect's exactly, translucent or opaque.
    for (const juce::uint32 colour : { 0x40000000u, 0xb3102030u, 0xff405060u })
    {
        const auto filled = throughJuce (w, h, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (colour));
            g.fillRect (0, 10, w, 15);
        });
        const auto own = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            auto rows = target;
            rows.clip = { 0, 10, w, 15 };
            videobg::pixels::fill (rows, juce::Colour (colour));
        });
        EXPECT_EQ (videotest::differingPixels (filled, own), 0) << std::hex << colour;
    }
}

// The own resampling of a zoomed picture against JUCE's drawImageTransformed at high
// quality: a picture of noise with translucent pixels (every rounding shows), zoomed about
// its centre as the slide show zooms and further, at full opacity and faded, over a
// backdrop and over black; opaque pixels within a level, the edge rows and columns too.
// Turns, near-plain moves and pictures that leave part of the clip bare are refused,
// with nothing drawn.
TEST (PixelFills, TransformedIsDrawImageTransformed)
{
    constexpr int w = 90, h = 70;
    juce::Image picture (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Random random (11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                    (juce::uint8) random.nextInt (256), (juce::uint8) (x < 30 ? 255 : random.nextInt (256))));
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    const auto throughGraphics = [&] (juce::Graphics& g, const juce::AffineTransform& transform, int alpha)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity ((float) alpha / 255.0f);
        g.drawImageTransformed (picture, transform);
    };
    for (const float zoom : { 1.003f, 1.04f, 1.0791f, 1.5f })
        for (const int alpha : { 255, 128, 10 })
        {
            const auto transform = juce::AffineTransform::scale (zoom, zoom, w / 2.0f, h / 2.0f);
            const auto expected = throughJuce (w, h, [&] (juce::Graphics& g) { throughGraphics (g, transform, alpha); });
            bool laid = false;
            const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
            {
                laid = videobg::pixels::transformed (target, from, transform, alpha, false);
            });
            EXPECT_TRUE (laid) << zoom << " " << alpha;
            const auto d = channelDifference (expected, got);
            // Opaque pixels differ by a level at most (JUCE rounds once, the own fill across
            // and down); translucent ones by a few where that level turns the blend over.
            EXPECT_LE (d.worst, 3) << zoom << " " << alpha;
            EXPECT_LT (d.mean, 0.3) << zoom << " " << alpha;
            const juce::Rectangle<int> opaque (0, 0, 20, h);
            EXPECT_LE (channelDifference (expected.getClippedImage (opaque), got.getClippedImage (opaque)).worst, 1) << zoom << " " << alpha;

            const auto onBlack = videotest::paint (w, h, [&] (juce::Graphics& g) { throughGraphics (g, transform, alpha); }, juce::Colours::black);
            const auto laidOnBlack = direct (w, h, [&] (const videobg::pixels::Target& target)
            {
                videobg::pixels::transformed (target, from, transform, alpha, true);
            });
            const auto black = channelDifference (onBlack, laidOnBlack);
            EXPECT_LE (black.worst, 3) << zoom << " " << alpha << " on black";
            EXPECT_LT (black.mean, 0.3) << zoom << " " << alpha << " on black";
        }

    const auto untouched = direct (w, h, [] (const videobg::pixels::Target&) {});
    for (const auto& [what, transform] : { std::pair { "turned", juce::AffineTransform::rotation (0.1f, w / 2.0f, h / 2.0f).scaled (1.5f) },
                                           std::pair { "nearly a plain move", juce::AffineTransform::scale (1.001f).translated (-0.3f, 0.0f) },
                                           std::pair { "smaller than the clip", juce::AffineTransform::scale (0.9f, 0.9f, w / 2.0f, h / 2.0f) } })
    {
        bool laid = true;
        const auto got = direct (w, h, [&] (const videobg::pixels::Target& target)
        {
            laid = videobg::pixels::transformed (target, from, transform, 255, true);
        });
        EXPECT_FALSE (laid) << what;
        EXPECT_EQ (videotest::differingPixels (got, untouched), 0) << what;
    }
}

// The video's frame painted into a picture is drawFrame's picture to within the same
// rounding, for a live scene under a darkening, a slide show in its cross-fade (its
// vignette filled straight into the pixels) and an intro fading over the prepared texts;
// a picture of another size is drawFrame's exactly.
TEST (PixelFills, PaintFrameIsDrawFrame)
{
    const auto folder = juce::File::createTempFile ("pixel-fills");
    folder.createDirectory();
    juce::StringArray slides;
    for (int k = 0; k < 2; ++k)
    {
        const auto file = folder.getChildFile ("slide " + juce::String (k) + ".png");
        const auto picture = videotest::paint (120, 200, [k] (juce::Graphics& g)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (k == 0 ? 0xffc04020 : 0xff2040c0), 0.0f, 0.0f,
                                                     juce::Colour (0xfff0e0a0), 120.0f, 200.0f, false));
            g.fillAll();
        });
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
        slides.add (file.getFullPathName());
    }
    video::VideoProject scene;
    scene.title = "Title";
    scene.performer = "Singer";
    scene.scene = "violet-glow";
    scene.dim = 0.2f;
    auto show = scene;
    show.background = video::VideoProject::Background::slideshow;
    show.files = slides;
    show.slowZoom = true;
    // The intro half faded at the time painted: drawn over the prepared texts.
    auto fading = scene;
    fading.intro = "An intro that fades";
    fading.introSeconds = 8.0;

    constexpr int w = 180, h = 320;
    const auto bands = std::vector<float> (48, 0.6f);
    for (const auto& [what, project] : { std::pair { "scene", scene }, std::pair { "slide show", show }, std::pair { "fading intro", fading } })
    {
        video::VideoFrame frame;
        frame.prepare (project, w, h, "Score", 60.0);
        const double t = 7.7;
        const auto drawn = videotest::paint (w, h, [&] (juce::Graphics& g) { frame.drawFrame (g, t, bands.data()); });
        auto painted = videotest::paint (w, h, [] (juce::Graphics&) {});
        frame.paintFrame (painted, t, bands.data());
        const auto d = channelDifference (drawn, painted);
        EXPECT_LE (d.worst, 4) << what;
        EXPECT_LT (d.mean, 0.3) << what;

        auto other = videotest::paint (w / 2, h / 2, [] (juce::Graphics&) {});
        frame.paintFrame (other, t, bands.data());
        const auto reference = videotest::paint (w / 2, h / 2, [&] (juce::Graphics& g) { frame.drawFrame (g, t, bands.data()); });
        EXPECT_EQ (videotest::differingPixels (other, reference), 0) << what;
    }
    folder.deleteRecursively();
}

// Every picture painted into the pixels covers whatever the picture held before (the
// export and the preview reuse their pictures): for every scene, the slide show and a
// still picture, a picture full of an earlier one comes out as a fresh one.
TEST (PixelFills, PaintFrameCoversThePictureBefore)
{
    const auto folder = juce::File::createTempFile ("pixel-fills-cover");
    folder.createDirectory();
    const auto file = folder.getChildFile ("slide.png");
    {
        const auto picture = videotest::paint (60, 100, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0x80ff4020));
            g.fillEllipse (5.0f, 5.0f, 50.0f, 90.0f);
        });
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    std::vector<video::VideoProject> projects;
    for (const auto& scene : videobg::scenes())
    {
        video::VideoProject p;
        p.scene = scene.id;
        p.dim = 0.0f;
        projects.push_back (p);
    }
    video::VideoProject show;
    show.background = video::VideoProject::Background::slideshow;
    show.files = { file.getFullPathName(), file.getFullPathName() };
    projects.push_back (show);
    auto still = show;
    still.background = video::VideoProject::Background::image;
    projects.push_back (still);

    constexpr int w = 90, h = 160;
    const auto bands = std::vector<float> (48, 0.4f);
    for (const auto& project : projects)
        for (const double t : { 3.0, 7.7 })
        {
            video::VideoFrame frame;
            frame.prepare (project, w, h, {}, 60.0);
            auto fresh = videotest::paint (w, h, [] (juce::Graphics&) {}, juce::Colours::black);
            frame.paintFrame (fresh, t, bands.data());
            auto reused = videotest::paint (w, h, [] (juce::Graphics& g)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff00ff), 0.0f, 0.0f, juce::Colour (0x4000ff00), 90.0f, 160.0f, false));
                g.fillAll();
            });
            frame.paintFrame (reused, t, bands.data());
            EXPECT_EQ (videotest::differingPixels (fresh, reused), 0) << project.scene << " " << (int) project.background << " t " << t;
        }
    folder.deleteRecursively();
}

