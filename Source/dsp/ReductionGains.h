#pragma once
// The gains of a run of reductions in dB, four at a time: the level processors glide
// their reductions sample by sample (a recursion), and the gains of the glided values
// depend on nothing of each other, so they are worked out together afterwards.
#include "dsp/VoiceDynamics.h"

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"   // the vectors below never cross a call
#endif

namespace vocaldsp::dynamics
{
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
