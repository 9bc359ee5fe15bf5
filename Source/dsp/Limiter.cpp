#include "Limiter.h"
#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
// Smallest of 1 and the n values at p. Four running minima let the compiler
// keep several comparisons in flight; the minimum does not depend on the order.
inline float smallestTarget (const float* p, int n) noexcept
{
    float m0 = 1.0f, m1 = 1.0f, m2 = 1.0f, m3 = 1.0f;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        m0 = p[k] < m0 ? p[k] : m0;
        m1 = p[k + 1] < m1 ? p[k + 1] : m1;
        m2 = p[k + 2] < m2 ? p[k + 2] : m2;
        m3 = p[k + 3] < m3 ? p[k + 3] : m3;
    }
    for (; k < n; ++k)
        m0 = p[k] < m0 ? p[k] : m0;
    return std::min (std::min (m0, m1), std::min (m2, m3));
}

// Limits v to -c..c. A sample that is not a number (an infinite or NaN input)
// leaves as silence rather than reaching the device.
inline float limitTo (float v, float c) noexcept
{
    if (v > c)
        return c;
    if (v < -c)
        return -c;
    return v == v ? v : 0.0f;
}
} // namespace

void Limiter::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 8000.0) ? newSampleRate : 48000.0;

    lookahead = (int) std::lround (0.001 * sampleRate);
    if (lookahead < 5)
        lookahead = 4;

    delayLeft.assign ((size_t) lookahead + 1, 0.0f);
    delayRight.assign ((size_t) lookahead + 1, 0.0f);
    targetRing.assign ((size_t) lookahead + 1, 1.0f);
    averageRing.assign ((size_t) lookahead, 1.0f);

    // 80 ms release, formed in single precision.
    releaseCoeff = 1.0f - std::exp (-1.0f / ((float) sampleRate * (80.0f * 0.001f)));

    reset();
}

void Limiter::reset() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    std::fill (targetRing.begin(), targetRing.end(), 1.0f);
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageSum = (double) lookahead;
    writeIndex = 0;
    gain = 1.0f;
    reductionDb = 0.0f;
}

void Limiter::process (float* left, float* right, int numSamples) noexcept
{
    const int n = lookahead;
    if (left == nullptr || numSamples <= 0 || (int) averageRing.size() != n || (int) targetRing.size() != n + 1)
    {
        reductionDb = 0.0f;   // nothing to limit, or not prepared yet
        return;
    }

    // A ceiling that is not positive silences the output.
    const float c = ceiling > 0.0f ? ceiling : 0.0f;
    const int ringLength = n + 1;
    float* const targets = targetRing.data();
    float* const averages = averageRing.data();
    float* const delayedL = delayLeft.data();
    float* const delayedR = delayRight.data();
    int w = writeIndex;
    float smallestApplied = 1.0f;

    for (int j = 0; j < numSamples; ++j)
    {
        const float l = left[j];
        const float r = right != nullptr ? right[j] : l;

        const float peak = std::max (std::abs (l), std::abs (r));
        targets[w] = peak > c ? c / peak : 1.0f;

        // The ring holds exactly the targets of this sample and the n before it.
        const float held = smallestTarget (targets, ringLength);

        if (gain > held)
            gain = held;
        else
            gain = gain + (held - gain) * releaseCoeff;

        // The average's slot follows the shared index modulo n: slot 0 is written
        // twice per cycle, so every entry is at most n samples old.
        const int slot = w % n;
        averageSum = averageSum + ((double) gain - (double) averages[slot]);
        averages[slot] = gain;
        const float applied = (float) (averageSum / n);

        delayedL[w] = l;
        delayedR[w] = r;

        if (++w == ringLength)
            w = 0;

        left[j] = limitTo (delayedL[w] * applied, c);
        if (right != nullptr)
            right[j] = limitTo (delayedR[w] * applied, c);

        smallestApplied = std::min (smallestApplied, applied);
    }

    writeIndex = w;
    reductionDb = smallestApplied > 0.0f ? std::min (60.0f, -20.0f * std::log10 (smallestApplied)) : 60.0f;
}
} // namespace vocaldsp
