// The PSOLA pitch shifter of the live voice.
#include <gtest/gtest.h>

#include "dsp/PitchDetector.h"
#include "dsp/PsolaShifter.h"
#include "dsp/PsolaShifterRun.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using vocaldsp::PsolaShifter;
constexpr double twoPi = 6.283185307179586476925286766559;

// The lead voice of the voice chain: 15 ms hold, crossfade to dry.
std::unique_ptr<PsolaShifter> leadShifter (double rate = 48000)
{
    auto s = std::make_unique<PsolaShifter>();
    s->holdMs = 15.0f;
    s->dryCrossfade = true;
    s->prepare (rate);
    return s;
}

// The harmony voice: no hold, pure wet output.
std::unique_ptr<PsolaShifter> harmonyShifter (double rate = 48000)
{
    auto s = std::make_unique<PsolaShifter>();
    s->holdMs = 0.0f;
    s->dryCrossfade = false;
    s->prepare (rate);
    return s;
}

// A voice-like harmonic tone (harmonics 1/k, up to 12) with a soft onset.
std::vector<float> tone (double hz, double rate, double seconds, double amp = 0.3)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= 12 && k * hz < 0.45 * rate; ++k)
            v += std::sin (twoPi * hz * k * (double) i / rate + 0.4 * k) / k;
        const double onset = std::min (1.0, (double) i / (0.01 * rate));
        x[i] = (float) (amp * onset * v);
    }
    return x;
}

std::vector<float> run (PsolaShifter& s, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = s.processSample (x[i]);
    return y;
}

// Median frequency that the pitch detector finds in y[from..], voiced frames only.
double measuredPitch (const std::vector<float>& y, double rate, size_t from)
{
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    std::vector<double> found;
    for (size_t i = 0; i < y.size(); ++i)
    {
        d.feed (y[i]);
        if (i > from + 4096 && d.hopCounter == 0 && d.decimationCounter == 0 && d.latest.voiced)
            found.push_back (d.latest.hz);
    }
    if (found.empty())
        return 0.0;
    std::nth_element (found.begin(), found.begin() + (long) found.size() / 2, found.end());
    return found[found.size() / 2];
}

// Period of y[from..to) in samples: the shortest lag (40..1200) whose normalised
// autocorrelation comes within 0.01 of the best one, refined by a parabola.
double measuredPeriod (const std::vector<float>& y, size_t from, size_t to)
{
    std::vector<double> r (1202, 0.0);
    double best = -2.0;
    for (int lag = 39; lag <= 1201; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const double a = y[i], b = y[i + (size_t) lag];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        r[(size_t) lag] = xy / std::sqrt (xx * yy + 1e-30);
        if (lag >= 40 && lag <= 1200)
            best = std::max (best, r[(size_t) lag]);
    }
    for (int lag = 40; lag <= 1200; ++lag)
    {
        if (r[(size_t) lag] < best - 0.01)
            continue;
        while (lag < 1200 && r[(size_t) lag + 1] > r[(size_t) lag])
            ++lag;
        const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
        const double den = a - 2.0 * b + c;
        return lag + (std::abs (den) > 1e-12 ? 0.5 * (a - c) / den : 0.0);
    }
    return 0.0;
}

double rms (const std::vector<float>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) y[i] * y[i];
    return std::sqrt (sum / (double) (to - from));
}

// Normalised correlation of y[i] with x[i - lag] over i in [from, to).
double correlationAtLag (const std::vector<float>& x, const std::vector<float>& y, int lag, size_t from, size_t to)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double a = x[i - (size_t) lag], b = y[i];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xy / std::sqrt (xx * yy + 1e-30);
}
} // namespace

// ---------------------------------------------------------------------------------------
// prepare: sizes, coefficients, latency.

struct SizeCase
{
    double rate;
    double effectiveRate;
    int grainLength;
    int halfGrain;
    int ringSize;
};

class PsolaShifterSizes : public testing::TestWithParam<SizeCase> {};

