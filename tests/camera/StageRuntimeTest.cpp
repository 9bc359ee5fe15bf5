// The stage runtime's frame: layer maps and the LED wall's map, the floor band, the beat
// values, the people (positions, hands, sticks, walking guests, standing rows, quality 2,
// the 24-seat cap), name anchors and the strobe.
#include <gtest/gtest.h>

#include "camera/StageRuntime.h"

#include <cmath>

namespace
{
using namespace zvcam;
using namespace zvcam::stage;

// A portrait stage at 120 beats a minute from the anchor 0, nobody in the seats.
StageRuntime stageAt120 (Orientation o = Orientation::portrait)
{
    StageSettings s;
    s.bpm = 120.0f;
    s.bpmFromMusic = false;
    s.occupancy = 0.0f;
    StageRuntime r;
    r.configure (s, o);
    return r;
}

Person built (int seed, bool stick, float threshold, float phase = 0.0f)
{
    Person p;
    p.occupied = true;
    p.seed = seed;
    p.hasStick = stick;
    p.reactThreshold = threshold;
    p.phase = phase;
    return p;
}

void expectRows (const MapRows& m, const std::array<std::array<float, 3>, 3>& rows)
{
    for (size_t r = 0; r < 3; ++r)
    {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR (m[r][c], rows[r][c], 1e-6) << r << ", " << c;
        EXPECT_EQ (m[r][3], 0.0f);
    }
}
}

TEST (StageRuntimeFrame, LayerMapsFollowThePoseWithParallax)
{
    const Pose pose { 1.3f, { 0.55f, 0.45f }, 0.03f, 0.5f };
    const auto layer0 = StageRuntime::layerMap (pose, 0.55f, 0.5625f);
    EXPECT_NEAR (layer0[0][0], 0.841617f, 5e-7);
    EXPECT_NEAR (layer0[0][1], 0.044900f, 5e-7);
    EXPECT_NEAR (layer0[0][2], 0.084242f, 5e-7);
    EXPECT_NEAR (layer0[1][0], -0.014207f, 5e-7);
    EXPECT_NEAR (layer0[1][1], 0.841617f, 5e-7);
    EXPECT_NEAR (layer0[1][2], 0.058795f, 5e-7);
    EXPECT_NEAR (StageRuntime::layerMap (pose, 1.22f, 0.5625f)[0][0], 0.701478f, 5e-7);

    // Through the runtime: with parallax off every layer is the plain layer.
    auto r = stageAt120();
    r.director.pose = pose;
    r.director.tweening = false;
    r.settings.parallax = false;
    auto f = r.frame (1.0, 0.0f, 0.0f);
    for (const auto& layer : f.layers)
        EXPECT_EQ (layer, f.layers[3]);
    EXPECT_EQ (f.layers[3], StageRuntime::layerMap (r.director.pose, 1.0f, 0.5625f));
    r.settings.parallax = true;
    f = r.frame (1.01, 0.0f, 0.0f);
    EXPECT_NE (f.layers[0], f.layers[4]);
    EXPECT_TRUE (f.active);
    EXPECT_EQ (f.zoom, r.director.pose.zoom);
}

TEST (StageRuntimeFrame, TheLedWallsMapAndTheFloor)
{
    auto r = stageAt120();
    auto f = r.frame (1.0, 0.0f, 0.0f);
    expectRows (f.hinv, { { { 1.219512f, 0.0f, -0.109756f }, { 0.0f, 2.564102f, -0.282051f }, { 0.0f, 0.0f, 1.0f } } });
    EXPECT_FLOAT_EQ (f.floorTop, 0.53f);      // 0.5 + 0.015 is above the layout's floor
    EXPECT_FLOAT_EQ (f.floorBottom, 0.74f);
    EXPECT_EQ (juce::String (f.preset->id), "led");

    // Degenerate corners: the identity.
    const Point2 p { 0.3f, 0.3f };
    expectRows (StageRuntime::ledMap ({ p, p, p, p }), { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } });

    // A trapezoid: each corner lands on its LED uv corner.
    const std::array<Point2, 4> trapezoid { Point2 { 0.3f, 0.1f }, Point2 { 0.7f, 0.1f }, Point2 { 0.9f, 0.5f }, Point2 { 0.1f, 0.5f } };
    const auto h = StageRuntime::ledMap (trapezoid);
    const Point2 uv[] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    for (size_t i = 0; i < 4; ++i)
    {
        const float x = trapezoid[i].x, y = trapezoid[i].y;
        const float w = h[2][0] * x + h[2][1] * y + h[2][2];
        EXPECT_GT (w, 0.0f);
        EXPECT_NEAR ((h[0][0] * x + h[0][1] * y + h[0][2]) / w, uv[i].x, 1e-5);
        EXPECT_NEAR ((h[1][0] * x + h[1][1] * y + h[1][2]) / w, uv[i].y, 1e-5);
    }

    // The scene's own corners; the floor starts just below the lower of the bottom ones.
    auto land = stageAt120 (Orientation::landscape);
    land.settings.corners = { { 0.2f, 0.1f }, { 0.8f, 0.1f }, { 0.8f, 0.6f }, { 0.2f, 0.55f } };
    f = land.frame (1.0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (f.floorTop, 0.615f);
    EXPECT_FLOAT_EQ (f.floorBottom, 0.74f);
    EXPECT_EQ (f.ledCorners[2].y, 0.6f);
    land.settings.corners.pop_back();         // not four: the layout's wall
    EXPECT_EQ (land.frame (1.1, 0.0f, 0.0f).ledCorners[0].x, 0.24f);
}

