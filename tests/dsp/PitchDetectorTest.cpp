// The pitch detector of the live voice.
#include <gtest/gtest.h>

#include "dsp/PitchDetector.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using vocaldsp::PitchDetector;
constexpr double twoPi = 6.283185307179586476925286766559;

// Feeds `seconds` of gen(n) at `rate` and returns the latest result.
PitchDetector::Result feedSignal (PitchDetector& d, double rate, double seconds,
                                  const std::function<float (int64_t)>& gen)
{
    // The length is cut down to whole samples: 0.25 s at 44100 Hz gives 11025. A result is left in
    // latest by the last analysis, which may lie up to a hop before the end.
    const auto n = (int64_t) (seconds * rate);
    for (int64_t i = 0; i < n; ++i)
        d.feed (gen (i));
    return d.latest;
}

std::function<float (int64_t)> sine (double hz, double rate, double amp = 0.5)
{
    // Captures by value, so the returned function stays valid after this call has ended. The phase
    // is worked out in double, which keeps it exact enough at large sample numbers.
    return [=] (int64_t i) { return (float) (amp * std::sin (twoPi * hz * (double) i / rate)); };
}

// Sum of harmonics 1..count (below 0.45 of the rate) with the given amplitude law.
std::function<float (int64_t)> harmonics (double hz, double rate, int count,
                                          std::function<double (int)> amplitude)
{
    std::vector<double> amps;
    // Harmonics near or above half the rate would fold back to other frequencies and spoil the
    // tone, so the series stops below 0.45 of the rate.
    for (int k = 1; k <= count && k * hz < 0.45 * rate; ++k)
        amps.push_back (amplitude (k));
    return [=] (int64_t i)
    {
        double v = 0.0;
        // The index k starts at 0 for the fundamental, hence k + 1. The phase offset grows by 0.3
        // radians per harmonic, so the partials do not all start together.
        for (size_t k = 0; k < amps.size(); ++k)
            v += amps[k] * std::sin (twoPi * hz * (double) (k + 1) * (double) i / rate + 0.3 * (double) k);
        return (float) (0.3 * v);
    };
}

// Hands each caller a detector of its own with prepare already run, so no ring contents or
// counters pass from one case to another.
std::unique_ptr<PitchDetector> prepared (double rate)
{
    auto d = std::make_unique<PitchDetector>();
    d->prepare (rate);
    return d;
}
} // namespace

// ---------------------------------------------------------------------------------------
// prepare: decimation, analysis rate and hop.

struct RateCase
{
    double rate;
    int decimation;
    // The rate divided by the decimation: 88200 / 2 = 44100. The lags and the hop are counted at
    // this rate, not at the input rate.
    double analysisRate;
    // Decimated samples between two analyses. The values in the table come to about 5.3 ms: 254 /
    // 48000, 233 / 44100 and 318 / 60000.
    int hop;
};

class PitchDetectorRates : public testing::TestWithParam<RateCase> {};

TEST_P (PitchDetectorRates, PrepareSetsDecimationAndHop)
{
    const auto c = GetParam();
    auto d = prepared (c.rate);
    EXPECT_EQ (d->decimation, c.decimation);
    EXPECT_DOUBLE_EQ (d->analysisRate, c.analysisRate);
    EXPECT_EQ (d->hop, c.hop);
    // The buffer sizes are the same at each rate. Lower analysis rates therefore see a longer
    // stretch of sound in their 2048 samples, about 46 ms at 44.1 kHz against 34 ms at 60 kHz.
    EXPECT_EQ (d->ring.size(), 2048u);
    EXPECT_EQ (d->frame.size(), 2048u);
    // Twice the 4096 points of the transform, as JUCE's real-only transforms work in place on
    // buffers of double length.
    EXPECT_EQ (d->fftA.size(), 8192u);
    EXPECT_EQ (d->fftB.size(), 8192u);
    EXPECT_EQ (d->diff.size(), 1024u);
    EXPECT_EQ (d->cmnd.size(), 1024u);
    EXPECT_EQ (d->energy.size(), 2049u);
    EXPECT_EQ (d->ringWrite, 0);
    EXPECT_FALSE (d->latest.voiced);
}

