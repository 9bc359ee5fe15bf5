// The studio's sink against the helper's socket server in the same process, on a sysfs
// and a clock of the test's own: the missing camera, full slots, reconnecting, a new size,
// statistics, and a helper that goes away.
#include <gtest/gtest.h>
#include "SinkServer.h"
#include "VcamFixtures.h"
#include "camera/linux/VirtualCameraSinkMac.h"
#include <unistd.h>

using zvcam::VirtualCameraSinkMac;

namespace
{
struct Rig
{
    Rig()
    {
        f.addNode (0, "Integrated Camera");
        f.addNode (12, "Zorva Camera");
    }

    std::unique_ptr<zorvacam::SinkServer> startHelper()
    {
        auto s = std::make_unique<zorvacam::SinkServer> (
            f.socket, "1.2.3",
            zorvacam::SinkServer::Events { [this] (const uint8_t* p, int w, int h, size_t, int64_t) { got.push_back ({ w, h, p[0] }); },
                                           [this] { ++stops; }, {}, [] { return 0; } },
            [] (const juce::String&) {}, (uint32_t) ::getuid());
        EXPECT_EQ (s->listen(), "");
        return s;
    }

    // Sends at the time, with the helper answering first when there is one.
    bool sendAt (double t, const zvcam::FrameRef& frame)
    {
        now = t;
        if (helper != nullptr)
            helper->service();
        return sink.send (frame);
    }

    // Sends until connected (the answer to HELLO comes on a later call).
    bool connect (double t)
    {
        sendAt (t, picture);
        if (helper != nullptr)
            helper->service();
        return sendAt (t, picture) && sink.isConnected();
    }

    struct Got { int w, h; uint8_t first; };
    vcamtest::Folder f;
    vcamtest::CaughtLog log;
    double now = 100.0;
    VirtualCameraSinkMac sink { VirtualCameraSinkMac::Seams { f.root, f.socket, [this] { return now; } } };
    std::unique_ptr<zorvacam::SinkServer> helper;
    std::vector<Got> got;
    int stops = 0;
    zvcam::FrameRef picture = vcamtest::greyFrame (1080, 1920, 40);
};
}

TEST (VirtualCameraSink, FindsTheCameraOnlyByItsName)
{
    vcamtest::Folder f;
    EXPECT_EQ (VirtualCameraSinkMac::findCamera (f.root), -1);
    EXPECT_EQ (VirtualCameraSinkMac::countVideoNodes (f.root), 0);
    f.addNode (3, "Zorva Camera 2");
    f.addNode (11, "Zorva Camera");
    f.addNode (10, "Zorva Camera");
    f.addNode (2, "USB Camera");
    EXPECT_EQ (VirtualCameraSinkMac::findCamera (f.root), 10);
    EXPECT_EQ (VirtualCameraSinkMac::countVideoNodes (f.root), 4);
}

TEST (VirtualCameraSink, MissingCameraAndHelperAreLookedForOnceASecond)
{
    Rig rig;
    rig.f.removeNodes();
    rig.f.addNode (0, "Integrated Camera");
    for (double t = 100.0; t < 103.0; t += 0.25)
        EXPECT_FALSE (rig.sendAt (t, rig.picture));
    EXPECT_EQ (rig.log.count ("[Zorva Camera] sink: no \"Zorva Camera\" among 1 video nodes; retrying every second"), 1);

    // The node appears but no helper listens: one look a second, each one said.
    rig.f.addNode (12, "Zorva Camera");
    for (double t = 103.0; t < 106.0; t += 0.25)
        EXPECT_FALSE (rig.sendAt (t, rig.picture));
    EXPECT_EQ (rig.log.count ("zorva-camera does not answer"), 3);
    EXPECT_EQ (rig.sink.takeStats().failed, 0);   // nothing offered while not connected is counted

    rig.helper = rig.startHelper();
    ASSERT_TRUE (rig.connect (106.0));
    EXPECT_EQ (rig.sink.helperBuild(), "1.2.3");
    EXPECT_EQ (rig.log.count ("[Zorva Camera] sink: connected to device 12 (zorva-camera 1.2.3, format 0)"), 1);
}

