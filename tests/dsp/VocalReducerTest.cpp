/*
 * Runs synthetic stereo tones through a centre reducer in place and checks both the samples and
 * its public state. The fixture prepares the reducer at 48 kHz, switched on at full amount, and
 * the reducer carries its window and amount on from one block to the next. Tones are built from a
 * mid and a side part, so the mono or stereo verdict rests on one known ratio, and what is left of
 * the centre is measured by projection.
 */
#include <gtest/gtest.h>

#include "dsp/VocalReducer.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <vector>

using vocaldsp::VocalReducer;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int window = 4800;   // 0.1 s at 48 kHz

struct Stereo
{
    std::vector<float> left, right;
};

// Left = mid + side, right = mid - side, with the mid a 1 kHz tone and the side a
// 1.7 kHz tone whose level is ratioDb below the mid's (whole cycles per window, so
// each window measures the ratio exactly).
Stereo midSide (int length, double ratioDb, float midLevel = 0.3f)
{
    // Both sines have the same mean square per unit of level, so the level ratio is also the power
    // ratio in dB: -20 dB gives 0.3 * 0.1 = 0.03 for the side.
    const auto sideLevel = (float) (midLevel * std::pow (10.0, ratioDb / 20.0));
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        const float mid = midLevel * (float) std::sin (twoPi * 1000.0 * i / rate);
        const float side = sideLevel * (float) std::sin (twoPi * 1700.0 * i / rate);
        s.left[(size_t) i] = mid + side;
        s.right[(size_t) i] = mid - side;
    }
    return s;
}

// The same 1 kHz tone in both channels.
Stereo identical (int length, float level = 0.3f)
{
    std::vector<float> tone ((size_t) length);
    for (int i = 0; i < length; ++i)
        tone[(size_t) i] = level * (float) std::sin (twoPi * 1000.0 * i / rate);
    return { tone, tone };
}

// Amplitude of the component at hz within [start, end), by projection (whole cycles).
double amplitudeAt (const std::vector<float>& y, int start, int end, double hz)
{
    double a = 0.0, b = 0.0;
    for (int i = start; i < end; ++i)
    {
        a += y[(size_t) i] * std::sin (twoPi * hz * i / rate);
        b += y[(size_t) i] * std::cos (twoPi * hz * i / rate);
    }
    // A sine of level A sums to A * n / 2 against its own frequency, so 2 / n gives A back; taking
    // both sine and cosine makes the phase irrelevant. At 40 Hz the 24000 samples used below hold
    // 20 whole cycles.
    return 2.0 * std::sqrt (a * a + b * b) / (end - start);
}

class VocalReducerTest : public ::testing::Test
{
protected:
    // The table tests call this again to start over, so prepare has to drop the earlier verdict: a
    // -27 dB window is judged mono only if no stereo verdict is left from the case before.
    void SetUp() override
    {
        reducer.prepare (rate);
        reducer.enabled = true;
        reducer.amount = 1.0f;
    }

    // Works in place; the last block is cut to what remains, such as 191 samples after 18 blocks
    // of 256 when 4799 are asked for.
    void run (Stereo& s, int from, int to, int block = 256)
    {
        for (int i = from; i < to; i += block)
            reducer.process (s.left.data() + i, s.right.data() + i, std::min (block, to - i));
    }

    VocalReducer reducer;
};

TEST_F (VocalReducerTest, IdenticalChannelsAreJudgedMonoAndLeftAlone)
{
    Stereo s = identical (3 * window);
    const Stereo original = s;

    run (s, 0, window - 1);
    EXPECT_FALSE (reducer.monoChecked.load()) << "no verdict before 0.1 s";
    run (s, window - 1, window);
    EXPECT_TRUE (reducer.monoChecked.load()) << "the first verdict comes after 4800 samples";
    EXPECT_TRUE (reducer.nearMono.load());

    run (s, window, 3 * window);
    // Near-mono input holds the amount at 0 although the reducer is on at 1. Had it risen during
    // the first window, two more windows at a 100 ms time constant would not bring it back to
    // exactly 0.
    EXPECT_EQ (reducer.smoothedAmount, 0.0f);
    EXPECT_EQ (reducer.amountPercent.load(), 0.0f);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_NEAR (s.left[i], original.left[i], 1e-6f) << i;
        ASSERT_NEAR (s.right[i], original.right[i], 1e-6f) << i;
    }
}

