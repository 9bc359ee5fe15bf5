#include "dsp/PsolaShifter.h"
#include "core/CpuFeatures.h"
#include "dsp/PsolaShifterRun.h"
#include "dsp/LagCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "dsp/SimdClones.h"

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// count samples of a ring of floats from position start on, widened to double: at most
// two spans that do not wrap (count never exceeds the ring), each copied in one loop that
// runs on several samples at once.
inline __attribute__ ((always_inline)) void widenFromRing (const float* __restrict ring, int64_t mask, int64_t start,
                                                          int count, double* __restrict to) noexcept
{
    const auto first = (int64_t) (start & mask);
    const int before = (int) std::min<int64_t> (count, mask + 1 - first);
    const float* const from = ring + first;
    for (int i = 0; i < before; ++i)
        to[i] = (double) from[i];
    for (int i = before; i < count; ++i)
        to[i] = (double) ring[i - before];
}

// The taps of one grain read with formant 1, so that every tap shares the fraction t:
// in points at the input sample under the first tap, out and ws at its output slots;
// the window runs forward (step +1) or backward (step -1) from win.
ZORVA_SIMD_CLONES
void grainTaps (const float* __restrict in, float* __restrict out, float* __restrict ws,
                const float* __restrict win, int step, int count, float t) noexcept
{
    if (t == 0.0f)
    {
        if (step > 0)
            for (int j = 0; j < count; ++j)
            {
                out[j] += in[j] * win[j];
                ws[j] += win[j];
            }
        else
            for (int j = 0; j < count; ++j)
            {
                out[j] += in[j] * win[-j];
                ws[j] += win[-j];
            }
        return;
    }

    const float half = 0.5f * t;
    auto tap = [t, half] (const float* y) noexcept
    {
        const float ym1 = y[-1], y0 = y[0], y1 = y[1], y2 = y[2];
        return y0 + half * ((y1 - ym1) + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2)
                                              + t * (3.0f * (y0 - y1) + y2 - ym1)));
    };

    if (step > 0)
        for (int j = 0; j < count; ++j)
        {
            out[j] += tap (in + j) * win[j];
            ws[j] += win[j];
        }
    else
        for (int j = 0; j < count; ++j)
        {
            out[j] += tap (in + j) * win[-j];
            ws[j] += win[-j];
        }
}

// Taps from .. from + count - 1 of a grain read with formant f: tap k reads the input
// ring at inCentre + k f as readInput does (Catmull-Rom) and is weighted by win[j step]
// for j = k - from, into out[j] and ws[j].
ZORVA_SIMD_CLONES
void scaledGrainTapsPlain (const float* __restrict in, int64_t mask, double inCentre, double f, int from, int count,
                      float* __restrict out, float* __restrict ws, const float* __restrict win, int step) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const double position = inCentre + (double) (from + j) * f;
        const double fl = position >= 0.0 ? (double) (int64_t) position : std::floor (position);
        const auto i = (int64_t) fl;
        const auto t = (float) (position - fl);
        const float ym1 = in[(i - 1) & mask], y0 = in[i & mask], y1 = in[(i + 1) & mask], y2 = in[(i + 2) & mask];
        const float curve = y0 + 0.5f * t * ((y1 - ym1) + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2)
                                                               + t * (3.0f * (y0 - y1) + y2 - ym1)));
        const float s = t == 0.0f ? y0 : curve;
        const float w = win[j * step];
        out[j] += s * w;
        ws[j] += w;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(ZORVA_NO_SIMD_CLONES)
