// Clang refuses the AVX2 clone's calls of the always-inlined helpers that return eight
// lanes by value (it checks their ABI before it inlines them), so a clang build of this
// file (the fuzz build's) makes the baseline only.
#if defined(__clang__) && ! defined(ZORVA_NO_SIMD_CLONES)
 #define ZORVA_NO_SIMD_CLONES
#endif
#include "dsp/ParametricEq.h"
#include "dsp/VectorMath.h"
#include "dsp/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>

// The always-inlined lambda of runSeries carries its attribute where C++23 places it:
// GCC takes that in C++20 as it is, clang as an extension it would warn of. Clang's note
// on passing eight lanes by value is as irrelevant as GCC's (dsp/SimdClones.h).
#if defined(__clang__)
 #pragma clang diagnostic ignored "-Wc++2b-extensions"
 #pragma clang diagnostic ignored "-Wpsabi"
#endif

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

constexpr float minFrequencyHz = 10.0f;   // lower frequencies act as this one
constexpr float minQ = 0.05f;             // lower Q values act as this one
constexpr float typeChangeSpeed = 4.0f;   // a band being retyped fades out this much faster
constexpr float typeSwitchLevel = 0.02f;  // the new type takes over below this level
constexpr float silentLevel = 0.0001f;    // an off band below this level is skipped

double usableRate (double rate)
{
    // Also catches a NaN rate.
    return rate > 8000.0 ? rate : 48000.0;
}

// Settings are made safe before they reach a logarithm or a coefficient, so that a
// zero, negative or non-finite value can never put NaN into the glide or the filter.
float usableFrequency (float hz)
{
    return hz >= minFrequencyHz ? std::min (hz, std::numeric_limits<float>::max()) : minFrequencyHz;
}

float usableQ (float q)
{
    return q >= minQ ? std::min (q, std::numeric_limits<float>::max()) : minQ;
}

float usableGain (float db)
{
    return std::isfinite (db) ? db : 0.0f;
}

// The analogue prototype of one band: the warped corner K', the damping k and
// the mix of input, band-pass and low-pass outputs.
struct Prototype
{
    double kWarped, k, m0, m1, m2;
};

Prototype prototypeFor (std::int32_t type, float freqHz, float gainDb, float q, double rate)
{
    const double f0 = std::min ((double) usableFrequency (freqHz), 0.49 * rate);
    const double K = std::tan (pi * f0 / rate);
    const double A = std::pow (10.0, (double) usableGain (gainDb) / 40.0);
    const double Q = usableQ (q);

    switch (type)
    {
        case ParametricEq::lowCut:
            return { K, 1.0 / Q, 1.0, -1.0 / Q, -1.0 };
        case ParametricEq::lowShelf:
        {
            const double k = 1.0 / Q;
            return { K / std::sqrt (A), k, 1.0, k * (A - 1.0), A * A - 1.0 };
        }
        case ParametricEq::highShelf:
        {
            const double k = 1.0 / Q;
            return { K * std::sqrt (A), k, A * A, k * A * (1.0 - A), 1.0 - A * A };
        }
        case ParametricEq::highCut:
            return { K, 1.0 / Q, 0.0, 0.0, 1.0 };
        case ParametricEq::bell:
        default:
        {
            const double k = 1.0 / (Q * A);
            return { K, k, 1.0, k * (A * A - 1.0), 0.0 };
        }
    }
}

ParametricEq::Coefficients coefficientsFor (std::int32_t type, float freqHz, float gainDb, float q, double rate)
{
    const auto p = prototypeFor (type, freqHz, gainDb, q, rate);
    const double a1 = 1.0 / (1.0 + p.kWarped * (p.kWarped + p.k));
    const double a2 = p.kWarped * a1;
    const double a3 = p.kWarped * p.kWarped * a1;
    return { (float) a1, (float) a2, (float) a3, (float) p.m0, (float) p.m1, (float) p.m2 };
}
} // namespace

ParametricEq::ParametricEq (int numBands)
    : bandCount (std::clamp (numBands, 1, maxBands))
{
}

void ParametricEq::prepare (double newSampleRate)
{
    sampleRate = usableRate (newSampleRate);
    smoothing = 1.0f - std::exp (-(float) stepLength / (glideSeconds * (float) sampleRate));

    for (int b = 0; b < bandCount; ++b)
        bands[b] = defaultBand (b);

    reset();
}

ParametricEq::Band ParametricEq::defaultBand (int index)
{
    static constexpr Band voiceBands[6] = {
        { lowCut,    70.0f,   0.0f,  0.707f, true },
        { lowShelf,  110.0f,  -2.0f, 0.707f, true },
        { bell,      380.0f,  -1.5f, 1.1f,   true },
        { bell,      1200.0f, 0.0f,  1.0f,   true },
        { bell,      2800.0f, 3.0f,  1.0f,   true },
        { highShelf, 8500.0f, 4.0f,  0.707f, true },
    };
    return voiceBands[std::clamp (index, 0, 5)];
}

