// Webcams on V4L2, over the in-memory device: which format a camera opens at, which nodes
// are listed and under which ids, what the frames look like and how drops, latency and a
// camera that goes away are counted, and the exposure and white-balance lock.
#include <gtest/gtest.h>
#include "camera/linux/CaptureMac.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/V4l2Convert.h"
#include "support/TestHome.h"
#include "support/camera/FakeV4l2Device.h"
#include "EngineRig.h"
#include <condition_variable>
#include <deque>

using namespace zvcam;
using namespace zorvatest::camera;

namespace
{
constexpr const char* node0 = "/dev/video0";

FakeInterval hz (uint32_t rate) { return { 1, rate }; }

FakeNode camera (std::vector<FakeFormat> formats, const std::string& card = "Fake Webcam")
{
    FakeNode n;
    n.card = card;
    n.formats = std::move (formats);
    n.paced = false;
    return n;
}

// Frames a capture delivered, kept for the test thread.
struct Received
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<FrameRef, double>> frames;

    CaptureMac::FrameCallback callback()
    {
        return [this] (FrameRef& frame, double seconds)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            frames.emplace_back (frame, seconds);
            changed.notify_all();
        };
    }
    bool waitFor (size_t count, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (ms), [&] { return frames.size() >= count; });
    }
    std::pair<FrameRef, double> at (size_t i)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return frames.at (i);
    }
};

// One camera of one format, opened, its frames received.
struct OpenCamera
{
    explicit OpenCamera (uint32_t fourcc, int width = 64, int height = 16)
    {
        fake.add (camera ({ fakeFormat (fourcc, { { width, height } }) }));
        capture.setFrameCallback (received.callback());
        problem = capture.start ({}, 1920, 30.0);
    }

    FakeV4l2Device fake;   // outlives the capture
    CaptureMac capture { fake.seam() };
    Received received;
    juce::String problem;
};

// The frame index the first bar tells, or -1.
int indexOf (const FrameRef& frame)
{
    const auto* b = bgraOf (frame);
    return b != nullptr ? FakeV4l2Device::indexFromGrey (b->row (b->height / 2)[b->width / 16 * 4]) : -1;
}

// The largest difference of a channel from the pattern, at the middle half of each bar.
int worstDifference (const FrameRef& frame, uint32_t index)
{
    const auto* b = bgraOf (frame);
    if (b == nullptr)
        return 999;
    int worst = 0;
    const int bar = b->width / 8;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
        {
            const int inBar = x % bar;
            if (inBar < bar / 4 || inBar >= bar * 3 / 4)
                continue;
            const uint32_t want = FakeV4l2Device::patternBgra (x, b->width, index);
            const uint8_t* got = b->row (y) + x * 4;
            for (int c = 0; c < 4; ++c)
                worst = std::max (worst, std::abs ((int) got[c] - (int) ((want >> (8 * c)) & 0xff)));
        }
    return worst;
}
}

