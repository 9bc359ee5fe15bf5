#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/SimdClones.h"
#include "dsp/VectorMath.h"

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Eight floats processed together. GCC's vector extension compiles to AVX registers in
// the AVX2 clone and to pairs of SSE registers in the baseline one; the arithmetic is
// element-wise either way.
typedef float v8 __attribute__ ((vector_size (32)));

#define ZORVA_INLINE inline __attribute__ ((always_inline))

ZORVA_INLINE v8 load8 (const float* p) noexcept
{
    v8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

ZORVA_INLINE void store8 (float* p, v8 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
// Eight copies of x. A macro, not a helper: a helper's vector is built for the baseline
// before it is inlined, and its AVX2 clone then assembles it lane by lane.
#define ZORVA_SPLAT8(x) (v8 { (x), (x), (x), (x), (x), (x), (x), (x) })

// The radix-4 butterfly on eight lanes without twiddles (w1 = w2 = w3 = 1): inputs a, b,
// c, d; outputs y0..y3.
struct UnitButterfly8
{
    v8 y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;

    ZORVA_INLINE UnitButterfly8 (v8 ar, v8 ai, v8 br, v8 bi, v8 cr, v8 ci, v8 dr, v8 di) noexcept
    {
        const v8 apcr = ar + cr, apci = ai + ci;
        const v8 amcr = ar - cr, amci = ai - ci;
        const v8 bpdr = br + dr, bpdi = bi + di;
        const v8 bmdr = br - dr, bmdi = bi - di;
        y0r = apcr + bpdr;
        y0i = apci + bpdi;
        y1r = amcr + bmdi;   // amc - j(b - d)
        y1i = amci - bmdr;
        y2r = apcr - bpdr;
        y2i = apci - bpdi;
        y3r = amcr - bmdi;   // amc + j(b - d)
        y3i = amci + bmdr;
    }
};

// The radix-4 butterfly of the reference transform on eight lanes: inputs a, b, c, d,
// twiddles w1, w2, w3; outputs y0..y3, the twiddle-free outputs 1..3 times w1..w3.
struct Butterfly8
{
    v8 y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;

    ZORVA_INLINE Butterfly8 (v8 ar, v8 ai, v8 br, v8 bi, v8 cr, v8 ci, v8 dr, v8 di,
                             v8 w1r, v8 w1i, v8 w2r, v8 w2i, v8 w3r, v8 w3i) noexcept
    {
        const UnitButterfly8 t (ar, ai, br, bi, cr, ci, dr, di);
        y0r = t.y0r;
        y0i = t.y0i;
        y1r = w1r * t.y1r - w1i * t.y1i;
        y1i = w1r * t.y1i + w1i * t.y1r;
        y2r = w2r * t.y2r - w2i * t.y2i;
        y2i = w2r * t.y2i + w2i * t.y2r;
        y3r = w3r * t.y3r - w3i * t.y3i;
        y3i = w3r * t.y3i + w3i * t.y3r;
    }
};

// Stores outputs y0..y3 of a butterfly s floats apart from (yr, yi).
template <typename Outputs>
ZORVA_INLINE void storeOutputs (float* yr, float* yi, int s, const Outputs& f) noexcept
{
    store8 (yr, f.y0r);
    store8 (yi, f.y0i);
    store8 (yr + s, f.y1r);
    store8 (yi + s, f.y1i);
    store8 (yr + 2 * s, f.y2r);
    store8 (yi + 2 * s, f.y2i);
    store8 (yr + 3 * s, f.y3r);
    store8 (yi + 3 * s, f.y3i);
}

// Stores y0..y3 of eight consecutive p = p0..p0 + 7 as four blocks of eight floats, each
// two p four apart: block j holds yk[j] (k = 0..3) and then yk[j + 4]. A transpose within
// each half of the vectors, with no moves across the halves; the stage of stride 4 that
// follows reads the blocks in this order.
ZORVA_INLINE void storeTransposed4 (float* out, v8 y0, v8 y1, v8 y2, v8 y3) noexcept
{
    const v8 lo01 = __builtin_shufflevector (y0, y1, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8 hi01 = __builtin_shufflevector (y0, y1, 2, 10, 3, 11, 6, 14, 7, 15);
    const v8 lo23 = __builtin_shufflevector (y2, y3, 0, 8, 1, 9, 4, 12, 5, 13);
    const v8 hi23 = __builtin_shufflevector (y2, y3, 2, 10, 3, 11, 6, 14, 7, 15);
    store8 (out, __builtin_shufflevector (lo01, lo23, 0, 1, 8, 9, 4, 5, 12, 13));
    store8 (out + 8, __builtin_shufflevector (lo01, lo23, 2, 3, 10, 11, 6, 7, 14, 15));
    store8 (out + 16, __builtin_shufflevector (hi01, hi23, 0, 1, 8, 9, 4, 5, 12, 13));
    store8 (out + 24, __builtin_shufflevector (hi01, hi23, 2, 3, 10, 11, 6, 7, 14, 15));
}

// Stores the outputs y0..y3 of two butterflies that share a vector (lanes 0..3 the one
// whose outputs start at lo, 4..7 the one at hi), each as its sixteen consecutive floats.
ZORVA_INLINE void storeHalfPairs (float* lo, float* hi, v8 y0, v8 y1, v8 y2, v8 y3) noexcept
{
    store8 (lo, __builtin_shufflevector (y0, y1, 0, 1, 2, 3, 8, 9, 10, 11));
    store8 (lo + 8, __builtin_shufflevector (y2, y3, 0, 1, 2, 3, 8, 9, 10, 11));
    store8 (hi, __builtin_shufflevector (y0, y1, 4, 5, 6, 7, 12, 13, 14, 15));
    store8 (hi + 8, __builtin_shufflevector (y2, y3, 4, 5, 6, 7, 12, 13, 14, 15));
}

typedef double v4d __attribute__ ((vector_size (32)));
typedef long long v4i64 __attribute__ ((vector_size (32)));
typedef float v4f __attribute__ ((vector_size (16)));

// Four floats in double. Built element by element, which the compiler turns into one
// conversion of the four (a conversion of a float vector it splits in halves).
ZORVA_INLINE v4d doublesOf (const float* x) noexcept
{
    return v4d { (double) x[0], (double) x[1], (double) x[2], (double) x[3] };
}

// The squares of four samples in double.
ZORVA_INLINE v4d squaresOf (const float* x) noexcept
{
    const v4d d = doublesOf (x);
    return d * d;
}

// The real and imaginary halves of each work buffer lie this many floats apart; with the
// sizes known, each stage addresses everything from one pointer with fixed offsets.
constexpr int splitOffset = 2048;

// One radix-4 Stockham stage (decimation in frequency) of a forward complex transform on
// split arrays (x and y each with its imaginary half splitOffset floats on): n is the
// current sub-length, s the stride (n·s = the transform size, n/4 a multiple of 8 when s
// is 1 or 4). A stage of stride 1 leaves its outputs in the block order of
// storeTransposed4, which only the stage of stride 4 after it reads: the eight floats at
// 4p (p = 8a + 2b) hold the four lanes q of p' = 8a + b and then those of p' + 4. For
// s = 4 the stage reads `wide`: the same twiddles with every value repeated four times
// (one per lane q), in that order of p'.
template <int n, int s>
ZORVA_INLINE void radix4Stage (const float* __restrict x, float* __restrict y, const float* __restrict tw,
                               const float* __restrict wide) noexcept
{
    constexpr int m = n / 4;
    static_assert (m % 8 == 0 || s >= 16);
    const float* const xr = x;
    const float* const xi = x + splitOffset;
    float* const yr = y;
    float* const yi = y + splitOffset;
    const float* w1r = tw;
    const float* w1i = tw + m;
    const float* w2r = tw + 2 * m;
    const float* w2i = tw + 3 * m;
    const float* w3r = tw + 4 * m;
    const float* w3i = tw + 5 * m;

    if constexpr (s == 1)
    {
        // Lanes are eight consecutive p: contiguous inputs, outputs in blocks of two p.
        for (int p = 0; p < m; p += 8)
        {
            const Butterfly8 f (load8 (xr + p), load8 (xi + p), load8 (xr + p + m), load8 (xi + p + m),
                                load8 (xr + p + 2 * m), load8 (xi + p + 2 * m),
                                load8 (xr + p + 3 * m), load8 (xi + p + 3 * m),
                                load8 (w1r + p), load8 (w1i + p), load8 (w2r + p), load8 (w2i + p),
                                load8 (w3r + p), load8 (w3i + p));
            storeTransposed4 (yr + 4 * p, f.y0r, f.y1r, f.y2r, f.y3r);
            storeTransposed4 (yi + 4 * p, f.y0i, f.y1i, f.y2i, f.y3i);
        }
    }
    else if constexpr (s == 4)
    {
        // Lanes are (q, p') for q = 0..3 and p' = a + b, then p' + 4 (read at p = a + 2b).
        for (int a = 0; a < m; a += 8)
            for (int b = 0; b < 4; ++b)
            {
                const int in = 4 * (a + 2 * b);
                const float* w = wide + in;
                const Butterfly8 f (load8 (xr + in), load8 (xi + in), load8 (xr + in + 4 * m), load8 (xi + in + 4 * m),
                                    load8 (xr + in + 8 * m), load8 (xi + in + 8 * m),
                                    load8 (xr + in + 12 * m), load8 (xi + in + 12 * m),
                                    load8 (w), load8 (w + 4 * m), load8 (w + 8 * m), load8 (w + 12 * m),
                                    load8 (w + 16 * m), load8 (w + 20 * m));
                // Output k of lane (q, p') goes to 16p' + 4k + q.
                const int lo = 16 * (a + b);
                storeHalfPairs (yr + lo, yr + lo + 64, f.y0r, f.y1r, f.y2r, f.y3r);
                storeHalfPairs (yi + lo, yi + lo + 64, f.y0i, f.y1i, f.y2i, f.y3i);
            }
    }
    else
    {
        // s >= 16: lanes are eight consecutive q. The twiddles of p = 0 are all 1 (the whole
        // of the last stage of 4): its outputs are the sums and differences themselves.
        {
            const float* ar = xr;
            const float* ai = xi;
            const int sm = s * m;
            for (int q = 0; q < s; q += 8)
            {
                const UnitButterfly8 f (load8 (ar + q), load8 (ai + q), load8 (ar + q + sm), load8 (ai + q + sm),
                                        load8 (ar + q + 2 * sm), load8 (ai + q + 2 * sm),
                                        load8 (ar + q + 3 * sm), load8 (ai + q + 3 * sm));
                storeOutputs (yr + q, yi + q, s, f);
            }
        }
        for (int p = 1; p < m; ++p)
        {
            const v8 c1r = ZORVA_SPLAT8 (w1r[p]), c1i = ZORVA_SPLAT8 (w1i[p]);
            const v8 c2r = ZORVA_SPLAT8 (w2r[p]), c2i = ZORVA_SPLAT8 (w2i[p]);
            const v8 c3r = ZORVA_SPLAT8 (w3r[p]), c3i = ZORVA_SPLAT8 (w3i[p]);
            const float* ar = xr + s * p;
            const float* ai = xi + s * p;
            float* y0r = yr + s * (4 * p);
            float* y0i = yi + s * (4 * p);
            const int sm = s * m;

            for (int q = 0; q < s; q += 8)
            {
                const Butterfly8 f (load8 (ar + q), load8 (ai + q), load8 (ar + q + sm), load8 (ai + q + sm),
                                    load8 (ar + q + 2 * sm), load8 (ai + q + 2 * sm),
                                    load8 (ar + q + 3 * sm), load8 (ai + q + 3 * sm),
                                    c1r, c1i, c2r, c2i, c3r, c3i);
                storeOutputs (y0r + q, y0i + q, s, f);
            }
        }
    }
}

// Step 1 (the running sums of the first half of the frame, in order, in double
// precision) computed inside the first radix-4 stage of the 2048-point forward transform
// (n = 2048, s = 1), which does not depend on them: the sequential sums then run while
// the butterflies do. Returns E0.
ZORVA_SIMD_CLONES
double firstStageWithEnergies (float* __restrict yr, float* __restrict yi, const float* __restrict tw,
                               const float* __restrict x, double* __restrict energy) noexcept
{
    // The transform's input z = a + i b read from the frame itself: a is its first half
    // followed by zeros, b the whole frame.
    const float* const xr = x;
    const float* const xi = x;
    const v8 zero {};
    constexpr int n = 2048, m = n / 4;
    constexpr int sumsPerStep = 1024 / (m / 8);   // 16 running sums per 8 butterflies
    const float* w1r = tw;
    const float* w1i = tw + m;
    const float* w2r = tw + 2 * m;
    const float* w2i = tw + 3 * m;
    const float* w3r = tw + 4 * m;
    const float* w3i = tw + 5 * m;
    double running = 0.0;
    energy[0] = running;

    for (int p = 0, i = 0; p < m; p += 8)
    {
        const Butterfly8 f (load8 (xr + p), load8 (xi + p), load8 (xr + p + m), load8 (xi + p + m),
                            zero, load8 (xi + p + 2 * m), zero, load8 (xi + p + 3 * m),
                            load8 (w1r + p), load8 (w1i + p), load8 (w2r + p), load8 (w2i + p),
                            load8 (w3r + p), load8 (w3i + p));
        storeTransposed4 (yr + 4 * p, f.y0r, f.y1r, f.y2r, f.y3r);
        storeTransposed4 (yi + 4 * p, f.y0i, f.y1i, f.y2i, f.y3i);

        for (int k = 0; k < sumsPerStep; k += 4)
        {
            const v4d sq = squaresOf (x + i);   // each exact in double
            for (int j = 0; j < 4; ++j, ++i)
            {
                running = running + sq[j];
                energy[i + 1] = running;
            }
        }
    }
    return running;
}

// Step 3 in the frequency domain, from the forward transform to the half-size spectrum
// whose inverse holds the correlation, in one pass:
// - the forward transform's last (radix-2) stage, as the bins read it: from X, the
//   transform before that stage, Z(k) = X(k) + X(k + 1024), Z(k + 1024) = X(k) - X(k + 1024);
// - P = conj(A)·B for bins 0..1024, where Z = FFT(a + i b) (2048 points);
// - Y = E + i O from P(k) and P(1024 - k), conjugated so that a forward transform performs
//   the inverse.
// Bins k = 1..512 go eight at a time beside their mirrors 1024 - k (read and written as
// eight floats in reverse): the two need the same four values of X, and each needs the
// other's P. Bin 0, which needs P(0) and P(1024), goes alone; each value gets the
// arithmetic it gets done one by one. c and sn are the factors e^(+2 pi i k / 2048), cm
// and snm the same mirrored (index k holds those of 1024 - k).
ZORVA_SIMD_CLONES
void spectrumForInverse (const float* __restrict x, const float* __restrict c, const float* __restrict sn,
                         const float* __restrict cm, const float* __restrict snm, float* __restrict y) noexcept
{
    constexpr int h = 1024;
    const float* const xr = x;
    const float* const xi = x + splitOffset;
    float* const yr = y;
    float* const yi = y + splitOffset;

    // conj(A)·B of a bin from Z(k) and its partner Z(2048 - k).
    const auto cross = [] (auto zkr, auto zki, auto zjr, auto zji, auto& outR, auto& outI) noexcept
        __attribute__ ((always_inline))
    {
        const auto zcr = zjr, zci = -zji;
        const auto ar = zkr + zcr, ai = zki + zci;   // 2A
        const auto br = zki - zci, bi = zcr - zkr;   // 2B = -i (Zk - conj Z(m-k))
        outR = ar * br + ai * bi;                    // conj(A)·B
        outI = ar * bi - ai * br;
    };
    // Y(k) from P(k), P(1024 - k) and the factor of k.
    const auto unpack = [] (auto pkr, auto pki, auto pjr, auto pji, auto ck, auto sk, auto& outR, auto& outI) noexcept
        __attribute__ ((always_inline))
    {
        const auto qr = pjr, qi = -pji;   // P(k + 1024) = conj P(1024 - k)
        const auto er = pkr + qr, ei = pki + qi;
        const auto fr = pkr - qr, fi = pki - qi;
        const auto orr = fr * ck - fi * sk;
        const auto oi = fr * sk + fi * ck;
        outR = er - oi;
        outI = -(ei + orr);
    };
    const auto reversed = [] (v8 v) noexcept __attribute__ ((always_inline))
    {
        return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    };

    {
        // Z(0) and Z(1024) each pair with themselves.
        const float z0r = xr[0] + xr[h], z0i = xi[0] + xi[h];
        const float zhr = xr[0] - xr[h], zhi = xi[0] - xi[h];
        float p0r, p0i, phr, phi;
        cross (z0r, z0i, z0r, z0i, p0r, p0i);
        cross (zhr, zhi, zhr, zhi, phr, phi);
        unpack (p0r, p0i, phr, phi, c[0], sn[0], yr[0], yi[0]);
    }
    for (int k = 1; k <= h / 2; k += 8)
    {
        // Lane l holds bin k + l and its mirror 1024 - k - l; the last group ends on bin
        // 512, its own mirror, written twice with the same value.
        const int j = h - k - 7;
        const v8 ar = load8 (xr + k), ai = load8 (xi + k);
        const v8 br = load8 (xr + k + h), bi = load8 (xi + k + h);
        const v8 cr = reversed (load8 (xr + j)), ci = reversed (load8 (xi + j));
        const v8 dr = reversed (load8 (xr + j + h)), di = reversed (load8 (xi + j + h));
        const v8 zkr = ar + br, zki = ai + bi;      // Z(k)
        const v8 zhkr = ar - br, zhki = ai - bi;    // Z(1024 + k), the mirror's partner
        const v8 zjr = cr + dr, zji = ci + di;      // Z(1024 - k)
        const v8 zhjr = cr - dr, zhji = ci - di;    // Z(2048 - k), the partner of k
        v8 pkr, pki, pjr, pji;
        cross (zkr, zki, zhjr, zhji, pkr, pki);
        cross (zjr, zji, zhkr, zhki, pjr, pji);
        v8 ykr, yki, yjr, yji;
        unpack (pkr, pki, pjr, pji, load8 (c + k), load8 (sn + k), ykr, yki);
        unpack (pjr, pji, pkr, pki, load8 (cm + k), load8 (snm + k), yjr, yji);
        store8 (yr + k, ykr);
        store8 (yi + k, yki);
        store8 (yr + j, reversed (yjr));
        store8 (yi + j, reversed (yji));
    }
}
} // namespace

PitchDetector::PitchDetector()
{
    // Twiddles for every radix-4 stage length 4..2048 (offsets indexed by log2 n).
    size_t total = 0;
    for (int n = 4; n <= 2048; n *= 2)
        total += (size_t) (6 * (n / 4));
    twiddles.assign (total, 0.0f);
    size_t at = 0;
    for (int n = 4, log2n = 2; n <= 2048; n *= 2, ++log2n)
    {
        const int m = n / 4;
        twiddleOffset[(size_t) log2n] = (int) at;
        for (int p = 0; p < m; ++p)
            for (int power = 1; power <= 3; ++power)
            {
                const double angle = -2.0 * pi * (double) (power * p) / (double) n;
                twiddles[at + (size_t) ((2 * power - 2) * m + p)] = (float) std::cos (angle);
                twiddles[at + (size_t) ((2 * power - 1) * m + p)] = (float) std::sin (angle);
            }
        at += (size_t) (6 * m);
    }

    // The stages that run with stride 4 (n = 256 and 512) also get their twiddles with
    // every value repeated four times, in the order their lanes take p: the eight floats
    // at 4p (p = 8a + 2b) are those of 8a + b, then those of 8a + b + 4.
    wideTwiddles.assign ((size_t) (4 * 6 * (256 + 512) / 4), 0.0f);
    for (int n = 256, at4 = 0; n <= 512; at4 += 4 * 6 * (n / 4), n *= 2)
    {
        const int log2n = n == 256 ? 8 : 9;
        wideOffset[(size_t) (log2n - 8)] = at4;
        const float* w = twiddles.data() + twiddleOffset[(size_t) log2n];
        const int m = n / 4;
        for (int part = 0; part < 6; ++part)
            for (int p = 0; p < m; ++p)
            {
                const int source = (p & ~7) + ((p & 7) >> 1) + 4 * (p & 1);
                for (int lane = 0; lane < 4; ++lane)
                    wideTwiddles[(size_t) (at4 + 4 * (part * m + p) + lane)] = w[part * m + source];
            }
    }

    unpackCos.assign (corrSize / 2, 0.0f);
    unpackSin.assign (corrSize / 2, 0.0f);
    for (int k = 0; k < corrSize / 2; ++k)
    {
        const double angle = 2.0 * pi * (double) k / (double) corrSize;
        unpackCos[(size_t) k] = (float) std::cos (angle);
        unpackSin[(size_t) k] = (float) std::sin (angle);
    }
    unpackCosMirror.assign (corrSize / 2, 0.0f);
    unpackSinMirror.assign (corrSize / 2, 0.0f);
    for (int k = 1; k < corrSize / 2; ++k)
    {
        unpackCosMirror[(size_t) k] = unpackCos[(size_t) (corrSize / 2 - k)];
        unpackSinMirror[(size_t) k] = unpackSin[(size_t) (corrSize / 2 - k)];
    }
}

void PitchDetector::prepare (double sampleRate)
{
    const double rate = sampleRate <= 8000.0 ? 48000.0 : sampleRate;

    decimation = rate > 120000.0 ? 4 : (rate > 60000.0 ? 2 : 1);
    analysisRate = rate / (double) decimation;
    hop = std::max (minimumHop, (int32_t) (analysisRate * hopSeconds));

    ring.assign ((size_t) frameSize, 0.0f);
    frame.assign ((size_t) frameSize, 0.0f);
    fftA.assign ((size_t) fftSize * 2, 0.0f);
    fftB.assign ((size_t) fftSize * 2, 0.0f);
    diff.assign ((size_t) halfFrame, 0.0f);
    cmnd.assign ((size_t) halfFrame, 0.0f);
    energy.assign ((size_t) frameSize + 1, 0.0);
    diffWork.assign ((size_t) halfFrame, 0.0);

    ringWrite = 0;
    hopCounter = 0;
    decimationCounter = 0;
    decimationSum = 0.0f;
    latest = {};
}

namespace
{
// to[k] = 0 + from[k]: undecimated samples as the ring takes them (the sum of one sample
// started from 0).
ZORVA_SIMD_CLONES
void copyIntoRing (float* __restrict to, const float* __restrict from, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        to[k] = 0.0f + from[k];
}
} // namespace

void PitchDetector::feed (float sample) noexcept
{
    decimationSum += sample;

    if (decimationCounter + 1 < decimation)
    {
        ++decimationCounter;
        return;
    }

    ring[(size_t) ringWrite] = decimationSum / (float) decimation;
    ringWrite = (ringWrite + 1) & (frameSize - 1);
    decimationCounter = 0;
    decimationSum = 0.0f;

    if (++hopCounter < hop)
        return;

    hopCounter = 0;
    analyseRing();
}

void PitchDetector::analyseRing() noexcept
{
    // Unroll the ring oldest first: ringWrite is the oldest sample.
    const auto tail = (size_t) (frameSize - ringWrite);
    std::memcpy (frame.data(), ring.data() + ringWrite, tail * sizeof (float));
    std::memcpy (frame.data() + tail, ring.data(), (size_t) ringWrite * sizeof (float));
    latest = analyseFrame (frame.data());
}

void PitchDetector::feed (const float* samples, int n) noexcept
{
    feedBlock<false> (samples, n);
}

void PitchDetector::feedForLatest (const float* samples, int n) noexcept
{
    feedBlock<true> (samples, n);
}

template <bool lastOnly>
void PitchDetector::feedBlock (const float* samples, int n) noexcept
{
    // The counters and the sum run in locals between analyses (the ring stores are
    // floats, which could be the members as far as the compiler knows).
    int32_t counter = decimationCounter, write = ringWrite, hops = hopCounter;
    float sum = decimationSum;
    const int32_t factor = decimation, hopLength = hop;
    float* const history = ring.data();

    // Undecimated (and so with no sum carried between samples), every sample goes into
    // the ring as 0 + x (x / 1 is x): the runs up to the next analysis or the ring's end
    // are plain copies.
    if (factor == 1 && counter == 0 && sum == 0.0f)
    {
        for (int i = 0; i < n;)
        {
            const int run = std::min ({ n - i, std::max (1, hopLength - hops), frameSize - write });
            copyIntoRing (history + write, samples + i, run);
            i += run;
            write = (write + run) & (frameSize - 1);
            hops += run;
            if (hops < hopLength)
                continue;

            hops = 0;
            if (lastOnly && n - i >= hopLength)
                continue;   // another analysis completes within the block and replaces this one
            ringWrite = write;
            analyseRing();
        }
        ringWrite = write;
        hopCounter = hops;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        sum += samples[i];
        if (counter + 1 < factor)
        {
            ++counter;
            continue;
        }

        history[write] = sum / (float) factor;
        write = (write + 1) & (frameSize - 1);
        counter = 0;
        sum = 0.0f;

        if (++hops < hopLength)
            continue;

        hops = 0;
        // A further analysis within the block comes hopLength ring samples, that is
        // hopLength * factor input samples, after this one.
        if (lastOnly && (int64_t) (n - 1 - i) >= (int64_t) hopLength * factor)
            continue;
        ringWrite = write;
        analyseRing();
    }
    decimationCounter = counter;
    ringWrite = write;
    hopCounter = hops;
    decimationSum = sum;
}

double PitchDetector::computeEnergies (const float* x) noexcept
{
    // Only the first half here (E0 decides the gate); finishAnalysis continues the
    // running sums as far as the lag range reads them.
    double* e = energy.data();
    double running = 0.0;
    e[0] = running;
    for (int i = 0; i < halfFrame; ++i)
    {
        running = running + (double) x[i] * (double) x[i];
        e[i + 1] = running;
    }
    return running;
}

namespace
{
// Step 5's d(tau) for tau = 1..last, as float (d) and double (dd), continuing step 1's
// running energies e from e[1024] on (in a register: nothing reads them again). The
// running energy goes from lag to lag in order; the differences are worked out four lags
// at a time, in the same arithmetic as lag by lag.
ZORVA_SIMD_CLONES
void differenceFunction (const float* __restrict x, const double* __restrict e, const float* __restrict r, double e0,
                         double scale, int last, float* __restrict d, double* __restrict dd) noexcept
{
    constexpr int half = PitchDetector::halfFrame;
    const double twoScale = 2.0 * scale;
    double running = e[half];
    int tau = 1;
    for (; tau + 3 <= last; tau += 4)
    {
        double energies[4];
        const v4d sq = squaresOf (x + tau + half - 1);   // each exact in double
        for (int k = 0; k < 4; ++k)
        {
            running = running + sq[k];   // energy[tau + k + 1024]
            energies[k] = running;
        }
        v4d ev, earlier;
        std::memcpy (&ev, energies, sizeof (ev));
        std::memcpy (&earlier, e + tau, sizeof (earlier));
        v4d v = (e0 + (ev - earlier)) - twoScale * doublesOf (r + tau);
        v = v < 0.0 ? v4d {} : v;
        std::memcpy (dd + tau, &v, sizeof (v));
        const v4f vf = __builtin_convertvector (v, v4f);
        std::memcpy (d + tau, &vf, sizeof (vf));
    }
    for (; tau <= last; ++tau)
    {
        const int i = tau + half - 1;
        running = running + (double) x[i] * (double) x[i];
        double v = e0 + (running - e[tau]) - twoScale * (double) r[tau];
        if (v < 0.0)
            v = 0.0;
        d[tau] = (float) v;
        dd[tau] = v;
    }
}

// Step 5's d'(tau) = d·tau / S: out[tau] = d'(first + tau) for tau = 1..last, from d at the
// same offset. `sum` is S(first), the running sum of d over lags 1..first, continued here
// lag by lag in order; returns S(first + last).
ZORVA_SIMD_CLONES
double normaliseDifference (const double* __restrict d, double sum, float* __restrict out, int last,
                            int first) noexcept
{
    int tau = 1;
    const v4d one { 1.0, 1.0, 1.0, 1.0 };
    const v4d four { 4.0, 4.0, 4.0, 4.0 };
    const double t0 = (double) (first + 1);
    v4d tv { t0, t0 + 1.0, t0 + 2.0, t0 + 3.0 };   // the lags first + tau.., whole numbers exact in double
    for (; tau + 3 <= last; tau += 4, tv += four)
    {
        v4d dv;
        std::memcpy (&dv, d + tau, sizeof (dv));
        double sums[4];
        for (int k = 0; k < 4; ++k)
        {
            sum += dv[k];
            sums[k] = sum;
        }
        v4d sv;
        std::memcpy (&sv, sums, sizeof (sv));
        const v4i64 positive = sv > 0.0;
        const v4d q = dv * tv / (positive ? sv : one);
        // The 1 where the sum is not positive chosen in double: it is 1 in float too.
        const v4f result = __builtin_convertvector (positive ? q : one, v4f);
        std::memcpy (out + tau, &result, sizeof (result));
    }
    for (; tau <= last; ++tau)
    {
        sum += d[tau];
        out[tau] = sum > 0.0 ? (float) (d[tau] * (double) (first + tau) / sum) : 1.0f;
    }
    return sum;
}

// Step 6's search: the first t in from..to with c[t] < threshold, else to + 1. Eight
// values at a time until a group holds one, then that group one by one.
ZORVA_SIMD_CLONES
int firstBelow (const float* __restrict c, int from, int to, float threshold) noexcept
{
    const v8 limit = ZORVA_SPLAT8 (threshold);
    int t = from;
    for (; t + 7 <= to; t += 8)
        if (vecmath::anyLane (load8 (c + t) < limit))
            break;
    for (; t <= to; ++t)
        if (c[t] < threshold)
            break;
    return t;
}

// The stages of the 2048-point forward transform after its first (which runs with the
// energies and leaves its result in w), all but the last (radix-2) one, which
// spectrumForInverse runs as it reads them: the result ends in w.
ZORVA_SIMD_CLONES
void forwardRest2048 (float* __restrict w, float* __restrict z, const float* __restrict twiddles,
                      const int* __restrict offsets, const float* __restrict wide,
                      const int* __restrict wideOffsets) noexcept
{
    radix4Stage<512, 4> (w, z, twiddles + offsets[9], wide + wideOffsets[1]);
    radix4Stage<128, 16> (z, w, twiddles + offsets[7], nullptr);
    radix4Stage<32, 64> (w, z, twiddles + offsets[5], nullptr);
    radix4Stage<8, 256> (z, w, twiddles + offsets[3], nullptr);
}

// The 1024-point forward transform of z, which performs the real inverse: r(2m) and
// r(2m + 1), m < 512, are the real part and the negated imaginary part of its y(m). The
// last stage (n = 4, stride 256, all twiddles 1) works out only its outputs 0 and 1
// (m = q and q + 256) and writes them into r. Uses w as the second buffer.
ZORVA_SIMD_CLONES
void inverse1024 (float* __restrict z, float* __restrict w, float* __restrict r, const float* __restrict twiddles,
                  const int* __restrict offsets, const float* __restrict wide,
                  const int* __restrict wideOffsets) noexcept
{
    radix4Stage<1024, 1> (z, w, twiddles + offsets[10], nullptr);
    radix4Stage<256, 4> (w, z, twiddles + offsets[8], wide + wideOffsets[0]);
    radix4Stage<64, 16> (z, w, twiddles + offsets[6], nullptr);
    radix4Stage<16, 64> (w, z, twiddles + offsets[4], nullptr);

    const float* const xr = z;
    const float* const xi = z + splitOffset;
    const auto store = [] (float* out, v8 re, v8 im) noexcept __attribute__ ((always_inline))
    {
        store8 (out, __builtin_shufflevector (re, im, 0, 8, 1, 9, 2, 10, 3, 11));
        store8 (out + 8, __builtin_shufflevector (re, im, 4, 12, 5, 13, 6, 14, 7, 15));
    };
    for (int q = 0; q < 256; q += 8)
    {
        const UnitButterfly8 f (load8 (xr + q), load8 (xi + q), load8 (xr + q + 256), load8 (xi + q + 256),
                                load8 (xr + q + 512), load8 (xi + q + 512),
                                load8 (xr + q + 768), load8 (xi + q + 768));
        store (r + 2 * q, f.y0r, -f.y0i);
        store (r + 2 * (q + 256), f.y1r, -f.y1i);
    }
}
} // namespace

void PitchDetector::correlate (float* zr, float* zi, float* wr, float* wi, float* r) noexcept
{
    // The forward transform of z = a + i b from its second stage on (the first ran with
    // the energies and left its result in (wr, wi)).
    jassert (zi == zr + splitOffset && wi == wr + splitOffset);
    forwardRest2048 (wr, zr, twiddles.data(), twiddleOffset.data(), wideTwiddles.data(), wideOffset.data());

    // Inverse real transform through a half-size complex one.
    spectrumForInverse (wr, unpackCos.data(), unpackSin.data(), unpackCosMirror.data(), unpackSinMirror.data(),
                        zr);
    inverse1024 (zr, wr, r, twiddles.data(), twiddleOffset.data(), wideTwiddles.data(), wideOffset.data());
}

PitchDetector::Result PitchDetector::analyseFrame (const float* x) noexcept
{
    // Step 3's transform works in (zr, zi) and (wr, wi); its first stage reads the frame.
    float* zr = fftA.data();
    float* zi = zr + corrSize;
    float* wr = fftB.data();
    float* wi = wr + corrSize;

    // 1. Energies of the first half, alongside the transform's first stage.
    const double e0 = firstStageWithEnergies (wr, wi, twiddles.data() + twiddleOffset[11], x, energy.data());

    // 2. Silence gate on the first half of the frame.
    if (10.0 * std::log10 (e0 / (double) halfFrame + 1e-12) < silenceDb)
        return {};

    // 3. Cross-correlation of the first half with the whole frame, r(0..1023).
    float* r = fftA.data() + 2 * corrSize;
    correlate (zr, zi, wr, wi, r);

    return finishAnalysis (x, e0, r);
}

PitchDetector::Result PitchDetector::analyseFrameReference (const float* x) noexcept
{
    const double e0 = computeEnergies (x);

    if (10.0 * std::log10 (e0 / (double) halfFrame + 1e-12) < silenceDb)
        return {};

    float* a = fftA.data();
    float* b = fftB.data();
    std::memcpy (a, x, (size_t) halfFrame * sizeof (float));
    std::fill (a + halfFrame, a + 2 * fftSize, 0.0f);
    std::memcpy (b, x, (size_t) frameSize * sizeof (float));
    std::fill (b + frameSize, b + 2 * fftSize, 0.0f);

    fft.performRealOnlyForwardTransform (a, false);
    fft.performRealOnlyForwardTransform (b, false);

    for (int k = 0; k < fftSize; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        a[2 * k] = ar * br + ai * bi;      // conj(A) * B
        a[2 * k + 1] = ar * bi - ai * br;
    }

    fft.performRealOnlyInverseTransform (a);
    return finishAnalysis (x, e0, a);
}

PitchDetector::Result PitchDetector::finishAnalysis (const float* x, double e0, const float* r) noexcept
{
    double* e = energy.data();
    const double r0 = (double) r[0];
    const double scale = std::abs (r0) > 1e-20 ? e0 / r0 : 1.0;

    // 4. Lag range.
    const int maxLag = std::min ((int) (analysisRate / minHz), largestLag);
    const int minLag = std::max (2, (int) (analysisRate / maxHz));

    // 5. Difference and cumulative-mean-normalised difference.
    //    The running sums of step 1 continue here, from the first half's end on.
    float* d = diff.data();
    float* c = cmnd.data();
    double* dd = diffWork.data();
    c[0] = 1.0f;
    d[0] = 0.0f;

    differenceFunction (x, e, r, e0, scale, maxLag + 1, d, dd);

    // d'(tau), and the running sum of d it divides by, are worked out only as far as the
    // lag choice reads them, in runs of 64 lags: a voiced frame's dip usually comes within
    // the first few hundred lags. Each value gets the same arithmetic however far the runs go.
    int normalised = 0;   // d'(1..normalised) are in c
    double sum = 0.0;     // the sum of d(1..normalised)
    const auto upTo = [&] (int t) noexcept
    {
        if (t <= normalised)
            return;
        const int until = std::min (maxLag + 1, std::max (t, normalised + 64));
        sum = normaliseDifference (dd + normalised, sum, c + normalised, until - normalised, normalised);
        normalised = until;
    };

    // 6. Lag choice: first dip below the threshold, walked down to its bottom;
    //    else the global minimum of the range (the first of equal values).
    //    The search runs through each run of worked-out values before asking for more.
    int tau = -1;
    for (int t = minLag; tau < 0 && t <= maxLag;)
    {
        upTo (t);
        const int end = std::min (normalised, maxLag);
        const int found = firstBelow (c, t, end, threshold);
        if (found <= end)
            tau = found;
        t = end + 1;
    }
    if (tau >= 0)
    {
        upTo (std::min (tau + 1, maxLag));
        while (tau < maxLag && c[tau] > c[tau + 1])
        {
            ++tau;
            upTo (std::min (tau + 1, maxLag));
        }
    }

    if (tau < 0)
    {
        upTo (maxLag);
        tau = minLag;
        for (int t = minLag + 1; t <= maxLag; ++t)
            if (c[t] < c[tau])
                tau = t;
    }
    upTo (std::min (tau + 1, maxLag + 1));   // the refinement reads c[tau + 1]

    // 7. Voicing.
    if (c[tau] > unvoicedAbove)
        return {};

    // 8. Parabolic refinement.
    double refined = (double) tau;
    if (tau > minLag && tau < maxLag)
    {
        const double pa = c[tau - 1], pb = c[tau], pc = c[tau + 1];
        const double den = pa - 2.0 * pb + pc;
        if (std::abs (den) > 1e-9)
            refined = (double) tau + std::clamp (0.5 * (pa - pc) / den, -0.5, 0.5);
    }

    // 9. Frequency and confidence.
    const double hz = analysisRate / refined;
    const float confidence = std::clamp (1.0f - c[tau], 0.0f, 1.0f);

    if (hz >= minHz && hz <= maxHz)
        return { (float) hz, confidence, true };

    return { 0.0f, confidence, false };
}
} // namespace vocaldsp
