#include "camera/linux/CpuKernels.h"
#include "core/CpuFeatures.h"
#include "camera/linux/AmbientKernels.h"
#include "dsp/SimdClones.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace zvcam::cpukernels
{
namespace
{
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

constexpr float inv255 = 1.0f / 255.0f;

inline float clamp01 (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN gives 0
}

inline uint8_t toByte (float v) noexcept
{
    return (uint8_t) (clamp01 (v) * 255.0f + 0.5f);
}

inline float smoothstep (float e0, float e1, float x) noexcept
{
    const float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A texel coordinate minus 0.5, clamped to the picture; NaN and huge values land on an edge.
inline float edgeClamp (float x, int n) noexcept
{
    if (! (x > 0.0f))
        return 0.0f;
    const float last = (float) (n - 1);
    return x < last ? x : last;
}

// The two rows a bilinear sample at v reads, and the weight between them. Along a row of
// the output, camera and background coordinates change only in u when nothing is turned,
// so the rows are found once per output row.
struct RowPair
{
    const uint8_t* r0;
    const uint8_t* r1;
    float fy;
    uint32_t wy;   // fy in 1/1024
};

inline RowPair rowsFor (const Plane& p, float v) noexcept
{
    const float y = edgeClamp (v * (float) p.height - 0.5f, p.height);
    const int y0 = std::clamp ((int) y, 0, p.height - 1);
    const int y1 = std::min (y0 + 1, p.height - 1);
    const float fy = y - (float) y0;
    return { p.data + (size_t) y0 * p.stride, p.data + (size_t) y1 * p.stride, fy, (uint32_t) (fy * 1024.0f + 0.5f) };
}

struct ColumnPair
{
    int x0, x1;
    float fx;
    uint32_t wx;   // fx in 1/1024
};

inline ColumnPair columnsFor (const Plane& p, float u) noexcept
{
    const float x = edgeClamp (u * (float) p.width - 0.5f, p.width);
    const int x0 = std::clamp ((int) x, 0, p.width - 1);
    const float fx = x - (float) x0;
    return { x0, std::min (x0 + 1, p.width - 1), fx, (uint32_t) (fx * 1024.0f + 0.5f) };
}

// Bilinear weights in fixed point of 1/1024, as a GPU's filter keeps them: integer sums,
// one conversion per channel.
constexpr float fixedScale = 1.0f / (255.0f * 1024.0f * 1024.0f);

inline Rgba sampleAt (const RowPair& rows, const ColumnPair& c) noexcept
{
    const uint8_t* a = rows.r0 + c.x0 * 4;
    const uint8_t* b = rows.r0 + c.x1 * 4;
    const uint8_t* d = rows.r1 + c.x0 * 4;
    const uint8_t* e = rows.r1 + c.x1 * 4;
    const uint32_t kx = c.wx, jx = 1024 - kx, ky = rows.wy, jy = 1024 - ky;
    auto mix = [&] (int ch) { return (float) ((a[ch] * jx + b[ch] * kx) * jy + (d[ch] * jx + e[ch] * kx) * ky) * fixedScale; };
    return { mix (2), mix (1), mix (0), mix (3) };
}

inline float sampleAt1 (const RowPair& rows, const ColumnPair& c) noexcept
{
    const uint32_t kx = c.wx, jx = 1024 - kx, ky = rows.wy, jy = 1024 - ky;
    return (float) ((rows.r0[c.x0] * jx + rows.r0[c.x1] * kx) * jy + (rows.r1[c.x0] * jx + rows.r1[c.x1] * kx) * ky) * fixedScale;
}

inline Rgba sample4 (const Plane& p, float u, float v) noexcept
{
    return sampleAt (rowsFor (p, v), columnsFor (p, u));
}

inline float sample1 (const Plane& p, float u, float v) noexcept
{
    return sampleAt1 (rowsFor (p, v), columnsFor (p, u));
}

// Rows are drawn in runs of this many pixels: the run's taps and colours stay in the
// first-level cache, and every loop over a run is plain arithmetic on arrays.
constexpr int runLength = 256;

// The bilinear taps of one picture for a run of pixels: the byte offset of each
// pixel's top-left texel, the steps to its right and lower neighbours (0 on the last
// column or row, as the edge clamps) and the weights in 1/1024.
struct Taps
{
    int32_t at[runLength], right[runLength], down[runLength];
    uint32_t wx[runLength], wy[runLength];
    // Where every tap reads the same two rows (nothing turned): the byte offset just past
    // the first of them; otherwise -1.
    int32_t rowEnd = -1;
};

// Offsets are 32-bit: a picture too large for them is not drawn, nor one whose rows are
// shorter than its pixels.
inline bool tappable (const Plane& p) noexcept
{
    return p.valid() && (p.channels == 1 || p.channels == 4) && p.stride >= (size_t) p.width * (size_t) p.channels
           && p.stride <= (size_t) INT32_MAX / (size_t) p.height;
}

// Taps at pixel centres px = x0 + i + 0.5 of texture coordinates u0 + px du, v0 + px dv:
// along a row of the output, the camera's and the background's coordinates are affine.
// Always inlined, so that it is compiled for the processor of the row function calling it.
[[gnu::always_inline]] inline void tapsAlong (const Plane& p, float u0, float du, float v0, float dv, int x0, int n, Taps& t) noexcept
{
    const float w = (float) p.width, h = (float) p.height;
    const float lastX = w - 1.0f, lastY = h - 1.0f;
    const int32_t channels = p.channels, stride = (int32_t) p.stride, maxX = p.width - 1, maxY = p.height - 1;
    for (int i = 0; i < n; ++i)
    {
        const float px = (float) (x0 + i) + 0.5f;
        float x = (u0 + px * du) * w - 0.5f;
        float y = (v0 + px * dv) * h - 0.5f;
        x = x > 0.0f ? (x < lastX ? x : lastX) : 0.0f;   // NaN lands on the first texel
        y = y > 0.0f ? (y < lastY ? y : lastY) : 0.0f;
        int32_t ix = (int32_t) x, iy = (int32_t) y;
        ix = ix < 0 ? 0 : (ix > maxX ? maxX : ix);
        iy = iy < 0 ? 0 : (iy > maxY ? maxY : iy);
        t.at[i] = iy * stride + ix * channels;
        t.right[i] = ix < maxX ? channels : 0;
        t.down[i] = iy < maxY ? stride : 0;
        t.wx[i] = (uint32_t) (int32_t) ((x - (float) ix) * 1024.0f + 0.5f);
        t.wy[i] = (uint32_t) (int32_t) ((y - (float) iy) * 1024.0f + 0.5f);
    }
    // With dv 0 every pixel computes the same y.
    t.rowEnd = dv == 0.0f && n > 0 ? t.at[0] / stride * stride + p.width * channels : -1;
}

// Taps at points of their own (u[i], v[i]), with tapsAlong's arithmetic for each. Where
// every tap reads the same row pair and their offsets only grow or only shrink (as along a
// row of an unturned picture), rowEnd is set, so groups of close taps take loads in place
// of gathers.
[[gnu::always_inline]] inline void tapsAt (const Plane& p, const float* u, const float* v, int n, Taps& t) noexcept
{
    const float w = (float) p.width, h = (float) p.height;
    const float lastX = w - 1.0f, lastY = h - 1.0f;
    const int32_t channels = p.channels, stride = (int32_t) p.stride, maxX = p.width - 1, maxY = p.height - 1;
    int32_t lowRow = maxY, highRow = 0;
    for (int i = 0; i < n; ++i)
    {
        float x = u[i] * w - 0.5f;
        float y = v[i] * h - 0.5f;
        x = x > 0.0f ? (x < lastX ? x : lastX) : 0.0f;   // NaN lands on the first texel
        y = y > 0.0f ? (y < lastY ? y : lastY) : 0.0f;
        int32_t ix = (int32_t) x, iy = (int32_t) y;
        ix = ix < 0 ? 0 : (ix > maxX ? maxX : ix);
        iy = iy < 0 ? 0 : (iy > maxY ? maxY : iy);
        lowRow = iy < lowRow ? iy : lowRow;
        highRow = iy > highRow ? iy : highRow;
        t.at[i] = iy * stride + ix * channels;
        t.right[i] = ix < maxX ? channels : 0;
        t.down[i] = iy < maxY ? stride : 0;
        t.wx[i] = (uint32_t) (int32_t) ((x - (float) ix) * 1024.0f + 0.5f);
        t.wy[i] = (uint32_t) (int32_t) ((y - (float) iy) * 1024.0f + 0.5f);
    }
    int grows = 0, shrinks = 0;
    for (int i = 1; i < n; ++i)
    {
        grows |= (int) (t.at[i] > t.at[i - 1]);
        shrinks |= (int) (t.at[i] < t.at[i - 1]);
    }
    t.rowEnd = n > 0 && lowRow == highRow && ! (grows && shrinks) ? lowRow * stride + p.width * channels : -1;
}

inline uint32_t load32 (const uint8_t* p) noexcept
{
    uint32_t v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(ZORVA_NO_SIMD_CLONES)
 #define ZORVA_CPU_GATHER 1
// The texel fetches of a run are gathers, which the compiler does not make on its own:
// written out for AVX2 where the processor has it, with the same integer sums and the
// same conversions as the plain loops, so both give the same bytes.
std::atomic<bool> gathersAllowed { true };

inline bool gathersAvailable() noexcept
{
    return cpufeatures::avx2() && gathersAllowed.load (std::memory_order_relaxed);
}

struct Wide
{
    __m256i p00, p01, p10, p11, w00, w01, w10, w11;
};

__attribute__ ((target ("avx2"))) inline __m256i channelOf (__m256i p, int shift) noexcept
{
    return _mm256_and_si256 (_mm256_srli_epi32 (p, shift), _mm256_set1_epi32 (255));
}

__attribute__ ((target ("avx2"))) inline __m256 wideMix (const Wide& q, int shift) noexcept
{
    const __m256i sum = _mm256_add_epi32 (_mm256_add_epi32 (_mm256_mullo_epi32 (channelOf (q.p00, shift), q.w00),
                                                            _mm256_mullo_epi32 (channelOf (q.p01, shift), q.w01)),
                                          _mm256_add_epi32 (_mm256_mullo_epi32 (channelOf (q.p10, shift), q.w10),
                                                            _mm256_mullo_epi32 (channelOf (q.p11, shift), q.w11)));
    return _mm256_mul_ps (_mm256_cvtepi32_ps (sum), _mm256_set1_ps (fixedScale));
}

__attribute__ ((target ("avx2"))) inline void wideWeights (const Taps& t, int i, Wide& q) noexcept
{
    const __m256i one = _mm256_set1_epi32 (1024);
    const __m256i kx = _mm256_loadu_si256 ((const __m256i*) (t.wx + i)), ky = _mm256_loadu_si256 ((const __m256i*) (t.wy + i));
    const __m256i jx = _mm256_sub_epi32 (one, kx), jy = _mm256_sub_epi32 (one, ky);
    q.w00 = _mm256_mullo_epi32 (jx, jy);
    q.w01 = _mm256_mullo_epi32 (kx, jy);
    q.w10 = _mm256_mullo_epi32 (jx, ky);
    q.w11 = _mm256_mullo_epi32 (kx, ky);
}

// The four texels of 8 taps of a four-channel picture (byte offsets of the top-left ones,
// the steps to the right and lower ones). Taps along one row pair (rowEnd: the byte just
// past the first row; -1 otherwise) that fall within 8 texels and leave a ninth in the row
// take two loads per row and a permutation, in place of gathers. Such taps only grow or
// only shrink, so the ends of the group bound them.
__attribute__ ((target ("avx2"))) inline void fetch4 (const uint8_t* base, __m256i at, __m256i right, __m256i down, int32_t rowEnd,
                                                     Wide& q) noexcept
{
    const int32_t first = _mm256_extract_epi32 (at, 0), last = _mm256_extract_epi32 (at, 7);
    const int32_t lo = std::min (first, last), hi = std::max (first, last);
    if (rowEnd >= 0 && hi - lo <= 28 && lo + 36 <= rowEnd)
    {
        const __m256i index = _mm256_srli_epi32 (_mm256_sub_epi32 (at, _mm256_set1_epi32 (lo)), 2);
        const uint8_t* q0 = base + lo;
        const uint8_t* q1 = q0 + _mm256_extract_epi32 (down, 0);
        q.p00 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) q0), index);
        q.p01 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) (q0 + 4)), index);
        q.p10 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) q1), index);
        q.p11 = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) (q1 + 4)), index);
        return;
    }
    const int* texels = (const int*) (const void*) base;
    const __m256i toRight = _mm256_add_epi32 (at, right);
    q.p00 = _mm256_i32gather_epi32 (texels, at, 1);
    q.p01 = _mm256_i32gather_epi32 (texels, toRight, 1);
    q.p10 = _mm256_i32gather_epi32 (texels, _mm256_add_epi32 (at, down), 1);
    q.p11 = _mm256_i32gather_epi32 (texels, _mm256_add_epi32 (toRight, down), 1);
}

