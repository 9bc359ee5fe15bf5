#include "camera/linux/StageKernel.h"
#include "camera/linux/PixelBuffer.h"
#include "dsp/SimdClones.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zvcam::stagekernel
{
namespace
{
using cpukernels::Plane;

struct C3
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

inline C3 operator+ (C3 a, C3 b) noexcept { return { a.r + b.r, a.g + b.g, a.b + b.b }; }
inline C3 operator* (C3 a, float k) noexcept { return { a.r * k, a.g * k, a.b * k }; }
inline C3 mix (C3 a, C3 b, float t) noexcept { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }
inline C3 rgbOf (const Float4& f) noexcept { return { f.x, f.y, f.z }; }
// a where p holds, else b: chosen a channel at a time, since a choice between whole
// colours is left as a branch, which keeps a loop from being vectorised.
inline C3 pick (bool p, C3 a, C3 b) noexcept { return { p ? a.r : b.r, p ? a.g : b.g, p ? a.b : b.b }; }

inline float clamp01 (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN gives 0
}

inline C3 clamp01 (C3 c) noexcept { return { clamp01 (c.r), clamp01 (c.g), clamp01 (c.b) }; }

inline float smoothstep (float e0, float e1, float x) noexcept
{
    const float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// smoothstep (e0, e0 + 1 / inverseWidth, x), the width's inverse worked out once.
inline float smoothstepOver (float e0, float inverseWidth, float x) noexcept
{
    const float t = clamp01 ((x - e0) * inverseWidth);
    return t * t * (3.0f - 2.0f * t);
}

inline float fract (float v) noexcept { return v - std::floor (v); }

// The same without a library call or a conversion to an integer, so loops of it vectorise
// (for AVX2 too, see expNegative): adding and taking away 1.5 x 2^23 rounds a value within
// 2^22 to the nearest whole number. Values are kept within 2^22, beyond which the fraction
// is taken as 0 (such values have no place on the stage); NaN gives 0.
inline float fractFlat (float v) noexcept
{
    const float c = v > -4194304.0f ? (v < 4194304.0f ? v : 4194304.0f) : -4194304.0f;
    const float whole = (c + 12582912.0f) - 12582912.0f;
    return c - (whole > c ? whole - 1.0f : whole);
}

// How much of a pixel of width w a shape covers at signed distance d.
inline float coverage (float d, float w) noexcept { return clamp01 (0.5f - d / w); }
// The same for the inverse of the width.
inline float coverageBy (float d, float inverseW) noexcept { return clamp01 (0.5f - d * inverseW); }

inline float length (float x, float y) noexcept { return std::sqrt (x * x + y * y); }

// e^x for x <= 0 without a library call: 2^(x log2 e) as a power of two times a
// polynomial of the rest (within half of 1 either way), within 3e-6 of e^x relative (a
// thousandth of a byte step for values up to 1). 0 below -87, and for NaN. Written
// without branches or conversions to integers, so loops over a row of it vectorise (for
// AVX2 too, where the compiler leaves loops with such conversions and selects scalar).
inline float expNegative (float x) noexcept
{
    const float t = (x < -87.0f ? -87.0f : (x < 0.0f ? x : 0.0f)) * 1.44269504f;
    // Adding 1.5 x 2^23 rounds t to the nearest whole number n, kept in the low bits of
    // the sum's mantissa (t is within -126 .. 0).
    const float shifted = t + 12582912.0f;
    const float f = t - (shifted - 12582912.0f);
    const float p = 1.0f + f * (0.693147181f + f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f + f * 0.00133335581f))));
    uint32_t low;
    std::memcpy (&low, &shifted, sizeof low);
    const uint32_t bits = (low + 127u) << 23;   // 2^n: the low 9 bits of n + 127 as the exponent
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    const float e = p * scale;
    return x > -87.0f ? e : 0.0f;
}

inline float capsule (float px, float py, float ax, float ay, float bx, float by, float r) noexcept
{
    const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    const float bb = bax * bax + bay * bay;
    const float h = bb > 0.0f ? clamp01 ((pax * bax + pay * bay) / bb) : 0.0f;
    return length (pax - bax * h, pay - bay * h) - r;
}

inline float box (float px, float py, float hx, float hy) noexcept
{
    const float dx = std::abs (px) - hx, dy = std::abs (py) - hy;
    return length (std::max (dx, 0.0f), std::max (dy, 0.0f)) + std::min (std::max (dx, dy), 0.0f);
}

// An ellipse's distance, scaled from the unit circle's by the smaller radius.
inline float ellipse (float px, float py, float rx, float ry) noexcept
{
    return (length (px / rx, py / ry) - 1.0f) * std::min (rx, ry);
}

// One of the three beam colours for a value 0 .. 1 (int (3 v) mod 3); clamped after the
// conversion so NaN and stray values pick a colour of the palette.
inline int beamIndex (float v) noexcept
{
    const float t = 3.0f * v;
    return t > 0.0f ? (t < 3.0f ? (int) t : 2) : 0;
}

// A layer's point in stage space.
struct Point
{
    float x, y;
};

inline Point layerPoint (const StageParams& s, int layer, float u, float v) noexcept
{
    const auto& a = s.mat[layer * 3];
    const auto& b = s.mat[layer * 3 + 1];
    return { a.x * u + a.y * v + a.z, b.x * u + b.y * v + b.z };
}

// The columns of a row where a shape may add something: along a row every layer's point
// is linear in u, so a shape bounded by lines (a beam, a box) is met on one interval of u.
// Each bound is widened a little and the columns by two pixels, so rounding never cuts
// a pixel the shape reaches; the pixels inside still make their own tests.
struct RowSpan
{
    float lo = -1.0e30f, hi = 1.0e30f;
    bool doubt = false;   // NaN or infinite terms: every column

    // Keeps the u where A + B u > 0.
    void keepAbove (float A, float B) noexcept { keepWithMargin (A, B, 1.0e-4f, 1.0e-6f); }

    // Keeps the u where A + B u > 0 surely: the bound narrowed a little, for a span whose
    // every pixel meets it (see innerColumns).
    void keepSurelyAbove (float A, float B) noexcept { keepWithMargin (A, B, -1.0e-3f, -1.0e-6f); }

    // The bound A + B u > 0 moved by a share of the terms' size and a constant: widened
    // for positive margins, narrowed for negative ones.
    void keepWithMargin (float A, float B, float share, float constant) noexcept
    {
        if (! (std::abs (A) < 1.0e20f && std::abs (B) < 1.0e20f))
        {
            doubt = true;
            return;
        }
        const float a = A + share * (std::abs (A) + std::abs (B)) + constant;
        if (B == 0.0f)
        {
            if (! (a > 0.0f))
                hi = -1.0e30f;
            return;
        }
        const float root = -a / B;
        if (B > 0.0f)
            lo = std::max (lo, root);
        else
            hi = std::min (hi, root);
    }

    // The pixels x0 .. x1 - 1 of a row `width` wide inside the span by two pixels, after
    // keepSurelyAbove only: none where in doubt.
    void innerColumns (float width, int& x0, int& x1) const noexcept
    {
        x0 = x1 = 0;
        if (doubt || ! (lo <= hi))
            return;
        const float first = std::ceil (std::max (lo, -2.0f) * width - 0.5f) + 2.0f;
        const float last = std::floor (std::min (hi, 2.0f) * width - 0.5f) - 2.0f;
        if (! (first <= last) || last < 0.0f || first >= width)
            return;
        x0 = first > 0.0f ? (int) first : 0;
        x1 = last < width ? (int) last + 1 : (int) width;
    }

    // The pixels x0 .. x1 - 1 of a row `width` wide (pixel x has u = (x + 0.5) / width).
    void columns (float width, int& x0, int& x1) const noexcept
    {
        const int W = (int) width;
        if (doubt)
        {
            x0 = 0, x1 = W;
            return;
        }
        if (! (lo <= hi))
        {
            x0 = x1 = 0;
            return;
        }
        const float first = std::floor (std::max (lo, -2.0f) * width - 0.5f) - 2.0f;
        const float last = std::ceil (std::min (hi, 2.0f) * width - 0.5f) + 2.0f;
        x0 = first > 0.0f ? (first < width ? (int) first : W) : 0;
        x1 = last >= 0.0f ? (last < width ? (int) last + 1 : W) : 0;
    }
};

// A layer's point along a row as p0 + du x u: du the change per unit of u.
struct RowLine
{
    Point p0, du;
};

inline RowLine rowLine (const StageParams& s, int layer, float v) noexcept
{
    const auto& a = s.mat[layer * 3];
    const auto& b = s.mat[layer * 3 + 1];
    return { { a.y * v + a.z, b.y * v + b.z }, { a.x, b.x } };
}

// Value noise with the hashes of the last lattice cell kept: along a row the cell changes
// rarely. The result is the same as working the four hashes out every time.
struct NoiseCell
{
    float cx = std::numeric_limits<float>::quiet_NaN(), cy = 0.0f;
    float h00 = 0, h10 = 0, h01 = 0, h11 = 0;

    float at (float x, float y) noexcept
    {
        const float fx = std::floor (x), fy = std::floor (y);
        if (! (fx == cx && fy == cy))
        {
            cx = fx, cy = fy;
            h00 = hash2 (fx, fy);
            h10 = hash2 (fx + 1.0f, fy);
            h01 = hash2 (fx, fy + 1.0f);
            h11 = hash2 (fx + 1.0f, fy + 1.0f);
        }
        const float tx = x - fx, ty = y - fy;
        const float ux = tx * tx * (3.0f - 2.0f * tx), uy = ty * ty * (3.0f - 2.0f * ty);
        const float top = h00 + (h10 - h00) * ux, bottom = h01 + (h11 - h01) * ux;
        return top + (bottom - top) * uy;
    }
};

// The pieces of one burst in the last column visited.
struct BurstColumn
{
    float col = std::numeric_limits<float>::quiet_NaN();
    int pieces = 0;
    float x[3], y[3], cs[3], sn[3];
    C3 colour[3];
};

// The LED's own picture behind the camera at LED coordinate (lu, lv): a gradient through
// three colours split at m, and a moving stripe. Without branches, so it vectorises.
inline C3 ledBackdrop (C3 first, C3 middle, C3 last, float m, float t, float lu, float lv) noexcept
{
    const float g = (lu + lv) / 2.0f;
    const C3 low = mix (first, middle, g / m), high = mix (middle, last, (g - m) / (1.0f - m));
    const bool lower = g < m;
    const float stripe = fractFlat (9.0f * lu - 0.45f * t) <= 0.05f ? 0.25f : 0.0f;
    return { (lower ? low.r : high.r) + stripe, (lower ? low.g : high.g) + stripe, (lower ? low.b : high.b) + stripe };
}

// Stage points to the LED's projective coordinates, with every term in a local, so loops
// over them vectorise.
struct LedProjection
{
    float h0x, h0y, h0z, h1x, h1y, h1z, h2x, h2y, h2z;

    explicit LedProjection (const StageParams& s) noexcept
        : h0x (s.hinv[0].x), h0y (s.hinv[0].y), h0z (s.hinv[0].z), h1x (s.hinv[1].x), h1y (s.hinv[1].y), h1z (s.hinv[1].z),
          h2x (s.hinv[2].x), h2y (s.hinv[2].y), h2z (s.hinv[2].z)
    {
    }

    // The LED coordinates of stage point (x, y); hz <= 0: behind the viewer.
    void at (float x, float y, float& lu, float& lv, float& hz) const noexcept
    {
        hz = h2x * x + h2y * y + h2z;
        const float inv = 1.0f / hz;
        lu = (h0x * x + h0y * y + h0z) * inv;
        lv = (h1x * x + h1y * y + h1z) * inv;
    }
};

// LED points to the camera's coordinates: the camera centre-cropped to the LED, mirrored
// where asked; every term in a local, so loops over them vectorise.
struct CameraCrop
{
    float x, y, w, h;
    bool mirror;

    explicit CameraCrop (const StageParams& s) noexcept : x (s.crop.x), y (s.crop.y), w (s.crop.z), h (s.crop.w), mirror (s.camf.y > 0.5f) {}

    void at (float lu, float lv, float& cu, float& cv) const noexcept
    {
        const float u = x + clamp01 (lu) * w;
        cu = mirror ? 1.0f - u : u;
        cv = y + clamp01 (lv) * h;
    }
};

