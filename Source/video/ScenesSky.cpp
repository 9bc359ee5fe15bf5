// Sky, blossom and sea scenes: fireworks over a skyline, falling blossom petals, a
// starry sky with the Milky Way, a moonlit village and a sunny beach.
#include "video/SceneDrawing.h"

#include <cmath>

namespace videobg
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Rectangle<float> centred (juce::Point<float> c, float w, float h) { return { c.x - w / 2.0f, c.y - h / 2.0f, w, h }; }

// Each of red, green and blue two thirds of the way to white.
juce::Colour lightened (juce::Colour c)
{
    // The gap to 255 shrinks to two thirds of itself, so a channel of 0 becomes 255 - 170 = 85 and
    // one of 255 stays as it is. The result cannot leave the range of a byte.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (255 - (int) v) * 2 / 3); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
}

// Nothing is remembered between calls: every position comes from t, the area and seeded draws.
// Each step tests its own bit in layers and seeds its own generator, so leaving a step out does
// not shift the random draws of another. Steps cover what lower ones painted, so their order has
// to stay.
void fireworks (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    // Positions and spans use w and h, while radii and line widths mostly use s, the shorter side,
    // which keeps round things in proportion in wide and tall areas alike.
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;
    const float horizon = y0 + 0.8f * h;

    // Bottom up: the sky; the fireworks; the skyline and the ground; the lights on the
    // ground. The fireworks and their lights move.
    if ((layers & sceneStep (0)) != 0)
        vertical (g, { x0, y0, w, 0.8f * h }, { { 0.0f, 0xff050816 }, { 0.7f, 0xff141a3a }, { 1.0f, 0xff2b1d48 } });

    // The six entries go with rng.below (6) further down; a change in the number of colours has to
    // be made in both places.
    static const juce::uint32 palette[] = { 0xfffde68a, 0xfff472b6, 0xff7dd3fc, 0xff86efac, 0xfffb923c, 0xffc4b5fd };
    for (int k = 0; k < 5 && (layers & sceneStep (1)) != 0; ++k)
    {
        // The five rockets share a 3.2 s cycle and sit 3.2 / 5 = 0.64 s apart, so launches are
        // evenly spread. With t = 4 and k = 2, z is 5.28, cycle is 1 and p is 2.08 / 3.2 = 0.65.
        const double z = t + 0.64 * k;
        const double cycle = std::floor (z / 3.2);
        const float p = (float) (std::fmod (z, 3.2) / 3.2);
        // The seed changes only with the rocket and its cycle, so each frame of one flight draws
        // the same place, colour and radius. The rise and the burst both rely on these first
        // draws, so a draw added before them moves both.
        SceneRng rng ((juce::int64) cycle * 7919 + (juce::int64) k * 104729 + 17);
        const float bx = x0 + (0.15f + 0.7f * rng()) * w;
        const float by = y0 + (0.12f + 0.35f * rng()) * h;
        const juce::Colour colour (palette[rng.below (6)]);
        const float burstRadius = (0.2f + 0.14f * rng()) * s;

        // The first 18% of the cycle, about 0.58 s, is the climb; the rest is the burst.
        if (p < 0.18f)
        {
            const float q = p / 0.18f;
            // The climb slows towards the top: halfway through it the rocket has covered 75% of
            // the height, and at q = 1 it is exactly at by, where the burst opens.
            const float ry = horizon + (by - horizon) * (1.0f - (1.0f - q) * (1.0f - q));
            g.setColour (colour.withAlpha ((juce::uint8) 0xe6));
            circle (g, { bx, ry }, 0.004f * s);
            g.setColour (colour.withAlpha ((juce::uint8) 0x59));
            line (g, { bx, ry }, { bx, ry + 0.06f * s }, std::max (0.002f * s, 1.0f));
            continue;
        }

        const float q = (p - 0.18f) / 0.82f;
        const float fade = std::pow (1.0f - q, 1.6f);
        // The burst opens fast and then nearly stops: at q = 0.5 the sparks are already at 87.5%
        // of their reach. The drop below grows with the square of q, so the sag shows mainly late
        // in the burst.
        const float spread = (1.0f - (1.0f - q) * (1.0f - q) * (1.0f - q)) * burstRadius;
        const float drop = q * q * 0.06f * s;
        if (q < 0.12f)
            glow (g, { bx, by }, 0.9f * burstRadius, colour, 0.35f * (1.0f - q / 0.12f));
        const auto core = lightened (colour);
        // Both draws are taken for every spark in every frame, in the same order, which is what
        // keeps a spark on its own angle and reach while it flies.
        for (int i = 0; i < 70; ++i)
        {
            const float a = 2.0f * pi * (float) i / 70.0f + 0.08f * rng();
            const float r = (0.75f + 0.25f * rng()) * spread;
            const float dx = r * std::cos (a), dy = r * std::sin (a);
            const juce::Point<float> head { bx + dx, by + dy + drop };
            g.setColour (withAlpha (colour, 0.55f * fade));
            // The trail starts at 82% of the spark's reach and 80% of its drop, so it bends
            // slightly downwards as the spark falls. The lower limit on the width keeps it visible
            // in small areas.
            line (g, { bx + 0.82f * dx, by + 0.82f * dy + 0.8f * drop }, head, std::max (0.004f * s, 1.2f));
            // Only every third spark gets a halo, 24 out of 70.
            if (i % 3 == 0)
                glow (g, head, 0.018f * s, colour, 0.35f * fade);
            g.setColour (withAlpha (core, fade));
            circle (g, head, 0.006f * s);
        }
    }

    // The skyline with its lit windows.
    if ((layers & sceneStep (2)) != 0)
    {
        // One generator supplies both the building sizes and the windows. A different window
        // spacing changes how many draws a building uses up, and so alters every building after
        // it.
        SceneRng rng (43);
        const juce::Colour building (0xff070912), window (0x99ffd27a);
        float x = x0 - 0.02f * w;
        while (x < x0 + w)
        {
            const float bw = (0.05f + 0.08f * rng()) * w;
            const float bh = (0.04f + 0.12f * rng()) * h;
            g.setColour (building);
            // The box is a little narrower than its slot, which leaves a gap to the next building,
            // and reaches one unit below the horizon. The ground, painted later in the same step,
            // covers that overlap, so no seam shows.
            g.fillRect (x, horizon - bh, bw - 0.003f * s, bh + 1.0f);
            walk (horizon - bh + 0.012f * s, horizon - 0.01f * s, 0.022f * s, [&] (float wy) {
                walk (x + 0.008f * s, x + bw - 0.016f * s, 0.018f * s, [&] (float u) {
                    // One draw is used for each window place, lit or dark; about 35% come out lit.
                    if (rng() < 0.35f)
                    {
                        g.setColour (window);
                        g.fillRect (u, wy, 0.008f * s, 0.01f * s);
                    }
                });
            });
            // This call is what moves x along, and a false result is a second way out of the loop
            // besides reaching the right edge.
            if (! stepOn (x, bw))
                break;
        }
    }

    if ((layers & sceneStep (2)) != 0)
        vertical (g, { x0, horizon, w, std::max (0.0f, y0 + h - horizon) }, { { 0.0f, 0xff1a1838 }, { 1.0f, 0xff05060d } });

    // Each strip of light sits in the middle of one of 14 equal bands of ground. Its width swings
    // between 0 and 0.4 w, with neighbours one radian apart so that they do not pulse together.
    // The strips follow time only, not the bursts.
    for (int j = 0; j < 14 && (layers & sceneStep (3)) != 0; ++j)
    {
        const float width = (0.2f + 0.2f * std::sin (1.2f * T + (float) j)) * w;
        const juce::Point<float> c { x0 + 0.5f * w, horizon + ((float) j + 0.5f) * (y0 + h - horizon) / 14.0f + 0.003f * s };
        ovalGlow (g, centred (c, width, 0.006f * s), juce::Colour (0xfff9a8d4), 0.12f);
    }
}

