/*
 * Checks the switchable music EQ against a plain parametric EQ with the same bands. The fixture's
 * run feeds the same signal to both: music writes its output over the input, the reference gives
 * the fully equalised version, and the tests compare the two with a saved dry copy. Both filters
 * keep state, so an exact match needs both to have seen the same samples since their last reset.
 */
#include <gtest/gtest.h>

#include "dsp/MusicEq.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using vocaldsp::MusicEq;
using vocaldsp::ParametricEq;

namespace
{
constexpr double rate = 48000.0;
constexpr int rampLength = 960;   // 20 ms at 48 kHz

// The seed is passed by value, so equal seeds give equal signals. Unsigned overflow wraps by
// definition, and the upper 24 bits fit a float exactly, so values run from -0.5 up to but not
// including 0.5.
std::vector<float> noise (int length, std::uint32_t seed)
{
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    return x;
}

// A profile that changes the sound audibly: a low shelf up, a bell down, a high shelf up.
void setProfile (ParametricEq& eq)
{
    // Resets all eight bands first, so nothing set earlier remains; only the gains below differ
    // from the defaults.
    for (int b = 0; b < 8; ++b)
        eq.bands[b] = MusicEq::defaultBand (b);
    eq.bands[1].gainDb = 6.0f;
    eq.bands[3].gainDb = -9.0f;
    eq.bands[6].gainDb = 4.0f;
}

class MusicEqTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bands go in before prepare, which puts them in force without a glide.
        setProfile (music.eq);
        music.prepare (rate);

        // The same bands, always fully on: what the equalised signal should be.
        reference.prepare (rate);
        setProfile (reference);
        reference.reset();
    }

    // Runs both the music EQ and the reference over copies of the signal.
    void run (std::vector<float>& left, std::vector<float>& right, std::vector<float>& wetLeft,
              std::vector<float>& wetRight, int block)
    {
        wetLeft = left;
        wetRight = right;
        const int length = (int) left.size();
        for (int i = 0; i < length; i += block)
        {
            const int n = std::min (block, length - i);
            // Lives for one block and is read before the reference runs, so only allocations of
            // music.process are counted.
            zorvatest::AllocCounter allocations;
            music.process (left.data() + i, right.data() + i, n);
            allocationsInProcess += allocations.count();
            reference.process (wetLeft.data() + i, wetRight.data() + i, n);
        }
    }

    MusicEq music;
    ParametricEq reference { 8 };
    std::int64_t allocationsInProcess = 0;
};

TEST_F (MusicEqTest, PrepareKeepsTheOwnersBandsAndJumpsToTheSwitchsEnd)
{
    EXPECT_EQ (music.eq.bands[3].gainDb, -9.0f);
    EXPECT_EQ (music.eq.bands[0].on, false);
    EXPECT_FLOAT_EQ (music.eq.current[1].gainDb, 6.0f) << "in force at once, no glide";
    EXPECT_EQ (music.mix, 0.0f);
    EXPECT_EQ (music.dryLeft.size(), 4096u);

    music.enabled = true;
    music.prepare (44100.0);
    EXPECT_EQ (music.mix, 1.0f);
    EXPECT_EQ (music.rampStep, 1.0f / (44100.0f * 0.02f));

    // A rate of 8000 Hz is refused, and the filter inside must take the same 48000 Hz fallback.
    music.prepare (8000.0);
    EXPECT_EQ (music.sampleRate, 48000.0);
    EXPECT_EQ (music.eq.sampleRate, 48000.0);
}

TEST_F (MusicEqTest, OffLeavesTheMusicUntouchedAndOnFiltersIt)
{
    auto left = noise (8192, 1), right = noise (8192, 2);
    const auto dryLeft = left, dryRight = right;
    std::vector<float> wetLeft, wetRight;

    run (left, right, wetLeft, wetRight, 512);
    EXPECT_EQ (left, dryLeft);
    EXPECT_EQ (right, dryRight);

    music.enabled = true;
    music.prepare (rate);
    // The reference has already filtered the signal once above, so its memory must be cleared for
    // the outputs to match exactly.
    reference.reset();
    left = dryLeft;
    right = dryRight;
    run (left, right, wetLeft, wetRight, 512);
    EXPECT_EQ (music.mix, 1.0f);
    EXPECT_EQ (left, wetLeft);
    EXPECT_EQ (right, wetRight);
    EXPECT_NE (left, dryLeft);
}

