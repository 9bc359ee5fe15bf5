#pragma once
// Small frames and scenes of the CPU compositor's tests: a flat or patterned BGRA camera
// picture, a pixel of a composed frame, a frame's bytes, a landscape scene without the
// automatic colour.
#include "camera/Scene.h"
#include "camera/linux/PixelBuffer.h"
#include <array>
#include <vector>

namespace cputest
{
inline zvcam::FrameRef flatFrame (int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    auto buffer = std::make_shared<zvcam::PixelBuffer> (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = buffer->row (y) + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return zvcam::adoptPixelBuffer (buffer);
}

inline zvcam::FrameRef patternFrame (int w, int h, int seed)
{
    auto buffer = std::make_shared<zvcam::PixelBuffer> (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = buffer->row (y) + x * 4;
            p[0] = (uint8_t) (x * 3 + seed), p[1] = (uint8_t) (y * 5), p[2] = (uint8_t) ((x ^ y) + seed), p[3] = 255;
        }
    return zvcam::adoptPixelBuffer (buffer);
}

// Red, green, blue of a pixel.
inline std::array<int, 3> pixelAt (const zvcam::FrameRef& frame, int x, int y)
{
    const auto* b = zvcam::bgraOf (frame);
    const uint8_t* p = b->row (y) + x * 4;
    return { p[2], p[1], p[0] };
}

// The frame's pixels, row after row, without the rows' padding.
inline std::vector<uint8_t> bytesOf (const zvcam::FrameRef& frame)
{
    const auto* b = zvcam::bgraOf (frame);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < b->height; ++y)
        bytes.insert (bytes.end(), b->row (y), b->row (y) + b->width * 4);
    return bytes;
}

inline zvcam::Scene landscape()
{
    zvcam::Scene s;
    s.output.orientation = zvcam::Orientation::landscape;
    s.camera.color.automatic = false;
    return s;
}
}