void ParametricEq::reset()
{
    for (int b = 0; b < bandCount; ++b)
    {
        const Band& target = bands[b];
        BandState& state = current[b];
        state.logFreq = std::log (usableFrequency (target.freqHz));
        state.gainDb = usableGain (target.gainDb);
        state.logQ = std::log (usableQ (target.q));
        state.onLevel = target.on ? 1.0f : 0.0f;
        state.type = target.type;

        coeffs[b] = coefficientsFor (state.type, target.freqHz, target.gainDb, target.q, sampleRate);
        cache[b].coeffsValid = false;   // worked out from the targets, not from the glide
        stateLeft[b][0] = stateLeft[b][1] = 0.0f;
        stateRight[b][0] = stateRight[b][1] = 0.0f;
    }
}

void ParametricEq::glideBand (int index, float c)
{
    const Band& target = bands[index];
    BandState& state = current[index];

    if (target.type == state.type)
    {
        state.onLevel += ((target.on ? 1.0f : 0.0f) - state.onLevel) * c;
    }
    else
    {
        // Fade the old type out quickly; it hands over only once it is nearly silent.
        state.onLevel += (0.0f - state.onLevel) * typeChangeSpeed * c;

        if (state.onLevel < typeSwitchLevel)
        {
            state.type = target.type;
            stateLeft[index][0] = stateLeft[index][1] = 0.0f;
            stateRight[index][0] = stateRight[index][1] = 0.0f;
        }
    }

    // The logarithms of the targets, taken again only when a target changed (a NaN
    // never equals itself, so it is always taken afresh).
    Cache& held = cache[index];
    if (! held.targetsValid || held.freqHz != target.freqHz || held.q != target.q)
    {
        held.freqHz = target.freqHz;
        held.q = target.q;
        held.targetLogFreq = std::log (usableFrequency (target.freqHz));
        held.targetLogQ = std::log (usableQ (target.q));
        held.targetsValid = true;
    }

    state.logFreq += (held.targetLogFreq - state.logFreq) * c;
    state.gainDb += (usableGain (target.gainDb) - state.gainDb) * c;
    state.logQ += (held.targetLogQ - state.logQ) * c;
}

bool ParametricEq::glideAtRest (int index, float c) const
{
    const Band& target = bands[index];
    const BandState& state = current[index];
    const Cache& held = cache[index];
    // Each value stays the same when its step rounds away (a NaN never does).
    const auto still = [c] (float value, float towards) { return value + (towards - value) * c == value; };
    return target.type == state.type && held.targetsValid && held.freqHz == target.freqHz && held.q == target.q
        && still (state.onLevel, target.on ? 1.0f : 0.0f) && still (state.logFreq, held.targetLogFreq)
        && still (state.gainDb, usableGain (target.gainDb)) && still (state.logQ, held.targetLogQ);
}

namespace
{
// Eight lanes of float and int32 (dsp/VectorMath.h).
using vocaldsp::vecmath::Floats8;
using vocaldsp::vecmath::Ints8;
using vocaldsp::vecmath::load8;
using vocaldsp::vecmath::store8;

// The coefficients, levels and states of up to eight bands in series, one lane per band;
// the lanes past the last band hold zeros.
struct SeriesLanes
{
    alignas (32) float a1[8] {}, a2[8] {}, a3[8] {}, m0[8] {}, m1[8] {}, m2[8] {}, level[8] {};
    alignas (32) float ic1[8] {}, ic2[8] {};
};

// Runs `count` (1..8) bands in series over one piece of samples: band k filters what
// band k - 1 gave for the same sample, with the very arithmetic of running each band
// over the whole piece in turn. The bands work skewed, band k on sample i - 2k in pass
// i, each in its own lane: a pass takes what the lanes gave two passes before, one lane
// up, the next input sample into lane 0, and gives the last band's output for sample
// i - 2 (count - 1). A band's output is read two passes after it was made, so the path
// from one band to the next (a dozen dependent operations) spans two passes and the
// passes overlap; what is left to wait on from pass to pass is each band's own state.
// In the first and last 2 (count - 1) passes the lanes without a sample of their own
// keep their states.
ZORVA_SIMD_CLONES
void runSeries (SeriesLanes& s, int count, float* samples, int numSamples) noexcept
{
    const Floats8 a1 = load8 (s.a1), a2 = load8 (s.a2), a3 = load8 (s.a3);
    const Floats8 m0 = load8 (s.m0), m1 = load8 (s.m1), m2 = load8 (s.m2), level = load8 (s.level);
    Floats8 ic1 = load8 (s.ic1), ic2 = load8 (s.ic2);
    Floats8 older {}, newer {};   // what each band gave two passes and one pass before
    const Ints8 twiceLane { 0, 2, 4, 6, 8, 10, 12, 14 };
    const int skew = 2 * (count - 1);
    const int passes = numSamples + skew;
    // One pass; `every` when every band has a sample in it (then no lane keeps its state).
    const auto pass = [&] [[gnu::always_inline]] (int i, bool every) noexcept
    {
        const float in = i < numSamples ? samples[i] : 0.0f;
        const Floats8 x = __builtin_shufflevector (older, Floats8 {} + in, 8, 0, 1, 2, 3, 4, 5, 6);
        const Floats8 d = x - ic2;
        const Floats8 bp = a1 * ic1 + a2 * d;
        const Floats8 lp = ic2 + a2 * ic1 + a3 * d;
        if (every)
        {
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;
        }
        else
        {
            // Band k has sample i - 2k.
            const Ints8 own = (twiceLane <= Ints8 {} + i) & (twiceLane > Ints8 {} + (i - numSamples));
            ic1 = own ? 2.0f * bp - ic1 : ic1;
            ic2 = own ? 2.0f * lp - ic2 : ic2;
        }
        const Floats8 y = m0 * x + m1 * bp + m2 * lp;
        older = newer;
        newer = x + (y - x) * level;
        if (i >= skew)
            samples[i - skew] = newer[count - 1];
    };
    // The passes that fill the lanes, those in which every band has a sample (the lanes
    // past the last band hold no band: what they do is never read), those that empty them.
    int i = 0;
    for (; i < std::min (skew, numSamples); ++i)
        pass (i, false);
    for (; i < numSamples; ++i)
        pass (i, true);
    for (; i < passes; ++i)
        pass (i, false);
    store8 (s.ic1, ic1);
    store8 (s.ic2, ic2);
}

void runSeries (int count, const ParametricEq::Coefficients* const* c, const float* levels,
                float* const* states, float* samples, int numSamples) noexcept
{
    if (count <= 0 || count > 8 || numSamples <= 0)
        return;
    SeriesLanes lanes;
    for (int k = 0; k < count; ++k)
    {
        lanes.a1[k] = c[k]->a1; lanes.a2[k] = c[k]->a2; lanes.a3[k] = c[k]->a3;
        lanes.m0[k] = c[k]->m0; lanes.m1[k] = c[k]->m1; lanes.m2[k] = c[k]->m2;
        lanes.level[k] = levels[k];
        lanes.ic1[k] = states[k][0];
        lanes.ic2[k] = states[k][1];
    }
    runSeries (lanes, count, samples, numSamples);
    for (int k = 0; k < count; ++k)
    {
        states[k][0] = lanes.ic1[k];
        states[k][1] = lanes.ic2[k];
    }
}
} // namespace

