#include "dsp/LagCorrelation.h"
#include "core/CpuFeatures.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "dsp/SimdClones.h"

namespace vocaldsp::lagcorrelation
{
namespace
{
typedef double v4d __attribute__ ((vector_size (32)));
typedef double v8d __attribute__ ((vector_size (64)));

template <typename V>
inline __attribute__ ((always_inline)) V loadLanes (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// sum[W q + j] for q < vectors, j < W (W doubles to a vector V): the correlation of a with
// bk shifted by W q + j, over t < taps in tap order, `vectors` sums in flight; every
// other tap also calls `alongside` (work of a chain of its own, whose waits overlap this).
template <typename V, int vectors, typename Alongside>
inline __attribute__ ((always_inline)) void correlateGroup (const double* __restrict a, const double* __restrict bk,
                                                          int taps, double* __restrict sum, Alongside&& alongside) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    V s[vectors] {};
    for (int t = 0; t < taps; ++t)
    {
        const V at = V {} + a[t];
        for (int q = 0; q < vectors; ++q)
            s[q] = s[q] + at * loadLanes<V> (bk + t + width * q);
        if ((t & 1) != 0)
            alongside();
    }
    std::memcpy (sum, s, sizeof (s));
}

template <typename V, typename Alongside>
inline __attribute__ ((always_inline)) void correlateGroupOf (int vectors, const double* a, const double* bk, int taps,
                                                            double* sum, Alongside&& alongside) noexcept
{
    switch (vectors)
    {
        case 2: correlateGroup<V, 2> (a, bk, taps, sum, alongside); break;
        case 4: correlateGroup<V, 4> (a, bk, taps, sum, alongside); break;
        case 6: correlateGroup<V, 6> (a, bk, taps, sum, alongside); break;
        case 8: correlateGroup<V, 8> (a, bk, taps, sum, alongside); break;
        case 10: correlateGroup<V, 10> (a, bk, taps, sum, alongside); break;
        default: correlateGroup<V, 12> (a, bk, taps, sum, alongside); break;
    }
}

// For every lag k < lanes (a multiple of 16): sum[k] = sum over i < taps of a[i]·b[i + k],
// accumulated over i in order as a plain per-lag loop would, many lags side by side in
// vectors V; and energy[k] = sum of b[i + k]². (correlate then gives the normalised
// correlation value[k] = sum[k] / sqrt (energy[k] + 1e-12) for k < count.) The energy of
// lag 0 is summed in four interleaved parts; every later lag's slides the window along,
// one square in and one out, and stays at or above 0 (its rounding differs from a full
// sum by a few parts in 1e14 of the largest window energy). The inputs are floats widened
// to double, so every product is exact and a fused multiply-add rounds exactly like the
// separate multiply and add: the builds for wider vectors and FMA give the same results,
// and so do the vector square roots and divisions (each correctly rounded, as the scalar
// ones are).
//
// Eight to twelve sums in flight keep both multiply-add units busy, and four would wait
// on each other: the lags go in groups of eight vectors, the last group taking what is
// left (up to twelve). The sliding energies are one chain of dependent additions; they
// run inside the first group's loop, one step every other tap, so that the chain's waits
// overlap the group's work.
template <typename V>
inline __attribute__ ((always_inline)) void correlateLagsBody (const double* __restrict a, const double* __restrict b,
                                                             int taps, int lanes, double* __restrict sum,
                                                             double* __restrict energy) noexcept
{
    v4d parts {};
    int i = 0;
    for (; i + 4 <= taps; i += 4)
    {
        const v4d bi = loadLanes<v4d> (b + i);
        parts = parts + bi * bi;
    }
    double e = (parts[0] + parts[1]) + (parts[2] + parts[3]);
    for (; i < taps; ++i)
        e = e + b[i] * b[i];
    energy[0] = e;
    int slid = 1;   // energies known
    const auto slide = [&]() noexcept __attribute__ ((always_inline))
    {
        const int k = slid++;
        e = (e + b[k - 1 + taps] * b[k - 1 + taps]) - b[k - 1] * b[k - 1];
        e = e > 0.0 ? e : 0.0;
        energy[k] = e;
    };

    constexpr int width = (int) (sizeof (V) / sizeof (double));
    int left = lanes / width;
    for (int k = 0; left > 0;)
    {
        const int vectors = left > 12 ? 8 : left;
        if (k == 0)
            correlateGroupOf<V> (vectors, a, b, taps, sum, [&]() noexcept __attribute__ ((always_inline))
            {
                if (slid < lanes)
                    slide();
            });
        else
            correlateGroupOf<V> (vectors, a, b + k, taps, sum + k, []() noexcept {});
        k += vectors * width;
        left -= vectors;
    }
    while (slid < lanes)
        slide();
}

// The build for the baseline processor (and for any other than x86-64).
void correlateLagsPlain (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                         double* value, int count) noexcept
{
    correlateLagsBody<v4d> (a, b, taps, lanes, sum, energy);
    for (int j = 0; j < count; ++j)
        value[j] = sum[j] / std::sqrt (energy[j] + 1e-12);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(ZORVA_NO_SIMD_CLONES)
// sum and energy reach past count to a multiple of 16, and so may value.
__attribute__ ((target ("avx2,fma"))) inline void normaliseFour (const double* sum, const double* energy, double* value,
                                                                 int count) noexcept
{
    const __m256d tiny = _mm256_set1_pd (1e-12);
    for (int j = 0; j < count; j += 4)
        _mm256_storeu_pd (value + j, _mm256_div_pd (_mm256_loadu_pd (sum + j),
                                                    _mm256_sqrt_pd (_mm256_add_pd (_mm256_loadu_pd (energy + j), tiny))));
}

__attribute__ ((target ("avx512f,avx2,fma")))
void correlateLagsWide (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                        double* value, int count) noexcept
{
    correlateLagsBody<v8d> (a, b, taps, lanes, sum, energy);
    normaliseFour (sum, energy, value, count);
}

__attribute__ ((target ("avx2,fma")))
void correlateLagsFma (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                       double* value, int count) noexcept
{
    correlateLagsBody<v4d> (a, b, taps, lanes, sum, energy);
    normaliseFour (sum, energy, value, count);
}

} // namespace

bool runs (Build build) noexcept
{
    return build == Build::plain || (build == Build::fma && cpufeatures::avx2Fma())
           || (build == Build::wide && cpufeatures::avx512());
}

void correlateWith (Build build, const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                    double* value, int count) noexcept
{
    if (build == Build::wide && runs (Build::wide))
        correlateLagsWide (a, b, taps, lanes, sum, energy, value, count);
    else if (build != Build::plain && runs (Build::fma))
        correlateLagsFma (a, b, taps, lanes, sum, energy, value, count);
    else
        correlateLagsPlain (a, b, taps, lanes, sum, energy, value, count);
}

void correlate (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                double* value, int count) noexcept
{
    static const Build best = runs (Build::wide) ? Build::wide : runs (Build::fma) ? Build::fma : Build::plain;
    correlateWith (best, a, b, taps, lanes, sum, energy, value, count);
}
#else
} // namespace

bool runs (Build build) noexcept
{
    return build == Build::plain;
}

void correlateWith (Build, const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                    double* value, int count) noexcept
{
    correlateLagsPlain (a, b, taps, lanes, sum, energy, value, count);
}

void correlate (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                double* value, int count) noexcept
{
    correlateLagsPlain (a, b, taps, lanes, sum, energy, value, count);
}
#endif
} // namespace vocaldsp::lagcorrelation
