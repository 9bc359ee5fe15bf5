#pragma once
// The per-pixel drawing of the CPU compositor: the records one frame is drawn from, made
// from the scene, and the kernels that draw a band of rows from them. The records are
// plain values, so a test can draw the same frame with its own slow arithmetic.
#include "camera/GpuTypes.h"
#include "camera/Scene.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zvcam::ambientkernels { class AmbientFrame; }

namespace zvcam::cpukernels
{
// A read-only picture: 4 channels B, G, R, A (premultiplied where it has alpha) or one
// channel, rows `stride` bytes apart. Sampled like a GPU texture: texel centres at
// (i + 0.5) / size, bilinear, clamped to the edge.
struct Plane
{
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    size_t stride = 0;
    int channels = 4;

    bool valid() const noexcept { return data != nullptr && width > 0 && height > 0; }
};

// A picture with its smaller levels, each a 2 x 2 box average of the one before; level 0
// is the picture itself. Sampled trilinearly between levels.
struct MipPlanes
{
    static constexpr int maxLevels = 14;
    Plane level[maxLevels];
    int count = 0;
};

// The parameters of one composed frame.
struct Params
{
    Float4 out;      // W, H, pictures, seconds
    Float4 cam;      // offset x, y, scale (>= 0.05), mirror
    Float4 camRot;   // cos, sin of minus the camera rotation
    Float4 cover;    // output to camera: scale xy, offset zw
    Float4 bg;       // output to background: scale xy, offset zw
    Float4 bg2;      // offset xy, zoom (>= 1), blur level
    Float4 flags;    // background bound, drawn mask used, key on, darkening
    Float4 key;      // key chroma (blue and red difference), similarity, smoothness
    Float4 key2;     // spill, key's dominant channel, camera present
    Float4 gains;    // automatic colour gains
    Float4 adjust;   // exposure, temperature, saturation, contrast
    Float4 person;   // x: 0 no person mask, 1 person mask alone, 2 with the drawn mask
};

// The camera colour of a frame worked out once from its parameters: the green-screen key
// with its spill, the gains, exposure, temperature, saturation and contrast.
struct CameraLook
{
    explicit CameraLook (const Params& p) noexcept;

    // A raw camera colour (0 .. 1) becomes the drawn one, clamped; the camera's alpha is
    // multiplied by the key's.
    void apply (float& r, float& g, float& b, float& alpha) const noexcept
    {
        if (key)
        {
            const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const float du = (b - y) / 1.8556f - keyU, dv = (r - y) / 1.5748f - keyV;
            const float t = clampUnit ((std::sqrt (du * du + dv * dv) - similarity) / (similarityTop - similarity));
            alpha *= t * t * (3.0f - 2.0f * t);
            float* chan[3] = { &r, &g, &b };
            const float other = std::max (*chan[(spillChannel + 1) % 3], *chan[(spillChannel + 2) % 3]);
            float& k = *chan[spillChannel];
            k = k + (std::min (k, other) - k) * spill;
        }
        r *= gainR;
        g *= gainG;
        b *= gainB;
        const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        r = clampUnit ((l + (r - l) * saturation - 0.5f) * contrast + 0.5f);
        g = clampUnit ((l + (g - l) * saturation - 0.5f) * contrast + 0.5f);
        b = clampUnit ((l + (b - l) * saturation - 0.5f) * contrast + 0.5f);
    }

    static float clampUnit (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }   // NaN gives 0

