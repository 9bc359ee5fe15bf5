#pragma once
// The program's one reader of the user's pictures, for the music video's background and
// the camera's backgrounds and picture layers: PNG, JPEG and GIF through JUCE; BMP, WebP
// and TIFF through FFmpeg's image decoders; HEIC (and other HEIF pictures) through libheif.
// The kind is told by the file's first bytes, not its name. Only regular files are opened:
// a FIFO or a device, which would block the reader or never end, is refused.
#include <juce_graphics/juce_graphics.h>

namespace video
{
// The picture (premultiplied ARGB), or a null image when the file is missing, not a
// regular file, too large, or no picture that can be read.
juce::Image loadPicture (const juce::File& file);
}
