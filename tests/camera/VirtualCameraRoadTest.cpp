// The whole road of a picture through the virtual camera on an in-memory V4L2 system: the
// helper's core writes the loopback node through its real output code, the probe reads the
// node back through the camera capture, as any program would.
#include <gtest/gtest.h>
#include "HelperCore.h"
#include "V4l2Output.h"
#include "VcamFixtures.h"
#include "camera/linux/LatencyProbeMac.h"
#include "support/camera/FakeV4l2Device.h"
#include <atomic>

using namespace zorvatest::camera;

namespace
{
struct Road
{
    Road()
    {
        FakeNode webcam;
        webcam.formats = { fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) };
        device.add (webcam);
        device.add (loopbackNode());
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i, clockNs += 1000000000 / 120)
            core.tick (clockNs);
    }

    FakeV4l2Device device;
    zorvacam::V4l2Output output { device.seam() };
    juce::StringArray log;
    zorvacam::Core core { output, [this] (const juce::String& l) { log.add (l); } };
    int64_t clockNs = 0;
};

// Everything the probe counted so far, added up over takeStats calls.
struct Tally
{
    int frames = 0, undecoded = 0, repeats = 0;
    double maxMs = 0;
    int seen() const { return frames + undecoded + repeats; }
    void add (const zvcam::ProbeStats& s)
    {
        frames += s.frames;
        undecoded += s.undecoded;
        repeats += s.repeats;
        maxMs = std::max (maxMs, s.maxMs);
    }
};
}

TEST (VirtualCameraRoad, EveryTagIsMatchedThroughTheLoopbackNode)
{
    Road road;
    // Before the helper writes, the node is no camera yet (exclusive caps): it cannot be read.
    zvcam::LatencyProbeMac early ({ zvcam::latencyProbeReader (road.device.seam()), {} });
    EXPECT_EQ (early.start(), "cannot open Zorva Camera for the probe");

    road.tick();   // opens the node and writes the first card
    ASSERT_TRUE (road.output.isOpen());
    zvcam::LatencyProbeMac probe ({ zvcam::latencyProbeReader (road.device.seam()), {} });
    ASSERT_EQ (probe.start(), "");
    EXPECT_EQ (road.device.streaming ("/dev/video10").width, 1080);

    // The card: read back, never matched.
    Tally tally;
    for (int i = 0; i < 12; ++i)
    {
        road.tick (4);
        zorvatest::waitUntil ([&] { tally.add (probe.takeStats()); return tally.seen() >= i; }, 2000);
    }
    EXPECT_GE (tally.seen(), 10);
    EXPECT_EQ (tally.frames, 0);

    // Tagged pictures, each read back before the next is sent.
    Tally tagged;
    for (int i = 0; i < 60; ++i)
    {
        auto picture = vcamtest::greyFrame (1080, 1920, 100);
        probe.tagAndNote (picture, (uint64_t) (5000 + i));
        const auto* p = zvcam::bgraOf (picture);
        road.core.onFrame (p->bytes, p->width, p->height, p->bytesPerRow, road.clockNs);
        ASSERT_TRUE (zorvatest::waitUntil ([&] { tagged.add (probe.takeStats()); return tagged.seen() > i; }, 20000)) << i;
        road.tick (4);
    }
    probe.stop();
    EXPECT_EQ (tagged.frames, 60);
    EXPECT_EQ (tagged.undecoded, 0);
    EXPECT_EQ (tagged.repeats, 0);
    EXPECT_GT (tagged.maxMs, 0.0);
}

TEST (VirtualCameraRoad, AReaderHoldsTheFormatUntilItLeaves)
{
    Road road;
    road.tick();
    zvcam::LatencyProbeMac probe ({ zvcam::latencyProbeReader (road.device.seam()), {} });
    ASSERT_EQ (probe.start(), "");

    // Landscape pictures while the probe reads portrait: the node keeps its size.
    const auto landscape = vcamtest::greyFrame (1920, 1080);
    const auto* p = zvcam::bgraOf (landscape);
    for (int i = 0; i < 90; ++i)
    {
        road.core.onFrame (p->bytes, 1920, 1080, p->bytesPerRow, road.clockNs);
        road.tick (4);
    }
    EXPECT_EQ (road.core.activeFormat(), 0);
    EXPECT_EQ (road.device.streaming ("/dev/video10").width, 1080);
    EXPECT_GE (road.core.counters().reopenings, 2);

    // The reader leaves: the next reopening takes the landscape size.
    probe.stop();
    for (int i = 0; i < 40; ++i)
    {
        road.core.onFrame (p->bytes, 1920, 1080, p->bytesPerRow, road.clockNs);
        road.tick (4);
    }
    EXPECT_EQ (road.core.activeFormat(), 1);
    EXPECT_GT (road.core.counters().forwarded, 0);
}
