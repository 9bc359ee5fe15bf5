#pragma once
// The user's pictures for the video's background: PNG, JPEG and GIF through JUCE, BMP
// through FFmpeg. Only regular files are opened.
#include <juce_graphics/juce_graphics.h>

namespace video
{
// The picture, or a null image when the file is missing, not a regular file, too large,
// or no picture that can be read.
juce::Image loadPicture (const juce::File& file);
}