// What every pixel of the frame shares, worked out once per band.
struct Frame
{
    const StageParams& s;
    const cpukernels::Params& p;
    const StageInputs& in;
    cpukernels::CameraLook look;
    float W, H, a, t, aa;
    bool full;                 // quality 0
    float pulse, energy;
    bool hasCamera, composite, levels;
    int seatCount, frontStart;
    C3 pal[11];
    C3 ledAvg;

    struct Head
    {
        C3 colour;
        float ox, oy, cs, sn;
    };
    Head heads[6];
    int headCount = 0;
    float beamStrength, lampRadius, lampStrength;

    struct Laser
    {
        float ex, ey, centre, ccs, csn;
        float cs[6], sn[6];
    };
    Laser lasers[2];
    float laserStrength[6];
    bool lasersOn, hazeOn, reflectionOn;
    float cosInside = std::cos (0.299f), cosOutside = std::cos (0.926f);
    float cosWindow = std::cos (0.3f), sinWindow = std::sin (0.3f);

    float ledK, ledM, ledBand, cellPixels;
    float ledWideH, ledTallH;   // the LED's size in output heights
    float glowReach, glowReachNear;   // beyond these distances from the LED its glow terms add less than 1/20 of a byte step
    // The columns between the points where the smooth layers (the haze, the glow's colour)
    // are worked out: 4 at 1080 rows and more, fewer in smaller pictures, 1 below 540.
    int hazeStep = 1;
    bool burstsOn = false;   // confetti or orbs still in the air

    Frame (const StageParams& sp, const cpukernels::Params& cp, const StageInputs& inputs) noexcept
        : s (sp), p (cp), in (inputs), look (cp)
    {
        W = s.out.x;
        H = s.out.y;
        a = s.out.z;
        t = s.out.w;
        aa = 1.3f / H;
        full = ! (s.fx.y >= 0.5f);
        const bool beatLights = s.beat.w > 0.5f;
        pulse = beatLights ? s.beat.x : 0.0f;
        energy = s.beat.y;
        hasCamera = s.camf.x > 0.5f && in.base.camera.valid();
        composite = s.camf.z > 0.5f;
        levels = s.camf.w > 0.5f && in.cameraLevels.count > 0;
        const float seats = s.fx.z > 0.0f ? std::min (s.fx.z, (float) maxSeats) : 0.0f;
        seatCount = in.seats != nullptr ? (int) seats : 0;
        const float front = s.fx.w > 0.0f ? std::min (s.fx.w, (float) seatCount) : 0.0f;
        frontStart = (int) front;
        for (int i = 0; i < 11; ++i)
            pal[i] = rgbOf (s.pal[i]);
        ledAvg = rgbOf (s.ledAvg);

        // Moving heads: three, with a second beam each at full quality.
        const float bar = s.beat.z;
        const int barMod = std::isfinite (bar) && std::abs (bar) < 1.0e6f ? (((int) bar % 3) + 3) % 3 : 0;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < (full ? 2 : 1); ++k)
            {
                auto& h = heads[headCount++];
                h.colour = pal[4 + (i + k + barMod) % 3];
                h.ox = (0.15f + 0.35f * (float) i + 0.12f * (float) k) * a;
                h.oy = 0.06f;
                const float angle = std::sin (t * (0.5f + 0.17f * (float) i) + 2.0f * (float) k + (float) i) * 0.45f
                                    + (k == 1 ? 0.2f : -0.2f);
                h.cs = std::cos (angle);
                h.sn = std::sin (angle);
            }
        beamStrength = 0.5f * std::clamp (0.28f + 0.35f * pulse + 0.25f * energy, 0.0f, 0.85f);
        lampRadius = (5.0f + 2.0f * pulse) / 960.0f;
        lampStrength = 0.7f + 0.3f * pulse;

        lasersOn = full && s.look2.y > 0.0f;
        for (int side = 0; side < 2; ++side)
        {
            auto& l = lasers[side];
            l.ex = (side == 0 ? -0.02f : 1.02f) * a;
            l.ey = 0.06f;
            const float sweep = std::sin (0.55f * t + 2.1f * (float) side) * 0.35f;
            l.centre = side == 0 ? 0.38f * 3.14159f + sweep : 0.62f * 3.14159f - sweep;
            l.ccs = std::cos (l.centre);
            l.csn = std::sin (l.centre);
            for (int i = 0; i < 6; ++i)
            {
                const float angle = l.centre + ((float) i - 2.5f) * 0.07f;
                l.cs[i] = std::cos (angle);
                l.sn[i] = std::sin (angle);
            }
        }
        for (int i = 0; i < 6; ++i)
            laserStrength[i] = (0.18f + 0.12f * std::sin (3.0f * t + (float) i)) * std::min (1.0f, 2.5f * s.look2.y);
        hazeOn = full && s.look2.z > 0.0f;
        reflectionOn = full && s.look2.x > 0.0f;

        const float k = (std::sin (0.4f * t) + 1.0f) / 2.0f;
        ledK = k;
        ledM = 0.5f + 0.3f * (k - 0.5f);
        ledBand = fract (0.15f * t) * 1.4f - 0.2f;
        cellPixels = 8.0f * std::min (W, H) / 1080.0f;
        ledWideH = s.led.z / H;
        ledTallH = s.led.w / H;
        // The glow's colour is at most 1: each term is below 0.0002 beyond its reach.
        const float strength = std::abs (s.look.x * s.look.w) * 0.8f;
        const float far1 = strength * 0.85f > 0.0002f ? 0.03f * std::log (strength * 0.85f / 0.0002f) : 0.0f;
        const float far2 = strength * 0.4f > 0.0002f ? 0.01f * std::log (strength * 0.4f / 0.0002f) : 0.0f;
        glowReach = std::isfinite (far1 + far2) ? std::max (far1, far2) : 1.0e30f;
        glowReachNear = std::isfinite (far2) ? far2 : 1.0e30f;
        hazeStep = std::clamp ((int) (std::min (W, H) / 270.0f), 1, 4);
        for (const auto& b : s.burst)
            burstsOn = burstsOn || (b.x > 0.5f && b.x < 1.5f && b.y < 5.0f) || (b.x > 1.5f && b.x < 2.5f && b.y < 2.6f);
    }

    // The camera coordinate of an LED point.
    void cameraAt (float lu, float lv, float& cu, float& cv) const noexcept { CameraCrop (s).at (lu, lv, cu, cv); }

    // The LED's own picture at LED coordinate (lu, lv), behind the camera.
    C3 backdrop (float lu, float lv) const noexcept { return ledBackdrop (pal[8], pal[9], pal[10], ledM, t, lu, lv); }

    // The LED's projective coordinate of a stage point; false behind the viewer.
    bool toLed (float x, float y, float& lu, float& lv) const noexcept
    {
        float hz;
        LedProjection (s).at (x, y, lu, lv, hz);
        return hz > 0.0f;
    }
};

// The mutable part of a band's drawing: caches of hashes.
struct Caches
{
    NoiseCell noise[3];
    float starCell[2] { std::numeric_limits<float>::quiet_NaN(), 0.0f };
    float starHash = 0.0f, starX = 0.0f, starY = 0.0f;
    BurstColumn bursts[4][2];   // confetti pieces or orbs, per burst
};

void venue (const Frame& f, Caches& cache, Point sv, C3& c) noexcept
{
    const auto& s = f.s;
    if (s.floorv.w > 0.5f && f.in.venue.valid())
    {
        const auto v = cpukernels::sampleBilinear (f.in.venue, sv.x * f.p.bg.x + f.p.bg.z, sv.y * f.p.bg.y + f.p.bg.w);
        c = C3 { v.x, v.y, v.z } * 0.85f;
    }
    else
    {
        c = sv.y < 0.45f ? mix (f.pal[0], f.pal[1], smoothstepOver (0.0f, 1.0f / 0.45f, sv.y))
                         : mix (f.pal[1], f.pal[0], smoothstepOver (0.45f, 1.0f / 0.55f, sv.y));
        const float kind = s.floorv.z;
        if (kind > 1.5f && kind < 2.5f && sv.y < 0.16f)
        {
            const float cx = std::floor (sv.x / 0.025f), cy = std::floor (sv.y / 0.025f);
            if (! (cx == cache.starCell[0] && cy == cache.starCell[1]))
            {
                cache.starCell[0] = cx, cache.starCell[1] = cy;
                cache.starHash = hash2 (cx, cy);
                cache.starX = (cx + 0.25f + 0.5f * hash2 (cx + 3.1f, cy + 3.1f)) * 0.025f;
                cache.starY = (cy + 0.25f + 0.5f * hash2 (cx + 7.7f, cy + 7.7f)) * 0.025f;
            }
            if (cache.starHash > 0.82f)
            {
                const float d = length (sv.x - cache.starX, sv.y - cache.starY);
                if (d < 0.0022f)
                {
                    const float twinkle = 0.25f + 0.5f * (0.5f + 0.5f * std::sin (2.0f * f.t + 40.0f * cache.starHash));
                    const float k = twinkle * smoothstep (0.0022f, 0.0f, d) * 0.7f;
                    c = c + C3 { k, k, k };
                }
            }
        }
        else if (kind > 0.5f && kind < 1.5f)
        {
            const float i = std::round ((sv.x - 0.06f) / 0.11f);
            const float d = length (sv.x * f.a - (0.06f + 0.11f * i) * f.a, sv.y - (0.04f + 0.012f * std::sin (i))) / 0.027f;
            if (d < 1.0f)
            {
                const float k = 0.95f * (1.0f - d) * (1.0f - d);
                c = c + C3 { 0.99f, 0.9f, 0.54f } * k;
            }
        }
        if (sv.y > 0.055f && sv.y < 0.055f + 10.0f / 960.0f)
            c = { 0.043f, 0.051f, 0.078f };
    }

}

// A row's pixel centre in a layer, as every pass works it out.
inline Point pixelPoint (const Frame& f, int layer, int x, float v) noexcept
{
    return layerPoint (f.s, layer, ((float) x + 0.5f) * (1.0f / f.W), v);
}

// The same for the pixels of one row with every term in a local, so the loops over them
// vectorise.
struct RowPoints
{
    float inverseW, ux, vx, zx, uy, vy, zy;

    RowPoints (const Frame& f, int layer, float v) noexcept
        : inverseW (1.0f / f.W), ux (f.s.mat[layer * 3].x), vx (f.s.mat[layer * 3].y * v), zx (f.s.mat[layer * 3].z),
          uy (f.s.mat[layer * 3 + 1].x), vy (f.s.mat[layer * 3 + 1].y * v), zy (f.s.mat[layer * 3 + 1].z)
    {
    }

    Point at (int x) const noexcept
    {
        const float u = ((float) x + 0.5f) * inverseW;
        return { ux * u + vx + zx, uy * u + vy + zy };
    }
};

// The drawn venue's gradient and its truss over a row, as `venue` draws them where it has
// no stars or bulbs; without branches, so the compiler works out four pixels at a time.
ZORVA_SIMD_CLONES
void plainVenueRow (const Frame& f, float v, float* rr, float* gg, float* bb) noexcept
{
    const int W = (int) f.W;
    const RowPoints points (f, 0, v);
    const C3 top = f.pal[0], middle = f.pal[1];
    const C3 truss { 0.043f, 0.051f, 0.078f };
    for (int x = 0; x < W; ++x)
    {
        const float y = points.at (x).y;
        const C3 upper = mix (top, middle, smoothstepOver (0.0f, 1.0f / 0.45f, y));
        const C3 lower = mix (middle, top, smoothstepOver (0.45f, 1.0f / 0.55f, y));
        const bool above = y < 0.45f, onTruss = ((int) (y > 0.055f) & (int) (y < 0.055f + 10.0f / 960.0f)) != 0;
        const C3 c = above ? upper : lower;
        rr[x] = onTruss ? truss.r : c.r;
        gg[x] = onTruss ? truss.g : c.g;
        bb[x] = onTruss ? truss.b : c.b;
    }
}

