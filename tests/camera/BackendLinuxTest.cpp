// The Linux video back end: its pictures and pools, what it reports of this computer, the
// synthetic camera of the studio's tests and the capture callback under swaps.
#include <gtest/gtest.h>
#include "camera/linux/BackendLinux.h"
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/TestVideoBackend.h"
#include "camera/Scene.h"
#include "core/linux/OsDescription.h"
#include "support/TestHome.h"
#include "support/camera/FakeV4l2Device.h"
#include <atomic>
#include <deque>
#include <thread>

using namespace zvcam;

namespace
{
// Each pixel holds its own row-major index under an opaque alpha, so one pixel read back anywhere
// tells which source pixel it was taken from. The index has 24 bits of room: the largest picture
// here, 1920x1080, has 2,073,600 pixels, well below 16,777,216.
FrameRef numbered (int w, int h)
{
    auto buffer = std::make_shared<PixelBuffer> (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The line's start is asked for at each y because lines are padded: 33 pixels fill 132
            // bytes of a 192-byte row, so stepping by width * 4 would drift into the padding.
            auto* p = reinterpret_cast<uint32_t*> (buffer->row (y)) + x;
            *p = 0xff000000u | (uint32_t) (y * w + x);
        }
    return adoptPixelBuffer (buffer);
}

// A buffer of another type. Wrapped in a frame of 10x10 it is not empty, so a refusal of it comes
// from the buffer's type alone.
struct NotBgra : FrameBuffer {};
}

TEST (PixelBuffers, RowsPoolsAndAdoption)
{
    // The widths sit around the 64-byte step, which is 16 pixels: 15 pixels need 60 bytes and pad
    // to 64, 16 fill 64 exactly, and 17 need 68 and so at least 128.
    for (const int w : { 1, 15, 16, 17, 1080, 1921 })
    {
        PixelBuffer b (w, 3);
        EXPECT_EQ (b.bytesPerRow % 64, 0u);
        EXPECT_GE (b.bytesPerRow, (size_t) w * 4);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (b.bytes) % 64, 0u);
    }
    EXPECT_TRUE (adoptPixelBuffer (nullptr).isEmpty());
    EXPECT_TRUE (adoptPixelBuffer (std::make_shared<PixelBuffer> (0, 5)).isEmpty());

    // At least six buffers; more on demand; each comes back with its last reference, also
    // after the pool went.
    auto pool = std::make_unique<PixelBufferPool> (8, 4);
    EXPECT_EQ (pool->buffersMade(), 6);
    std::vector<FrameRef> out;
    // Nine are held at once, three more than the pool starts with, so the last three calls have to
    // make new buffers.
    for (int i = 0; i < 9; ++i)
        out.push_back (pool->take());
    EXPECT_EQ (pool->buffersMade(), 9);
    EXPECT_EQ (pool->buffersFree(), 0);
    // A second reference to the same buffer: clearing out[0] alone must not give the buffer back,
    // clearing the copy as well must.
    auto copy = out[0];
    out[0] = {};
    EXPECT_EQ (pool->buffersFree(), 0);
    copy = {};
    EXPECT_EQ (pool->buffersFree(), 1);
    // The pool goes while eight frames still hold its buffers, so the clear below runs their
    // release with no pool behind it.
    pool.reset();
    out.clear();   // freed, not returned to a pool that is gone
    EXPECT_TRUE (PixelBufferPool (0, 0).take().isEmpty());
}