TEST_F (VocalReducerTest, VerdictHasHysteresis)
{
    // Side-to-mid ratio of each 0.1 s window in turn, and the verdict after it.
    struct Case
    {
        const char* name;
        std::vector<double> ratiosDb;
        std::vector<bool> nearMono;
    };
    // -27 and -29 dB lie between the two limits, so their outcome depends on the verdict before
    // them: mono at the start or after mono, stereo after stereo.
    const Case cases[] = {
        { "first window uses -24 dB", { -27.0 }, { true } },
        { "stereo from the start", { -20.0 }, { false } },
        { "mono until above -24 dB", { -27.0, -25.0, -22.0 }, { true, true, false } },
        { "stereo until below -30 dB", { -20.0, -27.0, -29.0, -31.0 }, { false, false, false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        for (size_t w = 0; w < c.ratiosDb.size(); ++w)
        {
            Stereo s = midSide (window, c.ratiosDb[w]);
            run (s, 0, window, 4800);
            EXPECT_TRUE (reducer.monoChecked.load());
            EXPECT_EQ (reducer.nearMono.load(), c.nearMono[w]) << "window " << w;
        }
    }
}

TEST_F (VocalReducerTest, SilentWindowsGiveNoVerdict)
{
    // With the side at -10 dB a louder window would be judged stereo, so monoChecked staying false
    // shows that this one was skipped.
    Stereo quiet = midSide (window, -10.0, 1e-4f);   // mean mid power 5e-9
    run (quiet, 0, window);
    EXPECT_FALSE (reducer.monoChecked.load());

    Stereo loud = midSide (window, -10.0);
    run (loud, 0, window);
    ASSERT_TRUE (reducer.monoChecked.load());
    ASSERT_FALSE (reducer.nearMono.load());

    Stereo mono = identical (window, 1e-4f);   // quiet and mono: the verdict stands
    run (mono, 0, window);
    EXPECT_FALSE (reducer.nearMono.load());
}

// A centre tone over a side tone, reduced at full amount: the centre is removed inside
// 150 Hz..6 kHz and kept outside it; the side is never changed.
TEST_F (VocalReducerTest, OnlyTheCentreBandIsRemoved)
{
    struct Case
    {
        double hz;
        double lowest, highest;   // range of the centre's remaining level
    };
    const Case cases[] = { { 40.0, 0.97, 1.01 }, { 1000.0, 0.0, 0.1 }, { 2000.0, 0.0, 0.15 }, { 16000.0, 0.97, 1.01 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        SetUp();
        constexpr int length = 96000;
        Stereo s { std::vector<float> (length), std::vector<float> (length) };
        std::vector<float> side (length);
        for (int i = 0; i < length; ++i)
        {
            const float centre = 0.3f * (float) std::sin (twoPi * c.hz * i / rate);
            side[(size_t) i] = 0.3f * (float) std::sin (twoPi * 3100.0 * i / rate);
            s.left[(size_t) i] = centre + side[(size_t) i];
            s.right[(size_t) i] = centre - side[(size_t) i];
        }

        // Created after the buffers and read before mid is allocated, so that only the processing
        // is counted.
        zorvatest::AllocCounter allocations;
        run (s, 0, length);
        EXPECT_EQ (allocations.count(), 0);
        // Centre and side are equally loud, 0 dB apart, so the input counts as stereo and the
        // reduction stays on.
        EXPECT_FALSE (reducer.nearMono.load());
        EXPECT_NEAR (reducer.amountPercent.load(), 100.0f, 0.1f);

        // The last 0.5 s, long after the amount has settled.
        const int from = length - 24000;
        std::vector<float> mid (length);
        for (int i = 0; i < length; ++i)
            mid[(size_t) i] = 0.5f * (s.left[(size_t) i] + s.right[(size_t) i]);
        const double remaining = amplitudeAt (mid, from, length, c.hz) / 0.3;
        EXPECT_GE (remaining, c.lowest);
        EXPECT_LE (remaining, c.highest);

        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (0.5f * (s.left[(size_t) i] - s.right[(size_t) i]), side[(size_t) i], 1e-6f) << i;
    }
}

TEST_F (VocalReducerTest, SwitchingOffReleasesThenClearsAndLetsMusicPass)
{
    Stereo s = midSide (96000, -6.0);
    run (s, 0, 96000);
    ASSERT_NEAR (reducer.smoothedAmount, 1.0f, 1e-3f);

    // After switching off the amount falls with a 100 ms time constant and reaches 0
    // (snapping from below 1e-4) after about 0.92 s.
    reducer.enabled = false;
    Stereo tail = midSide (96000, -6.0);
    int block = 0;
    // e^(-t / 0.1) falls to 1e-4 at t = 0.1 * ln 10000 = 0.92 s. Blocks of 480 samples give 10 ms
    // steps, finer than the 0.02 s tolerance, and the limit of 200 blocks keeps the loop inside
    // tail.
    while (reducer.smoothedAmount > 0.0f && block < 96000 / 480)
    {
        reducer.process (tail.left.data() + block * 480, tail.right.data() + block * 480, 480);
        ++block;
    }
    const double seconds = block * 480 / rate;
    EXPECT_NEAR (seconds, 0.92, 0.02);
    EXPECT_FALSE (reducer.monoChecked.load()) << "cleared by the block that reached 0";
    EXPECT_TRUE (reducer.nearMono.load());
    EXPECT_EQ (reducer.amountPercent.load(), 0.0f);

    Stereo later = midSide (4800, -6.0);
    const Stereo original = later;
    run (later, 0, 4800);
    EXPECT_EQ (later.left, original.left);
    EXPECT_EQ (later.right, original.right);
}

TEST_F (VocalReducerTest, MonoBlockIsLeftUntouched)
{
    Stereo s = midSide (4800, -6.0);
    const auto original = s.left;
    reducer.process (s.left.data(), nullptr, 4800);
    EXPECT_EQ (s.left, original);
    // Samples without a right channel do not count towards the 0.1 s window either.
    EXPECT_EQ (reducer.windowCount, 0);
}

TEST_F (VocalReducerTest, PrepareUsesTheRateOr48k)
{
    for (const double r : { 0.0, 8000.0 })
    {
        VocalReducer low;
        low.prepare (r);
        EXPECT_EQ (low.sampleRate, 48000.0);
        EXPECT_EQ (low.windowLength, 4800);
    }
    VocalReducer cd;
    cd.amount = 0.4f;
    cd.enabled = true;
    cd.prepare (44100.0);
    // 0.1 s at 44.1 kHz is 4410 samples, and the same count is the time constant in the smoothing
    // factor.
    EXPECT_EQ (cd.windowLength, 4410);
    EXPECT_FLOAT_EQ (cd.smoothing, (float) std::exp (-1.0 / 4410.0));
    EXPECT_EQ (cd.amount, 0.4f) << "prepare keeps the owner's settings";
    EXPECT_TRUE (cd.enabled);
}
} // namespace
