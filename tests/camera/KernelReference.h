#pragma once
// The slow side of the kernel tests: pictures the tests own and the compositor's sampling
// and camera colour worked in double precision, pixel by pixel, sharing nothing with the
// kernels but their records.
#include "camera/linux/CpuKernels.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zvcam::kernelref
{
using namespace zvcam::cpukernels;

// A picture the test owns.
struct Pic
{
    int width = 0, height = 0, channels = 4;
    std::vector<uint8_t> bytes;
    size_t stride() const { return (size_t) width * (size_t) channels + 12; }   // rows with slack
    Plane plane() const { return { bytes.data(), width, height, stride(), channels }; }
};

inline Pic noise (int w, int h, int channels, uint32_t seed, bool premultiply = true)
{
    Pic p { w, h, channels, {} };
    p.bytes.assign (p.stride() * (size_t) h, 0);
    std::mt19937 rng (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* px = p.bytes.data() + (size_t) y * p.stride() + (size_t) x * (size_t) channels;
            // Smooth fields with some noise: edges of every kind without aliasing the test.
            const double fx = (double) x / w, fy = (double) y / h;
            for (int c = 0; c < channels; ++c)
                px[c] = (uint8_t) std::clamp (127.0 + 110.0 * std::sin (6.0 * fx * (c + 1) + 4.0 * fy + seed) + (double) (rng() % 20) - 10.0, 0.0, 255.0);
            if (channels == 4)
            {
                px[3] = (uint8_t) std::clamp (std::abs (std::sin (3.0 * fx + 2.0 * fy + seed)) * 300.0, 0.0, 255.0);
                if (premultiply)
                    for (int c = 0; c < 3; ++c)
                        px[c] = (uint8_t) std::min<int> (px[c], px[3]);
            }
        }
    return p;
}

// A camera with a green-screen corner and full alpha.
inline Pic cameraPicture (int w, int h)
{
    auto p = noise (w, h, 4, 7, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* px = p.bytes.data() + (size_t) y * p.stride() + (size_t) x * 4;
            px[3] = 255;
            if (x < w / 3)
            {
                px[0] = 60;
                px[1] = (uint8_t) (170 + (x % 7));
                px[2] = 20;
            }
        }
    return p;
}

// The smaller levels of a picture, each a 2 x 2 box average of the one before.
inline std::vector<Pic> smallerLevels (const Pic& picture)
{
    std::vector<Pic> levels;
    levels.reserve (16);
    const Pic* prev = &picture;
    for (int w = picture.width / 2, h = picture.height / 2; w >= 1 && h >= 1; w /= 2, h /= 2)
    {
        Pic next { w, h, picture.channels, {} };
        next.bytes.assign (next.stride() * (size_t) h, 0);
        halveInto (prev->plane(), next.bytes.data(), next.stride(), w, h);
        levels.push_back (std::move (next));
        prev = &levels.back();
    }
    return levels;
}

// A picture and its smaller levels as the kernels read them.
inline MipPlanes levelsOf (const Pic& picture, const std::vector<Pic>& levels)
{
    MipPlanes m;
    m.level[m.count++] = picture.plane();
    for (const auto& l : levels)
        if (m.count < MipPlanes::maxLevels)
            m.level[m.count++] = l.plane();
    return m;
}

struct D4
{
    double r = 0, g = 0, b = 0, a = 0;
};

inline double cl (double v) { return std::clamp (v, 0.0, 1.0); }
inline double ss (double e0, double e1, double x)
{
    const double t = cl ((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Bilinear, clamped to the edge, texel centres at (i + 0.5) / size.
inline D4 ref4 (const Plane& p, double u, double v)
{
    const double x = std::clamp (u * p.width - 0.5, 0.0, p.width - 1.0), y = std::clamp (v * p.height - 0.5, 0.0, p.height - 1.0);
    const int x0 = (int) std::floor (x), y0 = (int) std::floor (y);
    const int x1 = std::min (x0 + 1, p.width - 1), y1 = std::min (y0 + 1, p.height - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&] (int xx, int yy, int c) { return p.data[(size_t) yy * p.stride + (size_t) xx * (size_t) p.channels + (size_t) c] / 255.0; };
    auto mix = [&] (int c) { return (at (x0, y0, c) * (1 - fx) + at (x1, y0, c) * fx) * (1 - fy) + (at (x0, y1, c) * (1 - fx) + at (x1, y1, c) * fx) * fy; };
    if (p.channels == 1)
        return { mix (0), mix (0), mix (0), mix (0) };
    return { mix (2), mix (1), mix (0), mix (3) };
}

inline D4 refLevels (const MipPlanes& m, double u, double v, double level)
{
    const double l = std::clamp (level, 0.0, m.count - 1.0);
    const int l0 = (int) l;
    const double f = l - l0;
    auto c = ref4 (m.level[l0], u, v);
    if (f > 0 && l0 + 1 < m.count)
    {
        const auto d = ref4 (m.level[l0 + 1], u, v);
        c = { c.r + (d.r - c.r) * f, c.g + (d.g - c.g) * f, c.b + (d.b - c.b) * f, c.a + (d.a - c.a) * f };
    }
    return c;
}

inline void refStickers (const Inputs& in, double px, double py, bool behind, D4& c)
{
    for (int i = 0; i < in.pictureCount; ++i)
    {
        const auto& s = in.stickers[i];
        if ((s.b.w > 0.5f) != behind)
            continue;
        const double dx = px - s.a.x, dy = py - s.a.y;
        const double rx = dx * s.b.x - dy * s.b.y, ry = dx * s.b.y + dy * s.b.x;
        const double tx = rx / (2.0 * s.a.z) + 0.5, ty = ry / (2.0 * s.a.w) + 0.5;
        if (tx < 0 || tx > 1 || ty < 0 || ty > 1)
            continue;
        const auto t = ref4 (in.pictures[i], tx, ty);
        c.r = c.r * (1 - t.a * s.b.z) + t.r * s.b.z;
        c.g = c.g * (1 - t.a * s.b.z) + t.g * s.b.z;
        c.b = c.b * (1 - t.a * s.b.z) + t.b * s.b.z;
    }
}

// The camera's drawn colour (clamped) and alpha at camera coordinate (cu, cv): drawn
// mask, person mask, key with spill and the colour adjustments.
inline double refCamera (const Params& p, const Inputs& in, double cu, double cv, D4& out)
{
    auto raw = ref4 (in.camera, cu, cv);
    double a = (p.flags.y > 0.5f && in.mask.valid()) ? ref4 (in.mask, cu, cv).r : 1.0;
    if (p.person.x > 0.5f && in.person.valid())
    {
        const double pm = ref4 (in.person, cu, cv).r;
        a = p.person.x > 1.5f ? std::max (a, pm) : pm;
    }
    if (p.flags.z > 0.5f)
    {
        const double Y = 0.2126 * raw.r + 0.7152 * raw.g + 0.0722 * raw.b;
        const double cb = (raw.b - Y) / 1.8556, cr = (raw.r - Y) / 1.5748;
        const double d = std::hypot (cb - p.key.x, cr - p.key.y);
        a *= ss (p.key.z, p.key.z + std::max ((double) p.key.w, 0.001), d);
        double* ch[3] = { &raw.r, &raw.g, &raw.b };
        const int k = (int) p.key2.y;
        const double other = std::max (*ch[(k + 1) % 3], *ch[(k + 2) % 3]);
        *ch[k] = *ch[k] + (std::min (*ch[k], other) - *ch[k]) * p.key2.x;
    }
    double r = raw.r * p.gains.x * (1 + p.adjust.x * 0.45), g = raw.g * p.gains.y * (1 + p.adjust.x * 0.45),
           b = raw.b * p.gains.z * (1 + p.adjust.x * 0.45);
    r *= 1 + 0.12 * p.adjust.y;
    b *= 1 - 0.12 * p.adjust.y;
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    r = l + (r - l) * (1 + p.adjust.z);
    g = l + (g - l) * (1 + p.adjust.z);
    b = l + (b - l) * (1 + p.adjust.z);
    const double k = 1 + 0.5 * p.adjust.w;
    out = { cl ((r - 0.5) * k + 0.5), cl ((g - 0.5) * k + 0.5), cl ((b - 0.5) * k + 0.5), 1 };
    return a;
}

// Runs a row drawer into a buffer of the given size followed by guard bytes, and says
// whether the guard is still whole: hostile scene values must never write past a frame.
template <typename Draw>
bool writesStayInside (size_t bytes, Draw&& draw)
{
    constexpr uint8_t guard = 0x5a;
    std::vector<uint8_t> buffer (bytes + 256, guard);
    draw (buffer.data());
    return std::all_of (buffer.begin() + (std::ptrdiff_t) bytes, buffer.end(), [] (uint8_t b) { return b == guard; });
}
}
