#include "video/linux/Yuv420.h"
#include "dsp/SimdClones.h"

namespace mp4::ffmpeg
{
namespace
{
// BT.709: Y' = 0.2126 R + 0.7152 G + 0.0722 B; studio range scales Y' by 219 / 255 and
// the colour differences by 224 / 255, around 16 and 128.
constexpr float kr = 0.2126f, kb = 0.0722f, kg = 1.0f - kr - kb;
constexpr float ys = 219.0f / 255.0f, cs = 224.0f / 255.0f;
constexpr float yr = ys * kr, yg = ys * kg, yb = ys * kb;
constexpr float ur = -cs * kr / (2.0f * (1.0f - kb)), ug = -cs * kg / (2.0f * (1.0f - kb)), ub = cs * 0.5f;
constexpr float vr = cs * 0.5f, vg = -cs * kg / (2.0f * (1.0f - kr)), vb = -cs * kb / (2.0f * (1.0f - kr));

// Every value lands inside the studio range (Y 16..235, Cb and Cr 16..240) by the
// coefficients alone: no clamp is needed, and the rounding is a truncation of v + 0.5.
ZORVA_SIMD_CLONES void lumaRow (const uint32_t* pixels, int n, uint8_t* y)
{
    for (int i = 0; i < n; ++i)
    {
        const uint32_t p = pixels[i];
        y[i] = (uint8_t) (16.5f + yr * (float) ((p >> 16) & 0xff) + yg * (float) ((p >> 8) & 0xff) + yb * (float) (p & 0xff));
    }
}

// Cb and Cr of each 2 x 2 block of two rows, from the block's mean colour.
ZORVA_SIMD_CLONES void chromaRow (const uint32_t* top, const uint32_t* bottom, int pairs, uint8_t* u, uint8_t* v)
{
    for (int i = 0; i < pairs; ++i)
    {
        const uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i], d = bottom[2 * i + 1];
        const auto sum = [&] (int shift)
        {
            return (float) (((a >> shift) & 0xff) + ((b >> shift) & 0xff) + ((c >> shift) & 0xff) + ((d >> shift) & 0xff)) * 0.25f;
        };
        const float r = sum (16), g = sum (8), bl = sum (0);
        u[i] = (uint8_t) (128.5f + ur * r + ug * g + ub * bl);
        v[i] = (uint8_t) (128.5f + vr * r + vg * g + vb * bl);
    }
}
}

void toYuv420 (const uint8_t* bgra, int32_t bgraStride, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
               uint8_t* v, int vStride)
{
    for (int row = 0; row + 1 < height; row += 2)
    {
        const auto* top = reinterpret_cast<const uint32_t*> (bgra + (intptr_t) row * bgraStride);
        const auto* bottom = reinterpret_cast<const uint32_t*> (bgra + (intptr_t) (row + 1) * bgraStride);
        lumaRow (top, width, y + (intptr_t) row * yStride);
        lumaRow (bottom, width, y + (intptr_t) (row + 1) * yStride);
        chromaRow (top, bottom, width / 2, u + (intptr_t) (row / 2) * uStride, v + (intptr_t) (row / 2) * vStride);
    }
}
}
