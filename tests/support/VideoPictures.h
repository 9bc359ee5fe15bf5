#pragma once
// Pictures for the music-video writer's tests and benchmark, painted with juce::Graphics
// into an ARGB image (B, G, R, A bytes in memory, as the writer takes them).
#include <juce_graphics/juce_graphics.h>

namespace zorvatest
{
// A software ARGB image of the size, cleared to opaque black.
juce::Image videoPicture (int width, int height);

// Frame `frame` of a scene that moves like a music video: a sky gradient whose colours
// drift (or, given a backdrop, that picture as a slide that slowly zooms and drifts),
// small lights drifting across it, soft discs rising at different speeds, a bar of
// spectrum columns and a title. Every part moves between frames, so neighbouring frames
// differ everywhere; the same frame is painted the same every time.
void paintMovingScene (juce::Image& picture, int frame, int fps, const juce::Image* backdrop = nullptr);

// A picture as detailed as a photograph: overlapping shapes of every size with soft
// and hard edges, and grain. The same every time.
juce::Image photoLikeBackdrop (int width, int height);
}
