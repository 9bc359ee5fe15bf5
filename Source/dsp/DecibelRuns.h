#pragma once
// Decibels of runs of samples, eight at a time, for the level processors: the levels
// in dB of a run of mean squares, and the gains of a run of reductions in dB. The
// processors follow their levels and glide their reductions sample by sample (those
// are recursions), but the logarithms and the gains of those values depend on nothing
// of each other, so they are worked out together, each lane with the very arithmetic
// of the one-value function (levelDb, reductionGain), so each result equals that function's.
#include "dsp/VectorMath.h"
#include "dsp/VoiceDynamics.h"

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"   // the vectors below never cross a call
#endif

namespace vocaldsp::dynamics
{
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef std::int32_t Ints8 __attribute__ ((vector_size (32)));

template <>
struct FloatBits<Floats8>
{
    using Int = Ints8;
    [[gnu::always_inline]] static Ints8 bits (Floats8 x) noexcept { return (Ints8) x; }
    [[gnu::always_inline]] static Floats8 fromBits (Ints8 i) noexcept { return (Floats8) i; }
    [[gnu::always_inline]] static Floats8 toFloat (Ints8 i) noexcept { return __builtin_convertvector (i, Floats8); }
};

[[gnu::always_inline]] inline Floats8 load8 (const float* p) noexcept
{
    Floats8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

using vecmath::allLanes;

// levelsDb[i] = levelDb (meanSquares[i]).
inline void powerDbs (const float* meanSquares, float* levelsDb, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Floats8 x = load8 (meanSquares + i);
        if (! allLanes ((x >= 1.17549435e-38f) & (x <= 3.40282347e38f)))
        {
            for (int k = 0; k < 8; ++k)
                levelsDb[i + k] = levelDb (meanSquares[i + k]);
            continue;
        }
        const Floats8 db = 10.0f * log10Series (x);
        std::memcpy (levelsDb + i, &db, sizeof (db));
    }
    for (; i < n; ++i)
        levelsDb[i] = levelDb (meanSquares[i]);
}

// gains[i] = reductionGain (reductionDb[i]).
inline void reductionGains (const float* reductionDb, float* gains, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Floats8 r = load8 (reductionDb + i);
        const Floats8 t = -r * 0.115129254649702f;
        if (! allLanes ((t > -87.0f) & (t < 88.0f) & (r < 100.0f)))
        {
            for (int k = 0; k < 8; ++k)
                gains[i + k] = reductionGain (reductionDb[i + k]);
            continue;
        }
        const Floats8 unity = Floats8 {} + 1.0f;
        const Floats8 gain = r != 0.0f ? expSeries (t) : unity;
        std::memcpy (gains + i, &gain, sizeof (gain));
    }
    for (; i < n; ++i)
        gains[i] = reductionGain (reductionDb[i]);
}
} // namespace vocaldsp::dynamics