INSTANTIATE_TEST_SUITE_P (Table, PitchDetectorRates,
                          testing::Values (RateCase { 44100, 1, 44100, 233 },
                                           RateCase { 48000, 1, 48000, 254 },
                                           RateCase { 60000, 1, 60000, 318 },
                                           RateCase { 88200, 2, 44100, 233 },
                                           RateCase { 96000, 2, 48000, 254 },
                                           RateCase { 120000, 2, 60000, 318 },
                                           RateCase { 176400, 4, 44100, 233 },
                                           RateCase { 192000, 4, 48000, 254 },
                                           RateCase { 8000, 1, 48000, 254 },   // <= 8000 Hz: 48000
                                           RateCase { 0, 1, 48000, 254 }));

TEST (PitchDetector, ConstructionDefaults)
{
    // Not prepared yet: the hop is still 256 here, while prepare (48000) sets 254.
    PitchDetector d;
    EXPECT_EQ (d.hop, 256);
    EXPECT_EQ (d.decimation, 1);
    EXPECT_DOUBLE_EQ (d.analysisRate, 48000.0);
    EXPECT_EQ (d.fft.getSize(), 4096);
}

// ---------------------------------------------------------------------------------------
// Sines at several rates, as a table.

struct SineCase
{
    double rate;
    double hz;
};

class PitchDetectorSines : public testing::TestWithParam<SineCase> {};

TEST_P (PitchDetectorSines, FindsTheFrequency)
{
    const auto c = GetParam();
    auto d = prepared (c.rate);
    // A quarter of a second is several times the 2048-sample frame, so the last analysis sees
    // nothing of the zeros the ring began with.
    const auto r = feedSignal (*d, c.rate, 0.25, sine (c.hz, c.rate));
    ASSERT_TRUE (r.voiced) << c.rate << " Hz rate, " << c.hz << " Hz sine";
    // 0.2 percent is about 3.5 cents, or 0.88 Hz at 440 Hz. Whole lags alone would be too coarse:
    // at 48 kHz, lags 50 and 51 are 960 and 941 Hz.
    EXPECT_NEAR (r.hz, c.hz, c.hz * 0.002) << c.rate << " Hz rate";
    EXPECT_GT (r.confidence, 0.97f);
}

// The lambda is called on the spot and its vector of six rates by nine frequencies makes 54
// separate cases.
INSTANTIATE_TEST_SUITE_P (Table, PitchDetectorSines, testing::ValuesIn ([] {
    std::vector<SineCase> cases;
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (double hz : { 75.0, 110.0, 196.0, 220.0, 330.0, 440.0, 660.0, 880.0, 950.0 })
            cases.push_back ({ rate, hz });
    return cases;
}()));

TEST (PitchDetector, Sine220At48kHasLagNear218)
{
    auto d = prepared (48000);
    const auto r = feedSignal (*d, 48000, 0.2, sine (220.0, 48000));
    ASSERT_TRUE (r.voiced);
    // The period in samples, 48000 / 220 = 218.18, lies between two lags, so this checks the
    // interpolation around the dip.
    EXPECT_NEAR (48000.0 / r.hz, 218.18, 0.05);
    EXPECT_NEAR (r.confidence, 1.0f, 0.01f);
}