TEST_P (PsolaShifterSizes, PrepareComputesSizes)
{
    const auto c = GetParam();
    auto s = leadShifter (c.rate);
    EXPECT_DOUBLE_EQ (s->sampleRate, c.effectiveRate);
    EXPECT_EQ (s->grainLength, c.grainLength);
    EXPECT_EQ (s->halfGrain, c.halfGrain);
    EXPECT_EQ (s->ringMask + 1, c.ringSize);
    EXPECT_EQ (s->input.size(), (size_t) c.ringSize);
    EXPECT_EQ (s->lowpassed.size(), (size_t) c.ringSize);
    EXPECT_EQ (s->output.size(), (size_t) c.ringSize);
    EXPECT_EQ (s->windowSum.size(), (size_t) c.ringSize);
    EXPECT_EQ (s->holdSamples, (int) (0.015 * c.effectiveRate));
    EXPECT_EQ (s->quietLimit, (int) (0.15 * c.effectiveRate));
    EXPECT_FLOAT_EQ (s->mixStep, (float) (1.0 / (0.015 * c.effectiveRate)));
    EXPECT_FLOAT_EQ (s->lowpassCoeff, (float) (1.0 - std::exp (-twoPi * 1000.0 / c.effectiveRate)));
    EXPECT_FLOAT_EQ (s->peakDecay, (float) std::exp (-1.0 / (0.05 * c.effectiveRate)));
}

INSTANTIATE_TEST_SUITE_P (Table, PsolaShifterSizes,
                          testing::Values (SizeCase { 48000, 48000, 720, 359, 16384 },
                                           SizeCase { 44100, 44100, 662, 330, 16384 },
                                           SizeCase { 96000, 96000, 1440, 719, 32768 },
                                           SizeCase { 192000, 192000, 2880, 1439, 65536 },
                                           SizeCase { 8000, 48000, 720, 359, 16384 },
                                           SizeCase { 0, 48000, 720, 359, 16384 }));

TEST (PsolaShifter, PrepareClearsRunningState)
{
    auto lead = leadShifter();
    EXPECT_EQ (lead->writePos, int64_t (1) << 24);
    EXPECT_EQ (lead->synthPos, (int64_t (1) << 24) - 720);
    EXPECT_EQ (lead->lastSource, -1.0);
    EXPECT_EQ (lead->nextMark, -1.0);
    EXPECT_EQ (lead->markCount, 0);
    EXPECT_EQ (lead->ratio, 1.0f);
    EXPECT_EQ (lead->formant, 1.0f);
    EXPECT_FALSE (lead->shifting);
    EXPECT_FALSE (lead->havePeriod);
    EXPECT_EQ (lead->wetMix, 0.0f);  // with the dry crossfade

    auto harmony = harmonyShifter();
    EXPECT_EQ (harmony->wetMix, 1.0f);  // pure wet
    EXPECT_EQ (harmony->holdSamples, 0);
}

// ---------------------------------------------------------------------------------------
// Latency.

TEST (PsolaShifter, InactiveLeadIsTheInputDelayedByOneGrain)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto s = leadShifter (rate);
        const int n = s->grainLength;
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        std::vector<float> x ((size_t) (0.5 * rate));
        for (auto& v : x)
            v = u (rng);

        s->active = false;
        for (size_t i = 0; i < x.size(); ++i)
        {
            s->periodIn = (i / 2000) % 2 ? 200.0f : 0.0f;  // pitch comes and goes
            const float y = s->processSample (x[i]);
            const float expected = i >= (size_t) n ? x[i - (size_t) n] : 0.0f;
            ASSERT_EQ (y, expected) << "rate " << rate << " sample " << i;
        }
    }
}