TEST (CaptureFormats, TheWidestFormatUpTo1920ThatRunsAt30)
{
    FakeSize stepwise;
    stepwise.width = 1280;
    stepwise.height = 720;
    stepwise.stepwise = true;
    stepwise.shortest = hz (60);
    stepwise.longest = hz (1);
    FakeFormat stepwiseFormat { V4L2_PIX_FMT_YUYV, { stepwise } };

    FakeFormat twoRates = fakeFormat (V4L2_PIX_FMT_YUYV, { { 1280, 720 } });
    twoRates.sizes[0].intervals = { hz (15), hz (30) };

    struct Case
    {
        const char* what;
        std::vector<FakeFormat> formats;
        bool honoursRate;
        uint32_t fourcc;
        int width, height;
        FakeInterval interval;
        const char* description;
    };
    const Case cases[] = {
        { "all at 30", { fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } }) }, true,
          V4L2_PIX_FMT_YUYV, 1920, 1080, hz (30), "Fake Webcam 1920x1080 30 fps" },
        { "25 fps is never 30", { fakeFormat (V4L2_PIX_FMT_YUYV, { { 1920, 1080 } }, hz (25)), fakeFormat (V4L2_PIX_FMT_NV12, { { 1280, 720 } }) }, true,
          V4L2_PIX_FMT_NV12, 1280, 720, hz (30), "Fake Webcam 1280x720 30 fps" },
        { "29.97 is taken", { fakeFormat (V4L2_PIX_FMT_MJPEG, { { 1280, 720 } }, { 1001, 30000 }), fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) }, true,
          V4L2_PIX_FMT_MJPEG, 1280, 720, { 1001, 30000 }, "Fake Webcam 1280x720 30 fps" },
        { "stepwise 1 to 60 runs at 60", { stepwiseFormat }, true, V4L2_PIX_FMT_YUYV, 1280, 720, hz (60), "Fake Webcam 1280x720 60 fps" },
        { "nothing at or under 1920: its own", { fakeFormat (V4L2_PIX_FMT_YUYV, { { 3840, 2160 }, { 2560, 1440 } }) }, true,
          V4L2_PIX_FMT_YUYV, 3840, 2160, hz (30), "Fake Webcam 3840x2160 30 fps" },
        { "slow YUYV before fast MJPEG", { fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }), fakeFormat (V4L2_PIX_FMT_YUYV, { { 1920, 1080 } }, hz (5)),
                                           fakeFormat (V4L2_PIX_FMT_MJPEG, { { 1920, 1080 } }) }, true,
          V4L2_PIX_FMT_MJPEG, 1920, 1080, hz (30), "Fake Webcam 1920x1080 30 fps" },
        { "only formats with a converter", { fakeFormat (V4L2_PIX_FMT_H264, { { 1920, 1080 } }), fakeFormat (V4L2_PIX_FMT_UYVY, { { 1280, 720 } }) }, true,
          V4L2_PIX_FMT_UYVY, 1280, 720, hz (30), "Fake Webcam 1280x720 30 fps" },
        { "a driver that keeps its rate is described truly", { twoRates }, false, V4L2_PIX_FMT_YUYV, 1280, 720, hz (15), "Fake Webcam 1280x720 15 fps" },
    };
    for (const auto& c : cases)
    {
        FakeV4l2Device fake;
        auto node = camera (c.formats);
        node.honoursRate = c.honoursRate;
        fake.add (node);
        CaptureMac capture (fake.seam());
        EXPECT_EQ (capture.start ({}, 1920, 30.0), juce::String()) << c.what;
        const auto s = fake.streaming (node0);
        EXPECT_TRUE (s.on) << c.what;
        EXPECT_EQ (s.fourcc, c.fourcc) << c.what;
        EXPECT_EQ (s.width, c.width) << c.what;
        EXPECT_EQ (s.height, c.height) << c.what;
        EXPECT_EQ (s.interval.numerator * c.interval.denominator, s.interval.denominator * c.interval.numerator) << c.what;
        EXPECT_EQ (capture.description(), juce::String (c.description)) << c.what;
        EXPECT_NEAR (capture.fps(), (double) c.interval.denominator / c.interval.numerator, 1e-9) << c.what;
        capture.stop();
        EXPECT_FALSE (fake.streaming (node0).on) << c.what;
        EXPECT_EQ (fake.openDescriptors(), 0) << c.what;
        EXPECT_EQ (capture.fps(), 0.0) << c.what;
    }
}

TEST (CaptureFormats, FailuresToStartAreToldAndLeaveNothingOpen)
{
    struct Case { int streamOnErrno; const char* problem; };
    for (const auto& c : { Case { EBUSY, "the camera is in use or not usable" }, Case { ENOSPC, "the camera is in use or not usable" },
                           Case { EIO, "cannot open the camera: Input/output error" } })
    {
        FakeV4l2Device fake;
        auto node = camera ({ fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) });
        node.streamOnErrno = c.streamOnErrno;
        fake.add (node);
        CaptureMac capture (fake.seam());
        EXPECT_EQ (capture.start ({}, 1920, 30.0), juce::String (c.problem));
        EXPECT_EQ (fake.openDescriptors(), 0) << c.problem;
        EXPECT_EQ (capture.description(), juce::String()) << c.problem;
        EXPECT_EQ (capture.setLocked (true), juce::String ("camera not open")) << c.problem;
    }

    // A camera whose only format no converter reads.
    FakeV4l2Device fake;
    fake.add (camera ({ fakeFormat (V4L2_PIX_FMT_H264, { { 1280, 720 } }) }));
    CaptureMac capture (fake.seam());
    EXPECT_EQ (capture.start ({}, 1920, 30.0), juce::String ("the camera sends pictures in a format this program cannot read (H264)"));
    EXPECT_EQ (fake.openDescriptors(), 0);
}