template <bool withAlpha>
__attribute__ ((target ("avx2"))) inline void storeMix (const Wide& q, int i, float* r, float* g, float* b, float* a) noexcept
{
    _mm256_storeu_ps (b + i, wideMix (q, 0));
    _mm256_storeu_ps (g + i, wideMix (q, 8));
    _mm256_storeu_ps (r + i, wideMix (q, 16));
    if constexpr (withAlpha)
        _mm256_storeu_ps (a + i, wideMix (q, 24));
}

__attribute__ ((target ("avx2"))) inline __m256i load8 (const int32_t* from) noexcept
{
    return _mm256_loadu_si256 ((const __m256i*) from);
}

// Returns how many pixels it drew: whole groups of 8.
template <bool withAlpha>
__attribute__ ((target ("avx2"))) int filter4Wide (const uint8_t* base, const Taps& t, int n, float* r, float* g, float* b, float* a) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Wide q;
        fetch4 (base, load8 (t.at + i), load8 (t.right + i), load8 (t.down + i), t.rowEnd, q);
        wideWeights (t, i, q);
        storeMix<withAlpha> (q, i, r, g, b, a);
    }
    return i;
}

// Taps and fetches of a four-channel run along one row of the picture (dv 0) in one loop:
// the arithmetic of tapsAlong and filter4Wide step for step, without the taps' arrays.
// With `cached`, the pixels' texel columns and weights are read from `column` and
// `weight` (found once for many rows, see Columns) in place of their arithmetic.
// Returns how many pixels it drew: whole groups of 8.
template <bool withAlpha, bool cached = false>
__attribute__ ((target ("avx2"))) int levelRun4Wide (const Plane& p, float u0, float du, float v0, int x0, int n, float* r, float* g,
                                                     float* b, float* a, const int32_t* column = nullptr,
                                                     const uint32_t* weight = nullptr) noexcept
{
    const float w = (float) p.width, h = (float) p.height;
    const int32_t stride = (int32_t) p.stride, maxX = p.width - 1, maxY = p.height - 1;
    // The row pair and its weight, as tapsAlong finds them for every pixel of the run.
    float y = v0 * h - 0.5f;
    const float yc = y < h - 1.0f ? y : h - 1.0f;
    y = y > 0.0f ? yc : 0.0f;
    int32_t iy = (int32_t) y;
    iy = iy < 0 ? 0 : (iy > maxY ? maxY : iy);
    const int32_t wy = (int32_t) ((y - (float) iy) * 1024.0f + 0.5f);
    const int32_t rowStart = iy * stride, rowEnd = rowStart + p.width * 4;
    const __m256i down = _mm256_set1_epi32 (iy < maxY ? stride : 0);

    const __m256i lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), one = _mm256_set1_epi32 (1024);
    const __m256 half = _mm256_set1_ps (0.5f), u0v = _mm256_set1_ps (u0), duv = _mm256_set1_ps (du), wv = _mm256_set1_ps (w);
    const __m256 lastX = _mm256_set1_ps (w - 1.0f), fixed = _mm256_set1_ps (1024.0f);
    const __m256i maxXv = _mm256_set1_epi32 (maxX), ky = _mm256_set1_epi32 (wy), jy = _mm256_sub_epi32 (one, ky);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256i ix, kx;
        if constexpr (cached)
        {
            ix = load8 (column + i);
            kx = _mm256_loadu_si256 ((const __m256i*) (weight + i));
        }
        else
        {
            const __m256 px = _mm256_add_ps (_mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (x0 + i), lanes)), half);
            __m256 x = _mm256_sub_ps (_mm256_mul_ps (_mm256_add_ps (u0v, _mm256_mul_ps (px, duv)), wv), half);
            const __m256 xc = _mm256_min_ps (x, lastX);   // NaN: the last texel, as x < last ? x : last
            x = _mm256_and_ps (_mm256_cmp_ps (x, _mm256_setzero_ps(), _CMP_GT_OQ), xc);
            ix = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (x), _mm256_setzero_si256()), maxXv);
            kx = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (x, _mm256_cvtepi32_ps (ix)), fixed), half));
        }
        const __m256i at = _mm256_add_epi32 (_mm256_set1_epi32 (rowStart), _mm256_slli_epi32 (ix, 2));
        const __m256i jx = _mm256_sub_epi32 (one, kx);
        Wide q;
        q.w00 = _mm256_mullo_epi32 (jx, jy);
        q.w01 = _mm256_mullo_epi32 (kx, jy);
        q.w10 = _mm256_mullo_epi32 (jx, ky);
        q.w11 = _mm256_mullo_epi32 (kx, ky);
        const __m256i right = _mm256_and_si256 (_mm256_cmpgt_epi32 (maxXv, ix), _mm256_set1_epi32 (4));
        fetch4 (p.data, at, right, down, rowEnd, q);
        storeMix<withAlpha> (q, i, r, g, b, a);
    }
    return i;
}

// One-channel texels are read as the last byte of 4 (the first where fewer than 3 come
// before it), so no read leaves the picture; pictures under 6 bytes take the plain loop.
__attribute__ ((target ("avx2"))) inline __m256i gatherByte (const int* base, __m256i offset) noexcept
{
    const __m256i late = _mm256_cmpgt_epi32 (offset, _mm256_set1_epi32 (2));
    const __m256i back = _mm256_and_si256 (late, _mm256_set1_epi32 (3));
    const __m256i word = _mm256_i32gather_epi32 (base, _mm256_sub_epi32 (offset, back), 1);
    return _mm256_and_si256 (_mm256_srlv_epi32 (word, _mm256_and_si256 (late, _mm256_set1_epi32 (24))), _mm256_set1_epi32 (255));
}

__attribute__ ((target ("avx2"))) inline __m256i eightBytes (const uint8_t* from) noexcept
{
    return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 ((const __m128i*) from));
}

// As fetch4 for one channel: taps along one row pair within 8 bytes, with a ninth in the
// row, are two 8-byte loads per row widened and permuted.
__attribute__ ((target ("avx2"))) inline void fetch1 (const uint8_t* base, __m256i at, __m256i right, __m256i down, int32_t rowEnd,
                                                     Wide& q) noexcept
{
    const int32_t first = _mm256_extract_epi32 (at, 0), last = _mm256_extract_epi32 (at, 7);
    const int32_t lo = std::min (first, last), hi = std::max (first, last);
    if (rowEnd >= 0 && hi - lo <= 7 && lo + 9 <= rowEnd)
    {
        const __m256i index = _mm256_sub_epi32 (at, _mm256_set1_epi32 (lo));
        const uint8_t* q0 = base + lo;
        const uint8_t* q1 = q0 + _mm256_extract_epi32 (down, 0);
        q.p00 = _mm256_permutevar8x32_epi32 (eightBytes (q0), index);
        q.p01 = _mm256_permutevar8x32_epi32 (eightBytes (q0 + 1), index);
        q.p10 = _mm256_permutevar8x32_epi32 (eightBytes (q1), index);
        q.p11 = _mm256_permutevar8x32_epi32 (eightBytes (q1 + 1), index);
        return;
    }
    const int* bytes = (const int*) (const void*) base;
    const __m256i toRight = _mm256_add_epi32 (at, right);
    q.p00 = gatherByte (bytes, at);
    q.p01 = gatherByte (bytes, toRight);
    q.p10 = gatherByte (bytes, _mm256_add_epi32 (at, down));
    q.p11 = gatherByte (bytes, _mm256_add_epi32 (toRight, down));
}

__attribute__ ((target ("avx2"))) int filter1Wide (const uint8_t* base, const Taps& t, int n, float* out) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Wide q;
        fetch1 (base, load8 (t.at + i), load8 (t.right + i), load8 (t.down + i), t.rowEnd, q);
        wideWeights (t, i, q);
        _mm256_storeu_ps (out + i, wideMix (q, 0));
    }
    return i;
}

// A stretched row, 8 pixels at a time; returns how many it drew.
__attribute__ ((target ("avx2"))) int stretchWide (const uint8_t* r0, const uint8_t* r1, int32_t rowBytes, const int32_t* col,
                                                   const int32_t* step, const uint32_t* wx, uint32_t ky, int n, uint32_t* out) noexcept
{
    const __m256i one = _mm256_set1_epi32 (1024), half = _mm256_set1_epi32 (1 << 19);
    const __m256i wy = _mm256_set1_epi32 ((int) ky), jy = _mm256_sub_epi32 (one, wy);
    const __m256i down = _mm256_set1_epi32 ((int32_t) (r1 - r0));   // 0 on the last row
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // The columns only grow and stay in the row pair.
        Wide q;
        fetch4 (r0, load8 (col + i), load8 (step + i), down, rowBytes, q);
        const __m256i p00 = q.p00, p01 = q.p01, p10 = q.p10, p11 = q.p11;
        const __m256i kx = _mm256_loadu_si256 ((const __m256i*) (wx + i)), jx = _mm256_sub_epi32 (one, kx);
        __m256i v = _mm256_setzero_si256();
        for (int shift = 0; shift < 32; shift += 8)
        {
            const __m256i t = _mm256_add_epi32 (_mm256_mullo_epi32 (channelOf (p00, shift), jx), _mm256_mullo_epi32 (channelOf (p01, shift), kx));
            const __m256i b = _mm256_add_epi32 (_mm256_mullo_epi32 (channelOf (p10, shift), jx), _mm256_mullo_epi32 (channelOf (p11, shift), kx));
            const __m256i sum = _mm256_add_epi32 (_mm256_add_epi32 (_mm256_mullo_epi32 (t, jy), _mm256_mullo_epi32 (b, wy)), half);
            v = _mm256_or_si256 (v, _mm256_slli_epi32 (_mm256_srli_epi32 (sum, 20), shift));
        }
        _mm256_storeu_si256 ((__m256i*) (out + i), v);
    }
    return i;
}