TEST (PsolaShifter, LeadReturnsToTheDelayedInputWhenShiftingStops)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 1.5);
    s->active = true;
    s->periodIn = 240.0f;
    s->ratio = std::pow (2.0f, 100.0f / 1200.0f);
    s->shiftCents = 100.0f;
    size_t i = 0;
    for (; i < 24000; ++i)
        s->processSample (x[i]);
    ASSERT_EQ (s->wetMix, 1.0f);

    s->active = false;
    for (int k = 0; k < 720; ++k, ++i)
        s->processSample (x[i]);
    EXPECT_EQ (s->wetMix, 0.0f) << "the crossfade to dry takes 15 ms";

    // The dry path delay glides back to 0 (0.003 samples per sample), or at once when the
    // input peak has decayed below 0.001: after a pause, the output is the input delayed
    // by N exactly.
    const double delayAfterFade = s->dryDelay;
    for (int k = 0; k < 100; ++k, ++i)
        s->processSample (x[i]);
    EXPECT_NEAR (std::abs (s->dryDelay), std::max (0.0, std::abs (delayAfterFade) - 0.3), 1e-9);

    for (; i < x.size(); ++i)
    {
        const float in = (i < 45000) ? 0.0f : x[i];
        const float out = s->processSample (in);
        if (i >= 45000 - 720 && i < 45000)
        {
            ASSERT_EQ (s->dryDelay, 0.0) << i;
        }
        if (i >= 45000 + 720)
        {
            ASSERT_EQ (out, x[i - 720]) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Ratio 1 on a steady 200 Hz tone.

TEST (PsolaShifter, RatioOnePlacesGrainsEveryPeriodAndKeepsTheSignal)
{
    auto s = harmonyShifter();
    const auto x = tone (200.0, 48000, 1.0);
    s->active = true;
    s->periodIn = 240.0f;
    s->ratio = 1.0f;

    std::vector<float> y (x.size());
    std::vector<int64_t> steps;
    int64_t last = s->synthPos;
    for (size_t i = 0; i < x.size(); ++i)
    {
        y[i] = s->processSample (x[i]);
        if (s->synthPos != last)
        {
            if (i > 9600)
                steps.push_back (s->synthPos - last);
            last = s->synthPos;
        }
    }

    ASSERT_GT (steps.size(), 100u);
    int exact = 0;
    for (auto step : steps)
    {
        EXPECT_GE (step, 238);
        EXPECT_LE (step, 242);
        exact += step == 240 ? 1 : 0;
    }
    EXPECT_GT (exact, (int) steps.size() * 8 / 10) << "grains every 240 samples";

    // The output is the input delayed by N; the grain timing may settle on a mark up to
    // half a period away (a pure phase offset of the steady tone).
    double best = -1.0;
    for (int lag = 720 - 120; lag <= 720 + 120; ++lag)
        best = std::max (best, correlationAtLag (x, y, lag, 12000, 24000));
    EXPECT_GT (best, 0.99);
    // Without the dry crossfade the dry path follows the grain timing: the output is the
    // input delayed by N - dryDelay (here the marks were first placed in the silence
    // before the tone, so the timing settled on an arbitrary phase).
    EXPECT_GT (correlationAtLag (x, y, 720 - (int) std::lround (s->dryDelay), 12000, 48000), 0.99);
    EXPECT_NEAR (rms (y, 12000, 48000), rms (x, 12000 - 720, 48000 - 720), 0.1 * rms (x, 12000, 48000));
}

// ---------------------------------------------------------------------------------------
// The shift ratio, measured on the output.

struct RatioCase
{
    double inputHz;
    float ratio;
    bool smooth;
};

class PsolaShifterRatios : public testing::TestWithParam<RatioCase> {};

TEST_P (PsolaShifterRatios, OutputPitchIsInputTimesRatio)
{
    const auto c = GetParam();
    const double rate = 48000;
    auto s = harmonyShifter (rate);
    const auto x = tone (c.inputHz, rate, 1.2);
    s->active = true;
    s->periodIn = (float) (rate / c.inputHz);
    s->ratio = c.ratio;
    s->shiftCents = std::abs (1200.0f * std::log2 (c.ratio));
    s->smoothMarks = c.smooth;
    s->flatten = c.smooth ? 1.0f : 0.0f;

    const auto y = run (*s, x);
    const double expected = c.inputHz * c.ratio;

    // The output repeats at the shifted period.
    const double period = measuredPeriod (y, 24000, 48000);
    EXPECT_NEAR (rate / period, expected, expected * 0.01) << c.inputHz << " Hz x " << c.ratio;

    // And the pitch detector hears the shifted pitch. (An octave down keeps every
    // harmonic of the input inside each long grain, so the detector, which takes the
    // first clear dip, hears the input's period there: only the period is checked.)
    if (c.ratio >= 0.75f)
    {
        EXPECT_NEAR (measuredPitch (y, rate, 12000), expected, expected * 0.01) << c.inputHz << " Hz x " << c.ratio;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, PsolaShifterRatios,
                          testing::Values (RatioCase { 200.0, 1.25f, false },
                                           RatioCase { 200.0, 1.5f, false },
                                           RatioCase { 200.0, 2.0f, false },
                                           RatioCase { 200.0, 0.8f, false },
                                           RatioCase { 200.0, 0.6f, false },
                                           RatioCase { 200.0, 0.5f, false },
                                           RatioCase { 110.0, 1.5f, false },
                                           RatioCase { 440.0, 0.75f, false },
                                           RatioCase { 150.0, 1.189207f, false },  // a minor third up
                                           RatioCase { 300.0, 0.840896f, false },  // a minor third down
                                           RatioCase { 220.0, 1.059463f, true },   // correction-style timing
                                           RatioCase { 180.0, 0.943874f, true }));

TEST (PsolaShifter, LeadShiftsAfterTheCrossfade)
{
    auto s = leadShifter();
    const auto x = tone (220.0, 48000, 1.2);
    s->active = true;
    s->periodIn = (float) (48000.0 / 220.0);
    s->ratio = std::pow (2.0f, 200.0f / 1200.0f);  // two semitones up
    s->shiftCents = 200.0f;
    s->smoothMarks = true;
    s->flatten = 1.0f;
    const auto y = run (*s, x);
    EXPECT_EQ (s->wetMix, 1.0f);
    EXPECT_TRUE (s->shifting);
    EXPECT_NEAR (measuredPitch (y, 48000, 12000), 220.0 * s->ratio, 220.0 * s->ratio * 0.01);
}

TEST (PsolaShifter, FormantFactorKeepsThePitch)
{
    for (float formant : { 0.8f, 1.25f })
    {
        auto s = harmonyShifter();
        const auto x = tone (200.0, 48000, 1.2);
        s->active = true;
        s->periodIn = 240.0f;
        s->formant = formant;
        const auto y = run (*s, x);
        EXPECT_NEAR (measuredPitch (y, 48000, 12000), 200.0, 2.0) << formant;
    }
}

// ---------------------------------------------------------------------------------------
// Crossfade and hysteresis of the lead voice.

TEST (PsolaShifter, WetMixRampsOver15Ms)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.2);
    s->active = true;
    s->periodIn = 240.0f;
    s->ratio = std::pow (2.0f, 50.0f / 1200.0f);
    s->shiftCents = 50.0f;

    for (int i = 0; i < 719; ++i)
    {
        s->processSample (x[(size_t) i]);
        ASSERT_TRUE (s->shifting);
        ASSERT_NEAR (s->wetMix, (float) (i + 1) / 720.0f, 1e-4f) << i;
    }
    for (int i = 719; i < 730; ++i)
        s->processSample (x[(size_t) i]);
    EXPECT_EQ (s->wetMix, 1.0f);
}

TEST (PsolaShifter, SmallShiftKeepsTheShiftedPathFor150MsThenFadesToDry)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 1.0);
    s->active = true;
    s->periodIn = 240.0f;
    s->ratio = std::pow (2.0f, 50.0f / 1200.0f);
    s->shiftCents = 50.0f;
    size_t i = 0;
    for (; i < 4800; ++i)
        s->processSample (x[i]);
    ASSERT_EQ (s->wetMix, 1.0f);

    // Below 3 cents: 150 ms (7200 samples) more of the shifted path.
    s->ratio = std::pow (2.0f, 2.0f / 1200.0f);
    s->shiftCents = 2.0f;
    for (int k = 0; k < 7200; ++k, ++i)
    {
        s->processSample (x[i]);
        ASSERT_TRUE (s->shifting) << k;
        ASSERT_EQ (s->wetMix, 1.0f) << k;
    }
    s->processSample (x[i++]);
    EXPECT_FALSE (s->shifting);

    // Then the crossfade to dry over 15 ms.
    int fadeSamples = 1;
    while (s->wetMix > 0.0f && fadeSamples < 2000)
    {
        s->processSample (x[i++]);
        ++fadeSamples;
    }
    EXPECT_NEAR (fadeSamples, 720, 2);

    // Between 3 and 6 cents nothing changes (hysteresis)...
    s->ratio = std::pow (2.0f, 4.5f / 1200.0f);
    s->shiftCents = 4.5f;
    for (int k = 0; k < 1000; ++k)
        s->processSample (x[i++]);
    EXPECT_FALSE (s->shifting);
    EXPECT_EQ (s->wetMix, 0.0f);

    // ...and above 6 cents the shifted path comes back at once.
    s->ratio = std::pow (2.0f, 8.0f / 1200.0f);
    s->shiftCents = 8.0f;
    s->processSample (x[i++]);
    EXPECT_TRUE (s->shifting);
    EXPECT_GT (s->wetMix, 0.0f);
}

