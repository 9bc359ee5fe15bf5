#pragma once
// Pictures that JUCE cannot decode on Linux (BMP, which JUCE reads only on macOS),
// decoded with FFmpeg's image decoder.
#include <juce_graphics/juce_graphics.h>

namespace video::ffmpegpicture
{
// True when the bytes start like a BMP file ("BM").
bool looksLikeBmp (const void* data, size_t size);

// The picture as an ARGB image; a null image when the bytes are no BMP FFmpeg can read,
// or the picture is larger than `maxPixels`.
juce::Image decodeBmp (const void* data, size_t size, juce::int64 maxPixels);
}
