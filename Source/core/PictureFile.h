#pragma once
// The program's one reader of pictures, for the music video's background, the camera's
// backgrounds and picture layers, the scene library's and the karaoke list's thumbnails:
// PNG, JPEG and GIF through JUCE; BMP, WebP and TIFF through FFmpeg's image decoders; HEIC
// (and other HEIF pictures) through libheif. The kind is told by the file's first bytes,
// not its name. Only regular files are opened: a FIFO or a device, which would block the
// reader or never end, is refused. A picture larger than 100 megapixels is refused, a
// PNG, JPEG or GIF by the size its header states, before a byte of it is decoded.
#include <juce_graphics/juce_graphics.h>

namespace picturefile
{
// The picture (premultiplied ARGB), or a null image when the file is missing, not a
// regular file, too large, or no picture that can be read.
juce::Image loadPicture (const juce::File& file);
// The same for a picture in memory (one that came from a server).
juce::Image decodePicture (const void* data, size_t size);

// The width and height a PNG (IHDR), JPEG (its frame header) or GIF (the larger of the
// screen and the first frame) states in its header, before any decoding; false when the
// bytes are none of the three or their header is cut short or broken.
bool statedPictureSize (const void* data, size_t size, juce::int64& width, juce::int64& height);
}
