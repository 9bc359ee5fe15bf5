/*
 * Turns two analogue filter prototypes into biquad coefficients by the bilinear transform, the
 * tangent placing each corner exactly at its frequency for the given rate.
 */
#include "dsp/KWeighting.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace audiopath
{
void KWeighting::design (double sampleRate) noexcept
{
    const double pi = juce::MathConstants<double>::pi;

    // Stage 1: high shelf.
    {
        const double f0 = 1681.974450955533;
        const double gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        // The rate must exceed 3364 Hz, twice f0, or the tangent is no longer positive and finite.
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    // Stage 2: high-pass.
    {
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        // Left undivided by a0, as in the standard, so the gain near Nyquist is a0, about 1.005 at
        // 48 kHz.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
    clear();
}
} // namespace audiopath
