#pragma once
// The program's one reader of pictures from outside its own resources, for the music
// video's background and photos, the camera's backgrounds and picture layers, the set-up
// and mask reference pictures, the scene library's and the karaoke list's thumbnails:
// PNG through libpng, JPEG through TurboJPEG, BMP, WebP, TIFF and GIF (its first frame)
// through FFmpeg's image decoders, HEIC (and other HEIF pictures) through libheif. No JUCE
// image reader sees such bytes: JUCE's PNG reader on this system crashes on a damaged
// file and its GIF reader reads past the end of a short one. Each decoder here stops on
// its own errors. The kind is told by the file's first bytes, not its name. Only regular
// files are opened: a FIFO or a device, which would block the reader or never end, is
// refused. A picture larger than 100 megapixels is refused by the size its decoder is
// about to allocate, before a byte of it is decoded; so is a JPEG of so many scans that
// decoding it would take far longer than any photograph, and a HEIC whose coded picture
// is larger than the size its container states or that is put together from more
// pieces than any camera makes. A HEIC is decoded in a child process held to a memory
// cap and a deadline (core/linux/PictureChild.h), since no walk of its boxes beforehand
// reads them exactly as libheif does. A PNG's chunks besides its pixels are skipped
// unread and bounded together. Every call may take up to the child's deadline: none is
// made on the message thread.
#include <juce_graphics/juce_graphics.h>

namespace picturefile
{
// The picture (premultiplied ARGB), or a null image when the file is missing, not a
// regular file, too large, or no picture that can be read.
juce::Image loadPicture (const juce::File& file);
// The same for a picture in memory (one that came from a server).
juce::Image decodePicture (const void* data, size_t size);

// The caps a decoding is held to: the program's own, or smaller ones where every byte
// decoded costs many times more (the fuzz target, under its sanitizers).
struct Limits
{
    juce::int64 maxPixels = 100 * 1000 * 1000;
    // A JPEG's scans times its pixels: each scan is a pass over the whole picture.
    juce::int64 maxJpegScanPixels = 12 * maxPixels;
};
juce::Image decodePicture (const void* data, size_t size, const Limits& limits);

// The width and height a PNG (IHDR), JPEG (its frame header, as the decoder reads it) or
// GIF (the largest of the screen and every frame, its blocks walked generously: a byte
// that starts no block is passed over, a graphic control extension that starts empty
// takes the sub-blocks after it) states, before any decoding; false when the bytes are
// none of the three, their header is cut short or broken, or a GIF's first frame has a
// side of 0.
bool statedPictureSize (const void* data, size_t size, juce::int64& width, juce::int64& height);
}