// The moving heads' beams and lamps over a row, each only on the columns it can reach.
ZORVA_SIMD_CLONES
void headsRow (const Frame& f, float v, float* rr, float* gg, float* bb) noexcept
{
    const auto line = rowLine (f.s, 0, v);
    const float dxB = line.du.x * f.a, dyB = line.du.y;
    constexpr float widening = 68.0f / 0.78f / 960.0f;
    for (int i = 0; i < f.headCount; ++i)
    {
        const auto& h = f.heads[i];
        const float dxA = line.p0.x * f.a - h.ox, dyA = line.p0.y - h.oy;
        // Along the beam (ly), across it (lx) and its half width w, each linear in u.
        const float lyA = -dxA * h.sn + dyA * h.cs, lyB = -dxB * h.sn + dyB * h.cs;
        const float lxA = dxA * h.cs + dyA * h.sn, lxB = dxB * h.cs + dyB * h.sn;
        const float wA = 4.0f / 960.0f + widening * lyA, wB = widening * lyB;
        RowSpan beam;
        beam.keepAbove (lyA, lyB);
        beam.keepAbove (0.78f - lyA, -lyB);
        beam.keepAbove (wA - lxA, wB - lxB);
        beam.keepAbove (wA + lxA, wB + lxB);
        RowSpan lamp;
        lamp.keepAbove (f.lampRadius - dxA, -dxB);
        lamp.keepAbove (f.lampRadius + dxA, dxB);
        lamp.keepAbove (f.lampRadius - dyA, -dyB);
        lamp.keepAbove (f.lampRadius + dyA, dyB);
        int x0, x1, l0, l1;
        beam.columns (f.W, x0, x1);
        lamp.columns (f.W, l0, l1);
        // The lamp sits at the beam's start: one walk over both spans keeps each pixel's
        // order of beam, then lamp.
        const int from = x0 < x1 ? (l0 < l1 ? std::min (x0, l0) : x0) : l0;
        const int to = x0 < x1 ? (l0 < l1 ? std::max (x1, l1) : x1) : l1;
        // Without branches and with every term in a local, so the compiler works out four
        // pixels at a time.
        const float strength = f.beamStrength, radius = f.lampRadius, lampStrength = f.lampStrength;
        const float a = f.a, ox = h.ox, oy = h.oy, cs = h.cs, sn = h.sn;
        const C3 colour = h.colour;
        const RowPoints points (f, 0, v);
        for (int x = from; x < to; ++x)
        {
            const Point sv = points.at (x);
            const float dx = sv.x * a - ox, dy = sv.y - oy;
            const float ly = -dx * sn + dy * cs;
            const float lx = std::abs (dx * cs + dy * sn);
            const float along = ly * (1.0f / 0.78f);
            const float w = (4.0f + 68.0f * along) * (1.0f / 960.0f);
            const float beam = strength * (1.0f - along) * smoothstep (w, 0.4f * w, lx);
            const float kb = ((int) (ly > 0.0f) & (int) (ly < 0.78f) & (int) (lx < w)) != 0 ? beam : 0.0f;
            const float d = length (dx, dy);
            const float lamp = smoothstep (radius, 0.0f, d) * lampStrength;
            const float kl = ((int) (std::abs (dx) < radius) & (int) (std::abs (dy) < radius) & (int) (d < radius)) != 0 ? lamp : 0.0f;
            const float r = rr[x] + colour.r * kb, g = gg[x] + colour.g * kb, b = bb[x] + colour.b * kb;
            rr[x] = r + colour.r * kl;
            gg[x] = g + colour.g * kl;
            bb[x] = b + colour.b * kl;
        }
    }
}

// The glow's colour from the camera's smallest levels, as seen from a LED point.
C3 glowColourAt (const Frame& f, float lu, float lv) noexcept
{
    float cu, cv;
    f.cameraAt (lu, lv, cu, cv);
    const auto m = cpukernels::sampleLevels (f.in.cameraLevels, cu, cv, 5.0f);
    const C3 glow { m.x, m.y, m.z };
    return f.composite ? mix (glow, f.pal[9], 0.5f) : glow;
}

// The LED's reflection in the floor for pixels a .. a + n - 1 of a row (n at most
// reflectionPiece): whether each pixel's mirrored point falls on the LED (on) and the
// colour the reflection mixes in there, what the LED shows times its brightness. The
// points and the backdrop without branches, the camera sampled in one run.
constexpr int reflectionPiece = 256;

ZORVA_SIMD_CLONES
void reflectionRun (const Frame& f, float v, int a, int n, float* rr, float* gg, float* bb, int32_t* on) noexcept
{
    const auto& s = f.s;
    const RowPoints points (f, 1, v);
    const LedProjection led (s);
    const CameraCrop crop (s);
    const float mirrorY = 2.0f * s.floorv.x + 0.035f;
    const C3 first = f.pal[8], middle = f.pal[9], last = f.pal[10];
    const float m = f.ledM, t = f.t, brightness = s.look.w;
    float lus[reflectionPiece], lvs[reflectionPiece], cus[reflectionPiece], cvs[reflectionPiece], ca[reflectionPiece];
    for (int i = 0; i < n; ++i)
    {
        const auto [x, sy] = points.at (a + i);
        float lu, lv, hz;
        led.at (x, mirrorY - sy, lu, lv, hz);
        on[i] = (int32_t) (hz > 0.0f) & (int32_t) (lu >= 0.0f) & (int32_t) (lu <= 1.0f) & (int32_t) (lv >= 0.0f) & (int32_t) (lv <= 1.0f);
        lus[i] = lu, lvs[i] = lv;
        crop.at (lu, lv, cus[i], cvs[i]);
    }
    if (f.hasCamera && f.levels)
        cpukernels::sampleLevelsAt (f.in.cameraLevels, cus, cvs, n, 2.5f, rr, gg, bb);
    else if (f.hasCamera)
        cpukernels::cameraPixels (f.p, f.look, f.in.base, cus, cvs, n, rr, gg, bb, ca);
    else
        for (int i = 0; i < n; ++i)
            rr[i] = gg[i] = bb[i] = ca[i] = 0.0f;
    const bool backdrop = ! f.hasCamera || (! f.levels && f.composite);
    for (int i = 0; i < n; ++i)
    {
        C3 c { rr[i], gg[i], bb[i] };
        if (backdrop)
        {
            const C3 back = ledBackdrop (first, middle, last, m, t, lus[i], lvs[i]);
            c = f.hasCamera ? mix (back, c, ca[i]) : back;
        }
        c = c * brightness;
        rr[i] = c.r, gg[i] = c.g, bb[i] = c.b;
    }
}

// floorAndLed over pixels a .. a + n - 1 of a row that meets none of the floor's lights,
// without branches, so the compiler works out eight pixels at a time. With `Reflect`, the
// LED's reflection from reflectionRun (its colours and whether it shows) is mixed in.
template <bool Reflect>
[[gnu::always_inline]] inline void floorPixels (const Frame& f, float v, int a, int n, const float* __restrict reflectedR,
                                               const float* __restrict reflectedG, const float* __restrict reflectedB,
                                               const int32_t* __restrict reflectedOn, float* __restrict r, float* __restrict g,
                                               float* __restrict b) noexcept
{
    const auto& s = f.s;
    const RowPoints points (f, 1, v);
    const LedProjection led (s);
    const float y0 = s.floorv.x, y1 = s.floorv.y, amount = s.look2.x;
    const C3 floorTop = f.pal[2], floorBottom { 0.02f, 0.024f, 0.04f };
    const C3 frame { 0.024f, 0.031f, 0.051f };
    const C3 frameEdge = mix (frame, C3 { 1.0f, 1.0f, 1.0f }, 0.14f);
    const float frameX = s.led.x, frameY = s.led.y;
    for (int i = 0; i < n; ++i)
    {
        const auto [x, y] = points.at (a + i);
        const C3 before { r[i], g[i], b[i] };
        const bool onFloor = ((int) (y >= y0) & (int) (y <= y1)) != 0;
        const float fl = (y - y0) / (y1 - y0);
        C3 c = mix (floorTop, floorBottom, fl);
        if constexpr (Reflect)
            c = pick (reflectedOn[i] != 0, mix (c, C3 { reflectedR[i], reflectedG[i], reflectedB[i] }, amount * (1.0f - fl) * 0.9f), c);
        c = pick (onFloor, c, before);
        float lu, lv, hz;
        led.at (x, y, lu, lv, hz);
        const bool onLed = ((int) (lu >= 0.0f) & (int) (lu <= 1.0f) & (int) (lv >= 0.0f) & (int) (lv <= 1.0f)) != 0;
        const float ox = lu < 0.0f ? -lu : (lu > 1.0f ? lu - 1.0f : 0.0f);
        const float oy = lv < 0.0f ? -lv : (lv > 1.0f ? lv - 1.0f : 0.0f);
        const bool onFrame = ((int) (hz > 0.0f) & (int) ! onLed & (int) (ox <= frameX) & (int) (oy <= frameY)) != 0;
        const C3 edge = pick (std::max (ox / frameX, oy / frameY) >= 0.85f, frameEdge, frame);
        c = pick (onFrame, edge, c);
        r[i] = c.r, g[i] = c.g, b[i] = c.b;
    }
}

// The same with the reflection's colours given (`reflectedR` not null) or none.
ZORVA_SIMD_CLONES
void floorRun (const Frame& f, float v, int a, int n, const float* reflectedR, const float* reflectedG, const float* reflectedB,
               const int32_t* reflectedOn, float* rr, float* gg, float* bb) noexcept
{
    if (reflectedR != nullptr)
        floorPixels<true> (f, v, a, n, reflectedR, reflectedG, reflectedB, reflectedOn, rr + a, gg + a, bb + a);
    else
        floorPixels<false> (f, v, a, n, nullptr, nullptr, nullptr, nullptr, rr + a, gg + a, bb + a);
}

// The floor and the LED's frame at a pixel's layer-1 point; `reflection` is the LED's
// reflection there (see reflectionRun), null where it has none.
void floorAndLed (const Frame& f, Point ss, C3& c, const C3* reflection) noexcept
{
    const auto& s = f.s;
    const float y0 = s.floorv.x, y1 = s.floorv.y;
    if (ss.y >= y0 && ss.y <= y1)
    {
        const float fl = (ss.y - y0) / (y1 - y0);
        c = mix (f.pal[2], C3 { 0.02f, 0.024f, 0.04f }, fl);
        if (reflection != nullptr)
            c = mix (c, *reflection, s.look2.x * (1.0f - fl) * 0.9f);
        if (ss.y > y1 - 3.0f / 960.0f)
        {
            const float fi = std::floor (18.0f * ss.x);
            if (fi >= 0.0f && fi < 18.0f && std::abs (ss.x - (fi + 0.5f) / 18.0f) <= 6.0f / 540.0f)
            {
                const float on = 0.5f + 0.5f * std::sin (4.0f * f.t + 0.7f * fi);
                const float beat = s.beat.w > 0.5f ? s.beat.x : 0.4f;
                c = mix (c, f.ledAvg * 0.6f + C3 { 100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f }, 0.25f + 0.4f * on * (0.5f + beat));
            }
        }
    }

    float lu, lv;
    if (! f.toLed (ss.x, ss.y, lu, lv))
        return;
    if (lu >= 0.0f && lu <= 1.0f && lv >= 0.0f && lv <= 1.0f)
        return;   // on the LED: drawn by ledRow
    const float ox = lu < 0.0f ? -lu : (lu > 1.0f ? lu - 1.0f : 0.0f);
    const float oy = lv < 0.0f ? -lv : (lv > 1.0f ? lv - 1.0f : 0.0f);
    if (ox <= s.led.x && oy <= s.led.y)
    {
        c = { 0.024f, 0.031f, 0.051f };
        if (std::max (ox / s.led.x, oy / s.led.y) >= 0.85f)
            c = mix (c, C3 { 1.0f, 1.0f, 1.0f }, 0.14f);
        return;
    }
    // Around the frame: the glow, added by glowRow.
}

