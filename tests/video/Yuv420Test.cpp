// The BGRA to 4:2:0 conversion of the music video: flat colours land on their BT.709
// studio-range values, and a picture with detail comes out as libswscale's BT.709
// conversion (bilinear, accurate rounding) does, to within its rounding and the place it
// takes a chroma sample from.
#include <gtest/gtest.h>
#include "video/linux/Yuv420.h"

// The FFmpeg headers declare plain C functions and carry no C++ linkage guard, so without this
// block the calls below would be name-mangled and fail to link.
extern "C"
{
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <vector>

namespace
{
// One 4:2:0 picture with tightly packed planes: luma rows are width bytes apart, chroma rows width
// / 2. Both dimensions must be even, or w * h / 4 no longer matches the chroma rows.
struct Planes
{
    int width, height;
    std::vector<uint8_t> y, u, v;
    Planes (int w, int h) : width (w), height (h), y ((size_t) (w * h)), u ((size_t) (w * h / 4)), v ((size_t) (w * h / 4)) {}
};

Planes converted (const std::vector<uint32_t>& bgra, int w, int h)
{
    Planes p (w, h);
    mp4::ffmpeg::toYuv420 (reinterpret_cast<const uint8_t*> (bgra.data()), w * 4, w, h, p.y.data(), w, p.u.data(), w / 2, p.v.data(), w / 2);
    return p;
}
}

TEST (Yuv420, FlatColoursLandOnTheirStudioRangeValues)
{
    // Worked for red, where R = 1 and Y' = 0.2126: Y = 16 + 46.6, rounded to 63; Cb = 128 - 25.7,
    // rounded to 102; Cr = 128 + 112 = 240.
    struct Case
    {
        const char* what;
        uint32_t bgra;
        int y, u, v;
    };
    // Y = 16 + 219 Y', Cb = 128 + 224 (B - Y') / 1.8556, Cr = 128 + 224 (R - Y') / 1.5748.
    const Case cases[] = { { "black", 0xff000000, 16, 128, 128 },   { "white", 0xffffffff, 235, 128, 128 },
                           { "red", 0xffff0000, 63, 102, 240 },     { "green", 0xff00ff00, 173, 42, 26 },
                           { "blue", 0xff0000ff, 32, 240, 118 },    { "amber", 0xffffb000, 171, 43, 170 },
                           { "grey, alpha ignored", 0x00808080, 126, 128, 128 } };
    constexpr int w = 8, h = 4;
    for (const auto& c : cases)
    {
        // A flat picture gives the same chroma wherever the samples are taken, so the tolerance of
        // 0 below tests the colour arithmetic alone.
        const auto p = converted (std::vector<uint32_t> ((size_t) (w * h), c.bgra), w, h);
        for (const auto value : p.y)
            EXPECT_NEAR (value, c.y, 0) << c.what;
        for (size_t k = 0; k < p.u.size(); ++k)
        {
            EXPECT_NEAR (p.u[k], c.u, 0) << c.what;
            EXPECT_NEAR (p.v[k], c.v, 0) << c.what;
        }
    }
}

TEST (Yuv420, DetailComesOutAsLibswscalesConversion)
{
    constexpr int w = 96, h = 64;
    std::vector<uint32_t> bgra ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Each channel stays within a byte, so the packing below cannot spill into a
            // neighbour: r runs from 0 to 255, g up to 4 * 63 = 252, and b from 255 down to 65.
            const auto r = (uint32_t) (127.5 + 127.5 * std::sin (0.11 * x + 0.05 * y));
            const auto g = (uint32_t) (4 * y);
            const auto b = (uint32_t) (255 - 2 * x);
            bgra[(size_t) (y * w + x)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    const auto own = converted (bgra, w, h);

    Planes theirs (w, h);
    auto* scaler = sws_getContext (w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    ASSERT_NE (scaler, nullptr);
    const int* bt709 = sws_getCoefficients (SWS_CS_ITU709);
    // Sets BT.709 in place of the scaler's BT.601 default, with full-range input (1) and
    // studio-range output (0). Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave
    // contrast and saturation unchanged.
    sws_setColorspaceDetails (scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* in[4] { reinterpret_cast<const uint8_t*> (bgra.data()), nullptr, nullptr, nullptr };
    const int inStride[4] { w * 4, 0, 0, 0 };
    uint8_t* out[4] { theirs.y.data(), theirs.u.data(), theirs.v.data(), nullptr };
    const int outStride[4] { w, w / 2, w / 2, 0 };
    sws_scale (scaler, in, inStride, 0, h, out, outStride);
    sws_freeContext (scaler);

    // Returns the largest difference of a single sample, not an average, so one bad pixel is
    // enough to fail. Both vectors must have the same length.
    const auto worst = [] (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int most = 0;
        for (size_t k = 0; k < a.size(); ++k)
            most = std::max (most, std::abs ((int) a[k] - (int) b[k]));
        return most;
    };
    EXPECT_LE (worst (own.y, theirs.y), 1);
    EXPECT_LE (worst (own.u, theirs.u), 3);
    EXPECT_LE (worst (own.v, theirs.v), 3);
}
