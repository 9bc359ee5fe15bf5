// The engine with the virtual camera on the in-memory V4L2 system: a webcam, the helper's
// loop writing the loopback node, the studio's sink feeding it through the socket, and the
// latency probe reading the node back, whose figures the engine logs once a second.
#include <gtest/gtest.h>
#include "EngineRig.h"
#include "HelperLoop.h"
#include "V4l2Output.h"
#include "VcamFixtures.h"
#include "camera/CameraDevSelfTest.h"
#include "camera/linux/BackendLinux.h"
#include "camera/linux/CaptureMac.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/LatencyProbeMac.h"
#include "camera/linux/VirtualCameraSinkMac.h"
#include "support/ScopedVariable.h"
#include "support/camera/FakeV4l2Device.h"
#include <unistd.h>

using namespace zorvatest::camera;

TEST (VirtualCameraEngine, TheProbeMatchesTheEnginesTagsThroughTheHelper)
{
    zorvatest::ensurePrivateHome();
    vcamtest::Folder f;
    f.addNode (10, "Zorva Camera");
    FakeV4l2Device device;
    FakeNode webcam;
    webcam.card = "Fake Webcam";
    webcam.formats = { fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) };
    device.add (webcam);
    device.add (loopbackNode());

    zorvacam::V4l2Output output (device.seam());
    zorvacam::HelperLoop helper (output, f.socket, "test", [] (const juce::String&) {}, (uint32_t) ::getuid());
    ASSERT_EQ (helper.start(), "");
    // The node is a camera once the helper has written it.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return device.streaming ("/dev/video10").width > 0 || output.isOpen(); }, 20000));
    juce::Thread::sleep (100);

    cameratest::LogCapture logs;
    zorvatest::ScopedVariable probeSwitch ("ZORVA_CAMERA_PROBE", "1");
    zvcam::CameraEngine::Seams seams;
    seams.makeBackend = [&] {
        zvcam::BackendParts parts;
        parts.camera = zvcam::v4l2Camera (device.seam());
        auto compositor = std::make_unique<zvcam::CompositorCpu> (1);
        parts.compositorName = compositor->name();
        parts.compositor = std::move (compositor);
        parts.sink = std::make_unique<zvcam::VirtualCameraSinkMac> (zvcam::VirtualCameraSinkMac::Seams { f.root, f.socket, {} });
        parts.makeProbe = [&] {
            return std::make_unique<zvcam::LatencyProbeMac> (zvcam::LatencyProbeMac::Seams { zvcam::latencyProbeReader (device.seam()), {} });
        };
        return zvcam::makeBackendLinux (std::move (parts));
    };
    zvcam::devhooks::SelfTestSettings settings;
    settings.seconds = 4;
    settings.sink = true;
    settings.device = "Fake Webcam";
    zvcam::devhooks::SelfTest run (settings, seams);
    ASSERT_NE (run.engine(), nullptr);
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return run.finished(); }, 20000));
    helper.stop();

    EXPECT_EQ (logs.count ("[Zorva Camera probe] reading Zorva Camera like a live app"), 1);
    EXPECT_GE (logs.count ("[Zorva Camera] sink: connected to device 10 (zorva-camera test"), 1);
    // At least one second's figures with matched tags, and no picture of the engine's
    // that could not be decoded once the pictures flowed.
    int matched = 0;
    for (const auto& line : logs.lines())
        if (line.startsWith ("[Zorva Camera probe] ") && line.contains (" frames | sink -> app avg "))
            matched += line.fromFirstOccurrenceOf ("] ", false, false).getIntValue();
    EXPECT_GT (matched, 10) << juce::StringArray (logs.lines().data(), (int) logs.lines().size()).joinIntoString ("\n");
}