// Eight values of an array at offsets 0 .. 15 from `from`: two loads and two permutations
// in place of a gather.
__attribute__ ((target ("avx2"))) inline __m256i takeEight (const uint32_t* from, __m256i index) noexcept
{
    const __m256i a = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) from), index);
    const __m256i b = _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 ((const __m256i*) (from + 8)), index);
    return _mm256_blendv_epi8 (a, b, _mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (7)));
}

// As mixPairs, 8 pixels at a time; returns how many it made. Columns only grow or only
// shrink, so the ends of a group bound it; a group within 16 columns is taken by loads and
// permutations, a wider one by gathers.
__attribute__ ((target ("avx2"))) int mixPairsWide (const uint32_t* blend, const int32_t* column, const uint32_t* weight, int n,
                                                    uint32_t* sums) noexcept
{
    const __m256i one = _mm256_set1_epi32 (1024);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i at = load8 (column + i);
        const int32_t lo = std::min (column[i], column[i + 7]), hi = std::max (column[i], column[i + 7]);
        __m256i left, right;
        if (hi - lo <= 15)
        {
            const __m256i index = _mm256_sub_epi32 (at, _mm256_set1_epi32 (lo));
            left = takeEight (blend + lo, index);
            right = takeEight (blend + lo + 1, index);
        }
        else
        {
            left = _mm256_i32gather_epi32 ((const int*) (const void*) blend, at, 4);
            right = _mm256_i32gather_epi32 ((const int*) (const void*) (blend + 1), at, 4);
        }
        const __m256i kx = _mm256_loadu_si256 ((const __m256i*) (weight + i));
        _mm256_storeu_si256 ((__m256i*) (sums + i),
                             _mm256_add_epi32 (_mm256_mullo_epi32 (left, _mm256_sub_epi32 (one, kx)), _mm256_mullo_epi32 (right, kx)));
    }
    return i;
}
#endif

// The horizontal half of a separable bilinear sample: each pixel's sum of two neighbouring
// values of a row's vertical blend (see RowBlend), blend[column] (1024 - weight) +
// blend[column + 1] weight. `blend` is readable 16 values past the last column.
inline void mixPairs (const uint32_t* blend, const int32_t* column, const uint32_t* weight, int n, uint32_t* sums) noexcept
{
    int i = 0;
#if ZORVA_CPU_GATHER
    if (gathersAvailable())
        i = mixPairsWide (blend, column, weight, n, sums);
#endif
    for (; i < n; ++i)
        sums[i] = blend[column[i]] * (1024 - weight[i]) + blend[column[i] + 1] * weight[i];
}

// A row pair of a one-channel picture blended vertically once over the picture's width,
// in 1/1024 (r0 (1024 - ky) + r1 ky), the last texel repeated past the end so that every
// column has a right neighbour. A bilinear sample is then two of these values mixed by
// mixPairs: the same integer sum as the four texels weighted at once
// ((r0 jy + r1 ky) jx + (r0' jy + r1' ky) kx), so the same value.
struct RowBlend
{
    static constexpr int pad = 16;
    std::vector<uint32_t> blend;

    // Inlined, so that it is compiled for the processor of the row function calling it.
    [[gnu::always_inline]] const uint32_t* of (const uint8_t* __restrict r0, const uint8_t* __restrict r1, uint32_t ky, int width)
    {
        blend.resize ((size_t) width + pad);
        uint32_t* __restrict b = blend.data();
        const uint32_t jy = 1024 - ky;
        for (int i = 0; i < width; ++i)
            b[i] = r0[i] * jy + r1[i] * ky;
        std::fill (b + width, b + width + pad, b[width - 1]);
        return b;
    }
};

// The texel columns and weights of pixels along rows of the output where nothing is turned
// (dv 0): the same on every row, found once with tapsAlong's arithmetic.
struct Columns
{
    std::vector<int32_t> column;
    std::vector<uint32_t> weight;
    float u0 = 0.0f, du = 0.0f;
    int from = 0, to = 0, width = 0;

    // The columns of pixels from .. to - 1 of coordinates u + px d, kept while they hold.
    [[gnu::always_inline]] void of (const Plane& p, float u, float d, int a, int b)
    {
        if (width == p.width && u == u0 && d == du && a >= from && b <= to)
            return;
        width = p.width, u0 = u, du = d, from = a, to = b;
        column.resize ((size_t) std::max (0, b - a));
        weight.resize (column.size());
        const float w = (float) p.width, lastX = w - 1.0f;
        const int32_t maxX = p.width - 1;
        int32_t* __restrict c = column.data();
        uint32_t* __restrict k = weight.data();
        for (int i = 0; i < b - a; ++i)
        {
            const float px = (float) (a + i) + 0.5f;
            float x = (u + px * d) * w - 0.5f;
            x = x > 0.0f ? (x < lastX ? x : lastX) : 0.0f;   // NaN lands on the first texel
            int32_t ix = (int32_t) x;
            ix = ix < 0 ? 0 : (ix > maxX ? maxX : ix);
            c[i] = ix;
            k[i] = (uint32_t) (int32_t) ((x - (float) ix) * 1024.0f + 0.5f);
        }
    }
};

// One-channel bilinear samples along rows of the output where nothing is turned: each
// row's two texel rows are blended once (RowBlend), and each pixel mixes two of those
// blends at its columns. The sums are filter1's, so are the values.
struct RowSampler1
{
    Columns columns;
    RowBlend rows;
    const uint32_t* blend = nullptr;

    // The row pair of coordinate v, as tapsAlong finds it with dv 0.
    [[gnu::always_inline]] void row (const Plane& p, float v)
    {
        const float h = (float) p.height, lastY = h - 1.0f;
        float y = v * h - 0.5f;
        y = y > 0.0f ? (y < lastY ? y : lastY) : 0.0f;
        int32_t iy = (int32_t) y;
        iy = iy < 0 ? 0 : (iy > p.height - 1 ? p.height - 1 : iy);
        const uint32_t ky = (uint32_t) (int32_t) ((y - (float) iy) * 1024.0f + 0.5f);
        const uint8_t* r0 = p.data + (size_t) iy * p.stride;
        blend = rows.of (r0, iy < p.height - 1 ? r0 + p.stride : r0, ky, p.width);
    }

    // Samples of pixels x0 .. x0 + n - 1 (within the columns, n at most a run).
    [[gnu::always_inline]] void sample (int x0, int n, float* __restrict out) const
    {
        uint32_t sums[runLength];
        const int at = x0 - columns.from;
        mixPairs (blend, columns.column.data() + at, columns.weight.data() + at, n, sums);
        for (int i = 0; i < n; ++i)
            out[i] = (float) (int32_t) sums[i] * fixedScale;
    }
};

// Four-channel bilinear samples of a run: integer sums of the four texels, one
// conversion per channel; alpha too where asked.
template <bool withAlpha>
inline void filter4 (const uint8_t* base, const Taps& t, int n, float* r, float* g, float* b, float* a) noexcept
{
    int i = 0;
#if ZORVA_CPU_GATHER
    if (gathersAvailable())
        i = filter4Wide<withAlpha> (base, t, n, r, g, b, a);
#endif
    for (; i < n; ++i)
    {
        const uint8_t* q = base + t.at[i];
        const uint32_t p00 = load32 (q), p01 = load32 (q + t.right[i]);
        const uint32_t p10 = load32 (q + t.down[i]), p11 = load32 (q + t.down[i] + t.right[i]);
        const uint32_t kx = t.wx[i], jx = 1024 - kx, ky = t.wy[i], jy = 1024 - ky;
        const uint32_t w00 = jx * jy, w01 = kx * jy, w10 = jx * ky, w11 = kx * ky;
        const auto mix = [&] (int shift)
        {
            const uint32_t sum = ((p00 >> shift) & 255u) * w00 + ((p01 >> shift) & 255u) * w01
                               + ((p10 >> shift) & 255u) * w10 + ((p11 >> shift) & 255u) * w11;
            return (float) (int32_t) sum * fixedScale;
        };
        b[i] = mix (0);
        g[i] = mix (8);
        r[i] = mix (16);
        if constexpr (withAlpha)
            a[i] = mix (24);
    }
}

// Bilinear samples of a four-channel picture along a run: coordinates u0 + px du,
// v0 + px dv at pixel centres px = x0 + i + 0.5.
template <bool withAlpha>
inline void sampleRun4 (const Plane& p, float u0, float du, float v0, float dv, int x0, int n, Taps& t, float* r, float* g,
                        float* b, float* a) noexcept
{
    int done = 0;
#if ZORVA_CPU_GATHER
    if (dv == 0.0f && gathersAvailable())
        done = levelRun4Wide<withAlpha> (p, u0, du, v0, x0, n, r, g, b, a);
#endif
    if (done == n)
        return;
    tapsAlong (p, u0, du, v0, dv, x0 + done, n - done, t);
    filter4<withAlpha> (p.data, t, n - done, r + done, g + done, b + done, withAlpha ? a + done : nullptr);
}

// Four-channel samples of pixels x0 .. x0 + n - 1 along row v0 of the picture at the
// columns found for them (`c` holds them); the same values as sampleRun4.
template <bool withAlpha>
inline void sampleAlong4 (const Plane& p, const Columns& c, float v0, int x0, int n, Taps& t, float* r, float* g, float* b, float* a) noexcept
{
    int done = 0;
#if ZORVA_CPU_GATHER
    if (gathersAvailable())
        done = levelRun4Wide<withAlpha, true> (p, c.u0, c.du, v0, x0, n, r, g, b, a, c.column.data() + (x0 - c.from),
                                               c.weight.data() + (x0 - c.from));
#endif
    if (done < n)
        sampleRun4<withAlpha> (p, c.u0, c.du, v0, 0.0f, x0 + done, n - done, t, r + done, g + done, b + done, withAlpha ? a + done : nullptr);
}

inline void filter1 (const Plane& p, const Taps& t, int n, float* out) noexcept
{
    int i = 0;
#if ZORVA_CPU_GATHER
    if (gathersAvailable() && p.stride * (size_t) (p.height - 1) + (size_t) p.width >= 6)
        i = filter1Wide (p.data, t, n, out);
#endif
    for (; i < n; ++i)
    {
        const uint8_t* q = p.data + t.at[i];
        const uint32_t kx = t.wx[i], jx = 1024 - kx, ky = t.wy[i], jy = 1024 - ky;
        const uint32_t sum = q[0] * (jx * jy) + q[t.right[i]] * (kx * jy) + q[t.down[i]] * (jx * ky) + q[t.down[i] + t.right[i]] * (kx * ky);
        out[i] = (float) (int32_t) sum * fixedScale;
    }
}

