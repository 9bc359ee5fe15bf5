// Look-ahead peak limiter: look-ahead per rate, exact pass-through below the
// ceiling, the ceiling guarantee on hot material, the gain ramp and release, and
// real-time safety.
#include <gtest/gtest.h>

#include "dsp/Limiter.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using vocaldsp::Limiter;
constexpr double twoPi = 6.283185307179586476925286766559;
// The linear gain of -1 dB, 10 ^ (-1 / 20).
constexpr float minusOneDb = 0.8912509f;

// runInBlocks takes the length from left alone, so right must be at least as long unless the call
// is mono.
struct Stereo
{
    std::vector<float> left, right;
};

Limiter prepared (double rate, float ceiling = minusOneDb)
{
    Limiter limiter;
    limiter.prepare (rate);
    limiter.ceiling = ceiling;
    return limiter;
}

// Runs the whole signal through the limiter in blocks whose sizes cycle through
// `blocks`; a null right channel when `mono`.
void runInBlocks (Limiter& limiter, Stereo& s, const std::vector<int>& blocks, bool mono = false)
{
    // The block list must not be empty, since the index is taken modulo its size, and must hold
    // positive sizes, or start would not advance. The last block is cut short: 1000 samples in
    // blocks of 512 run as 512 and 488.
    size_t start = 0;
    for (size_t b = 0; start < s.left.size(); ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], s.left.size() - start);
        limiter.process (s.left.data() + start, mono ? nullptr : s.right.data() + start, n);
        start += (size_t) n;
    }
}

