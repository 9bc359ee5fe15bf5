// The loudness meter against BS.1770's figures and the EBU test signals of Tech 3341
// (integrated loudness, cases 1-5) and Tech 3342 (loudness range, cases 1-4), generated
// here from their published definitions. The multichannel cases and the programme
// files of those documents do not apply: the meter measures one or two channels.
#include <gtest/gtest.h>
#include "takes/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// One stretch of a stereo 1 kHz sine: level in dBFS (peak) and length in seconds.
struct Segment
{
    double dbfs, seconds;
};

// Feeds one buffer to both channels. Two equal channels carry twice the power of one, so a sine of
// -23 dBFS peak reads about -23 LUFS, and expected figures can be written as the segment levels.
loudness::LoudnessMeter measure (const std::vector<Segment>& segments, double rate, double hz = 1000.0)
{
    loudness::LoudnessMeter meter (rate);
    std::vector<float> x;
    // Runs on across the segments while i restarts in each, so the level changes at a boundary but
    // the sine's phase does not jump there.
    long long k = 0;
    for (const auto& s : segments)
    {
        const double a = std::pow (10.0, s.dbfs / 20.0);
        // Rounded to whole samples: 0.2999 s at 48 kHz becomes 14395, five short of a third
        // 4800-sample block.
        const auto n = (long long) std::llround (s.seconds * rate);
        x.resize ((size_t) n);
        for (long long i = 0; i < n; ++i, ++k)
            x[(size_t) i] = (float) (a * std::sin (twoPi * hz * (double) k / rate));
        meter.process (x.data(), x.data(), (int) n);
    }
    return meter;
}

// Loudness range after Tech 3342: 3 s short-term windows every 100 ms, gated at
// -70 LUFS and 20 LU below their mean, then the 95th minus the 10th percentile.
double loudnessRange (const std::vector<double>& blocks)
{
    std::vector<double> powers;
    // j is one past the window's last block, and 30 blocks of 100 ms make 3 s. A 40 s signal has
    // 400 blocks and so 371 windows. With fewer than 30 blocks there is no window to take a
    // percentile of.
    for (size_t j = 30; j <= blocks.size(); ++j)
    {
        double sum = 0.0;
        for (size_t i = j - 30; i < j; ++i)
            sum += blocks[i];
        if (loudness::lufsOf (sum / 30.0) > -70.0)
            powers.push_back (sum / 30.0);
    }
    double mean = 0.0;
    for (auto p : powers)
        mean += p / (double) powers.size();
    // The mean is taken over powers, not decibels. In range case 4 the -20 LUFS stretch dominates
    // it, at about -27, so the gate lies near -47. That drops the -50 stretches and keeps the -35
    // ones, which leaves 15 LU.
    const double gate = loudness::lufsOf (mean) - 20.0;
    std::vector<double> kept;
    for (auto p : powers)
        if (loudness::lufsOf (p) > gate)
            kept.push_back (loudness::lufsOf (p));
    std::sort (kept.begin(), kept.end());
    // Takes the nearest rank and needs the values sorted: of 101 values, 0.95 picks index 95 and
    // 0.10 picks index 10.
    auto percentile = [&] (double q) { return kept[(size_t) std::llround (q * (double) (kept.size() - 1))]; };
    return percentile (0.95) - percentile (0.10);
}
} // namespace

TEST (Loudness, FilterCoefficientsAndBlockLengths)
{
    const auto k = loudness::kWeighting (48000.0);
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, 1e-12);
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, 1e-12);
    EXPECT_EQ (loudness::LoudnessMeter (48000.0).getBlockLength(), 4800);
    EXPECT_EQ (loudness::LoudnessMeter (44100.0).getBlockLength(), 4410);
}

TEST (Loudness, FullScaleSineOnOneAndTwoChannels)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        loudness::LoudnessMeter mono (rate), stereo (rate);
        std::vector<float> x ((size_t) (5 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (twoPi * 997.0 * (double) i / rate);
        mono.process (x.data(), nullptr, (int) x.size());
        stereo.process (x.data(), x.data(), (int) x.size());
        // A full-scale sine has a mean square of 0.5, which is -3.01 dB. The second channel
        // doubles the power, hence 0.00 below.
        EXPECT_NEAR (loudness::integratedLufs (mono.blocks, 0, SIZE_MAX), -3.01, 0.01) << rate;
        EXPECT_NEAR (loudness::integratedLufs (stereo.blocks, 0, SIZE_MAX), 0.00, 0.01) << rate;
    }
}

TEST (Loudness, ShortQuietAndSilentStreamsHaveNoValue)
{
    // 0.399 s is 19152 samples, only three full blocks, and a gating window needs four. The result
    // -200 stands for no value.
    EXPECT_EQ (loudness::integratedLufs (measure ({ { -10.0, 0.399 } }, 48000.0).blocks, 0, SIZE_MAX), -200.0);
    EXPECT_GT (loudness::integratedLufs (measure ({ { -10.0, 0.400 } }, 48000.0).blocks, 0, SIZE_MAX), -200.0);
    EXPECT_EQ (loudness::integratedLufs (measure ({ { -200.0, 2.0 } }, 48000.0).blocks, 0, SIZE_MAX), -200.0);
    // Long enough for windows, but all of them lie under the absolute gate at -70 LUFS.
    EXPECT_EQ (loudness::integratedLufs (measure ({ { -75.0, 2.0 } }, 48000.0).blocks, 0, SIZE_MAX), -200.0);

    // The last, incomplete block counts nowhere.
    EXPECT_EQ (measure ({ { -10.0, 0.2999 } }, 48000.0).blocks.size(), 2u);
}