TEST (PixelBuffers, ImagesAndBytes)
{
    auto backend = makeBackendLinux (linuxParts (0));
    struct Case { int w, h, maxW, maxH, outW, outH; };
    // The picture is fitted into the box without enlarging it, and no side falls below 1.
    // 1920x1080 in 640x640 scales by 1/3 to 640x360; the 4000 box leaves the size alone; 3x1000 in
    // 100x100 scales by 0.1, where the width of 0.3 becomes 1.
    for (const auto& c : { Case { 1920, 1080, 640, 640, 640, 360 }, Case { 1920, 1080, 4000, 4000, 1920, 1080 },
                           Case { 1920, 1080, 1, 1, 1, 1 }, Case { 3, 1000, 100, 100, 1, 100 } })
    {
        const auto frame = numbered (c.w, c.h);
        const auto image = backend->toImage (frame, c.maxW, c.maxH);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.outW);
        EXPECT_EQ (image.getHeight(), c.outH);
        // Nearest neighbour: pixel (x, y) of the picture is source pixel (x / scale, y / scale).
        const double scale = std::min ((double) c.maxH / c.h, std::min ((double) c.maxW / c.w, 1.0));
        const int x = c.outW - 1, y = c.outH - 1;
        // The last pixel is the one where a wrong scale shows most. For 640x360, pixel (639, 359)
        // comes from source (1917, 1077), index 1077 * 1920 + 1917 = 2,069,757. The clamp keeps
        // rounding from pointing past the last source row or column.
        const int sx = std::min ((int) (x / scale), c.w - 1), sy = std::min ((int) (y / scale), c.h - 1);
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000u | (uint32_t) (sy * c.w + sx));
    }
    const FrameRef other { std::make_shared<NotBgra>(), 10, 10 };
    EXPECT_TRUE (backend->toImage ({}, 100, 100).isNull());
    EXPECT_TRUE (backend->toImage (other, 100, 100).isNull());

    int calls = 0;
    size_t stride = 0;
    const auto frame = numbered (33, 7);
    // The check for 231 = 33 * 7 pixels is what proves that the request for 4x4 below is answered
    // with the whole frame.
    auto reader = [&] (const uint8_t* p, int w, int h, size_t bpr) { ++calls; stride = bpr; EXPECT_EQ (w * h, 231); EXPECT_NE (p, nullptr); };
    EXPECT_TRUE (backend->readBgra (frame, reader));
    EXPECT_TRUE (backend->readBgraSmall (frame, 4, 4, reader));   // the full-size frame
    EXPECT_EQ (calls, 2);
    // 33 pixels take 132 bytes, and the next multiple of 64 is 192. The reader must be given this
    // stride, not the width in bytes.
    EXPECT_EQ (stride, 192u);
    EXPECT_FALSE (backend->readBgra ({}, reader));
    EXPECT_FALSE (backend->readBgra (other, reader));
    // The buffer pointers are compared, so the segmentation frame has to share the picture and not
    // copy it.
    const auto seg = backend->toSegFrame (frame, 12.5);
    EXPECT_EQ (seg.frame.buffer, frame.buffer);
    EXPECT_EQ (seg.captureMs, 12.5);
}

TEST (BackendLinux, ReportsThisComputerAndItsStandIns)
{
    // A computer without webcams, whatever this one has.
    zorvatest::camera::FakeV4l2Device noWebcams;
    // Declared before the back end, so that the fake is in place when the back end is made and is
    // still there when it is destroyed.
    const zorvatest::camera::ScopedSeam seam (noWebcams.seam());
    auto backend = makeBackendLinux (linuxParts (2));
    const auto caps = backend->caps();
    EXPECT_TRUE (caps.gpuUsable);
    EXPECT_EQ (caps.gpuName, "CPU compositor, 3 threads");
    EXPECT_FALSE (caps.gpuName.containsIgnoreCase ("intel"));
    EXPECT_TRUE (caps.newCameraKind);
    EXPECT_TRUE (caps.personSegmentation);   // the embedded models build on this processor
    EXPECT_FALSE (caps.personAccurate);      // they are the fast and balanced tiers only
    EXPECT_EQ (caps.osLabel, platform::osDescription());
    EXPECT_EQ (caps.osLabelAgain, caps.osLabel);
    EXPECT_TRUE (caps.osLabel.startsWith ("Linux"));

    ASSERT_NE (backend->compositor(), nullptr);
    EXPECT_TRUE (backend->compositor()->isValid());
    EXPECT_TRUE (backend->cameras().isEmpty());
    // startCapture answers with a text: empty means that capture runs, anything else is the reason
    // why it does not.
    EXPECT_EQ (backend->startCapture ("video0", [] (FrameRef&, double) {}), "camera not found");
    EXPECT_EQ (backend->cameraPermission(), 0);
    EXPECT_EQ (backend->setCameraLocked (true), "camera not open");
    EXPECT_EQ (backend->captureProblem(), "");
    EXPECT_FALSE (backend->sink()->send (numbered (4, 4)));
    // With no frame accepted by the sink its latency reads -1, whereas the capture statistics
    // further down report a mean of 0.
    EXPECT_EQ (backend->sink()->takeStats().latencyMs, -1.0);
    EXPECT_NE (dynamic_cast<CaptureWindowMac*> (backend->window()), nullptr);   // the output window
    EXPECT_FALSE (backend->window()->isVisible());
    auto probe = backend->makeLatencyProbe();
    ASSERT_NE (probe, nullptr);
    EXPECT_FALSE (probe->start().isEmpty());   // no camera to read here
    auto player = backend->makePlayer();
    EXPECT_NE (dynamic_cast<BackgroundPlayerMac*> (player.get()), nullptr);     // FFmpeg's player
    EXPECT_FALSE (player->load (juce::File ("/tmp/x.mp4")).isEmpty());
    EXPECT_FALSE (player->isLoaded());
    EXPECT_EQ (backend->takeCaptureStats().meanLatencyMs, 0.0);
}

