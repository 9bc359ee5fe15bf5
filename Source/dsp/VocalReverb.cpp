#include "VocalReverb.h"
#include "dsp/VectorMath.h"
#include "LocalBiquad.h"
#include "SimdClones.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <type_traits>

namespace vocaldsp
{
namespace
{
constexpr float twoPiF = 6.28318530717958647692f;
constexpr double twoPi = 6.28318530717958647692;

// Room, Hall, Plate, Lush Echo.
constexpr VocalReverb::Preset presets[VocalReverb::numModes] = {
    { 8.0, 18.0, 22.0, 48.0, 0.85, 6500.0, 200.0, 9000.0, 0.2, 0.55, 0.55f, 0.8f, 4.0f },
    { 22.0, 45.0, 60.0, 140.0, 2.3, 5000.0, 180.0, 8500.0, 0.4, 0.5, 0.35f, 1.0f, 6.0f },
    { 4.0, 28.0, 32.0, 78.0, 1.7, 9500.0, 220.0, 12000.0, 0.3, 0.7, 0.2f, 1.0f, 5.0f },
    { 30.0, 50.0, 70.0, 150.0, 2.8, 4200.0, 180.0, 7500.0, 0.45, 0.45, 0.3f, 1.0f, 8.0f },
};

// v limited to lo..hi, with a value that is not a number taken as lo. Used where
// a preset value becomes a sample count, so that an owner's out-of-range preset
// can never read outside a ring.
double within (double v, double lo, double hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v <= hi ? v : hi;
}

float onePole (double seconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

// Numerical Recipes linear congruential generator; draws lie in [0, 1).
struct Lcg
{
    std::uint32_t x;
    double next() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return (double) (x >> 8) * (1.0 / 16777216.0);
    }
};

// The reverb runs stage by stage over runs of at most this many samples.
constexpr int runMax = 256;
} // namespace

std::int32_t VocalReverb::DelayRing::sizeFor (std::int32_t minLength) noexcept
{
    std::int32_t n = 1;
    while (n <= minLength && n < (1 << 30))
        n <<= 1;
    return n;
}

void VocalReverb::DelayRing::allocate (std::int32_t minLength)
{
    const std::int32_t n = sizeFor (minLength);
    data.assign ((size_t) n, 0.0f);
    mask = n - 1;
    writeIndex = 0;
}

void VocalReverb::DelayRing::sizeOnly (std::int32_t minLength)
{
    data.clear();
    data.shrink_to_fit();
    mask = sizeFor (minLength) - 1;
    writeIndex = 0;
}

void VocalReverb::DelayRing::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    writeIndex = 0;
}

VocalReverb::Preset VocalReverb::presetFor (int modeIndex) noexcept
{
    return presets[std::clamp (modeIndex, 0, numModes - 1)];
}

void VocalReverb::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 48000.0;
    const double rate = sampleRate;

    // Rings cover the largest presets: pre-delay 40 ms, diffuser stages 60 ms,
    // feedback lines 170 ms including modulation. The first diffuser stage reads the
    // pre-delay line itself, its delays behind the pre-delay, so that line holds both
    // and a run more; the pre-delay stays within what a ring of its own would hold.
    for (int s = 0; s < numStages; ++s)
        for (auto& ring : diffusers[s])
        {
            const auto length = (std::int32_t) std::lround (0.06 * rate) + 3;
            if (s == 0)
                ring.sizeOnly (length);
            else
                ring.allocate (length);
        }
    preDelayMax = DelayRing::sizeFor ((std::int32_t) std::lround (0.04 * rate) + 3) - 1;
    preDelayLine.allocate (preDelayMax + diffusers[0][0].size() - 1 + runMax);
    preDelayNegated.allocate (preDelayLine.size() - 1);
    for (auto& ring : lateLines)
        ring.allocate ((std::int32_t) std::lround (0.17 * rate) + 3);

    wetCoeff = onePole (0.03, rate);
    envAttack = onePole (0.01, rate);
    envRelease = onePole (0.04, rate);
    duckRise = onePole (0.02, rate);
    duckFall = onePole (0.18, rate);

    mode = mode < 0 ? 1 : std::clamp (mode, 0, numModes - 1);
    preset = presets[mode];
    applyParams();
    reset();
}

void VocalReverb::applyParams() noexcept
{
    const double rate = sampleRate;
    Lcg random { (std::uint32_t) mode * 7919u + 0x9e3779b9u };

    preDelaySamples = (std::int32_t) within (std::trunc (preset.preDelayMs * 0.001 * rate), 0.0, (double) preDelayMax);

    // Stage lengths double from stage to stage; channel c of a stage lies in the
    // c-th eighth of the stage length.
    for (int s = 0; s < numStages; ++s)
    {
        const double stageLength = preset.diffusionMs * 0.001 * rate / (double) (1 << (3 - s));
        for (int c = 0; c < numChannels; ++c)
        {
            const double delayMax = std::max (1, diffusers[s][c].size() - 1);
            const double r = random.next();
            diffuserDelay[s][c] = (std::int32_t) within (std::trunc (stageLength * c / 8.0 + r * stageLength / 8.0),
                                                         1.0, delayMax);
            diffuserSign[s][c] = random.next() < 0.5 ? -1.0f : 1.0f;
        }
    }

    // Feedback lines spread geometrically between the shortest and the longest
    // length, each with a little random offset.
    const double lineMax = std::max (1, lateLines[0].size() - 2);
    const double lengthMin = within (preset.lateMinMs * 0.001 * rate, 1.0, lineMax);
    const double lengthMax = within (preset.lateMaxMs * 0.001 * rate, lengthMin, lineMax);
    const double modRate = within (preset.modRateHz, 0.0, 0.5 * rate);
    float shortest = (float) lengthMax;
    for (int i = 0; i < numChannels; ++i)
    {
        const double r1 = random.next(), r2 = random.next(), r3 = random.next();
        const double t = std::clamp (((r1 - 0.5) * 0.3 + i) / 7.0, 0.0, 1.0);
        lateLength[i] = (float) within (lengthMin * std::pow (lengthMax / lengthMin, t), lengthMin, lengthMax);
        lateGain[i] = (float) std::pow (10.0, -3.0 * lateLength[i] / (preset.decaySeconds * 1.25 * rate));
        latePhase[i] = (float) (r2 * twoPi);
        lateRate[i] = (float) ((0.8 + 0.4 * r3) * modRate * twoPi / rate);
        shortest = std::min (shortest, lateLength[i]);
    }
    modulationCount = 0;   // the next sample is an anchor of the new phases

    // The modulated read position never moves before the line's start.
    modDepth = (float) within (preset.modDepthMs * 0.001 * rate, 0.0, 0.5 * shortest);
    dampCoeff = (float) (1.0 - std::exp (-twoPi * preset.dampingHz / rate));

    constexpr double q = 0.707;
    {
        const double c = std::tan (juce::MathConstants<double>::pi * preset.highPassHz / rate);
        const double n = 1.0 / (1.0 + c / q + c * c);
        highPass.b0 = (float) n;
        highPass.b1 = (float) (-2.0 * n);
        highPass.b2 = (float) n;
        highPass.a1 = (float) (2.0 * n * (c * c - 1.0));
        highPass.a2 = (float) (n * (1.0 - c / q + c * c));
        highPass.active = true;
    }
    {
        const double f = std::min (preset.lowPassHz, 0.45 * rate);
        const double c = 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
        const double n = 1.0 / (1.0 + c / q + c * c);
        lowPass.b0 = (float) n;
        lowPass.b1 = (float) (2.0 * n);
        lowPass.b2 = (float) n;
        lowPass.a1 = (float) (2.0 * n * (1.0 - c * c));
        lowPass.a2 = (float) (n * (1.0 - c / q + c * c));
        lowPass.active = true;
    }
}

