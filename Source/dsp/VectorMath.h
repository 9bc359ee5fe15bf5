#pragma once
// sin and tanh of four doubles at a time (GCC vector extensions: one AVX register, or
// two SSE ones in a baseline build), for the voice effect's shaper, which needs a
// float result of each for every sample. Both are worked out in double to within a
// few double steps of the true value, so that the float they are rounded to is the
// nearest float to the true value (what the library's float functions give to within
// a float step), with no branch and no library call in the loop.
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "dsp/SimdClones.h"

namespace vocaldsp::vecmath
{
typedef double Doubles4 __attribute__ ((vector_size (32)));
typedef std::int64_t Longs4 __attribute__ ((vector_size (32)));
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

[[gnu::always_inline]] inline Doubles4 load4 (const double* p) noexcept
{
    Doubles4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline Doubles4 widen4 (const float* p) noexcept
{
    Floats4 v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector (v, Doubles4);
}

// Rounds to float and stores four values.
[[gnu::always_inline]] inline void narrow4 (float* p, const Doubles4& v) noexcept
{
    const Floats4 f = __builtin_convertvector (v, Floats4);
    std::memcpy (p, &f, sizeof (f));
}

// Four copies of v (v + 0: a -0 comes out as +0).
[[gnu::always_inline]] inline Doubles4 splat4 (double v) noexcept
{
    return Doubles4 {} + v;
}

// 1.5 * 2^52: added to a double of magnitude below 2^51 it rounds it to an integer,
// which then stands in the low bits of the sum.
constexpr double roundingShift = 6755399441055744.0;

// sin x for |x| below about 1e9 (the voice effect's phases lie in 0..2 pi): x = k pi/2
// + r with |r| <= pi/4 (pi/2 in two parts, the first with 33 bits, so k pi/2 is exact
// in its product), then sin r or cos r from their Taylor series (up to r^15 and r^16,
// series error below 5e-17), by k mod 4.
[[gnu::always_inline]] inline Doubles4 sin4 (const Doubles4& x) noexcept
{
    const Doubles4 shifted = x * 0.63661977236758134308 + roundingShift;
    const Doubles4 k = shifted - roundingShift;
    const Doubles4 r = (x - k * 1.57079632673412561417) - k * 6.07710050650619224932e-11;
    const Doubles4 r2 = r * r;

    Doubles4 s = r2 * (-1.0 / 1307674368000.0) + 1.0 / 6227020800.0;
    s = s * r2 - 1.0 / 39916800.0;
    s = s * r2 + 1.0 / 362880.0;
    s = s * r2 - 1.0 / 5040.0;
    s = s * r2 + 1.0 / 120.0;
    s = s * r2 - 1.0 / 6.0;
    s = r + (r * r2) * s;

    Doubles4 c = r2 * (1.0 / 20922789888000.0) - 1.0 / 87178291200.0;
    c = c * r2 + 1.0 / 479001600.0;
    c = c * r2 - 1.0 / 3628800.0;
    c = c * r2 + 1.0 / 40320.0;
    c = c * r2 - 1.0 / 720.0;
    c = c * r2 + 1.0 / 24.0;
    c = c * r2 - 0.5;
    c = 1.0 + r2 * c;

    const Longs4 quadrant = (Longs4) shifted;   // k in the low bits
    const Longs4 odd = (quadrant & 1) != 0;      // sin of an odd quadrant is a cosine
    const Doubles4 v = odd ? c : s;
    const Longs4 negate = (quadrant & 2) << 62;  // quadrants 2 and 3 are negative
    return (Doubles4) ((Longs4) v ^ negate);
}

// e^x for 0 <= x <= 700: x = k ln 2 + g with |g| <= ln(2)/2 (ln 2 in two parts, the
// first with 32 bits), e^g from its Taylor series up to g^13 (series error below
// 1e-17), times 2^k built in the exponent bits.
[[gnu::always_inline]] inline Doubles4 expOfNonNegative4 (const Doubles4& x) noexcept
{
    const Doubles4 shifted = x * 1.44269504088896340736 + roundingShift;
    const Doubles4 k = shifted - roundingShift;
    const Doubles4 g = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    Doubles4 p = g * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
    p = p * g + 1.0 / 39916800.0;
    p = p * g + 1.0 / 3628800.0;
    p = p * g + 1.0 / 362880.0;
    p = p * g + 1.0 / 40320.0;
    p = p * g + 1.0 / 5040.0;
    p = p * g + 1.0 / 720.0;
    p = p * g + 1.0 / 120.0;
    p = p * g + 1.0 / 24.0;
    p = p * g + 1.0 / 6.0;
    p = p * g + 0.5;
    p = p * g + 1.0;
    p = p * g + 1.0;
    const Longs4 whole = (Longs4) shifted - (Longs4) splat4 (roundingShift);
    const Doubles4 scale = (Doubles4) ((whole + 1023) << 52);
    return p * scale;
}

// tanh x, worked out on |x| with the sign put back: below 1/8 from its series (up to
// x^13, error below 1e-16 of the value); above, 1 - 2 / (e^2|x| + 1) with |x| held at
// 20 (where tanh is 1 to double precision). A value that is not a number passes through.
[[gnu::always_inline]] inline Doubles4 tanh4 (const Doubles4& x) noexcept
{
    const Longs4 signBit = Longs4 {} + (std::int64_t) (std::uint64_t { 1 } << 63);
    const Longs4 sign = (Longs4) x & signBit;
    const Doubles4 a = (Doubles4) ((Longs4) x ^ sign);

    // The series on |x|, the sign put back afterwards, so that -0 stays -0.
    const Doubles4 a2 = a * a;
    Doubles4 p = a2 * (21844.0 / 6081075.0) - 1382.0 / 155925.0;
    p = p * a2 + 62.0 / 2835.0;
    p = p * a2 - 17.0 / 315.0;
    p = p * a2 + 2.0 / 15.0;
    p = p * a2 - 1.0 / 3.0;
    const Doubles4 small = a + (a * a2) * p;

    const Doubles4 held = a < splat4 (20.0) ? a : splat4 (20.0);
    const Doubles4 large = 1.0 - 2.0 / (expOfNonNegative4 (held + held) + 1.0);

    const Doubles4 r = (Doubles4) ((Longs4) (a < splat4 (0.125) ? small : large) | sign);
    return x == x ? r : x;
}
// The same two in float on eight lanes, for a shaper whose result is a float and may
// be a few float steps from the nearest one (about 1e-7 of full scale), for a fraction
// of the double versions' work.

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
