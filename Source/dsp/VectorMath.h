#pragma once
// Vector helpers of the signal processing (GCC vector extensions: one AVX register, or
// two SSE ones in a baseline build): loads, stores and lane tests of eight floats, and
// sin and tanh of eight floats for the voice effect's shaper, whose result is a float
// and may be a few float steps from the nearest one (about 1e-7 of full scale), with no
// branch and no library call in the loop.
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "dsp/SimdClones.h"

namespace vocaldsp::vecmath
{
typedef float Floats4 __attribute__ ((vector_size (16)));
// Eight lanes of float and int32: one AVX register each, or two SSE ones in the
// baseline clone. Functions that take them take them by reference and are always
// inlined, so that no call passes them by value.
typedef float Floats8 __attribute__ ((vector_size (32)));
typedef std::int32_t Ints8 __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Floats8 load8 (const float* p) noexcept
{
    Floats8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void store8 (float* p, const Floats8& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// Tests of a comparison result of eight lanes (-1 where true), from the sign bits of its
// two halves folded into one: whether every lane is true, and whether any is.
[[gnu::always_inline]] inline __m128 lanesFolded (const Ints8& mask, bool every) noexcept
{
    __m128 low, high;
    std::memcpy (&low, &mask, sizeof (low));
    std::memcpy (&high, reinterpret_cast<const char*> (&mask) + sizeof (low), sizeof (high));
    return every ? _mm_and_ps (low, high) : _mm_or_ps (low, high);
}

[[gnu::always_inline]] inline bool allLanes (const Ints8& mask) noexcept
{
    return _mm_movemask_ps (lanesFolded (mask, true)) == 15;
}

[[gnu::always_inline]] inline bool anyLane (const Ints8& mask) noexcept
{
    return _mm_movemask_ps (lanesFolded (mask, false)) != 0;
}


// 1.5 * 2^23: added to a float of magnitude below 2^22 it rounds it to an integer,
// which then stands in the low bits of the sum.
constexpr float roundingShiftFloat = 12582912.0f;

// sin x for |x| below about 1000 (the growl's phases lie in 0..2 pi): x = k pi/2 + r
// with |r| <= pi/4 (pi/2 in three parts, the first two short enough that their
// products with k are exact), then sin r or cos r from their series (up to r^9 and
// r^8), by k mod 4.
[[gnu::always_inline]] inline Floats8 sinFloats8 (const Floats8& x) noexcept
{
    const Floats8 shifted = x * 0.636619772f + roundingShiftFloat;
    const Floats8 k = shifted - roundingShiftFloat;
    const Floats8 r = ((x - k * 1.5703125f) - k * 4.83751296997e-4f) - k * 7.54978995489e-8f;
    const Floats8 r2 = r * r;
    Floats8 s = r2 * (1.0f / 362880.0f) - 1.0f / 5040.0f;
    s = s * r2 + 1.0f / 120.0f;
    s = s * r2 - 1.0f / 6.0f;
    s = r + (r * r2) * s;
    Floats8 c = r2 * (1.0f / 40320.0f) - 1.0f / 720.0f;
    c = c * r2 + 1.0f / 24.0f;
    c = c * r2 - 0.5f;
    c = 1.0f + r2 * c;
    const Ints8 quadrant = (Ints8) shifted;          // k in the low bits
    const Floats8 v = (quadrant & 1) != 0 ? c : s;   // sin of an odd quadrant is a cosine
    return (Floats8) ((Ints8) v ^ ((quadrant & 2) << 30));   // quadrants 2 and 3 are negative
}

// tanh x on |x| with the sign put back: below 1/4 from its series (up to x^13), above
// 1 - 2 / (e^2|x| + 1) with |x| held at 9.5 (where tanh is 1 in float), e^y = 2^k e^g
// with |g| <= ln(2)/2 (ln 2 in two parts) and e^g from its series up to g^7. A value
// that is not a number passes through.
[[gnu::always_inline]] inline Floats8 tanhFloats8 (const Floats8& x) noexcept
{
    const Ints8 sign = (Ints8) x & (Ints8 {} + (std::int32_t) 0x80000000u);
    const Floats8 a = (Floats8) ((Ints8) x ^ sign);

    const Floats8 a2 = a * a;
    Floats8 p = a2 * (21844.0f / 6081075.0f) - 1382.0f / 155925.0f;
    p = p * a2 + 62.0f / 2835.0f;
    p = p * a2 - 17.0f / 315.0f;
    p = p * a2 + 2.0f / 15.0f;
    p = p * a2 - 1.0f / 3.0f;
    const Floats8 small = a + (a * a2) * p;

    const Floats8 held = a < Floats8 {} + 9.5f ? a : Floats8 {} + 9.5f;
    const Floats8 y = held + held;
    const Floats8 shifted = y * 1.44269504f + roundingShiftFloat;
    const Floats8 k = shifted - roundingShiftFloat;
    const Floats8 g = (y - k * 0.693145751953125f) - k * 1.42860676533e-6f;
    Floats8 e = g * (1.0f / 5040.0f) + 1.0f / 720.0f;
    e = e * g + 1.0f / 120.0f;
    e = e * g + 1.0f / 24.0f;
    e = e * g + 1.0f / 6.0f;
    e = e * g + 0.5f;
    e = e * g + 1.0f;
    e = e * g + 1.0f;
    const Ints8 whole = (Ints8) shifted - (Ints8) (Floats8 {} + roundingShiftFloat);
    e = e * (Floats8) ((whole + 127) << 23);
    const Floats8 large = 1.0f - 2.0f / (e + 1.0f);

    const Floats8 r = (Floats8) ((Ints8) (a < Floats8 {} + 0.25f ? small : large) | sign);
    return x == x ? r : x;
}
} // namespace vocaldsp::vecmath