    bool key = false;
    float keyU = 0.0f, keyV = 0.0f, similarity = 0.0f, similarityTop = 0.001f, spill = 0.0f;
    int spillChannel = 1;
    float gainR = 1.0f, gainG = 1.0f, gainB = 1.0f;   // gains x exposure x temperature
    float saturation = 1.0f, contrast = 1.0f;
};

// A picture layer: a = centre x, y and half width, height in pixels; b = cos, sin of its
// angle, opacity, 1 when drawn under the camera.
struct Sticker
{
    Float4 a, b;
};

constexpr int maxPictures = 15;

// Everything one frame is drawn from.
struct Inputs
{
    Plane camera;                      // empty: no camera
    MipPlanes background;              // count 0: none
    Plane mask;                        // the drawn mask, one channel; empty counts as 255
    Plane person;                      // the refined person mask, one channel
    const Sticker* stickers = nullptr;
    const Plane* pictures = nullptr;   // one per sticker
    int pictureCount = 0;
    const ambientkernels::AmbientFrame* ambient = nullptr;   // null: no ambient effects
};

// Chroma of a colour: blue and red difference.
Float4 chromaOf (float r, float g, float b) noexcept;

// The camera's cover crop for an output of aspect a and a picture of aspect c.
Float4 coverFor (double pictureAspect, double outputAspect) noexcept;

// The frame's parameters from the scene. Camera and background sizes 0: none.
struct FrameFacts
{
    int width = 0, height = 0;    // render size
    double seconds = 0.0;
    int cameraWidth = 0, cameraHeight = 0;
    int backgroundWidth = 0, backgroundHeight = 0;
    float backgroundLevel = 0.0f;
    float gains[3] { 1.0f, 1.0f, 1.0f };
    bool personUsed = false;
    int pictures = 0;
};
Params makeParams (const Scene& scene, const FrameFacts& facts) noexcept;

// A picture layer's record: the layer's index in the list, its picture size and the
// render size.
Sticker makeSticker (const ForegroundItem& item, int index, int pictureWidth, int pictureHeight,
                     int width, int height, double seconds) noexcept;

// Draws rows y0 .. y1 - 1 of the composed picture into BGRA rows. `scratch` holds at
// least 4 x width floats of the caller's. With ambient effects, their particle layers
// must already be drawn for these rows.
void compositeRows (const Params& p, const Inputs& in, uint8_t* out, size_t outStride, int y0, int y1, float* scratch) noexcept;

// A row of colours (0 .. 1; clamped here, NaN gives 0) written as opaque BGRA bytes:
// whole pixels stored straight into the row (which overlaps none of the colours), a
// plain loop the compiler vectorises.
inline void storeRow (const float* __restrict r, const float* __restrict g, const float* __restrict b, int width,
                      uint8_t* __restrict out) noexcept
{
    const auto byteOf = [] (float v) { return (uint32_t) (int32_t) (CameraLook::clampUnit (v) * 255.0f + 0.5f); };
    for (int i = 0; i < width; ++i)
    {
        const uint32_t pixel = byteOf (b[i]) | (byteOf (g[i]) << 8) | (byteOf (r[i]) << 16) | 0xff000000u;
        std::memcpy (out + (size_t) i * 4, &pixel, sizeof (pixel));
    }
}

// The camera's drawn colour and alpha at camera coordinate (u, v), as the composite draws
// it: the drawn mask, the person mask, the key and the colour; alpha 0 without a camera.
float cameraPixel (const Params& p, const CameraLook& look, const Inputs& in, float u, float v, float rgb[3]) noexcept;
// The same at n points of their own (u[i], v[i]), each getting cameraPixel's values: the
// texels of a whole run fetched as the composite fetches them (gathers where the processor
// has them), the masks, the key and the colour as loops over the run.
void cameraPixels (const Params& p, const CameraLook& look, const Inputs& in, const float* u, const float* v, int n,
                   float* r, float* g, float* b, float* alpha) noexcept;

// The pictures under (behind) or over the camera drawn over row py of colours.
void pictureRow (const Inputs& in, int width, float py, bool behind, float* r, float* g, float* b) noexcept;

// A sample of a picture (B, G, R, A or one channel) as red, green, blue, alpha; of a
// picture with its smaller levels at a level, trilinear.
Float4 sampleBilinear (const Plane& picture, float u, float v) noexcept;
Float4 sampleLevels (const MipPlanes& picture, float u, float v, float level) noexcept;
// The colours of sampleLevels at n points of their own (u[i], v[i]), at one level for all:
// the same values, the texels of a run fetched at once.
void sampleLevelsAt (const MipPlanes& picture, const float* u, const float* v, int n, float level, float* r, float* g, float* b) noexcept;

// Stretches the source over rows y0 .. y1 - 1 of a BGRA destination of width x height.
void upscaleRows (const Plane& source, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept;

// The low-resolution person mask brought to the destination size, following the camera's
// edges (joint bilateral, 5 x 5 taps of the mask's own texel size), rows y0 .. y1 - 1. A
// mask wider than the destination is first resampled to its size (as resampleMaskRows
// does), the rows each call reads by that call, and refined as a mask of that size.
void refinePersonRows (const Plane& lowMask, const Plane& camera, uint8_t* out, size_t outStride,
                       int width, int height, int y0, int y1) noexcept;

// A one-channel mask resampled bilinearly to width x height, rows y0 .. y1 - 1.
void resampleMaskRows (const Plane& mask, uint8_t* out, size_t outStride, int width, int height, int y0, int y1) noexcept;

// The next mip level: a 2 x 2 box average (the last row or column alone where odd).
void halveInto (const Plane& source, uint8_t* out, size_t outStride, int width, int height) noexcept;
// Rows y0 .. y1 - 1 of it.
void halveRows (const Plane& source, uint8_t* out, size_t outStride, int width, int y0, int y1) noexcept;

// For tests: whether the texel fetches may use the processor's gathers (they give the
// same bytes as the plain loops). Returns whether the processor has them.
bool allowGathers (bool allowed) noexcept;

// The plain mean of the 8-bit channels, as red, green and blue 0 .. 1; false for none.
bool average (const Plane& picture, float rgb[3]) noexcept;
}