TEST (CaptureList, CaptureNodesInNodeOrderWithStableIds)
{
    FakeV4l2Device fake;
    const auto yuyv = fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } });
    auto add = [&] (const std::string& path, const std::string& card, uint32_t caps, const std::string& byId, const std::string& byPath)
    {
        auto n = camera ({ yuyv }, card);
        n.node = path;
        n.deviceCaps = caps;
        n.byId = byId;
        n.byPath = byPath;
        fake.add (n);
    };
    const uint32_t capture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    add ("/dev/video10", "Late Camera", capture, {}, {});
    add ("/dev/video1", "HD Webcam", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, {}, "pci-0000:00:14.0-usb-0:1:1.0-video-index1");
    add ("/dev/video0", "HD Webcam", capture, "usb-Acme_HD_Webcam_200901010001-video-index0", "pci-0000:00:14.0-usb-0:1:1.0-video-index0");
    add ("/dev/video2", "Zorva Camera", capture, "platform-v4l2loopback-video-index0", {});
    add ("/dev/video3", "Writer", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, {}, {});
    add ("/dev/video4", "Board Camera", capture, {}, "platform-fe801000.csi-video-index0");
    add ("/dev/video5", "Read Only", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, {}, {});
    const ScopedSeam seam (fake.seam());

    const auto devices = CaptureMac::devices();
    std::vector<std::pair<juce::String, juce::String>> got;
    for (const auto& d : devices)
        got.emplace_back (d.uniqueId, d.localizedName);
    const std::vector<std::pair<juce::String, juce::String>> want = {
        { "/dev/v4l/by-id/usb-Acme_HD_Webcam_200901010001-video-index0", "HD Webcam" },
        { "/dev/v4l/by-path/platform-fe801000.csi-video-index0", "Board Camera" },
        { "/dev/video10", "Late Camera" },
    };
    EXPECT_EQ (got, want);
    EXPECT_EQ (CaptureMac::permission(), 0);

    // Scenes store the id; the node and its by-path link name the same camera.
    for (const char* id : { "", "/dev/v4l/by-id/usb-Acme_HD_Webcam_200901010001-video-index0", "/dev/video0",
                            "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0" })
    {
        CaptureMac c;
        EXPECT_EQ (c.start (id, 1920, 30.0), juce::String()) << id;
        EXPECT_TRUE (fake.streaming ("/dev/video0").on) << id;
    }
    CaptureMac c;
    EXPECT_EQ (c.start ("/dev/v4l/by-id/usb-Gone-video-index0", 1920, 30.0), juce::String ("camera not found"));
    EXPECT_EQ (c.start ("/dev/video2", 1920, 30.0), juce::String ("camera not found"));   // the program's own
}

TEST (CaptureList, PermissionAndEmptyLists)
{
    zorvatest::ensurePrivateHome();
    // The camera asked for by its node: /dev/video0.
    struct Case { const char* what; std::vector<int> openErrnos; std::vector<std::string> cards; int permission; const char* startProblem, *askedProblem; };
    const Case cases[] = {
        { "no nodes", {}, {}, 0, "no camera", "camera not found" },
        { "only the program's own camera", { 0 }, { "Zorva Camera" }, 0, "no camera", "camera not found" },
        { "every node refused", { EACCES, EPERM }, { "A", "B" }, 1, "no camera permission", "no camera permission" },
        { "one node opens", { EACCES, 0 }, { "A", "B" }, 0, "", "no camera permission" },
        { "a node that fails otherwise", { EIO, 0 }, { "A", "B" }, 0, "", "cannot open the camera: Input/output error" },
    };
    for (const auto& c : cases)
    {
        FakeV4l2Device fake;
        for (size_t i = 0; i < c.cards.size(); ++i)
        {
            auto n = camera ({ fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) }, c.cards[i]);
            n.node = "/dev/video" + std::to_string (i);
            n.openErrno = c.openErrnos[i];
            fake.add (n);
        }
        const ScopedSeam seam (fake.seam());
        EXPECT_EQ (CaptureMac::permission(), c.permission) << c.what;
        CaptureMac capture;
        EXPECT_EQ (capture.start ({}, 1920, 30.0), juce::String (c.startProblem)) << c.what;
        EXPECT_EQ (capture.start ("/dev/video0", 1920, 30.0), juce::String (c.askedProblem)) << c.what;
        capture.stop();
        EXPECT_EQ (fake.openDescriptors(), 0) << c.what;

        // The answer comes on the message thread.
        std::optional<bool> answer;
        bool onMessageThread = false;
        CaptureMac::requestPermission ([&] (bool granted) {
            answer = granted;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        EXPECT_FALSE (answer.has_value()) << c.what;
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { return answer.has_value(); }, 20000)) << c.what;
        EXPECT_EQ (answer.value_or (false), c.permission == 0) << c.what;
        EXPECT_TRUE (onMessageThread) << c.what;
    }
}

