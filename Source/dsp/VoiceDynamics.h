#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The three level processors of the live voice: a noise gate on the microphone
// signal, a compressor on the shifted voice and a de-esser after the EQ.
// Levels are mean-square envelopes compared in dB; every time constant t becomes
// the one-pole coefficient 1 - e^(-1 / (t x rate)).
//
// The block set-ups take the chain's VoiceChain::Params record. They are templates
// only so that this header need not include the chain's own header.
namespace vocaldsp
{
namespace dynamics
{
// Rates of 8000 Hz or below (including 0 and nonsense) count as 48000 Hz.
inline double workingRate (double sampleRate) noexcept
{
    return sampleRate > 8000.0 ? sampleRate : 48000.0;
}

// One-pole coefficient of a time constant, in single precision; 1 (no smoothing)
// when the time constant or the rate is not positive.
inline float onePole (double seconds, double sampleRate) noexcept
{
    const auto samples = static_cast<float> (seconds * sampleRate);
    return samples > 0.0f ? 1.0f - std::exp (-1.0f / samples) : 1.0f;
}

// log10 of a positive normal float, worked out in double inline: x = 2^e m with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh ((m - 1) / (m + 1)) from its series up to the
// 9th power (error below 1e-9), the polynomial taken in two halves that work side by
// side. Rounded to float it is the correctly rounded logarithm but in rare cases, and
// then one float step off. Zero, negative, subnormal, infinite and not-a-number values
// go to the library.
inline float log10Of (float x) noexcept
{
    if (! (x >= 1.17549435e-38f && x <= 3.40282347e38f))
        return std::log10 (x);
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    int exponent = (int) (bits >> 23) - 127;
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    double m = mantissa;
    if (m > 1.41421356237309504880)
    {
        m *= 0.5;
        ++exponent;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double p = (1.0 / 3.0 + s2 * (1.0 / 5.0)) + s4 * (1.0 / 7.0 + s2 * (1.0 / 9.0));
    const double lnM = 2.0 * (s + (s * s2) * p);
    return (float) ((double) exponent * 0.30102999566398119521 + lnM * 0.43429448190325182765);
}

// e^t, worked out in double inline: e^t = 2^k e^g with k the integer nearest to
// t log2(e) and |g| <= ln(2)/2, e^g from its series up to g^9 (error below 1e-11),
// the polynomial taken in parts that work side by side; rounded to float. Arguments
// whose result would leave the normal floats go to the library.
inline float expOf (float t) noexcept
{
    if (! (t > -87.0f && t < 88.0f))
        return std::exp (t);
    constexpr double shift = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
    const double shifted = (double) t * 1.44269504088896340736 + shift;
    const double k = shifted - shift;
    const double g = (double) t - k * 0.69314718055994530942;
    const double g2 = g * g;
    const double g4 = g2 * g2;
    const double low = (1.0 + g) + g2 * (0.5 + g * (1.0 / 6.0));
    const double middle = (1.0 / 24.0 + g * (1.0 / 120.0)) + g2 * (1.0 / 720.0 + g * (1.0 / 5040.0));
    const double high = 1.0 / 40320.0 + g * (1.0 / 362880.0);
    const double p = low + g4 * (middle + g4 * high);
    const std::int64_t scaleBits = ((std::int64_t) k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return (float) (p * scale);
}

// 10 x log10 of a mean square.
inline float powerDb (float meanSquare) noexcept { return 10.0f * log10Of (meanSquare); }

// 10^(dB / 20), as a gain.
inline float dbToGain (float db) noexcept { return expOf (db * 0.115129254649702f); } // ln(10) / 20

// The compressor's and the de-esser's decibels, in float: log10 and e^t from short
// series whose results lie within a float step or two of the true values. The same
// templates serve one value here and eight at a time in dsp/DecibelRuns.h (FloatBits
// gives each kind its views of the bits), so a block path and a sample path that use
// them agree to the bit. The gate keeps powerDb: it decides at a threshold, where a
// float step could change the answer.
template <typename F>
struct FloatBits;

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"   // the eight-lane kind never crosses a call: always inlined
#endif

template <>
struct FloatBits<float>
{
    using Int = std::int32_t;
    static Int bits (float x) noexcept { Int i; std::memcpy (&i, &x, sizeof (i)); return i; }
    static float fromBits (Int i) noexcept { float x; std::memcpy (&x, &i, sizeof (x)); return x; }
    static float toFloat (Int i) noexcept { return (float) i; }
};

// log10 x of positive normal floats: x = 2^e m with m in [sqrt(1/2), sqrt(2)), ln m =
// 2 atanh ((m - 1) / (m + 1)) from its series up to the 7th power (error below 1e-8).
template <typename F>
[[gnu::always_inline]] inline F log10Series (F x) noexcept
{
    using B = FloatBits<F>;
    const auto bits = B::bits (x);
    const auto exponent = ((bits >> 23) & 0xff) - 127;
    const F mantissa = B::fromBits ((bits & 0x007fffff) | 0x3f800000);
    const auto high = mantissa > 1.41421356f;
    const F m = high ? mantissa * 0.5f : mantissa;
    const auto e = high ? exponent + 1 : exponent;
    const F s = (m - 1.0f) / (m + 1.0f);
    const F s2 = s * s;
    const F p = (1.0f / 3.0f) + s2 * ((1.0f / 5.0f) + s2 * (1.0f / 7.0f));
    const F lnM = 2.0f * (s + (s * s2) * p);
    return B::toFloat (e) * 0.301029995664f + lnM * 0.434294481903f;
}

// e^t for -87 < t < 88: t = k ln 2 + g with |g| <= ln(2)/2 (ln 2 in two parts, the
// first short enough that its product with k is exact), e^g from its series up to g^7,
// times 2^k built in the exponent bits.
template <typename F>
[[gnu::always_inline]] inline F expSeries (F t) noexcept
{
    using B = FloatBits<F>;
    constexpr float shift = 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
    const F shifted = t * 1.44269504f + shift;
    const F k = shifted - shift;
    const F g = (t - k * 0.693145751953125f) - k * 1.42860676533e-6f;
    F p = g * (1.0f / 5040.0f) + (1.0f / 720.0f);
    p = p * g + (1.0f / 120.0f);
    p = p * g + (1.0f / 24.0f);
    p = p * g + (1.0f / 6.0f);
    p = p * g + 0.5f;
    p = p * g + 1.0f;
    p = p * g + 1.0f;
    const auto whole = B::bits (shifted) - 0x4b400000;   // k, from the bits of shift + k
    return p * B::fromBits ((whole + 127) << 23);
}

// 10 log10 of a mean square, as the compressor and the de-esser take it. Zero,
// negative, subnormal, infinite and not-a-number values go to the library.
inline float levelDb (float meanSquare) noexcept
{
    if (! (meanSquare >= 1.17549435e-38f && meanSquare <= 3.40282347e38f))
        return 10.0f * std::log10 (meanSquare);
    return 10.0f * log10Series (meanSquare);
}

// The gain of a reduction in dB as the compressor and the de-esser apply it: 1 for no
// reduction, 0 from 100 dB on (and for one that is not a number), else 10^(-r/20).
inline float reductionGain (float reductionDb) noexcept
{
    if (reductionDb == 0.0f)
        return 1.0f;
    if (! (reductionDb < 100.0f))
        return 0.0f;
    const float t = -reductionDb * 0.115129254649702f;   // ln(10) / 20
    if (! (t > -87.0f && t < 88.0f))
        return std::exp (t);
    return expSeries (t);
}

// Bounds around the mean square of a level in dB: a mean square above `above` is
// certainly above the level and one below `below` certainly below it, as powerDb
// would find; between the two (a relative margin of 1e-4, many float steps of a
// level in dB) only the logarithm tells. Not-a-number bounds (a level that is not a
// number) leave every mean square to the logarithm.
struct LevelBounds
{
    float above = 0.0f, below = 0.0f;

    static LevelBounds of (float db) noexcept
    {
        const double meanSquare = std::pow (10.0, (double) db / 10.0);
        return { (float) (meanSquare * (1.0 + 1.0e-4)), (float) (meanSquare * (1.0 - 1.0e-4)) };
    }
};
} // namespace dynamics

//==============================================================================
// Noise gate with hysteresis and hold. It opens when the level rises above the
// opening threshold and closes only after the level has stayed below the closing
// threshold (4 dB lower) for the 70 ms hold; closed, it attenuates by the range.
class VoiceGate
{
public:
    VoiceGate() { prepare (48000.0); }

    void prepare (double sampleRate);

    // Reads gateThresholdDb and gateRangeDb.
    template <typename Params>
    void setup (const Params& p) { setupFrom (p.gateThresholdDb, p.gateRangeDb); }

    // Returns the gated sample; gateGain holds the gain applied.
    float processSample (float x) noexcept
    {
        const float e = x * x;
        gateEnv += (e - gateEnv) * (e > gateEnv ? gateEnvAttack : gateEnvRelease);

        // The level in dB is compared with the thresholds; the mean square tells the
        // answer without the logarithm except right at a threshold.
        const float meanSquare = std::max (gateEnv, 1.0e-12f);
        const bool aboveOpen = meanSquare > gateOpenBounds.above   ? true
                             : meanSquare < gateOpenBounds.below   ? false
                                                                   : dynamics::powerDb (meanSquare) > gateOpenDb;

        float target;
        if (aboveOpen)
        {
            gateOpen = true;
            gateHoldCounter = gateHoldSamples;
            target = 1.0f;
        }
        else if (gateOpen)
        {
            const bool aboveClose = meanSquare > gateCloseBounds.above ? true
                                  : meanSquare < gateCloseBounds.below ? false
                                                                       : dynamics::powerDb (meanSquare) >= gateCloseDb;
            if (aboveClose)
                target = 1.0f; // inside the hysteresis band: stay open, hold untouched
            else if (gateHoldCounter >= 1)
            {
                --gateHoldCounter;
                target = 1.0f;
            }
            else
            {
                gateOpen = false;
                target = gateRangeGain;
            }
        }
        else
        {
            target = gateRangeGain;
        }

        gateGain += (target - gateGain) * (target > gateGain ? gateOpenCoeff : gateCloseCoeff);
        return x * gateGain;
    }

    double gateSampleRate = 48000.0;
    float gateEnvAttack = 1.0f, gateEnvRelease = 1.0f;  // level: 2 ms rising, 40 ms falling
    float gateOpenCoeff = 1.0f, gateCloseCoeff = 1.0f;  // gain: 1.5 ms opening, 140 ms closing
    std::int32_t gateHoldSamples = 0;                   // 70 ms
    std::int32_t gateHoldCounter = 0;
    float gateOpenDb = -54.0f;
    float gateCloseDb = -58.0f;
    float gateRangeGain = 0.01f;                        // gain of the closed gate
    dynamics::LevelBounds gateOpenBounds = dynamics::LevelBounds::of (-54.0f);   // of gateOpenDb
    dynamics::LevelBounds gateCloseBounds = dynamics::LevelBounds::of (-58.0f);  // of gateCloseDb
    float gateEnv = 0.0f;                               // mean square
    float gateGain = 1.0f;
    bool gateOpen = true;

private:
    void setupFrom (float thresholdDb, float rangeDb) noexcept;
};

//==============================================================================
// Feed-forward compressor with a 6 dB soft knee. The mode scales the ratio and
// sets the gain-reduction attack and release; the amount (50 = as set) scales the
// ratio's excess over 1, and above 50 also lowers the threshold and raises the
// make-up. Switching it on or off crossfades over 20 ms, so it never clicks.
class VoiceCompressor
{
public:
    static constexpr float kModeRatioMul[4] = { 1.0f, 0.7f, 1.2f, 1.4f };   // Vocal, Soft, Punchy, Broadcast
    static constexpr float kModeAttackMs[4] = { 5.0f, 15.0f, 25.0f, 2.0f };
    static constexpr float kModeReleaseMs[4] = { 120.0f, 250.0f, 90.0f, 180.0f };
    static constexpr double switchFadeSeconds = 0.02;

    VoiceCompressor() { prepare (48000.0); }

    void prepare (double sampleRate);

    // Reads compAmount, compMode, compThresholdDb, compRatio, compMakeupDb,
    // makeupLimitDb and bypass. Returns whether the compressor runs in this block
    // (amount above 1 and not bypassed); its meter is compGrDb only then, else 0.
    template <typename Params>
    bool setup (const Params& p)
    {
        return setupFrom (p.compAmount, p.compMode, p.compThresholdDb, p.compRatio,
                          p.compMakeupDb, p.makeupLimitDb, p.bypass);
    }

    // Call for every sample, whether or not the compressor runs: while it is off
    // (and its fade-out is over) the sample passes untouched and no state moves.
    float processSample (float y) noexcept
    {
        if (! compRunning && compFade <= 0.0f)
            return y; // off and faded out: the state rests untouched

        compFade = compRunning ? std::min (1.0f, compFade + compFadeStep)
                               : std::max (0.0f, compFade - compFadeStep);

        const float e = y * y;
        compEnv += (e - compEnv) * (e > compEnv ? compLevelAttack : compLevelRelease);

        // Below the knee no reduction is wanted; the level in dB is only needed above it.
        float wanted = 0.0f;
        const float level = std::max (compEnv, 1.0e-12f);
        if (level > compKneeFloor)
        {
            const float over = dynamics::levelDb (level) - compThresholdEff;
            if (over >= 3.0f)
                wanted = compSlope * over;
            else if (over > -3.0f)
                wanted = compSlope * (over + 3.0f) * (over + 3.0f) / 12.0f;
        }

        compGrDb += (wanted - compGrDb) * (wanted > compGrDb ? compGrAttack : compGrRelease);

        const float compressed = y * dynamics::reductionGain (compGrDb) * compMakeupGain;

        return compFade >= 1.0f ? compressed : y + (compressed - y) * compFade;
    }

    // Runs the block in place, giving what processSample gives sample by sample.
    // Running steadily (on, its switch fade over), it works in passes over pieces of
    // the block: the level and the wanted reduction of every sample, then the glide
    // of the reduction, then the gains of all of them at once, so that the logarithm
    // and the gain of one sample need not wait for another's.
    void processBlock (float* y, int n) noexcept;

    double compSampleRate = 48000.0;
    float compLevelAttack = 1.0f, compLevelRelease = 1.0f; // level: 1 ms rising, 30 ms falling
    float compGrAttack = 1.0f, compGrRelease = 1.0f;       // reduction: per mode
    float compThresholdEff = -15.0f;                       // dB
    float compKneeFloor = 0.0158489f;                      // mean square where the knee starts, 3 dB below the threshold
    float compSlope = 0.0f;                                // 1 - 1/ratio
    float compMakeupGain = 1.0f;
    float compEnv = 0.0f;                                  // mean square
    float compGrDb = 0.0f;                                 // reduction in force

    // On/off crossfade: share of the compressed signal in the output (0..1), its
    // step per sample, whether this block runs, and whether a block has been set
    // up since prepare (the first block starts in its own state, without a fade).
    float compFade = 0.0f;
    float compFadeStep = 1.0f;
    bool compRunning = false;
    bool compStarted = false;

private:
    bool setupFrom (float amount, int mode, float thresholdDb, float ratio,
                    float makeupDb, float makeupLimitDb, bool bypass) noexcept;
};

//==============================================================================
// De-esser: splits the voice into a high part (above about 4.8 kHz) and the rest
// with a state-variable filter whose three outputs sum back to the input exactly,
// and turns down only the high part when its level comes close to the whole
// signal's. Detection uses the left channel; both channels get the same gain.
class VoiceDeEsser
{
public:
    VoiceDeEsser() { prepare (48000.0); }

    void prepare (double sampleRate);

    // Reads deEssAmount and bypass. Returns false when bypassed: the de-esser is
    // then not run for the block and its meter (deEssPeakDb) is 0.
    template <typename Params>
    bool setup (const Params& p) { return setupFrom (p.deEssAmount, p.bypass); }

    // Runs over a block in place; right may be null.
    void process (float* left, float* right, int numSamples) noexcept;

    struct SplitState
    {
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    double deEssSampleRate = 48000.0;
    float k = 1.0f / 0.707f;                 // split filter damping
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;   // split filter coefficients of the crossover
    float deEssEnvAttack = 1.0f, deEssEnvRelease = 1.0f;    // level: 0.5 ms rising, 40 ms falling
    float deEssGainAttack = 1.0f, deEssGainRelease = 1.0f;  // reduction: 0.3 ms rising, 60 ms falling
    float deEssMaxDb = 0.0f;                 // largest reduction
    float deEssOffsetDb = -4.0f;             // threshold offset
    float deEssOffsetRatio = 0.398107f;      // the offset as a ratio of mean squares, 10^(offset/10)
    SplitState leftState, rightState;
    float deEssEnvHigh = 0.0f, deEssEnvFull = 0.0f; // mean squares of the high part and the whole (left)
    float deEssCurrentDb = 0.0f;             // reduction in force
    float deEssPeakDb = 0.0f;                // largest reduction in the current block

private:
    bool setupFrom (float amount, bool bypass) noexcept;
};
} // namespace vocaldsp