void fallingPetals (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;

    // Still: the sky and its soft lights; moving: the swaying branch and the petals.
    if ((layers & sceneStep (0)) != 0)
    {
        vertical (g, area, { { 0.0f, 0xff8ec5e8 }, { 0.5f, 0xffe9c4d6 }, { 1.0f, 0xfff3b6c9 } });
        glow (g, { x0 + 0.75f * w, y0 + 0.25f * h }, 0.7f * s, juce::Colour (0xfffff3e0), 0.5f);
        SceneRng rng (5);
        for (int i = 0; i < 18; ++i)
        {
            const float cx = x0 + rng() * w;
            const float cy = y0 + (0.2f + 0.8f * rng()) * h;
            const float r = (0.08f + 0.12f * rng()) * s;
            glow (g, { cx, cy }, r, juce::Colour (i % 3 == 0 ? 0xffffffff : 0xfff9a8d4), 0.35f);
        }
    }
    if ((layers & sceneStep (1)) == 0)
        return;

    {
        // The saved state confines the sway to this block; the petals further down are placed
        // without the rotation.
        juce::Graphics::ScopedSaveState state (g);
        // This has to be a named object: a temporary would be gone before the rotated drawing
        // starts.
        const NoDirectPixels rotated;
        // The branches swing by at most 0.01 radians, a little over half a degree, about the top
        // left corner, so points far from that corner move most. One swing takes about 10.5 s.
        g.addTransform (juce::AffineTransform::rotation (0.01f * std::sin (0.6f * T), x0, y0));

        juce::Path main, twig, right;
        // This branch starts left of the area and the right one starts beyond its right edge, so
        // their cut ends are out of view.
        main.startNewSubPath (x0 - 0.05f * w, y0 + 0.02f * h);
        main.cubicTo (x0 + 0.25f * w, y0 + 0.06f * h, x0 + 0.45f * w, y0 + 0.02f * h, x0 + 0.75f * w, y0 + 0.12f * h);
        twig.startNewSubPath (x0 + 0.3f * w, y0 + 0.05f * h);
        twig.quadraticTo (x0 + 0.38f * w, y0 + 0.14f * h, x0 + 0.5f * w, y0 + 0.2f * h);
        right.startNewSubPath (x0 + 1.05f * w, y0 + 0.3f * h);
        right.cubicTo (x0 + 0.8f * w, y0 + 0.27f * h, x0 + 0.7f * w, y0 + 0.33f * h, x0 + 0.55f * w, y0 + 0.29f * h);

        g.setColour (juce::Colour (0xff4a2c2a));
        const auto stroke = [&g] (const juce::Path& p, float width) {
            strokeShape (g, p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (main, 0.016f * s);
        stroke (twig, 0.008f * s);
        stroke (right, 0.013f * s);

        // The size v is not the radius: petals of radius 0.32 v centred 0.45 v out give a flower
        // that reaches 0.77 v. Neighbouring petal centres are about 0.53 v apart, less than two
        // radii, so the petals overlap.
        const auto blossom = [&g] (juce::Point<float> p, float v) {
            g.setColour (juce::Colour (0xfff9a8d4));
            for (int k = 0; k < 5; ++k)
            {
                const float a = juce::degreesToRadians (72.0f * (float) k);
                circle (g, p + juce::Point<float> (std::cos (a), std::sin (a)) * (0.45f * v), 0.32f * v);
            }
            g.setColour (juce::Colour (0xffdb2777));
            circle (g, p, 0.14f * v);
        };
        // The fraction is measured along the length of the path, not as a curve parameter. Both
        // calls need the same tolerance, so that the length and the point found on it agree.
        const auto pointOn = [] (const juce::Path& p, float fraction) {
            return p.getPointAlongPath (fraction * p.getLength ({}, 0.6f), {}, 0.6f);
        };

        // Both loops draw from this generator, so changing the number of blossoms in the first
        // also rearranges those in the second. The offsets are drawn in separate statements
        // because C++ does not fix the order in which function arguments are evaluated.
        SceneRng rng (9);
        for (int i = 0; i < 12; ++i)
        {
            const auto at = pointOn (right, 0.1f + 0.9f * rng());
            const float dx = (rng() - 0.5f) * 0.03f * s;
            // Taking off 0.4 instead of 0.5 shifts the blossoms slightly below the branch, as y
            // grows downwards.
            const float dy = (rng() - 0.4f) * 0.03f * s;
            blossom (at + juce::Point<float> (dx, dy), (0.035f + 0.025f * rng()) * s);
        }
        for (int i = 0; i < 22; ++i)
        {
            // The draw comes before the choice of branch, so either choice uses up the same number
            // of draws.
            const float d = rng();
            const auto at = (i % 3 == 0) ? pointOn (twig, d) : pointOn (main, 0.15f + 0.85f * d);
            const float dx = (rng() - 0.5f) * 0.03f * s;
            const float dy = (rng() - 0.3f) * 0.03f * s;
            blossom (at + juce::Point<float> (dx, dy), (0.035f + 0.025f * rng()) * s);
        }
    }

    SceneRng rng (13);
    for (int i = 0; i < 80; ++i)
    {
        // All six values are drawn up front from a fixed seed, so petal i keeps its speed, size
        // and phase from frame to frame. Only t moves it.
        const float d1 = rng(), d2 = rng(), d3 = rng(), d4 = rng(), d5 = rng(), d6 = rng();
        const float p = (0.018f + 0.022f * d2) * s;
        const float phase = 6.28f * d4;
        const float theta = (1.0f + d6) * T + phase;
        // The slow drift wraps round at the width. fmod keeps the sign of its input, so a petal
        // swaying left past the edge goes slightly outside instead of jumping to the other side.
        const float x = x0 + std::fmod (d3 * w + 0.04f * w * std::sin (0.9f * T + phase) + 0.006f * w * T, w);
        // The fall covers 1.1 heights, from 0.05 h above the area to 0.05 h below it, so the jump
        // back to the top happens out of sight. At 0.04 to 0.09 heights a second, one fall takes
        // about 27 down to 12 s. The remainder is taken in double so that a long running time does
        // not make the motion coarse.
        const float y = y0 + ((float) std::fmod ((0.04 + 0.05 * d1) * t + d5, 1.1) - 0.05f) * h;
        // Changing the thickness makes a flat ellipse seem to tumble. It runs from 0.1 p to 0.74
        // p, so an edge-on petal never vanishes.
        const float ph = p * (0.64f * std::abs (std::cos (theta)) + 0.1f);
        juce::Path petal;
        petal.addEllipse (-p / 2.0f, -ph / 2.0f, p, ph);
        g.setColour (juce::Colour (i % 4 == 0 ? 0xe6fbcfe8 : 0xe6f472b6));
        // The ellipse is built around the origin, so it turns about its own centre before being
        // moved into place.
        fillShape (g, petal, juce::AffineTransform::rotation (0.6f * theta).translated (x, y));
    }
}

namespace
{
// The starry sky's moving parts: its twinkling stars and, in the first 0.9 s of every
// 4.5 s, a shooting star, a different one each time.
void twinkles (juce::Graphics& g, juce::Rectangle<float> area, double t, float s)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    stars (g, area, 220, 71, t, 0.006f * s);

    // u runs from 0 to 5 over the 4.5 s, and only values below 1 show the shooting star. At t =
    // 9.45 the remainder is 0.45, so u is 0.5 and the star is halfway; the seed is then 31 * 2 + 5
    // = 67 for the whole flight.
    const double u = std::fmod (t, 4.5) / 0.9;
    if (u < 1.0)
    {
        SceneRng rng ((juce::int64) (31.0 * std::floor (t / 4.5)) + 5);
        const float sx = x0 + (0.3f + 0.6f * rng()) * w;
        const float sy = y0 + (0.05f + 0.25f * rng()) * h;
        const float length = 0.35f * s, uf = (float) u;
        // The head travels down and to the left, and the tail lies behind it along the same slope.
        // The two pairs of factors have to match, or the streak would not point along its path.
        const juce::Point<float> head { sx + 1.5f * uf * length * -0.8f, sy + 1.5f * uf * length * 0.45f };
        const juce::Point<float> tail { head.x + 0.5f * length * 0.8f, head.y + 0.5f * length * -0.45f };
        // The brightness is zero at both ends of the flight, so the streak neither pops up nor
        // cuts off.
        const float a = std::sin (pi * uf);
        g.setGradientFill (juce::ColourGradient (withAlpha (juce::Colours::white, a), head, juce::Colour (0x00ffffff), tail, false));
        line (g, tail, head, std::max (0.004f * s, 1.5f));
        glow (g, head, 0.02f * s, juce::Colours::white, 0.8f * a);
    }
}

// The starry sky's hill and lone tree in front, which stand still.
void hillAndTree (juce::Graphics& g, juce::Rectangle<float> area, float s)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The hill, the trunk and the crown all use this one colour and merge into a single
    // silhouette.
    g.setColour (juce::Colour (0xff020308));
    fillShape (g, smoothHills (area, y0 + h, 0.16f * h, 77, 2));
    const juce::Point<float> base { x0 + 0.72f * w, y0 + 0.88f * h };
    line (g, { base.x, y0 + h }, { base.x + 0.01f * s, base.y - 0.08f * h }, 0.012f * s);
    SceneRng rng (3);
    // The crown is twelve circles scattered around the top of the trunk; the fixed seed gives the
    // same tree in every frame.
    for (int i = 0; i < 12; ++i)
    {
        const float r = (0.03f + 0.03f * rng()) * s;
        const float px = base.x - 0.08f * s + 0.16f * s * rng();
        const float py = base.y - 0.1f * h - 0.06f * h * rng();
        circle (g, { px, py }, r);
    }
}
}