// scaledGrainTapsPlain four taps at a time with AVX2, in the same arithmetic: the
// positions in double, their floor by adding and taking away 1.5 * 2^52 (which rounds
// to the nearest integer exactly, positions lying far within 2^51) and stepping down
// where that rounded up, the integer part from the low bits of the same sum, the four
// neighbours gathered from the ring, the curve in float. Window steps other than +1 and
// -1, and the last taps of a range, take the plain loop.
__attribute__ ((target ("avx2")))
void scaledGrainTapsAvx2 (const float* __restrict in, int64_t mask, double inCentre, double f, int from, int count,
                          float* __restrict out, float* __restrict ws, const float* __restrict win, int step) noexcept
{
    int j = 0;
    if (step == 1 || step == -1)
    {
        const __m256d centre = _mm256_set1_pd (inCentre), factor = _mm256_set1_pd (f);
        const __m256d shift = _mm256_set1_pd (6755399441055744.0), one = _mm256_set1_pd (1.0);
        const __m128i ringMask = _mm_set1_epi32 ((int) mask), lanes = _mm_setr_epi32 (0, 1, 2, 3);
        const __m128i lastWhole = _mm_set1_epi32 ((int) mask - 3);   // the last start of four in the ring
        const __m256i lowWords = _mm256_setr_epi32 (0, 2, 4, 6, 0, 0, 0, 0);
        const __m128 half = _mm_set1_ps (0.5f), two = _mm_set1_ps (2.0f), three = _mm_set1_ps (3.0f);
        const __m128 four = _mm_set1_ps (4.0f), five = _mm_set1_ps (5.0f);
        for (; j + 4 <= count; j += 4)
        {
            const __m256d k = _mm256_cvtepi32_pd (_mm_add_epi32 (_mm_set1_epi32 (from + j), lanes));
            const __m256d position = _mm256_add_pd (centre, _mm256_mul_pd (k, factor));
            const __m256d nearest = _mm256_sub_pd (_mm256_add_pd (position, shift), shift);
            const __m256d fl = _mm256_sub_pd (nearest, _mm256_and_pd (_mm256_cmp_pd (nearest, position, _CMP_GT_OQ), one));
            const __m256i bits = _mm256_castpd_si256 (_mm256_add_pd (fl, shift));
            const __m128i i = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (bits, lowWords));
            const __m128 t = _mm256_cvtpd_ps (_mm256_sub_pd (position, fl));
            // Each tap's four neighbours lie side by side in the ring unless they wrap at its
            // end: then one load of four each and a transpose, else gathers.
            const __m128i first = _mm_and_si128 (_mm_sub_epi32 (i, _mm_set1_epi32 (1)), ringMask);
            __m128 ym1, y0, y1, y2;
            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (first, lastWhole))) == 0)
            {
                alignas (16) std::int32_t at[4];
                _mm_store_si128 ((__m128i*) at, first);
                ym1 = _mm_loadu_ps (in + at[0]);
                y0 = _mm_loadu_ps (in + at[1]);
                y1 = _mm_loadu_ps (in + at[2]);
                y2 = _mm_loadu_ps (in + at[3]);
                _MM_TRANSPOSE4_PS (ym1, y0, y1, y2);
            }
            else
            {
                ym1 = _mm_i32gather_ps (in, first, 4);
                y0 = _mm_i32gather_ps (in, _mm_and_si128 (i, ringMask), 4);
                y1 = _mm_i32gather_ps (in, _mm_and_si128 (_mm_add_epi32 (i, _mm_set1_epi32 (1)), ringMask), 4);
                y2 = _mm_i32gather_ps (in, _mm_and_si128 (_mm_add_epi32 (i, _mm_set1_epi32 (2)), ringMask), 4);
            }
            const __m128 curve = y0 + half * t * ((y1 - ym1) + t * ((two * ym1 - five * y0 + four * y1 - y2)
                                                                  + t * (three * (y0 - y1) + y2 - ym1)));
            const __m128 sample = _mm_blendv_ps (curve, y0, _mm_cmpeq_ps (t, _mm_setzero_ps()));
            const __m128 w = step > 0 ? _mm_loadu_ps (win + j)
                                      : _mm_shuffle_ps (_mm_loadu_ps (win - j - 3), _mm_loadu_ps (win - j - 3), _MM_SHUFFLE (0, 1, 2, 3));
            _mm_storeu_ps (out + j, _mm_loadu_ps (out + j) + sample * w);
            _mm_storeu_ps (ws + j, _mm_loadu_ps (ws + j) + w);
        }
    }
    scaledGrainTapsPlain (in, mask, inCentre, f, from + j, count - j, out + j, ws + j, win + j * step, step);
}

