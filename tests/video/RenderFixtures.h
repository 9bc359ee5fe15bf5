#pragma once
// Checking a music video the render job wrote, against FFmpeg's own reading of it and
// against the painter's own pictures (the video tests and the gallery's "export" sheet).
// Nothing here uses the test framework.
#include "video/RenderJob.h"
#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <vector>

namespace rendertest
{
// What ffprobe finds in the file that differs from an export of `width` × `height` with
// `frames` pictures and stereo AAC at `sampleRate`: H.264 High, 4:2:0, BT.709 tagged,
// studio range, 30/1, the picture count, a key frame at least every 60 pictures, the
// movie header before the media. Empty when it all holds; one line per difference.
juce::StringArray probeFaults (const juce::File& file, int width, int height, int frames, int sampleRate);

// The painter's own picture `index` of an export: the job's project and texts at the
// export's size, with the sound's spectrum row of that picture.
juce::Image paintedFrame (const video::RenderJob& job, const video::VideoSound& sound, int index);
}