TEST (CaptureFrames, EveryFormatBecomesThePatternInBgra)
{
    for (const uint32_t fourcc : { V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUV420,
                                   V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24 })
    {
        const auto name = v4l2::fourccText (fourcc);
        OpenCamera open (fourcc, 128, 32);
        auto& [fake, capture, received, problem] = open;
        ASSERT_EQ (problem, juce::String()) << name;
        for (uint32_t i = 0; i < 3; ++i)
        {
            ASSERT_EQ (fake.produce (node0), 1) << name;
            ASSERT_TRUE (received.waitFor (i + 1)) << name;
            const auto frame = received.at (i).first;
            EXPECT_EQ (frame.width, 128) << name;
            EXPECT_EQ (frame.height, 32) << name;
            EXPECT_LE (worstDifference (frame, i), 2) << name << " frame " << i;
            EXPECT_EQ (indexOf (frame), (int) i) << name;
        }
        const auto stats = capture.takeStats();
        EXPECT_EQ (stats.frames, 3) << name;
        EXPECT_EQ (stats.dropped, 0) << name;
    }
}

TEST (CaptureFrames, GapsStallsAndLatencyAreCounted)
{
    FakeV4l2Device fake;
    fake.add (camera ({ fakeFormat (V4L2_PIX_FMT_YUYV, { { 64, 16 } }) }));
    CaptureMac capture (fake.seam());

    // The callback stalls on its second frame until the test lets it go.
    Received received;
    std::mutex gate;
    std::condition_variable opened;
    bool stall = false, stalled = false;
    int finished = 0;
    capture.setFrameCallback ([&, keep = received.callback()] (FrameRef& f, double t)
    {
        keep (f, t);
        std::unique_lock<std::mutex> lock (gate);
        stalled = stall;
        opened.notify_all();
        opened.wait (lock, [&] { return ! stall; });
        stalled = false;
        ++finished;
        opened.notify_all();
    });
    fake.setStampAge (node0, 40.0);
    ASSERT_EQ (capture.start ({}, 1920, 30.0), juce::String());

    // A gap of 3 in the sequence: 3 drops.
    fake.produce (node0);
    ASSERT_TRUE (received.waitFor (1));
    fake.skipSequence (node0, 3);
    fake.produce (node0);
    ASSERT_TRUE (received.waitFor (2));
    EXPECT_EQ (fake.lastSequence (node0), 4u);
    auto stats = capture.takeStats();
    EXPECT_EQ (stats.frames, 2);
    EXPECT_EQ (stats.dropped, 3);
    // Latency from the device's time stamps, which are 40 ms old when made.
    EXPECT_GE (stats.meanLatencyMs, 39.9);
    EXPECT_LT (stats.meanLatencyMs, 1000.0);
    EXPECT_GE (stats.maxLatencyMs, stats.meanLatencyMs);
    // Taken again: nothing since.
    stats = capture.takeStats();
    EXPECT_EQ (stats.frames, 0);
    EXPECT_EQ (stats.dropped, 0);
    EXPECT_EQ (stats.meanLatencyMs, 0.0);
    EXPECT_EQ (stats.maxLatencyMs, 0.0);

    // While the callback stalls three frames come; it gets the newest, the two older drop.
    {
        std::unique_lock<std::mutex> lock (gate);
        ASSERT_TRUE (opened.wait_for (lock, std::chrono::seconds (10), [&] { return finished == 2; }));
        stall = true;
    }
    fake.produce (node0);   // frame 2, sequence 5
    {
        std::unique_lock<std::mutex> lock (gate);
        ASSERT_TRUE (opened.wait_for (lock, std::chrono::seconds (10), [&] { return stalled; }));
    }
    EXPECT_EQ (fake.produce (node0, 3), 3);   // frames 3, 4, 5
    {
        const std::lock_guard<std::mutex> lock (gate);
        stall = false;
        opened.notify_all();
    }
    ASSERT_TRUE (received.waitFor (4));
    const auto [newest, seconds] = received.at (3);
    EXPECT_EQ (indexOf (newest), 5);
    EXPECT_NEAR (seconds, fake.stampSeconds (node0, fake.lastSequence (node0)), 1e-5);   // to the microsecond
    stats = capture.takeStats();
    EXPECT_EQ (stats.frames, 2);
    EXPECT_EQ (stats.dropped, 2);
}

