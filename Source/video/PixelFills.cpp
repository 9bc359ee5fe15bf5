#include "video/PixelFills.h"
#include "dsp/SimdClones.h"

#include <algorithm>
#include <cmath>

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

// One row of a radial gradient of two pieces, each a straight run of premultiplied
// channel values: pixel i lies at fx0 + i step across, fy2 is the square of its distance
// down, both in radii; the distance is taken at the nearest of `steps` steps (JUCE's
// table), the first piece ends at `knot`.
struct RadialRow
{
    float fx0, step, fy2, steps, perStep, knot;
    float inner[4], innerSlope[4], middle[4], outerSlope[4];   // blue, green, red, alpha
};

ZORVA_SIMD_CLONES void radialRow (juce::uint32* px, int n, const RadialRow& row)
{
    const RadialRow r = row;
    const float end = 1.0f - r.knot;
    for (int i = 0; i < n; ++i)
    {
        const float fx = r.fx0 + (float) i * r.step;
        const float exact = std::min (std::sqrt (fx * fx + r.fy2), 1.0f);
        const float distance = (float) (int) (exact * r.steps + 0.5f) * r.perStep;
        const bool in = distance < r.knot;
        const float along = in ? distance : std::min (distance - r.knot, end);
        float v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = std::max (0.0f, (in ? r.inner[c] : r.middle[c]) + (in ? r.innerSlope[c] : r.outerSlope[c]) * along);
        const juce::uint32 d = px[i];
        // The table's entries are truncated, as its blend is: source and destination
        // both come down to whole levels.
        const int sa = (int) v[3];
        const float keep = (float) (256 - sa) * (1.0f / 256.0f);
        const int ob = (int) v[0] + (int) ((float) (d & 0xff) * keep);
        const int og = (int) v[1] + (int) ((float) ((d >> 8) & 0xff) * keep);
        const int orr = (int) v[2] + (int) ((float) ((d >> 16) & 0xff) * keep);
        const int oa = sa + (int) ((float) (d >> 24) * keep);
        px[i] = (juce::uint32) std::min (ob, 255) | ((juce::uint32) std::min (og, 255) << 8) | ((juce::uint32) std::min (orr, 255) << 16)
              | ((juce::uint32) std::min (oa, 255) << 24);
    }
}

ZORVA_SIMD_CLONES void overRow (juce::uint32* d, const juce::uint32* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = blended (d[i], s[i]);
}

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
        for (int x = x0; x < x1; ++x)
            if (x < fullFrom || x >= fullTo)
                row[x] = blended (row[x], covered (colour, levelOf (std::clamp (columnCover (x), 0.0f, 1.0f) * (float) rowLevel / 255.0f)));
    }
}

void radial (const Target& target, juce::Point<float> centre, float rx, float ry, const juce::ColourGradient& gradient,
             juce::Rectangle<float> bounds)
{
    const int stops = gradient.getNumColours();
    if (target.data == nullptr || stops < 2 || stops > 3 || ! (rx > 0.0f && ry > 0.0f) || ! std::isfinite (rx) || ! std::isfinite (ry)
        || ! std::isfinite (centre.x) || ! std::isfinite (centre.y))
        return;
    // The pieces between the stops, in premultiplied channel values as JUCE's table holds
    // them; two stops make one piece (the second empty).
    RadialRow r {};
    float first[4], second[4], third[4];
    const auto premultiplied = [] (juce::Colour c, float v[4])
    {
        const auto p = c.getPixelARGB();
        v[0] = (float) p.getBlue();
        v[1] = (float) p.getGreen();
        v[2] = (float) p.getRed();
        v[3] = (float) p.getAlpha();
    };
    premultiplied (gradient.getColour (0), first);
    premultiplied (gradient.getColour (1), second);
    premultiplied (gradient.getColour (stops - 1), third);
    r.knot = stops == 3 ? std::clamp ((float) gradient.getColourPosition (1), 0.001f, 0.999f) : 0.999f;
    for (int c = 0; c < 4; ++c)
    {
        r.inner[c] = first[c];
        r.innerSlope[c] = ((stops == 3 ? second[c] : first[c] + (second[c] - first[c]) * r.knot) - first[c]) / r.knot;
        r.middle[c] = stops == 3 ? second[c] : first[c] + (second[c] - first[c]) * r.knot;
        r.outerSlope[c] = (third[c] - r.middle[c]) / (1.0f - r.knot);
    }
    juce::HeapBlock<juce::PixelARGB> table;
    const int last = gradient.createLookupTable ({}, table) - 1;
    r.steps = (float) std::max (1, last);
    r.perStep = 1.0f / r.steps;

    const bool reachesOut = third[3] > 0.0f;
    if (! reachesOut)
        bounds = bounds.getIntersection ({ centre.x - rx, centre.y - ry, 2.0f * rx, 2.0f * ry });
    const int y0 = std::max (target.clip.getY(), (int) std::floor (bounds.getY()));
    const int y1 = std::min (target.clip.getBottom(), (int) std::ceil (bounds.getBottom()));
    const int bx0 = std::max (target.clip.getX(), (int) std::floor (bounds.getX()));
    const int bx1 = std::min (target.clip.getRight(), (int) std::ceil (bounds.getRight()));
    if (y0 >= y1 || bx0 >= bx1)
        return;
    const float invRx = 1.0f / rx, invRy = 1.0f / ry;
    for (int y = y0; y < y1; ++y)
    {
        const float fy = ((float) y + 0.5f - centre.y) * invRy, fy2 = fy * fy;
        int xa = bx0, xb = bx1;
        if (! reachesOut)
        {
            if (fy2 >= 1.0f)
                continue;
            // Only the chord of the ellipse on this row has anything to lay on.
            const float half = rx * std::sqrt (1.0f - fy2);
            xa = std::max (bx0, (int) std::floor (centre.x - half - 0.5f));
            xb = std::min (bx1, (int) std::ceil (centre.x + half + 0.5f));
        }
        if (xa >= xb)
            continue;
        r.fx0 = ((float) xa + 0.5f - centre.x) * invRx;
        r.step = invRx;
        r.fy2 = fy2;
        radialRow (rowOf (target, y) + xa, xb - xa, r);
    }
}

void over (const Target& target, const juce::Image::BitmapData& layer)
{
    if (target.data == nullptr || layer.pixelFormat != juce::Image::ARGB || layer.pixelStride != 4)
        return;
    const auto area = target.clip.getIntersection ({ layer.width, layer.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        overRow (rowOf (target, y) + area.getX(), reinterpret_cast<const juce::uint32*> (layer.getLinePointer (y)) + area.getX(), area.getWidth());
}
}
