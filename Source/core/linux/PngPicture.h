#pragma once
// PNG pictures, decoded with libpng called directly. JUCE's PNG reader on this system
// hands its errors to a callback that returns, so libpng's own handler then jumps into a
// frame that is gone: every damaged PNG crashed the process. Here libpng's errors jump
// back to the frame that started the decoding, which frees what it made and gives no
// picture; its sizes and the memory of its chunks are bounded before a row is read.
#include <juce_graphics/juce_graphics.h>

namespace pngpicture
{
// True when the bytes start with PNG's eight-byte signature.
bool looksLikePng (const void* data, size_t size);

// The picture as a premultiplied ARGB image; a null image when libpng stops on an error
// (a file cut short, a chunk whose checksum is wrong, an unknown critical chunk, image
// data that ends early or is broken), or the picture is larger than `maxPixels`.
juce::Image decode (const void* data, size_t size, juce::int64 maxPixels);
}
