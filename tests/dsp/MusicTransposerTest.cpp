#include <gtest/gtest.h>

#include "dsp/MusicTransposer.h"
#include "dsp/StretchAdapter.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using vocaldsp::MusicTransposer;

constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int fadeLength = 960;   // 20 ms at 48 kHz

struct Stereo
{
    std::vector<float> left, right;
};

Stereo tone (double hz, int length, float amplitude = 0.5f)
{
    Stereo s { std::vector<float> ((size_t) length), {} };
    for (int i = 0; i < length; ++i)
        s.left[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / rate);
    s.right = s.left;
    return s;
}

Stereo constant (int length, float value)
{
    return { std::vector<float> ((size_t) length, value), std::vector<float> ((size_t) length, value) };
}

// Frequency from the rising zero crossings in [from, to), interpolated between samples.
double frequency (const std::vector<float>& y, int from, int to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from; i + 1 < to; ++i)
    {
        const float a = y[(size_t) i], b = y[(size_t) i + 1];
        if (a <= 0.0f && b > 0.0f)
        {
            last = i + a / (a - b);
            if (first < 0.0)
                first = last;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double rms (const std::vector<float>& y, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) y[(size_t) i] * y[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

bool silent (const std::vector<float>& y, int from, int to)
{
    return std::all_of (y.begin() + from, y.begin() + to, [] (float v) { return v == 0.0f; });
}

class MusicTransposerTest : public ::testing::Test
{
protected:
    // Prepares with the given setting in force (0: dry; otherwise already transposing).
    void prepareAt (int semitones)
    {
        transposer.semitones = semitones;
        transposer.prepare (rate);
        latency = shifterLatency();
    }

    // Processes [from, to) of s in blocks, writing the setting before every call.
    void run (Stereo& s, int from, int to, int block, int semitones)
    {
        for (int i = from; i < to; i += block)
        {
            transposer.semitones = semitones;
            transposer.process (s.left.data() + i, s.right.data() + i, std::min (block, to - i));
        }
    }

    static int shifterLatency()
    {
        vocaldsp::StretchAdapter probe;
        probe.configure (2, rate, 4096);
        return probe.latency();
    }

    MusicTransposer transposer;
    int latency = 0;
};

TEST_F (MusicTransposerTest, AtZeroTheMusicPassesBitExact)
{
    prepareAt (0);
    const Stereo original = [] {
        Stereo s { std::vector<float> (30000), std::vector<float> (30000) };
        std::uint32_t noise = 1;
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            s.left[i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
            s.right[i] = 0.3f * s.left[i] + 0.1f;
        }
        return s;
    }();

    for (const int block : { 1, 480, 4096, 10000 })
    {
        Stereo s = original;
        run (s, 0, 30000, block, 0);
        EXPECT_EQ (s.left, original.left) << "block " << block;
        EXPECT_EQ (s.right, original.right) << "block " << block;

        transposer.process (s.left.data(), nullptr, 30000);
        EXPECT_EQ (s.left, original.left) << "mono, block " << block;
    }
    EXPECT_EQ (transposer.engaged, 0);
    EXPECT_EQ (transposer.gain, 1.0f);
}

// Tone bursts: each comes out at the shifted pitch and the reported latency later,
// all the way through, so that nothing is dropped or repeated (tempo unchanged).
TEST_F (MusicTransposerTest, ShiftsPitchAndKeepsTiming)
{
    struct Case
    {
        int semitones;
        double expectedHz;
    };
    const Case cases[] = { { 3, 523.25 }, { -5, 329.63 }, { 12, 880.0 }, { -12, 220.0 } };

    constexpr int burstPeriod = 24000;   // 0.5 s: 0.3 s of 440 Hz, 0.2 s of silence
    constexpr int burstLength = 14400;
    constexpr int bursts = 8;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        prepareAt (c.semitones);
        EXPECT_EQ (transposer.engaged, 1);

        Stereo s = constant (burstPeriod * bursts + latency, 0.0f);
        for (int b = 0; b < bursts; ++b)
            for (int i = 0; i < burstLength; ++i)
                s.left[(size_t) (b * burstPeriod + i)] = 0.5f * (float) std::sin (twoPi * 440.0 * i / rate);
        s.right = s.left;

        run (s, 0, (int) s.left.size(), 700, c.semitones);   // a block size unrelated to any hop

        for (int b = 0; b < bursts; ++b)
        {
            SCOPED_TRACE (b);
            const int start = b * burstPeriod + latency;
            // Pitch in the steady middle of the burst.
            EXPECT_NEAR (frequency (s.left, start + 3000, start + burstLength - 3000), c.expectedHz, 2.0);

            // The burst's end (the last sample at half its level) comes the reported
            // latency after the input's, give or take the stretcher's smearing of it:
            // a dropped or repeated frame anywhere would add up over the bursts.
            int end = (b + 1) * burstPeriod - 1;
            while (end > b * burstPeriod && std::abs (s.left[(size_t) end]) < 0.25f)
                --end;
            EXPECT_NEAR (end - (b * burstPeriod + burstLength), latency, 0.01 * rate);
        }
        EXPECT_EQ (s.right, s.left);
    }
}

TEST_F (MusicTransposerTest, FadeOutAndInTakeTwentyMilliseconds)
{
    // Dry to transposed, in blocks of 4096: the dry music fades out and ends on the
    // 961st sample, the block stays silent, then the stretcher's latency is muted.
    prepareAt (0);
    Stereo s = constant (4096, 0.5f);
    run (s, 0, 4096, 4096, 3);
    EXPECT_GT (s.left[fadeLength - 1], 0.0f);
    EXPECT_LT (s.left[fadeLength - 1], 1e-5f);
    EXPECT_TRUE (silent (s.left, fadeLength, 4096));
    EXPECT_TRUE (silent (s.right, fadeLength, 4096));
    EXPECT_EQ (transposer.engaged, 1);
    EXPECT_EQ (transposer.holdSamples, latency);
    EXPECT_EQ (transposer.gain, 0.0f);

    Stereo music = tone (440.0, latency + fadeLength + 4800);
    run (music, 0, latency, 512, 3);
    EXPECT_TRUE (silent (music.left, 0, latency));
    EXPECT_EQ (transposer.holdSamples, 0);

    run (music, latency, latency + fadeLength, 512, 3);
    EXPECT_LT (transposer.gain, 1.0f);
    run (music, latency + fadeLength, latency + fadeLength + 1, 1, 3);
    EXPECT_EQ (transposer.gain, 1.0f) << "the fade-in ends on its 961st sample";
    run (music, latency + fadeLength + 1, (int) music.left.size(), 512, 3);
    EXPECT_NEAR (frequency (music.left, latency + fadeLength + 2400, (int) music.left.size()), 523.25, 3.0);

    // Transposed to dry: fade out over 961 samples, then the dry music fades straight
    // in, with no mute.
    Stereo out = constant (2048, 0.5f);
    run (out, 0, 1024, 1024, 0);
    EXPECT_TRUE (silent (out.left, fadeLength, 1024));
    EXPECT_EQ (transposer.engaged, 0);
    EXPECT_EQ (transposer.holdSamples, 0);
    run (out, 1024, 2048, 1024, 0);
    EXPECT_EQ (out.left[1024], 0.5f * transposer.gainStep);
    EXPECT_LT (out.left[1024 + fadeLength - 1], 0.5f);
    EXPECT_EQ (out.left[1024 + fadeLength], 0.5f);
    EXPECT_EQ (out.left[2047], 0.5f);
}

TEST_F (MusicTransposerTest, OneLongCallWorksInPiecesOfMaxBlock)
{
    // A 10000-sample call is worked as 4096 + 4096 + 1808: the switch happens at the
    // end of the first piece, the mute fills the second, the fade-in the third.
    prepareAt (0);
    Stereo s = tone (440.0, 10000);
    run (s, 0, 10000, 10000, 3);
    ASSERT_EQ (transposer.maxBlock, 4096);
    ASSERT_LT (4096 + latency + fadeLength, 10000);
    EXPECT_TRUE (silent (s.left, fadeLength, 4096 + latency));
    EXPECT_GT (rms (s.left, 4096 + latency + fadeLength, 10000), 0.1);
    EXPECT_EQ (transposer.gain, 1.0f);
    EXPECT_EQ (transposer.holdSamples, 0);
}

TEST_F (MusicTransposerTest, ChangesBetweenNonZeroSettingsAreImmediate)
{
    prepareAt (3);
    Stereo s = tone (440.0, 96000);
    run (s, 0, 48000, 512, 3);

    for (int i = 48000; i < 96000; i += 512)
    {
        run (s, i, std::min (96000, i + 512), 512, -2);
        ASSERT_EQ (transposer.gain, 1.0f);
        ASSERT_EQ (transposer.holdSamples, 0);
        ASSERT_EQ (transposer.engaged, 1);
        ASSERT_FALSE (transposer.switching);
    }
    EXPECT_EQ (transposer.appliedSemitones, -2);

    // No gap anywhere around the change: every 10 ms keeps most of the level.
    const double level = rms (s.left, 24000, 48000);
    for (int i = 40000; i < 96000; i += 480)
        ASSERT_GT (rms (s.left, i, i + 480), 0.5 * level) << "at sample " << i;
    EXPECT_NEAR (frequency (s.left, 48000 + latency + 4800, 96000), 392.0, 2.0);
}

TEST_F (MusicTransposerTest, TurningBackBeforeTheFadeEndsResumesWithoutASwitch)
{
    for (const int start : { 0, 3 })
    {
        SCOPED_TRACE (start);
        prepareAt (start);
        const int other = start == 0 ? 3 : 0;
        Stereo s = tone (440.0, 1000);
        run (s, 0, 300, 300, other);
        run (s, 300, 1000, 700, start);

        float expected = 1.0f;
        for (int i = 0; i < 300; ++i)
            expected -= transposer.gainStep;
        for (int i = 0; i < 700; ++i)
            expected = std::min (1.0f, expected + transposer.gainStep);

        EXPECT_EQ (transposer.gain, expected);
        EXPECT_EQ (transposer.engaged, start != 0 ? 1 : 0);
        EXPECT_EQ (transposer.holdSamples, 0) << "no mute, so no reset of the stretcher";
        EXPECT_FALSE (transposer.switching);
    }
}

TEST_F (MusicTransposerTest, MonoCallTransposesTheLeftChannelAlone)
{
    prepareAt (3);
    MusicTransposer stereo;
    stereo.semitones = 3;
    stereo.prepare (rate);

    Stereo mono = tone (330.0, 20000);
    Stereo pair = mono;
    for (int i = 0; i < 20000; i += 1000)
    {
        transposer.process (mono.left.data() + i, nullptr, 1000);
        stereo.process (pair.left.data() + i, pair.right.data() + i, 1000);
    }
    EXPECT_EQ (mono.left, pair.left);

    // The same buffer passed twice is one channel too.
    Stereo same = tone (330.0, 4000);
    MusicTransposer again;
    again.semitones = 3;
    again.prepare (rate);
    again.process (same.left.data(), same.left.data(), 4000);
    EXPECT_TRUE (std::equal (same.left.begin(), same.left.end(), pair.left.begin()));
}

TEST_F (MusicTransposerTest, RatesOf8000HzOrBelowRunAs48kHz)
{
    for (const double r : { 0.0, 8000.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        MusicTransposer t;
        t.prepare (r);
        EXPECT_EQ (t.gainStep, (float) (1.0 / (48000.0 * 0.02))) << r;
    }
    MusicTransposer t;
    t.prepare (44100.0);
    EXPECT_EQ (t.gainStep, (float) (1.0 / (44100.0 * 0.02)));
}

TEST_F (MusicTransposerTest, BadCallsDoNothing)
{
    MusicTransposer unprepared;
    unprepared.semitones = 3;
    Stereo s = tone (440.0, 100);
    const Stereo before = s;
    unprepared.process (s.left.data(), s.right.data(), 100);
    EXPECT_EQ (s.left, before.left);

    prepareAt (3);
    transposer.process (nullptr, s.right.data(), 100);
    transposer.process (s.left.data(), s.right.data(), 0);
    transposer.process (s.left.data(), s.right.data(), -5);
    EXPECT_EQ (s.left, before.left);
    EXPECT_EQ (s.right, before.right);
}

TEST_F (MusicTransposerTest, ProcessingNeverAllocates)
{
    prepareAt (0);
    Stereo s = tone (440.0, 48000);
    struct Step
    {
        int semitones, samples, block;
    };
    // Engaging (which resets the stretcher), changes across the whole range and back
    // to dry, in blocks from 1 to beyond the largest piece.
    const Step steps[] = { { 0, 4800, 256 }, { 3, 12000, 512 }, { -12, 9600, 4096 }, { 12, 9600, 1 },
                           { -1, 9600, 10000 }, { 1, 4800, 333 }, { 0, 9600, 480 }, { -7, 14400, 1024 },
                           { 5, 9600, 64 } };

    // The counter sees the library's malloc and posix_memalign calls as well as new.
    zorvatest::AllocCounter allocations;
    for (const auto& step : steps)
        for (int done = 0; done < step.samples; done += 48000)
            run (s, 0, std::min (48000, step.samples - done), step.block, step.semitones);
    transposer.process (s.left.data(), nullptr, 4096);

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