TEST (PitchDetector, DifferenceFunctionMatchesDirectSum)
{
    // d(tau) = sum over j < 1024 of (x[j] - x[j + tau])^2, here from the FFT correlation.
    auto d = prepared (48000);
    std::vector<float> x (2048);
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < 2048; ++i)
        x[(size_t) i] = (float) (0.4 * std::sin (twoPi * 180.0 * i / 48000.0)) + noise (rng);

    d->analyseFrame (x.data());
    // Energy measure of the frame, used to scale the tolerance, as rounding errors of the
    // transform grow with the level of the signal.
    const double e0 = d->energy[1024];
    // 48000 / 70 gives a longest lag of 685. One more is needed, because refining a dip reads the
    // lag on either side of it.
    for (int tau = 1; tau <= 686; ++tau)
    {
        double direct = 0.0;
        // The furthest sample read is 1023 + 686 = 1709, inside the 2048 of the frame.
        for (int j = 0; j < 1024; ++j)
        {
            const double v = (double) x[(size_t) j] - (double) x[(size_t) (j + tau)];
            direct += v * v;
        }
        ASSERT_NEAR (d->diff[(size_t) tau], direct, 1e-4 * e0) << "tau " << tau;
    }
    // At lag 0 a signal is compared with itself, so the difference is 0 and its normalised form
    // would be 0 / 0. It is set to 1, which keeps lag 0 from looking like a perfect dip.
    EXPECT_FLOAT_EQ (d->cmnd[0], 1.0f);
    EXPECT_FLOAT_EQ (d->diff[0], 0.0f);
}

TEST (PitchDetector, DifferenceFunctionMatchesDirectSumAtEveryLagTheRangeReaches)
{
    // The lag range grows with the analysis rate (up to 892 lags at 62.5 kHz): every lag it
    // reads, up to one past its end, holds the direct sum, on frames of several kinds.
    struct Case
    {
        double rate;
        int lastLag;   // min (analysis rate / 70, 1022) + 1
    };
    // 44100 / 70 = 630 and 60000 / 70 = 857, each plus one. 250000 is decimated by 4 to 62500,
    // which gives 892 and so 893.
    const Case cases[] { { 44100.0, 631 }, { 60000.0, 858 }, { 250000.0, 893 } };
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> x (2048);

    for (const auto& c : cases)
        for (int kind = 0; kind < 3; ++kind)
        {
            auto d = prepared (c.rate);
            for (int i = 0; i < 2048; ++i)
            {
                // analyseFrame takes samples that are already decimated, so time runs at the
                // analysis rate. At 250000 Hz input this is 62500.
                const double t = (double) i / d->analysisRate;
                const double tone = 0.4 * std::sin (twoPi * 97.0 * t) + 0.2 * std::sin (twoPi * 1340.0 * t + 1.0);
                const float n = noise (rng);
                x[(size_t) i] = kind == 0 ? 0.3f * n                                  // noise
                              : kind == 1 ? (float) tone + 0.01f * n                  // tones
                                          : (i < 1024 ? 0.5f : 0.05f) * n;            // loud first half
            }

            d->analyseFrame (x.data());
            const double e0 = d->energy[1024];
            // With an energy of 0 the tolerance below would shrink to 0 and the comparison would
            // say little.
            ASSERT_GT (e0, 0.0);
            for (int tau = 1; tau <= c.lastLag; ++tau)
            {
                double direct = 0.0;
                for (int j = 0; j < 1024; ++j)
                {
                    const double v = (double) x[(size_t) j] - (double) x[(size_t) (j + tau)];
                    direct += v * v;
                }
                ASSERT_NEAR (d->diff[(size_t) tau], direct, 1e-4 * e0)
                    << "rate " << c.rate << ", kind " << kind << ", tau " << tau;
            }
        }
}