// The pixels x of [0, width) whose centre puts f0 + (x + 0.5) df inside [0, 1], widened
// by two pixels: the per-pixel test decides at the ends.
inline void insideSpan (float f0, float df, int width, int& xa, int& xb) noexcept
{
    if (! std::isfinite (f0) || ! std::isfinite (df))
        return;   // the per-pixel test handles it
    if (df == 0.0f)
    {
        if (! (f0 >= 0.0f && f0 <= 1.0f))
            xa = xb = 0;
        return;
    }
    double lo = (0.0 - f0) / df - 0.5, hi = (1.0 - f0) / df - 0.5;
    if (lo > hi)
        std::swap (lo, hi);
    const double a = std::max ((double) xa, std::floor (lo) - 2.0);
    const double b = std::min ((double) xb, std::ceil (hi) + 3.0);
    xa = (int) std::clamp (a, 0.0, (double) width);
    xb = (int) std::clamp (b, (double) xa, (double) width);
}

// The colours of a camera run, kept apart so that each step is one loop.
struct CameraRun
{
    float r[runLength], g[runLength], b[runLength], a[runLength], extra[runLength];
};
// An alpha this close to 1 is whole: the camera's colour is taken as it is, and nothing
// needs to be drawn under it.
constexpr float wholeAlpha = 1.0f - 1.0f / 65536.0f;

// Colour arithmetic of whole runs, on arrays that do not overlap. Where the alpha is whole
// the colour under it is not read (it may not have been drawn).
inline void blendRun (float* __restrict rr, float* __restrict gg, float* __restrict bb, const float* __restrict r,
                      const float* __restrict g, const float* __restrict b, const float* __restrict a, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const bool whole = a[i] >= wholeAlpha;
        rr[i] = whole ? r[i] : rr[i] + (r[i] - rr[i]) * a[i];
        gg[i] = whole ? g[i] : gg[i] + (g[i] - gg[i]) * a[i];
        bb[i] = whole ? b[i] : bb[i] + (b[i] - bb[i]) * a[i];
    }
}

// A few runs of a row's pixels, [from, to) in order. Runs closer than `joinGap` are drawn as
// one (a short gap costs less than another run); past `most` the last run is widened, which
// draws more but never less.
struct Spans
{
    static constexpr int most = 24, joinGap = 16;
    int from[most], to[most];
    int count = 0;

    void add (int a, int b, int gap = 1) noexcept
    {
        if (b <= a)
            return;
        if (count > 0 && (a - to[count - 1] < gap || count == most))
        {
            to[count - 1] = b;
            return;
        }
        from[count] = a;
        to[count] = b;
        ++count;
    }

    // The values are looked at in blocks of 8 pixels, each block a short loop without
    // branches: a row is scanned at a fraction of its pixels' cost. Inlined, so that they
    // are compiled for the processor of the row function calling them.
    static constexpr int block = 8;

    template <typename Test>
    [[gnu::always_inline]] static int passing (const float* values, int n, Test holds) noexcept
    {
        int count = 0;
        for (int i = 0; i < n; ++i)
            count += holds (values[i]) ? 1 : 0;
        return count;
    }

    // The runs of [0, width) where `holds` is true of some value of a block, short gaps
    // joined.
    template <typename Test>
    [[gnu::always_inline]] void inside (const float* values, int width, Test holds) noexcept
    {
        for (int x = 0; x < width;)
        {
            while (x < width && passing (values + x, std::min (block, width - x), holds) == 0)
                x += block;
            const int start = std::min (x, width);
            while (x < width && passing (values + x, std::min (block, width - x), holds) > 0)
                x += block;
            add (start, std::min (x, width), joinGap);
        }
    }

    // [0, width) less the runs of at least `joinGap` pixels of blocks where `holds` is true
    // of every value.
    template <typename Test>
    [[gnu::always_inline]] void outside (const float* values, int width, Test holds) noexcept
    {
        int open = 0;
        for (int x = 0; x < width;)
        {
            while (x < width && passing (values + x, std::min (block, width - x), holds) < std::min (block, width - x))
                x += block;
            const int start = std::min (x, width);
            while (x < width && passing (values + x, std::min (block, width - x), holds) == std::min (block, width - x))
                x += block;
            const int end = std::min (x, width);
            if (end - start >= joinGap)
            {
                add (open, start);
                open = end;
            }
        }
        add (open, width);
    }
};

// The pictures of one kind (under or over the camera) over pixels from .. to - 1 of a row
// of colours. Within
// the row a picture's texture coordinates are affine in x, like the camera's.
ZORVA_SIMD_CLONES
void drawStickers (const Inputs& in, int width, float py, bool behind, float* rr, float* gg, float* bb, int from, int to) noexcept
{
    Taps taps;
    CameraRun run;
    for (int i = 0; i < in.pictureCount; ++i)
    {
        const auto& s = in.stickers[i];
        const auto& pic = in.pictures[i];
        if ((s.b.w > 0.5f) != behind || ! tappable (pic) || pic.channels != 4)
            continue;
        const float cx = s.a.x, cy = s.a.y, hw = s.a.z, hh = s.a.w, cs = s.b.x, sn = s.b.y, op = s.b.z;
        if (! (hw > 0.0f && hh > 0.0f && hw < 1.0e6f && hh < 1.0e6f) || ! std::isfinite (cx) || ! std::isfinite (cy))
            continue;
        const float ex = std::abs (cs) * hw + std::abs (sn) * hh;
        const float ey = std::abs (sn) * hw + std::abs (cs) * hh;
        const float dy = py - cy;
        if (! (std::abs (dy) <= ey + 1.0f))
            continue;
        // The box's columns, clamped before they become integers: a picture far outside
        // the frame gives an empty run, not a loop over billions of columns.
        const float xaF = std::floor (cx - ex - 1.0f), xbF = std::ceil (cx + ex + 1.0f);
        int xa = xaF > (float) from ? (xaF < (float) to ? (int) xaF : to) : from;
        int xb = xbF < (float) to ? (xbF > (float) from ? (int) xbF : from) : to;
        if (xa >= xb)
            continue;
        // tx = ((px - cx) cs - dy sn) / 2hw + 0.5 and ty = ((px - cx) sn + dy cs) / 2hh + 0.5.
        const float du = cs / (2.0f * hw), dv = sn / (2.0f * hh);
        const float u0 = (-cx * cs - dy * sn) / (2.0f * hw) + 0.5f;
        const float v0 = (-cx * sn + dy * cs) / (2.0f * hh) + 0.5f;
        insideSpan (u0, du, width, xa, xb);
        insideSpan (v0, dv, width, xa, xb);
        for (int x0 = xa; x0 < xb; x0 += runLength)
        {
            const int n = std::min (runLength, xb - x0);
            sampleRun4<true> (pic, u0, du, v0, dv, x0, n, taps, run.r, run.g, run.b, run.a);
            for (int j = 0; j < n; ++j)
            {
                const float px = (float) (x0 + j) + 0.5f;
                const float tx = u0 + px * du, ty = v0 + px * dv;
                const bool inside = tx >= 0.0f && tx <= 1.0f && ty >= 0.0f && ty <= 1.0f;
                const float o = inside ? op : 0.0f;
                const float k = 1.0f - run.a[j] * o;
                rr[x0 + j] = rr[x0 + j] * k + run.r[j] * o;
                gg[x0 + j] = gg[x0 + j] * k + run.g[j] * o;
                bb[x0 + j] = bb[x0 + j] * k + run.b[j] * o;
            }
        }
    }
}

// Spill: the key's channel no brighter than the brighter of the other two, by the amount.
// The camera's colour of a run: CameraLook's steps after the key, one loop per run.
// Always inlined, so that it is compiled for the processor of the row function calling it.
[[gnu::always_inline]] inline void colourRun (float* __restrict rr, float* __restrict gg, float* __restrict bb, const CameraLook& look, int n) noexcept
{
    const float kr = look.gainR, kg = look.gainG, kb = look.gainB, sat = look.saturation, contrast = look.contrast;
    for (int i = 0; i < n; ++i)
    {
        const float r = rr[i] * kr, g = gg[i] * kg, b = bb[i] * kb;
        const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        rr[i] = clamp01 ((l + (r - l) * sat - 0.5f) * contrast + 0.5f);
        gg[i] = clamp01 ((l + (g - l) * sat - 0.5f) * contrast + 0.5f);
        bb[i] = clamp01 ((l + (b - l) * sat - 0.5f) * contrast + 0.5f);
    }
}

[[gnu::always_inline]] inline void spillRun (float* __restrict k, const float* __restrict o1, const float* __restrict o2, float amount, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float other = std::max (o1[i], o2[i]);
        k[i] = k[i] + (std::min (k[i], other) - k[i]) * amount;
    }
}
}

Float4 chromaOf (float r, float g, float b) noexcept
{
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return { (b - y) / 1.8556f, (r - y) / 1.5748f, 0.0f, 0.0f };
}

Float4 coverFor (double c, double a) noexcept
{
    if (! (c > 0.0) || ! std::isfinite (c))
        c = 16.0 / 9.0;
    if (c > a)
        return { (float) (a / c), 1.0f, (float) ((1.0 - a / c) / 2.0), 0.0f };
    return { 1.0f, (float) (c / a), 0.0f, (float) ((1.0 - c / a) / 2.0) };
}

Params makeParams (const Scene& scene, const FrameFacts& f) noexcept
{
    Params p;
    const double a = (double) f.width / std::max (1, f.height);
    p.out = { (float) f.width, (float) f.height, (float) f.pictures, (float) f.seconds };
    const auto& cam = scene.camera;
    p.cam = { cam.x, cam.y, cam.scale > 0.05f ? cam.scale : 0.05f, cam.mirror ? 1.0f : 0.0f };
    const double angle = -(double) cam.rotate * 3.14159265358979323846 / 180.0;
    p.camRot = { (float) std::cos (angle), (float) std::sin (angle), 0.0f, 0.0f };
    const bool hasCamera = f.cameraWidth > 0 && f.cameraHeight > 0;
    p.cover = coverFor (hasCamera ? (double) f.cameraWidth / f.cameraHeight : 16.0 / 9.0, a);
    const bool hasBg = f.backgroundWidth > 0 && f.backgroundHeight > 0;
    p.bg = hasBg ? coverFor ((double) f.backgroundWidth / f.backgroundHeight, a) : Float4 { 1.0f, 1.0f, 0.0f, 0.0f };
    const auto& bg = scene.background;
    p.bg2 = { bg.offset.x, bg.offset.y, bg.zoom > 1.0f ? bg.zoom : 1.0f, f.backgroundLevel };
    p.flags = { hasBg ? 1.0f : 0.0f, 1.0f, cam.chroma.enabled ? 1.0f : 0.0f, bg.dim * 0.7f };
    const auto& k = cam.chroma.keyColour;
    const float kr = k.red / 255.0f, kg = k.green / 255.0f, kb = k.blue / 255.0f;
    const auto chroma = chromaOf (kr, kg, kb);
    p.key = { chroma.x, chroma.y, cam.chroma.similarity, cam.chroma.smoothness };
    const float dominant = (k.red >= k.green && k.red >= k.blue) ? 0.0f : (k.green >= k.blue ? 1.0f : 2.0f);
    p.key2 = { cam.chroma.spill, dominant, hasCamera ? 1.0f : 0.0f, 0.0f };
    p.gains = { f.gains[0], f.gains[1], f.gains[2], 0.0f };
    const auto& c = cam.color;
    p.adjust = { c.exposure, c.temperature, c.saturation, c.contrast };
    float person = 0.0f;
    if (f.personUsed)
        person = (cam.mask.personMode == PersonMode::aiDrawn && ! cam.mask.shapes.empty()) ? 2.0f : 1.0f;
    p.person = { person, 0.0f, 0.0f, 0.0f };
    return p;
}