void scaledGrainTaps (const float* in, int64_t mask, double inCentre, double f, int from, int count,
                      float* out, float* ws, const float* win, int step) noexcept
{
    if (cpufeatures::avx2())
        scaledGrainTapsAvx2 (in, mask, inCentre, f, from, count, out, ws, win, step);
    else
        scaledGrainTapsPlain (in, mask, inCentre, f, from, count, out, ws, win, step);
}
#else
void scaledGrainTaps (const float* in, int64_t mask, double inCentre, double f, int from, int count,
                      float* out, float* ws, const float* win, int step) noexcept
{
    scaledGrainTapsPlain (in, mask, inCentre, f, from, count, out, ws, win, step);
}
#endif

// The raised-cosine window for tap k of a half of width len.
inline float windowValue (int k, int len) noexcept
{
    return (float) (0.5 * (1.0 + std::cos (pi * (double) k / (double) len)));
}
} // namespace

void PsolaShifter::prepare (double rate)
{
    sampleRate = rate <= 8000.0 ? 48000.0 : rate;
    const double fs = sampleRate;

    grainLength = (int32_t) std::lround (0.015 * fs);
    halfGrain = (grainLength - 1) / 2;

    const auto minimumRing = (int64_t) (0.25 * fs);
    int64_t ringSize = 1;
    while (ringSize < minimumRing)
        ringSize <<= 1;
    ringMask = (int32_t) (ringSize - 1);

    peakDecay = (float) std::exp (-1.0 / (0.05 * fs));
    holdSamples = (int32_t) ((double) holdMs * 0.001 * fs);
    quietLimit = (int32_t) (0.15 * fs);
    mixStep = (float) (1.0 / (0.015 * fs));
    lowpassCoeff = (float) (1.0 - std::exp (-2.0 * pi * 1000.0 / fs));

    input.assign ((size_t) ringSize, 0.0f);
    lowpassed.assign ((size_t) ringSize, 0.0f);
    output.assign ((size_t) ringSize, 0.0f);
    windowSum.assign ((size_t) ringSize, 0.0f);

    // Window halves for every half-width 1..max(halfGrain, 8): entry k of width len
    // is windowValue (k, len), k = 0..len.
    const int widest = std::max<int> (halfGrain, 8);
    windowOffset.assign ((size_t) widest + 1, 0);
    size_t total = 0;
    for (int len = 1; len <= widest; ++len)
    {
        windowOffset[(size_t) len] = (int32_t) total;
        total += (size_t) len + 1;
    }
    windowTable.assign (total, 0.0f);
    for (int len = 1; len <= widest; ++len)
        for (int k = 0; k <= len; ++k)
            windowTable[(size_t) windowOffset[(size_t) len] + (size_t) k] = windowValue (k, len);

    // Refinement scratch for periods up to a quarter of the ring (longer ones, which no
    // owner sends, take the plain loop).
    maxRefineTaps = (int32_t) (ringSize / 4 + 2);
    refineA.assign ((size_t) maxRefineTaps, 0.0);
    refineB.assign ((size_t) (maxRefineTaps + refineLanes), 0.0);
    refineSum.assign ((size_t) refineLanes, 0.0);
    refineEnergy.assign ((size_t) refineLanes, 0.0);

    reset();
}