TEST (StageRuntimeFrame, BeatValuesAndClappingHands)
{
    for (const auto& [t, pulse, hand] : { std::tuple { 10.0, 1.0f, 4.0f }, std::tuple { 10.1, 0.512f, 10.4f } })
    {
        auto r = stageAt120();
        r.audience.people[0] = built (0, false, 0.25f);
        r.audience.excitement = 1.0f;
        const auto f = r.frame (t, 0.0f, 0.0f);
        EXPECT_NEAR (f.pulse, pulse, 1e-4);
        EXPECT_EQ (f.bar, 5);
        EXPECT_NEAR (f.beat, (float) t * 2.0f, 1e-5);
        const auto& s = f.seats[0];
        EXPECT_EQ (s.a.w, 1.0f);
        EXPECT_EQ (s.c.w, 1.0f);    // arms up
        EXPECT_NEAR (s.e.x, -hand, 1e-4);
        EXPECT_NEAR (s.e.z, hand, 1e-4);
        EXPECT_EQ (s.e.y, -66.0f);
        EXPECT_EQ (s.d.w, 0.0f);    // no stick
        // Shirt and hair by the seed.
        EXPECT_NEAR (s.b.x, 0xbe / 255.0f, 1e-6);
        EXPECT_NEAR (s.c.x, 0x1b / 255.0f, 1e-6);
        EXPECT_EQ (s.a.z, 0.8f * 1.7f / 960.0f);
    }
}