TEST (CaptureFrames, StampsThatAreNotMonotonicGiveNoLatency)
{
    FakeV4l2Device fake;
    auto node = camera ({ fakeFormat (V4L2_PIX_FMT_NV12, { { 64, 16 } }) });
    node.monotonicStamps = false;
    fake.add (node);
    CaptureMac capture (fake.seam());
    ASSERT_EQ (capture.start ({}, 1920, 30.0), juce::String());
    // No callback: frames are counted, not delivered.
    fake.produce (node0, 2);
    CaptureStats total;
    EXPECT_TRUE (zorvatest::waitUntil ([&]
    {
        const auto s = capture.takeStats();
        total.frames += s.frames;
        total.dropped += s.dropped;
        total.maxLatencyMs = std::max (total.maxLatencyMs, s.maxLatencyMs);
        return total.frames + total.dropped == 2;
    }, 10000));
    EXPECT_GE (total.frames, 1);
    EXPECT_EQ (total.maxLatencyMs, 0.0);
}

TEST (CaptureFrames, AnUnpluggedCameraEndsTheThreadWithOneLine)
{
    cameratest::LogCapture logs;
    OpenCamera open (V4L2_PIX_FMT_YUYV);
    auto& [fake, capture, received, problem] = open;
    ASSERT_EQ (problem, juce::String());
    fake.produce (node0);
    ASSERT_TRUE (received.waitFor (1));
    EXPECT_TRUE (capture.isRunning());

    fake.unplug (node0);
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return ! capture.isRunning(); }, 10000));
    EXPECT_EQ (capture.problem(), juce::String ("the camera was disconnected"));
    EXPECT_EQ (logs.count ("[Zorva Camera] Fake Webcam went away: No such device"), 1);
    EXPECT_EQ (logs.lines().size(), 1u);
    EXPECT_EQ (capture.setLocked (true), juce::String ("exposure not adjustable, white balance not adjustable"));
    capture.stop();
    EXPECT_EQ (fake.openDescriptors(), 0);

    // Plugged in again elsewhere, it is simply gone from the list.
    const ScopedSeam seam (fake.seam());
    EXPECT_TRUE (CaptureMac::devices().empty());
    EXPECT_EQ (capture.start ({}, 1920, 30.0), juce::String ("no camera"));
}

TEST (CaptureFrames, CorruptJpegsDropAndAreToldWhileTheyLast)
{
    cameratest::LogCapture logs;
    OpenCamera open (V4L2_PIX_FMT_MJPEG);
    auto& [fake, capture, received, problem] = open;
    ASSERT_EQ (problem, juce::String());

    // Frames go one at a time, so that none of them drops for being late.
    auto sendOne = [&]
    {
        fake.produce (node0);
        CaptureStats s;
        EXPECT_TRUE (zorvatest::waitUntil ([&] { s = capture.takeStats(); return s.frames + s.dropped > 0; }, 10000));
        return s;
    };
    fake.corruptJpegs (node0, 1);
    auto s = sendOne();
    EXPECT_EQ (s.frames, 0);
    EXPECT_EQ (s.dropped, 1);
    s = sendOne();
    EXPECT_EQ (s.frames, 1);
    EXPECT_EQ (s.dropped, 0);
    ASSERT_TRUE (received.waitFor (1));
    EXPECT_EQ (indexOf (received.at (0).first), 1);
    EXPECT_EQ (logs.count ("[Zorva Camera] a camera picture could not be read: "), 1);
    EXPECT_EQ (capture.problem(), juce::String());

    // A second of broken pictures is a problem to show; it goes with the first good one.
    fake.corruptJpegs (node0, 30);
    for (int i = 0; i < 30; ++i)
        sendOne();
    EXPECT_EQ (capture.problem(), juce::String ("the camera sends pictures that cannot be read"));
    EXPECT_EQ (logs.count ("could not be read"), 2);
    sendOne();
    ASSERT_TRUE (received.waitFor (2));
    EXPECT_EQ (capture.problem(), juce::String());
    EXPECT_TRUE (capture.isRunning());
}