TEST (PitchDetector, FastAnalysisMatchesTheTextsTransforms)
{
    // analyseFrame runs step 3 as a 2048-point circular correlation of its own;
    // analyseFrameReference runs it with the 4096-point transforms (JUCE FFT).
    auto fast = prepared (48000);
    // Two detectors, so that each path fills its own diff and the arrays can be compared
    // afterwards.
    auto reference = prepared (48000);
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    // Reaches a little beyond the 70 to 1000 Hz range at both ends, so frames with the period
    // outside the searched lags are compared too.
    std::uniform_real_distribution<double> hz (60.0, 1100.0);
    std::vector<float> x (2048);
    int voiced = 0;

    for (int frame = 0; frame < 300; ++frame)
    {
        const double f = hz (rng);
        // Goes round clean, slightly noisy and very noisy frames, so that both clear and doubtful
        // decisions are met.
        const double noiseLevel = frame % 3 == 0 ? 0.0 : (frame % 3 == 1 ? 0.02 : 0.3);
        const double level = frame % 10 == 0 ? 0.003 : 0.4;  // some frames near the gate
        for (int i = 0; i < 2048; ++i)
        {
            double v = 0.0;
            for (int k = 1; k <= 6; ++k)
                v += std::sin (twoPi * f * k * i / 48000.0 + k) / k;
            x[(size_t) i] = (float) (level * v + noiseLevel * noise (rng));
        }

        const auto a = fast->analyseFrame (x.data());
        const auto b = reference->analyseFrameReference (x.data());
        ASSERT_EQ (a.voiced, b.voiced) << "frame " << frame << ", " << f << " Hz";
        // The allowance is 0.001 Hz up to 100 Hz and grows in proportion above that: 0.0044 Hz at
        // 440 Hz.
        EXPECT_NEAR (a.hz, b.hz, 1e-3f * std::max (1.0f, b.hz / 100.0f)) << "frame " << frame;
        EXPECT_NEAR (a.confidence, b.confidence, 1e-4f) << "frame " << frame;
        voiced += a.voiced ? 1 : 0;

        // A frame stopped by the gate has confidence 0 and gives no new difference function, so
        // diff is compared just for analysed frames.
        if (b.confidence > 0.0f)  // both analysed past the gate
        {
            for (int tau = 1; tau <= 686; ++tau)
            {
                ASSERT_NEAR (fast->diff[(size_t) tau], reference->diff[(size_t) tau],
                             1e-5 * fast->energy[1024] + 1e-9) << "tau " << tau;
            }
        }
    }
    // Agreement on frames that are all unvoiced would be a weak result, so at least 101 of the 300
    // must have been voiced.
    EXPECT_GT (voiced, 100);
}

// ---------------------------------------------------------------------------------------
// Harmonic-rich tones.

struct ToneCase
{
    const char* name;
    double hz;
    int count;
    // Amplitude for harmonic number k, counted from 1 for the fundamental.
    std::function<double (int)> amplitude;
};

TEST (PitchDetector, HarmonicRichTonesGiveTheFundamental)
{
    // The hard cases for an octave error: a fundamental weaker than its 2nd and 3rd harmonics, a
    // square wave without even ones, a vowel shape with its peak near 700 Hz, and a pulse with
    // equal harmonics.
    const std::vector<ToneCase> tones {
        { "sawtooth", 110.0, 60, [] (int k) { return 1.0 / k; } },
        { "sawtooth", 247.0, 60, [] (int k) { return 1.0 / k; } },
        { "square", 147.0, 60, [] (int k) { return (k % 2) ? 1.0 / k : 0.0; } },
        { "strong 2nd and 3rd", 196.0, 12, [] (int k) { return k == 1 ? 0.4 : (k <= 3 ? 1.0 : 0.5 / k); } },
        { "vowel-like", 130.0, 30, [] (int k) { const double f = 130.0 * k;
                                                return std::exp (-std::pow ((f - 700.0) / 300.0, 2.0))
                                                     + 0.6 * std::exp (-std::pow ((f - 1200.0) / 250.0, 2.0))
                                                     + 0.2 / k; } },
        { "pulse", 330.0, 40, [] (int) { return 1.0; } },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& t : tones)
        {
            auto d = prepared (rate);
            const auto r = feedSignal (*d, rate, 0.25, harmonics (t.hz, rate, t.count, t.amplitude));
            ASSERT_TRUE (r.voiced) << t.name << " " << t.hz << " at " << rate;
            // Half a percent is far tighter than the distance to an octave or a third of the
            // pitch, so a wrong multiple of the period can't pass.
            EXPECT_NEAR (r.hz, t.hz, t.hz * 0.005) << t.name << " " << t.hz << " at " << rate;
            EXPECT_GT (r.confidence, 0.85f) << t.name;
        }
}