TEST_F (MusicEqTest, SwitchingRampsOverTwentyMilliseconds)
{
    auto left = noise (4096, 3), right = noise (4096, 4);
    const auto dryLeft = left, dryRight = right;
    std::vector<float> wetLeft, wetRight;

    // Off to on: mix climbs by 1/960 per sample, on both channels alike.
    music.enabled = true;
    run (left, right, wetLeft, wetRight, 4096);

    float mix = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        // The mix moves before it is applied: sample 0 already gets 1/960, and sample 959 about
        // the full value.
        mix = std::min (1.0f, mix + music.rampStep);
        const auto k = (size_t) i;
        ASSERT_NEAR (left[k], dryLeft[k] + (wetLeft[k] - dryLeft[k]) * mix, 1e-6f) << i;
        ASSERT_NEAR (right[k], dryRight[k] + (wetRight[k] - dryRight[k]) * mix, 1e-6f) << i;
    }
    EXPECT_NEAR (left[rampLength], wetLeft[rampLength], 1e-6f) << "fully equalised after 20 ms";
    EXPECT_EQ (music.mix, 1.0f);

    // On to off for 240 samples, then on again: the ramp turns round at once.
    auto left2 = noise (240, 5), right2 = noise (240, 6);
    std::vector<float> wet2, wetRight2;
    music.enabled = false;
    run (left2, right2, wet2, wetRight2, 240);
    // 240 of the 960 steps down leave 0.75; the 120 steps up that follow add 0.125.
    EXPECT_NEAR (music.mix, 0.75f, 1e-4f);

    // Saved now because run moves mix on. The next sample gets 0.75 + 1/960, about 0.751.
    const float turnedAt = music.mix;
    music.enabled = true;
    auto left3 = noise (120, 7), right3 = noise (120, 8);
    const auto dry3 = left3;
    std::vector<float> wet3, wetRight3;
    run (left3, right3, wet3, wetRight3, 120);
    EXPECT_NEAR (music.mix, 0.875f, 1e-4f);
    EXPECT_NEAR (left3[0], dry3[0] + (wet3[0] - dry3[0]) * (turnedAt + music.rampStep), 1e-6f);
    EXPECT_EQ (allocationsInProcess, 0);
}

TEST_F (MusicEqTest, RampingOutClearsTheFiltersAtTheEnd)
{
    music.enabled = true;
    music.prepare (rate);
    auto left = noise (4096, 9), right = noise (4096, 10);
    const auto original = left;
    music.process (left.data(), right.data(), 4096);

    music.enabled = false;
    left = original;
    // 4096 samples outlast the 960 of the ramp, so the fade ends inside this block and the filter
    // memory is cleared in it. Leftover memory would sound at the next switch-on.
    music.process (left.data(), right.data(), 4096);
    EXPECT_EQ (music.mix, 0.0f);
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (music.eq.stateLeft[b][0], 0.0f) << b;
        EXPECT_EQ (music.eq.stateRight[b][1], 0.0f) << b;
    }
    EXPECT_EQ (left[4095], original[4095]);
}

TEST_F (MusicEqTest, OneChannelAndOversizedBlocks)
{
    music.enabled = true;
    music.prepare (rate);

    // A null right channel: the left alone is filtered, as a one-channel EQ would.
    auto left = noise (6000, 11);
    auto expected = left;
    // Stops at 4096, the length of the dry buffers, because music handles no more than that of the
    // 6000 samples.
    reference.process (expected.data(), nullptr, 4096);
    music.process (left.data(), nullptr, 6000);
    EXPECT_TRUE (std::equal (left.begin(), left.begin() + 4096, expected.begin()));

    // Beyond the first 4096 samples nothing is touched.
    const auto untouched = noise (6000, 11);
    EXPECT_TRUE (std::equal (left.begin() + 4096, left.end(), untouched.begin() + 4096));

    // Before a preparation there are no dry buffers and nothing is processed.
    MusicEq fresh;
    fresh.enabled = true;
    auto x = noise (256, 12);
    const auto before = x;
    fresh.process (x.data(), nullptr, 256);
    fresh.process (nullptr, nullptr, 256);
    EXPECT_EQ (x, before);
}
} // namespace
