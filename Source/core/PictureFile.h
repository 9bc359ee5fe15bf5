#pragma once
// The program's one reader of pictures, for the music video's background, the camera's
// backgrounds and picture layers, the scene library's and the karaoke list's thumbnails:
// PNG and GIF through JUCE; JPEG through TurboJPEG; BMP, WebP and TIFF through FFmpeg's
// image decoders; HEIC (and other HEIF pictures) through libheif. The kind is told by the
// file's first bytes, not its name. Only regular files are opened: a FIFO or a device,
// which would block the reader or never end, is refused. A picture larger than 100
// megapixels is refused, a PNG, JPEG or GIF by the size its header states read as its
// decoder reads it, before a byte of it is decoded.
#include <juce_graphics/juce_graphics.h>

namespace picturefile
{
// The picture (premultiplied ARGB), or a null image when the file is missing, not a
// regular file, too large, or no picture that can be read.
juce::Image loadPicture (const juce::File& file);
// The same for a picture in memory (one that came from a server).
juce::Image decodePicture (const void* data, size_t size);

// The width and height a PNG (IHDR), JPEG (its frame header, as the decoder reads it) or
// GIF (the largest of the screen and every frame, its blocks walked as JUCE's reader walks
// them) states, before any decoding; false when the bytes are none of the three, their
// header is cut short or broken, or a GIF's first frame has a side of 0.
bool statedPictureSize (const void* data, size_t size, juce::int64& width, juce::int64& height);
}