TEST (StageRuntimeFrame, CalmStandingAndWalkingPeople)
{
    // A calm built-in person bobs gently.
    auto r = stageAt120();
    r.settings.reactToVoice = false;
    r.audience.people[1] = built (1, true, 0.5f);
    auto f = r.frame (10.0, 0.0f, 0.0f);
    const float k = 0.8f * 1.7f / 960.0f;
    EXPECT_NEAR (f.seats[1].a.y, 0.8f - 1.5f * std::sin (14.0f) * k, 1e-6);
    EXPECT_NEAR (f.seats[1].a.y, 0.7979f, 1e-4);
    // Its stick is held low on the left (phase below 3.14), in its built-in colour.
    EXPECT_FLOAT_EQ (f.seats[1].d.w, 0.6f);
    EXPECT_FLOAT_EQ (f.seats[1].f.x, -30.0f);
    EXPECT_FLOAT_EQ (f.seats[1].f.y, 10.0f);
    EXPECT_NEAR (f.seats[1].f.z, -30.0f - 40.0f * std::sin (0.95f), 1e-4);
    EXPECT_FLOAT_EQ (f.seats[1].g.z, 0.2f);
    EXPECT_NEAR (f.seats[1].d.x, 0xf4 / 255.0f, 1e-6);   // sticks[1]

    // A guest seated 0.9 s ago walks in from the left: halfway in time, seven eighths of
    // the way, without arms or stick.
    auto w = stageAt120();
    auto& a = w.audience;
    a.configure (Orientation::portrait, 0.0f);
    const auto seat = a.apply (StageAction::seat, "Lan", 9.1, WhenFull::rotate).seat;
    ASSERT_EQ (seat, 3);
    a.people[(size_t) seat].x = -0.12f;
    f = w.frame (10.0, 0.0f, 0.0f);
    const auto& g = f.seats[(size_t) seat];
    EXPECT_NEAR (g.a.x, 0.4225f, 1e-5);
    EXPECT_EQ (g.c.w, 0.0f);
    EXPECT_EQ (g.d.w, 0.0f);
    EXPECT_EQ (g.e.x, 0.0f);
    EXPECT_EQ (g.f.z, 0.0f);
    EXPECT_EQ (g.g.x, a.seats[(size_t) seat].x);

    // A standing person is lifted by 20 units and raises both hands to -84; at quality 2
    // the arms and sticks go but the body moves the same.
    for (const int quality : { 0, 2 })
    {
        auto s = stageAt120();
        s.quality = quality;
        s.audience.people[8] = built (8, true, 0.9f, 4.0f);
        s.audience.people[8].standUntil = 12.0;
        s.audience.people[9] = built (9, true, 0.9f, 4.0f);
        f = s.frame (10.0, 0.0f, 0.0f);
        const auto& up = f.seats[8];
        const auto& sitting = f.seats[9];
        const float unit = 1.7f / 960.0f;
        const double q = std::pow (1.0 - (20.0 + 0.04 / 60.0 * 120.0 - std::floor (20.0 + 0.04 / 60.0 * 120.0)), 3.0);
        EXPECT_NEAR (up.a.y, 0.93f - (20.0f + (float) q * (4.0f * 0.2f + 3.0f)) * unit, 1e-6);
        EXPECT_LT (up.a.y, sitting.a.y);
        if (quality == 0)
        {
            EXPECT_EQ (up.c.w, 1.0f);
            EXPECT_EQ (up.e.y, -84.0f);
            EXPECT_EQ (up.e.w, -84.0f);
            EXPECT_NEAR (up.e.z - up.e.x, 92.0f, 1e-4);
            EXPECT_EQ (up.d.w, 1.0f);      // the stick is waved
            EXPECT_EQ (up.f.x, 30.0f);     // on the right: phase above 3.14
        }
        else
        {
            EXPECT_EQ (up.c.w, 0.0f);
            EXPECT_EQ (up.e.y, 0.0f);
            EXPECT_EQ (up.d.w, 0.0f);
            EXPECT_EQ (up.g.z, 0.0f);
        }
    }
}

TEST (StageRuntimeFrame, NameAnchorsShowForSixSeconds)
{
    struct Case { double at; bool showNames; int labelId; bool anchored; float alpha; };
    for (const auto& c : { Case { 5.5, true, 2, true, 0.5f }, Case { 1.0, true, 2, true, 1.0f }, Case { 0.1, true, 2, true, 3.0f * 0.1f / 1.8f },
                           Case { 6.0, true, 2, false, 0 }, Case { 1.0, false, 2, false, 0 }, Case { 1.0, true, -1, false, 0 } })
    {
        SCOPED_TRACE (c.at);
        auto r = stageAt120();
        r.settings.showNames = c.showNames;
        const int seat = r.audience.apply (StageAction::vip, "Lan", 100.0, WhenFull::rotate).seat;
        r.audience.people[(size_t) seat].labelId = c.labelId;
        const auto f = r.frame (100.0 + c.at, 0.0f, 0.0f);
        ASSERT_EQ (f.anchors.size(), c.anchored ? 1u : 0u);
        if (! c.anchored)
            continue;
        EXPECT_EQ (f.anchors[0].labelId, 2);
        EXPECT_NEAR (f.anchors[0].alpha, c.alpha, 1e-5);
        // At the neutral pose output uv is stage space: 92 units above the person.
        const auto& s = f.seats[(size_t) seat];
        EXPECT_NEAR (f.anchors[0].x, s.a.x, 1e-5);
        EXPECT_NEAR (f.anchors[0].y, s.a.y - 92.0f * s.a.z, 1e-5);
    }

    // Zoomed in on the front row, the label follows its layer's map.
    auto r = stageAt120();
    const int seat = r.audience.apply (StageAction::seat, "Mai", 0.0, WhenFull::rotate).seat;
    r.audience.people[(size_t) seat].labelId = 0;
    r.director.pose = { 1.4f, { 0.5f, 0.6f }, 0.0f, 0.0f };
    const auto f = r.frame (3.0, 0.0f, 0.0f);
    ASSERT_EQ (f.anchors.size(), 1u);
    const auto& m = f.layers[(size_t) (r.audience.seats[(size_t) seat].row == 1 ? 4 : 3)];
    const auto& s = f.seats[(size_t) seat];
    EXPECT_NEAR (m[0][0] * f.anchors[0].x + m[0][1] * f.anchors[0].y + m[0][2], s.a.x, 1e-5);
    EXPECT_NEAR (m[1][0] * f.anchors[0].x + m[1][1] * f.anchors[0].y + m[1][2], s.a.y - 92.0f * s.a.z, 1e-5);
}