// The columns of a row whose layer-1 point (X0 + Xu u, Y0 + Yu u) has LED coordinates
// within `rx` and `ry` beyond the LED, in front of the viewer: each bound of the LED's
// coordinates is a line in stage space, so they are one span. `surely`: only columns
// whose pixels are within those bounds by a margin (none where in doubt).
inline void ledColumns (const StageParams& s, float X0, float Xu, float Y0, float Yu, float rx, float ry, float width, int& x0, int& x1,
                        bool surely = false) noexcept
{
    RowSpan span;
    auto keep = [&] (float hx, float hy, float hw)   // h . (x, y, 1) >= 0
    {
        if (surely)
            span.keepSurelyAbove (hx * X0 + hy * Y0 + hw, hx * Xu + hy * Yu);
        else
            span.keepAbove (hx * X0 + hy * Y0 + hw, hx * Xu + hy * Yu);
    };
    const auto &h0 = s.hinv[0], &h1 = s.hinv[1], &h2 = s.hinv[2];
    keep (h2.x, h2.y, h2.z);
    keep (h0.x + rx * h2.x, h0.y + rx * h2.y, h0.z + rx * h2.z);
    keep ((1.0f + rx) * h2.x - h0.x, (1.0f + rx) * h2.y - h0.y, (1.0f + rx) * h2.z - h0.z);
    keep (h1.x + ry * h2.x, h1.y + ry * h2.y, h1.z + ry * h2.z);
    keep ((1.0f + ry) * h2.x - h1.x, (1.0f + ry) * h2.y - h1.y, (1.0f + ry) * h2.z - h1.z);
    if (surely)
        span.innerColumns (width, x0, x1);
    else
        span.columns (width, x0, x1);
}

// Where the pixels of a row fall on the LED, with every term in a local, so the loops over
// them vectorise: a pixel's layer-1 point is affine along the row, its LED coordinates are
// projective (hz <= 0: behind the viewer).
struct LedRowMap
{
    const StageParams& s;
    RowPoints points;
    LedProjection led;

    LedRowMap (const Frame& f, float v) noexcept : s (f.s), points (f, 1, v), led (f.s) {}

    void at (int column, float& lu, float& lv, float& hz) const noexcept
    {
        const auto [x, y] = points.at (column);
        led.at (x, y, lu, lv, hz);
    }

    // The columns within rx and ry beyond the LED (see ledColumns).
    void columns (float rx, float ry, float width, int& x0, int& x1, bool surely = false) const noexcept
    {
        ledColumns (s, points.zx + points.vx, points.ux, points.zy + points.vy, points.uy, rx, ry, width, x0, x1, surely);
    }
};

// The glow's colour along a row, worked out on every `step`-th column and joined by
// straight lines: it comes from a level of the camera 32 times smaller than the camera,
// which changes little over a few pixels. The kept columns around a piece of the row are
// sampled in one run.
struct GlowColours
{
    static constexpr int most = 256 + 2;   // a piece of 256 pixels and the columns around it
    float r[most], g[most], b[most];
    bool valid[most];
    int first = 0;   // the column of the first kept one

    // The kept columns around pixels p0 .. p0 + n - 1.
    void around (const Frame& f, const LedRowMap& map, int p0, int n) noexcept
    {
        const int step = f.hazeStep;
        first = p0 - p0 % step;
        const int count = (p0 + n - 1 - first) / step + 2;
        float cus[most], cvs[most];
        const CameraCrop crop (f.s);
        for (int k = 0; k < count; ++k)
        {
            float lu, lv, hz;
            map.at (first + k * step, lu, lv, hz);
            valid[k] = hz > 0.0f;
            crop.at (lu, lv, cus[k], cvs[k]);
        }
        cpukernels::sampleLevelsAt (f.in.cameraLevels, cus, cvs, count, 5.0f, r, g, b);
        if (f.composite)
        {
            const C3 backdrop = f.pal[9];
            for (int k = 0; k < count; ++k)
            {
                const C3 c = mix (C3 { r[k], g[k], b[k] }, backdrop, 0.5f);
                r[k] = c.r, g[k] = c.g, b[k] = c.b;
            }
        }
    }

    // The colours of pixels p0 .. p0 + n - 1 (those `around` kept columns for) into r, g
    // and b, each as `at` gives it, where every kept column is in front of the viewer and
    // the step is 1 to 4: a whole step at a time, which the compiler vectorises. False
    // otherwise, with nothing written.
    [[gnu::always_inline]] bool spread (int step, int p0, int n, float* r0, float* g0, float* b0) const noexcept
    {
        const int count = (p0 + n - 1 - first) / step + 2;
        bool all = true;
        for (int k = 0; k < count; ++k)
            all = all && valid[k];
        if (! all)
            return false;
        const int skip = p0 - first;
        switch (step)
        {
            case 1: spreadBy<1> (skip, n, r0, g0, b0); return true;
            case 2: spreadBy<2> (skip, n, r0, g0, b0); return true;
            case 3: spreadBy<3> (skip, n, r0, g0, b0); return true;
            case 4: spreadBy<4> (skip, n, r0, g0, b0); return true;
            default: return false;
        }
    }

    template <int Step>
    [[gnu::always_inline]] void spreadBy (int skip, int n, float* __restrict r0, float* __restrict g0, float* __restrict b0) const noexcept
    {
        constexpr float inverseStep = 1.0f / (float) Step;
        float wide[3][most * Step];
        const int cells = (skip + n + Step - 1) / Step;
        for (int k = 0; k < cells; ++k)
            for (int j = 0; j < Step; ++j)
            {
                const float t = (float) j * inverseStep;
                wide[0][k * Step + j] = r[k] + (r[k + 1] - r[k]) * t;
                wide[1][k * Step + j] = g[k] + (g[k + 1] - g[k]) * t;
                wide[2][k * Step + j] = b[k] + (b[k + 1] - b[k]) * t;
            }
        std::copy (wide[0] + skip, wide[0] + skip + n, r0);
        std::copy (wide[1] + skip, wide[1] + skip + n, g0);
        std::copy (wide[2] + skip, wide[2] + skip + n, b0);
    }

    // Pixel x's colour (its LED point lu, lv), within the columns kept last.
    C3 at (const Frame& f, int x, float lu, float lv) const noexcept
    {
        const int step = f.hazeStep, k = (x - first) / step;
        if (! (valid[k] && valid[k + 1]))   // a column behind the viewer: this pixel's own colour
            return glowColourAt (f, lu, lv);
        const float t = (float) (x - first - k * step) * (1.0f / (float) step);
        return mix (C3 { r[k], g[k], b[k] }, C3 { r[k + 1], g[k + 1], b[k + 1] }, t);
    }
};

// What the LED's pixels share.
struct LedLook
{
    C3 first, middle, last;
    float m, t, brightness, lines, grid, ledW, ledH, cell, band;
};

// The LED's colours at LED points (lu, lv) of a piece, over the camera's colours and
// alpha there, written over those: the backdrop alone (Shown 0), the camera (1) or the
// camera cut out over the backdrop (2), with the LED's colour, pixel grid, scan lines and
// light band. Without branches, so the compiler works out eight pixels at a time.
template <int Shown>
[[gnu::always_inline]] inline void ledColours (const LedLook& k, const float* lus, const float* lvs, float* __restrict cr,
                                              float* __restrict cg, float* __restrict cb, const float* __restrict ca, int n) noexcept
{
    const C3 first = k.first, middle = k.middle, last = k.last;
    const float m = k.m, t = k.t, brightness = k.brightness, lines = k.lines, grid = k.grid;
    const float ledW = k.ledW, ledH = k.ledH, cell = k.cell, band = k.band;
    for (int i = 0; i < n; ++i)
    {
        const float lu = lus[i], lv = lvs[i];
        const C3 cam { cr[i], cg[i], cb[i] };
        C3 shown = cam;
        if constexpr (Shown != 1)
        {
            const C3 back = ledBackdrop (first, middle, last, m, t, lu, lv);
            shown = Shown == 0 ? back : mix (back, cam, ca[i]);
        }
        C3 c = shown * brightness;
        const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        c = { l + (c.r - l) * 1.12f, l + (c.g - l) * 1.12f, l + (c.b - l) * 1.12f };
        c = { (c.r - 0.5f) * 1.05f + 0.5f, (c.g - 0.5f) * 1.05f + 0.5f, (c.b - 0.5f) * 1.05f + 0.5f };
        const float cellX = fractFlat (lu * ledW / cell), cellY = fractFlat (lv * ledH / cell);
        const float dark = (cellY >= 0.75f ? lines * 0.45f * 0.9f : 0.0f) + (cellX >= 0.75f ? grid * 0.35f : 0.0f);
        c = c * (1.0f - dark);
        const float across = (lv - band) * (1.0f / 0.06f);
        const float light = lines * 0.09f * expNegative (-across * across);
        const float scan = std::abs (across) < 4.5f ? light : 0.0f;   // beyond: below 1e-9
        cr[i] = clamp01 (c.r + scan);
        cg[i] = clamp01 (c.g + scan);
        cb[i] = clamp01 (c.b + scan);
    }
}

// The LED over a row: its picture (the camera, or the camera cut out over its backdrop,
// or the backdrop alone) with the LED's colour, pixel grid, scan lines and the passing
// light band. A piece of the row at a time: where each pixel falls on the LED, the
// camera's colours there in one run, then the rest without branches, so the compiler
// works out eight pixels at a time.
ZORVA_SIMD_CLONES
void ledRow (const Frame& f, float v, float* rr, float* gg, float* bb) noexcept
{
    const auto& s = f.s;
    const LedRowMap map (f, v);
    int x0, x1;
    map.columns (0.0f, 0.0f, f.W, x0, x1);
    const C3 first = f.pal[8], middle = f.pal[9], last = f.pal[10];
    const float m = f.ledM, t = f.t, brightness = s.look.w, lines = s.look.y, grid = s.look.z;
    const float ledW = s.led.z, ledH = s.led.w, cell = f.cellPixels, band = f.ledBand;
    const bool camera = f.hasCamera, composite = f.composite;
    constexpr int piece = 256;
    float lus[piece], lvs[piece], cr[piece], cg[piece], cb[piece], ca[piece];
    int32_t on[piece];
    for (int p0 = x0; p0 < x1; p0 += piece)
    {
        const int n = std::min (piece, x1 - p0);
        for (int i = 0; i < n; ++i)
        {
            float lu, lv, hz;
            map.at (p0 + i, lu, lv, hz);
            lus[i] = lu, lvs[i] = lv;
            on[i] = (int32_t) (hz > 0.0f) & (int32_t) (lu >= 0.0f) & (int32_t) (lu <= 1.0f) & (int32_t) (lv >= 0.0f) & (int32_t) (lv <= 1.0f);
        }
        if (camera)
        {
            // The camera's coordinates of the whole piece (those off the LED are clamped
            // onto its edge, and their colours not used), then its colours in one run.
            float cus[piece], cvs[piece];
            const CameraCrop crop (s);
            for (int i = 0; i < n; ++i)
                crop.at (lus[i], lvs[i], cus[i], cvs[i]);
            cpukernels::cameraPixels (f.p, f.look, f.in.base, cus, cvs, n, cr, cg, cb, ca);
        }
        else
            for (int i = 0; i < n; ++i)
                cr[i] = cg[i] = cb[i] = ca[i] = 0.0f;
        // Its colours into the piece's arrays, then onto the row where the pixel is on the
        // LED: a choice in the same loop is left as a branch, which keeps the loop from
        // being vectorised, as a choice of what the LED shows would be.
        const LedLook look { first, middle, last, m, t, brightness, lines, grid, ledW, ledH, cell, band };
        if (! camera)
            ledColours<0> (look, lus, lvs, cr, cg, cb, ca, n);
        else if (composite)
            ledColours<2> (look, lus, lvs, cr, cg, cb, ca, n);
        else
            ledColours<1> (look, lus, lvs, cr, cg, cb, ca, n);
        float* r = rr + p0;
        float* g = gg + p0;
        float* b = bb + p0;
        for (int i = 0; i < n; ++i)
        {
            r[i] = on[i] != 0 ? cr[i] : r[i];
            g[i] = on[i] != 0 ? cg[i] : g[i];
            b[i] = on[i] != 0 ? cb[i] : b[i];
        }
    }
}