TEST (BackendLinux, TestBackendRunsTheSyntheticCamera)
{
    // Gives the test the back end's own camera, sink and window. They belong to the back end, so
    // the view is of use only while that lives.
    TestBackendView view;
    TestVideoBackend::Options options;
    options.width = 64;
    options.height = 36;
    options.fps = 200;
    options.flatCompositor = true;
    auto backend = makeTestVideoBackend (options, &view);
    EXPECT_EQ (backend->cameras(), juce::StringArray (TestVideoBackend::cameraName));
    std::mutex m;
    std::vector<int> numbers;
    ASSERT_EQ (backend->startCapture (TestVideoBackend::cameraName, [&] (FrameRef& f, double)
    {
        const std::lock_guard<std::mutex> lock (m);
        numbers.push_back (syntheticFrameNumber (f));
        EXPECT_EQ (f.width, 64);
    }), "");
    // The lock is taken afresh for each look, which lets the capture callback append between two
    // looks.
    EXPECT_TRUE (zorvatest::waitUntil ([&] { const std::lock_guard<std::mutex> lock (m); return numbers.size() >= 5; }));
    // Stopping first keeps the statistics below still: no frame can arrive between the two takes,
    // so the second must count 0.
    backend->stopCapture();
    {
        const std::lock_guard<std::mutex> lock (m);
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ (numbers[i], (int) i);   // in order, numbered from 0
    }
    const auto first = backend->takeCaptureStats();
    EXPECT_GE (first.frames, 5);
    EXPECT_EQ (backend->takeCaptureStats().frames, 0);
    EXPECT_EQ (backend->takeCaptureStats().meanLatencyMs, 0.0);
    EXPECT_TRUE (backend->cameraDescription().contains ("64x36"));
    EXPECT_EQ (backend->startCapture ("another", [] (FrameRef&, double) {}), "camera not found");
    EXPECT_EQ (backend->setCameraLocked (true), "exposure locked");
    EXPECT_EQ (view.camera->lockCalls(), 1);

    // The sink and the window count what they get.
    auto out = backend->compositor()->render ({}, {}, 0.0);
    EXPECT_TRUE (backend->sink()->send (out));
    backend->window()->show (Orientation::portrait);
    backend->window()->present (out);
    EXPECT_EQ (view.sink->sent.load(), 1);
    EXPECT_TRUE (view.window->isVisible());
    EXPECT_EQ (view.window->presented.load(), 1);

    // The environment variable puts it behind the platform's own factory.
    ::setenv (TestVideoBackend::environmentVariable, "flat", 1);
    // The variable is needed only while the factory runs. It is removed straight afterwards so
    // that later tests in this process get the usual back end.
    auto chosen = makePlatformBackend();
    ::unsetenv (TestVideoBackend::environmentVariable);
    EXPECT_EQ (chosen->cameras(), juce::StringArray (TestVideoBackend::cameraName));
    EXPECT_EQ (chosen->caps().gpuName, "flat test compositor");
}

TEST (BackendLinux, SwappedCallbacksNeverSeeAnOldCapturesFrame)
{
    // The synthetic camera at 1000 frames a second while the callback is replaced again and
    // again: a callback gets no frame after the start that replaced it returned.
    TestVideoBackend::Options options;
    options.width = 16;
    options.height = 9;
    options.fps = 1000;
    options.flatCompositor = true;
    auto backend = makeTestVideoBackend (options);
    constexpr int swaps = 60;
    // One flag and one counter for each callback. Both containers keep their size, so the
    // callbacks can use them by reference while the loop goes on.
    std::deque<std::atomic<bool>> closed (swaps);
    std::deque<std::atomic<int>> calls (swaps);
    std::atomic<int> stale { 0 };
    for (int i = 0; i < swaps; ++i)
    {
        // The index is captured by value: by reference, an old callback would read the loop's
        // current i and look at its successor's flag.
        ASSERT_EQ (backend->startCapture (TestVideoBackend::cameraName, [&, i] (FrameRef& f, double)
        {
            if (closed[(size_t) i].load())
                ++stale;
            ++calls[(size_t) i];
            EXPECT_GE (syntheticFrameNumber (f), 0);
        }), "");
        // Set only once the new start has returned. While that start is still running the old
        // callback may get a frame, which is no error.
        if (i > 0)
            closed[(size_t) i - 1] = true;
        const int before = calls[(size_t) i].load();
        // The result is not checked: a swap without a frame in time is tolerated here and limited
        // by the count at the end.
        zorvatest::waitUntil ([&] { return calls[(size_t) i].load() > before; }, 2000);
    }
    // The callbacks refer to the flags and counters, which are destroyed before the back end is,
    // so capture has to end before the test returns.
    backend->stopCapture();
    closed[swaps - 1] = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (20));   // a late frame would show now
    EXPECT_EQ (stale.load(), 0);
    int reached = 0;
    for (auto& c : calls)
        reached += c.load() > 0 ? 1 : 0;
    // Without this the test would pass if hardly a callback ever ran: at least 30 of the 60 must
    // have had a frame before being replaced.
    EXPECT_GE (reached, swaps / 2);
}