void PsolaShifter::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (lowpassed.begin(), lowpassed.end(), 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    std::fill (windowSum.begin(), windowSum.end(), 0.0f);

    writePos = startPosition;
    synthPos = startPosition - grainLength;
    lastSource = -1.0;
    lastSpacing = 0.0;
    drift = 0.0;
    dryTarget = 0.0;
    predictedSource = 0.0;
    dryDelay = 0.0;
    peak = 0.0f;
    prevHop = 0;
    hopFraction = 0.0;
    period = 0.0f;
    heldPeriod = 0.0f;
    havePeriod = false;
    holdCounter = 0;
    ratio = 1.0f;
    formant = 1.0f;
    shifting = false;
    shiftCents = 0.0f;
    quietCounter = 0;
    wetMix = dryCrossfade ? 0.0f : 1.0f;
    lowpassState = 0.0f;
    marks.fill (0.0);
    markWrite = 0;
    markCount = 0;
    nextMark = -1.0;
    nextMarkRounded = -1;
    measuredSpacing = 0.0;
    cachedFormant = 1.0f;
    cachedFormantCents = 0.0f;
}

void PsolaShifter::storeMark (double mark) noexcept
{
    marks[(size_t) markWrite] = mark;
    markWrite = (markWrite + 1) & (maxMarks - 1);
    markCount = std::min (markCount, maxMarks - 1) + 1;
}

int PsolaShifter::trackingPeriod (float p) noexcept
{
    if (p != cachedTrackPeriod)
    {
        cachedTrackPeriod = p;
        cachedTrackPi = std::max (16, (int) psola::roundToInt ((double) p));
    }
    return cachedTrackPi;
}

ZORVA_SIMD_CLONES
void PsolaShifter::trackMarks (int64_t w, float p) noexcept
{
    const double P = (double) p;
    const int pi_ = trackingPeriod (p);
    const int q = pi_ / 4;
    const int h = pi_ / 2;
    const int lead = q + h;
    // Periods below 16 samples are tracked as 16 (the predicted next mark included),
    // which also guarantees that every refinement moves forward.
    const double markStep = std::max (P, 16.0);
    const float* lp = lowpassed.data();
    const int64_t mask = ringMask;

    // 1. Fresh search.
    const double newest = markCount > 0 ? marks[(size_t) ((markWrite - 1) & (maxMarks - 1))] : 0.0;
    if (markCount == 0 || newest < (double) (w - 3 * (int64_t) pi_))
    {
        const int64_t from = w - lead - pi_;
        const int64_t to = w - lead;
        int64_t best = from;
        float bestValue = lp[from & mask];
        for (int64_t i = from + 1; i <= to; ++i)
        {
            const float v = lp[i & mask];
            if (v > bestValue)
            {
                bestValue = v;
                best = i;
            }
        }
        storeMark ((double) best);
        nextMark = (double) best + markStep;
        nextMarkRounded = psola::roundToInt (nextMark);
    }

    // 2. Refinement of every predicted mark that has `lead` samples of input after it.
    while (nextMarkRounded + lead <= w)
    {
        const double last = marks[(size_t) ((markWrite - 1) & (maxMarks - 1))];
        const int64_t base = psola::roundToInt (last);
        const int64_t pred = nextMarkRounded;
        const int r = std::min (q, 64);
        const int taps = 2 * h + 1;

        // Candidates by normalised correlation with the last period.
        double cPrev = 0.0, cBest = 0.0, cNext = 0.0;
        double values[refineLanes];   // 2 r + 1 used; the normalisation fills whole vectors
        int bestIndex = 0;
        const int64_t aStart = base - h;
        const int64_t bFirst = pred - h - r;   // first candidate sample (lag -r)

        if (taps <= maxRefineTaps)
        {
            double* ua = refineA.data();
            double* ub = refineB.data();
            widenFromRing (lp, mask, aStart, taps, ua);
            const int lanes = (2 * r + 1 + 15) & ~15;
            widenFromRing (lp, mask, bFirst, taps + lanes, ub);
            lagcorrelation::correlate (ua, ub, taps, lanes, refineSum.data(), refineEnergy.data(), values, 2 * r + 1);
        }
        else
        {
            for (int b = 0; b <= 2 * r; ++b)
            {
                double ab = 0.0, bb = 0.0;
                for (int i = 0; i < taps; ++i)
                {
                    const double av = lp[(aStart + i) & mask];
                    const double bv = lp[(bFirst + b + i) & mask];
                    ab += av * bv;
                    bb += bv * bv;
                }
                values[b] = ab / std::sqrt (bb + 1e-12);
            }
        }

        for (int b = 1; b <= 2 * r; ++b)
            if (values[b] > values[bestIndex])
                bestIndex = b;

        double offset = 0.0;
        if (bestIndex > 0 && bestIndex < 2 * r)
        {
            cPrev = values[bestIndex - 1];
            cBest = values[bestIndex];
            cNext = values[bestIndex + 1];
            const double den = cPrev - 2.0 * cBest + cNext;
            if (std::abs (den) > 1e-12)
                offset = std::clamp (0.5 * (cPrev - cNext) / den, -0.5, 0.5);
        }

        const double step = (double) (pred - base) + (double) (bestIndex - r) + offset;
        const double mark = last + step;
        storeMark (mark);
        nextMark = mark + markStep;
        nextMarkRounded = psola::roundToInt (nextMark);
        measuredSpacing = step;
    }
}

