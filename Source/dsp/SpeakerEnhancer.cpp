#include "dsp/SpeakerEnhancer.h"

#include <cmath>

namespace vocaldsp
{
void SpeakerEnhancer::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    lowSplit.design (120.0, rate);
    dcBlock.design (90.0, rate);
    harmonicSmoother.design (500.0, rate);
    smoothing = (float) std::exp (-1.0 / (0.05 * rate));
    lowSplit.clear();
    dcBlock.clear();
    harmonicSmoother.clear();
    bassNow = 0.0f;
    widthNow = 1.0f;
}

bool SpeakerEnhancer::altersMusic() const noexcept
{
    return (enabled && (bass > 0.0f || width != 1.0f)) || bassNow != 0.0f || widthNow != 1.0f;
}

void SpeakerEnhancer::process (float* left, float* right, int numSamples, const Settings& settings) noexcept
{
    enabled = settings.on;
    bass = settings.bass;
    width = settings.width;
    const float wantedBass = enabled ? bass : 0.0f;
    const float wantedWidth = enabled ? width : 1.0f;

    if (bassNow == 0.0f && widthNow == 1.0f && wantedBass == 0.0f && wantedWidth == 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        bassNow = wantedBass + (bassNow - wantedBass) * smoothing;
        widthNow = wantedWidth + (widthNow - wantedWidth) * smoothing;
        const float mid = 0.5f * (left[i] + right[i]);
        const float side = 0.5f * (left[i] - right[i]);

        // Full-wave rectified bass makes its harmonics, which small speakers can play.
        float bassOut = 0.0f;
        if (bassNow > 1.0e-5f || wantedBass > 0.0f)
        {
            const float low = lowSplit.lowPass (mid);
            const float h = dcBlock.highPass (std::abs (low));
            const float b = harmonicSmoother.lowPass (h);
            bassOut = 1.4f * bassNow * b;
        }
        left[i] = mid + bassOut + widthNow * side;
        right[i] = mid + bassOut - widthNow * side;
    }

    // A glide that has come within a hair of its rest ends there. Near 1 a float glide
    // stalls: once (widthNow - 1) is below about 1250 steps of a float at 1, each step
    // toward 1 is less than half a step and rounds back, so the width would rest at
    // 1 +- 1.5e-4 for good. The snap is wider than that stall (a change of a thousandth
    // of the side signal, inaudible).
    if (wantedBass == 0.0f && bassNow < 1.0e-5f)
        bassNow = 0.0f;
    if (wantedWidth == 1.0f && std::abs (widthNow - 1.0f) < 1.0e-3f)
        widthNow = 1.0f;
}
} // namespace vocaldsp