TEST (StageRuntimeFrame, StrobeExcitementBurstsAndTheSeatCap)
{
    auto r = stageAt120();
    r.settings.strobe = true;
    r.strobeUntil = 11.0;
    EXPECT_EQ (r.frame (10.0, 0.0f, 0.0f).strobe, 1.0f);
    EXPECT_EQ (r.frame (10.1, 0.0f, 0.0f).strobe, 0.0f);
    EXPECT_EQ (r.frame (10.34, 0.0f, 0.0f).strobe, 1.0f);
    EXPECT_EQ (r.frame (11.0, 0.0f, 0.0f).strobe, 0.0f);   // over

    // A gift lifts the excitement to 1; it falls 0.18 a second, never below what the voice
    // drives (2.5 x 0.2 = 0.5 gives 0.2 + 0.275).
    r.audience.apply (StageAction::cheer, {}, 11.0, WhenFull::rotate);
    EXPECT_NEAR (r.frame (11.1, 0.0f, 0.0f).energy, 0.982f, 1e-5);
    float energy = 1.0f;
    for (double t = 11.2; t < 20.0; t += 0.1)
        energy = r.frame (t, 0.0f, 0.2f).energy;
    EXPECT_NEAR (energy, 0.475f, 1e-5);
    r.settings.reactToVoice = false;
    for (double t = 20.0; t < 24.0; t += 0.1)
        energy = r.frame (t, 0.0f, 0.2f).energy;
    EXPECT_FLOAT_EQ (energy, 0.2f);
    // The cheer's orbs are gone 5 s after they started.
    EXPECT_TRUE (r.frame (24.0, 0.0f, 0.0f).bursts.empty());
    r.audience.burst (1, 24.0);
    EXPECT_EQ (r.frame (29.0, 0.0f, 0.0f).bursts.size(), 1u);
    EXPECT_TRUE (r.frame (29.05, 0.0f, 0.0f).bursts.empty());

    // More seats than the compositor takes: 24 records.
    auto big = stageAt120 (Orientation::landscape);
    while (big.audience.seats.size() < 30)
    {
        big.audience.seats.push_back (big.audience.seats.back());
        big.audience.people.push_back (big.audience.people.back());
    }
    const auto f = big.frame (1.0, 0.0f, 0.0f);
    EXPECT_EQ (f.seats.size(), 24u);
    EXPECT_EQ (f.frontStart, 11);
}

TEST (StageRuntimeFrame, ConfigureKeepsTheCameraAndTheGuests)
{
    StageRuntime r;
    StageSettings s;
    s.maxZoom = 3.0f;
    s.barsPerMove = 0;
    s.bpm = 500.0f;
    s.asset = "fest";
    s.directorMode = DirectorMode::beat;
    r.configure (s, Orientation::portrait);
    EXPECT_EQ (r.director.shots.size(), 5u);
    EXPECT_EQ (r.director.maxZoom, 1.5f);
    EXPECT_EQ (r.director.barsPerMove, 1);
    EXPECT_EQ (r.clock.bpm, 220.0f);
    EXPECT_EQ (r.director.mode, DirectorMode::beat);
    EXPECT_EQ (juce::String (r.frame (0.0, 0.0f, 0.0f).preset->id), "fest");

    const int seat = r.audience.apply (StageAction::seat, "Lan", 1.0, WhenFull::rotate).seat;
    r.director.pose.zoom = 1.3f;
    r.director.shotIndex = 4;
    s.shots = { { "only", 1.1f, { 0.5f, 0.5f }, 0.0f } };
    s.occupancy = 0.1f;
    r.configure (s, Orientation::portrait);
    EXPECT_EQ (r.director.shotIndex, 0);
    EXPECT_EQ (r.director.pose.zoom, 1.3f);
    EXPECT_EQ (r.audience.people[(size_t) seat].name, "Lan");
    EXPECT_EQ (r.director.shots.size(), 1u);
}
