#pragma once
// HEIF pictures (the HEIC photographs of phones), decoded with libheif: FFmpeg 5.1 has no
// HEIF reader.
#include <juce_graphics/juce_graphics.h>

namespace heifpicture
{
// True when the bytes start like a HEIF file: an "ftyp" box whose major brand is one of
// HEIF's ("heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1").
bool looksLikeHeif (const void* data, size_t size);

// The primary picture, turned as the file says, as a premultiplied ARGB image; a null
// image when libheif cannot read it or it is larger than `maxPixels`.
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels);
}
