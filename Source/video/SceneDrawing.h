#pragma once
// What the scene painters share (inside the video area only): the drawing helpers, the
// ground plane, and the painters themselves, which videobg::draw calls by identifier.
// Conventions: the area is (x, y, w, h), s or m = min(w, h); colours are ARGB; "c at
// alpha a" keeps c's red, green and blue. Every painter covers the whole area, keeps no
// state and saves and restores any graphics state it changes.
#include "video/PixelFills.h"
#include "video/ProceduralBackgrounds.h"
#include <initializer_list>
#include <utility>

namespace videobg
{
using Stops = std::initializer_list<std::pair<float, juce::uint32>>;

// The perspective ground plane: a point at lateral position X and depth z > 0 lies at
// (centreX + X unitX / z, horizonY + (nearY - horizonY) / z).
struct Ground
{
    float centreX, horizonY, nearY, unitX;
    juce::Point<float> at (float lateral, float depth) const
    {
        return { centreX + lateral * unitX / depth, horizonY + (nearY - horizonY) / depth };
    }
};

// The pixels the graphics context of the painters draws onto, when it draws onto an
// image untransformed (a prepared scene painting into a picture): the gradient fills
// below then write there directly. Null otherwise, on other threads, and while a
// painter draws under a transform of its own (hold a NoDirectPixels over it).
const pixels::Target* directPixels();
// Lets the painters of this thread write straight into `target` (null: not at all) while
// it lives.
class DirectPixels
{
public:
    explicit DirectPixels (const pixels::Target* target);
    ~DirectPixels();
    DirectPixels (const DirectPixels&) = delete;
    DirectPixels& operator= (const DirectPixels&) = delete;

private:
    const pixels::Target* saved;
};
class NoDirectPixels
{
public:
    NoDirectPixels();
    ~NoDirectPixels();
    NoDirectPixels (const NoDirectPixels&) = delete;
    NoDirectPixels& operator= (const NoDirectPixels&) = delete;

private:
    const pixels::Target* saved;
};

// c with alpha a: 0 for a <= 0, 255 for a >= 1, round(255 a) between.
juce::Colour withAlpha (juce::Colour c, float a);
inline juce::Colour withAlpha (juce::uint32 rgb, float a) { return withAlpha (juce::Colour (rgb | 0xff000000u), a); }

// A top-to-bottom gradient of (position, colour) stops filling the area.
void vertical (juce::Graphics& g, juce::Rectangle<float> area, Stops stops);
// A soft radial light: the colour's alpha times strength at the centre, times 0.45 x
// strength at 0.35 of the radius, none at the radius.
void glow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float strength);
// The glow straight into `target` with its centre and radius times `scale` (for a
// picture painted at another size), its colours those of the glow at full size.
void glowInto (const pixels::Target& target, juce::Point<float> centre, float radius, juce::Colour colour, float strength, float scale);
// The glow squashed into the oval of the bounds.
void ovalGlow (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour, float strength);
// Twinkling stars crowded towards the top of the area; the large kind (8 %) glows.
void stars (juce::Graphics& g, juce::Rectangle<float> area, int count, int seed, double time, float scale);
// Nine soft puffs around the centre.
void cloud (juce::Graphics& g, juce::Point<float> centre, float size, juce::Colour colour, float strength, int seed);
// A mountain ridge by midpoint displacement over 257 points: its lowest point on baseY,
// its highest `height` above, 5 % of the width beyond each side, closed 2 below the area.
juce::Path fractalRidge (juce::Rectangle<float> area, float baseY, float height, int seed, float roughness);
// Rolling hills of `count` crests.
juce::Path smoothHills (juce::Rectangle<float> area, float baseY, float height, int seed, int count);
// Fills the ground quadrilateral between lateral positions x1, x2 and depths z1, z2.
void quadOnGround (juce::Graphics& g, const Ground& ground, float x1, float x2, float z1, float z2);

