// Land, city and water scenes: hills at sunset, a mountain pass, the city at night (dry
// or in the rain), rain on a window, a lotus pond and drifting violet lights.
#include "video/SceneDrawing.h"

#include <cmath>

namespace videobg
{
namespace
{
// Paints whole pictures from the area and the time t alone, back to front, so that what is nearer
// covers what is farther. Scattered shapes come from a SceneRng built with a fixed seed inside the
// call, which brings the same draws back each time; the terms in t are what moves. The number and
// order of the draws are therefore part of the picture: an added or skipped draw changes the
// shapes after it. The city and the lotus pond also take a layer mask and may be painted over
// several calls, while the other scenes are painted in one go.
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::Rectangle<float> centred (juce::Point<float> c, float w, float h) { return { c.x - w / 2.0f, c.y - h / 2.0f, w, h }; }

// Rounds down rather than towards zero, so negative values wrap into 0..1 as well: -0.3 gives 0.7.
// The city's leftward lights rely on this once their position falls below zero.
double fraction (double v) { return v - std::floor (v); }

// Falling rain: five draws a streak (speed, length, x, phase, alpha); each streak falls
// (speed0 + 0.6 d1) heights a second and wraps below the area.
struct Rain
{
    int count;
    // In area heights a second; a double because it is multiplied by the time, which keeps
    // growing.
    double speed0;
    // The lengths are fractions of the area's height, the slant is the sideways shift per unit of
    // length, and the thickness is a fraction of the shorter side.
    float length0, lengthRange, slant, thickness;
    juce::uint32 rgb;
    float alpha0, alphaRange;
};

// The seed is the same for every caller, so two kinds of rain differ through their Rain values,
// not through the draws.
void rainStreaks (juce::Graphics& g, juce::Rectangle<float> area, double t, const Rain& rain)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    SceneRng rng (5);
    for (int i = 0; i < rain.count; ++i)
    {
        // Five separate declarators fix the order of the draws; as arguments of one call their
        // order would be open.
        const float d1 = rng(), d2 = rng(), d3 = rng(), d4 = rng(), d5 = rng();
        const float n = (rain.length0 + rain.lengthRange * d2) * h;
        const float x = x0 + d3 * w;
        // The wrap is over h + n, not h. With h = 1000 and n = 50 the lower end y runs from 0 to
        // 1050: the streak starts wholly above the area and ends wholly below it, so its jump back
        // is not seen. The remainder is taken in double before the result becomes a float.
        const float y = y0 + (float) std::fmod ((rain.speed0 + 0.6 * d1) * h * t + d4 * h, (double) (h + n));
        g.setColour (withAlpha (rain.rgb, rain.alpha0 + rain.alphaRange * d5));
        line (g, { x, y - n }, { x - rain.slant * n, y }, std::max (rain.thickness * s, 0.8f));
    }
}
}

