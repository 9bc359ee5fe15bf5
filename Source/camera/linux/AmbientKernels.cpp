/*
 * Draws particles, light leaks and a spectrum visual on the CPU, into float colour rows. prepare
 * comes first each frame: it turns the block and the particle list into pixel-space records, sorts
 * the particles into horizontal bands and precomputes the leak columns. drawBand then rasterises
 * one band into up to three premultiplied RGBA layers and marks the tiles it wrote. Once a row's
 * band is drawn, passRow or passColumns blends the layers, leaks and spectrum into that row, first
 * with front false and then with front true for what lies over the camera. The tile bits link the
 * steps: they limit both the blending and the clearing before the next draw.
 */
#include "camera/linux/AmbientKernels.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zvcam::ambientkernels
{
namespace
{
constexpr float pi = 3.14159265358979323846f;

inline float clamp01 (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN gives 0
}

// Edges given as (-0.5, 0.5) yield 0.5 at x = 0, which puts the half-covered point of an
// antialiased shape on its outline.
inline float smoothstep (float e0, float e1, float x) noexcept
{
    const float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A float made an index in lo .. hi: NaN and huge values land on an end.
inline int clampIndex (float v, int lo, int hi) noexcept
{
    // The negated test sends NaN here. Both limits are checked before the cast because converting
    // an out-of-range float to int is undefined.
    if (! (v > (float) lo))
        return lo;
    if (v >= (float) hi)
        return hi;
    // The cast truncates, so callers apply floor or ceil first. hi itself can be returned, which
    // suits an exclusive end column.
    return (int) v;
}

inline bool finite (float v) noexcept
{
    return std::isfinite (v);
}

// The layer a particle is drawn in: 0 .. 2, anything else clamped (NaN: the under layer).
int layerOf (float v) noexcept
{
    if (! (v > 0.0f))
        return 0;
    // Values from 2 up are caught before lround, so a huge float never reaches it. Halves round
    // away from zero: 0.4 gives layer 0, 0.5 gives 1 and 1.5 gives 2.
    return v >= 2.0f ? 2 : (int) std::lround (v);
}

// The shape of a particle type, rounded to the nearest integer; -1 for a type that draws
// nothing (the light leak has no particles).
int typeOf (float v) noexcept
{
    // The open range leaves lround with results 0 .. 8, and NaN fails the test and gives -1.
    if (! (v > -0.5f && v < 8.5f))
        return -1;
    const int t = (int) std::lround (v);
    return t == 7 ? -1 : t;
}

// The signed distance to a heart of unit size, point down.
inline float heartDistance (float px, float py) noexcept
{
    // Rows grow downwards, so y is flipped, and the shift puts the tip at 0.55 below the
    // particle's centre. At the centre the result is about -0.39, negative meaning inside.
    py = 0.55f - py;
    px = std::abs (px);
    // Up here the outline is an arc about (0.25, 0.75) with radius sqrt (2) / 4; the mirrored x
    // lets one arc serve both lobes.
    if (px + py > 1.0f)
        return std::sqrt ((px - 0.25f) * (px - 0.25f) + (py - 0.75f) * (py - 0.75f)) - 0.35355339059327373f;
    const float a = px * px + (py - 1.0f) * (py - 1.0f);
    // m is the foot of the perpendicular on the diagonal side, held at the tip when it would fall
    // below it.
    const float m = 0.5f * std::max (px + py, 0.0f);
    const float b = (px - m) * (px - m) + (py - m) * (py - m);
    const float s = px > py ? 1.0f : (px < py ? -1.0f : 0.0f);
    return std::sqrt (std::min (a, b)) * s;
}

// A particle's coverage at local point (x, y) in output heights, before its strength;
// petals and leaves also shade their colour.
inline float shapeAlpha (int type, float x, float y, float s0, float s1, float aa, float& r, float& g, float& b) noexcept
{
    // s0 and s1 change meaning with the type: half length and half width for rain, radius and
    // softness for snow, radius and flip for petals and leaves. The result can exceed 1 (a
    // firefly's centre gives 1.6), so the caller clamps it.
    const float l = std::sqrt (x * x + y * y);
    switch (type)
    {
        case 0:   // rain: a streak along y, brighter at its head
        {
            // Only the part of y beyond the half length s0 counts, so d is the distance to a line
            // segment and the streak gets round ends.
            const float ey = std::max (std::abs (y) - s0, 0.0f);
            const float d = std::sqrt (x * x + ey * ey);
            // Runs from 0 at the upper end to 1 at the lower end, so the strength goes from 0.35
            // through 0.675 in the middle to 1. The max avoids a division by zero for a streak of
            // no length.
            const float along = clamp01 ((y + s0) / std::max (2.0f * s0, 0.000001f));
            return (1.0f - smoothstep (s1, s1 + aa, d)) * (0.35f + 0.65f * along);
        }
        case 1:   // snow: a soft dot
            return 1.0f - smoothstep (std::max (s0 - s1, 0.0f), s0 + aa, l);
        case 2:   // fireflies: a core and a glow
            return (1.0f - smoothstep (s0, s0 + aa, l)) + 0.6f * std::exp (-l / (3.0f * s0));
        case 3:   // petals: an ellipse flattened by the flip s1
        case 4:   // leaves: the lens of two circles with a darker middle line
        {
            const float rr = s0;
            // Dividing y by the flip squashes the shape: with s1 = 0.5 it is half as tall while
            // the tests below stay the same.
            const float vx = x, vy = y / s1;
            float d;
            float shade = 0.75f + 0.25f * s1;
            if (type == 3)
            {
                const float ex = vx / rr, ey = vy / (0.62f * rr);
                // The normalised radius less 1 is scaled by the short half axis, which is exact
                // along that axis and an approximation elsewhere.
                d = (std::sqrt (ex * ex + ey * ey) - 1.0f) * 0.62f * rr;
                r *= shade;
                g *= shade;
                b *= shade;
                // The tint towards white is 25 % at the centre and gone at half the radius.
                const float toWhite = 0.25f * (1.0f - smoothstep (0.0f, 0.5f * rr, std::sqrt (vx * vx + vy * vy)));
                r += (1.0f - r) * toWhite;
                g += (1.0f - g) * toWhite;
                b += (1.0f - b) * toWhite;
            }
            else
            {
                // The circles have radius 1.25 rr and centres 0.8 rr above and below the middle,
                // so the lens is 0.45 rr thick on either side and its tips lie near 0.96 rr.
                const float big = 1.25f * rr, k = big - 0.45f * rr;
                const float d1 = std::sqrt (vx * vx + (vy - k) * (vy - k));
                const float d2 = std::sqrt (vx * vx + (vy + k) * (vy + k));
                d = std::max (std::max (d1, d2) - big, std::abs (vx) - rr);
                const float line = std::abs (vx) <= 0.85f * rr ? 1.0f : 0.0f;
                // The middle line takes 30 % off the shade at vy = 0 and fades out within 0.07 rr.
                shade *= 1.0f - 0.3f * (1.0f - smoothstep (0.0f, 0.07f * rr, std::abs (vy))) * line;
                r *= shade;
                g *= shade;
                b *= shade;
            }
            // d was measured in the stretched space, where one pixel in y spans 1 / s1 times as
            // much, so the outer edge widens as the shape flattens.
            return 1.0f - smoothstep (-aa / 2.0f, aa / 2.0f + 0.3f * aa / s1, d);
        }
        case 5:   // soft lights: a disc with a faint rim
        {
            const float disc = 1.0f - smoothstep (0.85f * s0, s0, l);
            // The rim is multiplied by the disc so that it ends with it. The centre has 0.35, and
            // at 0.85 s0 the value peaks near 0.54.
            return 0.35f * disc + 0.3f * smoothstep (0.7f * s0, 0.95f * s0, l) * disc;
        }
        case 6:   // glitter: a four-point star
        {
            const float ax = std::abs (x), ay = std::abs (y);
            // Each product is narrow across one axis and long along the other; their sum makes the
            // four points.
            const float star = std::exp (-ax / (0.12f * s0)) * std::exp (-ay / s0) + std::exp (-ay / (0.12f * s0)) * std::exp (-ax / s0);
            return 0.5f * star + std::exp (-l / (0.15f * s0));
        }
        case 8:   // hearts
            // The distance is found for a unit heart, then multiplied by s0 to be in output
            // heights like aa.
            return 1.0f - smoothstep (0.0f, aa, heartDistance (x / s0, y / s0) * s0);
        default:
            return 0.0f;
    }
}

// A premultiplied layer row over a row of colours, columns x0 .. x1 - 1, the layer cleared
// by the camera's alpha by the amount (no alpha: not cleared).
inline void overLayer (float* __restrict r, float* __restrict g, float* __restrict b, const float* __restrict layer,
                       const float* __restrict cameraAlpha, float clear, int x0, int x1) noexcept
{
    for (int x = x0; x < x1; ++x)
    {
        const float* L = layer + (size_t) x * 4;
        // With clear 1 and camera alpha 1 the factor is 0 and the picture stays as it was. It
        // scales colour and alpha alike because the layer is premultiplied.
        const float k = cameraAlpha != nullptr ? 1.0f - clear * cameraAlpha[x] : 1.0f;
        const float cover = 1.0f - L[3] * k;
        r[x] = r[x] * cover + L[0] * k;
        g[x] = g[x] * cover + L[1] * k;
        b[x] = b[x] * cover + L[2] * k;
    }
}

// Additive particles and the spectrum's halo can push a colour above 1, which is brought back
// here; NaN becomes 0.
inline void clampColumns (float* __restrict r, float* __restrict g, float* __restrict b, int x0, int x1) noexcept
{
    for (int x = x0; x < x1; ++x)
    {
        r[x] = clamp01 (r[x]);
        g[x] = clamp01 (g[x]);
        b[x] = clamp01 (b[x]);
    }
}

// Three glows screen-blended into a row: glow i's weight at column x is column[i][x]
// times k[i] (its colour, row factor and strength), cleared by the camera's alpha when
// there is one.
inline void screenGlows (float* __restrict r, float* __restrict g, float* __restrict b,
                         const float* __restrict c0, const float* __restrict c1, const float* __restrict c2,
                         const float (&k)[3][3], const float* __restrict cameraAlpha, float clear, int width) noexcept
{
    const float k00 = k[0][0], k01 = k[0][1], k02 = k[0][2], k10 = k[1][0], k11 = k[1][1], k12 = k[1][2];
    const float k20 = k[2][0], k21 = k[2][1], k22 = k[2][2];
    // Columns count from 0 here, so the caller moves every pointer to its first column beforehand.
    for (int x = 0; x < width; ++x)
    {
        const float s = cameraAlpha != nullptr ? 1.0f - clear * cameraAlpha[x] : 1.0f;
        const float w0 = c0[x], w1 = c1[x], w2 = c2[x];
        // The sum is clamped before blending, since a weight above 1 would turn the factor 1 - kr
        // negative. A picture value of 0.5 under a glow of 0.4 gives 0.7.
        const float kr = clamp01 ((k00 * w0 + k10 * w1 + k20 * w2) * s);
        const float kg = clamp01 ((k01 * w0 + k11 * w1 + k21 * w2) * s);
        const float kb = clamp01 ((k02 * w0 + k12 * w1 + k22 * w2) * s);
        // Screen blending: the glow lightens, never darkens.
        r[x] = 1.0f - (1.0f - r[x]) * (1.0f - kr);
        g[x] = 1.0f - (1.0f - g[x]) * (1.0f - kg);
        b[x] = 1.0f - (1.0f - b[x]) * (1.0f - kb);
    }
}

// The distance to a box of half size (hx, hy) with rounded corners of radius rad.
inline float roundedBox (float dx, float dy, float hx, float hy, float rad) noexcept
{
    // The result is negative inside. For half size 10 by 10 and radius 3 the centre gives -10, and
    // a point 10 to the right of it gives 0.
    const float qx = std::abs (dx) - hx + rad, qy = std::abs (dy) - hy + rad;
    const float ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - rad;
}
}

void AmbientFrame::prepare (const ambient::AmbientBlock& block, const std::vector<ambient::Particle>& particles,
                            int w, int h, int bandRows, bool stageFrame)
{
    // This is a working copy: the aspect, the clear amounts and the layer flags are overwritten
    // below, and the two prepare calls at the end read it.
    gpu = block;
    w = std::clamp (w, 1, 16384);
    h = std::clamp (h, 1, 16384);
    rowsPerBand = std::max (1, bandRows);
    // Rounded up, so the last band may be shorter: 1080 rows in bands of 64 make 17 bands, the
    // last with 56 rows.
    const int newBands = (h + rowsPerBand - 1) / rowsPerBand;
    // One bit per tile, rounded up to whole 64-bit words. Each band has words of its own, so two
    // bands never write to the same one.
    const int newTileWords = ((w + tileWidth - 1) / tileWidth + 63) / 64;
    if (w != width || h != height || newBands != bandCount)
    {
        // A new size: the layers are made again when next drawn (their memory is kept).
        for (int l = 0; l < layerCount; ++l)
        {
            layers[l].clear();
            tiles[l].assign ((size_t) newBands * (size_t) newTileWords, 0);
        }
    }
    tileWords = newTileWords;
    width = w;
    height = h;
    bandCount = newBands;
    gpu.info.z = (float) w / (float) h;
    gpu.clear.x = clamp01 (gpu.clear.x);
    gpu.clear.y = clamp01 (gpu.clear.y);

    std::fill (std::begin (drawn), std::end (drawn), false);
    prepared.clear();
    const float fh = (float) h;
    for (const auto& p : particles)
    {
        // Stage frames leave out the under layer: its flag stays false, so it is neither drawn nor
        // blended.
        const int layer = layerOf (p.d.x);
        if (stageFrame && layer == 0)
            continue;
        // Set before the checks below, so a layer whose particles are all rejected still counts as
        // drawn and gets its old pixels cleared by drawBand.
        drawn[layer] = true;
        const int type = typeOf (p.a.w);
        if (type < 0 || ! finite (p.a.x) || ! finite (p.a.y) || ! finite (p.a.z) || ! finite (p.b.x) || ! finite (p.b.y))
            continue;
        Prepared q;
        // Both coordinates are in output heights, so x is scaled by the height too: x = 1 at 1080
        // rows is pixel 1080.
        q.cx = p.a.x * fh;
        q.cy = p.a.y * fh;
        q.cs = std::cos (p.a.z);
        q.sn = std::sin (p.a.z);
        // The half sizes stay in output heights because drawParticle compares them with offsets in
        // that unit.
        q.hw = p.b.x;
        q.hh = p.b.y;
        q.s0 = p.b.z;
        q.s1 = p.b.w;
        q.r = p.c.x;
        q.g = p.c.y;
        q.b = p.c.z;
        q.strength = p.c.w;
        q.type = type;
        q.layer = layer;
        q.additive = p.d.y > 0.5f;
        if (! (q.hw > 0.0f && q.hh > 0.0f))
            continue;
        // The turned quad's extent in pixels; the pixels whose centres it may hold.
        const float ex = (std::abs (q.cs) * q.hw + std::abs (q.sn) * q.hh) * fh;
        const float ey = (std::abs (q.sn) * q.hw + std::abs (q.cs) * q.hh) * fh;
        // The ends x1 and y1 are exclusive, and the box may be a pixel too wide. With centre 10
        // and extent 2 it holds columns 7 .. 12, of which the exact test in drawParticle drops 7
        // and 12.
        q.x0 = clampIndex (std::floor (q.cx - ex - 0.5f), 0, w);
        q.x1 = clampIndex (std::ceil (q.cx + ex + 0.5f), 0, w);
        q.y0 = clampIndex (std::floor (q.cy - ey - 0.5f), 0, h);
        q.y1 = clampIndex (std::ceil (q.cy + ey + 0.5f), 0, h);
        // From here on a box holds at least one pixel inside the picture, so (y1 - 1) /
        // rowsPerBand is a valid band.
        if (q.x1 <= q.x0 || q.y1 <= q.y0)
            continue;
        prepared.push_back (q);
    }
    gpu.layers = { drawn[0] ? 1.0f : 0.0f, drawn[1] ? 1.0f : 0.0f, drawn[2] ? 1.0f : 0.0f, 0.0f };
    for (int l = 0; l < layerCount; ++l)
        if (drawn[l] && layers[l].empty())
        {
            // A layer takes memory only once something is drawn in it. It must start at zero,
            // because drawBand clears just the tiles whose bits are set.
            layers[l].assign ((size_t) w * (size_t) h * 4, 0.0f);
            tiles[l].assign ((size_t) bandCount * (size_t) tileWords, 0);
        }

    // The particles of each band, in list order: counted, summed, then placed.
    bandStart.assign ((size_t) bandCount + 1, 0);
    // A particle counts once in each band its box meets. The count goes one slot ahead so that the
    // running sum turns it into start positions.
    for (const auto& q : prepared)
        for (int b = q.y0 / rowsPerBand, last = (q.y1 - 1) / rowsPerBand; b <= last; ++b)
            ++bandStart[(size_t) b + 1];
    for (int b = 0; b < bandCount; ++b)
        bandStart[(size_t) b + 1] += bandStart[(size_t) b];
    bandItems.resize ((size_t) bandStart[(size_t) bandCount]);
    // Walking the particles in order keeps the list order within a band, which decides what covers
    // what. Each start serves as the write position and moves on.
    for (size_t i = 0; i < prepared.size(); ++i)
        for (int b = prepared[i].y0 / rowsPerBand, last = (prepared[i].y1 - 1) / rowsPerBand; b <= last; ++b)
            bandItems[(size_t) bandStart[(size_t) b]++] = (int32_t) i;
    // Placing left each entry at the start of the next band, so they are shifted back. With counts
    // 2 and 1 the starts 0, 2, 3 became 2, 3, 3 and are 0, 2, 3 again.
    for (int b = bandCount; b > 0; --b)
        bandStart[(size_t) b] = bandStart[(size_t) b - 1];
    bandStart[0] = 0;

    // Both calls read the new width and height, and the leaks also need the aspect stored above.
    prepareLeaks();
    prepareSpectrum();
}

void AmbientFrame::prepareLeaks()
{
    leakCount = 0;
    const float n = gpu.info.x;
    // NaN and counts up to 0.5 give no effects. The limit of 4 is applied before rounding so that
    // a huge count cannot overflow.
    const int effects = n > 0.5f ? std::min (4, (int) std::lround (std::min (n, 4.0f))) : 0;
    const float asp = gpu.info.z;
    for (int e = 0; e < effects; ++e)
    {
        const auto& fx = gpu.fx[e];
        // Type 7 is the light leak, the one for which typeOf gives no particle shape.
        if (! (fx.a.x > 6.5f && fx.a.x < 7.5f))
            continue;
        auto& leak = leaks[leakCount];
        leak.depth = fx.a.y > 1.5f && fx.a.y < 2.5f ? 2 : 0;
        leak.opacity = fx.a.w * fx.c0.w;
        leak.clear = fx.b.z;
        leak.gain = 0.5f * (1.0f + 0.25f * fx.b.w);
        // Positions are in output heights, so x carries the aspect: at 16:9 the second glow rests
        // near 1.81, just past the right edge at 1.78.
        const float baseX[3] = { 0.0f, 1.02f * asp, 0.35f * asp }, baseY[3] = { 0.18f, 0.55f, 1.02f };
        const float radius = 0.42f * (0.6f + fx.b.x);
        const Float4* colours[3] = { &fx.c0, &fx.c1, &fx.c2 };
        float cx[3];
        for (int i = 0; i < 3; ++i)
        {
            const float k = (float) (i + 1);
            // The phase is multiplied by whole numbers, here and in the next line, so the glows
            // return to the same place whenever ph.w grows by 1.
            cx[i] = baseX[i] + 0.12f * std::sin (2.0f * pi * fx.ph.w * k + 2.1f * (float) i);
            leak.cy[i] = baseY[i] + 0.12f * std::cos (2.0f * pi * fx.ph.w * (k + 1.0f) + (float) i);
            leak.invR2[i] = 1.0f / (radius * radius);
            // The glow's colour: c0, c1 or c2 by the hue i / 3 + 0.1.
            const float hue = (float) i / 3.0f + 0.1f;
            // The hues are 0.1, 0.43 and 0.77, so glow 0 takes c0, glow 1 takes c1 and glow 2
            // takes c2.
            const Float4& c = *colours[hue < 0.34f ? 0 : (hue < 0.67f ? 1 : 2)];
            leak.colour[i][0] = c.x;
            leak.colour[i][1] = c.y;
            leak.colour[i][2] = c.z;
        }
        // The glows are separable: exp (-(dx^2 + dy^2) / R^2) is a column factor times a
        // row factor, so the columns are worked out once per frame.
        leakColumns.resize ((size_t) (leakCount + 1) * 3 * (size_t) width);
        const float invH = 1.0f / (float) height;
        for (int i = 0; i < 3; ++i)
        {
            // Columns are stored by leak, then glow, then x. The pointer is taken after the
            // resize, which may move the storage.
            float* col = leakColumns.data() + ((size_t) leakCount * 3 + (size_t) i) * (size_t) width;
            for (int x = 0; x < width; ++x)
            {
                const float dx = ((float) x + 0.5f) * invH - cx[i];
                col[x] = std::exp (-dx * dx * leak.invR2[i]);
            }
        }
        // Counted only for a leak, so the records stay packed even when other effects lie between
        // them.
        ++leakCount;
    }
}

void AmbientFrame::prepareSpectrum()
{
    auto& s = spectrum;
    s.on = gpu.info.y > 0.5f;
    // The remaining fields keep their old values when the spectrum is off, so readers must test on
    // first.
    if (! s.on)
        return;
    const float fw = (float) width, fh = (float) height;
    // x and width are fractions of the picture's width, y and height of its height; all become
    // pixels here.
    s.x = gpu.spec[0].x * fw;
    s.y = gpu.spec[0].y * fh;
    s.w = gpu.spec[0].z * fw;
    s.h = gpu.spec[0].w * fh;
    // The halo's reach in pixels: a spectrum 200 pixels high gives 36.
    s.glowDistance = 6.0f + 0.15f * s.h;
    const float style = gpu.spec[1].x;
    // 0 is bars, 1 a line and 2 a ring; anything else, NaN included, becomes the ring.
    s.style = style < 0.5f ? 0 : (style < 1.5f ? 1 : 2);
    s.mirror = gpu.spec[1].y > 0.5f;
    s.over = gpu.spec[1].z > 0.5f;
    s.opacity = gpu.spec[1].w;
    s.from[0] = gpu.spec[2].x, s.from[1] = gpu.spec[2].y, s.from[2] = gpu.spec[2].z;
    s.glow = gpu.spec[2].w;
    s.to[0] = gpu.spec[3].x, s.to[1] = gpu.spec[3].y, s.to[2] = gpu.spec[3].z;
    // At least one bar: a count of 0 or below would divide the rectangle by nothing.
    s.bars = gpu.spec[3].w > 1.5f ? (int) std::lround (std::min (gpu.spec[3].w, 4096.0f)) : 1;
    for (int i = 0; i < 48; ++i)
        s.levels[i] = clamp01 (gpu.bands[i]);
}

// The four floats are premultiplied red, green, blue and alpha. They belong to the current frame
// only after drawBand has run for the row's band, and a later prepare may release them.
const float* AmbientFrame::layerPixel (int layer, int x, int y) const noexcept
{
    if (! layerDrawn (layer) || layers[layer].empty() || x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    return layers[layer].data() + ((size_t) y * (size_t) width + (size_t) x) * 4;
}

void AmbientFrame::drawBand (int band) noexcept
{
    if (band < 0 || band >= bandCount)
        return;
    // Writes stay within these rows and the band's own tile words, so different bands share no
    // written memory. Drawing a band again gives the same pixels, as it is cleared first.
    const int y0 = band * rowsPerBand, y1 = std::min (height, y0 + rowsPerBand);
    for (int l = 0; l < layerCount; ++l)
    {
        // A layer not used in this frame keeps its pixels and its bits, so the next frame that
        // draws it still knows what to clear.
        if (! drawn[l])
            continue;
        uint64_t* bandTiles = tiles[l].data() + (size_t) band * (size_t) tileWords;
        forTileRuns (bandTiles, [&] (int x0, int x1)
        {
            for (int y = y0; y < y1; ++y)
                std::memset (layers[l].data() + ((size_t) y * (size_t) width + (size_t) x0) * 4, 0,
                             (size_t) (x1 - x0) * 4 * sizeof (float));
        });
        // Reset after the clearing, which reads these bits, and before the particles below set
        // them anew.
        std::fill (bandTiles, bandTiles + tileWords, 0);
    }
    for (int32_t i = bandStart[(size_t) band]; i < bandStart[(size_t) band + 1]; ++i)
    {
        const auto& p = prepared[(size_t) bandItems[(size_t) i]];
        drawParticle (p, y0, y1, tiles[p.layer].data() + (size_t) band * (size_t) tileWords);
    }
}

// Neighbouring marked tiles are joined into one call: with tiles 2 and 3 set, run gets the columns
// from 2 x tileWidth up to 4 x tileWidth, the end exclusive and cut at the picture's width.
template <typename Run>
void AmbientFrame::forTileRuns (const uint64_t* bandTiles, Run&& run) const noexcept
{
    const int count = (width + tileWidth - 1) / tileWidth;
    for (int t = 0; t < count;)
    {
        if ((bandTiles[t / 64] >> (t % 64) & 1) == 0)
        {
            ++t;
            continue;
        }
        const int first = t;
        while (t < count && (bandTiles[t / 64] >> (t % 64) & 1) != 0)
            ++t;
        run (first * tileWidth, std::min (width, t * tileWidth));
    }
}

void AmbientFrame::drawParticle (const Prepared& p, int y0, int y1, uint64_t* bandTiles) noexcept
{
    // A particle that crosses a band edge is listed in both bands, and each draws just its own
    // rows of it.
    const int ya = std::max (p.y0, y0), yb = std::min (p.y1, y1);
    if (ya >= yb)
        return;
    // The edge softness is one and a half pixels, expressed in output heights.
    const float invH = 1.0f / (float) height, aa = 1.5f / (float) height;
    float* base = layers[p.layer].data();
    for (int y = ya; y < yb; ++y)
    {
        const float dy = ((float) y + 0.5f - p.cy) * invH;
        float* row = base + (size_t) y * (size_t) width * 4;
        for (int x = p.x0; x < p.x1; ++x)
        {
            const float dx = ((float) x + 0.5f - p.cx) * invH;
            // Turns the offset back by the particle's angle, so the shape can be evaluated
            // upright.
            const float lx = dx * p.cs + dy * p.sn, ly = dy * p.cs - dx * p.sn;
            if (! (std::abs (lx) <= p.hw && std::abs (ly) <= p.hh))
                continue;
            // Copied for each pixel because shapeAlpha shades these values in place for petals and
            // leaves.
            float r = p.r, g = p.g, b = p.b;
            // Clamped before the strength is applied: a firefly's core of 1.6 at strength 0.5
            // gives 0.5, not 0.8.
            const float a = clamp01 (shapeAlpha (p.type, lx, ly, p.s0, p.s1, aa, r, g, b)) * p.strength;
            float* o = row + (size_t) x * 4;
            if (p.additive)
            {
                // Light without cover: the colour adds, the alpha stays.
                o[0] += r * a;
                o[1] += g * a;
                o[2] += b * a;
            }
            else
            {
                const float k = 1.0f - a;
                // Over blending with premultiplied values: alpha 0.5 drawn on alpha 0.5 leaves
                // 0.75.
                o[0] = r * a + o[0] * k;
                o[1] = g * a + o[1] * k;
                o[2] = b * a + o[2] * k;
                o[3] = a + o[3] * k;
            }
        }
    }
    // Marks every tile the box meets, even where the turned quad left pixels alone. A written tile
    // without its bit would be skipped when blending and keep its pixels into later frames.
    for (int t = p.x0 / tileWidth, last = (p.x1 - 1) / tileWidth; t <= last; ++t)
        bandTiles[t / 64] |= uint64_t { 1 } << (t % 64);
}

void AmbientFrame::passRow (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front) const noexcept
{
    passColumns (y, r, g, b, cameraAlpha, front, 0, width);
}

// The row pointers and cameraAlpha are indexed by the picture's column, not from the first column
// asked for. Disjoint column ranges of a row can be done in separate calls.
void AmbientFrame::passColumns (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front, int from, int to) const noexcept
{
    from = std::max (from, 0);
    to = std::min (to, width);
    if (y < 0 || y >= height || from >= to)
        return;
    const size_t band = (size_t) (y / rowsPerBand);
    // The columns this pass may change; only those are clamped (the others are the
    // picture's own colours, already in 0 .. 1).
    int touched0 = width, touched1 = 0;
    auto touch = [&] (int x0, int x1)
    {
        x0 = std::max (x0, from);
        x1 = std::min (x1, to);
        if (x1 > x0)
            touched0 = std::min (touched0, x0), touched1 = std::max (touched1, x1);
    };
    auto blendLayer = [&] (int l, float clearAmount)
    {
        if (! drawn[l] || layers[l].empty())
            return;
        const float* row = layers[l].data() + (size_t) y * (size_t) width * 4;
        forTileRuns (tiles[l].data() + band * (size_t) tileWords, [&] (int x0, int x1)
        {
            // A run that lies outside the asked columns ends up with its start at or past its end,
            // and neither call then does anything.
            touch (x0, x1);
            overLayer (r, g, b, row, cameraAlpha, clearAmount, std::max (x0, from), std::min (x1, to));
        });
    };
    // Behind the camera the clear amount is 0, so the camera's alpha has no effect there. In
    // front, layer 2 goes over layer 1 and each has its own amount.
    if (! front)
        blendLayer (0, 0.0f);
    else
    {
        blendLayer (1, gpu.clear.x);
        blendLayer (2, gpu.clear.y);
    }
    if (leakCount > 0 && leakRow (y, r, g, b, front ? cameraAlpha : nullptr, front, from, to))
        touch (from, to);
    // Matches in exactly one of the two passes, so the spectrum is drawn once per row.
    if (spectrum.on && spectrum.over == front)
    {
        const auto columns = spectrumRow (y, r, g, b, from, to);
        touch (columns.x0, columns.x1);
    }
    clampColumns (r, g, b, touched0, touched1);
}

bool AmbientFrame::leakRow (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front, int from, int to) const noexcept
{
    const float py = ((float) y + 0.5f) / (float) height;
    bool any = false;
    for (int e = 0; e < leakCount; ++e)
    {
        const auto& leak = leaks[e];
        // Behind the person (depth 2) only under the camera; other depths only over it.
        if ((leak.depth == 2) == front)
            continue;
        any = true;
        float rowFactor[3];
        // The row half of the separable glow; multiplied by the stored column factor it gives the
        // full falloff.
        for (int i = 0; i < 3; ++i)
            rowFactor[i] = std::exp (-(py - leak.cy[i]) * (py - leak.cy[i]) * leak.invR2[i]);
        const float* c0 = leakColumns.data() + (size_t) e * 3 * (size_t) width;
        // Glow weights of the row's three glows, with the opacity and gain folded in.
        float k[3][3];
        const float scale = leak.opacity * leak.gain;
        for (int i = 0; i < 3; ++i)
            for (int ch = 0; ch < 3; ++ch)
                k[i][ch] = leak.colour[i][ch] * rowFactor[i] * scale;
        // Moves to the first asked column. The glows are still a full width apart, so adding width
        // lands on the same column of the next one.
        c0 += from;
        const int n = to - from;
        if (front && cameraAlpha != nullptr)
            screenGlows (r + from, g + from, b + from, c0, c0 + width, c0 + 2 * width, k, cameraAlpha + from, leak.clear, n);
        else
            screenGlows (r + from, g + from, b + from, c0, c0 + width, c0 + 2 * width, k, nullptr, 0.0f, n);
    }
    return any;
}

AmbientFrame::Span AmbientFrame::spectrumRow (int y, float* r, float* g, float* b, int from, int to) const noexcept
{
    const auto& s = spectrum;
    const float py = (float) y + 0.5f, gd = s.glowDistance;
    if (! (py >= s.y - gd && py <= s.y + s.h + gd))
        return {};
    // The first pixel whose centre lies within the halo's reach: with s.x = 100 and a reach of 10
    // it is column 90, centre 90.5. The end below is exclusive, hence its + 1.
    const int xa = clampIndex (std::ceil (s.x - gd - 0.5f), from, to);
    const int xb = clampIndex (std::floor (s.x + s.w + gd - 0.5f) + 1.0f, from, to);
    const int nb = s.bars;
    // Indices past either end repeat the end level, so more than 48 bars repeat the last one, and
    // the line may ask for i = -1 or i + 1 past the end.
    auto band = [&] (int i) { return s.levels[std::clamp (i, 0, 47)]; };
    const float bottom = s.y + s.h, middle = s.y + s.h / 2.0f;
    for (int x = xa; x < xb; ++x)
    {
        const float px = (float) x + 0.5f;
        if (! (px >= s.x - gd && px <= s.x + s.w + gd))
            continue;
        const float u = (px - s.x) / s.w;
        float fill = 0.0f, halo = 0.0f, t = u;
        if (s.style == 0)
        {
            const float bw = s.w / (float) nb;
            // The limits lie two slots outside, so far from the bars the loop below has nothing to
            // visit and both distances stay infinite.
            const int under = clampIndex (std::floor ((px - s.x) / bw), -2, nb + 1);
            // A bar fills 72 % of its slot, with corners of at most 3 pixels.
            const float hx = 0.36f * bw, rad = std::min (0.36f * bw, 3.0f);
            // The fill and the halo fall as the distance grows: the nearest bar gives the
            // largest fill, the nearest bar outside which the pixel lies the largest halo.
            float nearest = INFINITY, nearestOutside = INFINITY;
            for (int i = std::max (under - 1, 0); i <= std::min (under + 1, nb - 1); ++i)
            {
                // At least 2 pixels high, so a silent band still shows a stub.
                const float bh = std::max (band (i) * s.h, 2.0f);
                const float cx = s.x + ((float) i + 0.5f) * bw;
                // Mirrored bars grow both ways from the middle; the others keep their foot on the
                // bottom edge.
                const float cy = s.mirror ? middle : bottom - bh / 2.0f;
                const float d = roundedBox (px - cx, py - cy, hx, bh / 2.0f, rad);
                nearest = std::min (nearest, d);
                if (d > 0.0f)
                    nearestOutside = std::min (nearestOutside, d);
            }
            if (nearest < INFINITY)
                fill = 1.0f - smoothstep (-0.5f, 0.5f, nearest);
            if (nearestOutside < INFINITY)
                halo = std::exp (-nearestOutside / gd);
        }
        else if (s.style == 1)
        {
            if (u >= 0.0f && u <= 1.0f)
            {
                // The half step puts whole numbers on the slot centres: with 48 bars, u = 0.5
                // gives 23.5, halfway between bands 23 and 24.
                const float xx = u * (float) nb - 0.5f;
                const float fl = std::floor (xx);
                const int i = clampIndex (fl, -1, nb);
                const float f = xx - fl;
                const float level = band (i) + (band (i + 1) - band (i)) * (f * f * (3.0f - 2.0f * f));
                const float th = 1.5f + 0.02f * s.h;
                float dy;
                if (s.mirror)
                {
                    const float hh = std::max (level * s.h / 2.0f, 1.0f);
                    const float off = std::abs (py - middle);
                    dy = std::abs (off - hh);
                    fill = off <= hh ? 0.3f : 0.0f;
                }
                else
                {
                    const float line = bottom - std::max (level * s.h, 1.0f);
                    dy = std::abs (py - line);
                    // The area fades from 0.4 just under the line to 0.1 at the bottom edge.
                    if (py >= line && py <= bottom)
                        fill = 0.3f * (1.0f - (py - line) / std::max (bottom - line, 1.0f)) + 0.1f;
                }
                // The larger of area and stroke is kept, so the line does not add to the fill
                // beneath it.
                fill = std::max (fill, 1.0f - smoothstep (th - 0.5f, th + 0.5f, dy));
                halo = std::exp (-std::max (dy - th, 0.0f) / gd);
            }
        }
        else
        {
            const float m = std::min (s.w, s.h);
            // The longest spoke is 0.18 m, so it ends at 0.5 m, the edge of the shorter side: for
            // m = 200 that is 64 + 36 = 100 pixels.
            const float r0 = 0.32f * m;
            const float ox = px - (s.x + s.w / 2.0f), oy = py - middle;
            const float rr = std::sqrt (ox * ox + oy * oy);
            // The angle is 0 at the top and 1 at the bottom. The absolute value mirrors it, so
            // every band appears on the left and on the right.
            const float ap = std::abs (std::atan2 (ox, -oy) / pi);
            const float fa = ap * (float) nb;
            const float fl = std::floor (fa);
            const int i = clampIndex (fl, 0, nb);
            const float length = std::max (band (i) * 0.18f * m, 1.5f);
            // The angle from the spoke's middle times the radius gives a distance in pixels,
            // comparable with the half width below.
            const float across = std::abs ((fa - fl) - 0.5f) * pi / (float) nb * rr;
            const float half = pi * r0 / (float) nb * 0.35f;
            const float d = std::max (across - half, std::max (r0 - rr, rr - (r0 + length)));
            fill = 1.0f - smoothstep (-0.5f, 0.5f, d);
            // A ring line about 2 pixels wide runs just inside the spokes at 0.7 strength, so the
            // circle shows even in silence.
            fill = std::max (fill, 0.7f * (1.0f - smoothstep (-0.5f, 0.5f, std::abs (rr - r0 + 2.0f) - 1.0f)));
            halo = std::exp (-std::max (d, 0.0f) / gd);
            t = ap;
        }
        const float tc = clamp01 (t), fc = clamp01 (fill);
        const float cr = s.from[0] + (s.to[0] - s.from[0]) * tc;
        const float cg = s.from[1] + (s.to[1] - s.from[1]) * tc;
        const float cb = s.from[2] + (s.to[2] - s.from[2]) * tc;
        const float cover = fc * s.opacity;
        // The halo is reduced by the fill, so a fully covered pixel gets no extra light. It adds
        // without covering, and passColumns clamps the sum.
        const float light = halo * s.glow * 0.45f * s.opacity * (1.0f - fc);
        r[x] += (cr - r[x]) * cover + cr * light;
        g[x] += (cg - g[x]) * cover + cg * light;
        b[x] += (cb - b[x]) * cover + cb * light;
    }
    // The span covers the columns visited, whether or not they changed, so that the caller clamps
    // them.
    return { xa, xb };
}
}
