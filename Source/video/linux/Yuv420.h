#pragma once
// The music video's pictures as the H.264 encoder takes them: BGRA (alpha ignored, as
// the pictures are opaque) to planar 4:2:0 with the BT.709 coefficients the stream is
// tagged with, full-range input to studio-range output (Y 16..235, Cb and Cr 16..240),
// each chroma sample the mean of its 2 × 2 pixels. A plain loop the compiler vectorises
// (Yuv420.cpp is built without errno and traps for that), on the calling thread.
#include <cstdint>

namespace mp4::ffmpeg
{
// Converts `height` rows of `width` pixels (both even); the planes' rows are `yStride`,
// `uStride` and `vStride` bytes apart.
void toYuv420 (const uint8_t* bgra, int32_t bgraStride, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
               uint8_t* v, int vStride);
}