void sunsetHills (juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    // The single-precision time serves the sines; the birds' drift below takes its remainder from
    // the double t.
    const float T = (float) t;
    const float horizon = y0 + 0.6f * h;
    const juce::Point<float> sun { x0 + 0.5f * w, horizon - 0.01f * h };

    // The last colour begins at 0.6, the height of the horizon above; the two belong together.
    vertical (g, area, { { 0.0f, 0xff1c1747 }, { 0.3f, 0xff6b2766 }, { 0.5f, 0xffd4513f }, { 0.6f, 0xffffb35c }, { 1.0f, 0xffffb35c } });
    glow (g, sun, 0.7f * s, juce::Colour (0xffff9a4a), 0.5f);
    glow (g, sun, 0.25f * s, juce::Colour (0xffffe7a3), 0.85f);
    g.setColour (juce::Colour (0xfffff3c4));
    circle (g, sun, 0.12f * s);

    for (int i = 0; i < 5; ++i)
    {
        const float e = 0.25f * (float) i;
        // Squaring e widens the gaps towards the viewer: the bases lie at 0.02, 0.076, 0.245,
        // 0.526 and 0.92 of the way from the horizon to the bottom.
        const float base = horizon + (0.02f + 0.9f * e * e) * (y0 + h - horizon);
        // A fixed base tone, darkened by 25 % on the farthest hills and by 100 % on the nearest,
        // which thus has exactly the last colour.
        const auto colour = juce::Colour (0xffb5536b).interpolatedWith (juce::Colour (0xffe07a6a), 0.4f)
                                .interpolatedWith (juce::Colour (0xff220a24), juce::jlimit (0.0f, 1.0f, 0.25f + 0.75f * e));
        g.setColour (colour);
        // Each range has its own seed (61, 68, 75, 82, 89), so the outlines differ; the crests
        // number 2, 2, 3, 3 and 4.
        fillShape (g, smoothHills (area, base, (0.06f + 0.05f * e) * h, 7 * i + 61, i / 2 + 2));
        // The mist lies over its own hills and under the next ones, which are painted later. The
        // nearest range needs none: its strength 1 - e would be 0.
        if (i < 4)
            ovalGlow (g, centred ({ x0 + 0.5f * w + 0.06f * w * std::sin (0.07f * T + (float) i), base + 0.015f * h }, 1.5f * w, 0.05f * h),
                      juce::Colour (0xffffb38a), 0.18f * (1.0f - e));
    }

    SceneRng rng (2);
    g.setColour (juce::Colour (0xcc2a0f2b));
    for (int j = 0; j < 5; ++j)
    {
        const float d1 = rng(), d2 = rng(), d3 = rng(), d4 = rng();
        // The remainder runs over 1.4 widths and is moved back by 0.2, so a bird travels from -0.2
        // w to 1.2 w and wraps outside the area. A crossing takes 78 to 117 s depending on d1.
        const float x = x0 + ((float) std::fmod ((0.012 + 0.006 * d1) * t + 0.2 + 0.5 * d2, 1.4) - 0.2f) * w;
        const float y = y0 + (0.22f + 0.15f * d3) * h + 0.006f * h * std::sin (0.8f * T + (float) j);
        const float b = (0.018f + 0.012f * d4) * s;
        // The wing beat, at 5 to 9 radians a second so that no two birds beat together. The wing
        // tips follow it at half the swing of the control points, which makes the wings bend.
        const float k = 0.55f * std::sin ((float) (j + 5) * T);
        juce::Path bird;
        bird.startNewSubPath (x - b, y - (0.3f + 0.5f * k) * b);
        bird.quadraticTo (x - b / 2.0f, y - (0.55f + k) * b, x, y);
        bird.quadraticTo (x + b / 2.0f, y - (0.55f + k) * b, x + b, y - (0.3f + 0.5f * k) * b);
        strokeShape (g, bird, juce::PathStrokeType (std::max (0.12f * b, 1.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void mountainPass (juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);

    vertical (g, area, { { 0.0f, 0xff3b82d8 }, { 0.45f, 0xffa7cdf2 }, { 0.7f, 0xffe6f1fb }, { 1.0f, 0xffe6f1fb } });
    glow (g, { x0 + 0.25f * w, y0 + 0.15f * h }, 0.45f * s, juce::Colours::white, 0.6f);
    // The first remainder is taken in double to keep slow drift smooth at large t; the second
    // wraps again after the starting offset is added. At t = 0 the cloud is at 0.4 w, and at t =
    // 80 it goes from 1.2 w back to -0.2 w.
    const float drift = std::fmod ((float) std::fmod (0.01 * t, 1.4) + 0.6f, 1.4f) - 0.2f;
    cloud (g, { x0 + drift * w, y0 + 0.12f * h }, 0.45f * w, juce::Colours::white, 0.8f, 6);

    for (int i = 0; i < 5; ++i)
    {
        const float e = 0.25f * (float) i;
        // Two mixes: first from the far to the near tone, then towards a pale haze that makes up
        // 35 % of the farthest ridge and nothing of the nearest.
        const auto colour = juce::Colour (0xff8aa3bf).interpolatedWith (juce::Colour (0xff1b2a3a), std::min (1.0f, e))
                                .interpolatedWith (juce::Colour (0xffc3d6ea), 0.35f * (1.0f - e));
        // The bases lie at 0.5, 0.63, 0.76, 0.89 and 1.02 h. The last is below the area, so only
        // the upper part of that ridge shows.
        const float base = y0 + (0.5f + 0.13f * (float) i) * h;
        g.setColour (colour);
        fillShape (g, fractalRidge (area, base, (0.2f - 0.025f * (float) i) * h, 13 * i + 70, 0.52f));
        // The fog sways by 0.05 w either way. At 1.6 w wide it still reaches past both sides, so
        // its ends do not come into view.
        const float fogX = x0 + 0.5f * w + (float) (0.05 * w * std::sin (0.05 * t + i));
        ovalGlow (g, centred ({ fogX, base + 0.015f * h }, 1.6f * w, 0.07f * h), juce::Colours::white, 0.35f * (1.0f - 0.6f * e));
    }

    SceneRng rng (91);
    g.setColour (juce::Colour (0xff0d1a22));
    for (int j = 0; j < 9; ++j)
    {
        // Five pines from the left edge inwards, to 0.26 w, and four from the right edge, to 0.76
        // w; the middle stays open.
        const float x = j < 5 ? x0 + (0.02f + 0.06f * (float) j) * w : x0 + w - (0.03f + 0.07f * (float) (j - 5)) * w;
        // Just below the area, so that the trunks run out of the picture.
        const float foot = y0 + 1.01f * h;
        const float p = (0.14f + 0.08f * rng()) * h;
        const float c = 0.32f * p;
        juce::Path pine;
        // Four tiers from the bottom up, each a triangle c high. With p = 100 and c = 32 the first
        // stands 25 above the foot and ends at 57, past the base of the second at 50, so the tiers
        // overlap; the top reaches 132.
        for (auto [level, half] : { std::pair { 0.25f, 0.5f }, { 0.5f, 0.4f }, { 0.75f, 0.3f }, { 1.0f, 0.2f } })
        {
            const float l = foot - level * p, q = half * c;
            pine.addTriangle (x - q, l, x + q, l, x, l - c);
        }
        pine.addRectangle (x - 0.05f * c, foot - 0.25f * p, 0.1f * c, 0.25f * p);
        fillShape (g, pine);
    }
}

namespace
{
// A row of buildings: `still` paints the bodies, masts and steady windows, `moving` the
// masts' blinking lights and the flickering windows (each lies apart from the parts of
// later buildings, so the two may be painted one after the other).
void buildingRow (juce::Graphics& g, juce::Rectangle<float> area, double t, float street, int seed, float lowest, float highest,
                  juce::Colour colour, float brightness, float widthScale, bool still, bool moving)
{
    const float x0 = area.getX(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;
    // The still and the moving pass walk the same row from the same seed. Each draw must therefore
    // be made in both, outside the tests of `still` and `moving`, or lights and windows would part
    // from their buildings.
    SceneRng rng (seed);
    float x = x0 - 0.02f * w;
    while (x < x0 + w)
    {
        const float bw = (0.07f + 0.11f * rng()) * w * widthScale;
        const float bh = (lowest + (highest - lowest) * rng()) * h;
        const float y = street - bh;
        // Set again for each building, because the windows of the one before have changed the
        // colour.
        g.setColour (colour);
        // The narrower body leaves a thin gap before the next building; the extra pixel runs under
        // the street, which is painted later.
        if (still)
            g.fillRect (x, y, bw - 0.004f * s, bh + 1.0f);
        if (rng() < 0.3f)
        {
            if (still)
                g.fillRect (x + 0.45f * bw, y - 0.03f * h, std::max (0.003f * s, 1.0f), 0.03f * h);
            // The mast's x in the phase keeps the lights from blinking in step. The strength
            // swings between 0 and 1.
            if (moving)
                glow (g, { x + 0.45f * bw, y - 0.03f * h }, 0.012f * s, juce::Colour (0xffff4d4d), 0.5f + 0.5f * std::sin (2.0f * T + x));
        }
        const float ww = 0.012f * s * widthScale, wh = 0.016f * s * widthScale;
        // The same limits as the two walks: a building with no room for a window gets none and
        // takes no draws for them. With s = 1000 and a scale of 1, windows of 12 by 16 stand 21.6
        // apart across and 30.4 apart down.
        if (y + wh < street - 1.5f * wh && x + 0.8f * ww < x + bw - 1.6f * ww)
            walk (y + wh, street - 1.5f * wh, 1.9f * wh, [&] (float wy) {
                walk (x + 0.8f * ww, x + bw - 1.6f * ww, 1.8f * ww, [&] (float wx) {
                    // A dark window takes this one draw, a lit one three more. All of them come
                    // before the choice of pass below.
                    if (! (rng() < 0.42f))
                        return;
                    const juce::uint32 rgb = rng() < 0.7f ? 0xffd27au : 0xbfe3ffu;
                    const bool flickers = rng() < 0.04f;
                    // A flickering window swings between 0.2 and 1 of its brightness.
                    const float factor = flickers ? 0.6f + 0.4f * std::sin (3.0f * T + wx) : 1.0f;
                    const float alpha = (0.55f + 0.45f * rng()) * brightness * factor;
                    if (flickers ? moving : still)
                    {
                        g.setColour (withAlpha (rgb, alpha));
                        g.fillRect (wx, wy, ww, wh);
                    }
                });
            });
        // Without this stop, a width lost in the rounding of x would repeat the same building
        // forever.
        if (! stepOn (x, bw))
            break;
    }
}
}

// The layers may come in separate calls, so each step works from the values computed here and from
// nothing an earlier step has left behind.
void city (juce::Graphics& g, juce::Rectangle<float> area, double t, bool rain, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float street = y0 + 0.78f * h;
    const float below = y0 + h - street;
    const auto step = [layers] (int k) { return (layers & sceneStep (k)) != 0; };

    if (step (0))
        vertical (g, { x0, y0, w, 0.78f * h }, { { 0.0f, 0xff070b1f }, { 0.55f, 0xff26205a }, { 1.0f, 0xff6a2f62 } });
    if (! rain && step (1))
        stars (g, { x0, y0, w, 0.3f * h }, 60, 12, t, 0.005f * s);
    // The glow reaches from 0.25 h above the street to 0.1 h below it. Both rows and the street
    // are painted over it, so it shows between and above the buildings.
    if (step (2))
        ovalGlow (g, centred ({ x0 + 0.5f * w, street - 0.075f * h }, 1.4f * w, 0.35f * h), juce::Colour (0xffff8a5c), 0.35f);
    // The far row is taller, paler and narrower than the near one, with dimmer windows. One call
    // serves both of its steps, and the flags choose what it paints.
    if (step (2) || step (3))
        buildingRow (g, area, t, street, 41, 0.25f, 0.5f, juce::Colour (0xff2a2350), 0.45f, 0.8f, step (2), step (3));
    if (step (4) || step (5))
        buildingRow (g, area, t, street, 43, 0.15f, 0.38f, juce::Colour (0xff120f26), 0.85f, 1.0f, step (4), step (5));
    if (step (6))
        vertical (g, { x0, street, w, std::max (0.0f, below) }, { { 0.0f, 0xff1a1530 }, { 1.0f, 0xff07060f } });
    if (! step (7))
        return;

    static const juce::uint32 lights[] = { 0xffff9f5a, 0xffffd27a, 0xff8ab8ff };
    {
        SceneRng rng (77);
        for (int i = 0; i < 26; ++i)
        {
            const double speed = 0.02 + 0.05 * rng();
            const double d2 = rng();
            // Even lights run to the right, odd ones to the left. With d2 = 0.2, speed 0.05 and t
            // = 30 an odd light has q = -0.3, which wraps to 0.7.
            const double q = i % 2 == 0 ? 1.0 + d2 + speed * t : 1.0 + d2 - speed * t;
            const float f = (float) fraction (q);
            const float r = (0.03f + 0.07f * rng()) * s;
            // The centre runs from -0.1 w to 1.1 w. The radius is at most 0.1 s, never more than
            // 0.1 w, so a light has left the picture when it wraps.
            const juce::Point<float> c { x0 + (1.2f * f - 0.1f) * w, street + (0.15f + 0.8f * rng()) * below };
            const juce::Colour colour (lights[i % 3]);
            glow (g, c, r, colour, 0.55f);
            // On a wet street each light also has a tall, narrow reflection, from the kerb down
            // over 0.9 of the street and fixed in height whatever the light's own.
            if (rain)
                ovalGlow (g, centred ({ c.x, street + 0.45f * below }, 0.5f * r, 0.9f * below), colour, 0.25f);
        }
    }

    // The values follow the order of Rain's fields. The rain comes last, over the lights.
    if (rain)
        rainStreaks (g, area, t, { 260, 0.9, 0.025f, 0.03f, 0.12f, 0.0016f, 0xdbe7ffu, 0.22f, 0.25f });
}

void cityRain (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers) { city (g, area, t, true, layers); }
void cityNight (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers) { city (g, area, t, false, layers); }

void rainWindow (juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);
    const float T = (float) t;

    vertical (g, area, { { 0.0f, 0xff0d1424 }, { 0.6f, 0xff1c2538 }, { 1.0f, 0xff0a0f1a } });

    static const juce::uint32 colours[] = { 0xffffb35c, 0xffff6b6b, 0xff7fb2ff, 0xffffe08a, 0xffc29bff };
    {
        SceneRng rng (21);
        for (int i = 0; i < 34; ++i)
        {
            const float cx = x0 + rng() * w;
            const float cy = y0 + (0.25f + 0.6f * rng()) * h;
            const float r = (0.05f + 0.1f * rng()) * s;
            glow (g, { cx, cy }, r, juce::Colour (colours[i % 5]), 0.45f * (0.85f + 0.15f * std::sin ((float) i + 0.7f * T)));
        }
    }
    {
        SceneRng rng (33);
        // Ten of the 90 drops, every ninth, slide down at 0.05 h a second, 20 s for the height.
        // They take the same three draws as the resting ones, so the pattern does not depend on
        // which ones slide.
        for (int i = 0; i < 90; ++i)
        {
            const float d1 = rng(), d2 = rng(), d3 = rng();
            const float x = x0 + d1 * w;
            float y = y0 + d2 * h;
            const float r = (0.004f + 0.012f * d3) * s;
            if (i % 9 == 0)
                y = y0 + (float) std::fmod ((double) d2 * h + 0.05 * h * t, (double) h);
            // A drop is a faint body, a darker rim and a small bright spot at its upper left, in
            // this order, since each lies on the one before.
            g.setColour (juce::Colour (0x1fcfe0ff));
            fillOval (g, { x - r, y - r, 2.0f * r, 2.2f * r });
            g.setColour (juce::Colour (0x47050811));
            drawOval (g, { x - r, y - 0.9f * r, 2.0f * r, 2.1f * r }, std::max (0.18f * r, 0.8f));
            g.setColour (juce::Colour (0xb2f1f6ff));
            fillOval (g, { x - 0.45f * r, y - 0.6f * r, 0.5f * r, 0.38f * r });
        }
    }
    rainStreaks (g, area, t, { 200, 1.2, 0.03f, 0.04f, 0.1f, 0.0015f, 0xe2e8f0u, 0.15f, 0.2f });
}

void lotus (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), s = std::min (w, h);

    // Bottom up: the water and its light; the ripples, which move; the pads and flowers.
    if ((layers & sceneStep (0)) != 0)
    {
        vertical (g, area, { { 0.0f, 0xff1d4d47 }, { 0.5f, 0xff123a37 }, { 1.0f, 0xff0a2422 } });
        glow (g, { x0 + 0.2f * w, y0 + 0.1f * h }, 0.8f * s, juce::Colour (0xfffff3c4), 0.25f);
    }

    // The centres of the rings as fractions of the area's width and height.
    static const float rippleAt[4][2] = { { 0.15006271f, 0.71236724f }, { 0.15087791f, 0.36417404f },
                                          { 0.15169309f, 0.71598083f }, { 0.15250829f, 0.36778769f } };
    for (int k = 0; k < 4 && (layers & sceneStep (1)) != 0; ++k)
    {
        // The four rings are a quarter of a cycle apart, each lasting 1 / 0.35, about 2.9 s. The
        // alpha below falls to 0 as p nears 1, so a ring has faded out before it starts again as a
        // point.
        const float p = (float) fraction (0.35 * t + k / 4.0);
        const float R = 0.25f * s * p;
        const float cx = x0 + rippleAt[k][0] * w, cy = y0 + rippleAt[k][1] * h;
        g.setColour (withAlpha (0xd5f5ecu, 0.35f * (1.0f - p)));
        drawOval (g, { cx - R, cy - 0.45f * R, 2.0f * R, 0.9f * R }, std::max (0.002f * s, 1.0f));
    }

    if ((layers & sceneStep (2)) == 0)
        return;
    SceneRng rng (3);
    for (int i = 0; i < 14; ++i)
    {
        const float d1 = rng(), d2 = rng(), d3 = rng();
        const float cx = x0 + (-0.05f + 1.1f * d2) * w, cy = y0 + (0.12f + 0.85f * d1) * h;
        // The draw that places a pad also sizes it: from 0.07 s at 0.12 h down to 0.17 s at 0.97
        // h, so lower pads look nearer.
        const float rx = (0.07f + 0.1f * d1) * s, ry = 0.48f * rx;
        const float a = twoPi * d3;
        juce::Path pad;
        // The segment leaves out 0.15 radians on either side of the angle a, which makes the notch
        // of the leaf.
        pad.addPieSegment (cx - rx, cy - ry, 2.0f * rx, 2.0f * ry, a + 0.15f, a + twoPi - 0.15f, 0.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7aa83a), cx - 0.4f * rx, cy - 0.6f * ry,
                                                 juce::Colour (0xff2f5a1a), cx + rx, cy + ry, false));
        fillShape (g, pad);
        g.setColour (juce::Colour (0x59a8cf6a));
        for (int m = 0; m < 9; ++m)
        {
            // Nine veins from a + 0.4 to a + 5.883, which is 0.4 short of the full turn, so they
            // keep equally clear of both sides of the notch.
            const float b = a + 0.4f + 0.68539816f * (float) m;
            // Sine for x and minus cosine for y match the angles of addPieSegment, which run
            // clockwise from the top.
            line (g, { cx, cy }, { cx + 0.9f * rx * std::sin (b), cy - 0.9f * ry * std::cos (b) }, std::max (0.0012f * s, 0.8f));
        }
    }

    struct Flower
    {
        juce::Point<float> at;
        // `open` scales the angles of the petals: 1 spreads the full fan, smaller values draw it
        // together into a bud.
        float size, open;
    };
    const Flower flowers[] = { { { x0 + 0.32f * w, y0 + 0.48f * h }, 0.16f * s, 1.0f },
                               { { x0 + 0.7f * w, y0 + 0.64f * h }, 0.13f * s, 0.8f },
                               { { x0 + 0.55f * w, y0 + 0.3f * h }, 0.08f * s, 0.55f } };
    for (const auto& f : flowers)
    {
        const auto P = f.at;
        const float S = f.size;
        g.setColour (juce::Colour (0xff2f5a1a));
        // The stem comes first, so the petals can cover its upper end.
        line (g, { P.x, P.y + 0.2f * S }, { P.x + 0.05f * S, P.y + 1.6f * S }, std::max (0.06f * S, 1.5f));

        // The petal is built upright at the origin, then turned and moved to P. The transform acts
        // on the path but not on the gradient, so the tip is worked out separately as `end` with
        // the same angle.
        const auto petal = [&g, P] (float length, float angle, juce::uint32 base, juce::uint32 tip) {
            juce::Path shape;
            shape.startNewSubPath (0.0f, 0.0f);
            shape.cubicTo (0.38f * length, -0.25f * length, 0.25f * length, -0.9f * length, 0.0f, -length);
            shape.cubicTo (-0.25f * length, -0.9f * length, -0.38f * length, -0.25f * length, 0.0f, 0.0f);
            shape.closeSubPath();
            const juce::Point<float> end { P.x + length * std::sin (angle), P.y - length * std::cos (angle) };
            g.setGradientFill (juce::ColourGradient (juce::Colour (base), P, juce::Colour (tip), end, false));
            fillShape (g, shape, juce::AffineTransform::rotation (angle).translated (P));
        };
        for (int m = 0; m < 7; ++m)
            petal (0.95f * S, (-0.9f + 0.3f * (float) m) * f.open, 0xfff7c4da, 0xffc93f80);
        // The inner petals are shorter and span a narrower fan; painted second, they leave the
        // tips of the outer ones showing.
        for (int m = 0; m < 5; ++m)
            petal (0.8f * S, (-0.55f + 0.275f * (float) m) * f.open, 0xfffbe4ef, 0xffe8559a);
        g.setColour (juce::Colour (0xfff6c945));
        fillOval (g, { P.x - 0.13f * S, P.y - 0.32f * S, 0.26f * S, 0.14f * S });
    }
}

void violetGlow (juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    // Here m is the longer side, unlike the s of the other scenes, so the lights fill a wide
    // picture too.
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight(), m = std::max (w, h);
    const float T = (float) t;

    const juce::Colour ground (0xff150f33);
    struct Light
    {
        juce::uint32 colour;
        // Rate in radians a second, offset in radians, centre as fractions of width and height,
        // radius as a fraction of m.
        float rate, offset, bx, by, radius;
    };
    static const Light lights[] = { { 0xffa78bfa, 0.21f, 0.0f, 0.3f, 0.3f, 0.55f },
                                    { 0xfff472b6, 0.17f, 1.7f, 0.72f, 0.45f, 0.5f },
                                    { 0xff38bdf8, 0.13f, 3.4f, 0.4f, 0.78f, 0.55f },
                                    { 0xff6d28d9, 0.11f, 5.1f, 0.8f, 0.15f, 0.45f } };
    const auto centreOf = [&] (const Light& l)
    {
        // The height follows 1.3 times the phase, so a light wanders along a changing loop rather
        // than a plain oval.
        const float phase = l.rate * T + l.offset;
        return juce::Point<float> { x0 + (l.bx + 0.08f * std::sin (phase)) * w, y0 + (l.by + 0.06f * std::cos (1.3f * phase)) * h };
    };
    // Lights of 400 pixels or more (the video's pictures from 720p up), the largest part
    // of the picture, change by less than half a level from pixel to pixel: painted at
    // half size over their ground, enlarged. Smaller ones change too fast for that.
    const bool large = 0.45f * m >= 400.0f;
    // The short way fills the whole clip with the ground colour, so it is taken only when the clip
    // lies inside the area.
    if (const auto* target = directPixels(); target != nullptr && large && area.getSmallestIntegerContainer().contains (target->clip))
    {
        // Positions in the half-size picture count from the clip's corner, so that corner is
        // subtracted before glowInto halves them: a centre at 700 with the clip starting at 100
        // lands at 300.
        const auto origin = target->clip.getTopLeft().toFloat();
        pixels::atHalfSize (*target, [&] (const pixels::Target& half)
        {
            pixels::fill (half, ground);
            for (const auto& l : lights)
                glowInto (half, centreOf (l) - origin, l.radius * m, juce::Colour (l.colour), 0.55f, 0.5f);
        });
    }
    else
    {
        // The same ground, order of lights and strength as above; a change to one branch belongs
        // in the other too.
        g.setColour (ground);
        g.fillRect (area);
        for (const auto& l : lights)
            glow (g, centreOf (l), l.radius * m, juce::Colour (l.colour), 0.55f);
    }

    const juce::Point<float> origin { x0 + 0.1f * w, y0 - 0.05f * h };
    for (int i = 0; i < 5; ++i)
    {
        // Neighbouring rays are 0.12 radians apart and sway by at most 0.03 each, so they never
        // cross or swap places.
        const float a = 0.35f + 0.12f * (float) i + 0.03f * std::sin (0.3f * T + (float) i);
        const juce::Point<float> dir { std::cos (a), std::sin (a) };
        const auto end = origin + dir * (1.4f * m);
        juce::Path ray;
        ray.addTriangle (origin, { end.x - 0.04f * m, end.y }, { end.x + 0.04f * m, end.y });
        // The light is used up at distance m while the ray runs on to 1.4 m, so its cut end is
        // invisible.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x30ffffff), origin, juce::Colour (0x00ffffff), origin + dir * m, false));
        fillShape (g, ray);
    }
}
}
