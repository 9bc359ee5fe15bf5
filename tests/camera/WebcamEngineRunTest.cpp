// The engine on the Linux back end with a webcam: the developer's self-test run over the
// in-memory V4L2 device, an MJPEG camera at 1280 x 720 and 30 fps, as a user's camera
// would be opened; and the texts the studio shows when that camera goes wrong.
#include <gtest/gtest.h>
#include "camera/CameraDevSelfTest.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/BackendLinux.h"
#include "camera/linux/CaptureMac.h"
#include "EngineRig.h"
#include "support/TestHome.h"
#include "support/camera/FakeV4l2Device.h"
#include <regex>

using namespace zvcam;
using namespace zorvatest::camera;
using namespace zvcam::devhooks;

namespace
{
constexpr const char* webcamId = "/dev/v4l/by-id/usb-Fake_HD_Webcam_0001-video-index0";

FakeNode hdWebcam (bool paced)
{
    FakeNode n;
    n.card = "Fake HD Webcam";
    n.byId = "usb-Fake_HD_Webcam_0001-video-index0";
    n.formats = { fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 }, { 1280, 720 } }, { 1, 10 }),
                  fakeFormat (V4L2_PIX_FMT_MJPEG, { { 640, 480 }, { 1280, 720 } }, { 1, 30 }) };
    n.controls = webcamControls();
    n.paced = paced;
    return n;
}

CameraEngine::Seams linuxBackendOver (std::shared_ptr<const v4l2::Seam> table)
{
    CameraEngine::Seams seams;
    seams.makeBackend = [table]
    {
        auto parts = linuxParts (1);
        parts.camera = v4l2Camera (table);
        return makeBackendLinux (std::move (parts));
    };
    return seams;
}
}

TEST (WebcamEngineRun, SelfTestOverAnMjpegWebcam)
{
    zorvatest::ensurePrivateHome();
    FakeV4l2Device fake;
    fake.add (hdWebcam (true));
    const ScopedSeam seam (fake.seam());

    cameratest::LogCapture logs;
    SelfTestSettings settings;
    settings.seconds = 5;
    settings.device = juce::String (webcamId);
    settings.lock = true;
    SelfTest run (settings, linuxBackendOver (fake.seam()));
    ASSERT_NE (run.engine(), nullptr);
    EXPECT_EQ (run.engine()->internals().cameraId, juce::String (webcamId));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return run.finished(); }, 20000));
    EXPECT_EQ (logs.count ("[Zorva Camera selftest] done"), 1);
    EXPECT_FALSE (fake.streaming ("/dev/video0").on);
    EXPECT_EQ (fake.openDescriptors(), 0);
    EXPECT_EQ (fake.control ("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);   // the lock came

    // Each second's line names the format the camera was opened in and the figures the run
    // measured; over the run the camera's pictures reached the engine. How many came in a
    // second depends on how busy the machine is, so the rate is left to `make bench`.
    const std::regex line (R"(\[Zorva Camera selftest\] Fake HD Webcam 1280x720 30 fps \| camera (\d+) fps, dropped (\d+),)");
    int seconds = 0, frames = 0;
    for (const auto& l : logs.lines())
    {
        std::smatch m;
        const auto text = l.toStdString();
        if (! std::regex_search (text, m, line))
            continue;
        ++seconds;
        frames += std::stoi (m[1]);
    }
    EXPECT_EQ (seconds, 5);
    EXPECT_GT (frames, 0);
    for (const auto& l : logs.lines())
        EXPECT_FALSE (l.contains ("error:")) << l;
}

TEST (WebcamEngineRun, UnpluggedAndCorruptCamerasAreToldInTheStudiosLanguage)
{
    zorvatest::ensurePrivateHome();
    const cameratest::Vietnamese vi;
    FakeV4l2Device fake;
    fake.add (hdWebcam (false));
    const ScopedSeam seam (fake.seam());
    cameratest::LogCapture logs;

    auto backend = linuxBackendOver (fake.seam()).makeBackend();
    EXPECT_EQ (backend->cameras(), juce::StringArray (webcamId));
    std::atomic<int> frames { 0 };
    ASSERT_EQ (backend->startCapture (webcamId, [&] (FrameRef&, double) { ++frames; }), "");
    EXPECT_EQ (backend->cameraDescription(), "Fake HD Webcam 1280x720 30 fps");
    EXPECT_EQ (backend->cameraFormatFps(), 30.0);

    // A second of pictures that do not decode.
    fake.corruptJpegs ("/dev/video0", 30);
    int dropped = 0;
    for (int i = 1; i <= 30; ++i)
    {
        fake.produce ("/dev/video0");
        EXPECT_TRUE (zorvatest::waitUntil ([&] { dropped += backend->takeCaptureStats().dropped; return dropped == i; }, 10000));
    }
    EXPECT_EQ (backend->captureProblem(), juce::String::fromUTF8 ("camera gửi hình không đọc được"));
    EXPECT_EQ (frames.load(), 0);

    fake.unplug ("/dev/video0");
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return backend->captureProblem() == juce::String::fromUTF8 ("camera đã bị rút ra"); }, 10000));
    EXPECT_EQ (logs.count ("Fake HD Webcam went away"), 1);
    backend->stopCapture();
    EXPECT_EQ (fake.openDescriptors(), 0);
    EXPECT_EQ (backend->startCapture (webcamId, [] (FrameRef&, double) {}), juce::String::fromUTF8 ("không tìm thấy camera"));

    // The refusals of a start, the camera asked for by the id a scene stored.
    struct Case { int openErrno, streamOnErrno; const char* text; };
    for (const auto& c : { Case { EACCES, 0, "không có quyền dùng camera" }, Case { 0, EBUSY, "camera đang được dùng hoặc không dùng được" },
                           Case { 0, EIO, "không mở được camera: Input/output error" } })
    {
        FakeV4l2Device other;
        auto node = hdWebcam (false);
        node.openErrno = c.openErrno;
        node.streamOnErrno = c.streamOnErrno;
        other.add (node);
        auto b = linuxBackendOver (other.seam()).makeBackend();
        EXPECT_EQ (b->startCapture (webcamId, [] (FrameRef&, double) {}), juce::String::fromUTF8 (c.text));
    }
}
