// Every text of the camera engine that reaches the user has its Vietnamese entry: the
// effect names and hints, the venues, the shots and camera moves, and the segmentation
// and clap notes (with their placeholders kept).
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "camera/AmbientModel.h"
#include "camera/ClapSync.h"
#include "camera/Stage.h"
#include "EngineRig.h"

namespace
{
using cameratest::Vietnamese;

void expectTranslated (const juce::String& english)
{
    const auto vi = TRANS (english);
    EXPECT_NE (vi, english) << english;
    for (const auto* placeholder : { "%pairs%", "%heard%", "%seen%", "%ms%", "%error%", "%message%", "%name%" })
        EXPECT_EQ (vi.contains (placeholder), english.contains (placeholder)) << english;
}
}

TEST (CameraTexts, AreTranslated)
{
    const Vietnamese vi;
    using namespace zvcam;
    for (const auto t : ambient::allTypes())
    {
        expectTranslated (ambient::preset (t).name);
        expectTranslated (ambient::preset (t).hint);
    }
    for (const auto& venue : stage::presets())
    {
        expectTranslated (venue.name);
        expectTranslated (venue.description);
    }
    for (const auto& shot : stage::defaultShots (Orientation::portrait))
        expectTranslated (stage::Director::shotName (shot.id));
    for (const auto* move : { "Pan", "Push in", "Pull out", "Cut", stage::Director::followLabel })
        expectTranslated (move);
    for (const auto* note : { "only %pairs% claps heard and seen together (%heard% heard, %seen% seen)", "claps disagree by %ms% ms",
                              "no usable quality", "model failed to load: %error%", "the model returned no mask",
                              "exception: %message%", "unknown exception", "too slow at accurate", "too slow at balanced",
                              "too slow on this computer even at the fastest quality", "%name% stopped answering (%ms% ms)" })
        expectTranslated (note);
    for (const auto* engineText : { "camera permission refused", "the engine is not running", "no audio input to listen to",
                                    "no camera picture", "Zorva Studio closed unexpectedly while the AI was running last time",
                                    "no camera", "camera not found", "camera capture is not available on this computer yet",
                                    "the v4l2loopback module is not loaded (sudo modprobe v4l2loopback)",
                                    "no camera permission", "the camera is in use or not usable", "cannot open the camera: ",
                                    "the camera sends pictures in a format this program cannot read", "the camera was disconnected",
                                    "the camera sends pictures that cannot be read",
                                    "Install the package v4l2loopback-dkms, then load the camera module:",
                                    "Load the camera module:" })
        expectTranslated (engineText);

    // The notes are built from the translated texts.
    const auto m = matchClaps ({}, { 1.0 }, 250.0, 3, 25.0);
    EXPECT_TRUE (m.note.contains ("0") && m.note.contains ("1") && ! m.note.contains ("%"));
    EXPECT_NE (m.note, "only 0 claps heard and seen together (0 heard, 1 seen)");
}

TEST (CameraTexts, EngineRefusalsReachTheViewsTranslated)
{
    cameratest::EngineRig rig;
    const Vietnamese vi;
    rig.engine->startClapCheck (5.0);
    EXPECT_EQ (rig.engine->clapCheck().message, juce::String::fromUTF8 ("bộ xử lý camera chưa chạy"));
}