TEST (PsolaShifter, ShiftBetween3And6CentsKeepsShifting)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.6);
    s->active = true;
    s->periodIn = 240.0f;
    s->shiftCents = 20.0f;
    s->ratio = std::pow (2.0f, 20.0f / 1200.0f);
    for (size_t i = 0; i < 2400; ++i)
        s->processSample (x[i]);
    s->shiftCents = 4.0f;
    s->ratio = std::pow (2.0f, 4.0f / 1200.0f);
    for (size_t i = 2400; i < x.size(); ++i)
        s->processSample (x[i]);
    EXPECT_TRUE (s->shifting);
    EXPECT_EQ (s->wetMix, 1.0f);
    EXPECT_EQ (s->quietCounter, 0);
}

TEST (PsolaShifter, FormantShiftAloneCountsAsShifting)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.2);
    s->active = true;
    s->periodIn = 240.0f;
    s->formant = 1.1f;  // 165 cents
    for (float v : x)
        s->processSample (v);
    EXPECT_TRUE (s->shifting);
    EXPECT_EQ (s->wetMix, 1.0f);
}

TEST (PsolaShifter, InactiveLeadNeverFadesIn)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.2);
    s->active = false;
    s->periodIn = 240.0f;
    s->shiftCents = 100.0f;
    for (float v : x)
        s->processSample (v);
    EXPECT_TRUE (s->shifting);
    EXPECT_EQ (s->wetMix, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Hold of the last period.

TEST (PsolaShifter, LeadHoldsTheLastPeriodFor15Ms)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.5);
    s->active = true;
    s->periodIn = 240.0f;
    s->shiftCents = 100.0f;
    s->ratio = std::pow (2.0f, 100.0f / 1200.0f);
    size_t i = 0;
    for (; i < 9600; ++i)
        s->processSample (x[i]);
    ASSERT_EQ (s->wetMix, 1.0f);

    s->periodIn = 0.0f;
    for (int k = 0; k < 720; ++k, ++i)
    {
        s->processSample (x[i]);
        ASSERT_TRUE (s->havePeriod) << k;
        ASSERT_EQ (s->period, 240.0f) << k;
        ASSERT_EQ (s->wetMix, 1.0f) << k;
    }
    s->processSample (x[i++]);
    EXPECT_FALSE (s->havePeriod);
    // Tracking goes on while the crossfade to dry runs.
    EXPECT_EQ (s->period, 240.0f);
    EXPECT_LT (s->wetMix, 1.0f);

    int k = 0;
    while (s->wetMix > 0.0f && k < 2000)
    {
        s->processSample (x[i++]);
        ++k;
    }
    EXPECT_NEAR (k, 720, 2);
    s->processSample (x[i++]);
    EXPECT_EQ (s->period, 0.0f);
}

