#include "video/PixelFills.h"
#include "core/CpuFeatures.h"
#include "dsp/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(ZORVA_NO_SIMD_CLONES)
 #include <immintrin.h>
 #define ZORVA_PIXELS_AVX2 1
#else
 #define ZORVA_PIXELS_AVX2 0
#endif

namespace videobg::pixels
{
namespace
{
// src over dst, premultiplied: red and blue, then alpha and green, two channels a
// multiply, as JUCE's PixelARGB::blend does.
inline juce::uint32 blended (juce::uint32 dst, juce::uint32 src)
{
    const juce::uint32 keep = 256u - (src >> 24);
    const juce::uint32 rb = (src & 0x00ff00ffu) + (((dst & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu);
    const juce::uint32 ag = ((src >> 8) & 0x00ff00ffu) + ((((dst >> 8) & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu);
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

// A pixel scaled by a coverage level of 0..255, as JUCE scales a source by an edge's.
inline juce::uint32 covered (juce::uint32 p, int level)
{
    const juce::uint32 k = (juce::uint32) level + 1u;
    return ((((p >> 8) & 0x00ff00ffu) * k) & 0xff00ff00u) | ((((p & 0x00ff00ffu) * k) >> 8) & 0x00ff00ffu);
}

// The coverage 0..1 of a pixel span as an edge level, as JUCE's edge tables count it.
inline int levelOf (float coverage) { return std::clamp ((int) (coverage * 255.0f + 0.5f), 0, 255); }

ZORVA_SIMD_CLONES void blendRow (juce::uint32* d, int n, juce::uint32 src)
{
    for (int i = 0; i < n; ++i)
        d[i] = blended (d[i], src);
}

// One row of a radial gradient: pixel i lies at fx0 + i step across, fy2 is the square
// of its distance down, both in radii; its colour is JUCE's table entry at the nearest
// of `steps` steps of that distance (the last entry from the radius on), blended over.
struct RadialRow
{
    float fx0, step, fy2, steps;
    const juce::uint32* table;
};

// Pixels `from` to n of the row.
void radialRowPlain (juce::uint32* px, int from, int n, const RadialRow& row)
{
    const float fx0 = row.fx0, step = row.step, fy2 = row.fy2, steps = row.steps;
    const juce::uint32* table = row.table;
    for (int i = from; i < n; ++i)
    {
        const float fx = fx0 + (float) i * step;
        const float exact = std::min (std::sqrt (fx * fx + fy2), 1.0f);
        px[i] = blended (px[i], table[(int) (exact * steps + 0.5f)]);
    }
}

#if ZORVA_PIXELS_AVX2
// `blended` for eight pixels: 256 - source alpha in both halves of each pixel, two
// channels a multiply.
__attribute__ ((target ("avx2"))) inline __m256i blendedLanes (__m256i dst, __m256i src)
{
    const __m256i even = _mm256_set1_epi32 (0x00ff00ff);
    const __m256i keep = _mm256_sub_epi32 (_mm256_set1_epi32 (256), _mm256_srli_epi32 (src, 24));
    const __m256i keeps = _mm256_or_si256 (keep, _mm256_slli_epi32 (keep, 16));
    const __m256i rb = _mm256_add_epi32 (_mm256_and_si256 (src, even),
                                         _mm256_and_si256 (_mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_and_si256 (dst, even), keeps), 8), even));
    const __m256i ag = _mm256_add_epi32 (_mm256_and_si256 (_mm256_srli_epi32 (src, 8), even),
                                         _mm256_and_si256 (_mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (dst, 8), even), keeps), 8), even));
    return _mm256_or_si256 (_mm256_and_si256 (rb, even), _mm256_slli_epi32 (_mm256_and_si256 (ag, even), 8));
}

// The same eight pixels at a time: the compiler does not gather from the table by
// itself. The same arithmetic in the same order, so the pixels come out the same.
__attribute__ ((target ("avx2"))) void radialRowAvx2 (juce::uint32* px, int n, const RadialRow& row)
{
    const __m256 fx0 = _mm256_set1_ps (row.fx0), step = _mm256_set1_ps (row.step), fy2 = _mm256_set1_ps (row.fy2);
    const __m256 steps = _mm256_set1_ps (row.steps), one = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f);
    const __m256i lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto* table = reinterpret_cast<const int*> (row.table);
    // The pixel where the row passes the centre (distances fall before it, grow after).
    const float centreAt = row.step > 0.0f ? -row.fx0 / row.step : 0.0f;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 at = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (i), lanes));
        const __m256 fx = _mm256_add_ps (fx0, _mm256_mul_ps (at, step));
        const __m256 exact = _mm256_min_ps (_mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (fx, fx), fy2)), one);
        const __m256i index = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (exact, steps), half));
        // Eight neighbours take entries a few apart: when they lie within eight of the
        // smallest, one load and a shuffle fetch them (the table is padded for it). On
        // either side of the centre the entries only grow outwards, so the smallest and
        // the largest are the end pixels; the eight across the centre are gathered.
        const float from = (float) i;
        const bool left = from + 8.0f < centreAt, right = from - 1.0f > centreAt;
        const int a = _mm256_cvtsi256_si32 (index), b = _mm256_extract_epi32 (index, 7);
        const int first = left ? b : a, last = left ? a : b;
        const __m256i src = (left || right) && last - first < 8
                              ? _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (table + first)),
                                                             _mm256_sub_epi32 (index, _mm256_set1_epi32 (first)))
                              : _mm256_i32gather_epi32 (table, index, 4);
        const __m256i dst = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (px + i));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (px + i), blendedLanes (dst, src));
    }
    radialRowPlain (px, i, n, row);
}
#endif

