/*
 * Levels stereo music by measuring its loudness and gliding a gain toward the target. Each call
 * measures the untouched input first and then scales it in place, so the gain never feeds back
 * into the measurement. Full blocks update a running average of power, which sets the wanted gain;
 * the glide follows it sample by sample across calls. The filters and block length come from
 * prepare, which must run before the first block.
 */
#include "dsp/SongLeveller.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void SongLeveller::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    for (auto& f : filters)
        f.design (rate);
    blockLength = std::max (1, (int) std::lround (0.1 * rate));
    // Per-sample factor with a 1.5 s time constant: after that time about 37% of the distance to
    // the wanted gain is left.
    gainSmoothing = (float) std::exp (-1.0 / (1.5 * rate));
    clear();
}

void SongLeveller::clear() noexcept
{
    for (auto& f : filters)
        f.clear();
    blockSum = 0.0;
    blockCount = 0;
    hasMeasurement = false;
    smoothedPower = 0.0;
    adaptSeconds = 0.0f;
    silentSeconds = 0.0f;
    targetGainDb = 0.0f;
    gainDb = 0.0f;
    gainDbPublished.store (0.0f, relaxed);
    linearGain = 1.0f;
    loudness.store (-100.0f, relaxed);
}

bool SongLeveller::altersMusic() const noexcept
{
    return enabled || std::abs (gainDb) > 0.005f;
}

void SongLeveller::process (float* left, float* right, int numSamples, const Settings& settings) noexcept
{
    enabled = settings.on;
    targetLufs = settings.targetLufs;

    // Off and back at 0 dB: nothing to do; what was measured goes.
    if (! enabled && std::abs (gainDb) <= 0.005f)
    {
        // Clears only when something is left over, so further blocks while off cost next to
        // nothing.
        if (gainDb != 0.0f || hasMeasurement)
            clear();
        return;
    }

    // The wanted gain is kept, so the level holds until a new block has been measured instead of
    // dropping to 0 dB.
    if (resetRequest.exchange (false))
    {
        hasMeasurement = false;
        smoothedPower = 0.0;
        adaptSeconds = 0.0f;
    }

    if (enabled)
        measure (left, right, numSamples);

    const float wanted = enabled ? targetGainDb : 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        gainDb = wanted + (gainDb - wanted) * gainSmoothing;
        // The glide advances on each sample, but the costly pow runs on every sixteenth.
        if ((i & 15) == 0)
            linearGain = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
        left[i] *= linearGain;
        right[i] *= linearGain;
    }
    gainDbPublished.store (gainDb, relaxed);
}

// Adds the samples to the current block; each full block updates the song's average
// and the gain it wants.
void SongLeveller::measure (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double yL = filters[0].run (left[i]);
        const double yR = filters[1].run (right[i]);
        blockSum += yL * yL + yR * yR;
        if (++blockCount < blockLength)
            continue;

        const double p = blockSum / blockCount;
        blockSum = 0.0;
        blockCount = 0;
        // The tiny offset keeps the argument above zero in digital silence.
        double L = audiopath::lufsOf (p + 1.0e-20);

        if (L < -50.0)
        {
            silentSeconds += 0.1f;
            if (silentSeconds >= 1.5f && hasMeasurement)
            {
                hasMeasurement = false;
                smoothedPower = 0.0;
                adaptSeconds = 0.0f;
            }
            // Quiet blocks leave the average and the wanted gain alone, so a pause does not pull
            // the gain up.
            continue;
        }

        silentSeconds = 0.0f;
        if (! hasMeasurement)
        {
            adaptSeconds += 0.1f;
            smoothedPower = p;
            hasMeasurement = true;
        }
        else
        {
            const double average = audiopath::lufsOf (smoothedPower + 1.0e-20);
            if (L < average - 10.0)
                continue;   // far below the song's level: not counted
            adaptSeconds += 0.1f;
            // The averaging time grows with the music counted: 0.9 s at the second block, reaching
            // the 30 s cap after about 12 s. Early blocks thus settle the gain quickly and later
            // ones barely move it.
            const double tau = 2.5 * adaptSeconds + 0.4;
            const double a = 1.0 - std::exp (-0.1 / std::min (30.0, tau));
            smoothedPower += (p - smoothedPower) * a;
            L = audiopath::lufsOf (smoothedPower + 1.0e-20);
        }
        loudness.store ((float) L, relaxed);
        // With a target of -18, a song at -24 gets +6 dB, while one at -30 would need 12 and is
        // held to 9.
        targetGainDb = std::clamp (targetLufs - (float) L, -12.0f, 9.0f);
    }
}
} // namespace vocaldsp