Sticker makeSticker (const ForegroundItem& item, int index, int pw, int ph, int width, int height, double seconds) noexcept
{
    const double w = (double) item.scale * width;
    const double h = pw > 0 ? w * ph / pw : 0.0;
    const double degrees = std::sin (index + 1.2 * seconds) * item.sway * 4.0 + item.rotate;
    const double angle = -degrees * 3.14159265358979323846 / 180.0;
    Sticker s;
    s.a = { (float) (item.x * width), (float) (item.y * height - h / 2.0), (float) (w / 2.0), (float) (h / 2.0) };
    s.b = { (float) std::cos (angle), (float) std::sin (angle), 1.0f, item.behind ? 1.0f : 0.0f };
    return s;
}

CameraLook::CameraLook (const Params& p) noexcept
{
    key = p.flags.z > 0.5f;
    keyU = p.key.x;
    keyV = p.key.y;
    similarity = p.key.z;
    similarityTop = p.key.z + std::max (p.key.w, 0.001f);
    spill = p.key2.x;
    spillChannel = std::clamp ((int) p.key2.y, 0, 2);
    const float exposure = 1.0f + p.adjust.x * 0.45f;
    gainR = p.gains.x * exposure * (1.0f + 0.12f * p.adjust.y);
    gainG = p.gains.y * exposure;
    gainB = p.gains.z * exposure * (1.0f - 0.12f * p.adjust.y);
    saturation = 1.0f + p.adjust.z;
    contrast = 1.0f + 0.5f * p.adjust.w;
}

float cameraPixel (const Params& p, const CameraLook& look, const Inputs& in, float u, float v, float rgb[3]) noexcept
{
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    if (! (p.key2.z > 0.5f && in.camera.valid()))
        return 0.0f;
    const auto raw = sample4 (in.camera, u, v);
    float a = p.flags.y > 0.5f && in.mask.valid() ? sample1 (in.mask, u, v) : 1.0f;
    if (in.person.valid() && p.person.x > 0.5f)
    {
        const float pm = sample1 (in.person, u, v);
        a = p.person.x > 1.5f ? std::max (a, pm) : pm;
    }
    rgb[0] = raw.r, rgb[1] = raw.g, rgb[2] = raw.b;
    look.apply (rgb[0], rgb[1], rgb[2], a);
    return a;
}

ZORVA_SIMD_CLONES
void cameraPixels (const Params& p, const CameraLook& look, const Inputs& in, const float* u, const float* v, int n,
                   float* r, float* g, float* b, float* alpha) noexcept
{
    if (n <= 0)
        return;
    if (! (p.key2.z > 0.5f && in.camera.valid()))
    {
        std::fill (r, r + n, 0.0f);
        std::fill (g, g + n, 0.0f);
        std::fill (b, b + n, 0.0f);
        std::fill (alpha, alpha + n, 0.0f);
        return;
    }
    const bool useMask = p.flags.y > 0.5f && in.mask.valid();
    const bool usePerson = in.person.valid() && p.person.x > 0.5f, personWithDrawn = p.person.x > 1.5f;
    // Pictures the taps cannot address are sampled one point at a time.
    if (! (tappable (in.camera) && in.camera.channels == 4) || (useMask && ! (tappable (in.mask) && in.mask.channels == 1))
        || (usePerson && ! (tappable (in.person) && in.person.channels == 1)))
    {
        for (int i = 0; i < n; ++i)
        {
            float rgb[3];
            alpha[i] = cameraPixel (p, look, in, u[i], v[i], rgb);
            r[i] = rgb[0], g[i] = rgb[1], b[i] = rgb[2];
        }
        return;
    }
    Taps taps;
    float extra[runLength];
    for (int x0 = 0; x0 < n; x0 += runLength)
    {
        const int m = std::min (runLength, n - x0);
        const float* pu = u + x0;
        const float* pv = v + x0;
        float* pr = r + x0;
        float* pg = g + x0;
        float* pb = b + x0;
        float* pa = alpha + x0;
        tapsAt (in.camera, pu, pv, m, taps);
        filter4<false> (in.camera.data, taps, m, pr, pg, pb, nullptr);
        if (useMask)
        {
            tapsAt (in.mask, pu, pv, m, taps);
            filter1 (in.mask, taps, m, pa);
        }
        else
            std::fill (pa, pa + m, 1.0f);
        if (usePerson)
        {
            tapsAt (in.person, pu, pv, m, taps);
            filter1 (in.person, taps, m, extra);
            for (int i = 0; i < m; ++i)
                pa[i] = personWithDrawn ? std::max (pa[i], extra[i]) : extra[i];
        }
        if (look.key)
        {
            for (int i = 0; i < m; ++i)
            {
                const float cr = pr[i], cg = pg[i], cb = pb[i];
                const float luma = 0.2126f * cr + 0.7152f * cg + 0.0722f * cb;
                const float dcb = (cb - luma) / 1.8556f - look.keyU, dcr = (cr - luma) / 1.5748f - look.keyV;
                pa[i] *= smoothstep (look.similarity, look.similarityTop, std::sqrt (dcb * dcb + dcr * dcr));
            }
            float* chan[3] = { pr, pg, pb };
            spillRun (chan[look.spillChannel], chan[(look.spillChannel + 1) % 3], chan[(look.spillChannel + 2) % 3], look.spill, m);
        }
        colourRun (pr, pg, pb, look, m);
    }
}

void pictureRow (const Inputs& in, int width, float py, bool behind, float* r, float* g, float* b) noexcept
{
    drawStickers (in, width, py, behind, r, g, b, 0, width);
}

Float4 sampleBilinear (const Plane& picture, float u, float v) noexcept
{
    if (! picture.valid())
        return {};
    if (picture.channels == 1)
    {
        const float c = sample1 (picture, u, v);
        return { c, c, c, c };
    }
    const auto c = sample4 (picture, u, v);
    return { c.r, c.g, c.b, c.a };
}

Float4 sampleLevels (const MipPlanes& m, float u, float v, float level) noexcept
{
    if (m.count < 1)
        return {};
    level = level > 0.0f ? std::min (level, (float) (m.count - 1)) : 0.0f;   // NaN: level 0
    const int l0 = std::clamp ((int) level, 0, m.count - 1);
    const float f = level - (float) l0;
    auto c = sampleBilinear (m.level[l0], u, v);
    if (f > 0.0f && l0 + 1 < m.count)
    {
        const auto d = sampleBilinear (m.level[l0 + 1], u, v);
        c = { c.x + (d.x - c.x) * f, c.y + (d.y - c.y) * f, c.z + (d.z - c.z) * f, c.w + (d.w - c.w) * f };
    }
    return c;
}

ZORVA_SIMD_CLONES
void sampleLevelsAt (const MipPlanes& m, const float* u, const float* v, int n, float level, float* r, float* g, float* b) noexcept
{
    if (n <= 0)
        return;
    if (m.count < 1)
    {
        std::fill (r, r + n, 0.0f);
        std::fill (g, g + n, 0.0f);
        std::fill (b, b + n, 0.0f);
        return;
    }
    level = level > 0.0f ? std::min (level, (float) (m.count - 1)) : 0.0f;   // NaN: level 0
    const int l0 = std::clamp ((int) level, 0, m.count - 1);
    const float f = level - (float) l0;
    const bool two = f > 0.0f && l0 + 1 < m.count;
    const auto fits = [] (const Plane& p) { return tappable (p) && p.channels == 4; };
    if (! fits (m.level[l0]) || (two && ! fits (m.level[l0 + 1])))
    {
        for (int i = 0; i < n; ++i)
        {
            const auto c = sampleLevels (m, u[i], v[i], level);
            r[i] = c.x, g[i] = c.y, b[i] = c.z;
        }
        return;
    }
    Taps taps;
    float dr[runLength], dg[runLength], db[runLength];
    for (int x0 = 0; x0 < n; x0 += runLength)
    {
        const int k = std::min (runLength, n - x0);
        float* pr = r + x0;
        float* pg = g + x0;
        float* pb = b + x0;
        tapsAt (m.level[l0], u + x0, v + x0, k, taps);
        filter4<false> (m.level[l0].data, taps, k, pr, pg, pb, nullptr);
        if (! two)
            continue;
        tapsAt (m.level[l0 + 1], u + x0, v + x0, k, taps);
        filter4<false> (m.level[l0 + 1].data, taps, k, dr, dg, db, nullptr);
        for (int i = 0; i < k; ++i)
        {
            pr[i] = pr[i] + (dr[i] - pr[i]) * f;
            pg[i] = pg[i] + (dg[i] - pg[i]) * f;
            pb[i] = pb[i] + (db[i] - pb[i]) * f;
        }
    }
}