void VocalReverb::reset() noexcept
{
    preDelayLine.clear();
    preDelayNegated.clear();
    for (auto& stage : diffusers)
        for (auto& ring : stage)
            ring.clear();
    for (auto& ring : lateLines)
        ring.clear();
    std::fill (std::begin (lateDamp), std::end (lateDamp), 0.0f);

    for (auto* filter : { &highPass, &lowPass })
    {
        filter->s1 = 0.0f;
        filter->s2 = 0.0f;
    }

    inputEnv = 0.0f;
    duckDbSmoothed = 0.0f;
    duckGain = 1.0f;
    wetSmoothed = wet;
    asleep = false;
}

void VocalReverb::advanceModulation (std::int64_t numSamples) noexcept
{
    // The same additions, wraps and anchors as in process, line by line.
    for (int i = 0; i < numChannels; ++i)
    {
        float phase = latePhase[i], anchor = lateAnchor[i];
        const float step = lateRate[i];
        std::int32_t count = modulationCount;
        for (std::int64_t k = 0; k < numSamples; ++k)
        {
            phase += step;
            if (phase > twoPiF)
            {
                phase -= twoPiF;
                anchor -= twoPiF;
            }
            if (count == 0)
                anchor = phase;
            count = (count + 1) & (modulationGroup - 1);
        }
        latePhase[i] = phase;
        lateAnchor[i] = anchor;
    }
    if (numSamples > 0)
        modulationCount = (std::int32_t) ((modulationCount + numSamples) & (modulationGroup - 1));
}

