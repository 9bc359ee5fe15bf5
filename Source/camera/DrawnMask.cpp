#include "camera/DrawnMask.h"

#include <cairo.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace zvcam
{
namespace
{
// General notation, at most 6 significant digits, "." as the decimal point: the
// locale plays no part in std::to_chars.
void appendNumber (std::string& out, double value)
{
    char buffer[40];
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6).ptr;
    out.append (buffer, end);
}

void appendInt (std::string& out, int value)
{
    char buffer[16];
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
    out.append (buffer, end);
}

using Vertex = std::pair<double, double>;

// Cuts the polygon to the box. Inside the box the cut polygon covers exactly what the
// whole one does (winding included), and every new edge runs along the box.
std::vector<Vertex> clipToBox (std::vector<Vertex> polygon, double left, double top, double right, double bottom)
{
    struct Edge
    {
        int axis;       // 0: x, 1: y
        double limit;
        bool keepAbove; // keep values >= limit
    };
    const Edge edges[] = { { 0, left, true }, { 0, right, false }, { 1, top, true }, { 1, bottom, false } };
    for (const auto& edge : edges)
    {
        if (polygon.empty())
            break;
        const auto inside = [&edge] (const Vertex& v)
        {
            const double c = edge.axis == 0 ? v.first : v.second;
            return edge.keepAbove ? c >= edge.limit : c <= edge.limit;
        };
        const auto cross = [&edge] (const Vertex& a, const Vertex& b)
        {
            const double ca = edge.axis == 0 ? a.first : a.second;
            const double cb = edge.axis == 0 ? b.first : b.second;
            const double t = (edge.limit - ca) / (cb - ca);
            return edge.axis == 0 ? Vertex { edge.limit, a.second + t * (b.second - a.second) }
                                  : Vertex { a.first + t * (b.first - a.first), edge.limit };
        };
        std::vector<Vertex> out;
        out.reserve (polygon.size() + 4);
        for (size_t i = 0; i < polygon.size(); ++i)
        {
            const auto& current = polygon[i];
            const auto& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
            const bool in = inside (current), wasIn = inside (previous);
            if (in != wasIn)
                out.push_back (cross (previous, current));
            if (in)
                out.push_back (current);
        }
        polygon = std::move (out);
    }
    return polygon;
}

// Adds the shape's closed polygon to the context, mapped to pixels (y 0 at the top row,
// as the surface's origin is). Points far outside the picture are first cut to a box a
// margin wider than the stroke around it, which leaves every pixel of the picture as it
// was and keeps the coordinates within what the rasteriser can take. False when
// nothing of the shape is left to draw.
bool addPath (cairo_t* cr, const MaskShape& shape, int width, int height, double margin)
{
    std::vector<Vertex> polygon;
    polygon.reserve (shape.points.size());
    for (const auto& p : shape.points)
    {
        const Vertex v { (double) p.x * width, (double) p.y * height };
        if (std::isfinite (v.first) && std::isfinite (v.second))
            polygon.push_back (v);
    }
    polygon = clipToBox (std::move (polygon), -margin, -margin, width + margin, height + margin);
    if (polygon.size() < 3)
        return false;
    cairo_new_path (cr);
    cairo_move_to (cr, polygon[0].first, polygon[0].second);
    for (size_t i = 1; i < polygon.size(); ++i)
        cairo_line_to (cr, polygon[i].first, polygon[i].second);
    cairo_close_path (cr);
    return true;
}

// One box-blur pass of radius r over every row (horizontal) or every column, with the
// edge sample repeated beyond the ends: running sums, so the cost does not grow with r.
void boxPass (uint8_t* pixels, int width, int height, int r, bool horizontal)
{
    const int n = horizontal ? width : height;
    if (r <= 0 || n <= 0 || width <= 0 || height <= 0)
        return;
    const int window = 2 * r + 1;
    const auto at = [n] (int i) { return std::clamp (i, 0, n - 1); };
    if (horizontal)
    {
        std::vector<uint8_t> line ((size_t) n);
        for (int row = 0; row < height; ++row)
        {
            uint8_t* base = pixels + (size_t) row * (size_t) width;
            std::copy (base, base + n, line.begin());
            long sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += line[(size_t) at (i)];
            for (int k = 0; k < n; ++k)
            {
                base[k] = (uint8_t) ((sum + r) / window);
                sum += line[(size_t) at (k + r + 1)] - line[(size_t) at (k - r)];
            }
        }
        return;
    }
    // Columns: all of them at once, row by row, so memory is read in order.
    const size_t w = (size_t) width;
    std::vector<uint8_t> source (pixels, pixels + w * (size_t) height);
    std::vector<long> sums (w, 0);
    for (int i = -r; i <= r; ++i)
    {
        const uint8_t* row = source.data() + (size_t) at (i) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int k = 0; k < n; ++k)
    {
        uint8_t* out = pixels + (size_t) k * w;
        const uint8_t* add = source.data() + (size_t) at (k + r + 1) * w;
        const uint8_t* drop = source.data() + (size_t) at (k - r) * w;
        for (size_t x = 0; x < w; ++x)
        {
            out[x] = (uint8_t) ((sums[x] + r) / window);
            sums[x] += add[x] - drop[x];
        }
    }
}
}

