#pragma once
// A biquad copied out of a BiquadRecord for a block, for the loops that run one
// over many samples: the states live in registers, not in the shared record.
#include "dsp/VocalReverb.h"

namespace vocaldsp
{
// Steps as BiquadRecord::step does, so the outputs are the same to the bit.
struct LocalBiquad
{
    float b0, b1, b2, a1, a2, s1, s2;

    explicit LocalBiquad (const BiquadRecord& f) noexcept
        : b0 (f.b0), b1 (f.b1), b2 (f.b2), a1 (f.a1), a2 (f.a2), s1 (f.s1), s2 (f.s2) {}

    [[gnu::always_inline]] float step (float x) noexcept { return biquadStep (*this, x); }

    void storeStates (BiquadRecord& f) const noexcept
    {
        f.s1 = s1;
        f.s2 = s2;
    }
};
} // namespace vocaldsp