// The LED's glow around its frame over a row, after the floor and the LED: pixels beyond
// the frame within the glow's reach. Its amount is worked out for a piece of the row at a
// time without branches, so the compiler works out four pixels at a time; then its colour
// (the camera's, from every `step`-th column) is added where it counts.
ZORVA_SIMD_CLONES
void glowRow (const Frame& f, float v, float* rr, float* gg, float* bb) noexcept
{
    const auto& s = f.s;
    if (! (s.look.x > 0.0f))
        return;
    const LedRowMap map (f, v);
    const float frameX = s.led.x, frameY = s.led.y, wideH = f.ledWideH, tallH = f.ledTallH;
    const float reach = f.glowReach, reachNear = f.glowReachNear, g = s.look.x, brightness = s.look.w;
    const bool fromCamera = f.full && f.levels;
    // The glow reaches reach / ledWideH of the LED's width beyond its sides (and so on);
    // the columns surely on the LED or its frame have none.
    int x0, x1, i0, i1;
    map.columns (reach / wideH, reach / tallH, f.W, x0, x1);
    map.columns (frameX, frameY, f.W, i0, i1, true);
    if (! (i0 < i1))
        i0 = i1 = x1;
    constexpr int piece = 256;
    float amounts[piece], lus[piece], lvs[piece];
    GlowColours colours;
    for (const auto& [from, to] : { std::pair { x0, std::min (x1, i0) }, std::pair { std::max (x0, i1), x1 } })
        for (int p0 = from; p0 < to; p0 += piece)
        {
            const int n = std::min (piece, to - p0);
            for (int i = 0; i < n; ++i)
            {
                float lu, lv, hz;
                map.at (p0 + i, lu, lv, hz);
                lus[i] = lu, lvs[i] = lv;
                const float ox = lu < 0.0f ? -lu : (lu > 1.0f ? lu - 1.0f : 0.0f);
                const float oy = lv < 0.0f ? -lv : (lv > 1.0f ? lv - 1.0f : 0.0f);
                const bool onFrame = ((int) (ox <= frameX) & (int) (oy <= frameY)) != 0;
                const float d = length (ox * wideH, oy * tallH);
                const bool on = ((int) (hz > 0.0f) & (int) ! onFrame & (int) (d < reach)) != 0;
                // exp (-d / 0.01) is the cube of exp (-d / 0.03).
                const float far = expNegative (d * (-1.0f / 0.03f));
                const float nearAll = g * 0.4f * (far * far * far);
                const float near = d < reachNear ? nearAll : 0.0f;
                const float amount = brightness * (g * 0.85f * far + near) * 0.8f;
                amounts[i] = on ? amount : 0.0f;
            }
            if (! fromCamera)
            {
                const C3 glow = f.ledAvg;
                for (int i = 0; i < n; ++i)
                {
                    const float k = amounts[i];
                    const int x = p0 + i;
                    rr[x] += glow.r * k;
                    gg[x] += glow.g * k;
                    bb[x] += glow.b * k;
                }
                continue;
            }
            bool any = false;
            for (int i = 0; i < n; ++i)
                any = any || amounts[i] != 0.0f;
            if (! any)
                continue;
            colours.around (f, map, p0, n);
            float gr[piece], gg2[piece], gb[piece];
            if (colours.spread (f.hazeStep, p0, n, gr, gg2, gb))
            {
                // Every kept column in front of the viewer: the colours joined by lines
                // over the piece, then added where the glow has an amount (elsewhere 0).
                float* r = rr + p0;
                float* g = gg + p0;
                float* b = bb + p0;
                for (int i = 0; i < n; ++i)
                {
                    const float k = amounts[i];
                    r[i] += gr[i] * k;
                    g[i] += gg2[i] * k;
                    b[i] += gb[i] * k;
                }
                continue;
            }
            for (int i = 0; i < n; ++i)
            {
                const float k = amounts[i];
                if (k == 0.0f)
                    continue;
                const int x = p0 + i;
                // A pixel with a glow is in front of the viewer: its LED point is the one above.
                const C3 glow = colours.at (f, x, lus[i], lvs[i]);
                rr[x] += glow.r * k;
                gg[x] += glow.g * k;
                bb[x] += glow.b * k;
            }
        }
}

// Whether a point (dx, dy from a laser's source, `dist` away) is inside its fan's window,
// 0.3 to 0.925 radians either side of its centre (ccs, csn), by cosines instead of the
// angle (the Frame's cosines of the window's edges).
inline bool inLaserWindow (float cosInside, float cosOutside, float cosWindow, float sinWindow, float ccs, float csn,
                           float dx, float dy, float dist) noexcept
{
    const float along = dx * ccs + dy * csn;   // cos (off) x dist
    // Within 0.3 + e radians of the centre, e = 6 / (960 dist) <= 0.625: the same as
    // cos (off) >= cos (0.3 + e), with cos e and sin e from their series.
    const float e = 6.0f / (960.0f * std::max (dist, 0.01f)), e2 = e * e;
    const float cosE = 1.0f - e2 * (0.5f - e2 * (1.0f / 24.0f - e2 * (1.0f / 720.0f - e2 * (1.0f / 40320.0f))));
    const float sinE = e * (1.0f - e2 * (1.0f / 6.0f - e2 * (1.0f / 120.0f - e2 * (1.0f / 5040.0f - e2 * (1.0f / 362880.0f)))));
    const bool inside = along >= cosInside * dist, outside = ! (along >= cosOutside * dist);
    const bool edge = along >= (cosWindow * cosE - sinWindow * sinE) * dist;
    return ((int) inside | ((int) ! outside & (int) edge)) != 0;
}

// One beam of a laser fan along a row.
struct BeamRow
{
    RowPoints points;
    float strength, a, ex, ey, ccs, csn, cs, sn;
    float cosInside, cosOutside, cosWindow, sinWindow;
    C3 colour;
};

// A beam over the columns from .. to - 1 of a row. `Inside`: they are surely inside the
// fan's window, whose test is left out. The beam's core counts within 7 pixels of its line
// (beyond, it is below 1e-15, its exponent deep in underflow). Without branches and with
// every term in a local, so the compiler draws eight pixels at a time.
template <bool Inside>
inline __attribute__ ((always_inline)) void beamColumns (const BeamRow& beam, int from, int to, float* rr, float* gg, float* bb) noexcept
{
    const RowPoints points = beam.points;
    const float strength = beam.strength, a = beam.a, ex = beam.ex, ey = beam.ey, ccs = beam.ccs, csn = beam.csn, cs = beam.cs, sn = beam.sn;
    const float cosInside = beam.cosInside, cosOutside = beam.cosOutside, cosWindow = beam.cosWindow, sinWindow = beam.sinWindow;
    const C3 colour = beam.colour;
    for (int x = from; x < to; ++x)
    {
        const Point sv = points.at (x);
        const float dx = sv.x * a - ex, dy = sv.y - ey;
        const float perp = std::abs (dx * sn - dy * cs) * 960.0f;
        const bool ahead = dx * cs + dy * sn > 0.0f;
        const float tailTerm = expNegative (perp * -0.2f);
        const float coreTerm = expNegative (perp * perp * (-1.0f / 1.4f));
        const float core = perp < 7.0f ? coreTerm : 0.0f;
        const float beamK = strength * (core + 0.3f * tailTerm);
        float k = ((int) ahead & (int) (perp <= 40.0f)) != 0 ? beamK : 0.0f;
        if constexpr (! Inside)
            k = inLaserWindow (cosInside, cosOutside, cosWindow, sinWindow, ccs, csn, dx, dy, length (dx, dy)) ? k : 0.0f;
        rr[x] += colour.r * k;
        gg[x] += colour.g * k;
        bb[x] += colour.b * k;
    }
}

// The two fans of six beams over a row. Beyond 40 pixels a beam adds below 3e-5 (its
// strength is at most 0.3), all twelve together below a tenth of a byte step, so each
// beam is drawn on the columns within 40 pixels of its line only.
ZORVA_SIMD_CLONES
void lasersRow (const Frame& f, float v, float* rr, float* gg, float* bb) noexcept
{
    const auto line = rowLine (f.s, 0, v);
    const float dxB = line.du.x * f.a, dyB = line.du.y;
    const C3 colour = f.pal[7];
    for (const auto& l : f.lasers)
    {
        const float dxA = line.p0.x * f.a - l.ex, dyA = line.p0.y - l.ey;
        for (int i = 0; i < 6; ++i)
        {
            const float cs = l.cs[i], sn = l.sn[i];
            const float perpA = (dxA * sn - dyA * cs) * 960.0f, perpB = (dxB * sn - dyB * cs) * 960.0f;
            RowSpan span;
            span.keepAbove (dxA * cs + dyA * sn, dxB * cs + dyB * sn);
            span.keepAbove (40.0f - perpA, -perpB);
            span.keepAbove (40.0f + perpA, perpB);
            int x0, x1;
            span.columns (f.W, x0, x1);
            // Where the point is 0.4 or more along the beam, every pixel within 40 pixels of
            // it is inside the fan's window: its angle from the beam is below asin (40 / 960 /
            // 0.4) = 0.105, the beam's from the fan's centre at most 0.175, together below
            // 0.299. There the window's test is left out.
            RowSpan far;
            far.keepSurelyAbove (dxA * cs + dyA * sn - 0.4f, dxB * cs + dyB * sn);
            int s0, s1;
            far.innerColumns (f.W, s0, s1);
            s0 = std::clamp (s0, x0, x1);
            s1 = std::clamp (s1, s0, x1);
            const BeamRow beam { RowPoints (f, 0, v), f.laserStrength[i], f.a, l.ex, l.ey, l.ccs, l.csn, cs, sn,
                                 f.cosInside, f.cosOutside, f.cosWindow, f.sinWindow, colour };
            // The span in pieces: before, inside and after the columns where the window's
            // test is left out. The core's term is worked out on all of them (it is 0 beyond
            // 7 pixels): fewer, longer loops cost less than the exponential they would save.
            beamColumns<false> (beam, x0, s0, rr, gg, bb);
            beamColumns<true> (beam, s0, s1, rr, gg, bb);
            beamColumns<false> (beam, s1, x1, rr, gg, bb);
        }
    }
}

// The haze's amount at a point of its layer.
ZORVA_SIMD_CLONES
float hazeAt (const Frame& f, Caches& cache, Point hs) noexcept
{
    const float hx = hs.x * f.a, hy = hs.y, t = f.t;
    const float n = 0.6f * cache.noise[0].at (hx * 4.0f + 0.04f * t, hy * 5.0f)
                    + 0.4f * cache.noise[1].at (9.0f * hx - 0.07f * t, 9.0f * hy + 0.02f * t);
    float low = 0.0f;
    if (hy > 0.58f && hy < 0.80f)
        low = smoothstep (0.58f, 0.66f, hy) * smoothstep (0.80f, 0.70f, hy) * cache.noise[2].at (hx * 3.0f + 0.09f * t, hy * 8.0f);
    return f.s.look2.z * ((0.35f + 0.15f * f.energy) * n * 0.4f + low * 0.35f);
}

// The haze's amount on every `step`-th column of two rows `step` apart, kept from row to
// row of a band: between them each row's amount is joined by straight lines.
struct HazeRows
{
    static constexpr int most = 2048;   // columns kept; wider rows work each row out alone
    float first[most], second[most];
    float* above = first;
    float* below = second;
    int rowAbove = -1;

    static bool fits (int width, int step) noexcept { return step > 1 && width / step + 2 <= most; }

    void fill (const Frame& f, Caches& cache, int y, float* row) const noexcept
    {
        const float v = ((float) y + 0.5f) / f.H;
        const int step = f.hazeStep, count = (int) f.W / step + 2;
        for (int k = 0; k < count; ++k)
            row[k] = hazeAt (f, cache, pixelPoint (f, 2, k * step, v));
    }

    // The rows around y, worked out where they are not kept already.
    void around (const Frame& f, Caches& cache, int y) noexcept
    {
        const int step = f.hazeStep, top = y - y % step;
        if (top == rowAbove)
            return;
        if (top == rowAbove + step)
            std::swap (above, below);
        else
            fill (f, cache, top, above);
        fill (f, cache, top + step, below);
        rowAbove = top;
    }
};

// The haze's amounts of n pixels from a kept column on, `Step` pixels per pair of kept
// columns: between the rows above and below (at ty between them) and between the columns
// (at the pixel's share of the step), as a fixed number per pair, which the compiler
// vectorises. Whole steps are written, up to Step - 1 values past n.
template <int Step>
[[gnu::always_inline]] inline void hazeCells (const float* above, const float* below, float ty, int n, float* __restrict out) noexcept
{
    constexpr float inverseStep = 1.0f / (float) Step;
    const int cells = (n + Step - 1) / Step;
    for (int k = 0; k < cells; ++k)
    {
        const float a0 = above[k], a1 = above[k + 1], b0 = below[k], b1 = below[k + 1];
        for (int j = 0; j < Step; ++j)
        {
            const float tx = (float) j * inverseStep;
            const float top = a0 + (a1 - a0) * tx, bottom = b0 + (b1 - b0) * tx;
            out[k * Step + j] = top + (bottom - top) * ty;
        }
    }
}

