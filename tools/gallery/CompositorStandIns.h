#pragma once
// The pictures the compositor's sheets compose (CompositorSheets.cpp) and the output
// window shows (OutputWindowSheets.cpp): a singer, her head and shoulders, before a green
// wall with a lighter floor, as the camera's frame, and a gradient with pale dots as the
// background picture.
#include "camera/CameraPlatform.h"

namespace gallery
{
zvcam::FrameRef compositorCameraStandIn();
zvcam::FrameRef compositorBackgroundStandIn();
}
