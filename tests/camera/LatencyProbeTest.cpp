// The latency probe: its tag cells, what it counts of the pictures it reads back, its
// statistics, starting and stopping its reader, and the whole road through the helper's
// core and an in-memory loopback node, every tag matched.
#include <gtest/gtest.h>
#include "HelperCore.h"
#include "VcamFixtures.h"
#include "camera/linux/LatencyProbeMac.h"
#include "support/camera/FakeV4l2Device.h"
#include "support/camera/MemoryLoopback.h"

using zvcam::LatencyProbeMac;

namespace
{
// A reader the test feeds by hand.
struct HandReader final : LatencyProbeMac::FrameReader
{
    juce::String open (OnFrame f) override
    {
        if (refuse) return "busy";
        onFrame = std::move (f);
        ++opens;
        return {};
    }
    void close() override
    {
        onFrame = nullptr;
        ++closes;
    }
    void deliver (const zvcam::FrameRef& frame)
    {
        const auto* p = zvcam::bgraOf (frame);
        if (onFrame) onFrame (p->bytes, p->width, p->height, p->bytesPerRow);
    }
    OnFrame onFrame;
    bool refuse = false;
    int opens = 0, closes = 0;
};

struct Rig
{
    Rig()
        : probe (LatencyProbeMac::Seams { [this]() -> std::unique_ptr<LatencyProbeMac::FrameReader> {
                                              if (! listed) return nullptr;
                                              auto r = std::make_unique<HandReader>();
                                              r->refuse = refuse;
                                              reader = r.get();
                                              return r;
                                          },
                                          [this] { return now; } })
    {
    }
    bool listed = true, refuse = false;
    double now = 1000.0;
    HandReader* reader = nullptr;
    LatencyProbeMac probe;
};

bool cellIsWhite (const zvcam::PixelBuffer& p, int cell)
{
    for (const int y : { 0, 20, 39 })
        for (const int x : { 0, 20, 39 })
        {
            const auto* q = p.row (y) + (cell * 40 + x) * 4;
            if (q[0] != 255 || q[1] != 255 || q[2] != 255 || q[3] != 255) return false;
        }
    return true;
}
}

TEST (LatencyProbe, TagCellsAndTheirReading)
{
    auto frame = vcamtest::greyFrame (1080, 1920, 90);
    Rig rig;
    rig.probe.tagAndNote (frame, 5);
    const auto& p = *zvcam::bgraOf (frame);
    for (int cell = 0; cell < 24; ++cell)
    {
        SCOPED_TRACE (cell);
        EXPECT_EQ (cellIsWhite (p, cell), cell == 0 || cell == 2);
        EXPECT_EQ (p.row (20)[(cell * 40 + 20) * 4], cell == 0 || cell == 2 ? 255 : 0);
    }
    EXPECT_EQ (p.row (40)[0], 90);       // below the strip: untouched
    EXPECT_EQ (p.row (0)[960 * 4], 90);  // right of it: untouched
    EXPECT_EQ (LatencyProbeMac::readTag (p.bytes, p.width, p.height, p.bytesPerRow), 5);

    // Only the low 24 bits are written; every bit reads back.
    for (const uint64_t tag : { (uint64_t) 0, (uint64_t) 0xFFFFFF, (uint64_t) 0x1A5A5A5, (uint64_t) 0x800001 })
    {
        LatencyProbeMac::writeTag (tag, zvcam::bgraOf (frame)->bytes, p.bytesPerRow);
        EXPECT_EQ (LatencyProbeMac::readTag (p.bytes, p.width, p.height, p.bytesPerRow), (int64_t) (tag & 0xFFFFFF));
    }
    // A picture 720 wide carries no tag, and gets none.
    auto narrow = vcamtest::greyFrame (720, 1280, 90);
    rig.probe.tagAndNote (narrow, 5);
    EXPECT_EQ (zvcam::bgraOf (narrow)->row (20)[20 * 4], 90);
    EXPECT_EQ (LatencyProbeMac::readTag (zvcam::bgraOf (narrow)->bytes, 720, 1280, zvcam::bgraOf (narrow)->bytesPerRow), -1);
}

