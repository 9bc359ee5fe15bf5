#pragma once
// HEIF pictures (the HEIC photographs of phones), decoded with libheif: FFmpeg 5.1 has no
// HEIF reader.
#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <functional>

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

// The most pieces (grid tiles) a picture may be put together from: a phone's 48-megapixel
// photograph is under 200 tiles of 512 x 512. Each is decoded on its own, so a grid of
// thousands of tiny ones takes minutes.
inline constexpr int maxPieces = 512;

// How many pieces the file could have the decoder decode: the larger of its item entries
// and its grids' references to their tiles (each counted, the same tile named twice too),
// in every item box anywhere in the file.
int piecesOf (const void* data, size_t size);

// Given the decoded picture as premultiplied ARGB rows (B, G, R, A in memory) `stride`
// bytes apart; what it gives is what decodePixels gives.
using PixelsUser = std::function<bool (int width, int height, const uint8_t* rows, int stride)>;

// Decodes the primary picture, turned as the file says, and hands it to `use`; false when
// libheif cannot read it, it is larger than `maxPixels`, or codedSizesFit or the count of
// pieces refuses it (checked before anything is decoded).
bool decodePixels (const void* data, size_t size, juce::int64 maxPixels, const PixelsUser& use);

// The same picture as an image, in this process; a null image when decodePixels fails.
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels);
}