void starrySky (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    // The Milky Way is turned about the centre, so its length is based on the diagonal: in a 1600
    // by 900 area that is about 1836, and the band is about 2203 long, enough to run past the
    // edges at an angle.
    const float cx = x0 + 0.5f * w, cy = y0 + 0.5f * h, diagonal = std::hypot (w, h);

    // Behind: the sky and the Milky Way, which stand still.
    if ((layers & sceneStep (0)) != 0)
    {
        vertical (g, area, { { 0.0f, 0xff02030a }, { 0.6f, 0xff0a1230 }, { 1.0f, 0xff1a1f45 } });

        // The rotation ends with this block, so the twinkling stars and the hill are drawn
        // upright.
        juce::Graphics::ScopedSaveState state (g);
        const NoDirectPixels rotated;
        g.addTransform (juce::AffineTransform::rotation (-0.6f, cx, cy));
        // Seven faint ovals, shifted from -0.03 s to 0.03 s, add up to a band that is brightest
        // along its middle.
        for (int j = 0; j < 7; ++j)
            ovalGlow (g, centred ({ cx, cy + (0.01f * (float) j - 0.03f) * s }, 1.2f * diagonal, 0.18f * s),
                      juce::Colour (j % 2 == 0 ? 0xff9fb4ff : 0xffe9c6ff), 0.08f);
        SceneRng rng (61);
        for (int i = 0; i < 700; ++i)
        {
            const float d1 = rng(), d2 = rng(), d3 = rng(), d4 = rng(), d5 = rng(), d6 = rng();
            g.setColour (withAlpha (0xf1f5ffu, 0.3f + 0.5f * d6));
            // Along the band the stars are spread evenly, but across it the sum of three draws
            // less 1.5 gathers them near the middle, with none further out than 0.27 s.
            circle (g, { cx + (d1 - 0.5f) * 1.2f * diagonal, cy + (d2 + d3 + d4 - 1.5f) * 0.18f * s }, (0.5f + d5) * 0.0016f * s);
        }
    }

    if ((layers & sceneStep (1)) != 0)
        twinkles (g, area, t, s);
    if ((layers & sceneStep (2)) != 0)
        hillAndTree (g, area, s);
}