namespace
{
// Eight lanes of float and int32 (dsp/VectorMath.h).
using vocaldsp::vecmath::Floats8;
using vocaldsp::vecmath::Ints8;
using vocaldsp::vecmath::allLanes;
using vocaldsp::vecmath::anyLane;
using vocaldsp::vecmath::load8;
using vocaldsp::vecmath::store8;

// The helpers below that take these vectors take them by reference and are always
// inlined, so that no call passes them by value.

// Input mean squares from which the ducking is certainly full (-25 dB) and up to
// which it is certainly none (-45 dB), each with a margin of 1e-5.
constexpr float fullDuckFrom = 3.16230928e-3f;   // 10^-2.5 (1 + 1e-5)
constexpr float noDuckBelow = 3.16224604e-5f;    // 10^-4.5 (1 - 1e-5)

[[gnu::always_inline]] inline Floats8 splat (float v) noexcept
{
    return Floats8 {} + v;
}

// sin of eight float angles, worked out in float: x = k pi + y with |y| <= pi/2 (pi
// taken in three parts, the first exact in a product with k below 2^16, so y keeps
// nearly every bit of x), sin x = (-1)^k sin y, sin y from its series up to y^13
// (series error below 1e-9). The result lies within a few float steps of the true
// sine: the modulated delays it moves are off by less than 1e-5 samples, far below
// anything heard, at a fraction of the cost of working in double.
[[gnu::always_inline]] inline Floats8 sin8 (const Floats8& angle) noexcept
{
    constexpr float shift = 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
    const Floats8 shifted = angle * 0.318309886f + shift;
    const Floats8 k = shifted - shift;
    const Floats8 y = ((angle - k * 3.140625f) - k * 9.67502593994140625e-4f) - k * 1.509957990978376432e-7f;
    const Floats8 y2 = y * y;
    Floats8 p = y2 * 1.60590438e-10f - 2.50521084e-8f;
    p = p * y2 + 2.75573192e-6f;
    p = p * y2 - 1.98412698e-4f;
    p = p * y2 + 8.33333333e-3f;
    p = p * y2 - 1.66666667e-1f;
    const Floats8 s = y + (y * y2) * p;
    const Ints8 sign = (Ints8) shifted << 31;   // k odd: negate
    const Floats8 r = (Floats8) ((Ints8) s ^ sign);
    const Floats8 one = splat (1.0f), minusOne = splat (-1.0f);
    return r > one ? one : (r < minusOne ? minusOne : r);
}

// log10 of eight positive floats, worked out in float: x = 2^e m with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh ((m - 1) / (m + 1)) from its series up to the
// 9th power (series error below 1e-9). The result is off by less than 1e-6 (a few
// float steps of the ducking levels it serves, -5 to -2): the ducking it sets moves
// by less than 1e-5 dB, and the two bounds of the ducking's skipped groups keep their
// margin of 1e-5 in the mean square (4e-6 in the logarithm). Infinity and
// not-a-number pass through; zero and subnormal values never come here (the mean
// squares are at least 1e-12).
[[gnu::always_inline]] inline Floats8 log10of8 (const Floats8& value) noexcept
{
    const Ints8 bits = (Ints8) value;
    Ints8 exponent = ((bits >> 23) & 0xff) - 127;
    Floats8 m = (Floats8) ((bits & 0x007fffff) | 0x3f800000);
    const Ints8 high = m > splat (1.41421356f);   // -1 where true
    m = high ? m * 0.5f : m;
    exponent -= high;
    const Floats8 s = (m - 1.0f) / (m + 1.0f);
    const Floats8 s2 = s * s;
    Floats8 p = s2 * (1.0f / 9.0f) + 1.0f / 7.0f;
    p = p * s2 + 1.0f / 5.0f;
    p = p * s2 + 1.0f / 3.0f;
    const Floats8 lnM = 2.0f * (s + (s * s2) * p);
    const Floats8 r = __builtin_convertvector (exponent, Floats8) * 0.301029996f + lnM * 0.434294482f;
    return value < splat (std::numeric_limits<float>::infinity()) ? r : value;
}

// 10^x of eight floats, worked out in float: 10^x = 2^t with t = x log2(10), which
// is 2^k e^g with k the integer nearest to t and g = (t - k) ln 2 (|g| <= ln(2)/2),
// e^g from its series up to g^7 (series error below 1e-8). The result lies within a
// few float steps of the true power for the ducking gains it serves (x a ducking
// level in dB over -20, -0.5 to 0). t is clamped to the float range first.
[[gnu::always_inline]] inline Floats8 exp10of8 (const Floats8& value) noexcept
{
    constexpr float shift = 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
    Floats8 t = value * 3.32192809f;
    t = t > splat (126.0f) ? splat (126.0f) : t;
    t = t < splat (-126.0f) ? splat (-126.0f) : t;
    const Floats8 shifted = t + shift;
    const Floats8 k = shifted - shift;
    const Floats8 g = (t - k) * 0.693147182f;
    Floats8 p = g * (1.0f / 5040.0f) + 1.0f / 720.0f;
    p = p * g + 1.0f / 120.0f;
    p = p * g + 1.0f / 24.0f;
    p = p * g + 1.0f / 6.0f;
    p = p * g + 0.5f;
    p = p * g + 1.0f;
    p = p * g + 1.0f;
    const Ints8 whole = (Ints8) shifted - (Ints8) splat (shift);
    const Floats8 scale = (Floats8) ((whole + 127) << 23);
    return p * scale;
}

// Copies n floats between buffers that do not overlap, eight at a time (the last
// eight may overlap the ones before); short copies go one by one. The copies are a
// few dozen floats, so they stay inline: the empty asm statement keeps the compiler
// from turning the loops into calls of memcpy.
inline void copyFloats (float* to, const float* from, int n) noexcept
{
    if (n < 8)
    {
        for (int j = 0; j < n; ++j)
        {
            asm volatile ("");
            to[j] = from[j];
        }
        return;
    }
    for (int j = 0; j + 8 <= n; j += 8)
    {
        asm volatile ("");
        store8 (to + j, load8 (from + j));
    }
    store8 (to + n - 8, load8 (from + n - 8));
}

// Copies n samples into a ring from index start on, wrapping at its end.
inline void ringWrite (float* ring, std::int32_t mask, std::int32_t start, const float* from, int n) noexcept
{
    const int first = std::min (n, mask + 1 - start);
    copyFloats (ring + start, from, first);
    copyFloats (ring, from + first, n - first);
}

// Copies n samples out of a ring from index start on, wrapping at its end.
inline void ringRead (const float* ring, std::int32_t mask, std::int32_t start, float* to, int n) noexcept
{
    const int first = std::min (n, mask + 1 - start);
    copyFloats (to, ring + start, first);
    copyFloats (to + first, ring, n - first);
}

// Copies n samples negated into a ring from index start on, wrapping at its end.
inline void ringWriteNegated (float* ring, std::int32_t mask, std::int32_t start, const float* from, int n) noexcept
{
    const auto negate = [] (float* to, const float* v, int count) noexcept
    {
        int j = 0;
        for (; j + 8 <= count; j += 8)
            store8 (to + j, -load8 (v + j));
        for (; j < count; ++j)
            to[j] = -v[j];
    };
    const int first = std::min (n, mask + 1 - start);
    negate (ring + start, from, first);
    negate (ring, from + first, n - first);
}

// The longest run over which a ring of the given size, written a run at a time and
// then read `delay` samples behind each write, gives what it gives sample by sample:
// no write of the run may land on a place read for an earlier sample of the run.
inline int runFor (std::int32_t size, std::int32_t delay) noexcept
{
    return delay >= 0 && delay < size ? size - delay : 1;
}

// Transposes eight rows of eight floats: to[k] lane i is from[i] lane k.
[[gnu::always_inline]] inline void transpose8 (const Floats8* from, Floats8* to) noexcept
{
    const Floats8 t0 = __builtin_shuffle (from[0], from[1], Ints8 { 0, 8, 1, 9, 4, 12, 5, 13 });
    const Floats8 t1 = __builtin_shuffle (from[0], from[1], Ints8 { 2, 10, 3, 11, 6, 14, 7, 15 });
    const Floats8 t2 = __builtin_shuffle (from[2], from[3], Ints8 { 0, 8, 1, 9, 4, 12, 5, 13 });
    const Floats8 t3 = __builtin_shuffle (from[2], from[3], Ints8 { 2, 10, 3, 11, 6, 14, 7, 15 });
    const Floats8 t4 = __builtin_shuffle (from[4], from[5], Ints8 { 0, 8, 1, 9, 4, 12, 5, 13 });
    const Floats8 t5 = __builtin_shuffle (from[4], from[5], Ints8 { 2, 10, 3, 11, 6, 14, 7, 15 });
    const Floats8 t6 = __builtin_shuffle (from[6], from[7], Ints8 { 0, 8, 1, 9, 4, 12, 5, 13 });
    const Floats8 t7 = __builtin_shuffle (from[6], from[7], Ints8 { 2, 10, 3, 11, 6, 14, 7, 15 });
    const Ints8 low { 0, 1, 8, 9, 4, 5, 12, 13 }, high { 2, 3, 10, 11, 6, 7, 14, 15 };
    const Floats8 u0 = __builtin_shuffle (t0, t2, low), u1 = __builtin_shuffle (t0, t2, high);
    const Floats8 u2 = __builtin_shuffle (t1, t3, low), u3 = __builtin_shuffle (t1, t3, high);
    const Floats8 u4 = __builtin_shuffle (t4, t6, low), u5 = __builtin_shuffle (t4, t6, high);
    const Floats8 u6 = __builtin_shuffle (t5, t7, low), u7 = __builtin_shuffle (t5, t7, high);
    const Ints8 first { 0, 1, 2, 3, 8, 9, 10, 11 }, second { 4, 5, 6, 7, 12, 13, 14, 15 };
    to[0] = __builtin_shuffle (u0, u4, first);
    to[1] = __builtin_shuffle (u1, u5, first);
    to[2] = __builtin_shuffle (u2, u6, first);
    to[3] = __builtin_shuffle (u3, u7, first);
    to[4] = __builtin_shuffle (u0, u4, second);
    to[5] = __builtin_shuffle (u1, u5, second);
    to[6] = __builtin_shuffle (u2, u6, second);
    to[7] = __builtin_shuffle (u3, u7, second);
}

// The Hadamard mix of eight channels over a group of eight samples, each output
// times its scale, stored at `to` + j. Every load is done before the first store.
[[gnu::always_inline]] inline void mixGroup (const Floats8* v, const Floats8* scale, float* const* to, int j) noexcept
{
    const Floats8 a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const Floats8 a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const Floats8 b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
    const Floats8 b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
    store8 (to[0] + j, (b0 + b4) * scale[0]);
    store8 (to[1] + j, (b1 + b5) * scale[1]);
    store8 (to[2] + j, (b2 + b6) * scale[2]);
    store8 (to[3] + j, (b3 + b7) * scale[3]);
    store8 (to[4] + j, (b0 - b4) * scale[4]);
    store8 (to[5] + j, (b1 - b5) * scale[5]);
    store8 (to[6] + j, (b2 - b6) * scale[6]);
    store8 (to[7] + j, (b3 - b7) * scale[7]);
}

// x > y ? a : b without a branch (the ducking target flips about its level with the
// signal, and a mispredicted branch costs more than both choices).
[[gnu::always_inline]] inline float greaterPick (float x, float y, float a, float b) noexcept
{
    const __m128 mask = _mm_cmpgt_ss (_mm_set_ss (x), _mm_set_ss (y));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set_ss (a)), _mm_andnot_ps (mask, _mm_set_ss (b))));
}