void radialRow (juce::uint32* px, int n, const RadialRow& row)
{
#if ZORVA_PIXELS_AVX2
    if (cpufeatures::avx2())
        return radialRowAvx2 (px, n, row);
#endif
    radialRowPlain (px, 0, n, row);
}

ZORVA_SIMD_CLONES void overRow (juce::uint32* d, const juce::uint32* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = blended (d[i], s[i]);
}

// Two rows mixed, b by weight wb of 256 (a by the rest), rounded to whole levels: two
// channels a multiply, each sum below 2^16.
ZORVA_SIMD_CLONES void mixRows (juce::uint32* out, const juce::uint32* a, const juce::uint32* b, int n, juce::uint32 wb)
{
    const juce::uint32 wa = 256u - wb;
    for (int i = 0; i < n; ++i)
    {
        const juce::uint32 rb = ((a[i] & 0x00ff00ffu) * wa + (b[i] & 0x00ff00ffu) * wb + 0x00800080u) >> 8;
        const juce::uint32 ag = ((a[i] >> 8) & 0x00ff00ffu) * wa + ((b[i] >> 8) & 0x00ff00ffu) * wb + 0x00800080u;
        out[i] = (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
    }
}

// A pixel of `row` between columns index and index + 1, the second by weight frac of 256.
inline juce::uint32 between (const juce::uint32* row, int index, juce::uint32 frac)
{
    const juce::uint32 a = row[index], b = row[index + 1], wa = 256u - frac;
    const juce::uint32 rb = ((a & 0x00ff00ffu) * wa + (b & 0x00ff00ffu) * frac + 0x00800080u) >> 8;
    const juce::uint32 ag = ((a >> 8) & 0x00ff00ffu) * wa + ((b >> 8) & 0x00ff00ffu) * frac + 0x00800080u;
    return (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

// A source pixel scaled by an opacity level as JUCE's blend with an extra alpha does.
inline juce::uint32 faded (juce::uint32 p, juce::uint32 level)
{
    return ((((p >> 8) & 0x00ff00ffu) * level) & 0xff00ff00u) | ((((p & 0x00ff00ffu) * level) >> 8) & 0x00ff00ffu);
}

// Where a resampled row takes each pixel: the mixed row's columns and weights.
struct Columns
{
    const int* index;
    const juce::uint32* frac;
    juce::uint32 level;   // 256: full opacity, else JUCE's extra alpha
    bool onBlack;
};

void resampleRowPlain (juce::uint32* px, int from, int n, const juce::uint32* mixed, const Columns& c)
{
    for (int i = from; i < n; ++i)
    {
        auto src = between (mixed, c.index[i], c.frac[i]);
        if (c.level < 256u)
            src = faded (src, c.level);
        px[i] = blended (c.onBlack ? 0xff000000u : px[i], src);
    }
}

#if ZORVA_PIXELS_AVX2
// Two channels of eight pixels mixed: (a wa + b wb + 128) / 256 in sixteen-bit lanes.
__attribute__ ((target ("avx2"))) inline __m256i mixLanes (__m256i a, __m256i b, __m256i wa, __m256i wb)
{
    return _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (a, wa), _mm256_mullo_epi16 (b, wb)), _mm256_set1_epi16 (128));
}

__attribute__ ((target ("avx2"))) void resampleRowAvx2 (juce::uint32* px, int n, const juce::uint32* mixed, const Columns& c)
{
    const __m256i even = _mm256_set1_epi32 (0x00ff00ff), odd = _mm256_set1_epi32 ((int) 0xff00ff00u);
    const __m256i full = _mm256_set1_epi32 (256), black = _mm256_set1_epi32 ((int) 0xff000000u);
    const __m256i level = _mm256_set1_epi32 ((int) (c.level | (c.level << 16)));
    const auto* row = reinterpret_cast<const int*> (mixed);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i index = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (c.index + i));
        const __m256i f = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (c.frac + i));
        const __m256i a = _mm256_i32gather_epi32 (row, index, 4);
        const __m256i b = _mm256_i32gather_epi32 (row + 1, index, 4);
        const __m256i wb = _mm256_or_si256 (f, _mm256_slli_epi32 (f, 16));
        const __m256i w = _mm256_sub_epi32 (full, f), wa = _mm256_or_si256 (w, _mm256_slli_epi32 (w, 16));
        const __m256i rb = _mm256_srli_epi16 (mixLanes (_mm256_and_si256 (a, even), _mm256_and_si256 (b, even), wa, wb), 8);
        const __m256i ag = _mm256_and_si256 (mixLanes (_mm256_and_si256 (_mm256_srli_epi32 (a, 8), even),
                                                       _mm256_and_si256 (_mm256_srli_epi32 (b, 8), even), wa, wb), odd);
        __m256i src = _mm256_or_si256 (rb, ag);
        if (c.level < 256u)
            src = _mm256_or_si256 (_mm256_and_si256 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (src, 8), even), level), odd),
                                   _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_and_si256 (src, even), level), 8));
        const __m256i dst = c.onBlack ? black : _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (px + i));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (px + i), blendedLanes (dst, src));
    }
    resampleRowPlain (px, i, n, mixed, c);
}
#endif

