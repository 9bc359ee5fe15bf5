/*
 * Turns the settings, the time and two sound levels into a StageFrame, the values that describe
 * one picture of the stage. configure spreads the settings over the director, the beat clock and
 * the audience; frame then advances them in a fixed order: the music level may move tempo and
 * anchor, a new beat may start a camera move, and the updated pose gives the maps of five depth
 * layers. The seats follow from the beat, the excitement and the time. State carries over between
 * frames, so the calls belong in order of time.
 */
#include "camera/StageRuntime.h"
#include <algorithm>
#include <cmath>

namespace zvcam::stage
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr uint32_t shirts[] = { 0xbe123c, 0x1d4ed8, 0x047857, 0x7c3aed, 0xb45309, 0x0f766e, 0x475569, 0x9d174d };
constexpr uint32_t hairs[] = { 0x1b1410, 0x2a1d16, 0x3b2a20, 0x111111, 0x5b3a24, 0x2b2b35 };
constexpr uint32_t sticks[] = { 0x38bdf8, 0xf472b6, 0xa3e635, 0xfacc15, 0xc084fc };
constexpr uint32_t gold = 0xfacc15;

double fract (double v) { return v - std::floor (v); }

// Output uv of a stage point, through the inverse of a layer's map.
Point2 toOutput (const MapRows& m, Point2 stagePoint)
{
    // The map runs from output to stage, so the way back solves its two equations; the third row
    // is taken to be 0, 0, 1. A map that can't be inverted gives the point back unchanged.
    const double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
    const double det = a * d - b * c;
    if (std::abs (det) < 1e-12)
        return stagePoint;
    const double x = stagePoint.x - m[0][2], y = stagePoint.y - m[1][2];
    return { (float) ((d * x - b * y) / det), (float) ((a * y - c * x) / det) };
}
}

void StageRuntime::configure (const StageSettings& s, Orientation o)
{
    settings = s;
    orientation = (int) o;

    director.mode = s.directorMode;
    director.shots = s.shots.empty() ? defaultShots (o) : s.shots;
    director.maxZoom = std::clamp (s.maxZoom, 1.0f, 1.5f);
    director.barsPerMove = s.barsPerMove < 2 ? 1 : s.barsPerMove;
    director.followEvents = s.followEvents;
    if (director.shotIndex >= (int) director.shots.size())
        director.shotIndex = 0;

    clock.bpm = std::clamp (s.bpm, 40.0f, 220.0f);
    clock.useMusic = s.bpmFromMusic;

    audience.configure (o, s.occupancy);
}

// The rows take output uv to a layer's uv, hence the division by the scale: a larger scale shows a
// smaller part. The depth d weakens or strengthens zoom and shift: at zoom 1.34 without punch, a
// depth of 0.55 scales by 1.187 and one of 1.22 by about 1.415, which gives the parallax.
MapRows StageRuntime::layerMap (const Pose& pose, float d, float aspect)
{
    const float bump = 0.05f * std::sin (std::min (pose.punch, 1.0f) * pi * 0.5f);
    const float scale = (1.0f + (pose.zoom - 1.0f) * d) * (1.0f + bump * d);
    const float cx = 0.5f + (pose.center.x - 0.5f) * d, cy = 0.5f + (pose.center.y - 0.5f) * d;
    const float cosR = std::cos (pose.roll), sinR = std::sin (pose.roll);
    MapRows m {};
    // The aspect factors make the turn happen in square units; without them a roll would skew the
    // picture.
    m[0] = { cosR / scale, sinR / (aspect * scale), 0.0f, 0.0f };
    m[1] = { -aspect * sinR / scale, cosR / scale, 0.0f, 0.0f };
    m[2] = { 0.0f, 0.0f, 1.0f, 0.0f };
    // Output uv (0.5, 0.5) lands on the layer's centre.
    m[0][2] = cx - 0.5f * (m[0][0] + m[0][1]);
    m[1][2] = cy - 0.5f * (m[1][0] + m[1][1]);
    return m;
}