TEST (VirtualCameraSink, FullSlotsDropThenReconnectAfterASecond)
{
    Rig rig;
    rig.helper = rig.startHelper();
    ASSERT_TRUE (rig.connect (100.0));   // slot 0 waits for the helper
    // The helper takes no picture for a while (it is not serviced): the second slot
    // fills, then both wait.
    rig.now = 100.0;
    EXPECT_TRUE (rig.sink.send (rig.picture));
    rig.now = 100.1;
    EXPECT_FALSE (rig.sink.send (rig.picture));   // full
    rig.now = 100.6;
    EXPECT_FALSE (rig.sink.send (rig.picture));   // full 0.5 s later: the connection stays
    EXPECT_TRUE (rig.sink.isConnected());
    rig.now = 101.2;
    EXPECT_FALSE (rig.sink.send (rig.picture));   // 1.1 s after the first full look
    EXPECT_FALSE (rig.sink.isConnected());
    EXPECT_EQ (rig.log.count ("took no picture for a second; reconnecting"), 1);
    // The next picture connects again at once, and counts one reconnection.
    ASSERT_TRUE (rig.connect (101.25));
    const auto stats = rig.sink.takeStats();
    EXPECT_EQ (stats.sent, 3);
    EXPECT_EQ (stats.failed, 3);
    EXPECT_EQ (stats.reconnects, 1);
    EXPECT_EQ (stats.latencyMs, -1.0);
    const auto again = rig.sink.takeStats();
    EXPECT_EQ (again.sent, 0);
    EXPECT_EQ (again.failed, 0);
    EXPECT_EQ (again.reconnects, 0);
    EXPECT_EQ (again.latencyMs, -1.0);
    // The pictures queued before the reconnection reached the helper whole.
    rig.helper->service();
    for (const auto& g : rig.got)
        EXPECT_EQ (g.first, 40);
}

TEST (VirtualCameraSink, ANewSizeGoesOverTheSameConnection)
{
    Rig rig;
    rig.helper = rig.startHelper();
    ASSERT_TRUE (rig.connect (100.0));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (rig.sendAt (100.1 + i * 0.033, vcamtest::greyFrame (1920, 1080, 200)));
    rig.helper->service();
    ASSERT_GE (rig.got.size(), 5u);
    EXPECT_EQ (rig.got.front().w, 1080);
    EXPECT_EQ (rig.got.back().w, 1920);
    EXPECT_EQ (rig.got.back().first, 200);
    const auto stats = rig.sink.takeStats();
    EXPECT_EQ (stats.reconnects, 0);
    EXPECT_EQ (stats.sent, 5);

    // Pictures the camera cannot have, and no picture, are not sent.
    EXPECT_FALSE (rig.sendAt (101.0, vcamtest::greyFrame (1920, 1921)));
    EXPECT_FALSE (rig.sink.send ({}));
    EXPECT_TRUE (rig.sink.isConnected());

    // Turning the sink off tells the helper, which shows its card.
    rig.sink.disconnect();
    rig.helper->service();
    EXPECT_GE (rig.stops, 1);
    EXPECT_FALSE (rig.sink.isConnected());
}

TEST (VirtualCameraSink, AHelperKilledMidPictureIsLeftAndFoundAgain)
{
    Rig rig;
    rig.helper = rig.startHelper();
    ASSERT_TRUE (rig.connect (100.0));
    EXPECT_TRUE (rig.sink.send (rig.picture));
    rig.helper.reset();   // gone with a picture unread
    EXPECT_FALSE (rig.sendAt (100.1, rig.picture));
    EXPECT_FALSE (rig.sink.isConnected());
    EXPECT_EQ (rig.log.count ("zorva-camera went away"), 1);
    EXPECT_FALSE (rig.sendAt (100.5, rig.picture));   // looked for again a second after the last look
    rig.helper = rig.startHelper();
    EXPECT_TRUE (rig.connect (101.2));
    EXPECT_EQ (rig.sink.takeStats().reconnects, 1);
}
