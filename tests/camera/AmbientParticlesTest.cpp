// The ambient particle field: repeatable, seeded, moving a cell per phase step with no
// jump where the phases wrap, covering the whole frame under wind, in the right layers,
// culled outside the frame.
#include <gtest/gtest.h>

#include "camera/AmbientParticles.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace zvcam;
using namespace zvcam::ambient;

EmitInputs inputsFor (AmbientType type, float chance = 0.6f)
{
    EmitInputs in;
    in.row = &preset (type);
    in.size = 1.0f;
    in.wind = in.row->windAffects ? in.row->defaults.wind : 0.0f;
    in.chance = chance;
    for (size_t c = 0; c < 3; ++c)
        in.colours[c] = { 0.1f * (float) c, 0.5f, 0.9f, 0.0f };
    in.seedOffset = (float) (1234 % 9973) * 0.731f;
    in.visibility = 1.0f;
    in.aspect = 0.5625f;
    return in;
}

std::vector<Particle> emit (const EmitInputs& in)
{
    std::vector<Particle> out;
    emitParticles (in, out);
    return out;
}

// The particle layer of a rain streak, told by its width (which grows with the depth).
int rainLayer (const Particle& p, float size)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs (p.b.w - (0.0007f * layerDepth[i] + 0.0004f) * (size + 0.6f)) < 1e-7f)
            return i;
    return -1;
}

bool inside (const Particle& p, float aspect, float margin)
{
    return p.a.x > margin && p.a.x < aspect - margin && p.a.y > margin && p.a.y < 1.0f - margin;
}

// Whether every particle well inside the frame in `later` is a particle of `earlier`
// moved by `cells` cell edges of its layer (down, and sideways by the wind).
void expectMovedByCells (const std::vector<Particle>& earlier, const std::vector<Particle>& later, const EmitInputs& in, float cells)
{
    int matched = 0;
    for (const auto& p : later)
    {
        if (! inside (p, in.aspect, 0.15f))
            continue;
        const int layer = rainLayer (p, in.size);
        ASSERT_GE (layer, 0);
        const float e = in.row->spacing * (0.55f + 0.75f * layerDepth[layer]);
        const float dy = cells * e, dx = in.wind * dy;
        const bool found = std::any_of (earlier.begin(), earlier.end(), [&] (const Particle& q)
        {
            return rainLayer (q, in.size) == layer && std::abs (q.a.x + dx - p.a.x) < 2e-4f && std::abs (q.a.y + dy - p.a.y) < 2e-4f
                && q.b.z == p.b.z && q.c.x == p.c.x;
        });
        EXPECT_TRUE (found) << "at " << p.a.x << ", " << p.a.y;
        ++matched;
    }
    EXPECT_GT (matched, 30);
}
}

TEST (AmbientParticles, TheSameInputsGiveTheSameParticlesAndTheSeedChangesThem)
{
    for (const auto type : allTypes())
    {
        if (type == AmbientType::lightLeak)
            continue;
        SCOPED_TRACE (preset (type).id);
        auto in = inputsFor (type);
        in.phases = { 3.3f, 17.5f, 101.25f, 0.37f };
        const auto first = emit (in), second = emit (in);
        ASSERT_FALSE (first.empty());
        ASSERT_EQ (first.size(), second.size());
        EXPECT_EQ (std::memcmp (first.data(), second.data(), first.size() * sizeof (Particle)), 0);
        in.seedOffset += 0.731f;
        const auto other = emit (in);
        EXPECT_TRUE (other.size() != first.size() || std::memcmp (first.data(), other.data(), first.size() * sizeof (Particle)) != 0);
        for (const auto& p : first)
            EXPECT_EQ (p.a.w, (float) (int) type);
    }
    EXPECT_TRUE (emit (inputsFor (AmbientType::lightLeak)).empty());   // drawn from its entry alone
}

