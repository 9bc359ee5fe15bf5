#pragma once
// A biquad copied out of a GuardedBiquad for a block, for the loops that run one
// over many samples: the states live in registers, not in the shared record.
#include <immintrin.h>

#include "dsp/VocalReverb.h"

namespace vocaldsp
{
// The same arithmetic as GuardedBiquad::step, so the outputs are the same to the bit.
// The output is kept unless it is 1e-8 or less in magnitude; that test is a mask rather
// than a branch (the sign of an audio signal is no pattern a branch predictor can
// follow), applied to the feedback products while they are being formed, so that it
// adds little to the recursion from one output to the next, whose length sets the
// speed of the loop.
struct LocalBiquad
{
    float b0, b1, b2, a1, a2, s1, s2;

    explicit LocalBiquad (const GuardedBiquad& f) noexcept
        : b0 (f.b0), b1 (f.b1), b2 (f.b2), a1 (f.a1), a2 (f.a2), s1 (f.s1), s2 (f.s2) {}

    [[gnu::always_inline]] float step (float x) noexcept
    {
        const __m128 y = _mm_set_ss (b0 * x + s1);
        const __m128 magnitude = _mm_andnot_ps (_mm_set_ss (-0.0f), y);
        const __m128 kept = _mm_cmpnle_ss (magnitude, _mm_set_ss (1.0e-8f));   // true for NaN too, as in step
        const float feedback1 = _mm_cvtss_f32 (_mm_and_ps (_mm_mul_ss (_mm_set_ss (a1), y), kept));
        const float feedback2 = _mm_cvtss_f32 (_mm_and_ps (_mm_mul_ss (_mm_set_ss (a2), y), kept));
        s1 = (b1 * x - feedback1) + s2;
        s2 = b2 * x - feedback2;
        return _mm_cvtss_f32 (_mm_and_ps (y, kept));
    }

    void storeStates (GuardedBiquad& f) const noexcept
    {
        f.s1 = s1;
        f.s2 = s2;
    }
};
} // namespace vocaldsp