TEST (CaptureLock, ExposureAndWhiteBalanceKeepTheirValues)
{
    const auto all = webcamControls();
    auto without = [&] (uint32_t a, uint32_t b)
    {
        std::vector<FakeControl> left;
        for (const auto& c : all)
            if (c.id != a && c.id != b)
                left.push_back (c);
        return left;
    };
    auto changed = [&] (uint32_t id, std::function<void (FakeControl&)> change)
    {
        auto list = all;
        for (auto& c : list)
            if (c.id == id)
                change (c);
        return list;
    };
    struct Case { const char* what; std::vector<FakeControl> controls; const char* locked; const char* freed; int32_t autoMode; };
    const Case cases[] = {
        { "a webcam", all, "exposure locked, white balance locked", "exposure auto, white balance auto", V4L2_EXPOSURE_APERTURE_PRIORITY },
        { "no white balance", without (V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE),
          "exposure locked, white balance not adjustable", "exposure auto, white balance not adjustable", V4L2_EXPOSURE_APERTURE_PRIORITY },
        { "read-only exposure", changed (V4L2_CID_EXPOSURE_AUTO, [] (FakeControl& c) { c.readOnly = true; }),
          "exposure not adjustable, white balance locked", "exposure not adjustable, white balance auto", V4L2_EXPOSURE_APERTURE_PRIORITY },
        { "inactive white balance", changed (V4L2_CID_AUTO_WHITE_BALANCE, [] (FakeControl& c) { c.inactive = true; }),
          "exposure locked, white balance not adjustable", "exposure auto, white balance not adjustable", V4L2_EXPOSURE_APERTURE_PRIORITY },
        { "a full automatic mode", changed (V4L2_CID_EXPOSURE_AUTO, [] (FakeControl& c) { c.menuItems = { 0, 1, 3 }; }),
          "exposure locked, white balance locked", "exposure auto, white balance auto", V4L2_EXPOSURE_AUTO },
        { "no manual mode", changed (V4L2_CID_EXPOSURE_AUTO, [] (FakeControl& c) { c.menuItems = { 3 }; }),
          "exposure not adjustable, white balance locked", "exposure auto, white balance auto", V4L2_EXPOSURE_APERTURE_PRIORITY },
        { "nothing", {}, "exposure not adjustable, white balance not adjustable", "exposure not adjustable, white balance not adjustable", -1 },
    };
    for (const auto& c : cases)
    {
        FakeV4l2Device fake;
        auto node = camera ({ fakeFormat (V4L2_PIX_FMT_YUYV, { { 64, 16 } }) });
        node.controls = c.controls;
        // What the automatic modes chose, away from the defaults a driver resets to.
        for (auto& control : node.controls)
        {
            if (control.id == V4L2_CID_EXPOSURE_ABSOLUTE) control.value = 333;
            if (control.id == V4L2_CID_WHITE_BALANCE_TEMPERATURE) control.value = 5100;
        }
        fake.add (node);
        CaptureMac capture (fake.seam());
        EXPECT_EQ (capture.setLocked (true), juce::String ("camera not open")) << c.what;
        ASSERT_EQ (capture.start ({}, 1920, 30.0), juce::String()) << c.what;
        const auto exposureBefore = fake.control (node0, V4L2_CID_EXPOSURE_AUTO);
        EXPECT_EQ (capture.setLocked (true), juce::String (c.locked)) << c.what;
        if (juce::String (c.locked).startsWith ("exposure locked"))
        {
            EXPECT_EQ (fake.control (node0, V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL) << c.what;
            EXPECT_EQ (fake.control (node0, V4L2_CID_EXPOSURE_ABSOLUTE), 333) << c.what;
        }
        else
            EXPECT_EQ (fake.control (node0, V4L2_CID_EXPOSURE_AUTO), exposureBefore) << c.what;
        if (juce::String (c.locked).endsWith ("white balance locked"))
        {
            EXPECT_EQ (fake.control (node0, V4L2_CID_AUTO_WHITE_BALANCE), 0) << c.what;
            EXPECT_EQ (fake.control (node0, V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5100) << c.what;
        }
        EXPECT_EQ (capture.setLocked (false), juce::String (c.freed)) << c.what;
        if (c.autoMode >= 0 && juce::String (c.freed).startsWith ("exposure auto"))
        {
            EXPECT_EQ (fake.control (node0, V4L2_CID_EXPOSURE_AUTO), c.autoMode) << c.what;
        }
        if (juce::String (c.freed).endsWith ("white balance auto"))
        {
            EXPECT_EQ (fake.control (node0, V4L2_CID_AUTO_WHITE_BALANCE), 1) << c.what;
        }
        capture.stop();
        EXPECT_EQ (capture.setLocked (false), juce::String ("camera not open")) << c.what;
    }
}

TEST (CaptureFrames, TheFormatNamesTheMatrixAndTheRange)
{
    // One flat YUYV colour read under each colour space a driver may name: BT.601 limited
    // for a webcam's usual sRGB, BT.709 for HD, full range for the JPEG colour space, and
    // what the encoding and quantization fields say over the colour space's defaults.
    constexpr int y = 145, cb = 54, cr = 34;
    struct Matrix { double kr, kb; };
    constexpr Matrix bt601 { 0.299, 0.114 }, bt709 { 0.2126, 0.0722 };
    auto expected = [&] (Matrix m, bool full)
    {
        const double luma = full ? y : (y - 16) * 255.0 / 219.0;
        const double scale = full ? 1.0 : 255.0 / 224.0;
        const double u = (cb - 128) * scale, v = (cr - 128) * scale;
        const double kg = 1.0 - m.kr - m.kb;
        const double r = luma + 2.0 * (1.0 - m.kr) * v;
        const double b = luma + 2.0 * (1.0 - m.kb) * u;
        const double g = (luma - m.kr * r - m.kb * b) / kg;
        auto byte = [] (double x) { return std::clamp ((int) std::lround (x), 0, 255); };
        return std::array<int, 3> { byte (b), byte (g), byte (r) };
    };
    struct Case { const char* what; uint32_t colorspace, encoding, quantization; Matrix matrix; bool full; };
    const Case cases[] = {
        { "sRGB", V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, bt601, false },
        { "unnamed", V4L2_COLORSPACE_DEFAULT, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, bt601, false },
        { "Rec. 709", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, bt709, false },
        { "JPEG", V4L2_COLORSPACE_JPEG, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, bt601, true },
        { "sRGB with a 709 encoding", V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_DEFAULT, bt709, false },
        { "Rec. 709 in full range", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_FULL_RANGE, bt709, true },
        { "JPEG in limited range", V4L2_COLORSPACE_JPEG, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_LIM_RANGE, bt601, false },
    };
    std::vector<uint8_t> picture;
    for (int i = 0; i < 32 * 8 / 2; ++i)
        picture.insert (picture.end(), { (uint8_t) y, (uint8_t) cb, (uint8_t) y, (uint8_t) cr });
    for (const auto& c : cases)
    {
        v4l2::PictureFormat format;
        format.fourcc = V4L2_PIX_FMT_YUYV;
        format.width = 32;
        format.height = 8;
        format.bytesPerLine = 64;
        format.colorspace = c.colorspace;
        format.ycbcrEncoding = c.encoding;
        format.quantization = c.quantization;
        v4l2::Converter converter (format);
        PixelBuffer out (32, 8);
        std::string error;
        ASSERT_TRUE (converter.convert (picture.data(), picture.size(), out, error)) << c.what << error;
        const auto want = expected (c.matrix, c.full);
        const uint8_t* got = out.row (4) + 16 * 4;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR (got[channel], want[(size_t) channel], 2) << c.what << " channel " << channel;
        EXPECT_EQ (got[3], 255) << c.what;
    }

    // Too few bytes for the picture: no picture, a reason.
    v4l2::PictureFormat format;
    format.fourcc = V4L2_PIX_FMT_NV12;
    format.width = 32;
    format.height = 8;
    v4l2::Converter converter (format);
    PixelBuffer out (32, 8);
    std::string error;
    EXPECT_FALSE (converter.convert (picture.data(), 100, out, error));
    EXPECT_EQ (error, "short picture: 100 bytes");
}
