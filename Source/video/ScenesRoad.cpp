// The road and countryside scenes: driving down a straight road at night or at sunset,
// a rice field in the wind, a river boat at sunset, and fireflies in a night meadow.
#include "video/SceneDrawing.h"

#include <cmath>
#include <vector>

namespace videobg
{
namespace
{
// Paints road and countryside scenes from the area and the time, each split into layers that a
// caller may paint together or in separate calls. A painter first derives its horizon and scales
// from the area, then paints the chosen layers bottom up, so any subset lines up with the rest.
// The road and the rice field place things by depth: sizes and distances from the horizon go with
// 1 / z, and movement is a change of depth that wraps after one spacing. Scattered trees, grass
// and fireflies come from fixed seeds and so return to the same places in every call.
constexpr float pi = juce::MathConstants<float>::pi;

double fraction (double v) { return v - std::floor (v); }

// Gives a braced list of floats a single type to become; Graphics::fillRect has several rectangle
// overloads.
void fill (juce::Graphics& g, juce::Rectangle<float> r) { g.fillRect (r); }

// A line of tree crowns on the horizon, from 0.02 w left of the area to 0.02 w beyond it:
// two draws a crown (radius, height), each the next one `step` radii on.
struct TreeLine
{
    int seed;
    // The radii are fractions of the shorter side; the other three count in radii of the crown:
    // how far its top rises at least, its full height, and the way to the next one.
    float radius0, radiusRange, lift, tall, step;
};

// Paints with the colour the caller has set. The crowns reach below the horizon, so the ground has
// to be painted afterwards to cut them off level.
void treeLine (juce::Graphics& g, juce::Rectangle<float> area, float horizon, const TreeLine& trees)
{
    const float x = area.getX(), w = area.getWidth(), m = std::min (w, area.getHeight());
    SceneRng rng (trees.seed);
    float X = x - 0.02f * w;
    while (X < x + w + 0.02f * w)
    {
        const float r = (trees.radius0 + trees.radiusRange * rng()) * m;
        const float e = rng();
        fillOval (g, { X - r, horizon - (trees.lift + e) * r, 2.0f * r, trees.tall * r });
        // The steps in use, 1.2 and 1.1 radii, are less than a crown's width of 2, so the crowns
        // overlap. In an area without height the radius is 0 and the loop ends here instead of
        // standing still.
        if (! stepOn (X, trees.step * r))
            break;
    }
}
}

void drive (juce::Graphics& g, juce::Rectangle<float> area, double t, bool night, int layers)
{
    const bool sky = (layers & driveSky) != 0, moving = (layers & driveMoving) != 0, still = (layers & driveStill) != 0,
               haze = (layers & driveTop) != 0;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight(), bottom = y + h;
    const float m = std::min (w, h);
    // U is half the road's width at the bottom edge and gh the height of the ground.
    const float horizon = y + 0.56f * h, cx = x + 0.5f * w, U = 0.62f * w, gh = bottom - horizon;
    // Depth 1 lies on the bottom edge, depth 2 halfway up to the horizon, and lateral -1 and 1 are
    // the sides of the road.
    const Ground ground { cx, horizon, bottom, U };
    const juce::Rectangle<float> skyBand { x, y, w, std::max (0.0f, horizon - y) };

    if (night)
    {
        if (sky)
            vertical (g, skyBand, { { 0.0f, 0xff020617 }, { 0.6f, 0xff131a3d }, { 1.0f, 0xff3a2c5c } });
        if ((layers & driveStars) != 0)
            stars (g, { x, y, w, std::max (0.0f, horizon - 0.05f * h - y) }, 140, 7, t, 0.006f * m);
    }
    // The night's moon belongs to the still layer because the stars are painted between it and the
    // sky. The sunset has no stars, so its sun goes with the sky.
    if (night && still)
    {
        const juce::Point<float> moon { x + 0.8f * w, y + 0.36f * h };
        glow (g, moon, 0.16f * m, juce::Colour (0xffe0e7ff), 0.35f);
        g.setColour (juce::Colour (0xfff8fafc));
        circle (g, moon, 0.035f * m);
        ovalGlow (g, { cx - 0.6f * w, horizon - 0.05f * h, 1.2f * w, 0.1f * h }, juce::Colour (0xfffb923c), 0.35f);
    }
    else if (! night && sky)
    {
        vertical (g, skyBand, { { 0.0f, 0xff26205a }, { 0.38f, 0xff8a2f6b }, { 0.72f, 0xfff0703a }, { 1.0f, 0xffffc985 } });
        // The disc reaches below the horizon; the ridges and the ground of the still layer cover
        // that part.
        const juce::Point<float> sun { cx, horizon - 0.035f * h };
        glow (g, sun, 0.55f * m, juce::Colour (0xffffb36b), 0.55f);
        glow (g, sun, 0.2f * m, juce::Colour (0xfffff1c2), 0.8f);
        g.setColour (juce::Colour (0xfffff6d8));
        circle (g, sun, 0.085f * m);
    }

    if (still)
    {
        const auto farRidge = night ? juce::Colour (0xff1a1838).interpolatedWith (juce::Colour (0xff2d2550), 0.35f)
                                    : juce::Colour (0xff9a4566).interpolatedWith (juce::Colour (0xffd9776a), 0.35f);
        g.setColour (farRidge);
        // Both ridges stand one pixel below the horizon, so that no seam shows where the ground,
        // painted next, begins.
        fillShape (g, fractalRidge (area, horizon + 1.0f, 0.085f * h, 11, 0.55f));
        g.setColour (juce::Colour (night ? 0xff0d0c1f : 0xff5a2347));
        fillShape (g, fractalRidge (area, horizon + 1.0f, 0.045f * h, 23, 0.5f));

        vertical (g, { x, horizon, w, std::max (0.0f, gh) },
                  { { 0.0f, night ? 0xff0d0c1fu : 0xff4a1f38u }, { 1.0f, night ? 0xff050510u : 0xff1f0d1cu } });

        juce::Path road;
        // From the vanishing point to lateral -1 and 1 at depth 1, the same edges the ground plane
        // gives.
        road.addTriangle (cx, horizon, cx + U, bottom, cx - U, bottom);
        g.setGradientFill (juce::ColourGradient (juce::Colour (night ? 0xff2a2740 : 0xff6b4a5a), cx, horizon,
                                                 juce::Colour (night ? 0xff121220 : 0xff2b2028), cx, bottom, false));
        fillShape (g, road);

        if (night)
            ovalGlow (g, { cx - 0.75f * w, horizon + 0.35f * gh, 1.5f * w, 1.3f * gh }, juce::Colour (0xfffde68a), 0.22f);

        g.setColour (juce::Colour (night ? 0xbff1f5f9 : 0xbffff1e6));
        // The edge lines begin at depth 0.98, just under the bottom edge, and end at 400, where
        // only 1/400 of the ground's height separates them from the horizon.
        quadOnGround (g, ground, -0.9f, -0.95f, 0.98f, 400.0f);
        quadOnGround (g, ground, 0.9f, 0.95f, 0.98f, 400.0f);
    }

    if (moving)
    {
        // Centre dashes: 1 depth unit long with gaps of 2, 9 units a second towards us.
        const float q = (float) std::fmod (9.0 * t, 3.0);
        for (int i = 0; i < 60; ++i)
        {
            const float z0 = 0.7f + 3.0f * (float) i - q, z1 = z0 + 1.0f;
            // Depths below 1 are already under the bottom edge. Dropping dashes that end before
            // 0.75, and cutting the others there, also keeps zero and negative depths away from
            // the division in Ground::at.
            if (z1 < 0.75f)
                continue;
            // Full strength up to depth 20, then fading to nothing at 80: a dash at 50 has v =
            // 0.5. The far end of the row is thus invisible.
            const float v = 1.0f - (z0 - 20.0f) / 60.0f;
            g.setColour (withAlpha (0xfbbf24u, v < 0.0f ? 0.0f : 0.95f * std::min (1.0f, v)));
            quadOnGround (g, ground, -0.03f, 0.03f, std::max (z0, 0.75f), z1);
        }

        // Roadside objects, nearest first: lamps at night, power poles at sunset.
        const float p = (float) std::fmod (9.0 * t, 5.0);
        // One list of wire ends for each side of the road, filled at sunset only.
        std::vector<juce::Point<float>> wires[2];
        for (int i = 0; i < 14; ++i)
        {
            // The nearest object starts a cycle at depth 1.6 and falls to -3.4 by its end, which
            // is why small depths are skipped next, before the division by z.
            const float z = 5.0f * (float) i + 1.6f - p;
            if (z < 1.0f)
                continue;
            // u is the length in pixels of one unit of height at this depth. With gh = 440 and z =
            // 2 it is 220: the foot stands 220 below the horizon and the pole is 572 tall.
            const float u = gh / z, yb = horizon + u, top = yb - 2.6f * u, pw = std::max (0.05f * u, 1.0f);
            // The first factor dims far objects from depth 40 on, the second fades near ones out
            // between 3.6 and 1.6. Nothing is left to see when an object is dropped at depth 1 or
            // the cycle wraps.
            const float fade = juce::jlimit (0.0f, 1.0f, 1.0f - (z - 40.0f) / 70.0f) * juce::jlimit (0.0f, 1.0f, (z - 1.6f) / 2.0f);
            for (int side = 0; side < 2; ++side)
            {
                const float sigma = side == 0 ? 1.0f : -1.0f;
                // 1.7 is outside the road's edge at 1. Side 0 is the left, where sigma = 1 makes
                // the lamp arms below point right, towards the road; on the other side they point
                // left.
                const float X = cx - sigma * 1.7f * U / z;
                if (night)
                {
                    const auto pole = withAlpha (0x0b0b16u, fade);
                    g.setColour (pole);
                    fill (g, { X - pw / 2.0f, top, pw, 2.6f * u });
                    line (g, { X, top }, { X + sigma * 0.45f * u, top + 0.05f * u }, 0.8f * pw);
                    // The cap keeps the light of a close lamp, whose u is large, from flooding the
                    // picture.
                    glow (g, { X + sigma * 0.45f * u, top + 0.08f * u }, std::min (0.08f * m, 0.9f * u), juce::Colour (0xfffcd34d), 0.6f * fade);
                    g.setColour (withAlpha (0xfff7d6u, fade));
                    fillOval (g, { X + sigma * 0.45f * u - 0.06f * u, top, 0.12f * u, 0.08f * u });
                }
                else
                {
                    g.setColour (withAlpha (0x22101cu, fade));
                    fill (g, { X - pw / 2.0f, top, pw, 2.6f * u });
                    fill (g, { X - 0.35f * u, top + 0.15f * u, 0.7f * u, std::max (0.035f * u, 1.0f) });
                    // Only poles nearer than the fade limits break the row, at its near end, so
                    // the points kept are neighbours in order of depth and can be joined one to
                    // the next.
                    if (fade > 0.5f)
                        wires[side].push_back ({ X, top + 0.15f * u });
                }
            }
        }

        if (! night)
        {
            g.setColour (juce::Colour (0xb222101c));
            const juce::PathStrokeType plain (std::max (0.0015f * m, 0.8f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            for (const auto& points : wires)
                for (size_t k = 1; k < points.size(); ++k)
                {
                    const auto a = points[k - 1], b = points[k];
                    juce::Path wire;
                    wire.startNewSubPath (a);
                    // The control point hangs 0.12 of the horizontal distance below the lower end;
                    // the curve goes half as deep. Level ends 100 apart give a control point 12
                    // down and a sag of 6.
                    wire.quadraticTo ((a.x + b.x) / 2.0f, std::max (a.y, b.y) + 0.12f * std::abs (a.x - b.x), b.x, b.y);
                    strokeShape (g, wire, plain);
                }
        }
    }

    if (haze)
        ovalGlow (g, { x - 0.2f * w, y - 0.03f * h, 1.4f * w, 0.06f * h }, juce::Colour (night ? 0xff3a2c5c : 0xffffb08a), 0.5f);
}

void riceField (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight(), bottom = y + h;
    const float m = std::min (w, h);
    const float horizon = y + 0.5f * h, gh = bottom - horizon;
    // Here lateral -1 and 1 at depth 1 are the bottom corners of the area.
    const Ground ground { x + 0.5f * w, horizon, bottom, 0.5f * w };

    if ((layers & riceSky) != 0)
    {
        vertical (g, { x, y, w, std::max (0.0f, horizon - y) }, { { 0.0f, 0xff4fa3e0 }, { 0.55f, 0xffa9d8f5 }, { 1.0f, 0xfffdf1c8 } });
        glow (g, { x + 0.78f * w, y + 0.2f * h }, 0.5f * m, juce::Colour (0xfffff7d1), 0.7f);
    }

    if ((layers & riceClouds) != 0)
    {
        // The drift repeats every 1.4 / 0.012, about 117 s. The two offsets differ by 0.7, half of
        // that range, so the clouds stay half a lap apart.
        const float c = (float) std::fmod (0.012 * t, 1.4);
        cloud (g, { x + (std::fmod (c + 0.15f, 1.4f) - 0.2f) * w, y + 0.14f * h }, 0.5f * w, juce::Colours::white, 0.85f, 3);
        cloud (g, { x + (std::fmod (c + 0.85f, 1.4f) - 0.2f) * w, y + 0.27f * h }, 0.35f * w, juce::Colours::white, 0.7f, 9);
    }

    if ((layers & riceGround) != 0)
    {
        g.setColour (juce::Colour (0xff4b6b3a));
        treeLine (g, area, horizon, { 17, 0.012f, 0.022f, 1.0f, 2.2f, 1.2f });
        // A thin strip closes the gaps between the crowns just above the horizon; the field then
        // covers the rest of it.
        g.fillRect (x, horizon - 0.004f * m, w, 0.006f * m);

        vertical (g, { x, horizon, w, std::max (0.0f, gh) }, { { 0.0f, 0xffb5c96a }, { 0.15f, 0xff8fb33f }, { 1.0f, 0xff3f6b12 } });

        g.setColour (juce::Colour (0x472f5410));
        // The rows fan out from the vanishing point far beyond the sides, because the flat outer
        // ones are what fills the field near the horizon. Row 70 has u = 29.4 and leaves the
        // picture about 0.9 / 29.4, or 3 %, of the way down.
        for (int k = -70; k <= 70; ++k)
        {
            const float u = 0.42f * (float) k;
            juce::Path row;
            row.addTriangle (x + 0.5f * w, horizon, x + 0.5f * w + (u - 0.05f) * 0.5f * w / 0.9f, bottom + 4.0f,
                             x + 0.5f * w + (u + 0.05f) * 0.5f * w / 0.9f, bottom + 4.0f);
            fillShape (g, row);
        }
    }

    // Waves of wind running away towards the horizon, one every 16 / 1.2 s per band.
    if ((layers & riceWind) != 0)
        for (int k = 0; k < 4; ++k)
        {
            // Depths run from 1 to 17, and the four bands stay 4 apart.
            const float zb = 1.0f + (float) std::fmod (1.2 * t + 4.0 * k, 16.0);
            const float s = gh / zb;
            // `far` fades a band out between depths 10 and 16, `near` brings it in between 1 and
            // 1.5. Both ends of the cycle are dark, so the wrap from 17 to 1 is not seen.
            const float far = juce::jlimit (0.0f, 1.0f, (16.0f - zb) / 6.0f), near = juce::jlimit (0.0f, 1.0f, 2.0f * (zb - 1.0f));
            // The oval's middle is at 0.55 s + 0.45 s = s below the horizon, the place of depth zb
            // on the ground plane.
            ovalGlow (g, { x - 0.3f * w, horizon + 0.55f * s, 1.6f * w, 0.9f * s }, juce::Colour (0xfff7f3b0), 0.22f * far * near);
        }

    if ((layers & ricePath) != 0)
    {
        g.setColour (juce::Colour (0xd9cdb27a));
        // A strip at the right, from just under the bottom edge at depth 0.95 to close below the
        // horizon.
        quadOnGround (g, ground, 0.9f, 1.25f, 0.95f, 60.0f);
    }
}

void riverBoat (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight(), bottom = y + h;
    const float m = std::min (w, h);
    const float T = (float) t;
    const float bank = y + 0.52f * h, gh = bottom - bank;
    const juce::Point<float> sun { x + 0.62f * w, bank - 0.06f * h };

    // Still: the sky, the sun, the far bank with its palms and the river; moving: the
    // sun's light on the water, the ripples and the boat.
    if ((layers & sceneStep (0)) != 0)
    {
        vertical (g, { x, y, w, std::max (0.0f, bank - y) },
                  { { 0.0f, 0xff2a1b4d }, { 0.45f, 0xff8a2f5c }, { 0.8f, 0xffe8683a }, { 1.0f, 0xffffc27a } });
        glow (g, sun, 0.5f * m, juce::Colour (0xffffa257), 0.5f);
        g.setColour (juce::Colour (0xfffff0c2));
        circle (g, sun, 0.06f * m);

        g.setColour (juce::Colour (0xff3a1630));
        // One pixel below the bank, as are the palms' feet; the river painted at the end of this
        // step covers the join.
        fillShape (g, smoothHills (area, bank + 1.0f, 0.025f * h, 12, 6));

        {
            SceneRng rng (41);
            g.setColour (juce::Colour (0xff2a0f24));
            for (int i = 0; i < 7; ++i)
            {
                // Three draws a palm, for place, height and lean. The fronds take none, so their
                // number can change without moving the palms.
                const float px = x + (0.05f + 0.9f * rng()) * w;
                const float ph = (0.05f + 0.04f * rng()) * h;
                const float lean = (rng() - 0.5f) * 0.4f * ph;
                const juce::Point<float> crown { px + lean, bank + 1.0f - ph };
                juce::Path trunk;
                trunk.startNewSubPath (px, bank + 1.0f);
                // The control point has a fifth of the lean at 0.6 of the height, so the trunk
                // rises nearly upright and bends near the top.
                trunk.quadraticTo (px + 0.2f * lean, bank + 1.0f - 0.6f * ph, crown.x, crown.y);
                strokeShape (g, trunk, juce::PathStrokeType (std::max (0.035f * ph, 1.5f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                for (int j = 0; j < 8; ++j)
                {
                    const float L = (0.35f + 0.08f * (float) (j % 3)) * ph;
                    // Eight fronds 48.6 degrees apart, from -171 to 169 degrees, nearly a full
                    // ring; their lengths repeat in threes.
                    const float a = 0.27f * pi * (float) j - 2.984513f;
                    juce::Path frond;
                    frond.startNewSubPath (crown);
                    // The control point is raised and the tip lowered by 0.35 L, so each frond
                    // arches and then droops, whichever way it points.
                    frond.quadraticTo (crown.x + 0.6f * L * std::cos (a), crown.y + 0.6f * L * std::sin (a) - 0.15f * L,
                                       crown.x + L * std::cos (a), crown.y + 0.55f * L * std::sin (a) + 0.35f * L);
                    strokeShape (g, frond, juce::PathStrokeType (std::max (0.025f * ph, 1.2f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                }
            }
        }

        vertical (g, { x, bank, w, std::max (0.0f, gh) }, { { 0.0f, 0xffd8794a }, { 0.3f, 0xff7a2f52 }, { 1.0f, 0xff1c0f2e } });
    }
    // The light, the ripples and the boat are one step, painted together over the river.
    if ((layers & sceneStep (1)) == 0)
        return;

    for (int k = 0; k < 26; ++k)
    {
        const float u = (float) k / 26.0f;
        // The light patches widen towards the viewer, and each breathes between 0.2 and 1 of its
        // width in a phase of its own.
        const float W = (0.06f + 0.22f * u) * w * (0.6f + 0.4f * std::sin (1.3f * T + 1.9f * (float) k));
        const float V = (0.003f + 0.01f * u) * m;
        // The power crowds the patches near the bank: the middle one, u = 0.5, lies only 0.33 of
        // the way down. They are centred on the sun's x, give or take 0.01 w.
        ovalGlow (g, { sun.x - W / 2.0f + 0.01f * w * std::sin (T + (float) k), bank + std::pow (u, 1.6f) * gh, W, V },
                  juce::Colour (0xffffd9a0), 0.55f * (1.0f - 0.5f * u));
    }

    g.setColour (juce::Colour (0x1fffd2a8));
    for (int k = 0; k < 10; ++k)
    {
        const float ry = bank + (0.1f + 0.09f * (float) k) * gh;
        // The 0.37 k spreads the lines across the width; each takes about 67 s for a crossing.
        const float centre = x + (float) fraction (0.015 * t + 0.37 * k) * w;
        line (g, { centre - 0.08f * w, ry }, { centre + 0.08f * w, ry }, std::max (0.002f * m, 1.0f));
    }

    // The boat crosses in 125 s, rocking on the water, with its reflection.
    const float bp = (float) std::fmod (0.012 * t + 0.3, 1.5);
    // The middle of the boat goes from -0.25 w to 1.25 w. Half its length is 0.17 m, at most 0.17
    // w, so it is out of sight when bp wraps.
    const juce::Point<float> C { x + (bp - 0.25f) * w, bank + 0.42f * gh + 0.006f * m * std::sin (1.4f * T) };
    // Takes back the rotation added below when the function ends, so the caller's graphics state
    // is unchanged.
    juce::Graphics::ScopedSaveState state (g);
    // Must live as long as the rotation does: direct writing takes the coordinates as
    // untransformed and would put the shapes in the wrong place.
    const NoDirectPixels rotated;
    g.addTransform (juce::AffineTransform::rotation (0.03f * std::sin (1.4f * T + 0.6f), C.x, C.y));
    const float L = 0.34f * m;
    juce::Path hull;
    // The lower curve runs from left to right and the upper one back, leaving a slim shell with
    // raised ends.
    hull.startNewSubPath (C.x - 0.5f * L, C.y - 0.05f * L);
    hull.quadraticTo (C.x, C.y + 0.12f * L, C.x + 0.5f * L, C.y - 0.07f * L);
    hull.lineTo (C.x + 0.42f * L, C.y - 0.02f * L);
    hull.quadraticTo (C.x, C.y + 0.03f * L, C.x - 0.44f * L, C.y - 0.01f * L);
    hull.closeSubPath();
    g.setColour (juce::Colour (0xff1a0a1a));
    fillShape (g, hull);
    // The foot of the figure on board; its body, hat and pole are measured from here.
    const juce::Point<float> P { C.x + 0.18f * L, C.y - 0.04f * L };
    g.fillRoundedRectangle (P.x - 0.03f * L, P.y - 0.2f * L, 0.06f * L, 0.2f * L, 0.02f * L);
    juce::Path hat;
    hat.addTriangle (P.x - 0.08f * L, P.y - 0.2f * L, P.x + 0.08f * L, P.y - 0.2f * L, P.x, P.y - 0.29f * L);
    fillShape (g, hat);
    // Swings between 0.25 and 0.75 and moves the lower end of the pole back and forth.
    const float o = 0.5f + 0.25f * std::sin (1.6f * T);
    line (g, { P.x, P.y - 0.13f * L }, { P.x - 0.12f * L - 0.1f * o * L, P.y + 0.12f * L }, std::max (0.015f * L, 1.0f));
    g.setColour (juce::Colour (0x401a0a1a));
    // The mirror turns y into 2 C.y + 0.02 L - y: a point 0.05 L above C.y lands 0.07 L below it.
    // The rotation still applies, so the reflection rocks along with the hull.
    fillShape (g, hull, juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 2.0f * C.y + 0.02f * L));
}

void fireflies (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight(), bottom = y + h;
    const float m = std::min (w, h);
    const float T = (float) t;
    const float horizon = y + 0.56f * h;

    // Bottom up: the sky; its stars; the moon, the tree line and the meadow; the grass and
    // the fireflies. The stars, the grass and the fireflies move.
    if ((layers & sceneStep (0)) != 0)
        vertical (g, { x, y, w, std::max (0.0f, horizon - y) }, { { 0.0f, 0xff030712 }, { 0.7f, 0xff0b1a2e }, { 1.0f, 0xff17302c } });
    if ((layers & sceneStep (1)) != 0)
        stars (g, { x, y, w, std::max (0.0f, horizon - 0.12f * h - y) }, 120, 19, t, 0.005f * m);
    if ((layers & sceneStep (2)) != 0)
    {
        const juce::Point<float> moon { x + 0.24f * w, y + 0.32f * h };
        glow (g, moon, 0.18f * m, juce::Colour (0xffd9f99d), 0.18f);
        g.setColour (juce::Colour (0xfff7fee7));
        circle (g, moon, 0.03f * m);

        g.setColour (juce::Colour (0xff050d0b));
        treeLine (g, area, horizon, { 23, 0.03f, 0.05f, 1.2f, 2.6f, 1.1f });
        // Begins two pixels above the horizon, and is as much taller, to overlap the foot of the
        // sky and the trees.
        vertical (g, { x, horizon - 2.0f, w, std::max (0.0f, bottom - horizon + 2.0f) }, { { 0.0f, 0xff07120f }, { 1.0f, 0xff020605 } });
    }
    if ((layers & sceneStep (3)) == 0)
        return;

    {
        // The grass has a generator of its own, so changing the number of blades leaves the
        // fireflies where they are.
        SceneRng rng (29);
        g.setColour (juce::Colour (0xff0d1f18));
        const float thickness = std::max (0.0025f * m, 1.0f);
        for (int i = 0; i < 160; ++i)
        {
            const float gx = x + rng() * w;
            const float l = (0.03f + 0.07f * rng()) * h;
            const float e = rng();
            // The sway's phase depends on the blade's place, so neighbours move almost together
            // and a wave runs through the grass. The last term is a fixed lean of up to 0.15 l
            // either way.
            const float tipX = gx + 0.12f * l * std::sin (0.01f * gx + 1.1f * T) + (e - 0.5f) * 0.3f * l;
            line (g, { gx, bottom + 2.0f }, { tipX, bottom - l }, thickness);
        }
    }

    SceneRng rng (31);
    for (int i = 0; i < 120; ++i)
    {
        // All seven draws are made up front, which keeps a firefly's values apart from those of
        // the next.
        const float f1 = rng(), f2 = rng(), f3 = rng(), f4 = rng(), f5 = rng(), f6 = rng(), f7 = rng();
        const float k = 0.45f + 0.75f * f1;
        // Different rates for x and y, and 1.3 times the phase in y, give each firefly a wandering
        // path of its own.
        const float phase = 6.28f * f4, a = 0.2f + 0.3f * f5, b = 0.15f + 0.25f * f6;
        const juce::Point<float> q { x + f2 * w + 0.05f * w * std::sin (a * T + phase),
                                     y + (0.4f + 0.55f * f3) * h + 0.03f * h * std::cos (b * T + 1.3f * phase) };
        const float s = std::sin ((0.8f + f7) * T + phase);
        // During the negative half of the sine the light rests at 0.15. Squaring makes the flash
        // short: s = 0.5 gives only 0.36, s = 1 the full 1.
        const float v = 0.15f + 0.85f * std::max (0.0f, s) * std::max (0.0f, s);
        glow (g, q, 0.045f * m * k, juce::Colour (0xffd9f99d), 0.75f * v);
        g.setColour (withAlpha (0xf7fee7u, v));
        // The core is painted over its glow, which is 7.5 times as wide; k scales both alike.
        circle (g, q, 0.006f * m * k);
    }
}
}