void resampleRow (juce::uint32* px, int n, const juce::uint32* mixed, const Columns& c)
{
#if ZORVA_PIXELS_AVX2
    if (cpufeatures::avx2())
        return resampleRowAvx2 (px, n, mixed, c);
#endif
    resampleRowPlain (px, 0, n, mixed, c);
}

// JUCE's stepping of a sample position along a span: from n1 to n2 (1/256 pixels) in
// `steps` whole steps, the remainder spread as a line is drawn.
struct Stepper
{
    int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;
    Stepper (int n1, int n2, int steps, int offset) : numSteps (steps)
    {
        step = (n2 - n1) / numSteps;
        remainder = modulo = (n2 - n1) % numSteps;
        n = n1 + offset;
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }
    int next()
    {
        const int at = n;
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
        return at;
    }
};

juce::uint32* rowOf (const Target& target, int y) { return reinterpret_cast<juce::uint32*> (target.data + (size_t) y * (size_t) target.lineStride); }
}

Target of (const juce::Image::BitmapData& bitmap)
{
    Target t;
    if (bitmap.pixelFormat != juce::Image::ARGB || bitmap.pixelStride != 4 || bitmap.data == nullptr)
        return t;
    t.data = bitmap.data;
    t.lineStride = bitmap.lineStride;
    t.clip = { bitmap.width, bitmap.height };
    return t;
}

Table Table::of (const juce::ColourGradient& gradient)
{
    Table t;
    if (gradient.getNumColours() < 2)
        return t;
    juce::HeapBlock<juce::PixelARGB> entries;
    const int count = gradient.createLookupTable ({}, entries);
    t.entries.resize ((size_t) count);
    for (int k = 0; k < count; ++k)
        t.entries[(size_t) k] = entries[k].getNativeARGB();
    t.last = count - 1;
    return t;
}