// ---------------------------------------------------------------------------------------
// The silence gate.

TEST (PitchDetector, SilenceIsUnvoiced)
{
    auto d = prepared (48000);
    const auto r = feedSignal (*d, 48000, 0.2, [] (int64_t) { return 0.0f; });
    EXPECT_FALSE (r.voiced);
    EXPECT_EQ (r.hz, 0.0f);
    // Exactly 0, the mark of a frame that the gate stopped before any dip was looked for.
    EXPECT_EQ (r.confidence, 0.0f);
}

TEST (PitchDetector, GateSitsAtMinus55Db)
{
    // A sine of amplitude A has mean square A^2 / 2: 0.002 is -57 dB, 0.004 is -53 dB.
    {
        auto d = prepared (48000);
        const auto r = feedSignal (*d, 48000, 0.2, sine (220.0, 48000, 0.002));
        EXPECT_FALSE (r.voiced);
        // Tells the gate from a failed search: a clean sine that got past the gate would be found
        // and have a confidence near 1.
        EXPECT_EQ (r.confidence, 0.0f);
    }
    {
        auto d = prepared (48000);
        const auto r = feedSignal (*d, 48000, 0.2, sine (220.0, 48000, 0.004));
        EXPECT_TRUE (r.voiced);
        EXPECT_NEAR (r.hz, 220.0f, 0.5f);
    }
}

TEST (PitchDetector, QuietFirstHalfIsSilentEvenWhenSecondHalfIsLoud)
{
    auto d = prepared (48000);
    std::vector<float> x (2048, 0.0f);
    for (int i = 1024; i < 2048; ++i)
        x[(size_t) i] = (float) (0.8 * std::sin (twoPi * 220.0 * i / 48000.0));
    // The gate measures the first 1024 samples alone, so a loud second half does not open it.
    const auto quiet = d->analyseFrame (x.data());
    EXPECT_FALSE (quiet.voiced);
    EXPECT_EQ (quiet.confidence, 0.0f);

    // The mirror image (loud first half) is analysed.
    for (int i = 0; i < 1024; ++i)
        x[(size_t) i] = (float) (0.8 * std::sin (twoPi * 220.0 * i / 48000.0));
    for (int i = 1024; i < 2048; ++i)
        x[(size_t) i] = 0.0f;
    const auto loud = d->analyseFrame (x.data());
    // Just the confidence is checked, as it shows that the gate let the frame through. Half a
    // frame of tone against silence need not count as voiced.
    EXPECT_GT (loud.confidence, 0.0f);
}

TEST (PitchDetector, WhiteNoiseIsUnvoiced)
{
    auto d = prepared (48000);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    int analyses = 0, voiced = 0;
    for (int i = 0; i < 48000; ++i)
    {
        d->feed (u (rng));
        // The counter returns to 0 on the sample that completes a hop, so this picks the moments
        // right after an analysis. Waiting past 4096 samples leaves a frame filled with noise,
        // without the zeros from the start.
        if (d->hopCounter == 0 && i > 4096)
        {
            ++analyses;
            voiced += d->latest.voiced ? 1 : 0;
        }
    }
    // About 43900 samples remain after the wait, some 172 hops of 254. The lower bound makes sure
    // that the 0 below rests on many analyses.
    EXPECT_GT (analyses, 150);
    EXPECT_EQ (voiced, 0);
}

// ---------------------------------------------------------------------------------------
// Lag limits: 70 Hz .. 1000 Hz.