ZORVA_SIMD_CLONES
void compositeRows (const Params& p, const Inputs& in, uint8_t* out, size_t outStride, int y0, int y1, float* scratch) noexcept
{
    const int W = (int) p.out.x;
    const float fw = p.out.x, fh = p.out.y;
    float* rr = scratch;
    float* gg = scratch + W;
    float* bb = scratch + 2 * W;
    float* cameraAlpha = scratch + 3 * W;   // for the ambient effects over the camera
    const auto* ambient = in.ambient;
    const float dimK = 1.0f - p.flags.w;
    const bool hasCamera = p.key2.z > 0.5f && tappable (in.camera) && in.camera.channels == 4;
    const bool useMask = p.flags.y > 0.5f && tappable (in.mask) && in.mask.channels == 1;
    const float personMode = tappable (in.person) && in.person.channels == 1 ? p.person.x : 0.0f;
    const bool usePerson = personMode > 0.5f, personWithDrawn = personMode > 1.5f;
    // The drawn and the person mask are usually made at one size: their taps are shared.
    const bool masksAlike = useMask && usePerson && in.mask.width == in.person.width && in.mask.height == in.person.height
                            && in.mask.stride == in.person.stride;
    const CameraLook look (p);

    // The background's level (or two levels), the same for every row.
    const auto& m = in.background;
    float level = p.bg2.w > 0.0f ? p.bg2.w : 0.0f;
    level = std::min (level, (float) (m.count - 1));
    const int l0 = m.count > 0 ? std::clamp ((int) level, 0, m.count - 1) : 0;
    const float lf = level - (float) l0;
    const bool twoLevels = m.count > 0 && lf > 0.0f && l0 + 1 < m.count && tappable (m.level[l0 + 1]);
    const bool hasBg = p.flags.x > 0.5f && m.count > 0 && tappable (m.level[l0]) && m.level[l0].channels == 4
                       && (! twoLevels || m.level[l0 + 1].channels == 4);
    const float bgScaleX = p.bg.x / (p.bg2.z * fw);

    // Camera coordinates along a row are affine in x: start and step.
    const float cs = p.camRot.x, sn = p.camRot.y, z = p.cam.z;
    const float cdx = cs / (fw * z) * p.cover.x * (p.cam.w > 0.5f ? -1.0f : 1.0f);
    const float cdy = sn / (fh * z) * p.cover.y;

    Taps taps;
    CameraRun run;
    // Where nothing is turned, the camera, the background and the masks are sampled along
    // one row pair each, at columns found once.
    const bool alongRow = cdy == 0.0f;
    thread_local RowSampler1 maskRow, personRow;
    thread_local Columns cameraColumns, backgroundColumns[2];
    const auto cameraRun = [&] (int x0, int n, float u0, float v0)
    {
        if (alongRow)
            sampleAlong4<false> (in.camera, cameraColumns, v0, x0, n, taps, run.r, run.g, run.b, nullptr);
        else
            sampleRun4<false> (in.camera, u0, cdx, v0, cdy, x0, n, taps, run.r, run.g, run.b, nullptr);
    };

    // A camera with neither mask nor key covers what lies under it.
    const bool opaqueCamera = hasCamera && ! useMask && ! usePerson && ! look.key;
    // A masked camera's alpha is known before its colour: where it is whole (and no key
    // can lower it) nothing under it is drawn, where it is 0 the camera is not sampled.
    const bool masked = hasCamera && ! opaqueCamera;
    const bool skipUnder = masked && ! look.key;
    // The person mask alone replaces the drawn one.
    const bool drawnRead = useMask && (! usePerson || personWithDrawn);

    for (int y = y0; y < y1; ++y)
    {
        const float py = (float) y + 0.5f;
        const float v = py / fh;

        // The camera's row: its coordinates at px = 0 and the pixels it may cover.
        float u0 = 0.0f, v0 = 0.0f;
        int xa = 0, xb = 0;
        if (hasCamera)
        {
            const float q1 = (v - 0.5f - p.cam.y) * fh;
            const float q0 = (0.0f - 0.5f - p.cam.x) * fw;   // at px = 0
            const float r0 = q0 * cs - q1 * sn, r1 = q0 * sn + q1 * cs;
            u0 = (r0 / fw / z + 0.5f) * p.cover.x + p.cover.z;
            v0 = (r1 / fh / z + 0.5f) * p.cover.y + p.cover.w;
            if (p.cam.w > 0.5f)
                u0 = 1.0f - u0;
            xb = W;
            insideSpan (u0, cdx, W, xa, xb);
            insideSpan (v0, cdy, W, xa, xb);
        }
        const auto inside = [&] (int x)
        {
            const float px = (float) x + 0.5f;
            const float cu = u0 + px * cdx, cv = v0 + px * cdy;
            return cu >= 0.0f && cu <= 1.0f && cv >= 0.0f && cv <= 1.0f;
        };

        // The pixels whose base is drawn: beside an opaque camera's exact span (both
        // coordinates are monotonic along the row, so the pixels inside the picture are one
        // run), around a masked camera's whole runs, or all of them.
        if (hasCamera && alongRow)
            cameraColumns.of (in.camera, u0, cdx, 0, W);
        Spans under;
        int coverA = xa, coverB = xb;
        while (coverA < coverB && ! inside (coverA))
            ++coverA;
        while (coverB > coverA && ! inside (coverB - 1))
            --coverB;
        if (opaqueCamera)
        {
            under.add (0, coverA);
            under.add (coverB, W);
        }
        else if (! masked)
        {
            under.add (0, W);
            if (ambient != nullptr)
                std::fill (cameraAlpha, cameraAlpha + W, 0.0f);
        }
        if (masked)
        {
            // The camera's alpha before the key: the drawn mask, the person mask, nothing
            // outside the camera picture. Where nothing is turned the masks are sampled
            // along one row pair each, by their row samplers.
            std::fill (cameraAlpha, cameraAlpha + coverA, 0.0f);
            std::fill (cameraAlpha + coverB, cameraAlpha + W, 0.0f);
            if (alongRow && drawnRead)
            {
                maskRow.columns.of (in.mask, u0, cdx, coverA, coverB);
                maskRow.row (in.mask, v0);
            }
            if (alongRow && usePerson)
            {
                personRow.columns.of (in.person, u0, cdx, coverA, coverB);
                personRow.row (in.person, v0);
            }
            for (int x0 = coverA; x0 < coverB; x0 += runLength)
            {
                const int n = std::min (runLength, coverB - x0);
                float* a = cameraAlpha + x0;
                if (drawnRead && alongRow)
                {
                    maskRow.sample (x0, n, a);
                }
                else if (drawnRead)
                {
                    tapsAlong (in.mask, u0, cdx, v0, cdy, x0, n, taps);
                    filter1 (in.mask, taps, n, a);
                }
                else
                {
                    std::fill (a, a + n, 1.0f);
                }
                if (usePerson)
                {
                    float* pm = personWithDrawn ? run.extra : a;
                    if (alongRow)
                    {
                        personRow.sample (x0, n, pm);
                    }
                    else
                    {
                        if (! (masksAlike && drawnRead))
                            tapsAlong (in.person, u0, cdx, v0, cdy, x0, n, taps);
                        filter1 (in.person, taps, n, pm);
                    }
                    if (personWithDrawn)
                        for (int i = 0; i < n; ++i)
                            a[i] = std::max (a[i], run.extra[i]);
                }
            }
            if (skipUnder)
                under.outside (cameraAlpha, W, [] (float a) { return a >= wholeAlpha; });
            else
                under.add (0, W);
        }

        // The base: the background or the plain dark colour, darkened.
        for (int s = 0; s < under.count; ++s)
        {
            const int from = under.from[s], to = under.to[s];
            if (! hasBg)
            {
                std::fill (rr + from, rr + to, 0.04f * dimK);
                std::fill (gg + from, gg + to, 0.055f * dimK);
                std::fill (bb + from, bb + to, 0.086f * dimK);
                continue;
            }
            const float bv = ((v - 0.5f - p.bg2.y) / p.bg2.z + 0.5f) * p.bg.y + p.bg.w;
            const float bu0 = ((0.0f - 0.5f - p.bg2.x) / p.bg2.z + 0.5f) * p.bg.x + p.bg.z;
            backgroundColumns[0].of (m.level[l0], bu0, bgScaleX, 0, W);
            if (twoLevels)
                backgroundColumns[1].of (m.level[l0 + 1], bu0, bgScaleX, 0, W);
            for (int x0 = from; x0 < to; x0 += runLength)
            {
                const int n = std::min (runLength, to - x0);
                float* r = rr + x0;
                float* g = gg + x0;
                float* b = bb + x0;
                sampleAlong4<false> (m.level[l0], backgroundColumns[0], bv, x0, n, taps, r, g, b, nullptr);
                if (twoLevels)
                {
                    sampleAlong4<false> (m.level[l0 + 1], backgroundColumns[1], bv, x0, n, taps, run.r, run.g, run.b, nullptr);
                    for (int i = 0; i < n; ++i)
                    {
                        r[i] += (run.r[i] - r[i]) * lf;
                        g[i] += (run.g[i] - g[i]) * lf;
                        b[i] += (run.b[i] - b[i]) * lf;
                    }
                }
                for (int i = 0; i < n; ++i)
                {
                    r[i] *= dimK;
                    g[i] *= dimK;
                    b[i] *= dimK;
                }
            }
        }
        for (int s = 0; s < under.count; ++s)
            drawStickers (in, W, py, true, rr, gg, bb, under.from[s], under.to[s]);
        if (ambient != nullptr)
            for (int s = 0; s < under.count; ++s)
                ambient->passColumns (y, rr, gg, bb, nullptr, false, under.from[s], under.to[s]);

        if (opaqueCamera)
        {
            if (ambient != nullptr)
                std::fill (cameraAlpha, cameraAlpha + W, 0.0f);
            for (int x0 = coverA; x0 < coverB; x0 += runLength)
            {
                const int n = std::min (runLength, coverB - x0);
                cameraRun (x0, n, u0, v0);
                colourRun (run.r, run.g, run.b, look, n);
                std::copy (run.r, run.r + n, rr + x0);
                std::copy (run.g, run.g + n, gg + x0);
                std::copy (run.b, run.b + n, bb + x0);
            }
            if (ambient != nullptr)
                std::fill (cameraAlpha + coverA, cameraAlpha + coverB, 1.0f);
        }
        else if (masked)
        {
            // The camera where it shows at all.
            Spans shown;
            shown.inside (cameraAlpha, W, [] (float a) { return a > 0.0f; });
            for (int s = 0; s < shown.count; ++s)
                for (int x0 = shown.from[s]; x0 < shown.to[s]; x0 += runLength)
                {
                    const int n = std::min (runLength, shown.to[s] - x0);
                    cameraRun (x0, n, u0, v0);
                    std::copy (cameraAlpha + x0, cameraAlpha + x0 + n, run.a);
                    if (look.key)
                    {
                        for (int i = 0; i < n; ++i)
                        {
                            const float r = run.r[i], g = run.g[i], b = run.b[i];
                            const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                            const float dcb = (b - luma) / 1.8556f - look.keyU, dcr = (r - luma) / 1.5748f - look.keyV;
                            run.a[i] *= smoothstep (look.similarity, look.similarityTop, std::sqrt (dcb * dcb + dcr * dcr));
                        }
                        float* chan[3] = { run.r, run.g, run.b };
                        spillRun (chan[look.spillChannel], chan[(look.spillChannel + 1) % 3], chan[(look.spillChannel + 2) % 3], look.spill, n);
                        std::copy (run.a, run.a + n, cameraAlpha + x0);
                    }
                    colourRun (run.r, run.g, run.b, look, n);
                    blendRun (rr + x0, gg + x0, bb + x0, run.r, run.g, run.b, run.a, n);
                }
        }
        if (ambient != nullptr)
            ambient->passRow (y, rr, gg, bb, cameraAlpha, true);
        drawStickers (in, W, py, false, rr, gg, bb, 0, W);

        storeRow (rr, gg, bb, W, out + (size_t) y * outStride);
    }
}