PsolaShifter::MarkChoice PsolaShifter::searchMark (int64_t target, int64_t limit) const noexcept
{
    MarkChoice choice;
    int64_t bestDistance = 0;

    for (int i = 0; i < markCount; ++i)
    {
        const int slot = (markWrite - 1 - i) & (maxMarks - 1);
        const double mark = marks[(size_t) slot];
        const int64_t rounded = psola::roundToInt (mark);

        if (rounded > limit)
            continue;

        const int64_t distance = rounded > target ? rounded - target : target - rounded;

        if (choice.found && rounded < target && distance > bestDistance)
            break;

        if (! choice.found || distance < bestDistance)
        {
            choice.found = true;
            choice.mark = mark;
            choice.spacing = i == 0 ? 0.0 : marks[(size_t) ((slot + 1) & (maxMarks - 1))] - mark;
            bestDistance = distance;
        }
    }

    return choice;
}

float PsolaShifter::formantCents() noexcept
{
    if (formant != cachedFormant)
    {
        cachedFormant = formant;
        cachedFormantCents = std::abs (1200.0f * std::log2 (std::max (formant, 0.25f)));
    }
    return cachedFormantCents;
}

ZORVA_SIMD_CLONES
void PsolaShifter::addGrain (int64_t outCentre, double inCentre, int left, int right) noexcept
{
    const int64_t firstUnread = writePos - grainLength - 1;
    const double lastReadable = (double) (writePos - 3);
    const double f = (double) formant;
    const int64_t mask = ringMask;
    const int tableWidest = (int) windowOffset.size() - 1;
    float* out = output.data();
    float* ws = windowSum.data();

    int k = -left;
    if (outCentre + k < firstUnread)
        k = (int) std::min<int64_t> (firstUnread - outCentre, (int64_t) right + 1);

    // Fast path: with formant 1 every tap reads inCentre + k, which (while the grain stays
    // within one binade of positions) is exact, so all taps share floor and fraction.
    // Taps whose input or output would wrap around the rings take the loop below.
    if (f == 1.0 && left <= tableWidest && right <= tableWidest && inCentre - left > 4.0
        && std::ilogb (inCentre - left - 2.0) == std::ilogb (inCentre + right + 3.0))
    {
        int kLast = right;
        {
            const double room = std::floor (lastReadable - inCentre);
            if (room < (double) kLast)
                kLast = (int) std::max (room, (double) (k - 1));
            while (kLast >= k && inCentre + (double) kLast > lastReadable)
                --kLast;
            while (kLast < right && inCentre + (double) (kLast + 1) <= lastReadable)
                ++kLast;
        }

        const double fl = std::floor (inCentre);
        const auto i0 = (int64_t) fl;
        const auto t = (float) (inCentre - fl);
        const int64_t ringSize = mask + 1;

        auto run = [&] (int from, int to, const float* win, int step) noexcept
        {
            // Taps from..to (inclusive), split where a ring wraps.
            while (from <= to)
            {
                const int64_t inSlot = (i0 + from) & mask;
                const int64_t outSlot = (outCentre + from) & mask;
                int64_t count = (int64_t) (to - from + 1);
                count = std::min (count, ringSize - outSlot);
                count = std::min (count, ringSize - 2 - inSlot);   // y(2) of the last tap
                if (inSlot < 1 || count < 1)
                {
                    // The input neighbours wrap: one tap the plain way.
                    const float s = readInput (inCentre + (double) from);
                    const float wv = *win;
                    out[outSlot] += s * wv;
                    ws[outSlot] += wv;
                    ++from;
                    win += step;
                    continue;
                }
                grainTaps (input.data() + inSlot, out + outSlot, ws + outSlot, win, step, (int) count, t);
                from += (int) count;
                win += step * count;
            }
        };

        if (k < 0)
        {
            const int to = std::min (-1, kLast);
            // Left half: window entry -k of width left, read backward.
            run (k, to, windowTable.data() + windowOffset[(size_t) left] + (-k), -1);
        }
        if (kLast >= 0)
        {
            const int from = std::max (k, 0);
            run (from, kLast, windowTable.data() + windowOffset[(size_t) right] + from, +1);
        }
        return;
    }

    if (left <= tableWidest && right <= tableWidest)
    {
        // Every tap's window comes from the table: the taps up to the last readable one
        // run in ranges over which the output ring does not wrap, without a test.
        // The last tap, k - 1 when none: the tap positions grow with the tap (f > 0), so
        // the quotient's floor lands on it or next to it, and the same tests as tap by tap
        // settle it.
        int kLast = k - 1;
        if (f > 0.0)
        {
            const double estimate = std::floor ((lastReadable - inCentre) / f);
            kLast = estimate >= (double) right ? right : (estimate >= (double) (k - 1) ? (int) estimate : k - 1);
            while (kLast >= k && inCentre + (double) kLast * f > lastReadable)
                --kLast;
        }
        while (kLast < right && inCentre + (double) (kLast + 1) * f <= lastReadable)
            ++kLast;
        const int64_t ringSize = mask + 1;
        auto run = [&] (int from, int to, const float* win, int step) noexcept
        {
            while (from <= to)
            {
                const int64_t outSlot = (outCentre + from) & mask;
                const int count = (int) std::min<int64_t> (to - from + 1, ringSize - outSlot);
                scaledGrainTaps (input.data(), mask, inCentre, f, from, count, out + outSlot, ws + outSlot, win, step);
                from += count;
                win += step * count;
            }
        };
        if (k < 0)
            run (k, std::min (-1, kLast), windowTable.data() + windowOffset[(size_t) left] + (-k), -1);
        if (kLast >= 0)
        {
            const int from = std::max (k, 0);
            run (from, kLast, windowTable.data() + windowOffset[(size_t) right] + from, +1);
        }
        return;
    }

    for (; k <= right; ++k)
    {
        const double src = inCentre + (double) k * f;
        if (src > lastReadable)
            break;

        const int len = k >= 0 ? right : left;
        const int ak = k >= 0 ? k : -k;
        const float win = len <= tableWidest ? windowTable[(size_t) windowOffset[(size_t) len] + (size_t) ak]
                                             : windowValue (k, len);
        const float s = readInput (src);
        const auto slot = (size_t) ((outCentre + k) & mask);
        out[slot] += s * win;
        ws[slot] += win;
    }
}

ZORVA_SIMD_CLONES
float PsolaShifter::processSample (float x) noexcept
{
    float y = 0.0f;
    run ([x] (int) noexcept { return x; }, &y, 1);
    return y;
}
} // namespace vocaldsp