TEST (PitchDetector, NothingBelow70HzIsReported)
{
    for (double hz = 40.0; hz < 70.0; hz += 1.0)
    {
        auto d = prepared (48000);
        int64_t i = 0;
        const auto gen = sine (hz, 48000);
        for (int frame = 0; frame < 40; ++frame)
        {
            // 254 is the hop at 48 kHz, so latest is looked at once per analysis, also while the
            // frame is still filling.
            for (int s = 0; s < 254; ++s)
                d->feed (gen (i++));
            if (d->latest.voiced)
            {
                // A tone below the range may come out unvoiced or as some other pitch. The rule
                // tested is that a reported pitch stays within 70 to 1000 Hz.
                EXPECT_GE (d->latest.hz, 70.0f) << hz;
                EXPECT_LE (d->latest.hz, 1000.0f) << hz;
            }
        }
    }
}

TEST (PitchDetector, JustInsideTheRangeIsFound)
{
    auto d = prepared (48000);
    const auto low = feedSignal (*d, 48000, 0.25, sine (71.0, 48000));  // lag 676 < 685
    ASSERT_TRUE (low.voiced);
    EXPECT_NEAR (low.hz, 71.0f, 0.2f);

    auto e = prepared (48000);
    const auto high = feedSignal (*e, 48000, 0.25, sine (960.0, 48000));  // lag 50 > 48
    ASSERT_TRUE (high.voiced);
    EXPECT_NEAR (high.hz, 960.0f, 2.0f);

    // A dip on the edge of the range (lag 48.5 found at 48 = minLag) is not refined.
    auto f = prepared (48000);
    const auto edge = feedSignal (*f, 48000, 0.25, sine (990.0, 48000));
    ASSERT_TRUE (edge.voiced);
    // 48000 / 48 = 1000 exactly, where refinement would have moved the result towards 990.
    EXPECT_FLOAT_EQ (edge.hz, 1000.0f);
}

TEST (PitchDetector, LagsBelowTheMinimumAreNotSearched)
{
    // 1200 Hz has its period (40 samples) below the minimum lag of 48: the first dip in
    // range is two periods, so the detector reports the sub-octave.
    auto d = prepared (48000);
    const auto r = feedSignal (*d, 48000, 0.25, sine (1200.0, 48000));
    ASSERT_TRUE (r.voiced);
    // Two periods are 80 samples, and 48000 / 80 = 600.
    EXPECT_NEAR (r.hz, 600.0f, 2.0f);

    for (double hz : { 1100.0, 1500.0, 2000.0, 3000.0 })
    {
        auto e = prepared (48000);
        const auto s = feedSignal (*e, 48000, 0.25, sine (hz, 48000));
        // Being unvoiced is accepted as well. A multiple of the period inside the range may be
        // found instead: 3000 Hz has a period of 16 samples, and three of them reach the minimum
        // lag of 48.
        if (s.voiced)
        {
            EXPECT_LE (s.hz, 1000.0f) << hz;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Decimation.

TEST (PitchDetector, DecimationAveragesPairsAt96k)
{
    auto d = prepared (96000);
    d->feed (1.0f);
    // The first sample of a pair waits in decimationSum; the ring moves on when the second has
    // come.
    EXPECT_EQ (d->ringWrite, 0);
    EXPECT_EQ (d->decimationCounter, 1);
    d->feed (3.0f);
    EXPECT_EQ (d->ringWrite, 1);
    EXPECT_FLOAT_EQ (d->ring[0], 2.0f);
    d->feed (5.0f);
    d->feed (7.0f);
    EXPECT_FLOAT_EQ (d->ring[1], 6.0f);
    // Four input samples have made two ring samples, and the hop counts the latter.
    EXPECT_EQ (d->hopCounter, 2);
    EXPECT_EQ (d->decimationCounter, 0);
    EXPECT_EQ (d->decimationSum, 0.0f);
}

TEST (PitchDetector, DecimationAveragesFoursAt192k)
{
    auto d = prepared (192000);
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f, -4.0f, -4.0f, 0.0f, 0.0f })
        d->feed (v);
    EXPECT_EQ (d->ringWrite, 2);
    // (1 + 2 + 3 + 4) / 4 = 2.5, and the next four, -4, -4, 0 and 0, average to -2.
    EXPECT_FLOAT_EQ (d->ring[0], 2.5f);
    EXPECT_FLOAT_EQ (d->ring[1], -2.0f);
}

TEST (PitchDetector, AnalysisRunsEveryHopOfDecimatedSamples)
{
    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        auto d = prepared (rate);
        // Input samples per analysis: 254 at 48 kHz, 508 at 96 kHz and 1016 at 192 kHz.
        const int perHop = d->hop * d->decimation;
        const auto gen = sine (220.0, rate);
        int64_t i = 0;
        // Fill the frame with the tone, aligned to a hop boundary.
        while (i < (int64_t) perHop * 20)
            d->feed (gen (i++));
        ASSERT_TRUE (d->latest.voiced) << rate;

        // Silence: the result changes only on hop boundaries; the frame's first half
        // becomes silent after 1024 decimated samples, at a multiple of the hop.
        int64_t changedAt = -1;
        for (int64_t s = 1; s <= (int64_t) perHop * 12 && changedAt < 0; ++s)
        {
            // Fed one sample at a time, so that changedAt is the exact sample on which the result
            // turned unvoiced.
            d->feed (0.0f);
            if (! d->latest.voiced)
                changedAt = s;
        }
        ASSERT_GT (changedAt, 0) << rate;
        // The twenty hops of tone ended on a boundary, so s counts from one and a change between
        // analyses would leave a remainder.
        EXPECT_EQ (changedAt % perHop, 0) << rate;
        // The bound is half the time the first half of the frame takes to fall silent, 512
        // decimated samples, since the tone may stop counting as voiced before the silence is
        // complete.
        EXPECT_GE (changedAt, (int64_t) (2048 - 1024) * d->decimation / 2) << rate;
    }
}

