// The render loop, one pass at a time on the manual clock: which camera frame is composed
// and when, the 30 fps tick and the stall gap, the camera-lost placard, the stage's pad
// hits and zoom limit, the crowd picture, the spectrum tap, the outputs and a lost GPU.
#include "EngineRig.h"

using cameratest::EngineRig;
using cameratest::RigOptions;
using zorvatest::camera::makeFrame;
using zorvatest::camera::numberOf;

namespace
{
// A rig with a camera chosen and the engine begun, the loop's tick due now.
struct Running : EngineRig
{
    explicit Running (RigOptions o = {}) : EngineRig (std::move (o))
    {
        engine->setCamera ("cam-1");
        engine->begin();
        impl().nextTick = now();
    }
    // Puts a frame into the ring as if it had arrived at time `at`.
    void arrived (int number, double at)
    {
        auto& r = impl();
        const std::lock_guard<zvcam::EngineLock> lock (r.frameLock);
        r.ring[(size_t) ((r.ringHead + r.ringCount) % 12)] = { makeFrame (number), at };
        ++r.ringCount;
    }
    std::vector<int> composedCameras() const
    {
        std::vector<int> out;
        for (const auto& r : fake->fakeCompositor.rendersSoFar())
            out.push_back (r.camera);
        return out;
    }
};
}

