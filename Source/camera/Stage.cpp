// The stage's fixed parts: the pseudo-random hash, the two layouts, the venues and the
// default shots.
#include "camera/Stage.h"
#include <cmath>

namespace zvcam::stage
{
float hash01 (float x)
{
    const double v = std::sin ((double) x * 12.9898 + 78.233) * 43758.5453;
    return (float) (v - std::floor (v));
}

namespace
{
// The rows take their ids from the front of these lists, so neither may be shorter than its
// largest row: 11 at the back, 8 in front.
constexpr const char* backIds[] = { "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11" };
constexpr const char* frontIds[] = { "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8" };

// Spaces each row evenly from beyond one picture edge to beyond the other. In portrait the seven
// back seats run from x = -0.06 (i = 0) through 0.5 (i = 3) to 1.06 (i = 6); Audience::apply
// passes over the outer ones when it seats a guest.
Layout makeLayout (Orientation o)
{
    Layout l {};
    const bool portrait = o == Orientation::portrait;
    if (portrait)
    {
        l.ledCorners = { Point2 { 0.09f, 0.11f }, Point2 { 0.91f, 0.11f }, Point2 { 0.91f, 0.5f }, Point2 { 0.09f, 0.5f } };
        l.floorTop = 0.53f;
        l.floorBottom = 0.74f;
    }
    else
    {
        l.ledCorners = { Point2 { 0.24f, 0.07f }, Point2 { 0.76f, 0.07f }, Point2 { 0.76f, 0.525f }, Point2 { 0.24f, 0.525f } };
        l.floorTop = 0.55f;
        l.floorBottom = 0.74f;
    }

    // Single precision, as the seats have always been placed.
    const int back = portrait ? 7 : 11;
    for (int i = 0; i < back; ++i)
    {
        const float x = portrait ? (float) i * 1.12f / 6.0f - 0.06f : (float) i * 1.08f / 10.0f - 0.04f;
        l.seats.push_back ({ backIds[i], x, 0.8f, 0.8f, 0 });
    }
    l.backCount = back;
    const int front = portrait ? 5 : 8;
    for (int i = 0; i < front; ++i)
    {
        const float x = portrait ? (float) i * 1.08f * 0.25f - 0.04f : (float) i * 1.06f / 7.0f - 0.03f;
        l.seats.push_back ({ frontIds[i], x, 0.93f, 1.0f, 1 });
    }
    l.crowdRect = portrait ? std::array<float, 4> { -0.06f, 0.64f, 1.06f, 1.0f } : std::array<float, 4> { -0.04f, 0.64f, 1.04f, 1.0f };
    return l;
}

struct ShotRow
{
    const char* id;
    const char* name;
    float zoom;
    Point2 portrait, landscape;
    float roll;
};

// The order counts: defaultShots keeps it, and the director goes home to index 0. It also looks
// for the ids "led" and "wide" by name. Rolls are in degrees here; Director::poseOf turns them
// into radians.
constexpr ShotRow shotTable[] = {
    { "wide", "Wide", 1.0f, { 0.5f, 0.5f }, { 0.5f, 0.5f }, 0.0f },
    { "led", "Close on the LED", 1.34f, { 0.5f, 0.37f }, { 0.5f, 0.33f }, 0.0f },
    { "crowd", "Over the audience", 1.2f, { 0.5f, 0.6f }, { 0.5f, 0.62f }, 0.0f },
    { "left", "Left angle", 1.16f, { 0.4f, 0.44f }, { 0.42f, 0.44f }, -1.7f },
    { "right", "Right angle", 1.16f, { 0.6f, 0.44f }, { 0.58f, 0.44f }, 1.7f },
};
}

const Layout& layout (Orientation orientation)
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::array<Layout, 2> layouts { makeLayout (Orientation::portrait), makeLayout (Orientation::landscape) };
    return layouts[orientation == Orientation::landscape ? 1 : 0];
}

const std::vector<Preset>& presets()
{
    // Static because StageRuntime::frame puts a pointer to one of these venues in its result.
    static const std::vector<Preset> venues {
        { "led", "LED stage", "Concert hall, moving lights",
          { 0x04050d, 0x16123a, 0x191637, 0x3b1420, 0x60a5fa, 0xa78bfa, 0xf472b6, 0x22d3ee, 0x1e1b4b, 0x7c3aed, 0x0ea5e9 }, 0 },
        { "tea", "Tea room", "Warm, yellow bulbs",
          { 0x0e0805, 0x3a2213, 0x2a190d, 0x4a2a12, 0xfbbf24, 0xf59e0b, 0xfde68a, 0xfde68a, 0x451a03, 0xb45309, 0xf59e0b }, 1 },
        { "fest", "Open-air festival", "Night sky, coloured lights",
          { 0x01030c, 0x0c2440, 0x17202e, 0x1f2937, 0x22d3ee, 0x34d399, 0xfacc15, 0x34d399, 0x022c22, 0x0891b2, 0x22c55e }, 2 },
    };
    return venues;
}

const Preset& presetFor (const juce::String& asset)
{
    for (const auto& p : presets())
        if (asset == p.id)
            return p;
    return presets().front();
}

std::vector<StageShot> defaultShots (Orientation orientation)
{
    std::vector<StageShot> shots;
    for (const auto& row : shotTable)
        shots.push_back ({ row.id, row.zoom, orientation == Orientation::landscape ? row.landscape : row.portrait, row.roll });
    return shots;
}

juce::String Director::shotName (const juce::String& id)
{
    for (const auto& row : shotTable)
        if (id == row.id)
            return row.name;
    return id;
}
}
