#pragma once
// Where, in a screen area, a scene's output frame and the whole camera picture placed
// in it lie: the camera is cropped to cover the output's aspect, centred, scaled and
// rotated about its centre and moved by its offset, as the output picture places it.
// The area shows the union of the frame and the camera, so a camera moved partly out
// of the frame stays visible for editing.
#include "camera/Scene.h"
#include <juce_graphics/juce_graphics.h>

namespace zvcam::placement
{
struct CompositeLayout
{
    juce::Rectangle<float> frame;     // the output frame on the screen
    juce::AffineTransform camera;     // camera-picture units (0..1 across and down) to the screen
};

// cameraAspect: the camera picture's width / height. Pure; any thread.
CompositeLayout compositeLayout (const Scene& scene, float cameraAspect, juce::Rectangle<float> area);
}