// Gives the map from a stage point to the wall's own uv, for corners in the order top-left,
// top-right, bottom-right, bottom-left. A mapped point has to be divided by its third component,
// which stays 1 when g and h are 0.
MapRows StageRuntime::ledMap (const std::array<Point2, 4>& q)
{
    // F takes the unit square's corners to the wall's; hinv is its inverse.
    const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y, x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
    // Both sums are 0 for a parallelogram, and the map is then affine. For the landscape wall, x
    // from 0.24 to 0.76, stage x = 0.5 gives (0.5 - 0.24) / 0.52 = 0.5, the middle.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    double den = dx1 * dy2 - dx2 * dy1;
    if (std::abs (den) < 1e-9)
        den = 1e-9;
    const double g = (sx * dy2 - sy * dx2) / den, h = (dx1 * sy - dy1 * sx) / den;
    const double f[3][3] = { { x1 - x0 + g * x1, x3 - x0 + h * x3, x0 },
                             { y1 - y0 + g * y1, y3 - y0 + h * y3, y0 },
                             { g, h, 1.0 } };
    const double det = f[0][0] * (f[1][1] * f[2][2] - f[1][2] * f[2][1])
                     - f[0][1] * (f[1][0] * f[2][2] - f[1][2] * f[2][0])
                     + f[0][2] * (f[1][0] * f[2][1] - f[1][1] * f[2][0]);
    MapRows m {};
    if (std::abs (det) < 1e-12)
    {
        m[0] = { 1.0f, 0.0f, 0.0f, 0.0f };
        m[1] = { 0.0f, 1.0f, 0.0f, 0.0f };
        m[2] = { 0.0f, 0.0f, 1.0f, 0.0f };
        return m;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // The adjugate's (r, c) is the cofactor of F's (c, r).
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            // The cyclic indices bring the cofactor's sign with them, so no alternating factor is
            // needed.
            m[(size_t) r][(size_t) c] = (float) ((f[r1][c1] * f[r2][c2] - f[r1][c2] * f[r2][c1]) / det);
        }
    return m;
}