// A block fed at once leaves what its samples fed one by one leave: the same running
// state and, after every block, the same latest analysis (a tone that stops and starts,
// blocks of sizes that do and do not meet the hop). So does a block fed for its latest
// analysis only, which skips the analyses that a later one in the block replaces.
TEST (PitchDetector, BlocksFeedAsTheirSamplesOneByOne)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        auto one = prepared (rate), block = prepared (rate), lastOnly = prepared (rate);
        const auto tone = harmonics (196.0, rate, 12, [] (int k) { return 1.0 / k; });
        std::vector<float> x ((size_t) (0.6 * rate));
        // Stretches of 4000 samples: two of tone, then one of silence made of alternating -0 and
        // +0. The two zeros compare equal but differ in their sign bit.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i / 4000) % 3 == 2 ? (i % 2 == 0 ? -0.0f : 0.0f) : tone ((int64_t) i);
        // With a hop of 254 at 48 kHz, 2048 and 4096 span several analyses, 256 just over one, and
        // 1, 3 and 7 mostly none. Going round seven sizes makes the blocks start at changing
        // places within a hop.
        const int sizes[] = { 256, 1, 7, 511, 2048, 4096, 3 };
        for (size_t start = 0, k = 0; start < x.size(); ++k)
        {
            // The last block is cut to what is left of the signal.
            const int n = (int) std::min<size_t> ((size_t) sizes[k % 7], x.size() - start);
            for (int i = 0; i < n; ++i)
                one->feed (x[start + (size_t) i]);
            block->feed (x.data() + start, n);
            lastOnly->feedForLatest (x.data() + start, n);
            start += (size_t) n;
            // Both block versions are held against the sample-by-sample one, including the
            // counters, so that a difference is seen in the block that caused it and not just in
            // later results.
            for (const auto* d : { block.get(), lastOnly.get() })
            {
                ASSERT_EQ (d->latest.voiced, one->latest.voiced) << rate << " Hz, sample " << start;
                ASSERT_EQ (d->latest.hz, one->latest.hz) << rate << " Hz, sample " << start;
                ASSERT_EQ (d->latest.confidence, one->latest.confidence) << rate << " Hz, sample " << start;
                ASSERT_EQ (d->ringWrite, one->ringWrite);
                ASSERT_EQ (d->hopCounter, one->hopCounter);
                ASSERT_EQ (d->decimationCounter, one->decimationCounter);
                ASSERT_EQ (d->decimationSum, one->decimationSum);
                // Bit for bit: a silent sample of -0 enters both rings the same way.
                ASSERT_EQ (0, std::memcmp (d->ring.data(), one->ring.data(), d->ring.size() * sizeof (float)))
                    << rate << " Hz, sample " << start;
                ASSERT_EQ (0, std::memcmp (d->frame.data(), one->frame.data(), d->frame.size() * sizeof (float)))
                    << rate << " Hz, sample " << start;
            }
        }
    }
}