ZORVA_SIMD_CLONES
void upscaleRows (const Plane& source, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (! tappable (source) || source.channels != 4)
        return;
    // The source columns and weights of every output column, in fixed point of 1/1024:
    // the same for every row of the band.
    constexpr int maxWidth = 4096;
    int32_t col[maxWidth], step[maxWidth];
    uint32_t wx[maxWidth];
    const int w = std::min (width, maxWidth);
    for (int x = 0; x < w; ++x)
    {
        const auto c = columnsFor (source, ((float) x + 0.5f) / (float) width);
        col[x] = c.x0 * 4;
        step[x] = (c.x1 - c.x0) * 4;
        wx[x] = (uint32_t) (c.fx * 1024.0f + 0.5f);
    }
    uint32_t packed[runLength];
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* o = out + (size_t) y * outStride;
        const auto rows = rowsFor (source, ((float) y + 0.5f) / (float) height);
        const uint32_t ky = (uint32_t) (rows.fy * 1024.0f + 0.5f), jy = 1024 - ky;
        for (int x0 = 0; x0 < w; x0 += runLength)
        {
            const int n = std::min (runLength, w - x0);
            int i = 0;
#if ZORVA_CPU_GATHER
            if (gathersAvailable())
                i = stretchWide (rows.r0, rows.r1, source.width * 4, col + x0, step + x0, wx + x0, ky, n, packed);
#endif
            for (; i < n; ++i)
            {
                const int32_t c = col[x0 + i], s = step[x0 + i];
                const uint32_t p00 = load32 (rows.r0 + c), p01 = load32 (rows.r0 + c + s);
                const uint32_t p10 = load32 (rows.r1 + c), p11 = load32 (rows.r1 + c + s);
                const uint32_t kx = wx[x0 + i], jx = 1024 - kx;
                uint32_t v = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const uint32_t top = ((p00 >> shift) & 255u) * jx + ((p01 >> shift) & 255u) * kx;
                    const uint32_t bottom = ((p10 >> shift) & 255u) * jx + ((p11 >> shift) & 255u) * kx;
                    v |= ((top * jy + bottom * ky + (1u << 19)) >> 20) << shift;
                }
                packed[i] = v;
            }
            std::memcpy (o + (size_t) x0 * 4, packed, (size_t) n * 4);
        }
    }
}

namespace
{
// e^x for x <= 0 to a relative error below 2e-5 (2^k times a degree-6 polynomial of the
// rest); below -80 it is e^-80. A bilateral weight needs no more, and std::exp would be
// most of the refinement's time.
inline float expNegative (float x) noexcept
{
    x = x > -80.0f ? x : -80.0f;                      // e^-80 is as good as 0 here
    const float t = x * 1.44269504f;                  // x / ln 2
    // floor (t) by a truncating conversion, which vectorises where floor does not.
    const int32_t truncated = (int32_t) t;
    const int32_t k = truncated - ((float) truncated > t ? 1 : 0);
    const float f = (t - (float) k) * 0.693147181f;  // in [0, ln 2)
    const float p = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f + f * (1.0f / 24.0f + f * (1.0f / 120.0f + f * (1.0f / 720.0f))))));
    int32_t bits;
    std::memcpy (&bits, &p, 4);
    bits += k * (1 << 23);
    float out;
    std::memcpy (&out, &bits, 4);
    return out;
}
}

namespace
{
// Eight floats and eight integers in one register of the row function's processor (two on
// the baseline), used only inside bilateralRun.
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int32_t Int8 __attribute__ ((vector_size (32)));
}

// The joint bilateral filter over a run of n pixels: for each pixel its 25 taps in order,
// each the weight of the neighbour's colour distance and place and its share of the mask,
// 8 pixels at a time with their sums in registers. `at[k * 5 + j]` points into plane k
// (red, green, blue, mask) of the row j - 2 rows from the pixels', at the run's first
// pixel, readable two pixels either side; `spatial` holds the taps' place terms.
ZORVA_SIMD_CLONES
void bilateralRun (const float* const* at, const float* spatial, int n, uint8_t* out) noexcept
{
    const float* red0 = at[2];
    const float* green0 = at[5 + 2];
    const float* blue0 = at[10 + 2];
    // Values are moved in and out of the vectors by memcpy, and no function takes or gives
    // one: the vectors stay in registers.
    int x = 0;
    for (; x + 8 <= n; x += 8)
    {
        Float8 r0, g0, b0;
        std::memcpy (&r0, red0 + x, sizeof (r0));
        std::memcpy (&g0, green0 + x, sizeof (g0));
        std::memcpy (&b0, blue0 + x, sizeof (b0));
        Float8 sum {}, wsum {};
        for (int j = 0; j < 5; ++j)
            for (int i = -2; i <= 2; ++i)
            {
                Float8 dr, dg, db, m;
                std::memcpy (&dr, at[j] + x + i, sizeof (dr));
                std::memcpy (&dg, at[5 + j] + x + i, sizeof (dg));
                std::memcpy (&db, at[10 + j] + x + i, sizeof (db));
                std::memcpy (&m, at[15 + j] + x + i, sizeof (m));
                dr -= r0;
                dg -= g0;
                db -= b0;
                // expNegative's steps on 8 values, so the same results.
                Float8 e = spatial[j * 5 + i + 2] - (dr * dr + dg * dg + db * db) * 50.0f;
                e = e > -80.0f ? e : -80.0f;
                const Float8 t = e * 1.44269504f;
                const Int8 truncated = __builtin_convertvector (t, Int8);
                const Int8 k = truncated + (__builtin_convertvector (truncated, Float8) > t);   // a true comparison is -1
                const Float8 f = (t - __builtin_convertvector (k, Float8)) * 0.693147181f;
                const Float8 p = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f + f * (1.0f / 24.0f + f * (1.0f / 120.0f + f * (1.0f / 720.0f))))));
                Int8 bits;
                std::memcpy (&bits, &p, sizeof (bits));
                bits += k * (1 << 23);
                Float8 w;
                std::memcpy (&w, &bits, sizeof (w));
                sum += m * w;
                wsum += w;
            }
        const Float8 mean = sum / (wsum < 0.00001f ? 0.00001f : wsum);
        for (int l = 0; l < 8; ++l)
            out[x + l] = toByte (mean[l]);
    }
    for (; x < n; ++x)
    {
        float sum = 0.0f, wsum = 0.0f;
        for (int j = 0; j < 5; ++j)
            for (int i = -2; i <= 2; ++i)
            {
                const float dr = at[j][x + i] - red0[x], dg = at[5 + j][x + i] - green0[x], db = at[10 + j][x + i] - blue0[x];
                const float w = expNegative (spatial[j * 5 + i + 2] - (dr * dr + dg * dg + db * db) * 50.0f);
                sum += at[15 + j][x + i] * w;
                wsum += w;
            }
        out[x] = toByte (sum / std::max (wsum, 0.00001f));
    }
}

// Each row pair is blended once over the mask's width (a plain loop), then each output
// column blends two of those sums: the same integer sums as a bilinear sample in 1/1024.
// Rows y0 .. y1 - 1 written from `out` on (row y0 at `out`).
ZORVA_SIMD_CLONES
void resampleRowsInto (const Plane& mask, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (! mask.valid() || width < 1)
        return;
    // The columns and weights of the output's columns, the same for every row: kept for
    // the next call of the same sizes.
    thread_local std::vector<int32_t> column;
    thread_local std::vector<uint32_t> weight, sums;
    thread_local int keptMaskWidth = 0, keptWidth = 0;
    thread_local RowBlend rows;
    if (keptMaskWidth != mask.width || keptWidth != width)
    {
        column.resize ((size_t) width);
        weight.resize ((size_t) width);
        for (int x = 0; x < width; ++x)
        {
            const auto c = columnsFor (mask, ((float) x + 0.5f) / (float) width);
            column[(size_t) x] = c.x0;   // c.x1 is c.x0 + 1 or, on the last column, its repeat
            weight[(size_t) x] = c.wx;
        }
        keptMaskWidth = mask.width;
        keptWidth = width;
    }
    sums.resize ((size_t) width);
    for (int y = y0; y < y1; ++y)
    {
        const auto pair = rowsFor (mask, ((float) y + 0.5f) / (float) height);
        mixPairs (rows.of (pair.r0, pair.r1, pair.wy, mask.width), column.data(), weight.data(), width, sums.data());
        uint8_t* __restrict o = out + (size_t) (y - y0) * outStride;
        const uint32_t* __restrict sum = sums.data();
        for (int x = 0; x < width; ++x)
            o[x] = (uint8_t) ((sum[x] + (1u << 19)) >> 20);
    }
}

// The smallest and largest mask value of each pixel's 5 x 5 window (edges repeated), for
// rows y0 .. y1 - 1 of a one-channel plane whose first row is row `firstRow` of the mask:
// five rows folded per column, then five columns per pixel, plain byte loops. `lineLo` and
// `lineHi` hold width + 4 bytes each.
ZORVA_SIMD_CLONES
void windowSpread (const Plane& low, int firstRow, int width, int height, int y0, int y1, uint8_t* __restrict lo, uint8_t* __restrict hi,
                   uint8_t* __restrict lineLo, uint8_t* __restrict lineHi) noexcept
{
    constexpr int pad = 2;
    const auto least = [] (uint8_t a, uint8_t b) { return a < b ? a : b; };
    const auto most = [] (uint8_t a, uint8_t b) { return a > b ? a : b; };
    const auto rowAt = [&] (int y) { return low.data + (size_t) (std::clamp (y, 0, height - 1) - firstRow) * low.stride; };
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* __restrict r0 = rowAt (y - 2);
        const uint8_t* __restrict r1 = rowAt (y - 1);
        const uint8_t* __restrict r2 = rowAt (y);
        const uint8_t* __restrict r3 = rowAt (y + 1);
        const uint8_t* __restrict r4 = rowAt (y + 2);
        for (int x = 0; x < width; ++x)
        {
            lineLo[pad + x] = least (least (least (r0[x], r1[x]), least (r2[x], r3[x])), r4[x]);
            lineHi[pad + x] = most (most (most (r0[x], r1[x]), most (r2[x], r3[x])), r4[x]);
        }
        for (int e = 0; e < pad; ++e)
        {
            lineLo[e] = lineLo[pad];
            lineHi[e] = lineHi[pad];
            lineLo[pad + width + e] = lineLo[pad + width - 1];
            lineHi[pad + width + e] = lineHi[pad + width - 1];
        }
        uint8_t* __restrict l = lo + (size_t) (y - y0) * (size_t) width;
        uint8_t* __restrict h = hi + (size_t) (y - y0) * (size_t) width;
        for (int x = 0; x < width; ++x)
        {
            l[x] = least (least (least (lineLo[x], lineLo[x + 1]), least (lineLo[x + 2], lineLo[x + 3])), lineLo[x + 4]);
            h[x] = most (most (most (lineHi[x], lineHi[x + 1]), most (lineHi[x + 2], lineHi[x + 3])), lineHi[x + 4]);
        }
    }
}