juce::String maskKey (const MaskSettings& mask, int width, int height)
{
    std::string key;
    appendInt (key, width);
    key += 'x';
    appendInt (key, height);
    key += '|';
    appendNumber (key, mask.feather);
    key += '|';
    appendNumber (key, mask.expand);
    key += mask.invert ? "|1" : "|0";
    for (const auto& shape : mask.shapes)
    {
        key += shape.subtract ? "|-" : "|+";
        for (const auto& p : shape.points)
        {
            appendNumber (key, p.x);
            key += ',';
            appendNumber (key, p.y);
            key += ';';
        }
    }
    return juce::String (key.data(), key.size());
}

MaskImage rasteriseMask (const MaskSettings& mask, int width, int height)
{
    MaskImage image;
    if (width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    image.pixels.assign ((size_t) width * (size_t) height, 0);

    std::vector<const MaskShape*> shapes;
    for (const auto& shape : mask.shapes)
        if (shape.points.size() >= 3)
            shapes.push_back (&shape);
    if (shapes.empty())
    {
        // Nothing drawn: the whole camera is kept.
        std::fill (image.pixels.begin(), image.pixels.end(), (uint8_t) 255);
        maskdetail::featherAndInvert (image, mask);
        return image;
    }

    // cairo's rows are padded to 4 bytes: where the picture's are not, it draws into a
    // padded copy that is copied back.
    const int stride = cairo_format_stride_for_width (CAIRO_FORMAT_A8, width);
    if (stride < width)
        return image;
    std::vector<uint8_t> padded;
    uint8_t* target = image.pixels.data();
    if (stride != width)
    {
        padded.assign ((size_t) stride * (size_t) height, 0);
        target = padded.data();
    }
    auto* surface = cairo_image_surface_create_for_data (target, CAIRO_FORMAT_A8, width, height, stride);
    if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (surface);
        return image;
    }
    auto* cr = cairo_create (surface);
    if (cairo_status (cr) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy (cr);
        cairo_surface_destroy (surface);
        return image;
    }
    cairo_set_antialias (cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_fill_rule (cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba (cr, 1.0, 1.0, 1.0, 1.0);

    float e = ((float) width / 1920.0f) * mask.expand;
    if (! std::isfinite (e))
        e = 0.0f;
    const float grow = std::abs (e);
    const double margin = (double) grow + 4.0;
    for (const auto* shape : shapes)
    {
        if (! addPath (cr, *shape, width, height, margin))
            continue;
        // A keep area paints its inside, a hole clears it.
        cairo_set_operator (cr, shape->subtract ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_OVER);
        cairo_fill_preserve (cr);
        if (grow > 0.01f)
        {
            // The outline, |e| wide on each side: painted to grow keep areas and narrow
            // holes, cleared to do the reverse.
            cairo_set_operator (cr, e > 0.0f ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_CLEAR);
            cairo_set_line_width (cr, 2.0 * (double) grow);
            cairo_stroke (cr);
        }
        else
            cairo_new_path (cr);
    }
    cairo_destroy (cr);
    cairo_surface_flush (surface);
    cairo_surface_destroy (surface);

    if (! padded.empty())
        for (int row = 0; row < height; ++row)
            std::copy_n (padded.data() + (size_t) row * (size_t) stride, width,
                         image.pixels.data() + (size_t) row * (size_t) width);
    maskdetail::featherAndInvert (image, mask);
    return image;
}

void maskdetail::featherAndInvert (MaskImage& image, const MaskSettings& mask)
{
    if (image.width <= 0 || image.height <= 0
        || image.pixels.size() != (size_t) image.width * (size_t) image.height)
        return;
    const float sigma = ((float) image.width / 1920.0f) * mask.feather * 0.5f;
    if (sigma >= 0.5f && std::isfinite (sigma))
    {
        // (A radius past a million only comes from a feather no file can hold.)
        const float radius = std::round ((std::sqrt (4.0f * sigma * sigma + 1.0f) - 1.0f) * 0.5f);
        int r = (int) std::min (radius, 1.0e6f);
        if (r < 2)
            r = 1;
        for (int round = 0; round < 3; ++round)
        {
            boxPass (image.pixels.data(), image.width, image.height, r, true);
            boxPass (image.pixels.data(), image.width, image.height, r, false);
        }
    }
    if (mask.invert)
        for (auto& v : image.pixels)
            v = (uint8_t) (255 - v);
}
}