void moonVillage (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;
    // The sky, hills, reflections and fields are all placed from this line, so moving it moves
    // them together.
    const float water = y0 + 0.62f * h;
    const juce::Point<float> moon { x0 + 0.66f * w, y0 + 0.22f * h };
    const float R = 0.075f * s;

    // Bottom up: the sky; its stars; the moon, the hills and the water; the moon's light
    // on the water; the dikes; the bamboo in front. The stars, the light on the water and
    // the bamboo move.
    if ((layers & sceneStep (0)) != 0)
        vertical (g, { x0, y0, w, water - y0 }, { { 0.0f, 0xff020617 }, { 0.65f, 0xff0e1f4d }, { 1.0f, 0xff27407e } });
    if ((layers & sceneStep (1)) != 0)
        stars (g, { x0, y0, w, water - 0.1f * h - y0 }, 180, 5, t, 0.006f * s);

    const float below = std::max (0.0f, y0 + h - water);
    if ((layers & sceneStep (2)) != 0)
    {
        glow (g, moon, 6.0f * R, juce::Colour (0xff93a8e0), 0.35f);
        glow (g, moon, 2.2f * R, juce::Colour (0xfffef9c3), 0.5f);
        // The centre of the radial gradient sits up and to the left of the moon's own centre,
        // which shades the disc towards the lower right.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffffdf0), moon - juce::Point<float> (0.3f * R, 0.3f * R),
                                                 juce::Colour (0xfff3e6a8), moon + juce::Point<float> (R, R), true));
        circle (g, moon, R);
        g.setColour (juce::Colour (0x2ec9b77a));
        fillOval (g, { moon.x - 0.45f * R, moon.y - 0.2f * R, 0.4f * R, 0.32f * R });
        fillOval (g, { moon.x + 0.1f * R, moon.y + 0.25f * R, 0.3f * R, 0.24f * R });

        g.setColour (juce::Colour (0xff12204a));
        // The taller, lighter hills go first and the lower, darker ones in front. Both reach one
        // unit below the water line, and the water painted next hides that overlap.
        fillShape (g, smoothHills (area, water + 1.0f, 0.07f * h, 31, 3));
        g.setColour (juce::Colour (0xff0a1430));
        fillShape (g, smoothHills (area, water + 1.0f, 0.035f * h, 47, 5));

        vertical (g, { x0, water, w, below }, { { 0.0f, 0xff1b2f63 }, { 1.0f, 0xff060d24 } });
    }
    if ((layers & sceneStep (3)) != 0)
        for (int i = 0; i < 18; ++i)
        {
            const float width = (0.25f + 0.2f * std::sin (1.7f * (float) i + 0.8f * T)) * w;
            const float height = (0.004f + 0.012f * (float) i / 18.0f) * h;
            // The power of 1.8 crowds the strips near the water line: strip 9 of 18 lies only
            // about 29% of the way down. Together with the growing height this gives the
            // reflection depth.
            const float top = water + std::pow ((float) i / 18.0f, 1.8f) * (y0 + h - water);
            ovalGlow (g, { moon.x - width / 2.0f, top, width, height }, juce::Colour (0xfffef3c7), 0.45f);
        }

    const Ground ground { x0 + 0.5f * w, water, y0 + h, 0.5f * w };
    struct Dike
    {
        float x1, x2, z1, z2;
    };
    // In each pair the first entry is the dike and the second a narrow strip along its left side.
    // The strip lies inside the dike, so it has to be painted second.
    const Dike longDikes[3][2] = { { { -3.2f, -3.13f, 0.9f, 80.0f }, { -3.2f, -3.185f, 0.9f, 80.0f } },
                                   { { -0.7f, -0.63f, 0.9f, 80.0f }, { -0.7f, -0.685f, 0.9f, 80.0f } },
                                   { { 2.1f, 2.17f, 0.9f, 80.0f }, { 2.1f, 2.115f, 0.9f, 80.0f } } };
    // Depths grow in proportion to z: a dike is 1.2% of its z thick, as in 9.0 to 9.108, and the
    // lighter strip goes on from there to 1.5%.
    const Dike crossDikes[4][2] = { { { -40.0f, 40.0f, 2.2f, 2.2264f }, { -40.0f, 40.0f, 2.2264f, 2.233f } },
                                    { { -40.0f, 40.0f, 4.5f, 4.554f }, { -40.0f, 40.0f, 4.554f, 4.5675f } },
                                    { { -40.0f, 40.0f, 9.0f, 9.108f }, { -40.0f, 40.0f, 9.108f, 9.135f } },
                                    { { -40.0f, 40.0f, 18.0f, 18.216f }, { -40.0f, 40.0f, 18.216f, 18.27f } } };
    const auto dike = [&] (const Dike (&pair)[2], juce::uint32 edge) {
        g.setColour (juce::Colour (0xd90a1430));
        quadOnGround (g, ground, pair[0].x1, pair[0].x2, pair[0].z1, pair[0].z2);
        g.setColour (juce::Colour (edge));
        quadOnGround (g, ground, pair[1].x1, pair[1].x2, pair[1].z1, pair[1].z2);
    };
    if ((layers & sceneStep (4)) != 0)
    {
        for (const auto& pair : longDikes)
            dike (pair, 0x406b7fb8);
        for (const auto& pair : crossDikes)
            dike (pair, 0x386b7fb8);
    }
    if ((layers & sceneStep (5)) == 0)
        return;

    g.setColour (juce::Colour (0xff030716));
    // Each further stalk stands more to the right, leans more, ends lower and is thinner. The
    // width falls by 0.0022 s a stalk, so a stalk with j = 10 would get a negative one.
    for (int j = 0; j < 6; ++j)
    {
        const float bx = x0 - 0.02f * w + 0.03f * w * (float) j;
        // The sway is part of the lean, so the whole curve is rebuilt for each frame, and the
        // joints and leaves, placed by length along it, move with the stalk.
        const float lean = (0.1f + 0.05f * (float) j) * w + 0.012f * w * std::sin (0.7f * (float) j + 0.9f * T);
        const juce::Point<float> top { bx + lean, y0 + (0.04f + 0.05f * (float) j) * h };
        juce::Path stalk;
        stalk.startNewSubPath (bx, y0 + h + 2.0f);
        stalk.quadraticTo (bx + 0.15f * lean, (y0 + h + top.y) / 2.0f, top.x, top.y);
        const float k = (0.02f - 0.0022f * (float) j) * s;
        strokeShape (g, stalk, juce::PathStrokeType (k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const float length = stalk.getLength ({}, 0.6f);
        walk (0.08f * length, 0.95f * length, 0.09f * s, [&] (float at) {
            const auto p = stalk.getPointAlongPath (at, {}, 0.6f);
            fillOval (g, { p.x - 0.8f * k, p.y - 0.25f * k, 1.6f * k, 0.5f * k });
        });

        SceneRng rng (100 + j);
        for (int n = 0; n < 34; ++n)
        {
            // The square root favours the upper part: a draw of 0.25 gives 0.45 + 0.55 * 0.5 =
            // 72.5% of the length. No leaf grows below 45%.
            const auto p = stalk.getPointAlongPath ((0.45f + 0.55f * std::sqrt (rng())) * length, {}, 0.6f);
            const float q = (0.06f + 0.05f * rng()) * s;
            const float angle = (0.15f + 1.3f * rng()) + 0.08f * std::sin (1.7f * T + (float) n);
            juce::Path leaf;
            // The leaf starts at the origin, so the rotation pivots it on the point where it meets
            // the stalk.
            leaf.startNewSubPath (0.0f, 0.0f);
            leaf.quadraticTo (0.45f * q, -0.11f * q, q, 0.06f * q);
            leaf.quadraticTo (0.45f * q, 0.09f * q, 0.0f, 0.0f);
            leaf.closeSubPath();
            fillShape (g, leaf, juce::AffineTransform::rotation (angle).translated (p));
        }
    }
}

void sea (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;
    const float horizon = y0 + 0.47f * h, shore = y0 + 0.8f * h, bottom = y0 + h;
    const juce::Point<float> sun { x0 + 0.7f * w, y0 + 0.24f * h };

    // Bottom up: the sky, the sun, the cloud and the sea; the glints and the waves; the
    // sand; the wash; the haze on the horizon. The glints, waves and wash move.
    if ((layers & sceneStep (0)) != 0)
    {
        vertical (g, { x0, y0, w, 0.47f * h }, { { 0.0f, 0xff1d8fd6 }, { 0.6f, 0xff8fd0f2 }, { 1.0f, 0xfff6e7c1 } });
        glow (g, sun, 0.45f * s, juce::Colour (0xfffff7d6), 0.75f);
        g.setColour (juce::Colour (0xfffffdf2));
        circle (g, sun, 0.045f * s);
        cloud (g, { x0 + 0.25f * w, y0 + 0.33f * h }, 0.45f * w, juce::Colours::white, 0.55f, 4);
        // The sea reaches down to 0.85 h, beyond the shore at 0.8 h; the sand has to be painted
        // afterwards to cover the rest.
        vertical (g, { x0, horizon, w, 0.38f * h }, { { 0.0f, 0xff4aa6c4 }, { 0.12f, 0xff1b7fa6 }, { 1.0f, 0xff0d5f86 } });
    }

    // Glints of the sun on the water; a try below the shore takes one draw only.
    if ((layers & sceneStep (1)) != 0)
    {
        SceneRng rng (8);
        for (int i = 0; i < 160; ++i)
        {
            const float d = rng();
            // Depth turns into height on screen by dividing by z: z = 1 is the bottom edge, z = 2
            // is halfway to the horizon, and larger values close in on it. Squaring the draw
            // favours near glints. A glint needs z of at least about 1.61 to lie above the shore.
            const float z = 1.3f + 40.0f * d * d;
            const float p = (bottom - horizon) / z;
            const float y = horizon + p;
            if (y > shore)
                continue;
            const float spread = 0.6f + 1.4f * rng(), offset = rng() - 0.5f, size = 0.2f + 0.4f * rng(), rate = 2.0f + 3.0f * rng();
            const float gw = size * p;
            const float x = sun.x + spread * offset * 0.5f * w / z;
            g.setColour (withAlpha (0xfffbe8u, 0.75f * (0.5f + 0.5f * std::sin (rate * T + (float) i))));
            fillOval (g, { x - gw / 2.0f, y, gw, std::max (0.12f * gw, 1.0f) });
        }
    }

    for (int j = 0; j < 9 && (layers & sceneStep (1)) != 0; ++j)
    {
        // Nine waves 2.5 apart exactly fill the loop of 22.5, so the spacing stays even when one
        // wraps. The remainder shrinks with time, which brings the waves nearer. For j = 0 and t =
        // 5 it is -4.5, which becomes 18.
        double r = std::fmod (2.5 * j - 0.9 * t, 22.5);
        if (r < 0.0)
            r += 22.5;
        // Adding 22.5 to a tiny negative remainder can round to 22.5 itself, which belongs to the
        // start of the loop.
        if (r >= 22.5)
            r = 0.0;
        const float z = 1.0f + (float) r;
        const float p = (bottom - horizon) / z;
        const float y = horizon + p;
        if (y > shore - 2.0f)
            continue;
        juce::Path wave;
        wave.startNewSubPath (x0, y);
        for (int k = 0; k <= 24; ++k)
        {
            const float m = (float) k * w / 24.0f;
            wave.lineTo (x0 + m, y + 0.05f * p * std::sin (9.0f * m / w + (float) j));
        }
        // Waves are invisible from z = 22 on and reach full strength at z = 14. A wave that wraps
        // leaves below the shore, where it is skipped, and comes back at about z = 23.5 fully
        // transparent, so the jump is not seen.
        g.setColour (withAlpha (0xe0f7ffu, 0.18f * juce::jlimit (0.0f, 1.0f, (22.0f - z) / 8.0f)));
        strokeShape (g, wave, juce::PathStrokeType (std::max (0.03f * p, 1.0f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if ((layers & sceneStep (2)) != 0)
        vertical (g, { x0, y0 + 0.795f * h, w, 0.205f * h }, { { 0.0f, 0xffb59165 }, { 0.25f, 0xffe9c995 }, { 1.0f, 0xfff3dcb0 } });

    if ((layers & sceneStep (3)) != 0)
    {
        const float edge = shore + (float) (0.012 * h * std::sin (0.9 * t));
        juce::Path wash;
        wash.startNewSubPath (x0, edge);
        // Points are w / 32 apart, and the loop normally ends at the break: with w = 640 the last
        // point is at 640, since 660 is past 641. With a width of 0, m never grows and the limit
        // on k is what ends the loop.
        for (int k = 0; k <= 100000; ++k)
        {
            const float m = (float) k * w / 32.0f;
            if (m > w + 1.0f)
                break;
            wash.lineTo (x0 + m, edge + 0.008f * h * std::sin (7.0f * m / w + 0.6f * T));
        }
        // The top of the wash lies just above the sand's upper edge, so it hides the join with the
        // sea. The swing of 0.012 h and the ripple of 0.008 h lift the lower edge to 0.78 h at
        // most, so the outline does not cross itself.
        wash.lineTo (x0 + w, y0 + 0.78f * h);
        wash.lineTo (x0, y0 + 0.78f * h);
        wash.closeSubPath();
        // The gradient ends at the moving edge, so the pale foam travels with the water.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a8fb5), x0, y0 + 0.78f * h, juce::Colour (0xfff8fdff), x0, edge, false));
        fillShape (g, wash);
    }

    // The haze comes last and is wider than the area, so it softens the line between sky and sea
    // across the full width.
    if ((layers & sceneStep (4)) != 0)
        ovalGlow (g, centred ({ x0 + 0.5f * w, horizon }, 1.4f * w, 0.024f * h), juce::Colour (0xfffff3d6), 0.45f);
}
}
