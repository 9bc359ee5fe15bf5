#pragma once
// The Livestream studio's own platform calls.
#include <juce_graphics/juce_graphics.h>

namespace zvlive::platform
{
// A picture of the video's first frame, turned as the video asks, scaled to at most
// largestSide; an invalid image when it cannot be made. Safe on a worker thread.
juce::Image videoThumbnail (const juce::File& video, int largestSide);

// True for a regular file (a link to one counts): never a folder, a FIFO, a device or
// a socket, which a reader could block on or should not open.
bool isRegularFile (const juce::File& file);
}
