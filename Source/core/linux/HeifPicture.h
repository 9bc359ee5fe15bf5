#pragma once
// HEIF pictures (the HEIC photographs of phones), decoded with libheif: FFmpeg 5.1 has no
// HEIF reader.
#include <juce_graphics/juce_graphics.h>

namespace heifpicture
{
// True when the bytes start like a HEIF file: an "ftyp" box whose major brand is one of
// HEIF's ("heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1").
bool looksLikeHeif (const void* data, size_t size);

// Whether every coded picture the decoder would be given fits: each HEVC item's sequence
// parameter sets (its configuration's and any in its data) state a size within
// `maxPixels` and no larger than the item's ispe beyond the padding to whole coding
// blocks, and each grid or overlay is put together at a size within `maxPixels`. False
// too when the boxes that say so cannot be read, or the file holds an AV1 picture.
bool codedSizesFit (const void* data, size_t size, juce::int64 maxPixels);

// The primary picture, turned as the file says, as a premultiplied ARGB image; a null
// image when libheif cannot read it, it is larger than `maxPixels`, or codedSizesFit
// refuses it (checked before anything is decoded).
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels);
}