TEST (Loudness, RelativeGateDropsTheQuietHalf)
{
    // The ungated mean is about -23, so the relative gate, 10 LU lower, drops windows at -40. The
    // 27 loud windows stay, and so do three that straddle the change with 3/4, 1/2 and 1/4 of the
    // power: 28.5 / 30 is -0.2 dB, hence -20.2.
    EXPECT_NEAR (loudness::integratedLufs (measure ({ { -20.0, 3.0 }, { -40.0, 3.0 } }, 48000.0, 997.0).blocks, 0, SIZE_MAX), -20.2, 0.05);
}

TEST (Loudness, RangeOfBlocks)
{
    std::vector<double> blocks (13, 0.01);
    // Only three blocks remain from index 10 on, one short of a window.
    EXPECT_EQ (loudness::integratedLufs (blocks, 10, SIZE_MAX), -200.0);
    blocks = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0.02, 0.03, 0.04 };
    EXPECT_NEAR (loudness::integratedLufs (blocks, 10, SIZE_MAX), loudness::lufsOf (0.025), 1e-12);
    // The end is exclusive, so 10 to 13 is again three blocks. The next check starts past the data
    // and ends before its start.
    EXPECT_EQ (loudness::integratedLufs (blocks, 10, 13), -200.0);
    EXPECT_EQ (loudness::integratedLufs (blocks, 20, 5), -200.0);
}

TEST (Loudness, TruePeak)
{
    loudness::LoudnessMeter impulse (48000.0);
    const float one = 1.0f, zero = 0.0f;
    // Samples go in one at a time, so the filter's history has to survive between calls. After
    // seven zeros only interpolated values have reached the peak; the sample's own 1.0 counts with
    // the eighth.
    impulse.process (&one, nullptr, 1);
    for (int i = 0; i < 7; ++i)
        impulse.process (&zero, nullptr, 1);
    EXPECT_NEAR (impulse.getTruePeak(), 0.898148682f, 1e-6f);
    impulse.process (&zero, nullptr, 1);
    EXPECT_EQ (impulse.getTruePeak(), 1.0f);

    EXPECT_NEAR (loudness::LoudnessMeter::peakTaps()[0][0], -0.000668402f, 1e-8f);
    EXPECT_NEAR (loudness::LoudnessMeter::peakTaps()[0][15], -0.000069924f, 1e-8f);
    EXPECT_EQ (loudness::LoudnessMeter::peakTaps()[2][8], loudness::LoudnessMeter::peakTaps()[0][7]);   // 0.75 is 0.25 reversed

    // A full-scale sine at a quarter of the rate, sampled at ±0.7071.
    loudness::LoudnessMeter sine (48000.0);
    std::vector<float> x (4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (twoPi * 0.25 * (double) i + twoPi / 8.0);
    sine.process (x.data(), x.data(), (int) x.size());
    // The samples alone would give 0.7071, so a figure near 1 can come only from the interpolated
    // points.
    EXPECT_NEAR (sine.getTruePeak(), 1.014f, 0.005f);
}

// One EBU test signal: its stretches and the expected figure.
struct EbuCase
{
    const char* name;
    std::vector<Segment> segments;
    double expected;
};

// Measures every case at 48 and 44.1 kHz and compares the figure.
template <typename Figure>
void expectEbuCases (const std::vector<EbuCase>& cases, double tolerance, Figure&& figure)
{
    // The temporary meter lives until the whole expectation is evaluated, so figure may take its
    // blocks by reference.
    for (double rate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
            EXPECT_NEAR (figure (measure (c.segments, rate).blocks), c.expected, tolerance) << c.name << " at " << rate;
}

TEST (Loudness, EbuTech3341IntegratedCases)
{
    // In case 3 the mean is about -24.2, which puts the relative gate near -34 and drops the -36
    // stretches. In case 4 the absolute gate removes the -72 stretches first. Case 5 loses
    // nothing: its three powers average to -23.
    expectEbuCases ({ { "case 1", { { -23.0, 20.0 } }, -23.0 },
                      { "case 2", { { -33.0, 20.0 } }, -33.0 },
                      { "case 3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
                      { "case 4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
                      { "case 5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 } },
                    0.1, [] (const std::vector<double>& blocks) { return loudness::integratedLufs (blocks, 0, SIZE_MAX); });
}

TEST (Loudness, EbuTech3342RangeCases)
{
    expectEbuCases ({ { "case 1", { { -20.0, 20.0 }, { -30.0, 20.0 } }, 10.0 },
                      { "case 2", { { -20.0, 20.0 }, { -15.0, 20.0 } }, 5.0 },
                      { "case 3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, 20.0 },
                      { "case 4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, 15.0 } },
                    1.0, loudnessRange);
}