void vertical (const Target& target, juce::Rectangle<float> area, const Table& table)
{
    if (target.data == nullptr || table.entries.empty() || ! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;
    const float top = area.getY(), bottom = area.getBottom(), left = area.getX(), right = area.getRight();
    const int y0 = std::max (target.clip.getY(), (int) std::floor (top)), y1 = std::min (target.clip.getBottom(), (int) std::ceil (bottom));
    const int x0 = std::max (target.clip.getX(), (int) std::floor (left)), x1 = std::min (target.clip.getRight(), (int) std::ceil (right));
    if (y0 >= y1 || x0 >= x1)
        return;
    // Columns covered whole, and the part covered of the first and last column.
    const int fullFrom = std::max (x0, (int) std::ceil (left)), fullTo = std::min (x1, (int) std::floor (right));
    const auto columnCover = [left, right] (int x) { return std::min ((float) x + 1.0f, right) - std::max ((float) x, left); };
    const double perRow = (double) table.last / (double) area.getHeight();
    for (int y = y0; y < y1; ++y)
    {
        const int rowLevel = levelOf (std::min ((float) y + 1.0f, bottom) - std::max ((float) y, top));
        if (rowLevel <= 0)
            continue;
        // The entry below the row's middle, as JUCE's vertical gradients take it.
        const auto index = std::clamp ((int) std::floor (((double) y + 0.5 - (double) top) * perRow), 0, table.last);
        const auto colour = table.entries[(size_t) index];
        auto* row = rowOf (target, y);
        const auto src = rowLevel >= 255 ? colour : covered (colour, rowLevel);
        if (fullFrom < fullTo)
        {
            if ((src >> 24) == 255)
                std::fill (row + fullFrom, row + fullTo, src);
            else
                blendRow (row + fullFrom, fullTo - fullFrom, src);
        }
        // The columns covered in part: at most one or two at each end.
        const auto edge = [&] (int x) {
            row[x] = blended (row[x], covered (colour, levelOf (std::clamp (columnCover (x), 0.0f, 1.0f) * (float) rowLevel / 255.0f)));
        };
        const int leftEnd = std::min (x1, std::max (x0, fullFrom)), rightStart = std::max (leftEnd, fullTo);
        for (int x = x0; x < leftEnd; ++x)
            edge (x);
        for (int x = rightStart; x < x1; ++x)
            edge (x);
    }
}

namespace
{
// One radial gradient made ready for its rows: JUCE's table padded for the row loop, the
// rows and columns it may change, and the ring of fully transparent entries at its
// middle (a vignette's clear centre), which leaves pixels as they are and is not visited,
// nor, when the last entry is transparent, anything beyond the ellipse.
struct RadialFill
{
    std::vector<juce::uint32> table;
    RadialRow r {};
    juce::Point<float> centre;
    float rx = 0, invRx = 0, invRy = 0, clearRadius = 0;
    bool reachesOut = false;
    int y0 = 0, y1 = 0, bx0 = 0, bx1 = 0;

    // False when it changes nothing.
    bool prepare (const Target& target, juce::Point<float> c, float radiusX, float radiusY, const juce::ColourGradient& gradient,
                  juce::Rectangle<float> bounds)
    {
        const int stops = gradient.getNumColours();
        if (target.data == nullptr || stops < 2 || stops > 3 || ! (radiusX > 0.0f && radiusY > 0.0f) || ! std::isfinite (radiusX)
            || ! std::isfinite (radiusY) || ! std::isfinite (c.x) || ! std::isfinite (c.y))
            return false;
        auto made = Table::of (gradient);
        const auto outermost = made.entries.back();
        table = std::move (made.entries);
        // Eight more of the last entry, for the row loop's loads of eight from any entry.
        table.insert (table.end(), 8, outermost);
        r.table = table.data();
        r.steps = (float) std::max (1, made.last);
        int clear = 0;
        while (clear < made.last && table[(size_t) clear] == 0)
            ++clear;
        clearRadius = clear > 0 ? ((float) clear - 0.5f) / r.steps : 0.0f;
        reachesOut = outermost != 0;
        if (! reachesOut)
            bounds = bounds.getIntersection ({ c.x - radiusX, c.y - radiusY, 2.0f * radiusX, 2.0f * radiusY });
        y0 = std::max (target.clip.getY(), (int) std::floor (bounds.getY()));
        y1 = std::min (target.clip.getBottom(), (int) std::ceil (bounds.getBottom()));
        bx0 = std::max (target.clip.getX(), (int) std::floor (bounds.getX()));
        bx1 = std::min (target.clip.getRight(), (int) std::ceil (bounds.getRight()));
        centre = c;
        rx = radiusX;
        invRx = 1.0f / radiusX;
        invRy = 1.0f / radiusY;
        r.step = invRx;
        return y0 < y1 && bx0 < bx1;
    }

    void row (juce::uint32* pixels, int y)
    {
        if (y < y0 || y >= y1)
            return;
        const float fy = ((float) y + 0.5f - centre.y) * invRy, fy2 = fy * fy;
        int xa = bx0, xb = bx1;
        if (! reachesOut)
        {
            if (fy2 >= 1.0f)
                return;
            // Only the chord of the ellipse on this row has anything to lay on.
            const float half = rx * std::sqrt (1.0f - fy2);
            xa = std::max (bx0, (int) std::floor (centre.x - half - 0.5f));
            xb = std::min (bx1, (int) std::ceil (centre.x + half + 0.5f));
        }
        r.fy2 = fy2;
        const auto run = [&] (int from, int to)
        {
            if (from >= to)
                return;
            r.fx0 = ((float) from + 0.5f - centre.x) * invRx;
            radialRow (pixels + from, to - from, r);
        };
        const float inner = clearRadius * clearRadius - fy2;
        if (inner > 0.0f)
        {
            // A pixel left of `left` or right of `right` may fall outside the clear ring;
            // between them, none does.
            const float half = rx * std::sqrt (inner);
            const int left = std::clamp ((int) std::ceil (centre.x - half + 0.5f), xa, xb);
            const int right = std::clamp ((int) std::floor (centre.x + half - 0.5f), left, xb);
            run (xa, left);
            run (right, xb);
        }
        else
        {
            run (xa, xb);
        }
    }
};
}

void radial (const Target& target, juce::Point<float> centre, float rx, float ry, const juce::ColourGradient& gradient,
             juce::Rectangle<float> bounds)
{
    RadialFill fill;
    if (! fill.prepare (target, centre, rx, ry, gradient, bounds))
        return;
    for (int y = fill.y0; y < fill.y1; ++y)
        fill.row (rowOf (target, y), y);
}

void over (const Target& target, const juce::Image::BitmapData& layer)
{
    if (target.data == nullptr || layer.pixelFormat != juce::Image::ARGB || layer.pixelStride != 4)
        return;
    const auto area = target.clip.getIntersection ({ layer.width, layer.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        overRow (rowOf (target, y) + area.getX(), reinterpret_cast<const juce::uint32*> (layer.getLinePointer (y)) + area.getX(), area.getWidth());
}

Runs Runs::of (const juce::Image::BitmapData& layer)
{
    Runs r;
    r.rowStart.assign ((size_t) std::max (0, layer.height) + 1, 0);
    if (layer.pixelFormat != juce::Image::ARGB || layer.pixelStride != 4 || layer.data == nullptr)
        return r;
    constexpr int step = 8;
    for (int y = 0; y < layer.height; ++y)
    {
        r.rowStart[(size_t) y] = (int) r.runs.size();
        const auto* row = reinterpret_cast<const juce::uint32*> (layer.getLinePointer (y));
        for (int x = 0; x < layer.width; x += step)
        {
            const int end = std::min (layer.width, x + step);
            bool any = false, all = true;
            for (int i = x; i < end; ++i)
            {
                any = any || row[i] != 0;
                all = all && (row[i] >> 24) == 255;
            }
            if (! any)
                continue;
            if (! r.runs.empty() && (int) r.runs.size() > r.rowStart[(size_t) y] && r.runs.back().to == x && r.runs.back().opaque == all)
                r.runs.back().to = end;
            else
                r.runs.push_back ({ x, end, all });
        }
    }
    r.rowStart[(size_t) layer.height] = (int) r.runs.size();
    return r;
}

void over (const Target& target, const juce::Image::BitmapData& layer, const Runs& runs)
{
    if (target.data == nullptr || layer.pixelFormat != juce::Image::ARGB || layer.pixelStride != 4
        || (int) runs.rowStart.size() != layer.height + 1)
        return;
    const auto area = target.clip.getIntersection ({ layer.width, layer.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int k = runs.rowStart[(size_t) y]; k < runs.rowStart[(size_t) y + 1]; ++k)
        {
            const auto& run = runs.runs[(size_t) k];
            const int from = std::max (run.from, area.getX()), to = std::min (run.to, area.getRight());
            if (from >= to)
                continue;
            auto* d = rowOf (target, y) + from;
            const auto* s = reinterpret_cast<const juce::uint32*> (layer.getLinePointer (y)) + from;
            // An opaque pixel blended over anything is itself.
            if (run.opaque)
                std::memcpy (d, s, (size_t) (to - from) * 4);
            else
                overRow (d, s, to - from);
        }
}

bool transformed (const Target& target, const juce::Image::BitmapData& picture, const juce::AffineTransform& transform, int alpha, bool onBlack)
{
    if (target.data == nullptr || target.clip.isEmpty() || picture.pixelFormat != juce::Image::ARGB || picture.pixelStride != 4
        || picture.width < 2 || picture.height < 2 || transform.mat01 != 0.0f || transform.mat10 != 0.0f || transform.isSingularity())
        return false;
    // Nearly a plain move: JUCE copies the picture whole-pixel instead.
    if (std::abs (transform.mat00 - 1.0f) < 0.002f && std::abs (transform.mat11 - 1.0f) < 0.002f)
        return false;
    // Only a picture that covers the clip whole: JUCE softens the picture's own edges.
    const auto covered = juce::Rectangle<float> ((float) picture.width, (float) picture.height).transformedBy (transform);
    if (! covered.contains (target.clip.toFloat()))
        return false;
    const auto inverse = transform.inverted();
    const int x0 = target.clip.getX(), w = target.clip.getWidth(), maxX = picture.width - 1, maxY = picture.height - 1;

    // JUCE's sample positions (1/256 pixel, half a pixel back) across a row, the same on
    // every row with no turn: the pair of columns and the weight of the second, or at the
    // picture's edges its edge column alone. JUCE fills the first and the last pixel of a
    // row each by itself and steps across the pixels between.
    thread_local std::vector<int> index;
    thread_local std::vector<juce::uint32> frac, mixed;
    index.resize ((size_t) w);
    frac.resize ((size_t) w);
    mixed.resize ((size_t) picture.width + 1);
    const auto stepper = [&inverse] (int from, int count)
    {
        float ax = (float) from + 0.5f, ay = 0.5f, bx = ax + (float) count, by = ay;
        inverse.transformPoints (ax, ay, bx, by);
        return Stepper ((int) (ax * 256.0f), (int) (bx * 256.0f), count, -128);
    };
    auto first = stepper (x0, 1), last = stepper (x0 + w - 1, 1);
    auto middle = stepper (x0 + 1, std::max (1, w - 2));
    int lowest = maxX, highest = 0;
    for (int i = 0; i < w; ++i)
    {
        const int at = i == 0 ? first.next() : i == w - 1 ? last.next() : middle.next(), column = at >> 8;
        const bool inside = column >= 0 && column < maxX;
        index[(size_t) i] = inside ? column : std::clamp (column, 0, maxX);
        frac[(size_t) i] = inside ? (juce::uint32) (at & 255) : 0u;
        lowest = std::min (lowest, index[(size_t) i]);
        highest = std::max (highest, index[(size_t) i]);
    }
    const int mixFrom = lowest, mixTo = std::min (highest + 2, picture.width);

    const int level = (255 * (std::clamp (alpha, 0, 255) + 1)) >> 8;
    const Columns columns { index.data(), frac.data(), level >= 0xfe ? 256u : (juce::uint32) level, onBlack };
    for (int y = target.clip.getY(); y < target.clip.getBottom(); ++y)
    {
        float px = (float) x0 + 0.5f, py = (float) y + 0.5f;
        inverse.transformPoint (px, py);
        const int at = (int) (py * 256.0f) - 128, line = at >> 8;
        const bool inside = line >= 0 && line < maxY;
        const int top = inside ? line : std::clamp (line, 0, maxY), bottom = inside ? line + 1 : top;
        mixRows (mixed.data() + mixFrom, reinterpret_cast<const juce::uint32*> (picture.getLinePointer (top)) + mixFrom,
                 reinterpret_cast<const juce::uint32*> (picture.getLinePointer (bottom)) + mixFrom, mixTo - mixFrom,
                 inside ? (juce::uint32) (at & 255) : 0u);
        mixed[(size_t) picture.width] = mixed[(size_t) maxX];
        resampleRow (rowOf (target, y) + x0, w, mixed.data(), columns);
    }
    return true;
}

namespace
{
// Three quarters of a and one quarter of b, each channel rounded: the enlargement's mix.
ZORVA_SIMD_CLONES void quarterRows (juce::uint32* out, const juce::uint32* a, const juce::uint32* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const juce::uint32 rb = ((a[i] & 0x00ff00ffu) * 3u + (b[i] & 0x00ff00ffu) + 0x00020002u) >> 2;
        const juce::uint32 ag = (((a[i] >> 8) & 0x00ff00ffu) * 3u + ((b[i] >> 8) & 0x00ff00ffu) + 0x00020002u) << 6;
        out[i] = (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
    }
}

// Pixels from two rows in turn: out[2i] = even[i], out[2i + 1] = odd[i], n pixels out.
ZORVA_SIMD_CLONES void interleave (juce::uint32* out, const juce::uint32* even, const juce::uint32* odd, int n)
{
    for (int i = 0; i < n / 2; ++i)
    {
        out[2 * i] = even[i];
        out[2 * i + 1] = odd[i];
    }
    if ((n & 1) != 0)
        out[n - 1] = even[n / 2];
}
}

void atHalfSize (const Target& target, const std::function<void (const Target&)>& paint)
{
    if (target.data == nullptr || target.clip.isEmpty())
        return;
    const int w = target.clip.getWidth(), h = target.clip.getHeight();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    // The half-size picture with a pixel repeated at each end of its rows, for the mix
    // with the neighbour beyond the edge.
    const int stride = hw + 2;
    thread_local std::vector<juce::uint32> half, across, even, odd;
    half.resize ((size_t) stride * (size_t) hh);
    Target small;
    small.data = reinterpret_cast<juce::uint8*> (half.data() + 1);
    small.lineStride = stride * 4;
    small.clip = { hw, hh };
    paint (small);

    // Each half-size row enlarged across once (three rows kept: a full row mixes two).
    across.resize ((size_t) w * 3);
    even.resize ((size_t) hw);
    odd.resize ((size_t) hw);
    int heldRow[3] = { -1, -1, -1 };
    const auto enlarged = [&] (int j) -> const juce::uint32*
    {
        auto* slot = across.data() + (size_t) (j % 3) * (size_t) w;
        if (heldRow[j % 3] == j)
            return slot;
        heldRow[j % 3] = j;
        auto* row = half.data() + (size_t) j * (size_t) stride + 1;
        row[-1] = row[0];
        row[hw] = row[hw - 1];
        quarterRows (even.data(), row, row - 1, hw);
        quarterRows (odd.data(), row, row + 1, hw);
        interleave (slot, even.data(), odd.data(), w);
        return slot;
    };
    for (int y = 0; y < h; ++y)
    {
        const int j = y / 2, other = std::clamp ((y & 1) != 0 ? j + 1 : j - 1, 0, hh - 1);
        const auto* near = enlarged (j);
        const auto* far = enlarged (other);
        quarterRows (rowOf (target, target.clip.getY() + y) + target.clip.getX(), near, far, w);
    }
}

namespace
{
// A point where an edge crosses a sub-row: its column in 256ths, its row, its winding
// times the sub-row's height in 256ths.
struct EdgePoint
{
    int y, x, winding;
};
}

void fillPath (const Target& target, const juce::Path& path, const juce::AffineTransform& transform, juce::PixelARGB colour)
{
    if (target.data == nullptr || path.isEmpty() || colour.getNativeARGB() == 0)
        return;
    const auto shape = path.getBoundsTransformed (transform);
    if (! (std::isfinite (shape.getX()) && std::isfinite (shape.getY()) && std::isfinite (shape.getRight()) && std::isfinite (shape.getBottom())))
        return;
    const auto bounds = target.clip.getIntersection (shape.getSmallestIntegerContainer().expanded (1));
    if (bounds.isEmpty())
        return;

    // The edges, as juce::EdgeTable steps them: each line of the flattened outline down
    // the rows it crosses in sub-rows (finer where it runs flat), one point a sub-row at
    // the line's column halfway down it, clamped inside the bounds.
    thread_local std::vector<EdgePoint> pointsHeld;
    auto& points = pointsHeld;
    points.clear();
    const int leftLimit = 256 * bounds.getX(), topLimit = 256 * bounds.getY(), rightLimit = 256 * bounds.getRight();
    const int heightLimit = 256 * bounds.getHeight();
    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
    {
        int y1 = juce::roundToInt (iter.y1 * 256.0f), y2 = juce::roundToInt (iter.y2 * 256.0f);
        if (y1 == y2)
            continue;
        y1 -= topLimit;
        y2 -= topLimit;
        const int startY = y1;
        int direction = -1;
        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }
        y1 = std::max (y1, 0);
        y2 = std::min (y2, heightLimit);
        if (y1 >= y2)
            continue;
        const double startX = 256.0f * iter.x1;
        const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
        // (A slope of 255 or more steps by 1 as JUCE's does, without an int beyond range.)
        const double slope = std::abs (multiplier);
        const int stepSize = slope >= 255.0 ? 1 : juce::jlimit (1, 256, 256 / (1 + (int) slope));
        do
        {
            const int step = std::min (std::min (stepSize, y2 - y1), 256 - (y1 & 255));
            const int x = std::clamp (juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY)), leftLimit, rightLimit - 1);
            points.push_back ({ y1 / 256, x, direction * step });
            y1 += step;
        } while (y1 < y2);
    }
    // Into rows by counting (the points of a row stay in the order they came), then each
    // row's few points in order across.
    const int rows = bounds.getHeight();
    thread_local std::vector<int> rowStartHeld, nextHeld;
    thread_local std::vector<EdgePoint> sortedHeld;
    auto& rowStart = rowStartHeld;
    auto& sorted = sortedHeld;
    rowStart.assign ((size_t) rows + 1, 0);
    for (const auto& p : points)
        ++rowStart[(size_t) p.y + 1];
    for (int y = 0; y < rows; ++y)
        rowStart[(size_t) y + 1] += rowStart[(size_t) y];
    sorted.resize (points.size());
    {
        auto& next = nextHeld;
        next.assign (rowStart.begin(), rowStart.end() - 1);
        for (const auto& p : points)
            sorted[(size_t) next[(size_t) p.y]++] = p;
    }

    const bool nonZero = path.isUsingNonZeroWinding();
    const auto src = colour;
    const auto fullLine = [&src] (juce::uint32* d, int n, int level)
    {
        auto p = src;
        p.multiplyAlpha (level);
        const auto v = p.getNativeARGB();
        if (p.getAlpha() >= 0xff)
            std::fill (d, d + n, v);
        else
            blendRow (d, n, v);
    };
    const auto pixel = [&src] (juce::uint32* d, int level)
    {
        auto& p = *reinterpret_cast<juce::PixelARGB*> (d);
        if (level >= 255)
            p.blend (src);
        else
            p.blend (src, (juce::uint32) level);
    };
    // A summed winding as juce::EdgeTable settles it: absolute, capped at 255 by the rule.
    const auto settled = [nonZero] (int level)
    {
        int corrected = std::abs (level);
        if (corrected >= 256)
        {
            if (nonZero)
                return 255;
            corrected &= 511;
            if (corrected >= 256)
                corrected = 511 - corrected;
        }
        return corrected;
    };
    for (int y = 0; y < rows; ++y)
    {
        auto* first = sorted.data() + rowStart[(size_t) y];
        auto* last = sorted.data() + rowStart[(size_t) y + 1];
        if (last - first < 2)
            continue;
        // Few points a row where edges run steeply; flat edges leave hundreds.
        const auto across = [] (const EdgePoint& a, const EdgePoint& b) { return a.x < b.x; };
        if (last - first > 16)
            std::sort (first, last, across);
        else
            for (auto* a = first + 1; a < last; ++a)
                for (auto* b = a; b > first && across (*b, *(b - 1)); --b)
                    std::swap (*b, *(b - 1));
        // Painted as juce::EdgeTable::iterate paints the row's levels: a pixel an edge
        // passes takes the mean level across it, runs between edges their level.
        auto* line = rowOf (target, bounds.getY() + y);
        const auto* p = first;
        int x = p->x, winding = 0;
        while (p < last && p->x == x)
            winding += (p++)->winding;
        if (p == last)
            continue;
        int runLevel = settled (winding), accumulated = 0;
        while (p < last)
        {
            const int endX = p->x;
            while (p < last && p->x == endX)
                winding += (p++)->winding;
            const int endOfRun = endX >> 8;
            if (endOfRun == (x >> 8))
            {
                accumulated += (endX - x) * runLevel;
            }
            else
            {
                accumulated += (0x100 - (x & 0xff)) * runLevel;
                accumulated >>= 8;
                const int at = x >> 8;
                if (accumulated > 0)
                    pixel (line + at, accumulated);
                if (runLevel > 0 && endOfRun - (at + 1) > 0)
                    fullLine (line + at + 1, endOfRun - (at + 1), runLevel);
                accumulated = (endX & 0xff) * runLevel;
            }
            x = endX;
            runLevel = settled (winding);
        }
        accumulated >>= 8;
        if (accumulated > 0)
            pixel (line + (x >> 8), accumulated);
    }
}

void fill (const Target& target, juce::Colour colour)
{
    if (target.data == nullptr || colour.getAlpha() == 0)
        return;
    const auto src = colour.getPixelARGB().getNativeARGB();
    for (int y = target.clip.getY(); y < target.clip.getBottom(); ++y)
    {
        auto* row = rowOf (target, y) + target.clip.getX();
        if ((src >> 24) == 255)
            std::fill (row, row + target.clip.getWidth(), src);
        else
            blendRow (row, target.clip.getWidth(), src);
    }
}

std::pair<int, int> usedRows (const juce::Image::BitmapData& bitmap)
{
    if (bitmap.pixelFormat != juce::Image::ARGB || bitmap.pixelStride != 4 || bitmap.data == nullptr)
        return { 0, bitmap.height };
    const auto empty = [&bitmap] (int y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (bitmap.getLinePointer (y));
        return std::all_of (row, row + bitmap.width, [] (juce::uint32 p) { return p == 0; });
    };
    int first = 0, last = bitmap.height;
    while (first < last && empty (first))
        ++first;
    while (last > first && empty (last - 1))
        --last;
    return { first, last };
}
}
