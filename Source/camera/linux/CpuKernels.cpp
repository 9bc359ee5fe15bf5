#include "camera/linux/CpuKernels.h"
#include "dsp/SimdClones.h"
#include <algorithm>
#include <cmath>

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

// The pictures of one kind (under or over the camera) over a row of colours.
void drawStickers (const Inputs& in, int width, float py, bool behind, float* rr, float* gg, float* bb) noexcept
{
    for (int i = 0; i < in.pictureCount; ++i)
    {
        const auto& s = in.stickers[i];
        const auto& pic = in.pictures[i];
        if ((s.b.w > 0.5f) != behind || ! pic.valid())
            continue;
        const float cx = s.a.x, cy = s.a.y, hw = s.a.z, hh = s.a.w, cs = s.b.x, sn = s.b.y, op = s.b.z;
        if (! (hw > 0.0f && hh > 0.0f && hw < 1.0e6f && hh < 1.0e6f) || ! std::isfinite (cx) || ! std::isfinite (cy))
            continue;
        const float ex = std::abs (cs) * hw + std::abs (sn) * hh;
        const float ey = std::abs (sn) * hw + std::abs (cs) * hh;
        const float dy = py - cy;
        if (! (std::abs (dy) <= ey + 1.0f))
            continue;
        const int xa = (int) std::max (0.0f, std::floor (cx - ex - 1.0f));
        const float xbF = std::ceil (cx + ex + 1.0f);
        const int xb = xbF < (float) width ? (int) xbF : width;
        for (int x = xa; x < xb; ++x)
        {
            const float dx = (float) x + 0.5f - cx;
            const float tx = (dx * cs - dy * sn) / (2.0f * hw) + 0.5f;
            const float ty = (dx * sn + dy * cs) / (2.0f * hh) + 0.5f;
            if (! (tx >= 0.0f && tx <= 1.0f && ty >= 0.0f && ty <= 1.0f))
                continue;
            const auto c = sample4 (pic, tx, ty);
            const float k = 1.0f - c.a * op;
            rr[x] = rr[x] * k + c.r * op;
            gg[x] = gg[x] * k + c.g * op;
            bb[x] = bb[x] * k + c.b * op;
        }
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

void pictureRow (const Inputs& in, int width, float py, bool behind, float* r, float* g, float* b) noexcept
{
    drawStickers (in, width, py, behind, r, g, b);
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
void compositeRows (const Params& p, const Inputs& in, uint8_t* out, size_t outStride, int y0, int y1, float* scratch) noexcept
{
    const int W = (int) p.out.x;
    const float fw = p.out.x, fh = p.out.y;
    float* rr = scratch;
    float* gg = scratch + W;
    float* bb = scratch + 2 * W;
    const bool hasBg = p.flags.x > 0.5f && in.background.count > 0;
    const float dimK = 1.0f - p.flags.w;
    const bool hasCamera = p.key2.z > 0.5f && in.camera.valid();
    const bool useMask = p.flags.y > 0.5f && in.mask.valid();
    const float personMode = in.person.valid() ? p.person.x : 0.0f;
    const CameraLook look (p);

    // Camera coordinates along a row are affine in x: start and step.
    const float cs = p.camRot.x, sn = p.camRot.y, z = p.cam.z;
    const float cdx = cs / (fw * z) * p.cover.x * (p.cam.w > 0.5f ? -1.0f : 1.0f);
    const float cdy = sn / (fh * z) * p.cover.y;
    const float bgScaleX = p.bg.x / (p.bg2.z * fw);

    for (int y = y0; y < y1; ++y)
    {
        const float py = (float) y + 0.5f;
        const float v = py / fh;
        // Base: the background or the plain dark colour, darkened.
        if (hasBg)
        {
            const float bv = ((v - 0.5f - p.bg2.y) / p.bg2.z + 0.5f) * p.bg.y + p.bg.w;
            const float bu0 = ((0.0f - 0.5f - p.bg2.x) / p.bg2.z + 0.5f) * p.bg.x + p.bg.z;
            // The level (or the two levels) and their rows, once per output row.
            const auto& m = in.background;
            float level = p.bg2.w > 0.0f ? p.bg2.w : 0.0f;
            level = std::min (level, (float) (m.count - 1));
            const int l0 = (int) level;
            const float lf = level - (float) l0;
            const bool two = lf > 0.0f && l0 + 1 < m.count;
            const auto rows0 = rowsFor (m.level[l0], bv);
            const auto rows1 = rowsFor (m.level[two ? l0 + 1 : l0], bv);
            for (int x = 0; x < W; ++x)
            {
                const float bu = bu0 + ((float) x + 0.5f) * bgScaleX;
                auto c = sampleAt (rows0, columnsFor (m.level[l0], bu));
                if (two)
                {
                    const auto d = sampleAt (rows1, columnsFor (m.level[l0 + 1], bu));
                    c = { c.r + (d.r - c.r) * lf, c.g + (d.g - c.g) * lf, c.b + (d.b - c.b) * lf, c.a + (d.a - c.a) * lf };
                }
                rr[x] = c.r * dimK;
                gg[x] = c.g * dimK;
                bb[x] = c.b * dimK;
            }
        }
        else
        {
            std::fill (rr, rr + W, 0.04f * dimK);
            std::fill (gg, gg + W, 0.055f * dimK);
            std::fill (bb, bb + W, 0.086f * dimK);
        }
        drawStickers (in, W, py, true, rr, gg, bb);

        if (hasCamera)
        {
            const float q1 = (v - 0.5f - p.cam.y) * fh;
            const float q0 = (0.0f - 0.5f - p.cam.x) * fw;   // at px = 0
            const float r0 = q0 * cs - q1 * sn, r1 = q0 * sn + q1 * cs;
            float u0 = (r0 / fw / z + 0.5f) * p.cover.x + p.cover.z;
            const float v0 = (r1 / fh / z + 0.5f) * p.cover.y + p.cover.w;
            if (p.cam.w > 0.5f)
                u0 = 1.0f - u0;
            // Without a turn the camera row is one row of the picture: its rows are found once.
            const bool level = cdy == 0.0f;
            RowPair camRows {}, maskRows {}, personRows {};
            if (level)
            {
                camRows = rowsFor (in.camera, v0);
                if (useMask)
                    maskRows = rowsFor (in.mask, v0);
                if (personMode > 0.5f)
                    personRows = rowsFor (in.person, v0);
            }
            for (int x = 0; x < W; ++x)
            {
                const float px = (float) x + 0.5f;
                const float cu = u0 + px * cdx, cv = v0 + px * cdy;
                if (! (cu >= 0.0f && cu <= 1.0f && cv >= 0.0f && cv <= 1.0f))
                    continue;
                Rgba raw;
                float a = 1.0f, pm = 0.0f;
                if (level)
                {
                    raw = sampleAt (camRows, columnsFor (in.camera, cu));
                    if (useMask)
                        a = sampleAt1 (maskRows, columnsFor (in.mask, cu));
                    if (personMode > 0.5f)
                        pm = sampleAt1 (personRows, columnsFor (in.person, cu));
                }
                else
                {
                    raw = sample4 (in.camera, cu, cv);
                    if (useMask)
                        a = sample1 (in.mask, cu, cv);
                    if (personMode > 0.5f)
                        pm = sample1 (in.person, cu, cv);
                }
                if (personMode > 0.5f)
                    a = personMode > 1.5f ? std::max (a, pm) : pm;
                float r = raw.r, g = raw.g, b = raw.b;
                look.apply (r, g, b, a);
                rr[x] += (r - rr[x]) * a;
                gg[x] += (g - gg[x]) * a;
                bb[x] += (b - bb[x]) * a;
            }
        }
        drawStickers (in, W, py, false, rr, gg, bb);

        storeRow (rr, gg, bb, W, out + (size_t) y * outStride);
    }
}

ZORVA_SIMD_CLONES
void upscaleRows (const Plane& source, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (! source.valid())
        return;
    // The source columns and weights of every output column, in fixed point of 1/1024:
    // the same for every row of the band.
    constexpr int maxWidth = 4096;
    int col0[maxWidth], col1[maxWidth];
    uint32_t wx[maxWidth];
    const int w = std::min (width, maxWidth);
    for (int x = 0; x < w; ++x)
    {
        const auto c = columnsFor (source, ((float) x + 0.5f) / (float) width);
        col0[x] = c.x0 * 4;
        col1[x] = c.x1 * 4;
        wx[x] = (uint32_t) (c.fx * 1024.0f + 0.5f);
    }
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* o = out + (size_t) y * outStride;
        const auto rows = rowsFor (source, ((float) y + 0.5f) / (float) height);
        const uint32_t wy = (uint32_t) (rows.fy * 1024.0f + 0.5f);
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* a = rows.r0 + col0[x];
            const uint8_t* b = rows.r0 + col1[x];
            const uint8_t* c = rows.r1 + col0[x];
            const uint8_t* d = rows.r1 + col1[x];
            const uint32_t kx = wx[x], jx = 1024 - kx;
            for (int ch = 0; ch < 4; ++ch)
            {
                const uint32_t top = a[ch] * jx + b[ch] * kx;
                const uint32_t bottom = c[ch] * jx + d[ch] * kx;
                o[4 * x + ch] = (uint8_t) ((top * (1024 - wy) + bottom * wy + (1u << 19)) >> 20);
            }
        }
    }
}

void refinePersonRows (const Plane& low, const Plane& camera, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept
{
    if (! low.valid() || ! camera.valid())
        return;
    float spatial[25];
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            spatial[(j + 2) * 5 + i + 2] = std::exp (-(float) (i * i + j * j) / 4.5f);
    const float tx = 1.0f / (float) low.width, ty = 1.0f / (float) low.height;
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* o = out + (size_t) y * outStride;
        const float v = ((float) y + 0.5f) / (float) height;
        for (int x = 0; x < width; ++x)
        {
            const float u = ((float) x + 0.5f) / (float) width;
            const auto c0 = sample4 (camera, u, v);
            float sum = 0.0f, wsum = 0.0f;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                {
                    const float su = u + (float) i * tx, sv = v + (float) j * ty;
                    const auto c = sample4 (camera, su, sv);
                    const float dr = c.r - c0.r, dg = c.g - c0.g, db = c.b - c0.b;
                    const float w = spatial[(j + 2) * 5 + i + 2] * std::exp (-(dr * dr + dg * dg + db * db) * 50.0f);
                    sum += sample1 (low, su, sv) * w;
                    wsum += w;
                }
            o[x] = toByte (sum / std::max (wsum, 0.00001f));
        }
    }
}

void halveInto (const Plane& s, uint8_t* out, size_t outStride, int width, int height) noexcept
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* a = s.data + (size_t) std::min (2 * y, s.height - 1) * s.stride;
        const uint8_t* b = s.data + (size_t) std::min (2 * y + 1, s.height - 1) * s.stride;
        uint8_t* o = out + (size_t) y * outStride;
        for (int x = 0; x < width; ++x)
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
}