TEST (PsolaShifter, HarmonyGoesUnvoicedAtOnce)
{
    auto s = harmonyShifter();
    const auto x = tone (200.0, 48000, 0.3);
    s->active = true;
    s->periodIn = 240.0f;
    s->ratio = 1.25f;
    size_t i = 0;
    for (; i < 9600; ++i)
        s->processSample (x[i]);
    ASSERT_EQ (s->period, 240.0f);
    s->periodIn = 0.0f;
    s->processSample (x[i++]);
    EXPECT_FALSE (s->havePeriod);
    EXPECT_EQ (s->period, 0.0f);
    // Unvoiced grains reset the source and the drift.
    for (int k = 0; k < 720; ++k)
        s->processSample (x[i++]);
    EXPECT_EQ (s->lastSource, -1.0);
    EXPECT_EQ (s->drift, 0.0);
}

TEST (PsolaShifter, PitchReturningAfterAGapWithinTheHoldKeepsTracking)
{
    auto s = leadShifter();
    const auto x = tone (200.0, 48000, 0.5);
    s->active = true;
    s->shiftCents = 100.0f;
    s->ratio = std::pow (2.0f, 100.0f / 1200.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        s->periodIn = (i % 4800) < 4400 ? 240.0f : 0.0f;  // 8 ms gaps, shorter than the hold
        s->processSample (x[i]);
        if (i > 4800)
        {
            ASSERT_TRUE (s->havePeriod) << i;
            ASSERT_EQ (s->wetMix, 1.0f) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Limits: short and long periods.

TEST (PsolaShifter, PeriodsBelow16AreTrackedAs16AndHopsStayAtLeast8)
{
    for (float p : { 10.0f, 4.0f, 1.5f })
    {
        auto s = harmonyShifter();
        const auto x = tone (48000.0 / std::max (p, 4.0f) / 4.0, 48000, 0.3);
        s->active = true;
        s->periodIn = p;
        s->ratio = 2.0f;
        int64_t last = s->synthPos;
        for (float v : x)
        {
            const float y = s->processSample (v);
            ASSERT_TRUE (std::isfinite (y));
            if (s->synthPos != last)
            {
                ASSERT_GE (s->synthPos - last, 8) << p;
                last = s->synthPos;
            }
            ASSERT_LE (s->prevHop, s->halfGrain);
            ASSERT_GE (s->prevHop, 8);
        }
        // The tracker found marks at least 16 samples apart... on average.
        ASSERT_GT (s->markCount, 1);
        const double newest = s->marks[(size_t) ((s->markWrite - 1) & 63)];
        const double older = s->marks[(size_t) ((s->markWrite - 2) & 63)];
        EXPECT_GE (newest - older, 16.0 - 4.0 - 1.0) << p;
    }
}

TEST (PsolaShifter, LongHopsAreNotBoostedByTheWindowSum)
{
    // Period 700 at ratio 0.5: hop 1400 samples, half-widths at most 359, so the window
    // sum stays below 1 between grains and the output is not normalised up.
    auto s = harmonyShifter();
    const auto x = tone (48000.0 / 700.0, 48000, 1.5);
    s->active = true;
    s->periodIn = 700.0f;
    s->ratio = 0.5f;
    int64_t last = s->synthPos;
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        y[i] = s->processSample (x[i]);
        ASSERT_LE (s->prevHop, s->halfGrain);
        if (s->synthPos != last)
        {
            if (i > 24000)
            {
                EXPECT_GE (s->synthPos - last, 1397);  // 1400 +- the drift correction (0.003 Pm)
                EXPECT_LE (s->synthPos - last, 1403);
            }
            last = s->synthPos;
        }
    }
    const double ratio = rms (y, 24000, 72000) / rms (x, 24000, 72000);
    EXPECT_LT (ratio, 0.6);  // windowed grains with gaps (about 0.44); 0.72 if boosted
    EXPECT_GT (ratio, 0.25);
}

// ---------------------------------------------------------------------------------------
// Real-time behaviour and restart.

TEST (PsolaShifter, ProcessDoesNotAllocate)
{
    auto lead = leadShifter();
    auto harmony = harmonyShifter();
    {
        // The counter sees allocations (so that a count of 0 below means something).
        zorvatest::AllocCounter probe;
        auto* p = new float[64];
        asm volatile ("" : : "g"(p) : "memory");
        delete[] p;
        ASSERT_EQ (probe.count(), 1);
    }
    const auto x = tone (180.0, 48000, 1.0);
    zorvatest::AllocCounter allocations;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const int phase = (int) (i / 4000) % 4;
        lead->active = phase != 3;
        lead->periodIn = phase == 2 ? 0.0f : 266.7f;
        lead->ratio = phase == 1 ? 1.12f : 0.95f;
        lead->shiftCents = std::abs (1200.0f * std::log2 (lead->ratio));
        lead->smoothMarks = phase == 0;
        lead->flatten = 0.7f;
        lead->formant = phase == 1 ? 1.1f : 1.0f;
        harmony->active = true;
        harmony->periodIn = lead->periodIn;
        harmony->ratio = 1.26f;
        lead->processSample (x[i]);
        harmony->processSample (x[i]);
    }
    harmony->reset();
    EXPECT_EQ (allocations.count(), 0);
}

// A block run at once gives what its samples give one by one, for the lead and the
// harmony voice, while the controls change between blocks: shifts up and down, a formant
// factor, mark smoothing, a period that jumps, a shift too small to keep the wet path, pitch gaps shorter and
// longer than the hold, shifting switched off; blocks of sizes that do and do not
// divide the grain.
TEST (PsolaShifter, BlocksRunAsTheirSamplesOneByOne)
{
    struct Voice
    {
        const char* name;
        std::unique_ptr<PsolaShifter> (*make) (double);
    };
    const Voice voices[] = { { "lead", &leadShifter }, { "harmony", &harmonyShifter } };
    const auto x = tone (190.0, 48000, 1.6);
    const int sizes[] = { 256, 1, 7, 511, 2048, 720, 3 };

    for (const auto& voice : voices)
    {
        auto one = voice.make (48000), block = voice.make (48000);
        std::vector<float> y (x.size());
        size_t calls = 0;
        for (size_t start = 0, k = 0; start < x.size(); ++k)
        {
            const int n = (int) std::min<size_t> ((size_t) sizes[k % 7], x.size() - start);
            // The controls of this block: a phase of about 0.1 s.
            const int phase = (int) (start / 4800) % 8;
            for (PsolaShifter* s : { one.get(), block.get() })
            {
                s->active = phase != 7;
                // Phase 3 stops the pitch for less than the hold at its start only; phase 5
                // gives a longer period than the tone's.
                s->periodIn = phase == 2 || (phase == 3 && start % 4800 < 500) ? 0.0f : phase == 5 ? 300.0f : 252.6f;
                s->ratio = phase == 1 ? 1.12f : phase == 4 ? 1.0006f : phase == 5 ? 0.8f : 1.26f;
                s->shiftCents = std::abs (1200.0f * std::log2 (s->ratio));
                s->formant = phase == 5 ? 1.15f : 1.0f;
                s->smoothMarks = phase == 0 || phase == 6;
                s->flatten = 0.6f;
            }
            for (int i = 0; i < n; ++i)
                y[start + (size_t) i] = one->processSample (x[start + (size_t) i]);
            float out[2048];
            block->run ([&] (int j) noexcept
            {
                EXPECT_EQ ((size_t) j, calls - start) << voice.name << ": the source is called in order";
                ++calls;
                return x[start + (size_t) j];
            }, out, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[i], y[start + (size_t) i]) << voice.name << ", sample " << start + (size_t) i;
            start += (size_t) n;
            ASSERT_EQ (calls, start) << voice.name;
            ASSERT_EQ (block->synthPos, one->synthPos) << voice.name << ", sample " << start;
            ASSERT_EQ (block->markCount, one->markCount) << voice.name << ", sample " << start;
            ASSERT_EQ (block->wetMix, one->wetMix) << voice.name << ", sample " << start;
            ASSERT_EQ (block->dryDelay, one->dryDelay) << voice.name << ", sample " << start;
        }
    }
}

TEST (PsolaShifter, ResetRestartsLikeAFreshPrepare)
{
    const auto a = tone (170.0, 48000, 0.4);
    const auto b = tone (233.0, 48000, 0.4);
    auto configure = [] (PsolaShifter& s)
    {
        s.active = true;
        s.periodIn = (float) (48000.0 / 233.0);
        s.ratio = 1.33f;
    };

    auto used = harmonyShifter();
    configure (*used);
    run (*used, a);
    used->reset();
    EXPECT_EQ (used->ratio, 1.0f);
    EXPECT_EQ (used->formant, 1.0f);
    EXPECT_EQ (used->markCount, 0);
    EXPECT_EQ (used->writePos, int64_t (1) << 24);
    configure (*used);
    const auto y1 = run (*used, b);

    auto fresh = harmonyShifter();
    configure (*fresh);
    const auto y2 = run (*fresh, b);

    ASSERT_EQ (y1.size(), y2.size());
    for (size_t i = 0; i < y1.size(); ++i)
        ASSERT_EQ (y1[i], y2[i]) << i;
}

TEST (PsolaShifter, SilenceInSilenceOut)
{
    auto s = leadShifter();
    s->active = true;
    s->periodIn = 240.0f;
    s->shiftCents = 100.0f;
    s->ratio = 1.06f;
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (s->processSample (0.0f), 0.0f);
}
