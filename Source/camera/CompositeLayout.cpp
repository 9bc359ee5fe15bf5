#include "camera/CompositeLayout.h"
#include <algorithm>
#include <cmath>

namespace zvcam::placement
{
CompositeLayout compositeLayout (const Scene& scene, float cameraAspect, juce::Rectangle<float> area)
{
    const auto& cam = scene.camera;
    const float o = scene.output.orientation == Orientation::landscape ? 1.7777778f : 0.5625f;
    // Values from a shared scene file are finite but not limited: the aspect, scale and
    // offsets are held where the result stays finite (far past anything shown, which is
    // at most five frames across), and the angle is taken modulo a full turn.
    const auto held = [] (float v, float low, float high, float fallback)
    { return std::isfinite (v) ? std::clamp (v, low, high) : fallback; };
    const float a = held (cameraAspect, 0.01f, 100.0f, 0.01f);

    // The centred part of the camera that covers the output frame, in camera units.
    const float cw = a > o ? o / a : 1.0f;
    const float ch = a > o ? 1.0f : a / o;
    const float s = held (cam.scale, 0.05f, 1000.0f, 1.0f);
    const float angle = held (std::fmod (cam.rotate, 360.0f), -360.0f, 360.0f, 0.0f) * 3.1415927f / 180.0f;
    const float offsetX = held (cam.x, -1.0e4f, 1.0e4f, 0.0f), offsetY = held (cam.y, -1.0e4f, 1.0e4f, 0.0f);

    // Camera units to output-frame units (the frame is the unit square).
    const auto crop = cam.mirror ? juce::AffineTransform (-1.0f / cw, 0.0f, (1.0f + cw) / (2.0f * cw), 0.0f, 1.0f / ch, -(1.0f - ch) / (2.0f * ch))
                                 : juce::AffineTransform (1.0f / cw, 0.0f, -(1.0f - cw) / (2.0f * cw), 0.0f, 1.0f / ch, -(1.0f - ch) / (2.0f * ch));
    const auto toFrame = crop.translated (-0.5f, -0.5f)
                             .scaled (o * s, s)
                             .rotated (angle)
                             .scaled (1.0f / o, 1.0f)
                             .translated (0.5f + offsetX, 0.5f + offsetY);

    // The camera's box, and the region shown: the frame and the camera, at most five
    // frames across and down.
    float boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    bool first = true;
    const std::pair<float, float> corners[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 1.0f } };
    for (const auto& [u, v] : corners)
    {
        float x = u, y = v;
        toFrame.transformPoint (x, y);
        boxLeft = first ? x : std::min (boxLeft, x);
        boxRight = first ? x : std::max (boxRight, x);
        boxTop = first ? y : std::min (boxTop, y);
        boxBottom = first ? y : std::max (boxBottom, y);
        first = false;
    }
    float left = 0, top = 0, right = 1, bottom = 1;
    if (boxRight - boxLeft > 0.0f && boxBottom - boxTop > 0.0f)
    {
        left = std::min (0.0f, boxLeft);
        top = std::min (0.0f, boxTop);
        right = std::max (1.0f, boxRight);
        bottom = std::max (1.0f, boxBottom);
    }
    left = std::max (left, -2.0f);
    top = std::max (top, -2.0f);
    right = std::min (right, 3.0f);
    bottom = std::min (bottom, 3.0f);
    const float regionW = right - left, regionH = bottom - top;

    // The region fitted into the area, centred, keeping its aspect.
    const float r = o * regionW / std::max (regionH, 0.001f);
    float fittedW = area.getWidth(), fittedH = area.getWidth() / r;
    if (area.getHeight() < area.getWidth() / r)
    {
        fittedH = area.getHeight();
        fittedW = r * area.getHeight();
    }
    const float fittedLeft = area.getX() + (area.getWidth() - fittedW) / 2.0f;
    const float fittedTop = area.getY() + (area.getHeight() - fittedH) / 2.0f;

    const float kx = fittedW / regionW, ky = fittedH / regionH;
    const float ox = fittedLeft - left * kx, oy = fittedTop - top * ky;

    CompositeLayout layout;
    layout.frame = { ox, oy, kx, ky };
    layout.camera = toFrame.followedBy (juce::AffineTransform (kx, 0.0f, ox, 0.0f, ky, oy));
    return layout;
}
}
