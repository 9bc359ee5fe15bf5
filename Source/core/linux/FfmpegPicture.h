#pragma once
// Pictures decoded with FFmpeg's image decoders: BMP (JUCE reads it only on macOS), WebP
// and TIFF (JUCE never reads them) and GIF, whose first frame is the picture. JUCE's GIF
// reader reads past its buffer when a file ends early; FFmpeg's stops at the end of its
// input and allocates nothing larger than `max_pixels`.
#include <juce_graphics/juce_graphics.h>

namespace ffmpegpicture
{
enum class Kind { none, bmp, webp, tiff, gif };

// The kind the bytes start like: "BM"; "RIFF" with "WEBP"; "II*\0" or "MM\0*"; "GIF87a"
// or "GIF89a".
Kind kindOf (const void* data, size_t size);

// The picture as a premultiplied ARGB image; a null image when the bytes are no picture
// of that kind FFmpeg can read, or the picture is larger than `maxPixels`.
juce::Image decode (const void* data, size_t size, Kind kind, juce::int64 maxPixels);
}
