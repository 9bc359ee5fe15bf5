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

// to[j] = limitTo (from[j] * gains[j], c) for n samples, four at a time where SSE2
// is there (the same choices, made by masks).
inline void limitRun (const float* from, const float* gains, float c, float* to, int n) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 high = _mm_set1_ps (c), low = _mm_set1_ps (-c);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (from + j), _mm_loadu_ps (gains + j));
        const __m128 above = _mm_cmpgt_ps (v, high), below = _mm_cmplt_ps (v, low);
        __m128 r = _mm_or_ps (_mm_and_ps (above, high), _mm_andnot_ps (above, v));
        r = _mm_or_ps (_mm_and_ps (below, low), _mm_andnot_ps (below, r));
        _mm_storeu_ps (to + j, _mm_and_ps (r, _mm_cmpeq_ps (v, v)));   // NaN: 0
    }
#endif
    for (; j < n; ++j)
        to[j] = limitTo (from[j] * gains[j], c);
}

// True when some sample of the n at p lies above c in magnitude (a NaN does not).
inline bool anyAbove (const float* p, float c, int n) noexcept
{
    int j = 0;
    bool above = false;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), limit = _mm_set1_ps (c);
    __m128 found = _mm_setzero_ps();
    for (; j + 4 <= n; j += 4)
        found = _mm_or_ps (found, _mm_cmpgt_ps (_mm_and_ps (_mm_loadu_ps (p + j), magnitude), limit));
    above = _mm_movemask_ps (found) != 0;
#endif
    for (; j < n; ++j)
        above = above || std::abs (p[j]) > c;
    return above;
}

// One piece of samples through the delay of a ring of `length` entries whose write
// position is w, as the sample loop does it (write at w, step on, read at the new
// position): what comes out is the input of length - 1 samples before. Returns the
// new write position.
inline int delayRun (float* ring, int length, int w, const float* in, float* out, int m) noexcept
{
    const int delay = length - 1;
    // Outputs older than the piece come out of the ring (from w + 1 on, wrapping),
    // the others from the piece.
    const int fromRing = std::min (m, delay);
    const int start = w + 1 == length ? 0 : w + 1;
    const int first = std::min (fromRing, length - start);
    std::copy (ring + start, ring + start + first, out);
    std::copy (ring, ring + (fromRing - first), out + first);
    std::copy (in, in + (m - fromRing), out + fromRing);
    // The ring keeps the newest `length` inputs at the places the loop writes them.
    const int firstKept = std::max (0, m - length);
    const int at = (w + firstKept) % length;
    const int kept = m - firstKept;
    const int beforeEnd = std::min (kept, length - at);
    std::copy (in + firstKept, in + firstKept + beforeEnd, ring + at);
    std::copy (in + firstKept + beforeEnd, in + m, ring);
    return (w + m) % length;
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
    steadySamples = lookahead + 1;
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
    int steady = steadySamples;

    // Each piece runs in two passes: first the gains, sample by sample (the follower
    // and the running sum are recursions), taking the delayed samples out of the rings
    // as they go; then the outputs, which depend on nothing of each other and run
    // several at a time. Each sample gets the arithmetic of one loop.
    constexpr int piece = 64;
    double sums[piece];
    float outL[piece], outR[piece], gains[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);
        float* const pieceLeft = left + start;
        float* const pieceRight = right != nullptr ? right + start : nullptr;

        // At rest the state stands still: no target in the ring is below 1, the
        // follower has kept its value for more than a ring's length (so every average
        // slot holds it) and its release toward 1 no longer moves it (at 1, or a float
        // step below, where the step rounds away). A piece without a sample above the
        // ceiling then writes targets of 1 where 1 was, keeps the follower, adds exactly
        // 0 to the sum at every sample and applies the same gain throughout: only the
        // delay runs. The test of the piece is cautious (a sample whose left value is
        // not a number would not count): a piece it turns away takes the sample loop.
        if (low == 0 && steady >= ringLength && follower + (1.0f - follower) * release == follower
            && ! anyAbove (pieceLeft, c, m) && ! (pieceRight != nullptr && anyAbove (pieceRight, c, m)))
        {
            const int next = delayRun (delayedL, ringLength, w, pieceLeft, outL, m);
            delayRun (delayedR, ringLength, w, pieceRight != nullptr ? pieceRight : pieceLeft, outR, m);
            w = next;
            const float applied = (float) (sum / (double) n);
            std::fill (gains, gains + m, applied);
            limitRun (outL, gains, c, pieceLeft, m);
            if (pieceRight != nullptr)
                limitRun (outR, gains, c, pieceRight, m);
            smallestApplied = std::min (smallestApplied, applied);
            continue;
        }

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

            const float before = follower;
            if (follower > held)
                follower = held;
            else
                follower = follower + (held - follower) * release;
            steady = follower == before ? std::min (steady + 1, ringLength) : 0;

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
            gains[j] = (float) (sums[j] / count);
            smallestApplied = std::min (smallestApplied, gains[j]);
        }
        limitRun (outL, gains, c, pieceLeft, m);
        if (pieceRight != nullptr)
            limitRun (outR, gains, c, pieceRight, m);
    }

    writeIndex = w;
    gain = follower;
    averageSum = sum;
    lowTargets = low;
    steadySamples = steady;
    reductionDb = smallestApplied > 0.0f ? std::min (60.0f, -20.0f * std::log10 (smallestApplied)) : 60.0f;
}
} // namespace vocaldsp
