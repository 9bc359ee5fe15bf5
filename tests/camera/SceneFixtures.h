#pragma once
// Scene texts and masks shared by the camera tests, the scene-file fuzz target's seeds,
// the gallery's mask sheet and the mask benchmark.
#include "camera/Scene.h"
#include <juce_core/juce_core.h>
#include <cmath>
#include <iterator>

namespace camerafixtures
{
// A scene with every member away from its default, a Vietnamese name with an emoji, an
// effect of a type this version does not know, and members nobody knows at several
// levels. The version is 2 (stage mode).
inline juce::String busySceneText()
{
    return juce::String::fromUTF8 (R"({
  "version": 2,
  "mode": "stage",
  "futureTop": {"a": [1, 2.5, "x"]},
  "stage": {
    "assetId": "stage.tea",
    "venue": "venue.hall",
    "crowd": "crowd.fans",
    "led": {"corners": [[0.1, 0.1], [0.9, 0.1], [0.9, 0.8], [0.1, 0.8]], "content": "composite", "glow": 0.5,
            "scanline": 0.25, "pixelGrid": 0.75, "brightness": 1.5, "floorReflection": 0.5, "ledExtra": true},
    "audience": {"occupancy": 0.25, "spill": false, "reactToVoice": false},
    "effects": {"beatLights": false, "laser": 0.5, "smoke": 0.75, "strobe": true, "bpm": 120, "bpmFromMusic": false},
    "director": {"mode": "beat", "parallax": false, "followEvents": false, "maxZoom": 1.25, "barsPerMove": 8,
                 "shots": [{"id": "wide", "zoom": 1.25, "center": [0.25, 0.75], "roll": -5}]},
    "events": {"source": "manual", "rules": [{"trigger": "gift.small", "action": "confetti"},
               {"trigger": "gift.medium", "action": "vip"}, {"trigger": "gift.large", "action": "seat"}],
               "whenFull": "cheer", "showNames": false}
  },
  "id": "busy-scene",
  "name": "Đêm nhạc 🎤 Hà Nội",
  "output": {"width": 1920, "height": 1080, "fps": 60, "outputExtra": "keep"},
  "background": {"assetId": "bg.beach", "speed": 2, "zoom": 1.5, "offset": [0.25, -0.5], "blur": 0.5, "dim": 0.25},
  "camera": {
    "deviceUid": "usb-cam-1",
    "transform": {"x": 0.125, "y": -0.25, "scale": 1.5, "rotate": 12, "mirror": true, "tilt": 3},
    "mask": {"shapes": [{"op": "add", "points": [[0.1, 0.2], [0.5, 0.2], [0.3, 0.8]], "bezier": null},
                        {"op": "subtract", "points": [[0.2, 0.3], [0.4, 0.3], [0.3, 0.5]], "bezier": null}],
             "feather": 20, "expand": -10, "invert": true, "person": {"mode": "aiDrawn", "quality": "accurate", "edge": 2}},
    "chroma": {"enabled": true, "key": [10, 200, 30], "similarity": 0.25, "smoothness": 0.5, "spill": 0.25},
    "color": {"auto": false, "exposure": 0.5, "temperature": -0.5, "saturation": 0.25, "contrast": -0.25},
    "reference": "reference.jpg",
    "setup": "setup-1"
  },
  "foreground": [{"assetId": "sticker.star", "x": 0.25, "y": 0.5, "scale": 0.5, "rotate": 30, "sway": 0.5,
                  "visible": false, "behind": true}],
  "ambient": [{"type": "snow", "enabled": false, "depth": "over", "density": 0.25, "speed": 1.5, "size": 0.75,
               "wind": -0.5, "opacity": 0.5, "colour": [255, 0, 128], "react": "beat", "reactAmount": 0.25,
               "cameraClear": 0.5, "seed": 3000000000, "sparkle": 7},
              {"type": "aurora", "hue": 0.3, "bands": [1, 2, 3]}],
  "spectrum": {"enabled": true, "style": "ring", "mirror": true, "rect": [0.2, 0.3, 0.5, 0.25], "lineSize": [0.5, 0.25],
               "ringWidth": 0.5, "depth": "over", "colour": {"from": [255, 0, 0], "to": [0, 0, 255]},
               "opacity": 0.5, "glow": 0.75, "bands": 24, "shape": "soft"},
  "audio": {"studioPreset": {"name": "Ballad", "values": [1, 2]}, "pkSet": "set-3", "gain": 1},
  "hotkey": 4
})");
}

// The triangle of the drawn-mask key example, as a scene file's camera member.
inline juce::String triangleSceneText()
{
    return R"({"version": 1, "mode": "standard", "id": "tri", "name": "Triangle", "output": {"width": 1080, "height": 1920, "fps": 30},
  "camera": {"mask": {"shapes": [{"op": "add", "points": [[0.1, 0.2], [0.5, 0.2], [0.3, 0.8]]}], "feather": 8, "expand": 0}},
  "foreground": [], "audio": {"studioPreset": null, "pkSet": null}, "hotkey": 0})";
}

// A setup file with a mask, a key and a member nobody knows.
inline juce::String setupText()
{
    return R"({"version": 1, "id": "s1", "name": "Desk", "deviceUid": "usb-cam-1", "reference": "reference.jpg", "note": "kept",
  "camera": {"mask": {"shapes": [{"op": "add", "points": [[0, 0], [1, 0], [1, 1], [0, 1]]}], "feather": 12, "expand": 4,
                      "invert": false, "person": {"mode": "ai", "quality": "fast"}},
             "chroma": {"enabled": true, "key": [0, 255, 0], "similarity": 0.2, "smoothness": 0.1, "spill": 0.5}}})";
}

// The mask a singer draws around themselves: head and shoulders to keep (the head at
// the top of the camera picture) and, when asked, a hole in the chest.
inline zvcam::MaskSettings singerMask (float feather, float expand, bool invert, bool withHole)
{
    zvcam::MaskSettings mask;
    mask.feather = feather;
    mask.expand = expand;
    mask.invert = invert;
    zvcam::MaskShape body;
    // Shoulders and body, from the bottom left up to the neck and down again.
    const zvcam::Point2 left[] = { { 0.18f, 1.0f }, { 0.22f, 0.72f }, { 0.34f, 0.62f }, { 0.45f, 0.58f } };
    body.points.assign (std::begin (left), std::end (left));
    // The head, a circle above the neck.
    for (int i = 0; i <= 24; ++i)
    {
        const float a = 3.1415927f * (0.62f + 1.76f * (float) i / 24.0f);
        body.points.push_back ({ 0.5f + 0.12f * std::cos (a), 0.34f + 0.21f * std::sin (a) });
    }
    const zvcam::Point2 right[] = { { 0.55f, 0.58f }, { 0.66f, 0.62f }, { 0.78f, 0.72f }, { 0.82f, 1.0f } };
    body.points.insert (body.points.end(), std::begin (right), std::end (right));
    mask.shapes.push_back (body);
    if (withHole)
        mask.shapes.push_back ({ true, { { 0.42f, 0.74f }, { 0.58f, 0.74f }, { 0.58f, 0.9f }, { 0.42f, 0.9f } } });
    return mask;
}

// The scene without the copies of what was read, so that writing it gives only the
// members the writer sets (members nobody knows are kept as read, infinities included).
inline zvcam::Scene withoutReadCopies (zvcam::Scene scene)
{
    scene.loadedJson = juce::var();
    scene.spectrum.loadedJson = juce::var();
    for (auto& e : scene.ambient)
        e.loadedJson = juce::var();
    return scene;
}
}