TEST (LatencyProbe, CountsWhatItReadsBack)
{
    Rig rig;
    ASSERT_EQ (rig.probe.start(), "");
    EXPECT_EQ (rig.probe.start(), "");   // already running
    EXPECT_EQ (rig.reader->opens, 1);

    // The card (black cells, tag 0) before any tag 0 was sent: unmatched, then repeats; a
    // picture 720 wide: unmatched.
    const auto card = vcamtest::greyFrame (1080, 1920, 10);
    rig.reader->deliver (card);
    rig.reader->deliver (card);
    rig.reader->deliver (card);
    rig.reader->deliver (vcamtest::greyFrame (720, 1280, 10));
    auto s = rig.probe.takeStats();
    EXPECT_EQ (s.frames, 0);
    EXPECT_EQ (s.undecoded, 2);
    EXPECT_EQ (s.repeats, 2);

    // Tags read 10, 20, 30 and 40 ms after they were sent.
    for (int i = 1; i <= 4; ++i)
    {
        auto f = vcamtest::greyFrame (1080, 1920);
        rig.now = 2000.0 + i * 100;
        rig.probe.tagAndNote (f, (uint64_t) i);
        rig.now += 10.0 * i;
        rig.reader->deliver (f);
    }
    s = rig.probe.takeStats();
    EXPECT_EQ (s.frames, 4);
    EXPECT_DOUBLE_EQ (s.meanMs, 25.0);
    EXPECT_DOUBLE_EQ (s.p95Ms, 40.0);
    EXPECT_DOUBLE_EQ (s.maxMs, 40.0);
    EXPECT_EQ (s.undecoded, 0);
    s = rig.probe.takeStats();
    EXPECT_EQ (s.frames, 0);
    EXPECT_EQ (s.meanMs, 0.0);
    EXPECT_EQ (s.p95Ms, 0.0);
    EXPECT_EQ (s.maxMs, 0.0);

    // A tag overwritten by one 512 higher no longer matches.
    auto old = vcamtest::greyFrame (1080, 1920);
    rig.probe.tagAndNote (old, 7);
    auto newer = vcamtest::greyFrame (1080, 1920);
    rig.probe.tagAndNote (newer, 7 + 512);
    rig.reader->deliver (old);
    EXPECT_EQ (rig.probe.takeStats().undecoded, 1);

    // stop closes the reader before it goes; no picture is counted after it.
    auto* reader = rig.reader;
    rig.probe.stop();
    EXPECT_EQ (reader->closes, 1);
}

TEST (LatencyProbe, StartReportsAMissingOrRefusingCamera)
{
    Rig missing;
    missing.listed = false;
    EXPECT_EQ (missing.probe.start(), "Zorva Camera is not listed");
    Rig refusing;
    refusing.refuse = true;
    EXPECT_EQ (refusing.probe.start(), "cannot open Zorva Camera for the probe");
    // A V4L2 system with a webcam only: the reader of the camera is not made.
    zorvatest::camera::FakeV4l2Device device;
    zorvatest::camera::FakeNode webcam;
    webcam.formats = { zorvatest::camera::fakeFormat (V4L2_PIX_FMT_YUYV, { { 640, 480 } }) };
    device.add (webcam);
    EXPECT_EQ (zvcam::latencyProbeReader (device.seam())(), nullptr);
}

TEST (LatencyProbe, EveryTagIsMatchedThroughTheHelper)
{
    // Studio side: tagged pictures; helper: its core on an in-memory node; reader: the
    // node's YU12 pictures as BGRA (the luma as grey is enough for the cells).
    zorvatest::camera::MemoryLoopback node;
    zorvacam::Core core (node, [] (const juce::String&) {});
    Rig rig;
    ASSERT_EQ (rig.probe.start(), "");
    int64_t clockNs = 0;
    int lastWrites = 0;
    const auto readBack = [&] {
        if (node.writeCount() == lastWrites) return;
        lastWrites = node.writeCount();
        const auto yuv = node.lastPicture();
        auto bgra = std::make_shared<zvcam::PixelBuffer> (node.lastSize.width, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < node.lastSize.width; ++x)
            {
                const auto v = yuv[(size_t) y * (size_t) node.lastSize.width + (size_t) x];
                auto* p = bgra->row (y) + x * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        rig.reader->deliver (zvcam::adoptPixelBuffer (bgra));
    };
    // Half a second of the card first, then 200 tagged pictures at 30 a second.
    for (; clockNs < 500000000; clockNs += 1000000000 / 120)
    {
        core.tick (clockNs);
        readBack();
    }
    const auto cardStats = rig.probe.takeStats();
    EXPECT_EQ (cardStats.frames, 0);
    EXPECT_EQ (cardStats.undecoded + cardStats.repeats, node.writeCount());
    for (int i = 0; i < 200; ++i)
    {
        auto picture = vcamtest::greyFrame (1080, 1920, 60);
        rig.now += 33.0;
        rig.probe.tagAndNote (picture, (uint64_t) (1000 + i));
        const auto* p = zvcam::bgraOf (picture);
        rig.now += 2.0;
        core.onFrame (p->bytes, p->width, p->height, p->bytesPerRow, clockNs);
        readBack();
        for (int t = 0; t < 4; ++t, clockNs += 1000000000 / 120)
            core.tick (clockNs);
    }
    const auto s = rig.probe.takeStats();
    EXPECT_EQ (s.frames, 200);
    EXPECT_EQ (s.undecoded, 0);
    EXPECT_EQ (s.repeats, 0);
    EXPECT_DOUBLE_EQ (s.maxMs, 2.0);
}
