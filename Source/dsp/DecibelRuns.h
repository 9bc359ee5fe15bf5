#pragma once
// Decibels of runs of samples, four at a time, for the level processors: the levels
// in dB of a run of mean squares, and the gains of a run of reductions in dB. The
// processors follow their levels and glide their reductions sample by sample (those
// are recursions), but the logarithms and the gains of those values depend on nothing
// of each other, so they are worked out together, each lane with the very arithmetic
// of the one-value function (powerDb, dbToGain), so each result equals that function's.
#include "dsp/VoiceDynamics.h"

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"   // the vectors below never cross a call
#endif

namespace vocaldsp::dynamics
{
// levelsDb[i] = powerDb (meanSquares[i]).
inline void powerDbs (const float* meanSquares, float* levelsDb, int n) noexcept
{
    typedef float Floats4 __attribute__ ((vector_size (16)));
    typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
    typedef double Doubles4 __attribute__ ((vector_size (32)));
    typedef std::int64_t Longs4 __attribute__ ((vector_size (32)));

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Floats4 x;
        std::memcpy (&x, meanSquares + i, sizeof (x));
        const Ints4 normal = (x >= 1.17549435e-38f) & (x <= 3.40282347e38f);
        if ((normal[0] & normal[1] & normal[2] & normal[3]) == 0)
        {
            for (int k = 0; k < 4; ++k)
                levelsDb[i + k] = powerDb (meanSquares[i + k]);
            continue;
        }
        const Ints4 bits = (Ints4) x;
        const Ints4 exponent = ((bits >> 23) & 0xff) - 127;
        const Floats4 mantissa = (Floats4) ((bits & 0x007fffff) | 0x3f800000);
        Doubles4 m = __builtin_convertvector (mantissa, Doubles4);
        const Longs4 high = m > 1.41421356237309504880;   // -1 where true
        m = high ? m * 0.5 : m;
        const Doubles4 e = __builtin_convertvector (exponent, Doubles4) - __builtin_convertvector (high, Doubles4);
        const Doubles4 s = (m - 1.0) / (m + 1.0);
        const Doubles4 s2 = s * s;
        const Doubles4 s4 = s2 * s2;
        const Doubles4 p = (1.0 / 3.0 + s2 * (1.0 / 5.0)) + s4 * (1.0 / 7.0 + s2 * (1.0 / 9.0));
        const Doubles4 lnM = 2.0 * (s + (s * s2) * p);
        const Floats4 log10x = __builtin_convertvector (e * 0.30102999566398119521 + lnM * 0.43429448190325182765, Floats4);
        const Floats4 db = 10.0f * log10x;
        std::memcpy (levelsDb + i, &db, sizeof (db));
    }
    for (; i < n; ++i)
        levelsDb[i] = powerDb (meanSquares[i]);
}

// gains[i] = the gain of a reduction of reductionDb[i] dB, as the level processors
// apply it: 1 for no reduction, 0 from 100 dB on (and for a reduction that is not a
// number), else dbToGain (-reduction). Every lane does the very arithmetic of
// expOf, so each gain equals the one worked out on its own.
inline void reductionGains (const float* reductionDb, float* gains, int n) noexcept
{
    typedef float Floats4 __attribute__ ((vector_size (16)));
    typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
    typedef double Doubles4 __attribute__ ((vector_size (32)));
    typedef std::int64_t Longs4 __attribute__ ((vector_size (32)));

    const auto one = [] (float r) noexcept { return r != 0.0f ? (r < 100.0f ? dbToGain (-r) : 0.0f) : 1.0f; };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Floats4 r;
        std::memcpy (&r, reductionDb + i, sizeof (r));
        const Floats4 t = -r * 0.115129254649702f;
        const Ints4 inRange = (t > -87.0f) & (t < 88.0f);
        if ((inRange[0] & inRange[1] & inRange[2] & inRange[3]) == 0)
        {
            for (int k = 0; k < 4; ++k)
                gains[i + k] = one (reductionDb[i + k]);
            continue;
        }
        constexpr double shift = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
        const Doubles4 td = __builtin_convertvector (t, Doubles4);
        const Doubles4 shifted = td * 1.44269504088896340736 + shift;
        const Doubles4 k = shifted - shift;
        const Doubles4 g = td - k * 0.69314718055994530942;
        const Doubles4 g2 = g * g;
        const Doubles4 g4 = g2 * g2;
        const Doubles4 low = (1.0 + g) + g2 * (0.5 + g * (1.0 / 6.0));
        const Doubles4 middle = (1.0 / 24.0 + g * (1.0 / 120.0)) + g2 * (1.0 / 720.0 + g * (1.0 / 5040.0));
        const Doubles4 high = 1.0 / 40320.0 + g * (1.0 / 362880.0);
        const Doubles4 p = low + g4 * (middle + g4 * high);
        const Longs4 whole = (Longs4) shifted - (Longs4) (Doubles4 {} + shift);
        const Doubles4 scale = (Doubles4) ((whole + 1023) << 52);
        const Floats4 e = __builtin_convertvector (p * scale, Floats4);
        const Floats4 zero {}, unity = zero + 1.0f;
        const Floats4 capped = r < 100.0f ? e : zero;
        const Floats4 gain = r != 0.0f ? capped : unity;
        std::memcpy (gains + i, &gain, sizeof (gain));
    }
    for (; i < n; ++i)
        gains[i] = one (reductionDb[i]);
}
} // namespace vocaldsp::dynamics
