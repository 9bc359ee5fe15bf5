#pragma once
// Damaged and crafted pictures made from small valid ones, for the tests and the fuzz
// target of the picture reader: files cut short, a bit flipped, a PNG chunk's checksum
// broken, an unknown critical chunk, image data cut inside its chunk, packed texts, a JPEG
// of hundreds of empty scans, a HEIC whose coded picture is larger than its container
// says or is hidden from a walk of its boxes, grids of many tiles.
#include <juce_core/juce_core.h>

namespace zorvatest::damaged
{
// The CRC-32 that PNG chunks carry (over a chunk's type and data).
juce::uint32 crc32Of (const juce::uint8* data, size_t size);

// The first `fraction` of the bytes (a download or copy cut short).
juce::MemoryBlock cut (const juce::MemoryBlock& bytes, double fraction);
// The bytes with bit `bit` of byte `at` flipped.
juce::MemoryBlock flipBit (const juce::MemoryBlock& bytes, size_t at, int bit = 0);

// Where the first chunk of a PNG of that type starts (its length field), or -1.
long pngChunk (const juce::MemoryBlock& png, const char* type);
// The PNG with one bit of its first IDAT chunk's data flipped; with `mendChecksum`, the
// chunk's checksum is made to fit again, so only the image data is broken.
juce::MemoryBlock pngFlippedData (const juce::MemoryBlock& png, bool mendChecksum);
// The PNG with its first IDAT chunk's checksum wrong.
juce::MemoryBlock pngBadChecksum (const juce::MemoryBlock& png);
// The PNG with a chunk inserted before its first IDAT, its checksum right.
juce::MemoryBlock pngWithChunk (const juce::MemoryBlock& png, const char* type, const juce::MemoryBlock& data);
// The PNG with `count` compressed text chunks (zTXt) before its image data, each of which
// unpacks to `unpacked` bytes: a few kilobytes in the file, megabytes each to a reader
// that keeps them.
juce::MemoryBlock pngWithTexts (const juce::MemoryBlock& png, int count, size_t unpacked);
// The PNG whose first IDAT chunk keeps only `keep` bytes of its data, with its length
// and checksum mended: the image data ends before the last row.
juce::MemoryBlock pngShortImageData (const juce::MemoryBlock& png, size_t keep);

// A w x h JPEG encoded by TurboJPEG, progressive or baseline, of a smooth gradient.
juce::MemoryBlock turboJpeg (int w, int h, bool progressive);
// A progressive, arithmetic-coded grey JPEG of w x h whose scans hold no data: a DC scan,
// then `scans - 1` AC scans, each a pass over the whole picture for the decoder.
juce::MemoryBlock jpegOfEmptyScans (int w, int h, int scans);

// A HEIC whose single HEVC picture is the one of `heic` (a file libheif wrote), built
// anew with its ispe stating stated x stated and its sequence parameter set stating
// coded x coded. Empty when `heic` is not such a file.
juce::MemoryBlock heicWithSizes (const juce::MemoryBlock& heic, juce::uint32 statedW, juce::uint32 statedH,
                                 juce::uint32 codedW, juce::uint32 codedH);

// The ways a HEIC's boxes can say one thing to a walk of them and another to the decoder:
// two configurations (the one of a coded size of codedW x codedH first or last), or its
// item's entry given twice (as a picture, then as Exif data, or the other way round).
enum class HeicHiding { largeConfigurationFirst, largeConfigurationLast, entryNamedTwice, entryNamedTwiceOtherFirst };
juce::MemoryBlock heicHidingItsCodedSize (const juce::MemoryBlock& heic, HeicHiding how, juce::uint32 codedW, juce::uint32 codedH);

// A grid of columns x rows tiles of 64 x 64, each the picture of `heic` (64 x 64), as its
// own item; with `oneTileNamedForAll`, one tile item the grid names for every tile.
juce::MemoryBlock heicGrid (const juce::MemoryBlock& heic, int columns, int rows, bool oneTileNamedForAll);
}