TEST (CameraEngineRender, WhichFrameIsComposedAndWhen)
{
    struct Case
    {
        const char* what;
        double hold;
        std::vector<std::pair<int, double>> ring;   // frame numbers and arrival, relative to now
        double tickIn, lastDueAgo;
        // Passes: each the clock's move expected from its wait, and the camera composed (0: none).
        std::vector<std::pair<double, int>> passes;
        double lastDue;                              // lastPictureDueMs afterwards, relative to now at the start
    };
    const Case cases[] = {
        { "two due: only the newer is composed", 0.0, { { 1, -10.0 }, { 2, -2.0 } }, 0.0, 500.0, { { 0.0, 2 } }, -2.0 },
        { "held: due by arrival + hold", 100.0, { { 1, -110.0 }, { 2, -102.0 }, { 3, -50.0 } }, 0.0, 500.0, { { 0.0, 2 } }, -2.0 },
        { "tick before a waiting frame, camera recent", 0.0, { { 1, 20.0 } }, 5.0, 50.0, { { 5.0, 0 }, { 15.0, 1 } }, 20.0 },
        { "tick before a waiting frame, camera quiet", 0.0, { { 1, 20.0 } }, 5.0, 150.0, { { 5.0, -1 }, { 15.0, 1 } }, 20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Running rig;
        auto& impl = rig.impl();
        const double start = rig.now();
        impl.pictureHoldMs = c.hold;
        for (const auto& [n, at] : c.ring)
            rig.arrived (n, start + at);
        impl.lastPictureDueMs = start - c.lastDueAgo;
        impl.nextTick = start + c.tickIn;
        // Frames just arrived count as the camera alive.
        impl.lastCallbackMs = start;
        for (const auto& [moved, camera] : c.passes)
        {
            const double before = rig.now();
            const int rendersBefore = rig.renders();
            rig.pass();
            EXPECT_DOUBLE_EQ (rig.now() - before, moved);
            const auto renders = rig.compositor().rendersSoFar();
            if (camera == 0)
                EXPECT_EQ ((int) renders.size(), rendersBefore) << "nothing composed";
            else
            {
                ASSERT_EQ ((int) renders.size(), rendersBefore + 1);
                EXPECT_EQ (renders.back().camera, camera);
            }
        }
        EXPECT_DOUBLE_EQ (impl.lastPictureDueMs.load(), start + c.lastDue);
    }
}

TEST (CameraEngineRender, NoCameraComposesOnEveryTick)
{
    EngineRig rig;
    rig.engine->setCamera ("none");
    rig.engine->begin();
    rig.impl().nextTick = rig.now();
    rig.runFor (1000.0);
    EXPECT_NEAR (rig.renders(), 30, 2);
    for (const auto& r : rig.compositor().rendersSoFar())
        EXPECT_EQ (r.camera, -1);
    EXPECT_EQ (rig.logs.count ("camera lost"), 0);
    EXPECT_FALSE (rig.impl().cameraWanted.load());
}

TEST (CameraEngineRender, PlacardFollowsTheCameraSilence)
{
    {
        Running rig;   // a camera chosen, no picture ever delivered
        rig.runFor (3000.0);
        EXPECT_EQ (rig.logs.count ("camera lost"), 0);
    }
    Running rig;
    rig.push (1);
    rig.pass();
    // A stall of 500 ms: the tick composes the last picture again, no placard.
    rig.runFor (500.0);
    const auto stalled = rig.composedCameras();
    EXPECT_GE ((int) stalled.size(), 12);
    EXPECT_TRUE (std::all_of (stalled.begin(), stalled.end(), [] (int n) { return n == 1; }));
    rig.push (2);
    rig.pass();
    EXPECT_EQ (rig.composedCameras().back(), 2);
    EXPECT_EQ (rig.logs.count ("camera lost"), 0);

    // Silence of more than a second after pictures came: the placard is composed.
    rig.runFor (1040.0);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera lost: waiting card on"), 1);
    EXPECT_TRUE (rig.impl().cameraLost.load());
    EXPECT_EQ (rig.composedCameras().back(), -1) << "the camera input is left out";
    const auto scenes = rig.compositor().scenesSoFar();
    ASSERT_FALSE (scenes.empty());
    EXPECT_EQ (scenes.back().foreground.size(), 1u);
    EXPECT_TRUE (rig.compositor().foregroundAt (0).isValid());
    EXPECT_EQ (rig.compositor().foregroundAt (0).getWidth(), 864);

    rig.push (3);
    rig.pass();
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera back: card off"), 1);
    EXPECT_EQ (rig.compositor().scenesSoFar().back().foreground.size(), 0u);
    EXPECT_EQ (rig.composedCameras().back(), 3);
}

TEST (CameraEngineRender, StageInputsOfEachFrame)
{
    Running rig;
    auto scene = zvcam::Scene();
    scene.mode = zvcam::SceneMode::stage;
    rig.engine->setScene (scene);
    auto& impl = rig.impl();
    ASSERT_TRUE (impl.stageOn.load());

    struct Case
    {
        const char* what;
        int pads;
        int cameraHeight;   // 0: no picture
        bool punched;
        float zoomLimit;
    };
    const Case cases[] = {
        { "first frame only notes the count", 3, 1080, false, 1.5f },
        { "same count", 3, 720, false, 1.2f },
        { "a pad was hit", 4, 720, true, 1.2f },
        { "no camera picture", 4, 0, false, 1.5f },
    };
    int number = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
            impl.stage.director.pose.punch = 0.0f;
            impl.stage.audience.excitement = 0.2f;
        }
        rig.audio.pads = c.pads;
        // A new frame is composed at once, so no time passes to fade the punch.
        if (c.cameraHeight > 0)
            rig.push (++number, c.cameraHeight * 16 / 9, c.cameraHeight);
        else
        {
            {
                const std::lock_guard<zvcam::EngineLock> lock (impl.frameLock);
                impl.current = {};
            }
            rig.clock->advance (200.0);
        }
        rig.pass();
        const std::lock_guard<zvcam::EngineLock> lock (impl.stageLock);
        EXPECT_EQ (impl.stage.director.zoomLimit, c.zoomLimit);
        if (c.punched)
        {
            EXPECT_GE (impl.stage.audience.excitement, 0.7f);
            EXPECT_GE (impl.stage.director.pose.punch, 0.6f);
        }
        else
            EXPECT_LT (impl.stage.audience.excitement, 0.7f);
    }
    EXPECT_TRUE (rig.compositor().rendersSoFar().back().stageFrame);
}

TEST (CameraEngineRender, CrowdPictureIsDroppedAfterRender)
{
    const auto folder = juce::File::createTempFile ("crowd");
    folder.createDirectory();
    const auto crowd = folder.getChildFile ("crowd.mp4");
    crowd.replaceWithText ("x");
    Running rig;
    auto scene = zvcam::Scene();
    scene.mode = zvcam::SceneMode::stage;
    scene.stage.crowd = "file:" + crowd.getFullPathName();
    rig.engine->setScene (scene);
    rig.pass();
    const auto renders = rig.compositor().rendersSoFar();
    ASSERT_FALSE (renders.empty());
    EXPECT_EQ (renders.back().crowd, 900) << "the crowd picture is there while composing";
    EXPECT_EQ (rig.calls().argsOf ("compositor.setStageCrowd").back(), "-1") << "and dropped after";
    folder.deleteRecursively();
}

