#include "Limiter.h"
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace vocaldsp
{
namespace
{
// Smallest of 1 and the n values at p. The minimum does not depend on the order
// in which values are compared (targets are never NaN), so it runs four at a time.
inline float smallestTarget (const float* p, int n) noexcept
{
    int k = 0;
    float m = 1.0f;
#if defined(__SSE2__)
    __m128 m0 = _mm_set1_ps (1.0f), m1 = m0;
    for (; k + 8 <= n; k += 8)
    {
        m0 = _mm_min_ps (m0, _mm_loadu_ps (p + k));
        m1 = _mm_min_ps (m1, _mm_loadu_ps (p + k + 4));
    }
    for (; k + 4 <= n; k += 4)
        m0 = _mm_min_ps (m0, _mm_loadu_ps (p + k));
    m0 = _mm_min_ps (m0, m1);
    m0 = _mm_min_ps (m0, _mm_movehl_ps (m0, m0));
    m0 = _mm_min_ss (m0, _mm_shuffle_ps (m0, m0, 1));
    m = _mm_cvtss_f32 (m0);
#endif
    for (; k < n; ++k)
        m = p[k] < m ? p[k] : m;
    return m;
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
    lowTargets = 0;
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
    const float release = releaseCoeff;
    const int ringLength = n + 1;
    float* const targets = targetRing.data();
    float* const averages = averageRing.data();
    float* const delayedL = delayLeft.data();
    float* const delayedR = delayRight.data();
    int w = writeIndex;
    float smallestApplied = 1.0f;
    // The follower, the running sum and the count run in locals, written back after
    // the loop, so that no sample waits for the stores of the one before.
    float follower = gain;
    double sum = averageSum;
    int low = lowTargets;

    // Each piece runs in two passes: first the gains, sample by sample (the follower
    // and the running sum are recursions), taking the delayed samples out of the rings
    // as they go; then the outputs, which depend on nothing of each other and run
    // several at a time. Each sample gets the arithmetic of one loop.
    constexpr int piece = 64;
    double sums[piece];
    float outL[piece], outR[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);
        float* const pieceLeft = left + start;
        float* const pieceRight = right != nullptr ? right + start : nullptr;
        for (int j = 0; j < m; ++j)
        {
            const float l = pieceLeft[j];
            const float r = pieceRight != nullptr ? pieceRight[j] : l;

            const float peak = std::max (std::abs (l), std::abs (r));
            const float target = peak > c ? c / peak : 1.0f;

            // held = the smallest of this sample's target and the n before it, i.e. of
            // the ring once the oldest entry (at w) is replaced. One scan of the ring
            // as it stands suffices unless the leaving entry was its only minimum below 1.
            // While no target in the ring is below 1 (nothing to limit lately), held is 1
            // without a scan.
            const float leaving = targets[w];
            low += (target < 1.0f ? 1 : 0) - (leaving < 1.0f ? 1 : 0);
            float held = 1.0f;
            if (low > 0)
            {
                const float smallest = smallestTarget (targets, ringLength);
                targets[w] = target;
                if (leaving > smallest || smallest == 1.0f)
                    held = target < smallest ? target : smallest;
                else
                    held = smallestTarget (targets, ringLength);
            }
            else
            {
                targets[w] = target;
            }

            if (follower > held)
                follower = held;
            else
                follower = follower + (held - follower) * release;

            // The average's slot follows the shared index modulo n: slot 0 is written
            // twice per cycle, so every entry is at most n samples old.
            const int slot = w == n ? 0 : w;
            sum = sum + ((double) follower - (double) averages[slot]);
            averages[slot] = follower;
            sums[j] = sum;

            delayedL[w] = l;
            delayedR[w] = r;

            if (++w == ringLength)
                w = 0;

            outL[j] = delayedL[w];
            outR[j] = delayedR[w];
        }

        const double count = (double) n;
        for (int j = 0; j < m; ++j)
        {
            const float applied = (float) (sums[j] / count);
            pieceLeft[j] = limitTo (outL[j] * applied, c);
            smallestApplied = std::min (smallestApplied, applied);
        }
        if (pieceRight != nullptr)
            for (int j = 0; j < m; ++j)
                pieceRight[j] = limitTo (outR[j] * (float) (sums[j] / count), c);
    }

    writeIndex = w;
    gain = follower;
    averageSum = sum;
    lowTargets = low;
    reductionDb = smallestApplied > 0.0f ? std::min (60.0f, -20.0f * std::log10 (smallestApplied)) : 60.0f;
}
} // namespace vocaldsp