TEST (AmbientParticles, PhasesMoveTheFieldACellAtATimeWithoutAJumpAtTheWrap)
{
    for (const float wind : { 0.0f, 0.5f, -0.8f })
    {
        SCOPED_TRACE (wind);
        auto in = inputsFor (AmbientType::rain);
        in.wind = wind;
        in.depth = AmbientDepth::over;
        in.phases = { 10.25f, 10.25f, 10.25f, 0.0f };
        const auto before = emit (in);
        in.phases = { 11.25f, 11.25f, 11.25f, 0.0f };
        expectMovedByCells (before, emit (in), in, 1.0f);

        // 255.9 to 0.1 is 0.2 cells on.
        in.phases = { 255.9f, 255.9f, 255.9f, 0.0f };
        const auto wrapped = emit (in);
        in.phases = { 0.1f, 0.1f, 0.1f, 0.0f };
        expectMovedByCells (wrapped, emit (in), in, 0.2f);

        // Streaks slant against the wind.
        for (const auto& p : before)
            EXPECT_FLOAT_EQ (p.a.z, std::atan2 (-wind, 1.0f));
    }

    // Hearts rise: half a cell of phase moves each of them half a cell up.
    auto hearts = inputsFor (AmbientType::hearts, 1.0f);
    hearts.wind = 0.0f;
    hearts.phases = { 4.0f, 4.0f, 4.0f, 0.0f };
    const auto low = emit (hearts);
    hearts.phases = { 4.5f, 4.5f, 4.5f, 0.0f };
    int risen = 0;
    for (const auto& p : emit (hearts))
    {
        if (! inside (p, hearts.aspect, 0.15f))
            continue;
        ++risen;
        EXPECT_TRUE (std::any_of (low.begin(), low.end(), [&] (const Particle& q)
        {
            return q.b.z == p.b.z && std::any_of (std::begin (layerDepth), std::end (layerDepth), [&] (float d)
            {
                return std::abs (q.a.y - 0.5f * hearts.row->spacing * (0.55f + 0.75f * d) - p.a.y) < 2e-4f;
            });
        })) << p.a.y;
    }
    EXPECT_GT (risen, 10);

    // Fireflies and glitter loop on the slow cycle: 0 and 1 look the same.
    for (const auto type : { AmbientType::fireflies, AmbientType::glitter })
    {
        auto in = inputsFor (type, 1.0f);
        in.phases = { 2.0f, 2.0f, 2.0f, 0.0f };
        const auto start = emit (in);
        in.phases[3] = 1.0f;
        const auto end = emit (in);
        ASSERT_EQ (start.size(), end.size());
        for (size_t i = 0; i < start.size(); ++i)
        {
            EXPECT_NEAR (start[i].a.x, end[i].a.x, 1e-4);
            EXPECT_NEAR (start[i].c.w, end[i].c.w, 1e-3);
        }
    }
}

TEST (AmbientParticles, WindLeavesNoGapAtTheFramesEdges)
{
    for (const float aspect : { 0.5625f, 1.7777778f })
        for (const float wind : { -1.0f, -0.4f, 0.0f, 0.7f, 1.0f })
        {
            SCOPED_TRACE (juce::String (aspect) + " " + juce::String (wind));
            auto in = inputsFor (AmbientType::rain, 1.0f);   // every cell holds a streak
            in.aspect = aspect;
            in.wind = wind;
            in.depth = AmbientDepth::over;
            in.phases = { 7.6f, 3.1f, 0.4f, 0.0f };
            const auto particles = emit (in);
            // In every layer, every box of two cell edges inside the frame holds a streak,
            // the boxes along the right and bottom edges included.
            auto origins = [] (float length, float box)
            {
                std::vector<float> at;
                for (float v = 0.0f; v + box < length; v += box)
                    at.push_back (v);
                at.push_back (length - box);
                return at;
            };
            for (int layer = 0; layer < 3; ++layer)
            {
                const float box = 2.0f * in.row->spacing * (0.55f + 0.75f * layerDepth[layer]);
                for (const float y : origins (1.0f, box))
                    for (const float x : origins (aspect, box))
                    {
                        const bool any = std::any_of (particles.begin(), particles.end(), [&] (const Particle& p)
                        {
                            return rainLayer (p, in.size) == layer && p.a.x >= x && p.a.x < x + box && p.a.y >= y && p.a.y < y + box;
                        });
                        EXPECT_TRUE (any) << "layer " << layer << " at " << x << ", " << y;
                    }
            }
        }
}

