#pragma once
// A trapezoidal (zero-delay-feedback) state-variable filter with Butterworth damping
// (k = sqrt 2), one sample at a time: low-pass, band-pass and high-pass outputs.
#include <cmath>

namespace vocaldsp
{
struct StateVariableFilter
{
    float g = 0.0f, k = 1.4142135f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    void design (double cutoffHz, double sampleRate) noexcept
    {
        g = (float) std::tan (3.14159265358979323846 * cutoffHz / sampleRate);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void clear() noexcept { s1 = s2 = 0.0f; }

    // One sample; returns the low-pass output and gives the band-pass one.
    float run (float x, float& band) noexcept
    {
        const float d = x - s2;
        band = a1 * s1 + a2 * d;
        const float low = s2 + a2 * s1 + a3 * d;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        return low;
    }
    float lowPass (float x) noexcept { float band; return run (x, band); }
    float highPass (float x) noexcept { float band; const float low = run (x, band); return x - k * band - low; }
};
} // namespace vocaldsp