// The haze screen-blended over a row. Its amount is worked out on every `step`-th column
// (and, where the row fits, every `step`-th row) and joined by straight lines: its finest
// detail is nine noise cells per stage height, over a hundred pixels of a full-size
// picture, so the lines stay well within a byte step.
ZORVA_SIMD_CLONES
void hazeRow (const Frame& f, Caches& cache, HazeRows& rows, int y, float v, float* rr, float* gg, float* bb) noexcept
{
    const int W = (int) f.W, step = f.hazeStep;
    const float inverseStep = 1.0f / (float) step;
    if (HazeRows::fits (W, step))
    {
        rows.around (f, cache, y);
        const float* above = rows.above;
        const float* below = rows.below;
        const float ty = (float) (y - rows.rowAbove) * inverseStep;
        // A piece of the row at a time: the amounts, walking the kept columns without a
        // division per pixel, then the blend, which the compiler vectorises. A piece is a
        // whole number of steps, so each starts on a kept column.
        constexpr int piece = 240;
        float amounts[piece + 4];
        for (int p0 = 0; p0 < W; p0 += piece)
        {
            const int n = std::min (piece, W - p0);
            const int k0 = p0 / step;
            if (step == 4)
                hazeCells<4> (above + k0, below + k0, ty, n, amounts);
            else if (step == 3)
                hazeCells<3> (above + k0, below + k0, ty, n, amounts);
            else if (step == 2)
                hazeCells<2> (above + k0, below + k0, ty, n, amounts);
            else
                for (int i = 0, k = 0, j = 0; i < n; ++i)
                {
                    const float tx = (float) j * inverseStep;
                    const float top = above[k0 + k] + (above[k0 + k + 1] - above[k0 + k]) * tx;
                    const float bottom = below[k0 + k] + (below[k0 + k + 1] - below[k0 + k]) * tx;
                    amounts[i] = top + (bottom - top) * ty;
                    if (++j == step)
                        j = 0, ++k;
                }
            float* r = rr + p0;
            float* g = gg + p0;
            float* b = bb + p0;
            for (int i = 0; i < n; ++i)
            {
                const float hz = amounts[i];
                r[i] = 1.0f - (1.0f - r[i]) * (1.0f - hz * 0.9f);
                g[i] = 1.0f - (1.0f - g[i]) * (1.0f - hz * 0.92f);
                b[i] = 1.0f - (1.0f - b[i]) * (1.0f - hz);
            }
        }
        return;
    }
    float left = hazeAt (f, cache, pixelPoint (f, 2, 0, v)), right = hazeAt (f, cache, pixelPoint (f, 2, step, v));
    for (int x = 0, k = 0; x < W; ++x)
    {
        if (x - k >= step)
        {
            k += step;
            left = right;
            right = hazeAt (f, cache, pixelPoint (f, 2, k + step, v));
        }
        const float hz = left + (right - left) * ((float) (x - k) * inverseStep);
        rr[x] = 1.0f - (1.0f - rr[x]) * (1.0f - hz * 0.9f);
        gg[x] = 1.0f - (1.0f - gg[x]) * (1.0f - hz * 0.92f);
        bb[x] = 1.0f - (1.0f - bb[x]) * (1.0f - hz);
    }
}

// Beyond this distance (in a person's units) from a light stick its glow adds below 0.0002.
inline float stickReach (const stage::SeatGpu& seat) noexcept
{
    const float glow = 0.45f * seat.g.z;
    const float reach = glow > 0.0002f ? (5.0f + 14.0f * seat.g.z) * std::log (glow / 0.0002f) : 0.0f;
    return std::isfinite (reach) ? reach : 1.0e30f;
}

// A light stick's glow over a seat's columns x0 .. x1 - 1 of a row, within its person's
// box and the distance where it still adds 0.0002; without branches, so the compiler
// works out four pixels at a time.
ZORVA_SIMD_CLONES
void stickGlowRow (const Frame& f, int layer, float v, const stage::SeatGpu& seat, float top, int x0, int x1,
                   float* rr, float* gg, float* bb) noexcept
{
    const float k = std::max (seat.a.z, 0.00001f), inverseK = 1.0f / k, w = f.aa * inverseK;
    const float fall = -1.0f / (5.0f + 14.0f * seat.g.z), strength = 0.45f * seat.g.z;
    const float bx = seat.f.x, by = seat.f.y, tx = seat.f.z, ty = seat.f.w;
    const float gx = bx + 0.55f * (tx - bx), gy = by + 0.55f * (ty - by);
    const float m = 3.0f + stickReach (seat) + w;
    const float boxX0 = std::min (gx, tx) - m, boxX1 = std::max (gx, tx) + m, boxY0 = std::min (gy, ty) - m, boxY1 = std::max (gy, ty) + m;
    const C3 stick = rgbOf (seat.d);
    const float a = f.a, sx = seat.a.x * f.a, sy = seat.a.y;
    const RowPoints points (f, layer, v);
    for (int x = x0; x < x1; ++x)
    {
        const Point rs = points.at (x);
        const float qx = (rs.x * a - sx) * inverseK, qy = (rs.y - sy) * inverseK;
        const bool inPerson = ((int) (rs.y >= top) & (int) (std::abs (qx) < 110.0f) & (int) (qy > -170.0f) & (int) (qy < 70.0f)) != 0;
        const bool near = ((int) (qx > boxX0) & (int) (qx < boxX1) & (int) (qy > boxY0) & (int) (qy < boxY1)) != 0;
        const float d = capsule (qx, qy, gx, gy, tx, ty, 3.0f);
        const float glow = expNegative (std::max (d, 0.0f) * fall) * strength;
        const float add = inPerson && near ? glow : 0.0f;
        rr[x] += stick.r * add;
        gg[x] += stick.g * add;
        bb[x] += stick.b * add;
    }
}

// Where a seat's shapes meet a row: its person's point (qx, qy) and the layer's y are
// linear in u along the row, so the columns near a shape's box are one span.
struct SeatRow
{
    float qxA, qxB, qyA, qyB, yA, yB, top, margin, width;

    SeatRow (const Frame& f, const RowLine& line, const stage::SeatGpu& seat, float inverseK, float topY) noexcept
        : qxA ((line.p0.x * f.a - seat.a.x * f.a) * inverseK), qxB (line.du.x * f.a * inverseK),
          qyA ((line.p0.y - seat.a.y) * inverseK), qyB (line.du.y * inverseK), yA (line.p0.y), yB (line.du.y), top (topY),
          margin (f.aa * inverseK + 1.0f), width (f.W)
    {
    }

    // The columns where the person's point is within its box x0 .. x1, y0 .. y1 (and the
    // margin), inside the person's own box and below the row's top.
    void columns (float x0, float x1, float y0, float y1, int& c0, int& c1) const noexcept
    {
        RowSpan span;
        span.keepAbove (qxA - (x0 - margin), qxB);
        span.keepAbove ((x1 + margin) - qxA, -qxB);
        span.keepAbove (qyA - (y0 - margin), qyB);
        span.keepAbove ((y1 + margin) - qyA, -qyB);
        span.keepAbove (qxA + 110.0f, qxB);
        span.keepAbove (110.0f - qxA, -qxB);
        span.keepAbove (qyA + 170.0f, qyB);
        span.keepAbove (70.0f - qyA, -qyB);
        span.keepAbove (yA - top, yB);
        span.columns (width, c0, c1);
    }
};

