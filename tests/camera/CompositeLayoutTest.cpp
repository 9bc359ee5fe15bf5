// Where the output frame and the camera picture land on the mask editor's canvas.
#include <gtest/gtest.h>
#include "camera/CompositeLayout.h"
#include <cmath>
#include <limits>

using namespace zvcam;

namespace
{
Scene sceneOf (Orientation orientation, float x = 0, float scale = 1, float rotate = 0, bool mirror = false)
{
    Scene s;
    s.output.orientation = orientation;
    s.camera.x = x;
    s.camera.scale = scale;
    s.camera.rotate = rotate;
    s.camera.mirror = mirror;
    return s;
}

juce::Point<float> mapped (const juce::AffineTransform& t, float u, float v)
{
    t.transformPoint (u, v);
    return { u, v };
}

void expectNear (juce::Point<float> p, float x, float y, const char* what)
{
    EXPECT_NEAR (p.x, x, 0.05f) << what;
    EXPECT_NEAR (p.y, y, 0.05f) << what;
}

void expectRect (juce::Rectangle<float> r, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR (r.getX(), x, 0.05f) << what;
    EXPECT_NEAR (r.getY(), y, 0.05f) << what;
    EXPECT_NEAR (r.getWidth(), w, 0.05f) << what;
    EXPECT_NEAR (r.getHeight(), h, 0.05f) << what;
}
}

TEST (CompositeLayout, FrameAndCameraOnTheCanvas)
{
    using placement::compositeLayout;
    const auto wide = juce::Rectangle<float> (0, 0, 1600, 900);

    const auto plain = compositeLayout (sceneOf (Orientation::landscape), 16.0f / 9.0f, wide);
    expectRect (plain.frame, 0, 0, 1600, 900, "landscape, 16:9 camera");
    expectNear (mapped (plain.camera, 0, 0), 0, 0, "landscape top left");
    expectNear (mapped (plain.camera, 1, 1), 1600, 900, "landscape bottom right");

    // A portrait frame shows only the middle 81/256 of a 16:9 camera; the whole camera
    // fills the canvas.
    const auto portrait = compositeLayout (sceneOf (Orientation::portrait), 16.0f / 9.0f, wide);
    expectRect (portrait.frame, 546.875f, 0, 506.25f, 900, "portrait, 16:9 camera");
    expectNear (mapped (portrait.camera, 0, 0), 0, 0, "portrait camera top left");
    expectNear (mapped (portrait.camera, 1, 1), 1600, 900, "portrait camera bottom right");
    const float cropLeft = (1.0f - 81.0f / 256.0f) / 2.0f;
    expectNear (mapped (portrait.camera, cropLeft, 0), 546.875f, 0, "the crop's left edge is the frame's");

    const auto half = compositeLayout (sceneOf (Orientation::portrait, 0, 0.5f), 16.0f / 9.0f, wide);
    expectRect (half.frame, 546.875f, 0, 506.25f, 900, "portrait at scale 0.5");
    expectNear (mapped (half.camera, 0, 0), 400, 225, "half-size camera top left");
    expectNear (mapped (half.camera, 1, 1), 1200, 675, "half-size camera bottom right");

    // A 4:3 camera sticks out of a landscape frame by a sixth of its height, above and below.
    const auto fourThree = compositeLayout (sceneOf (Orientation::landscape), 4.0f / 3.0f, { 8, 8, 1000, 600 });
    expectRect (fourThree.frame, 108, 83, 800, 450, "landscape, 4:3 camera");
    expectNear (mapped (fourThree.camera, 0, 0), 108, 8, "4:3 camera top");
    expectNear (mapped (fourThree.camera, 1, 1), 908, 608, "4:3 camera bottom");

    // Moved three frames to the right: the region is cut at three frame widths, so the
    // camera's right part falls outside.
    const auto moved = compositeLayout (sceneOf (Orientation::portrait, 3), 9.0f / 16.0f, { 0, 0, 900, 1600 });
    const float frameW = moved.frame.getWidth();
    EXPECT_NEAR (frameW, 900.0f / 3.0f, 0.05f);
    expectNear (mapped (moved.camera, 0, 0), 900, moved.frame.getY(), "moved camera's left edge at the clip");
    EXPECT_GT (mapped (moved.camera, 1, 0).x, 900.0f);

    // Turned 90 degrees clockwise: the camera's top left corner is the top right of its box.
    const auto turned = compositeLayout (sceneOf (Orientation::landscape, 0, 1, 90), 16.0f / 9.0f, wide);
    const auto corner = mapped (turned.camera, 0, 0);
    float right = -1e9f, top = 1e9f;
    for (const auto& [u, v] : { std::pair { 0.0f, 0.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 1.0f }, std::pair { 1.0f, 1.0f } })
    {
        const auto p = mapped (turned.camera, u, v);
        right = std::max (right, p.x);
        top = std::min (top, p.y);
    }
    expectNear (corner, right, top, "turned camera's top left");

    // A mirrored camera swaps left and right inside the same crop.
    const auto mirrored = compositeLayout (sceneOf (Orientation::portrait, 0, 1, 0, true), 16.0f / 9.0f, wide);
    expectRect (mirrored.frame, 546.875f, 0, 506.25f, 900, "mirrored");
    expectNear (mapped (mirrored.camera, 0, 0), 1600, 0, "mirrored top left");
    expectNear (mapped (mirrored.camera, 1, 1), 0, 900, "mirrored bottom right");

    // A scale of 0 or less behaves as 0.05, an aspect of 0 or less as 0.01.
    const auto tiny = compositeLayout (sceneOf (Orientation::landscape, 0, -3), 0.0f, wide);
    const auto same = compositeLayout (sceneOf (Orientation::landscape, 0, 0.05f), 0.01f, wide);
    expectRect (tiny.frame, same.frame.getX(), same.frame.getY(), same.frame.getWidth(), same.frame.getHeight(), "limits");
    expectNear (mapped (tiny.camera, 1, 1), mapped (same.camera, 1, 1).x, mapped (same.camera, 1, 1).y, "limits, camera");

    // Values a shared file may hold (finite, not limited) keep the result finite.
    for (const float aspect : { 1.0e30f, 16.0f / 9.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto far = compositeLayout (sceneOf (Orientation::portrait, 3.0e38f, 8, 3.0e38f), aspect, wide);
        const auto corner = mapped (far.camera, 1, 1);
        EXPECT_TRUE (std::isfinite (corner.x) && std::isfinite (corner.y)) << aspect;
        EXPECT_TRUE (std::isfinite (far.frame.getX()) && std::isfinite (far.frame.getWidth()) && far.frame.getWidth() > 0) << aspect;
    }
    // A whole number of turns is no turn.
    const auto turns = compositeLayout (sceneOf (Orientation::landscape, 0, 1, 720), 16.0f / 9.0f, wide);
    expectNear (mapped (turns.camera, 1, 1), 1600, 900, "two turns");
}