// A filled circle of radius r at the centre.
void circle (juce::Graphics& g, juce::Point<float> centre, float radius);
// A straight stroke with rounded ends.
void line (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness);

// The painters' fills of shapes with the graphics' current fill: exactly g.fillPath,
// g.fillEllipse, g.strokePath and g.drawEllipse, the edge tables made for the shape's
// own rows (fillWithin) while the painters draw straight onto the picture.
void fillShape (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {});
void fillOval (juce::Graphics& g, juce::Rectangle<float> bounds);
void strokeShape (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                  const juce::AffineTransform& transform = {});
void drawOval (juce::Graphics& g, juce::Rectangle<float> bounds, float thickness);

// The painters.
// The steps of a scene painted in layers, bottom up, each what stands still or what
// moves: step k is painted when bit k of `layers` is set.
constexpr int sceneStep (int k) { return 1 << k; }
constexpr int sceneAll = 0xff;
// The road's layers from the bottom up: the sky; the stars (night only); what stands
// still (the lights of the sky, the hills, the road and its edges); what moves (dashes,
// lamps or poles); the haze at the top.
enum DriveLayer
{
    driveSky = 1,
    driveStars = 2,
    driveStill = 4,
    driveMoving = 8,
    driveTop = 16,
    driveAll = 31
};
void drive (juce::Graphics& g, juce::Rectangle<float> area, double t, bool night, int layers = driveAll);
// Steps: the sky, sun, far bank and river; the light on the water, ripples and boat.
void riverBoat (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// Steps: the sky; the stars; the moon, tree line and meadow; the grass and fireflies.
void fireflies (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// Steps: the sky; the stars; the moon, the hills and the water; the moon's light on the
// water; the dikes; the bamboo.
void moonVillage (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// The rice field's layers from the bottom up: the sky and the sun; the clouds; the tree
// line, the field and its furrows; the waves of wind; the path.
enum RiceLayer
{
    riceSky = 1,
    riceClouds = 2,
    riceGround = 4,
    riceWind = 8,
    ricePath = 16,
    riceAll = 31
};
void riceField (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = riceAll);
// Steps: the sky, sun, cloud and sea; the glints and waves; the sand; the wash; the haze.
void sea (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
void sunsetHills (juce::Graphics& g, juce::Rectangle<float> area, double t);
// Steps: the sky and its lights; the branch and the petals.
void fallingPetals (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// Steps: the water and its light; the ripples; the pads and flowers.
void lotus (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// Steps: the sky; the fireworks; the skyline and the ground; the lights on the ground.
void fireworks (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
// Steps: the sky and the Milky Way; the stars; the hill and its tree.
void starrySky (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers = sceneAll);
void rainWindow (juce::Graphics& g, juce::Rectangle<float> area, double t);
// Steps: the sky; the stars (dry nights only); the glow over the city and the far row of
// buildings; that row's blinking lights and flickering windows; the near row; its lights
// and windows; the street; the cars' lights and the rain.
void city (juce::Graphics& g, juce::Rectangle<float> area, double t, bool rain, int layers = sceneAll);
void cityRain (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers);
void cityNight (juce::Graphics& g, juce::Rectangle<float> area, double t, int layers);
void mountainPass (juce::Graphics& g, juce::Rectangle<float> area, double t);
void violetGlow (juce::Graphics& g, juce::Rectangle<float> area, double t);

// Moves v on by step; false (v unchanged) when that is no move at all: a step of 0, or
// one lost in the rounding of a far-off coordinate. Every loop across the area stops
// there, so no loop can run on the spot.
inline bool stepOn (float& v, float step)
{
    const float next = v + step;
    if (! (next > v))
        return false;
    v = next;
    return true;
}

// Calls body (v) for v = from, from + step, ... while v < to.
template <typename Body>
void walk (float from, float to, float step, Body&& body)
{
    for (float v = from; v < to;)
    {
        body (v);
        if (! stepOn (v, step))
            break;
    }
}
}