// The people and seat backs of seats from .. to - 1 of a row of layer `layer`, seat by
// seat: each of a person's shapes over the columns near it, in the shapes' order, so a
// pixel still meets them (and the seats) in their order.
ZORVA_SIMD_CLONES
void audienceRow (const Frame& f, int layer, float v, int from, int to, float* rr, float* gg, float* bb) noexcept
{
    if (from >= to)
        return;
    const auto* seats = f.in.seats;
    const float top = seats[from].g.y - 190.0f * seats[from].a.z;
    const auto& s = f.s;
    const bool spill = s.look2.w > 0.5f;
    const C3 rimColour { std::min (f.ledAvg.r * 1.3f + 40.0f / 255.0f, 1.0f), std::min (f.ledAvg.g * 1.3f + 40.0f / 255.0f, 1.0f),
                         std::min (f.ledAvg.b * 1.3f + 40.0f / 255.0f, 1.0f) };
    const float rimStrength = spill ? 0.85f : 0.25f;
    const C3 skin = C3 { 0.753f, 0.541f, 0.416f } * 0.32f;
    const C3 neck = C3 { 0.227f, 0.165f, 0.133f } * 0.32f;
    const auto line = rowLine (s, layer, v);
    const RowPoints points (f, layer, v);
    for (int i = from; i < to; ++i)
    {
        const auto& seat = seats[i];
        const float k = std::max (seat.a.z, 0.00001f), inverseK = 1.0f / k;
        const float w = f.aa * inverseK, inverseW = k / f.aa;
        const float al = seat.a.w;
        const SeatRow row (f, line, seat, inverseK, top);
        // The seat back's columns: sx = (a x - a seat.g.x) / k, sy = (y - seat.g.y) / k - 38.
        RowSpan back;
        const float sxA = (line.p0.x * f.a - seat.g.x * f.a) * inverseK, syA = (line.p0.y - seat.g.y) * inverseK - 38.0f;
        back.keepAbove (sxA + 45.0f + row.margin, row.qxB);
        back.keepAbove (45.0f + row.margin - sxA, -row.qxB);
        back.keepAbove (syA + 36.0f + row.margin, row.qyB);
        back.keepAbove (36.0f + row.margin - syA, -row.qyB);
        back.keepAbove (row.yA - top, row.yB);
        int b0, b1, p0, p1;
        back.columns (f.W, b0, b1);
        // A row that meets neither the person's box nor the seat back skips the seat.
        row.columns (-110.0f, 110.0f, -170.0f, 70.0f, p0, p1);
        if (! (b0 < b1) && ! (al > 0.01f && p0 < p1))
            continue;
        // One of the person's shapes, near its box (x0, y0) .. (x1, y1) grown by r, over the
        // columns that can be near it: `draw` gets the pixel's colour and person point. The
        // pixels outside the person's box or the shape's keep their colour by a choice, not
        // a branch, and the shapes draw without branches: the compiler works out eight
        // pixels at a time.
        const float a = f.a, sxa = seat.a.x * f.a, sya = seat.a.y;
        auto shape = [&] (float x0, float y0, float x1, float y1, float r, auto&& draw)
        {
            const float m = r + w;
            const float bx0 = std::min (x0, x1) - m, bx1 = std::max (x0, x1) + m, by0 = std::min (y0, y1) - m, by1 = std::max (y0, y1) + m;
            int c0, c1;
            row.columns (bx0, bx1, by0, by1, c0, c1);
            for (int x = c0; x < c1; ++x)
            {
                const Point rs = points.at (x);
                const float qx = (rs.x * a - sxa) * inverseK, qy = (rs.y - sya) * inverseK;
                const bool in = ((int) (rs.y >= top) & (int) (std::abs (qx) < 110.0f) & (int) (qy > -170.0f) & (int) (qy < 70.0f)
                                 & (int) (qx > bx0) & (int) (qx < bx1) & (int) (qy > by0) & (int) (qy < by1)) != 0;
                const C3 before { rr[x], gg[x], bb[x] };
                C3 c = before;
                draw (c, qx, qy);
                rr[x] = in ? c.r : before.r;
                gg[x] = in ? c.g : before.g;
                bb[x] = in ? c.b : before.b;
            }
        };
        auto paint = [&] (C3& c, float d, C3 colour, float strength)
        {
            const float cov = coverageBy (d, inverseW) * al;
            c = mix (c, colour, cov * strength);
            return cov;
        };
        // The rim light where `lit` holds.
        auto rim = [&] (C3& c, float d, float cov, float width, bool lit)
        {
            c = pick (lit, c + rimColour * (cov * (1.0f - coverageBy (d + width, inverseW)) * rimStrength), c);
        };
        if (al > 0.01f && p0 < p1)
        {
            const C3 shirt = rgbOf (seat.b) * 0.32f;
            if (seat.b.w > 0.5f)   // the VIP's glow: within 90 of (0, -10)
                shape (0.0f, -10.0f, 0.0f, -10.0f, 90.0f - w, [&] (C3& c, float qx, float qy)
                {
                    const bool near = ((int) (std::abs (qx) < 90.0f) & (int) (std::abs (qy + 10.0f) < 90.0f)) != 0;
                    c = pick (near, c + C3 { 0.98f, 0.8f, 0.08f } * (0.35f * std::max (0.0f, 1.0f - length (qx, qy + 10.0f) / 90.0f) * al), c);
                });
            if (seat.c.w > 0.5f)
                for (int side = 0; side < 2; ++side)
                {
                    const float ax = side == 0 ? -30.0f : 30.0f;
                    const float hx = side == 0 ? seat.e.x : seat.e.z, hy = side == 0 ? seat.e.y : seat.e.w;
                    shape (ax, 0.0f, hx, hy, 5.5f, [&] (C3& c, float qx, float qy) { paint (c, capsule (qx, qy, ax, 0.0f, hx, hy, 5.5f), shirt, 1.0f); });
                    shape (hx, hy, hx, hy, 6.5f, [&] (C3& c, float qx, float qy)
                    {
                        const float d = length (qx - hx, qy - hy) - 6.5f;
                        const float cov = paint (c, d, skin, 1.0f);
                        rim (c, d, cov, 1.2f, qy <= hy);
                    });
                }
            shape (0.0f, 14.0f, 0.0f, 14.0f, 46.0f, [&] (C3& c, float qx, float qy)
            {
                const C3 before = c;
                const float d = ellipse (qx, qy - 14.0f, 46.0f, 34.0f);
                const float cov = paint (c, d, shirt, 1.0f);
                rim (c, d, cov, 2.0f, qy <= 2.0f);
                c = pick (qy > 14.0f, before, c);
            });
            shape (0.0f, -18.0f, 0.0f, -18.0f, 8.0f, [&] (C3& c, float qx, float qy) { paint (c, box (qx, qy + 18.0f, 8.0f, 8.0f), neck, 1.0f); });
            const C3 hair = rgbOf (seat.c);
            shape (0.0f, -36.0f, 0.0f, -36.0f, 22.0f, [&] (C3& c, float qx, float qy)
            {
                const float d = length (qx, qy + 36.0f) - 22.0f;
                const float cov = paint (c, d, hair, 1.0f);
                rim (c, d, cov, 2.0f, qy <= -44.0f);
            });
            if (seat.d.w > 0.0f)
            {
                const float bx = seat.f.x, by = seat.f.y, tx = seat.f.z, ty = seat.f.w;
                shape (bx, by, tx, ty, 2.0f, [&] (C3& c, float qx, float qy) { paint (c, capsule (qx, qy, bx, by, tx, ty, 2.0f), C3 { 0.13f, 0.13f, 0.13f }, 1.0f); });
                const float gx = bx + 0.55f * (tx - bx), gy = by + 0.55f * (ty - by);
                const C3 stick = rgbOf (seat.d);
                shape (gx, gy, tx, ty, 3.0f, [&] (C3& c, float qx, float qy) { paint (c, capsule (qx, qy, gx, gy, tx, ty, 3.0f), stick, seat.d.w); });
                // Its glow, on the columns near the glow's box.
                const float m = 3.0f + stickReach (seat) + w;
                int c0, c1;
                row.columns (std::min (gx, tx) - m, std::max (gx, tx) + m, std::min (gy, ty) - m, std::max (gy, ty) + m, c0, c1);
                stickGlowRow (f, layer, v, seat, top, c0, c1, rr, gg, bb);
            }
        }
        // The seat back, without branches too.
        const float backXa = seat.g.x * f.a, backY = seat.g.y;
        const C3 backColour = f.pal[3], strip = f.ledAvg;
        const float stripAmount = spill ? 0.28f : 0.08f;
        for (int x = b0; x < b1; ++x)
        {
            const Point rs = points.at (x);
            const float px = rs.x * a, py = rs.y;
            const float sx = (px - backXa) * inverseK, sy = (py - backY) * inverseK - 38.0f;
            const bool in = ((int) (rs.y >= top) & (int) (std::abs (sx) < 45.0f) & (int) (std::abs (sy) < 36.0f)) != 0;
            const bool onStrip = ((int) (std::abs (sx) <= 34.0f) & (int) (sy >= -29.0f) & (int) (sy <= -26.0f)) != 0;
            const C3 before { rr[x], gg[x], bb[x] };
            const C3 c = mix (before, backColour, coverageBy (box (sx, sy, 38.0f - 14.0f, 30.0f - 14.0f) - 14.0f, inverseW));
            const C3 lit = pick (onStrip, mix (c, strip, stripAmount), c);
            rr[x] = in ? lit.r : before.r;
            gg[x] = in ? lit.g : before.g;
            bb[x] = in ? lit.b : before.b;
        }
    }
}

void bursts (const Frame& f, Caches& cache, Point bs, C3& c) noexcept
{
    const float bx = bs.x * f.a, by = bs.y;
    for (int b = 0; b < 4; ++b)
    {
        const auto& burst = f.s.burst[b];
        const float age = burst.y, seed = burst.z;
        if (burst.x > 0.5f && burst.x < 1.5f && age < 5.0f)
        {
            auto& col = cache.bursts[b][0];
            const float column = std::floor (bx / 0.03f);
            if (! (column == col.col))
            {
                col.col = column;
                col.pieces = 3;
                for (int j = 0; j < 3; ++j)
                {
                    const float h = hash2 (column, (float) j + seed), h2 = hash2 (column + 17.0f, 3.0f * (float) j + seed);
                    col.x[j] = (column + 0.5f) * 0.03f + 0.008f * std::sin (2.0f * age + 6.0f * h);
                    col.y[j] = -0.05f - 0.3f * h + age * (0.22f + 0.18f * h2);
                    const float angle = 3.0f * age + 6.0f * h;
                    col.cs[j] = std::cos (angle);
                    col.sn[j] = std::sin (angle);
                    col.colour[j] = f.pal[4 + beamIndex (h2)] * (h >= 0.5f ? 0.6f : 1.0f);
                    if (h >= 0.5f)
                        col.colour[j] = col.colour[j] + C3 { 0.85f, 0.25f, 0.35f } * 0.4f;
                }
            }
            const float fade = clamp01 (4.5f - age);
            for (int j = 0; j < col.pieces; ++j)
            {
                const float dx = bx - col.x[j], dy = by - col.y[j];
                if (! (std::abs (dy) < 0.0075f + f.aa && std::abs (dx) < 0.0075f + f.aa))
                    continue;
                const float lx = dx * col.cs[j] + dy * col.sn[j], ly = -dx * col.sn[j] + dy * col.cs[j];
                c = mix (c, col.colour[j], coverage (box (lx, ly, 0.006f, 0.0035f), f.aa) * fade);
            }
        }
        else if (burst.x > 1.5f && burst.x < 2.5f && age < 2.6f)
        {
            auto& col = cache.bursts[b][1];
            const float column = std::floor (bx / 0.04f);
            if (! (column == col.col))
            {
                col.col = column;
                col.pieces = 0;
                for (int j = 0; j < 2; ++j)
                {
                    if (hash2 (column, seed + 13.0f * (float) j) > 0.65f)
                        continue;
                    const float h = hash2 (column, (float) j + seed), h2 = hash2 (column + 5.0f, 7.0f * (float) j + seed);
                    const int n = col.pieces++;
                    col.x[n] = (column + 0.5f) * 0.04f + (h - 0.5f) * 0.02f;
                    col.y[n] = 0.86f + 0.05f * h2 - age * (0.06f + 0.08f * h);
                    col.colour[n] = f.pal[4 + beamIndex (h)];
                }
            }
            const float fade = clamp01 (1.6f - 0.7f * age);
            for (int j = 0; j < col.pieces; ++j)
            {
                const float r = length (bx - col.x[j], by - col.y[j]);
                if (r < 0.1f)   // the glow beyond is far below one step of a byte
                    c = c + col.colour[j] * ((smoothstep (0.004f, 0.0f, r) + 0.5f * expNegative (-r / 0.008f)) * fade);
            }
        }
    }
}

}

float hash2 (float x, float y) noexcept
{
    const float s = std::sin (x * 127.1f + y * 311.7f) * 43758.5453f;
    return s - std::floor (s);
}

Float4 ledRect (const std::array<Point2, 4>& q, int width, int height) noexcept
{
    const double W = width, H = height;
    auto edge = [&] (const Point2& a, const Point2& b) { return std::hypot ((b.x - a.x) * W, (b.y - a.y) * H); };
    double w = (edge (q[0], q[1]) + edge (q[3], q[2])) / 2.0;
    double h = (edge (q[0], q[3]) + edge (q[1], q[2])) / 2.0;
    w = w > 8.0 ? std::min (w, 1.0e6) : 8.0;   // NaN: the smallest
    h = h > 8.0 ? std::min (h, 1.0e6) : 8.0;
    const double border = std::min (W, H) / 1080.0 * 7.0;
    return { (float) (border / w), (float) (border / h), (float) w, (float) h };
}

Float4 cropFor (double c, double e) noexcept
{
    if (! (c > 0.0 && c < 1.0e6))
        c = 16.0 / 9.0;
    if (! (e > 0.0 && e < 1.0e6))
        e = c;
    if (c > e)
        return { (float) ((1.0 - e / c) / 2.0), 0.0f, (float) (e / c), 1.0f };
    return { 0.0f, (float) ((1.0 - c / e) / 2.0), 1.0f, (float) (c / e) };
}

bool wantsCameraLevels (const stage::StageFrame& frame, bool hasCamera) noexcept
{
    return frame.quality <= 0 && hasCamera && (frame.settings.glow > 0.0f || frame.settings.floorReflection > 0.0f);
}

StageParams makeStageParams (const stage::StageFrame& f, const StageFacts& x) noexcept
{
    StageParams s {};
    const int W = std::max (1, x.width), H = std::max (1, x.height);
    s.out = { (float) W, (float) H, (float) W / (float) H, f.time };
    for (size_t l = 0; l < 5; ++l)
        for (size_t r = 0; r < 3; ++r)
        {
            const auto& m = f.layers[l][r];
            s.mat[l * 3 + r] = { m[0], m[1], m[2], m[3] };
        }
    for (size_t r = 0; r < 3; ++r)
        s.hinv[r] = { f.hinv[r][0], f.hinv[r][1], f.hinv[r][2], f.hinv[r][3] };
    s.led = ledRect (f.ledCorners, W, H);
    const bool hasCamera = x.cameraWidth > 0 && x.cameraHeight > 0;
    s.crop = cropFor (hasCamera ? (double) x.cameraWidth / x.cameraHeight : 16.0 / 9.0, (double) s.led.z / s.led.w);
    const bool composite = f.settings.content == LedContent::composite;
    s.camf = { hasCamera ? 1.0f : 0.0f, x.mirror ? 1.0f : 0.0f, composite ? 1.0f : 0.0f, x.cameraLevels ? 1.0f : 0.0f };
    const auto& st = f.settings;
    s.look = { st.glow, st.scanline, st.pixelGrid, st.brightness };
    s.look2 = { st.floorReflection, st.laser, st.smoke, st.spill ? 1.0f : 0.0f };
    s.beat = { f.pulse, f.energy, (float) f.bar, st.beatLights ? 1.0f : 0.0f };
    const int seats = (int) std::min (f.seats.size(), (size_t) maxSeats);
    s.fx = { f.strobe, (float) std::max (f.quality, 0), (float) seats, (float) std::clamp (f.frontStart, 0, seats) };
    const bool hasPreset = f.preset != nullptr;
    s.floorv = { f.floorTop, f.floorBottom, hasPreset ? (float) f.preset->venueKind : 0.0f, x.venueVideo ? 1.0f : 0.0f };
    s.crowd = { f.crowdRect[0], f.crowdRect[1], f.crowdRect[2], f.crowdRect[3] };
    s.crowdOn = { x.crowdVideo ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f };
    if (hasPreset)
        for (size_t i = 0; i < 11; ++i)
            s.pal[i] = colourFloats (f.preset->palette[i]);
    const Float4 stored { x.ledAverage[0], x.ledAverage[1], x.ledAverage[2], 0.0f };
    const Float4& backdrop = s.pal[9];
    if (! hasCamera)
        s.ledAvg = backdrop;
    else if (composite)
        s.ledAvg = { (stored.x + backdrop.x) / 2.0f, (stored.y + backdrop.y) / 2.0f, (stored.z + backdrop.z) / 2.0f, 0.0f };
    else
        s.ledAvg = stored;
    for (size_t i = 0; i < std::min (f.bursts.size(), (size_t) 4); ++i)
    {
        const auto& b = f.bursts[i];
        s.burst[i] = { (float) b.kind, (float) ((double) f.time - b.t), b.seed, 0.0f };
    }
    return s;
}