StageFrame StageRuntime::frame (double t, float musicLevel, float voiceLevel)
{
    const double dt = lastFrameTime < 0.0 ? 0.0 : std::clamp (t - lastFrameTime, 0.0, 0.1);
    lastFrameTime = t;

    clock.feedLevel (t, musicLevel);

    const double tempo = clock.tempo();
    double beatPos = tempo * (t - clock.anchor) / 60.0;
    const auto beatIndex = (int64_t) std::floor (beatPos);
    if (beatIndex != lastBeat)
    {
        director.onBeat (beatIndex, settings.beatLights, t);
        lastBeat = beatIndex;
    }

    // Excitement falls by 0.18 a second, never below 0.2 or below what the voice drives.
    float e = std::max (0.2f, audience.excitement - 0.18f * (float) dt);
    if (settings.reactToVoice)
    {
        const float v = 2.5f * voiceLevel;
        // A voice level of 0.2 holds the excitement at 0.475 or more; from 0.4 upwards the voice's
        // share stays at 0.75.
        e = std::max (e, v < 0.0f ? 0.2f : 0.2f + 0.55f * std::min (v, 1.0f));
    }
    audience.excitement = e;

    auto& bursts = audience.bursts;
    bursts.erase (std::remove_if (bursts.begin(), bursts.end(), [t] (const Burst& b) { return t - b.t > 5.0; }), bursts.end());

    // Comes after onBeat, so a move begun on this beat already counts, and before the pose is
    // copied out.
    director.update (t);

    StageFrame out;
    out.active = true;
    out.quality = quality;
    out.time = (float) t;
    const auto& pose = director.pose;
    out.zoom = pose.zoom;
    out.center = pose.center;
    out.roll = pose.roll;
    out.punch = pose.punch;

    const auto o = orientation == 1 ? Orientation::landscape : Orientation::portrait;
    const auto& l = layout (o);
    const float aspect = o == Orientation::landscape ? 1.7777778f : 0.5625f;
    // The name labels below use index 3 for the back row and index 4 for the front row, so the
    // order matters.
    static constexpr float depths[] = { 0.55f, 0.8f, 0.9f, 1.0f, 1.22f };
    for (size_t i = 0; i < 5; ++i)
        out.layers[i] = layerMap (pose, settings.parallax ? depths[i] : 1.0f, aspect);

    if (settings.corners.size() == 4)
        std::copy (settings.corners.begin(), settings.corners.end(), out.ledCorners.begin());
    else
        out.ledCorners = l.ledCorners;
    out.hinv = ledMap (out.ledCorners);
    // Keeps the floor below a wall with custom corners: lower corners at y = 0.7 give a top of
    // 0.715 and a bottom of 0.835, where portrait's own values are 0.53 and 0.74.
    out.floorTop = std::max (std::max (out.ledCorners[2].y, out.ledCorners[3].y) + 0.015f, l.floorTop);
    out.floorBottom = std::max (l.floorBottom, out.floorTop + 0.12f);

    beatPos = clock.beatPosition (t);
    out.pulse = (float) std::pow (1.0 - fract (beatPos), 3.0);
    out.bar = (int) std::floor (beatPos / 4.0);
    out.beat = (float) beatPos;
    out.energy = audience.excitement;

    out.settings = settings;
    out.preset = &presetFor (settings.asset);
    out.frontStart = audience.frontStart;
    out.bursts = audience.bursts;
    out.crowdRect = l.crowdRect;

    if (settings.strobe && t < strobeUntil)
    {
        // Three flashes a second, each lit for the first 0.15 of its third of a second, which is
        // 0.05 s.
        const double s = 3.0 * t - std::trunc (3.0 * t);
        out.strobe = s < 0.15 ? 1.0f : 0.0f;
    }

    // People.
    const float ft = (float) t;
    const size_t count = std::min ({ audience.seats.size(), audience.people.size(), (size_t) maxSeats });
    out.seats.reserve (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& seat = audience.seats[i];
        const auto& p = audience.people[i];
        const float k = seat.scale * 1.7f / 960.0f;
        SeatGpu s {};
        s.g = { seat.x, seat.y, 0.0f, (float) seat.row };
        if (! p.occupied)
        {
            // The 0 in the last place marks an empty seat; it is still pushed, so the output keeps
            // the audience's seat indices.
            s.a = { seat.x, seat.y, k, 0.0f };
            out.seats.push_back (s);
            continue;
        }

        const float arrival = p.guest ? (float) std::clamp ((t - p.seatedAt) / 1.8, 0.0, 1.0) : 1.0f;
        // Fast at first, then slowing: half-way through the 1.8 s a guest has covered 0.875 of the
        // way.
        const float walked = arrival < 1.0f ? 1.0f - std::pow (1.0f - arrival, 3.0f) : 1.0f;
        const bool standing = t < p.standUntil;
        // At the resting excitement of 0.2 nobody reacts: thresholds start at 0.25 for guests and
        // 0.3 for the built-in audience. Standing takes precedence over clapping and waving.
        const bool active = ! standing && out.energy > p.reactThreshold;
        const bool clapping = active && ! p.hasStick, waving = active && p.hasStick;
        // The phase shifts each person by up to about 0.06 s, so the crowd doesn't bounce as one.
        const float q = (float) std::pow (1.0 - fract (tempo * (t + 0.01 * p.phase - clock.anchor) / 60.0), 3.0);

        float bob;
        if (active || standing)
            bob = q * (4.0f * out.energy + 3.0f);
        else
            bob = 1.5f * std::sin (1.4f * ft + p.phase) + (settings.reactToVoice ? 2.0f * q : 0.0f);
        const float lift = standing ? 20.0f : 0.0f;
        const float hop = arrival < 1.0f ? 6.0f * std::abs (std::sin (9.0f * ft)) : 0.0f;
        const float drop = 26.0f * (1.0f - walked);
        const float x = p.x + (seat.x - p.x) * walked;
        // Stage y grows downwards, so subtracting the offsets raises the person; k turns them into
        // stage units: a lift of 20 in a back seat is about 0.028.
        const float y = seat.y - (lift + drop + hop + bob) * k;
        s.a = { x, y, k, 1.0f };
        s.b = colourFloats (shirts[(3 * p.seed) % 8], p.vip ? 1.0f : 0.0f);
        s.c = colourFloats (hairs[p.seed % 6], 0.0f);

        if (arrival >= 1.0f && quality != 2)
        {
            const double personalBeat = beatPos + 0.05 * p.phase;
            if (clapping)
            {
                const float m = 4.0f + 10.0f * (1.0f - (float) std::pow (1.0 - fract (2.0 * personalBeat), 2.0));   // two claps a beat
                s.c.w = 1.0f;
                s.e = { -m, -66.0f, m, -66.0f };
            }
            else if (standing)
            {
                const float sway = 10.0f * std::sin (5.0f * ft + p.phase);
                s.c.w = 1.0f;
                s.e = { sway - 46.0f, -84.0f, sway + 46.0f, -84.0f };
            }
            if (p.hasStick)
            {
                const float side = p.phase > 3.14f ? 1.0f : -1.0f;
                Point2 handle;
                float angle, length, opacity, glow;
                if (waving || standing)
                {
                    handle = { 30.0f * side, -4.0f };
                    angle = side * ((float) std::sin (M_PI * personalBeat + p.phase) * (0.35f + 0.25f * out.energy) + 0.25f);
                    length = 58.0f;
                    opacity = 1.0f;
                    glow = 0.5f + 0.5f * out.energy;
                }
                else
                {
                    handle = { 30.0f * side, 10.0f };
                    angle = 0.95f * side;
                    length = 40.0f;
                    opacity = 0.6f;
                    glow = 0.2f;
                }
                const uint32_t c = p.vip ? gold : p.guest ? sticks[p.seed % 5] : sticks[i % 5];
                s.d = colourFloats (c, opacity);
                s.f = { handle.x, handle.y, handle.x + length * std::sin (angle), handle.y - length * std::cos (angle) };
                s.g.z = glow;
            }
        }
        out.seats.push_back (s);

        if (p.guest && p.labelId >= 0 && t - p.seatedAt < 6.0 && settings.showNames)
        {
            // The seat moves with its row's layer, so the label's place has to go through that
            // layer's map.
            const auto uv = toOutput (out.layers[seat.row == 1 ? 4 : 3], { x, y - 92.0f * k });
            // Fades the label out over the last of its 6 s; the other factor fades it in during
            // the first third of the arrival, 0.6 s.
            const float left = (float) std::clamp (6.0 - (t - p.seatedAt), 0.0, 1.0);
            out.anchors.push_back ({ p.labelId, uv.x, uv.y, std::min (3.0f * arrival, 1.0f) * left });
        }
    }
    return out;
}
}