// The refinement of a mask of the output's own size (of which `low` holds the rows from
// `firstRow` that the band reads): every tap lands on a texel centre of
// the mask and of the camera sampled at the output's pixels, so the camera is sampled once
// per pixel of the rows the band reads (edges repeated two pixels out), and each tap is a
// pass along the row over those planes.
//
// The filter's result is a weighted mean of the 25 mask values it reads, so it lies between
// their smallest and largest. Where those are at most two steps apart (all of the picture
// but the person's edges) the middle of them is within one step of the filter and is
// written without it; the camera is sampled and filtered only along the runs of pixels
// that need it.
ZORVA_SIMD_CLONES
void refineAlignedRows (const Plane& low, int firstRow, const Plane& camera, uint8_t* out, size_t outStride, int width, int height,
                        int y0, int y1, const float* spatial) noexcept
{
    constexpr int pad = 2;
    constexpr int flatSpread = 2;   // the most a window may spread and be written as flat
    constexpr int joinGap = 16;     // runs this close are filtered as one
    const int padded = width + 2 * pad;
    const int band = y1 - y0;
    const int rows = band + 2 * pad;
    thread_local std::vector<float> planes;
    thread_local std::vector<uint8_t> spread, needed;
    struct Span { int y, from, to; };
    thread_local std::vector<Span> spans;
    spread.resize ((size_t) band * (size_t) width * 2 + (size_t) padded * 2);
    uint8_t* lo = spread.data();
    uint8_t* hi = lo + (size_t) band * (size_t) width;
    windowSpread (low, firstRow, width, height, y0, y1, lo, hi, hi + (size_t) band * (size_t) width, hi + (size_t) band * (size_t) width + padded);

    // The flat pixels written, the runs to filter found, and the padded columns they read
    // marked.
    needed.assign ((size_t) padded, 0);
    spans.clear();
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* l = lo + (size_t) (y - y0) * (size_t) width;
        const uint8_t* h = hi + (size_t) (y - y0) * (size_t) width;
        uint8_t* o = out + (size_t) y * outStride;
        for (int x = 0; x < width; ++x)
            o[x] = (uint8_t) ((l[x] + h[x] + 1) >> 1);
        // Looked at in blocks of 32 pixels, most of which are flat all through.
        constexpr int block = 32;
        for (int x0 = 0; x0 < width; x0 += block)
        {
            const int n = std::min (block, width - x0);
            int edge = 0;
            for (int i = 0; i < n; ++i)
                edge |= h[x0 + i] - l[x0 + i] > flatSpread ? 1 : 0;
            if (edge == 0)
                continue;
            for (int x = x0; x < x0 + n; ++x)
            {
                if (h[x] - l[x] <= flatSpread)
                    continue;
                if (! spans.empty() && spans.back().y == y && x - spans.back().to < joinGap)
                    spans.back().to = x + 1;
                else
                    spans.push_back ({ y, x, x + 1 });
            }
        }
    }
    if (spans.empty())
        return;
    for (const auto& s : spans)
        std::fill (needed.begin() + s.from, needed.begin() + s.to + 2 * pad, (uint8_t) 1);

    // The runs of columns read (at most a run of the sampler long), the same for every row.
    thread_local std::vector<std::pair<int, int>> columnRuns;
    columnRuns.clear();
    for (int x = 0; x < width;)
    {
        while (x < width && needed[(size_t) (x + pad)] == 0)
            ++x;
        const int start = x;
        while (x < width && needed[(size_t) (x + pad)] != 0 && x - start < runLength)
            ++x;
        if (x > start)
            columnRuns.emplace_back (start, x);
    }
    planes.resize ((size_t) rows * (size_t) padded * 4);
    // Planes of the band's rows: red, green, blue of the camera, then the mask, each row
    // padded by repeating its edge pixels; filled only in the runs of columns some span
    // reads, the camera by the compositor's own run sampler.
    const auto plane = [&] (int k, int r) { return planes.data() + ((size_t) k * (size_t) rows + (size_t) r) * (size_t) padded; };
    Taps taps;
    thread_local Columns columns;
    columns.of (camera, 0.0f, 1.0f / (float) width, 0, width);
    for (int r = 0; r < rows; ++r)
    {
        const int y = std::clamp (y0 - pad + r, 0, height - 1);
        const float v = ((float) y + 0.5f) / (float) height;
        float* red = plane (0, r) + pad;
        float* green = plane (1, r) + pad;
        float* blue = plane (2, r) + pad;
        float* mask = plane (3, r) + pad;
        const uint8_t* lowRow = low.data + (size_t) (y - firstRow) * low.stride;
        for (const auto& [start, end] : columnRuns)
        {
            sampleAlong4<false> (camera, columns, v, start, end - start, taps, red + start, green + start, blue + start, nullptr);
            for (int i = start; i < end; ++i)
                mask[i] = (float) lowRow[i] * (1.0f / 255.0f);
        }
        for (int k = 0; k < 4; ++k)
        {
            float* row = plane (k, r);
            for (int e = 0; e < pad; ++e)
            {
                row[e] = row[pad];
                row[pad + width + e] = row[pad + width - 1];
            }
        }
    }
    for (const auto& s : spans)
    {
        const int r = s.y - y0 + pad, at = pad + s.from;
        const float* rows[20];
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 5; ++j)
                rows[k * 5 + j] = plane (k, r + j - 2) + at;
        bilateralRun (rows, spatial, s.to - s.from, out + (size_t) s.y * outStride + s.from);
    }
}

void refinePersonRows (const Plane& low, const Plane& camera, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (! low.valid() || ! camera.valid() || width < 1)
        return;
    float spatial[25];
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            spatial[(j + 2) * 5 + i + 2] = -(float) (i * i + j * j) / 4.5f;
    if (low.width == width && low.height == height && low.channels == 1)
        return refineAlignedRows (low, 0, camera, out, outStride, width, height, y0, y1, spatial);
    if (low.width > width && low.channels == 1)
    {
        // A finer mask: the rows this band reads are brought to the destination's size
        // first, then refined as a mask of that size. Each band does its own, so the
        // refinement is one pass over the bands.
        constexpr int pad = 2;
        const int first = std::max (0, y0 - pad), last = std::min (height, y1 + pad);
        if (first >= last)
            return;
        thread_local std::vector<uint8_t> resampled;
        resampled.resize ((size_t) (last - first) * (size_t) width);
        resampleRowsInto (low, resampled.data(), (size_t) width, width, height, first, last);
        const Plane rows { resampled.data(), width, last - first, (size_t) width, 1 };
        return refineAlignedRows (rows, first, camera, out, outStride, width, height, y0, y1, spatial);
    }
    const float tx = 1.0f / (float) low.width, ty = 1.0f / (float) low.height;

    // The taps' columns depend only on x, their rows only on y: found once per call and
    // once per row. Kept per thread, so a band allocates only when the width grows.
    thread_local std::vector<ColumnPair> cameraColumns, lowColumns;
    cameraColumns.resize ((size_t) width * 6);
    lowColumns.resize ((size_t) width * 5);
    for (int x = 0; x < width; ++x)
    {
        const float u = ((float) x + 0.5f) / (float) width;
        for (int i = -2; i <= 2; ++i)
        {
            cameraColumns[(size_t) x * 6 + (size_t) (i + 2)] = columnsFor (camera, u + (float) i * tx);
            lowColumns[(size_t) x * 5 + (size_t) (i + 2)] = columnsFor (low, u + (float) i * tx);
        }
        cameraColumns[(size_t) x * 6 + 5] = columnsFor (camera, u);
    }

    for (int y = y0; y < y1; ++y)
    {
        uint8_t* o = out + (size_t) y * outStride;
        const float v = ((float) y + 0.5f) / (float) height;
        RowPair cameraRows[5], lowRows[5];
        for (int j = -2; j <= 2; ++j)
        {
            cameraRows[j + 2] = rowsFor (camera, v + (float) j * ty);
            lowRows[j + 2] = rowsFor (low, v + (float) j * ty);
        }
        const auto centreRows = rowsFor (camera, v);
        for (int x = 0; x < width; ++x)
        {
            const ColumnPair* cc = &cameraColumns[(size_t) x * 6];
            const ColumnPair* lc = &lowColumns[(size_t) x * 5];
            const auto c0 = sampleAt (centreRows, cc[5]);
            float sum = 0.0f, wsum = 0.0f;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i)
                {
                    const auto c = sampleAt (cameraRows[j], cc[i]);
                    const float dr = c.r - c0.r, dg = c.g - c0.g, db = c.b - c0.b;
                    const float w = expNegative (spatial[j * 5 + i] - (dr * dr + dg * dg + db * db) * 50.0f);
                    sum += sampleAt1 (lowRows[j], lc[i]) * w;
                    wsum += w;
                }
            o[x] = toByte (sum / std::max (wsum, 0.00001f));
        }
    }
}

void resampleMaskRows (const Plane& mask, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (y0 < y1)
        resampleRowsInto (mask, out + (size_t) y0 * outStride, outStride, width, height, y0, y1);
}

void halveInto (const Plane& s, uint8_t* out, size_t outStride, int width, int height) noexcept
{
    halveRows (s, out, outStride, width, 0, height);
}

ZORVA_SIMD_CLONES
void halveRows (const Plane& s, uint8_t* out, size_t outStride, int width, int y0, int y1) noexcept
{
    // Where both source columns exist, four channels are one plain loop.
    const int whole = s.channels == 4 ? std::clamp (s.width / 2, 0, width) : 0;
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* a = s.data + (size_t) std::min (2 * y, s.height - 1) * s.stride;
        const uint8_t* b = s.data + (size_t) std::min (2 * y + 1, s.height - 1) * s.stride;
        uint8_t* o = out + (size_t) y * outStride;
        for (int i = 0; i < whole * 4; ++i)
        {
            const int j = (i >> 2) * 8 + (i & 3);
            o[i] = (uint8_t) ((a[j] + a[j + 4] + b[j] + b[j + 4] + 2) >> 2);
        }
        for (int x = whole; x < width; ++x)
        {
            const int xa = std::min (2 * x, s.width - 1) * s.channels;
            const int xb = std::min (2 * x + 1, s.width - 1) * s.channels;
            for (int c = 0; c < s.channels; ++c)
                o[x * s.channels + c] = (uint8_t) ((a[xa + c] + a[xb + c] + b[xa + c] + b[xb + c] + 2) / 4);
        }
    }
}

bool average (const Plane& p, float rgb[3]) noexcept
{
    if (! p.valid() || p.channels != 4)
        return false;
    uint64_t sum[3] {};
    for (int y = 0; y < p.height; ++y)
    {
        const uint8_t* row = p.data + (size_t) y * p.stride;
        uint32_t rowSum[3] {};
        for (int x = 0; x < p.width; ++x)
        {
            rowSum[0] += row[4 * x + 2];
            rowSum[1] += row[4 * x + 1];
            rowSum[2] += row[4 * x + 0];
        }
        for (int c = 0; c < 3; ++c)
            sum[c] += rowSum[c];
    }
    const double n = (double) p.width * p.height * 255.0;
    for (int c = 0; c < 3; ++c)
        rgb[c] = (float) (sum[c] / n);
    return true;
}

bool allowGathers (bool allowed) noexcept
{
#if ZORVA_CPU_GATHER
    gathersAllowed.store (allowed);
    return cpufeatures::avx2();
#else
    return false;
#endif
}
}