void ParametricEq::process (float* left, float* right, int numSamples)
{
    if (left == nullptr || numSamples <= 0)
        return;

    const float c = smoothing;

    for (int start = 0, length = 0; start < numSamples; start += length)
    {
        length = std::min (stepLength, numSamples - start);
        bool atRest = true;   // no band's glide moves any more after this step's

        // The bands that run in this step, in order.
        const Coefficients* running[maxBands];
        float levels[maxBands];
        float* statesLeft[maxBands];
        float* statesRight[maxBands];
        int count = 0;

        for (int b = 0; b < bandCount; ++b)
        {
            glideBand (b, c);
            atRest = atRest && glideAtRest (b, c);

            const Band& target = bands[b];
            const BandState& state = current[b];

            // A band that is off and has faded out costs nothing; its coefficients
            // are brought up to date on the first step it runs again.
            if (! (state.onLevel > silentLevel || target.type != state.type || target.on))
                continue;

            // A settled glide gives the same coefficients as last time: keep them.
            Cache& held = cache[b];
            if (! (held.coeffsValid && held.type == state.type && held.logFreq == state.logFreq
                   && held.gainDb == state.gainDb && held.logQ == state.logQ && held.rate == sampleRate))
            {
                coeffs[b] = coefficientsFor (state.type, std::exp (state.logFreq), state.gainDb,
                                             std::exp (state.logQ), sampleRate);
                held.coeffsValid = true;
                held.type = state.type;
                held.logFreq = state.logFreq;
                held.gainDb = state.gainDb;
                held.logQ = state.logQ;
                held.rate = sampleRate;
            }

            running[count] = &coeffs[b];
            levels[count] = state.onLevel;
            statesLeft[count] = stateLeft[b];
            statesRight[count] = stateRight[b];
            ++count;
        }

        // With every glide at rest the later steps of the block would glide to the
        // same values and run the same bands with the same coefficients: one run
        // serves them all (the bands in series give the same samples over any split).
        if (atRest)
            length = numSamples - start;
        runSeries (count, running, levels, statesLeft, left + start, length);
        if (right != nullptr)
            runSeries (count, running, levels, statesRight, right + start, length);
    }
}

double ParametricEq::bandDb (const Band& band, double rate, double frequencyHz)
{
    if (! band.on)
        return 0.0;

    rate = usableRate (rate);
    const auto p = prototypeFor (band.type, band.freqHz, band.gainDb, band.q, rate);

    const double fe = frequencyHz >= 1.0 ? std::min (frequencyHz, 0.4999 * rate) : 1.0;
    const std::complex<double> s (0.0, std::tan (pi * fe / rate) / p.kWarped);
    const std::complex<double> d = s * s + p.k * s + 1.0;
    const std::complex<double> h = p.m0 + p.m1 * s / d + p.m2 / d;
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-9));
}
} // namespace vocaldsp