float largestMagnitude (const std::vector<float>& v)
{
    float m = 0.0f;
    for (float x : v)
        m = std::max (m, std::abs (x));
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------
// prepare: rate fallback and look-ahead.

struct LookaheadCase
{
    double rate;
    double expectedRate;
    int expectedLookahead;
};

class LimiterLookahead : public testing::TestWithParam<LookaheadCase> {};

// The look-ahead is one millisecond in samples: 44.1 gives 44 and 22.5 gives 23. The cases at 8000
// Hz, 0, a negative rate and NaN fall back to 48000 Hz, hence 48, while 8001 Hz is still taken as
// given.
TEST_P (LimiterLookahead, FollowsTheRateRoundedHalfAwayFromZero)
{
    const auto& c = GetParam();
    Limiter limiter;
    // Set before prepare, so that the check below can tell whether prepare overwrites it.
    limiter.ceiling = 0.5f;
    limiter.prepare (c.rate);
    EXPECT_EQ (limiter.sampleRate, c.expectedRate);
    EXPECT_EQ (limiter.lookahead, c.expectedLookahead);
    EXPECT_EQ (limiter.ceiling, 0.5f) << "prepare leaves the ceiling alone";
    EXPECT_EQ (limiter.reductionDb, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, LimiterLookahead,
                          testing::Values (LookaheadCase { 44100.0, 44100.0, 44 },
                                           LookaheadCase { 48000.0, 48000.0, 48 },
                                           LookaheadCase { 96000.0, 96000.0, 96 },
                                           LookaheadCase { 22500.0, 22500.0, 23 },   // 22.5 rounds up
                                           LookaheadCase { 8001.0, 8001.0, 8 },
                                           LookaheadCase { 8000.0, 48000.0, 48 },
                                           LookaheadCase { 0.0, 48000.0, 48 },
                                           LookaheadCase { -44100.0, 48000.0, 48 },
                                           LookaheadCase { std::numeric_limits<double>::quiet_NaN(), 48000.0, 48 }));

// ---------------------------------------------------------------------------------------
// Below the ceiling the limiter is a pure delay.

TEST (LimiterPassThrough, BelowTheCeilingIsAnExactDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (bool mono : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz" << (mono ? " mono" : " stereo"));
            std::mt19937 rng (7);
            std::uniform_real_distribution<float> u (-minusOneDb, minusOneDb);
            Stereo in;
            for (int i = 0; i < (int) rate / 2; ++i)
            {
                in.left.push_back (u (rng));
                in.right.push_back (u (rng));
            }
            in.left[100] = minusOneDb;    // exactly at the ceiling is not above it
            in.right[200] = -minusOneDb;

            auto limiter = prepared (rate);
            const int n = limiter.lookahead;
            Stereo out = in;
            // Sizes below, near and far above the look-ahead, so the delay line must carry over
            // block edges at many offsets.
            const int sizes[] = { 1, 7, 64, 500, 3, 4096, 129 };
            size_t start = 0;
            for (size_t b = 0; start < out.left.size(); ++b)
            {
                const int count = (int) std::min<size_t> ((size_t) sizes[b % 7], out.left.size() - start);
                limiter.process (out.left.data() + start, mono ? nullptr : out.right.data() + start, count);
                ASSERT_EQ (limiter.reductionDb, 0.0f) << "block at " << start;
                start += (size_t) count;
            }

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out.left[(size_t) i], 0.0f) << "delay starts silent at " << i;
            for (size_t i = (size_t) n; i < out.left.size(); ++i)
            {
                ASSERT_EQ (out.left[i], in.left[i - (size_t) n]) << "left at " << i;
                if (! mono)
                {
                    ASSERT_EQ (out.right[i], in.right[i - (size_t) n]) << "right at " << i;
                }
            }
            if (mono)
            {
                EXPECT_EQ (out.right, in.right) << "a mono call leaves the right buffer alone";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The ceiling guarantee on hot material of many kinds.

struct HotCase
{
    std::string name;
    std::function<Stereo (double rate)> make;
};

namespace
{
// Calls fill once per sample in ascending order, with the index and the time in seconds. Fillers
// that carry state, such as the phase in hotVoice or a random generator, rely on that order.
Stereo makeSignal (double rate, double seconds, const std::function<void (int, double, float&, float&)>& fill)
{
    Stereo s;
    const auto n = (size_t) (rate * seconds);
    s.left.resize (n);
    s.right.resize (n);
    for (size_t i = 0; i < n; ++i)
        fill ((int) i, (double) i / rate, s.left[i], s.right[i]);
    return s;
}

Stereo square (double rate, double hz)
{
    return makeSignal (rate, 0.5, [=] (int, double t, float& l, float& r) {
        l = std::fmod (t * hz, 1.0) < 0.5 ? 1.0f : -1.0f;
        r = -l;
    });
}

// A bright harmonic tone with vibrato, in phrases, `gain` times hotter than a normal voice.
Stereo hotVoice (double rate, float gain)
{
    // The phase is summed up from the momentary frequency, because sin (twoPi * hz * t) would jump
    // when the pitch changes. The lambda is mutable and owns a copy, so every signal starts at
    // phase 0.
    double phase = 0.0;
    return makeSignal (rate, 1.0, [=] (int, double t, float& l, float& r) mutable {
        // Vibrato of 0.03 octave either way at 5.5 Hz, over a pitch that climbs one semitone each
        // third of a second.
        const double hz = 220.0 * std::pow (2.0, 0.03 * std::sin (twoPi * 5.5 * t) + std::floor (t * 3.0) / 12.0);
        phase += twoPi * hz / rate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin (h * phase) / h;
        // Loud for 0.25 s, then 0.08 s at a twentieth of the level, so the gain has gaps in which
        // to release.
        const double envelope = std::fmod (t, 0.33) < 0.25 ? 1.0 : 0.05;
        l = (float) (0.35 * gain * envelope * v);
        r = (float) (0.3 * gain * envelope * v);
    });
}

std::vector<HotCase> hotCases()
{
    return {
        { "SquareFullScale50Hz", [] (double rate) { return square (rate, 50.0); } },
        { "SquareFullScale1kHz", [] (double rate) { return square (rate, 1000.0); } },
        { "SquareFullScale11kHz", [] (double rate) { return square (rate, 11000.0); } },
        { "AlternatingFullScale", [] (double rate) {
              return makeSignal (rate, 0.2, [] (int i, double, float& l, float& r) { l = r = (i % 2) ? 1.0f : -1.0f; });
          } },
        { "NoisePlus20dB", [] (double rate) {
              // The fixed seed makes the signal repeat for a given rate. Capturing by reference
              // works because makeSignal is done with the filler before it returns.
              std::mt19937 rng (3);
              std::normal_distribution<float> g (0.0f, 3.0f);
              return makeSignal (rate, 0.5, [&] (int, double, float& l, float& r) { l = g (rng); r = g (rng); });
          } },
        { "SpikesInSilence", [] (double rate) {
              return makeSignal (rate, 0.5, [] (int i, double, float& l, float& r) {
                  l = (i % 997 == 0) ? 4.0f : 0.0f;
                  r = (i % 1499 == 5) ? -2.5f : 0.0f;
              });
          } },
        { "SpikesOnEveryFewSamples", [] (double rate) {
              // Peaks every 7 and 11 samples, closer than the shortest look-ahead of 44 at the
              // tested rates, so the held window keeps containing one and the gain gets no chance
              // to recover.
              return makeSignal (rate, 0.2, [] (int i, double, float& l, float& r) {
                  l = (i % 7 == 0) ? 3.0f : 0.3f;
                  r = (i % 11 == 0) ? -5.0f : -0.2f;
              });
          } },
        { "LeftOnlyBursts", [] (double rate) {
              return makeSignal (rate, 0.5, [] (int, double t, float& l, float& r) {
                  l = std::fmod (t, 0.1) < 0.02 ? (float) (6.0 * std::sin (twoPi * 300.0 * t)) : 0.0f;
                  r = (float) (0.5 * std::sin (twoPi * 200.0 * t));
              });
          } },
        { "DcStepTo4", [] (double rate) {
              // The level stays at 4 after the step, so the gain must settle at ceiling / 4, about
              // 0.223 at -1 dB, and hold there.
              return makeSignal (rate, 0.3, [] (int, double t, float& l, float& r) { l = r = t < 0.1 ? 0.2f : 4.0f; });
          } },
        { "HugeValues", [] (double rate) {
              // A peak of 1e6 at a ceiling of -1 dB needs a gain near 9e-7, which strains the
              // precision of the averaged gain on the way down and back.
              return makeSignal (rate, 0.2, [] (int i, double, float& l, float& r) {
                  l = (i % 500 == 0) ? 1.0e6f : 0.5f;
                  r = (i % 777 == 0) ? -3.0e5f : -0.5f;
              });
          } },
        { "RisingSweepPlus12dB", [] (double rate) {
              return makeSignal (rate, 0.5, [] (int, double t, float& l, float& r) {
                  // The phase 40 t + 8000 t * t has the slope 40 + 16000 t, so the sweep runs from
                  // 40 Hz to 8040 Hz in its half second.
                  l = r = (float) (4.0 * std::sin (twoPi * (40.0 * t + 8000.0 * t * t)));
              });
          } },
        { "HotSungVoice", [] (double rate) { return hotVoice (rate, 8.0f); } },
        // Short bursts over a tone below the ceiling: some 0.7 s after each the release
        // stops moving the gain (its step rounds away just under 1), and the limiter
        // rests there, running the delay alone.
        { "BurstsOverAQuietTone", [] (double rate) {
              return makeSignal (rate, 2.5, [] (int, double t, float& l, float& r) {
                  // Bursts of 15 ms start at 0, 1 and 2 s, so the limiter has to wake from rest
                  // with its delay and gain still right.
                  const bool burst = std::fmod (t, 1.0) < 0.015;
                  l = (float) ((burst ? 4.0 : 0.6) * std::sin (twoPi * 220.0 * t));
                  r = (float) ((burst ? -3.0 : 0.5) * std::sin (twoPi * 330.0 * t));
              });
          } },
    };
}
} // namespace

class LimiterCeiling : public testing::TestWithParam<HotCase> {};

TEST_P (LimiterCeiling, PeaksNeverExceedTheCeiling)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (float ceiling : { minusOneDb, 1.0f, 0.5f, 0.01f })
        {
            for (bool mono : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, ceiling " << ceiling << (mono ? ", mono" : ""));
                auto signal = GetParam().make (rate);
                const float inputPeak = largestMagnitude (signal.left);
                auto limiter = prepared (rate, ceiling);
                runInBlocks (limiter, signal, { 512, 1, 33, 4096, 7 }, mono);

                const float outPeak = largestMagnitude (signal.left);
                EXPECT_LE (outPeak, ceiling);
                if (! mono)
                {
                    EXPECT_LE (largestMagnitude (signal.right), ceiling);
                }
                // Limiting is not silencing: the loud parts still reach near the ceiling.
                EXPECT_GE (outPeak, 0.5f * std::min (ceiling, inputPeak));
            }

            // The gain alone keeps the peaks down; the final clip only mops up rounding.
            // A faint carrier on the right shows the shared gain sample by sample.
            SCOPED_TRACE (testing::Message() << rate << " Hz, ceiling " << ceiling << ", gain probe");
            // Well under the lowest ceiling, 0.01, so the carrier neither sets the gain nor meets
            // the clip; its output over its input is the gain alone.
            constexpr float carrier = 1.0e-3f;
            auto signal = GetParam().make (rate);
            const auto input = signal.left;
            std::fill (signal.right.begin(), signal.right.end(), carrier);
            auto limiter = prepared (rate, ceiling);
            runInBlocks (limiter, signal, { 512, 1, 33, 4096, 7 });
            const auto n = (size_t) limiter.lookahead;
            // Output i carries input i - n, so the first n outputs are skipped: they hold the
            // silent start of the delay.
            for (size_t i = n; i < input.size(); ++i)
            {
                const float gain = signal.right[i] / carrier;
                ASSERT_LE (std::abs (input[i - n]) * gain, ceiling * 1.00001f) << "sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HotMaterial, LimiterCeiling, testing::ValuesIn (hotCases()),
                          [] (const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// The limiter takes a shortcut in its peak hold (one scan of the ring per sample
// in most cases). A plain model that scans the whole window every sample must
// give the very same output, bit for bit.

namespace
{
// Reference model of the limiter, sample by sample: the peak gives a target gain, the lowest
// target in the window is held, gain drops to it at once or releases towards it, and the mean of
// followers scales the delayed input. The order and types of the arithmetic matter, since results
// are compared bit for bit.
struct PlainLimiter
{
    // Copied from the limiter, which has to be prepared first: w % n and sum / n both need n above
    // 0.
    int n = 0;
    float ceiling = minusOneDb, releaseCoeff = 0.0f, gain = 1.0f;
    // The delay lines and targets have n + 1 slots: the current sample and the n before it.
    // Targets and followers start at 1, which means no reduction, and the delays at silence.
    std::vector<float> delayL, delayR, targets, followers;
    int w = 0;
    // Running total of followers, in double; it starts at n because followers holds n ones.
    double sum = 0.0;

    explicit PlainLimiter (const Limiter& prepared)
        : n (prepared.lookahead), ceiling (prepared.ceiling), releaseCoeff (prepared.releaseCoeff),
          delayL ((size_t) n + 1, 0.0f), delayR ((size_t) n + 1, 0.0f), targets ((size_t) n + 1, 1.0f),
          followers ((size_t) n, 1.0f), sum (n)
    {
    }

    void process (float* left, float* right, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const float l = left[j], r = right[j];
            const float peak = std::max (std::abs (l), std::abs (r));
            // The gain that brings this peak exactly to the ceiling: a peak of 2 at a ceiling of
            // 0.5 gives 0.25. A peak equal to the ceiling keeps 1.
            targets[(size_t) w] = peak > ceiling ? ceiling / peak : 1.0f;
            float held = 1.0f;
            for (float t : targets)
                held = std::min (held, t);
            // Falls in one step, but rises by the fraction releaseCoeff of the remaining distance.
            // The averaging below turns the sudden fall into a ramp.
            gain = gain > held ? held : gain + (held - gain) * releaseCoeff;
            const auto slot = (size_t) (w % n);
            // Replaces one follower in the total instead of adding them all up again; the
            // difference is taken in double.
            sum = sum + ((double) gain - (double) followers[slot]);
            followers[slot] = gain;
            const auto applied = (float) (sum / n);
            delayL[(size_t) w] = l;
            delayR[(size_t) w] = r;
            // After this step w points at the oldest slot, written n samples ago, which is what
            // makes the delay n samples long. The next round overwrites that slot, so it must be
            // read now.
            w = (w + 1) % (n + 1);
            left[j] = std::clamp (delayL[(size_t) w] * applied, -ceiling, ceiling);
            right[j] = std::clamp (delayR[(size_t) w] * applied, -ceiling, ceiling);
        }
    }
};
} // namespace

TEST_P (LimiterCeiling, MatchesThePlainWindowScanExactly)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto limiter = prepared (rate);
        PlainLimiter plain (limiter);
        auto fast = GetParam().make (rate);
        auto slow = fast;
        // The fast side runs in mixed blocks and the plain one in a single call, so the comparison
        // covers block edges too.
        runInBlocks (limiter, fast, { 100, 1, 2048 });
        plain.process (slow.left.data(), slow.right.data(), (int) slow.left.size());
        // memcmp compares bits, so even 0.0 and -0.0 would count as different.
        EXPECT_EQ (0, std::memcmp (fast.left.data(), slow.left.data(), fast.left.size() * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (fast.right.data(), slow.right.data(), fast.right.size() * sizeof (float)));
    }
}

// ---------------------------------------------------------------------------------------
// Gain shape: one peak at 48 kHz on a quiet carrier, which makes the applied gain visible.

TEST (LimiterGainShape, SinglePeakRampsDownOverTheLookaheadAndReleasesIn80ms)
{
    constexpr double rate = 48000.0;
    constexpr float carrier = 0.01f;
    constexpr int peakAt = 1000;
    auto limiter = prepared (rate);
    ASSERT_EQ (limiter.lookahead, 48);
    const int n = limiter.lookahead;

    Stereo s;
    s.left.assign ((size_t) rate, carrier);
    s.right.assign ((size_t) rate, carrier);
    s.left[peakAt] = 1.0f;

    // Blocks: up to the peak, the peak and the 63 samples after it, then the rest.
    limiter.process (s.left.data(), s.right.data(), peakAt);
    EXPECT_EQ (limiter.reductionDb, 0.0f);
    limiter.process (s.left.data() + peakAt, s.right.data() + peakAt, 64);
    EXPECT_NEAR (limiter.reductionDb, 1.0f, 0.01f) << "-20 log10 (0.8912509) dB";
    limiter.process (s.left.data() + peakAt + 64, s.right.data() + peakAt + 64, (int) s.left.size() - peakAt - 64);

    // The right channel carries only the carrier: its output over the carrier is the applied gain.
    auto appliedAt = [&] (int i) { return s.right[(size_t) i] / carrier; };

    for (int i = n; i < peakAt; ++i)
        ASSERT_EQ (s.right[(size_t) i], carrier) << "untouched before the peak, at " << i;

    // Ramp: no step, but a fall over the look-ahead that reaches the ceiling's gain
    // exactly when the peak leaves the delay.
    EXPECT_NEAR (appliedAt (peakAt), 1.0f - (1.0f - minusOneDb) / (float) n, 1.0e-5f);
    // The first step down is (1 - 0.8912509) / 48, about 0.00227; the tolerance here covers
    // rounding, including that of the division by the carrier.
    for (int i = peakAt + 1; i <= peakAt + n; ++i)
        ASSERT_LE (appliedAt (i), appliedAt (i - 1) + 1.0e-6f) << "ramp falls at " << i;
    EXPECT_NEAR (appliedAt (peakAt + n), minusOneDb, 1.0e-5f);

    const float peakOut = s.left[(size_t) (peakAt + n)];
    EXPECT_LE (peakOut, minusOneDb);
    EXPECT_NEAR (peakOut, minusOneDb, 1.0e-5f);

    // Release: an 80 ms time constant, about 63 % of the way back after 80 ms.
    auto recovered = [&] (double seconds) {
        // Share of the gain drop that has been made good: 0 at the ceiling's gain, 1 at full gain.
        // For 0.080 s it reads sample 1000 + 48 + 3840 = 4888.
        return (appliedAt (peakAt + n + (int) (seconds * rate)) - minusOneDb) / (1.0f - minusOneDb);
    };
    // 1 - exp (-1) is 0.632 and 1 - exp (-3) is 0.950; the margins leave room for the averaging,
    // which makes the applied gain trail the release slightly.
    EXPECT_NEAR (recovered (0.080), 1.0 - std::exp (-1.0), 0.03);
    EXPECT_NEAR (recovered (0.240), 1.0 - std::exp (-3.0), 0.02);
    for (int i = peakAt + n + 1; i < (int) s.left.size(); ++i)
        ASSERT_GE (appliedAt (i), appliedAt (i - 1) - 1.0e-6f) << "release never dips again at " << i;
}

TEST (LimiterGainShape, LeftOnlyPeakLowersBothChannelsByTheSameGain)
{
    auto limiter = prepared (48000.0);
    Stereo s;
    s.left.assign (4000, 0.2f);
    s.right.assign (4000, 0.2f);
    // A peak of 3 asks for a gain of about 0.297, which takes the right channel from 0.2 to about
    // 0.059, under the 0.1 checked below.
    s.left[1500] = 3.0f;
    runInBlocks (limiter, s, { 256 });

    const size_t peakOut = 1500 + (size_t) limiter.lookahead;
    EXPECT_LT (s.right[peakOut], 0.2f * 0.5f) << "the right channel dips with the left peak";
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        if (i != peakOut)
        {
            ASSERT_EQ (s.left[i], s.right[i]) << "equal input, equal gain at " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// State: blocks, reset, reported reduction.

TEST (LimiterState, BlockSizesDoNotChangeTheResult)
{
    auto reference = hotVoice (48000.0, 6.0f);
    auto whole = prepared (48000.0);
    whole.process (reference.left.data(), reference.right.data(), (int) reference.left.size());

    // 47, 48 and 49 lie around the look-ahead of 48; blocks of 1 make every sample a block edge.
    const std::vector<std::vector<int>> partitions { { 1 }, { 47, 48, 49 }, { 512 }, { 3, 1000, 17 } };
    for (const auto& blocks : partitions)
    {
        auto s = hotVoice (48000.0, 6.0f);
        auto limiter = prepared (48000.0);
        runInBlocks (limiter, s, blocks);
        EXPECT_EQ (0, std::memcmp (s.left.data(), reference.left.data(), s.left.size() * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (s.right.data(), reference.right.data(), s.right.size() * sizeof (float)));
    }
}

TEST (LimiterState, ResetForgetsThePastLimiting)
{
    auto limiter = prepared (48000.0);
    auto hot = hotVoice (48000.0, 8.0f);
    runInBlocks (limiter, hot, { 512 });
    ASSERT_GT (limiter.reductionDb, 0.0f);

    limiter.reset();
    EXPECT_EQ (limiter.reductionDb, 0.0f);
    Stereo quiet;
    quiet.left.assign (2000, 0.25f);
    quiet.right.assign (2000, -0.25f);
    runInBlocks (limiter, quiet, { 300 });
    for (size_t i = 0; i < quiet.left.size(); ++i)
    {
        // Had the old delay survived, the hot voice would show up in the first 48 samples; had the
        // old gain survived, the 0.25 would come out lower.
        const bool delayed = i >= (size_t) limiter.lookahead;
        ASSERT_EQ (quiet.left[i], delayed ? 0.25f : 0.0f) << i;
        ASSERT_EQ (quiet.right[i], delayed ? -0.25f : 0.0f) << i;
    }
    EXPECT_EQ (limiter.reductionDb, 0.0f);
}

TEST (LimiterState, ReductionIsCappedAt60dBAndZeroForAnEmptyBlock)
{
    auto limiter = prepared (48000.0);
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    left[10] = 1.0e6f;   // about 121 dB above the ceiling
    limiter.process (left.data(), right.data(), 256);
    // reductionDb reports the deepest point of the block, not its end: the peak leaves the delay
    // at sample 58, and by sample 255 the gain has already risen far above -60 dB.
    EXPECT_EQ (limiter.reductionDb, 60.0f);

    // An empty or negative count processes nothing but still clears the figure of the block
    // before.
    limiter.process (left.data(), right.data(), 0);
    EXPECT_EQ (limiter.reductionDb, 0.0f);
    limiter.process (left.data(), right.data(), -5);
    EXPECT_EQ (limiter.reductionDb, 0.0f);

    // A ceiling of 0 drives the applied gain to 0 (reported as 60 dB) and silences the output.
    auto shut = prepared (48000.0, 0.0f);
    std::vector<float> tone (512, 0.3f);
    shut.process (tone.data(), nullptr, 512);
    EXPECT_EQ (shut.reductionDb, 60.0f);
    EXPECT_EQ (largestMagnitude (tone), 0.0f);
}

// ---------------------------------------------------------------------------------------
// Robustness and real-time safety.

TEST (LimiterRobustness, NonFiniteInputLeavesAsSilenceAndTheLimiterRecovers)
{
    auto limiter = prepared (48000.0);
    Stereo s;
    s.left.assign (48000, 0.3f);
    s.right.assign (48000, -0.3f);
    s.left[1000] = std::numeric_limits<float>::infinity();
    s.right[2000] = std::numeric_limits<float>::quiet_NaN();
    s.left[3000] = -std::numeric_limits<float>::infinity();
    runInBlocks (limiter, s, { 512 });

    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.left[i]) && std::isfinite (s.right[i])) << i;
        ASSERT_LE (std::abs (s.left[i]), minusOneDb) << i;
        ASSERT_LE (std::abs (s.right[i]), minusOneDb) << i;
    }
    // Half a second later the signal is back at (nearly) full level.
    EXPECT_NEAR (s.left.back(), 0.3f, 0.001f);
    // The last non-finite sample is at 3000, which leaves 45000 samples, more than eleven release
    // times of 80 ms, for the gain to return.
    EXPECT_NEAR (s.right.back(), -0.3f, 0.001f);
}

TEST (LimiterRobustness, ProcessBeforePrepareOrWithoutChannelsDoesNothing)
{
    Limiter limiter;
    std::vector<float> block (64, 2.0f);
    // Both channels share one buffer here, and it must come back unchanged and undelayed.
    limiter.process (block.data(), block.data(), 64);
    EXPECT_EQ (block, std::vector<float> (64, 2.0f));
    EXPECT_EQ (limiter.reductionDb, 0.0f);

    limiter.prepare (48000.0);
    limiter.process (nullptr, nullptr, 64);
    EXPECT_EQ (limiter.reductionDb, 0.0f);
}

TEST (LimiterRealTime, ProcessAndResetDoNotAllocate)
{
    auto limiter = prepared (96000.0);
    auto s = hotVoice (96000.0, 8.0f);
    const std::vector<int> mixedBlocks { 512, 1, 4096 }, evenBlocks { 256 };
    // Counting starts only now, after prepare, the signal and the block lists have allocated what
    // they need. The lists are named vectors so that no temporary one is built while counting.
    zorvatest::AllocCounter allocations;
    runInBlocks (limiter, s, mixedBlocks);
    runInBlocks (limiter, s, evenBlocks, true);
    limiter.reset();
    limiter.process (s.left.data(), s.right.data(), 0);
    EXPECT_EQ (allocations.count(), 0);
}
