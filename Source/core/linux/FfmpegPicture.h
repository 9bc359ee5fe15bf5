#pragma once
// Pictures that JUCE cannot decode on Linux (BMP, which JUCE reads only on macOS; WebP and
// TIFF, which it never reads), decoded with FFmpeg's image decoders.
#include <juce_graphics/juce_graphics.h>

namespace ffmpegpicture
{
enum class Kind { none, bmp, webp, tiff };

// The kind the bytes start like: "BM"; "RIFF" with "WEBP"; "II*\0" or "MM\0*".
Kind kindOf (const void* data, size_t size);

// The picture as a premultiplied ARGB image; a null image when the bytes are no picture
// of that kind FFmpeg can read, or the picture is larger than `maxPixels`.
juce::Image decode (const void* data, size_t size, Kind kind, juce::int64 maxPixels);
}