TEST (AmbientParticles, LayersCullingAndFading)
{
    auto in = inputsFor (AmbientType::snow, 0.8f);
    in.phases = { 1.0f, 2.0f, 3.0f, 0.5f };

    // Over: everything in the front layer given; background: everything under the camera.
    in.depth = AmbientDepth::over;
    in.frontLayer = 2;
    for (const auto& p : emit (in))
        EXPECT_EQ (p.d.x, 2.0f);
    in.depth = AmbientDepth::background;
    const auto back = emit (in);
    for (const auto& p : back)
        EXPECT_EQ (p.d.x, 0.0f);
    // At level 1 a background effect keeps its nearest layer; a 3D one loses it.
    in.level = 1;
    EXPECT_EQ (emit (in).size(), back.size());
    in.depth = AmbientDepth::depth3d;
    in.level = 0;
    const auto full = emit (in);
    in.level = 1;
    const auto reduced = emit (in);
    EXPECT_LT (reduced.size(), full.size());
    const auto nearest = [] (const Particle& p) { return std::abs (p.b.z - (0.0042f * 0.9f + 0.0016f) * (1.2f + 0.4f)) < 1e-7f; };
    EXPECT_TRUE (std::any_of (full.begin(), full.end(), nearest));
    EXPECT_FALSE (std::any_of (reduced.begin(), reduced.end(), nearest));
    // In 3D the far layer is behind, the near one in front, the middle one split.
    int behind = 0, front = 0;
    for (const auto& p : full)
        (p.d.x == 0.0f ? behind : front) += 1;
    EXPECT_GT (behind, 0);
    EXPECT_GT (front, 0);

    // Culling: every quad touches the frame, and some centres lie outside it.
    for (const auto type : { AmbientType::bokeh, AmbientType::rain, AmbientType::petals })
    {
        auto c = inputsFor (type, 1.0f);
        c.wind = 0.6f;
        c.phases = { 0.3f, 0.6f, 0.9f, 0.2f };
        const auto ps = emit (c);
        int outside = 0;
        for (const auto& p : ps)
        {
            const float r = std::max (p.b.x, p.b.y);
            EXPECT_TRUE (p.a.x + r >= 0.0f && p.a.x - r <= c.aspect && p.a.y + r >= 0.0f && p.a.y - r <= 1.0f);
            outside += (p.a.x < 0.0f || p.a.x > c.aspect || p.a.y < 0.0f || p.a.y > 1.0f) ? 1 : 0;
        }
        EXPECT_GT (outside, 0) << preset (type).id;
    }

    // Hearts fade in from below and are gone above y 0.28; from 0.55 down they are fully
    // shown, at their layer's strength.
    auto hearts = inputsFor (AmbientType::hearts, 1.0f);
    hearts.phases = { 5.5f, 9.5f, 2.5f, 0.0f };
    const auto hs = emit (hearts);
    ASSERT_FALSE (hs.empty());
    for (const auto& p : hs)
    {
        EXPECT_GT (p.a.y, 0.28f);
        if (p.a.y >= 0.55f)
        {
            EXPECT_TRUE (std::any_of (std::begin (layerDepth), std::end (layerDepth), [&] (float d) { return std::abs (p.c.w - (0.3f * d + 0.7f)) < 1e-6f; }));
        }
    }

    // Visibility scales the strength; below 0.002 nothing is made.
    auto faint = inputsFor (AmbientType::rain, 1.0f);
    faint.visibility = 0.5f;
    for (const auto& p : emit (faint))
        EXPECT_LE (p.c.w, 0.5f * (0.45f * 0.9f + 0.25f) + 1e-6f);
    faint.visibility = 0.004f;   // only the near layer's streaks (0.655 x 0.004) pass 0.002
    const auto nearOnly = emit (faint);
    ASSERT_FALSE (nearOnly.empty());
    for (const auto& p : nearOnly)
        EXPECT_EQ (rainLayer (p, 1.0f), 2);
}