// The input stage of a run of n samples of the mid signal: the level follower's mean
// square of each sample into meanSquare, the input band-limited by the high-pass and
// then the low-pass into out. The recursions of one sample depend on nothing else of
// that sample, so they overlap in one loop. The two filters take two lanes of one
// vector: the high-pass of sample j and the low-pass of sample j - 1 (which the
// high-pass gave one step before), each lane with the arithmetic of its filter's own
// step, so the outputs are those of the filters one after the other. In a function of
// its own, the loop keeps every value it needs in registers.
ZORVA_SIMD_CLONES [[gnu::noinline]]
void inputStage (const float* __restrict mid, int n, float* __restrict meanSquare, float* __restrict out,
                 LocalBiquad& highPass, LocalBiquad& lowPass,
                 float& envelope, float envAttack, float envRelease) noexcept
{
    float env = envelope;
    const auto follow = [&] (int j) noexcept __attribute__ ((always_inline))
    {
        const float power = mid[j] * mid[j];
        env += (power - env) * (power > env ? envAttack : envRelease);
        meanSquare[j] = env;
    };
    follow (0);
    float highOut = highPass.step (mid[0]);
    const __m128 b0 = _mm_setr_ps (highPass.b0, lowPass.b0, 0.0f, 0.0f);
    const __m128 b1 = _mm_setr_ps (highPass.b1, lowPass.b1, 0.0f, 0.0f);
    const __m128 b2 = _mm_setr_ps (highPass.b2, lowPass.b2, 0.0f, 0.0f);
    const __m128 a1 = _mm_setr_ps (highPass.a1, lowPass.a1, 0.0f, 0.0f);
    const __m128 a2 = _mm_setr_ps (highPass.a2, lowPass.a2, 0.0f, 0.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-8f);
    __m128 s1 = _mm_setr_ps (highPass.s1, lowPass.s1, 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps (highPass.s2, lowPass.s2, 0.0f, 0.0f);
    __m128 y = _mm_set_ss (highOut);
    // In the loop the follower works in the first lane of a vector whose other lanes
    // stay 0, on the input as loaded for the filters.
    using Floats4 = float __attribute__ ((vector_size (16)));
    Floats4 envLane = (Floats4) _mm_set_ss (env);
    const Floats4 attackLane = (Floats4) _mm_set1_ps (envAttack), releaseLane = (Floats4) _mm_set1_ps (envRelease);
    const auto step = [&] (int j) noexcept __attribute__ ((always_inline))
    {
        const __m128 input = _mm_load_ss (mid + j);
        const Floats4 power = (Floats4) input * (Floats4) input;
        envLane += (power - envLane) * (power > envLane ? attackLane : releaseLane);
        _mm_store_ss (meanSquare + j, (__m128) envLane);
        const __m128 x = _mm_unpacklo_ps (input, y);   // (input j, high-pass j - 1)
        y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
        // Outputs of 1e-8 or less in magnitude become 0, as in a filter's step.
        const __m128 small = _mm_cmple_ps (_mm_and_ps (y, magnitude), tiny);
        if (__builtin_expect ((_mm_movemask_ps (small) & 3) != 0, 0))
            y = _mm_andnot_ps (small, y);
        s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
        s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        out[j - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
    };
    int j = 1;
    for (; j + 4 <= n; j += 4)
    {
        step (j);
        step (j + 1);
        step (j + 2);
        step (j + 3);
    }
    for (; j < n; ++j)
        step (j);
    highOut = _mm_cvtss_f32 (y);
    alignas (16) float states[2][4];
    _mm_store_ps (states[0], s1);
    _mm_store_ps (states[1], s2);
    highPass.s1 = states[0][0];
    highPass.s2 = states[1][0];
    lowPass.s1 = states[0][1];
    lowPass.s2 = states[1][1];
    out[n - 1] = lowPass.step (highOut);
    envelope = envLane[0];
}

// The work of VocalReverb::process (prepared instance, numSamples > 0). Each sample
// gets the same arithmetic as when computed on its own; only the order in which the
// stages visit the samples differs: every stage runs over a run of samples before the
// next one starts. Runs are short enough that no ring read of a run needs a sample
// the run itself writes later.
ZORVA_SIMD_CLONES
void renderReverb (VocalReverb& r, float* left, float* right, int numSamples) noexcept
{
    constexpr int numStages = VocalReverb::numStages, numChannels = VocalReverb::numChannels;
    static_assert (numChannels == 8, "the feedback lines fill one vector of eight lanes");

    // The rings of each group (the pre-delay, each diffuser stage, the feedback
    // lines) are sized, cleared and written together, so one write position and one
    // mask serve the whole group.
    float* const pre = r.preDelayLine.data.data();
    const std::int32_t preMask = r.preDelayLine.mask, preDelay = r.preDelaySamples;
    std::int32_t preIndex = r.preDelayLine.writeIndex;
    int runLength = runMax;

    // The scale of each stage's mix, 1/sqrt(8), with the sign of the next stage's
    // channel (exactly the product of the two, the sign being 1 or -1).
    float mixScale[numStages][numChannels];
    for (int s = 0; s < numStages; ++s)
        for (int c = 0; c < numChannels; ++c)
            mixScale[s][c] = s + 1 < numStages ? 0.35355338f * r.diffuserSign[s + 1][c] : 0.35355338f;

    float* stage[numStages][numChannels];
    std::int32_t stageMask[numStages], stageIndex[numStages];
    for (int s = 0; s < numStages; ++s)
    {
        stageMask[s] = r.diffusers[s][0].mask;
        stageIndex[s] = r.diffusers[s][0].writeIndex;
        for (int c = 0; c < numChannels; ++c)
        {
            stage[s][c] = r.diffusers[s][c].data.data();
            // The first stage reads the pre-delay line, its delay behind the pre-delay.
            runLength = std::min (runLength, s == 0 ? runFor (preMask + 1, preDelay + r.diffuserDelay[s][c])
                                                    : runFor (stageMask[s] + 1, r.diffuserDelay[s][c]));
        }
    }
    // A first stage's channel of sign -1 reads the negated samples.
    float* const preNegated = r.preDelayNegated.data.data();
    float* firstStageRings[numChannels];
    for (int c = 0; c < numChannels; ++c)
        firstStageRings[c] = r.diffuserSign[0][c] < 0.0f ? preNegated : pre;

    // A feedback line's taps lie at least trunc (length - 2 depth) + 1 samples back,
    // and every tap of a run must come from before the run.
    float* line[numChannels];
    for (int i = 0; i < numChannels; ++i)
        line[i] = r.lateLines[i].data.data();
    const std::int32_t lineMask = r.lateLines[0].mask;
    std::int32_t lineIndex = r.lateLines[0].writeIndex;
    const float depth = r.modDepth, damp = r.dampCoeff;
    float shortestTap = r.lateLength[0] - 2.0f * depth;
    for (int i = 1; i < numChannels; ++i)
        shortestTap = std::min (shortestTap, r.lateLength[i] - 2.0f * depth);
    if (! (shortestTap >= 1.0f))
        runLength = 1;
    else if (shortestTap < (float) runMax)
        runLength = std::min (runLength, (int) shortestTap + 1);
    runLength = std::max (1, runLength);

    const float earlyLevel = r.preset.earlyLevel, lateLevel = r.preset.lateLevel, duckDbMax = r.preset.duckDb;
    const float wet = r.wet, wetCoeff = r.wetCoeff;
    const float envAttack = r.envAttack, envRelease = r.envRelease, duckRise = r.duckRise, duckFall = r.duckFall;
    float env = r.inputEnv, duckDb = r.duckDbSmoothed, wetSmoothed = r.wetSmoothed;
    float knownDb = 0.0f, knownGain = 1.0f;   // no ducking, gain 1
    LocalBiquad highPass (r.highPass), lowPass (r.lowPass);

    // The modulation, one lane per line: the phases, their anchor, and at the anchor
    // (worked out again when a run starts between anchors) the lines' depth of
    // modulation (sin + 1) depth, and depth times the cosine and the half sine.
    Floats8 phases = load8 (r.latePhase), anchor = load8 (r.lateAnchor);
    const Floats8 steps = load8 (r.lateRate);
    std::int32_t sinceAnchor = r.modulationCount;
    Floats8 anchorDepth {}, depthCos {}, depthHalfSin {};
    const Floats8 fullDepth = splat (2.0f * depth);
    const auto takeAnchor = [&]() noexcept
    {
        const Floats8 sine = sin8 (anchor);
        anchorDepth = ((sine < splat (1.0f) ? sine : splat (1.0f)) + 1.0f) * depth;
        depthCos = sin8 (anchor + 1.57079633f) * depth;
        depthHalfSin = sine * (0.5f * depth);
    };
    if (sinceAnchor != 0)
        takeAnchor();
    Floats8 lengths;
    std::memcpy (&lengths, r.lateLength, sizeof (lengths));
    Floats8 damped = load8 (r.lateDamp);   // one lane per line
    const Floats8 lineGain = load8 (r.lateGain);

    alignas (32) float mid[runMax], band[runMax];
    bool steadyDuck[runMax / 8];   // a group of eight whose ducking target is one value
    alignas (32) float duck[runMax], gain[runMax], wetNow[runMax];
    alignas (32) float lateSumL[runMax], lateSumR[runMax], earlySumL[runMax], earlySumR[runMax];
    alignas (32) float e[numChannels][runMax], feedback[numChannels][runMax];
    alignas (32) float nearCopy[numChannels][runMax], farCopy[numChannels][runMax];
    alignas (32) float tapFraction[numChannels][runMax];
    alignas (32) float delayBySample[runMax][numChannels];
    alignas (32) std::int32_t tapWhole[numChannels][runMax];

    for (int done = 0; done < numSamples; done += runLength)
    {
        const int n = std::min (runLength, numSamples - done);
        const int n8 = (n + 7) & ~7;   // the vector loops run over whole groups of eight
        float* const outL = left + done;
        float* const outR = right != nullptr ? right + done : nullptr;

        // The mid signal of the run, in a loop of its own for mono and for stereo.
        if (outR != nullptr)
            for (int j = 0; j < n; ++j)
                mid[j] = (outL[j] + outR[j]) / 2.0f;
        else
            for (int j = 0; j < n; ++j)
                mid[j] = (outL[j] + outL[j]) / 2.0f;

        // The modulated delays of the feedback lines, one lane per line (the phases take
        // the same additions and wraps as line by line). A line's delay is
        // length - (sin (phase) + 1) depth. Between anchors the sine is
        // sin a + x cos a - x^2/2 sin a with x the phase moved since the anchor a: x is at
        // most modulationGroup phase steps, so the series is off by less than x^3/6,
        // below 1e-7 even for a 3.6 Hz modulation at 44.1 kHz (x below 0.0083) and far
        // below a float step of the sine for the presets' rates. The depth it gives is
        // kept at or below 2 depth, so that no delay comes closer than the shortest tap.
        // Along the way, each line's shortest and longest delay of the run.
        Floats8 lowest = splat (std::numeric_limits<float>::infinity()), highest = -lowest;
        const auto keepDelay = [&] (int j, const Floats8& delay) noexcept __attribute__ ((always_inline))
        {
            store8 (delayBySample[j], delay);
            lowest = delay < lowest ? delay : lowest;
            highest = delay > highest ? delay : highest;
        };
        // The samples from j to end, all between two anchors. Mostly no phase comes near
        // its wrap before the next anchor: the phases then take the same additions
        // without the test. The bound holds with room to spare: fewer than
        // modulationGroup additions, each off by less than 5e-7.
        const auto betweenAnchors = [&] (int j, int end) noexcept __attribute__ ((always_inline))
        {
            const Ints8 mayWrap = phases + steps * (float) VocalReverb::modulationGroup > splat (twoPiF - 1.0e-3f);
            if (! anyLane (mayWrap))
            {
                #pragma GCC unroll 16
                for (; j < end; ++j)
                {
                    phases += steps;
                    const Floats8 moved = phases - anchor;
                    const Floats8 deep = anchorDepth + moved * (depthCos - moved * depthHalfSin);
                    keepDelay (j, lengths - (deep < fullDepth ? deep : fullDepth));
                }
                return;
            }
            #pragma GCC unroll 4
            for (; j < end; ++j)
            {
                phases += steps;
                const Ints8 wraps = phases > splat (twoPiF);
                phases = wraps ? phases - twoPiF : phases;
                anchor = wraps ? anchor - twoPiF : anchor;
                const Floats8 moved = phases - anchor;
                const Floats8 deep = anchorDepth + moved * (depthCos - moved * depthHalfSin);
                keepDelay (j, lengths - (deep < fullDepth ? deep : fullDepth));
            }
        };
        const auto atAnchor = [&] (int j) noexcept __attribute__ ((always_inline))
        {
            phases += steps;
            phases = phases > splat (twoPiF) ? phases - twoPiF : phases;
            anchor = phases;
            takeAnchor();
            keepDelay (j, lengths - anchorDepth);
        };
        for (int j = 0; j < n;)
        {
            if (sinceAnchor == 0 && j + VocalReverb::modulationGroup <= n)
            {
                // A whole group from its anchor on, as mostly (the blocks' and runs'
                // lengths are multiples of the group).
                atAnchor (j);
                betweenAnchors (j + 1, j + VocalReverb::modulationGroup);
                j += VocalReverb::modulationGroup;
                continue;
            }
            if (sinceAnchor == 0)
            {
                atAnchor (j);
                sinceAnchor = 1;
                ++j;
                continue;
            }
            const int end = std::min (n, j + VocalReverb::modulationGroup - sinceAnchor);
            sinceAnchor = (sinceAnchor + end - j) & (VocalReverb::modulationGroup - 1);
            betweenAnchors (j, end);
            j = end;
        }

        // Input, level follower and band-limiting into the pre-delay; a run that would
        // wrap the pre-delay line's ring goes through `band`.
        const bool preInPlace = preIndex + n <= preMask + 1;
        inputStage (mid, n, duck, preInPlace ? pre + preIndex : band, highPass, lowPass, env, envAttack, envRelease);
        if (! preInPlace)
            ringWrite (pre, preMask, preIndex, band, n);
        ringWriteNegated (preNegated, preMask, preIndex, preInPlace ? pre + preIndex : band, n);

        // The wet level's glide. A step that leaves the level where it is leaves it there
        // for good (the same step follows), as it mostly is between changes of the mix.
        const bool wetAtRest = wetSmoothed + (wet - wetSmoothed) * wetCoeff == wetSmoothed;
        if (! wetAtRest)
            for (int j = 0; j < n; ++j)
            {
                wetSmoothed += (wet - wetSmoothed) * wetCoeff;
                wetNow[j] = wetSmoothed;
            }

        // Ducking: full from -25 dB input mean square up, none below -45 dB. Between
        // those the level in dB needs a logarithm; outside them it is clamped anyway,
        // so groups of eight that lie wholly outside skip it. The two bounds keep a
        // margin of 1e-5, so a skipped group clamps exactly as a computed one would.
        std::fill (duck + n, duck + n8, 1.0f);
        for (int j = 0; j < n8; j += 8)
        {
            const Floats8 meanSquare = load8 (duck + j) + 1.0e-12f;
            const Ints8 full = meanSquare >= splat (fullDuckFrom), none = meanSquare <= splat (noDuckBelow);
            Floats8 level;
            if (allLanes (full | none))
            {
                level = full ? splat (1.0f) : splat (0.0f);
                steadyDuck[j / 8] = allLanes (full) || allLanes (none);
            }
            else
            {
                level = (10.0f * log10of8 (meanSquare) + 45.0f) / 20.0f;
                level = level < splat (0.0f) ? splat (0.0f) : level;
                level = splat (1.0f) < level ? splat (1.0f) : level;
                steadyDuck[j / 8] = false;
            }
            store8 (duck + j, level * duckDbMax);
        }

        // The ducking level glides towards the targets, into duck.
        for (int j8 = 0; j8 < n; j8 += 8)
        {
            if (j8 + 8 <= n && steadyDuck[j8 / 8])
            {
                // A whole group whose ducking target stays one value: the level glides
                // towards it from one side all through the group (a step never passes
                // the target; one that reaches it leaves it there whatever the rate),
                // so the rate is picked once.
                const float target = duck[j8];
                const float rate = greaterPick (target, duckDb, duckRise, duckFall);
                if (duckDb + (target - duckDb) * rate == duckDb)
                {
                    // A step that leaves the level where it is leaves it there all
                    // through the group (the same step follows).
                    store8 (duck + j8, splat (duckDb));
                    continue;
                }
                #pragma GCC unroll 8
                for (int k = 0; k < 8; ++k)
                {
                    duckDb += (target - duckDb) * rate;
                    duck[j8 + k] = duckDb;
                }
                continue;
            }
            for (int j = j8; j < std::min (n, j8 + 8); ++j)
            {
                const float target = duck[j];
                duckDb += (target - duckDb) * greaterPick (target, duckDb, duckRise, duckFall);
                duck[j] = duckDb;
            }
        }

        // The pre-delay's output of the run's first sample lies preDelay samples behind
        // its input.
        const std::int32_t preOut = (preIndex - preDelay) & preMask;
        preIndex = (preIndex + n) & preMask;

        // Diffusion: each channel is written, read back after its delay, given its
        // sign; then the eight channels are mixed (Hadamard, scaled by 1/sqrt(8)). The
        // first stage's channels all carry the pre-delay's output, so they read the
        // pre-delay line, or its negated samples for a sign of -1, at their delay behind
        // preOut. A later stage's signs are given with the scale of the mix before it as
        // its rings are written (see mixScale), which is the same (a delay and a change
        // of sign commute exactly).
        // In a run of whole groups of eight, the mix reads the rings in place (a channel
        // whose read wraps, out of e) and writes straight into the next stage's rings
        // where those do not wrap (else, and from the last stage, into e: every load of
        // a group comes before its stores): the same values, fewer copies.
        bool stageWritten = false;   // the stage's rings already hold the run
        for (int s = 0; s < numStages; ++s)
        {
            if (s > 0 && ! stageWritten)
                for (int c = 0; c < numChannels; ++c)
                    ringWrite (stage[s][c], stageMask[s], stageIndex[s], e[c], n);
            if (s > 0)
                stageIndex[s] = (stageIndex[s] + n) & stageMask[s];
            stageWritten = false;

            // Where the stage's channels read: the run's first sample written at w.
            float* const* const ring = s == 0 ? firstStageRings : stage[s];
            const std::int32_t mask = s == 0 ? preMask : stageMask[s];
            const std::int32_t w = s == 0 ? preOut : (stageIndex[s] - n) & mask;

            const float* from[numChannels];
            const bool inPlace = n == n8;
            for (int c = 0; inPlace && c < numChannels; ++c)
            {
                const std::int32_t start = (w - r.diffuserDelay[s][c]) & mask;
                from[c] = ring[c] + start;
                if (start + n > mask + 1)
                {
                    // Its read wraps: this channel alone is read out into e first.
                    ringRead (ring[c], mask, start, e[c], n);
                    from[c] = e[c];
                }
            }
            if (inPlace)
            {
                float* to[numChannels];
                const bool intoNext = s + 1 < numStages && stageIndex[s + 1] + n <= stageMask[s + 1] + 1;
                for (int c = 0; c < numChannels; ++c)
                    to[c] = intoNext ? stage[s + 1][c] + stageIndex[s + 1] : e[c];
                stageWritten = intoNext;

                // The signs in registers: read through the instance, they would be read
                // again after every store, which might change them.
                Floats8 scale[numChannels];
                for (int c = 0; c < numChannels; ++c)
                    scale[c] = splat (mixScale[s][c]);
                for (int j = 0; j < n; j += 8)
                {
                    Floats8 v[numChannels];
                    #pragma GCC unroll 8
                    for (int c = 0; c < numChannels; ++c)
                        v[c] = load8 (from[c] + j);
                    mixGroup (v, scale, to, j);
                }
                // Otherwise e holds the mix: the last stage's output, or the input of
                // a next stage whose rings wrap within the run (written at its top).
                continue;
            }

            for (int c = 0; c < numChannels; ++c)
                ringRead (ring[c], mask, (w - r.diffuserDelay[s][c]) & mask, e[c], n);
            for (int j = 0; j < n; ++j)
            {
                const float v0 = e[0][j], v1 = e[1][j], v2 = e[2][j], v3 = e[3][j];
                const float v4 = e[4][j], v5 = e[5][j], v6 = e[6][j], v7 = e[7][j];
                const float a0 = v0 + v1, a1 = v0 - v1, a2 = v2 + v3, a3 = v2 - v3;
                const float a4 = v4 + v5, a5 = v4 - v5, a6 = v6 + v7, a7 = v6 - v7;
                const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
                const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
                const float* const scale = mixScale[s];
                e[0][j] = (b0 + b4) * scale[0];
                e[1][j] = (b1 + b5) * scale[1];
                e[2][j] = (b2 + b6) * scale[2];
                e[3][j] = (b3 + b7) * scale[3];
                e[4][j] = (b0 - b4) * scale[4];
                e[5][j] = (b1 - b5) * scale[5];
                e[6][j] = (b2 - b6) * scale[6];
                e[7][j] = (b3 - b7) * scale[7];
            }
        }

        // The modulated read positions of the feedback lines, line by line, split into
        // whole samples and a fraction (the groups' lanes past the run repeat its last
        // sample). A line's whole part stays one over the run where its shortest and
        // longest delay have the same one (truncation never decreases).
        for (int j = n; j < n8; ++j)
            std::memcpy (delayBySample[j], delayBySample[n - 1], sizeof (delayBySample[j]));
        const Ints8 oneWholes = __builtin_convertvector (lowest, Ints8) == __builtin_convertvector (highest, Ints8);
        for (int j = 0; j < n8; j += 8)
        {
            Floats8 bySample[8], byLine[8];
            #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                bySample[k] = load8 (delayBySample[j + k]);
            transpose8 (bySample, byLine);
            #pragma GCC unroll 8
            for (int i = 0; i < numChannels; ++i)
            {
                const Ints8 whole = __builtin_convertvector (byLine[i], Ints8);   // truncation
                std::memcpy (tapWhole[i] + j, &whole, sizeof (whole));
                store8 (tapFraction[i] + j, byLine[i] - __builtin_convertvector (whole, Floats8));
            }
        }

        // The two samples each tap interpolates, all from before this run: the nearer
        // (y0) and the one further back (y1) of every sample side by side. Mostly the
        // whole part of a line's delay stays the same over a run and its samples lie
        // side by side in the ring, where the damping loop reads them; otherwise they
        // are copied out, the run in pieces of one whole part each. (The groups' lanes
        // past the run read what lies there, or zeros; their taps go nowhere.)
        const float* nearTaps[numChannels];
        const float* farTaps[numChannels];
        for (int i = 0; i < numChannels; ++i)
        {
            const float* const ring = line[i];
            const std::int32_t* const wholes = tapWhole[i];
            const std::int32_t start = (lineIndex - 1 - wholes[0]) & lineMask;   // y0 of the run's first sample
            if (oneWholes[i] != 0 && start >= 1 && start + n8 <= lineMask + 1)
            {
                nearTaps[i] = ring + start;
                farTaps[i] = ring + start - 1;
                continue;
            }
            float* const nearOut = nearCopy[i];
            float* const farOut = farCopy[i];
            nearTaps[i] = nearOut;
            farTaps[i] = farOut;
            for (int from = 0; from < n;)
            {
                const std::int32_t whole = wholes[from];
                // The piece ends before the first sample of another whole part: the
                // group of eight that holds it, then the sample.
                const Ints8 same = Ints8 {} + whole;
                int g = from + 1;
                for (; g + 8 <= n; g += 8)
                {
                    Ints8 group;
                    std::memcpy (&group, wholes + g, sizeof (group));
                    if (anyLane (group != same))
                        break;
                }
                for (; g < n && wholes[g] == whole; ++g) {}
                const int to = g;
                const std::int32_t first = (lineIndex + from - 1 - whole) & lineMask;   // y0 of the piece's first sample
                ringRead (ring, lineMask, first, nearOut + from, to - from);
                ringRead (ring, lineMask, (first - 1) & lineMask, farOut + from, to - from);
                from = to;
            }
            std::fill (nearOut + n, nearOut + n8, 0.0f);
            std::fill (farOut + n, farOut + n8, 0.0f);
        }

        // The interpolated taps, damping and feedback gain, then the Householder mix back
        // into the lines. The taps go over to one lane per line eight samples at a time,
        // and the feedback values back. A run of whole groups of eight that does
        // not wrap the lines' rings writes them in place (each group reads its taps
        // before it writes, and no tap of a later group lies where an earlier one
        // wrote); any other goes through `feedback`. Each side's sums of the taps and of
        // the diffuser outputs for the wet signal are taken along the way.
        const bool linesInPlace = n == n8 && lineIndex + n <= lineMask + 1;
        float* into[numChannels];
        for (int i = 0; i < numChannels; ++i)
            into[i] = linesInPlace ? line[i] + lineIndex : feedback[i];
        // A group of eight samples from j8 on; `whole` tells whether all eight lie in the run.
        const auto dampGroup = [&] (int j8, auto whole) noexcept __attribute__ ((always_inline))
        {
            Floats8 byLine[8], bySample[8];
            #pragma GCC unroll 8
            for (int i = 0; i < numChannels; ++i)
            {
                const Floats8 y0 = load8 (nearTaps[i] + j8);
                byLine[i] = y0 + (load8 (farTaps[i] + j8) - y0) * load8 (tapFraction[i] + j8);
            }
            store8 (lateSumL + j8, (byLine[0] + byLine[2]) + (byLine[4] + byLine[6]));
            store8 (lateSumR + j8, (byLine[1] + byLine[3]) + (byLine[5] + byLine[7]));
            transpose8 (byLine, bySample);
            // In a partial group, the samples of the run.
            const int count = decltype (whole)::value ? 8 : n - j8;
            #pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
            {
                damped += (bySample[k] - damped) * damp;
                bySample[k] = damped * lineGain;
            }
            transpose8 (bySample, byLine);
            // The sum over the lines for eight samples at once, added in line order as in
            // the straightforward sum: the lines take it up again and again, so its
            // rounding is kept.
            Floats8 sum = byLine[0];
            #pragma GCC unroll 8
            for (int i = 1; i < numChannels; ++i)
                sum += byLine[i];
            const Floats8 quarter = 0.25f * sum;
            Floats8 early[8];
            #pragma GCC unroll 8
            for (int i = 0; i < numChannels; ++i)
            {
                early[i] = load8 (e[i] + j8);
                store8 (into[i] + j8, 0.5f * early[i] + (byLine[i] - quarter));
            }
            store8 (earlySumL + j8, (early[0] + early[2]) + (early[4] + early[6]));
            store8 (earlySumR + j8, (early[1] + early[3]) + (early[5] + early[7]));
        };
        int j8 = 0;
        for (; j8 + 8 <= n; j8 += 8)
            dampGroup (j8, std::true_type {});
        if (j8 < n)
            dampGroup (j8, std::false_type {});
        if (! linesInPlace)
            for (int i = 0; i < numChannels; ++i)
                ringWrite (line[i], lineMask, lineIndex, feedback[i], n);
        lineIndex = (lineIndex + n) & lineMask;

        // The gain of a group whose eight values equal the last one converted is known.
        std::fill (duck + n, duck + n8, duckDb);
        for (int j = 0; j < n8; j += 8)
        {
            const Floats8 db = load8 (duck + j);
            if (allLanes (db == splat (knownDb)))
            {
                store8 (gain + j, splat (knownGain));
                continue;
            }
            store8 (gain + j, -db > splat (-100.0f) ? exp10of8 (-db / 20.0f) : splat (0.0f));
            knownDb = duck[j + 7];
            knownGain = gain[j + 7];
        }

        // Wet (even lines to the left, odd lines to the right: each side's sums of the
        // taps and of the diffuser outputs given their levels) and the mix. Each
        // sample's input is still in place when its output is written.
        const auto wetOf = [&] (int j, const float* lateSum, const float* earlySum) noexcept __attribute__ ((always_inline))
        {
            return gain[j] * 0.275f * (lateLevel * lateSum[j] + earlyLevel * earlySum[j]);
        };
        // A wet level at rest is wetSmoothed all through the run.
        const auto mix = [&] (auto atRest) noexcept __attribute__ ((always_inline))
        {
            const auto wetLevel = [&] (int j) noexcept __attribute__ ((always_inline))
            {
                if constexpr (decltype (atRest)::value)
                    return wetSmoothed;
                else
                    return wetNow[j];
            };
            if (outR == nullptr)
            {
                for (int j = 0; j < n; ++j)
                {
                    const float w = wetLevel (j);
                    const float wetL = wetOf (j, lateSumL, earlySumL), wetR = wetOf (j, lateSumR, earlySumR);
                    outL[j] = outL[j] * (1.0f - 0.15f * w) + (wetL + wetR) * 0.5f * w;
                }
            }
            else
            {
                for (int j = 0; j < n; ++j)
                {
                    const float w = wetLevel (j);
                    const float dry = 1.0f - 0.15f * w;
                    const float x = outL[j], xr = outR[j];
                    outL[j] = x * dry + wetOf (j, lateSumL, earlySumL) * w;
                    outR[j] = xr * dry + wetOf (j, lateSumR, earlySumR) * w;
                }
            }
        };
        if (wetAtRest)
            mix (std::true_type {});
        else
            mix (std::false_type {});
        r.duckGain = gain[n - 1];
    }

    r.inputEnv = env;
    r.duckDbSmoothed = duckDb;
    r.wetSmoothed = wetSmoothed;
    highPass.storeStates (r.highPass);
    lowPass.storeStates (r.lowPass);
    store8 (r.latePhase, phases);
    store8 (r.lateAnchor, anchor);
    r.modulationCount = sinceAnchor;
    store8 (r.lateDamp, damped);

    r.preDelayLine.writeIndex = preIndex;
    for (int s = 1; s < numStages; ++s)
        for (auto& ring : r.diffusers[s])
            ring.writeIndex = stageIndex[s];
    for (auto& ring : r.lateLines)
        ring.writeIndex = lineIndex;
}
} // namespace

void VocalReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || preDelayLine.data.empty())
        return;   // nothing to do, or not prepared yet

    // Switched off and glided out, the mix gives back the input as it is (a wet
    // level below 1e-7 moves no sample by a step that float can hold), so the network
    // rests: with the reverb switched off, or a preset without a short reverb, the
    // voice chain would otherwise run a reverb nobody hears. It wakes empty, as a reverb
    // that starts hearing the voice at that moment, and its wet level glides in from
    // zero as after any switch-on.
    if (wet <= 0.0f && wetSmoothed < 1.0e-7f)
    {
        if (! asleep)
        {
            asleep = true;
            wetSmoothed = 0.0f;
            duckDbSmoothed = 0.0f;   // a silent reverb ducks nothing
            duckGain = 1.0f;
        }
        advanceModulation (numSamples);
        return;
    }
    if (asleep)
    {
        asleep = false;
        reset();
        wetSmoothed = 0.0f;
    }
    renderReverb (*this, left, right, numSamples);
}

} // namespace vocaldsp