TEST (PitchDetector, FrameIsTheRingOldestFirst)
{
    auto d = prepared (48000);
    // 254 samples per analysis; after 2048 + 254·k samples the frame is the last 2048.
    int64_t n = 0;
    // Runs on to a hop boundary, because frame is filled by an analysis and would be out of date
    // between two of them.
    while (n < 3000 || d->hopCounter != 0)
        d->feed ((float) (n++ % 1000) * 0.001f);
    // The input is a ramp that repeats after 1000 samples, so a frame that was rotated, reversed
    // or one sample late would hold other values.
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (d->frame[(size_t) i], (float) ((n - 2048 + i) % 1000) * 0.001f) << i;
}

TEST (PitchDetector, SameResultsAt96kAsAt48k)
{
    // A tone at 96 kHz analysed after decimation by 2 matches the 48 kHz analysis closely.
    auto a = prepared (48000);
    auto b = prepared (96000);
    const auto ra = feedSignal (*a, 48000, 0.3, sine (261.6, 48000));
    const auto rb = feedSignal (*b, 96000, 0.3, sine (261.6, 96000));
    ASSERT_TRUE (ra.voiced);
    ASSERT_TRUE (rb.voiced);
    // The frames of the two runs do not end at the same moment of the tone, so the results are
    // close but not equal.
    EXPECT_NEAR (ra.hz, rb.hz, 0.3f);
}

// ---------------------------------------------------------------------------------------
// Real-time behaviour.

TEST (PitchDetector, FeedDoesNotAllocate)
{
    {
        // The counter sees allocations (so that a count of 0 below means something).
        zorvatest::AllocCounter probe;
        auto* p = new float[64];
        // Tells the compiler that the pointer and memory are used. Without it the new and delete
        // could be removed as a pair and the count would be 0.
        asm volatile ("" : : "g"(p) : "memory");
        delete[] p;
        ASSERT_EQ (probe.count(), 1);
    }
    auto d = prepared (48000);
    const auto gen = harmonics (180.0, 48000, 20, [] (int k) { return 1.0 / k; });
    // Starts after prepare and after the tone's function was built, both of which may allocate.
    zorvatest::AllocCounter allocations;
    // The first half is tone and the second silence, so both the full analysis and the path
    // stopped by the gate run under the counter.
    for (int64_t i = 0; i < 48000; ++i)
        d->feed (gen (i) * (i > 24000 ? 0.0f : 1.0f));
    EXPECT_EQ (allocations.count(), 0);
}

TEST (PitchDetector, PrepareAgainClearsState)
{
    auto d = prepared (48000);
    feedSignal (*d, 48000, 0.2, sine (220.0, 48000));
    // The clearing below means something only if there was a voiced result to clear.
    ASSERT_TRUE (d->latest.voiced);
    // The same rate again, so the state has to be cleared even though none of the sizes change.
    d->prepare (48000);
    EXPECT_FALSE (d->latest.voiced);
    EXPECT_EQ (d->ringWrite, 0);
    EXPECT_EQ (d->hopCounter, 0);
    for (float v : d->ring)
        ASSERT_EQ (v, 0.0f);
}