TEST (CameraEngineRender, SpectrumTapSwitchedOnlyOnChange)
{
    Running rig;
    auto& tap = rig.audio.tap;
    EXPECT_FALSE (tap.enabled.load());
    rig.runFor (100.0);
    EXPECT_FALSE (tap.enabled.load());

    auto scene = zvcam::Scene();
    scene.spectrum.enabled = true;
    rig.engine->setScene (scene);
    rig.runFor (100.0);
    EXPECT_TRUE (tap.enabled.load());
    EXPECT_NE (rig.impl().spectrum.lastOutcome, zvcam::StreamSpectrum::Outcome::noTap);

    scene.spectrum.enabled = false;
    rig.engine->setScene (scene);
    // The spectrum fades out first; once gone the tap is switched off.
    rig.runFor (2000.0);
    EXPECT_FALSE (tap.enabled.load());
}

TEST (CameraEngineRender, OutputsOfAComposedFrame)
{
    Running rig;
    rig.engine->setOutputs (true, true);
    rig.pass();
    EXPECT_EQ (rig.calls().argsOf ("sink.send"), (std::vector<juce::String> { "1" }));
    EXPECT_EQ (rig.calls().argsOf ("window.present"), (std::vector<juce::String> { "1" }));
    EXPECT_EQ (numberOf (rig.impl().latestOutput), 1);
    EXPECT_EQ (rig.impl().outputFrames.load(), 1);
    EXPECT_EQ (rig.engine->latestPreview (200).getHeight(), 200);

    // Virtual camera off while connected: the next composed frame disconnects it.
    rig.engine->setOutputs (false, false);
    rig.runFor (40.0);
    EXPECT_FALSE (rig.fake->fakeSink.connected.load());
    EXPECT_EQ (rig.calls().count ("sink.disconnect"), 1);
    EXPECT_EQ (rig.calls().count ("sink.send"), 1);

    // No picture and no lost GPU: skipped, the last frame stays the latest.
    const int last = numberOf (rig.impl().latestOutput);
    rig.compositor().produce = false;
    rig.runFor (40.0);
    EXPECT_EQ (numberOf (rig.impl().latestOutput), last);
    EXPECT_EQ (rig.impl().renderStartedMs.load(), 0.0);
}

TEST (CameraEngineRender, LostGpuRecoversOnTheThirdAttempt)
{
    Running rig;
    rig.engine->setOutputs (true, false);
    rig.push (1);
    rig.pass();
    rig.compositor().produce = false;
    rig.fake->lost = true;
    rig.fake->recoveriesToFail = 2;
    std::vector<double> attempts;
    const double lostAt = rig.now();
    while (rig.fake->lost && rig.now() < lostAt + 2000.0)
    {
        const int before = rig.calls().count ("backend.recoverGpu");
        rig.pass();
        if (rig.calls().count ("backend.recoverGpu") > before)
            attempts.push_back (rig.now() - lostAt);
        if (! rig.fake->lost)
            rig.compositor().produce = true;
    }
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] GPU lost (device removed): making it again, Zorva Camera keeps the last frame"), 1);
    ASSERT_EQ (attempts.size(), 3u);
    EXPECT_NEAR (attempts[1] - attempts[0], 250.0, 34.0);
    EXPECT_NEAR (attempts[2] - attempts[0], 500.0, 34.0);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] GPU back after "), 1);
    EXPECT_NEAR (rig.impl().lastOutageMs.load(), 500.0f, 40.0f);
    EXPECT_EQ (rig.impl().gpuRecoveries.load(), 1);
    EXPECT_GT (rig.calls().count ("sink.repeatLast"), 10) << "readers keep a picture";
    EXPECT_TRUE (rig.impl().latestOutput.isEmpty() && rig.impl().current.isEmpty()) << "no picture of the old GPU";
}
