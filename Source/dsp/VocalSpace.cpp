/*
 * Ducks the music under the voice in pieces of up to 32 samples: the mean voice power of a piece
 * feeds an envelope, the envelope sets a cut in dB, and the cut becomes the bell's gain before
 * that same piece of music is filtered. The silence counter ties the calls together, deciding
 * whether the bell runs and what altersMusic reports. The cut is published for other threads,
 * while everything else is plain state.
 */
#include "dsp/VocalSpace.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int piece = 32;   // samples measured and filtered with one cut
}

void VocalSpace::prepare (double sampleRate)
{
    const double rate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    eq.prepare (rate);
    eq.bands[0] = { ParametricEq::bell, 2000.0f, 0.0f, 0.7f, true };
    eq.reset();
    // One step covers a piece of 32 samples, so this number must match the constant piece; at
    // 48000 Hz it gives exp(-32/480), about 0.94.
    envelopeCoeff = (float) std::exp (-32.0 / (0.01 * rate));
    releaseCoeff = (float) std::exp (-32.0 / (0.25 * rate));
    holdSamples = (int) (0.2 * rate);
    // Starting with the hold already used up lets process return at once until the stage is
    // switched on.
    silentSamples = holdSamples;
    powerEnvelope = 0.0f;
    cutDb = 0.0f;
    cutPublished.store (0.0f);
}

bool VocalSpace::altersMusic() const noexcept
{
    return enabled || silentSamples < holdSamples;
}

void VocalSpace::process (float* left, float* right, const float* voiceLeft, const float* voiceRight, int numSamples,
                          const Settings& settings) noexcept
{
    enabled = settings.on;
    maxCutDb = settings.maxCutDb;
    if (! enabled && silentSamples >= holdSamples)
        return;

    for (int start = 0; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);

        double sum = 0.0;
        for (int i = start; i < start + m; ++i)
        {
            const double a = voiceLeft[i];
            if (voiceRight != nullptr)
            {
                const double b = voiceRight[i];
                sum += 0.5 * (a * a + b * b);
            }
            else
            {
                sum += a * a;
            }
        }
        const auto p = (float) (sum / std::max (m, 1));
        powerEnvelope = p + (powerEnvelope - p) * envelopeCoeff;

        // With a 3 dB maximum, a voice at -44 dB gives (-44 + 50) / 12 = 0.5, so a 1.5 dB cut; the
        // 1e-12 keeps the logarithm finite in silence.
        const float wanted = enabled
                               ? maxCutDb * std::clamp ((10.0f * std::log10 (powerEnvelope + 1.0e-12f) + 50.0f) / 12.0f, 0.0f, 1.0f)
                               : 0.0f;
        cutDb = wanted >= cutDb ? wanted : wanted + (cutDb - wanted) * releaseCoeff;
        // The release only approaches zero, so the snap lets the hold start counting.
        if (cutDb < 0.001f)
            cutDb = 0.0f;
        silentSamples = cutDb > 0.0f ? 0 : std::min (silentSamples + m, holdSamples);

        auto& band = eq.bands[0];
        if (silentSamples < holdSamples)
        {
            band = { ParametricEq::bell, 2000.0f, -cutDb, 0.7f, true };
            eq.process (left + start, right + start, m);
            cutPublished.store (cutDb, relaxed);
        }
        else
        {
            band.gainDb = 0.0f;
            eq.reset();
            cutPublished.store (0.0f, relaxed);
            // While switched on, the loop must go on measuring, since a later piece may bring the
            // voice back.
            if (! enabled)
                break;
        }
    }
}
} // namespace vocaldsp