cpukernels::Sticker labelSticker (const stage::SeatAnchor& anchor, int pw, int ph, int width, int height) noexcept
{
    const float h = 0.034f * (float) height;
    const float w = ph > 0 ? h * (float) pw / (float) ph : 0.0f;
    cpukernels::Sticker s;
    s.a = { anchor.x * (float) width, anchor.y * (float) height - 0.017f * (float) height, w / 2.0f, h / 2.0f };
    s.b = { 1.0f, 0.0f, anchor.alpha, 0.0f };
    return s;
}

bool StageState::drawsStage (const Scene& scene) const noexcept
{
    return scene.mode == SceneMode::stage && held.active && held.preset != nullptr;
}

void StageState::prepare (const Plane& camera, bool measure)
{
    float measured[3];
    if (measure && camera.valid() && cpukernels::average (camera, measured))
        for (int c = 0; c < 3; ++c)
            average[c] = 0.6f * average[c] + 0.4f * measured[c];

    if (! wantsCameraLevels (held, camera.valid()))
    {
        levelBytes.clear();
        levelBytes.shrink_to_fit();
        levels = {};
        return;
    }
    // The camera and its halvings down to 1 x 1, made again each frame from the new
    // picture; the storage stays while the camera's size does.
    int count = 1;
    for (int w = camera.width, h = camera.height; (w > 1 || h > 1) && count < cpukernels::MipPlanes::maxLevels; ++count)
        w = std::max (1, w / 2), h = std::max (1, h / 2);
    levelBytes.resize ((size_t) count - 1);
    levels.level[0] = camera;
    levels.count = count;
    int w = camera.width, h = camera.height;
    for (int l = 1; l < count; ++l)
    {
        w = std::max (1, w / 2);
        h = std::max (1, h / 2);
        const size_t stride = ((size_t) w * 4 + 63) & ~(size_t) 63;
        auto& bytes = levelBytes[(size_t) l - 1];
        if (bytes.size() != stride * (size_t) h)
            bytes.assign (stride * (size_t) h, 0);
        cpukernels::halveInto (levels.level[l - 1], bytes.data(), stride, w, h);
        levels.level[l] = { bytes.data(), w, h, stride, 4 };
    }
}

int StageState::addLabels (const Plane (&labels)[4], cpukernels::Sticker* stickers, Plane* planes, int n, int width, int height) const noexcept
{
    for (const auto& anchor : held.anchors)
    {
        if (n >= cpukernels::maxPictures)
            break;
        if (anchor.labelId < 0 || anchor.labelId > 3 || ! labels[anchor.labelId].valid() || ! (anchor.alpha > 0.0f))
            continue;
        const auto& label = labels[anchor.labelId];
        stickers[n] = labelSticker (anchor, label.width, label.height, width, height);
        planes[n] = label;
        ++n;
    }
    return n;
}

StageParams StageState::params (int width, int height, const Plane& camera, bool mirror, bool venueVideo) const noexcept
{
    StageFacts facts;
    facts.width = width;
    facts.height = height;
    facts.cameraWidth = camera.valid() ? camera.width : 0;
    facts.cameraHeight = camera.valid() ? camera.height : 0;
    facts.mirror = mirror;
    facts.cameraLevels = levels.count > 0;
    facts.venueVideo = venueVideo;
    facts.crowdVideo = crowd().valid();
    std::copy (average, average + 3, facts.ledAverage);
    return makeStageParams (held, facts);
}

Plane StageState::crowd() const noexcept
{
    const auto* b = bgraOf (crowdFrame);
    return b != nullptr ? Plane { b->bytes, b->width, b->height, b->bytesPerRow, 4 } : Plane {};
}

ZORVA_SIMD_CLONES
void stageRows (const StageParams& s, const cpukernels::Params& p, const StageInputs& in,
                uint8_t* out, size_t outStride, int y0, int y1, float* scratch) noexcept
{
    if (! (s.out.x >= 1.0f && s.out.x <= 16384.0f && s.out.y >= 1.0f && s.out.y <= 16384.0f))
        return;
    const Frame f (s, p, in);
    const int W = (int) s.out.x;
    float* rr = scratch;
    float* gg = scratch + W;
    float* bb = scratch + 2 * W;
    Caches cache;
    HazeRows hazeRows;
    struct
    {
        float r[reflectionPiece], g[reflectionPiece], b[reflectionPiece];
        int32_t on[reflectionPiece];
    } reflected;
    const bool crowdVideo = s.crowdOn.x > 0.5f && in.crowd.valid();
    const float crowdW = s.crowd.z - s.crowd.x, crowdH = s.crowd.w - s.crowd.y;
    const bool spill = s.look2.w > 0.5f;
    const float strobe = s.fx.x * 0.6f;
    // The drawn venue without its stars or bulbs: a gradient and the truss.
    const bool plainVenue = ! (s.floorv.w > 0.5f && in.venue.valid()) && ! (s.floorv.z > 0.5f && s.floorv.z < 2.5f);

    for (int y = y0; y < y1; ++y)
    {
        const float py = (float) y + 0.5f;
        const float v = py / f.H;
        // The layers one after another over the whole row, each where it can add something.
        if (plainVenue)
            plainVenueRow (f, v, rr, gg, bb);
        else
            for (int x = 0; x < W; ++x)
            {
                C3 c;
                venue (f, cache, pixelPoint (f, 0, x, v), c);
                rr[x] = c.r, gg[x] = c.g, bb[x] = c.b;
            }
        headsRow (f, v, rr, gg, bb);
        // The floor and the LED's frame: only on the columns of the floor's rows and those
        // of the frame's outer rectangle.
        {
            const auto line = rowLine (s, 1, v);
            RowSpan floorSpan;
            floorSpan.keepAbove (line.p0.y - s.floorv.x, line.du.y);
            floorSpan.keepAbove (s.floorv.y - line.p0.y, -line.du.y);
            int f0, f1, l0, l1;
            floorSpan.columns (f.W, f0, f1);
            ledColumns (s, line.p0.x, line.du.x, line.p0.y, line.du.y, s.led.x, s.led.y, f.W, l0, l1);
            const int from = f0 < f1 ? (l0 < l1 ? std::min (f0, l0) : f0) : l0;
            const int to = f0 < f1 ? (l0 < l1 ? std::max (f1, l1) : f1) : l1;
            // The columns surely on the LED are its own (ledRow's), unless the floor is there.
            int i0, i1;
            ledColumns (s, line.p0.x, line.du.x, line.p0.y, line.du.y, 0.0f, 0.0f, f.W, i0, i1, true);
            if (! (i0 < i1))
                i0 = i1 = to;
            const int floorIn0 = std::max (i0, f0), floorIn1 = std::min (i1, f1);
            // Whether the row may meet the lights along the floor's front edge (or is in
            // doubt): such rows take floorAndLed, pixel by pixel; the others floorRun.
            const float yA = line.p0.y, yB = line.p0.y + line.du.y;
            const float lightsTop = s.floorv.y - 3.0f / 960.0f - 1.0e-4f, lightsBottom = s.floorv.y + 1.0e-4f;
            const bool floorLights = ! (std::max (yA, yB) < lightsTop || std::min (yA, yB) > lightsBottom);
            for (const auto& [a, b] : { std::pair { from, std::min (to, i0) }, std::pair { std::max (from, floorIn0), std::min (to, floorIn1) },
                                       std::pair { std::max (from, i1), to } })
                for (int p0 = a; p0 < b; p0 += reflectionPiece)
                {
                    const int n = std::min (reflectionPiece, b - p0);
                    // The reflection where the piece meets the floor's columns.
                    const bool reflects = f.reflectionOn && p0 < f1 && p0 + n > f0;
                    if (reflects)
                        reflectionRun (f, v, p0, n, reflected.r, reflected.g, reflected.b, reflected.on);
                    if (! floorLights)
                    {
                        floorRun (f, v, p0, n, reflects ? &reflected.r[0] : nullptr, reflected.g, reflected.b, reflected.on, rr, gg, bb);
                        continue;
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        const int x = p0 + i;
                        C3 c { rr[x], gg[x], bb[x] };
                        const C3 there { reflected.r[i], reflected.g[i], reflected.b[i] };
                        floorAndLed (f, pixelPoint (f, 1, x, v), c, reflects && reflected.on[i] != 0 ? &there : nullptr);
                        rr[x] = c.r, gg[x] = c.g, bb[x] = c.b;
                    }
                }
        }
        ledRow (f, v, rr, gg, bb);
        glowRow (f, v, rr, gg, bb);
        if (f.lasersOn)
            lasersRow (f, v, rr, gg, bb);
        if (f.hazeOn)
            hazeRow (f, cache, hazeRows, y, v, rr, gg, bb);
        if (crowdVideo)
            for (int x = 0; x < W; ++x)
            {
                const Point bs = pixelPoint (f, 3, x, v);
                const float cu = (bs.x - s.crowd.x) / crowdW, cv = (bs.y - s.crowd.y) / crowdH;
                if (cu >= 0.0f && cu <= 1.0f && cv >= 0.0f && cv <= 1.0f)
                {
                    const auto colour = cpukernels::sampleBilinear (in.crowd, cu, cv / 2.0f);
                    const auto alpha = cpukernels::sampleBilinear (in.crowd, cu, 0.5f + cv / 2.0f);
                    const C3 c = mix (C3 { rr[x], gg[x], bb[x] }, C3 { colour.x, colour.y, colour.z }, alpha.y);
                    rr[x] = c.r, gg[x] = c.g, bb[x] = c.b;
                }
            }
        else
            audienceRow (f, 3, v, 0, f.frontStart, rr, gg, bb);
        audienceRow (f, 4, v, f.frontStart, f.seatCount, rr, gg, bb);
        const bool spillRow = spill && v > 0.72f;
        const float spillK = (v - 0.72f) / 0.28f;
        const C3 spillColour = f.ledAvg * (1.0f - spillK);
        const float spillAmount = 0.08f + (0.35f - 0.08f) * spillK;
        if (spillRow)
            for (int x = 0; x < W; ++x)
            {
                const C3 c = mix (C3 { rr[x], gg[x], bb[x] }, spillColour, spillAmount);
                rr[x] = c.r, gg[x] = c.g, bb[x] = c.b;
            }
        if (f.burstsOn)
            for (int x = 0; x < W; ++x)
            {
                C3 c { rr[x], gg[x], bb[x] };
                bursts (f, cache, pixelPoint (f, 3, x, v), c);
                rr[x] = c.r, gg[x] = c.g, bb[x] = c.b;
            }
        for (int x = 0; x < W; ++x)
        {
            rr[x] = clamp01 (rr[x]);
            gg[x] = clamp01 (gg[x]);
            bb[x] = clamp01 (bb[x]);
        }
        if (in.front.run != nullptr)
            in.front.run (in.front.context, y, rr, gg, bb);
        for (int x = 0; x < W; ++x)
        {
            rr[x] = clamp01 (rr[x] + (1.0f - rr[x]) * strobe);
            gg[x] = clamp01 (gg[x] + (1.0f - gg[x]) * strobe);
            bb[x] = clamp01 (bb[x] + (1.0f - bb[x]) * strobe);
        }
        cpukernels::pictureRow (in.base, W, py, false, rr, gg, bb);

        cpukernels::storeRow (rr, gg, bb, W, out + (size_t) y * outStride);
    }
}
}
