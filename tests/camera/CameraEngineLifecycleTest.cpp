// The camera engine's start and stop, camera permission and capture, the latency probe's
// lines, the frame ring, the clap check's refusals and the extension install, on the fake
// back end; and a render thread that outlives shutdown.
#include "EngineRig.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"
#include "support/camera/FakeV4l2Device.h"

using cameratest::EngineRig;
using cameratest::RigOptions;
using zorvatest::camera::makeFrame;

TEST (CameraEngineLifecycle, BeginTwiceAndShutdownAlone)
{
    EngineRig rig;
    auto& impl = rig.impl();

    rig.engine->shutdown();   // never begun: completes and stays stopped
    rig.engine->shutdown();
    EXPECT_FALSE (impl.running);
    EXPECT_EQ (rig.calls().count ("backend.startCapture"), 0);

    // The choice is only stored here. Capture starts with begin, and the second begin must not
    // start it again.
    rig.engine->setCamera ("cam-1");
    rig.engine->begin();
    rig.engine->begin();
    EXPECT_TRUE (impl.running);
    EXPECT_EQ (rig.calls().count ("backend.startCapture"), 1);
    EXPECT_TRUE (impl.cameraWanted);
    EXPECT_TRUE (rig.fake->capturing());

    rig.engine->shutdown();
    EXPECT_FALSE (impl.running);
    EXPECT_FALSE (impl.cameraWanted);
    EXPECT_FALSE (rig.fake->capturing());
    EXPECT_FALSE (rig.push (1)) << "no capture callback is kept after shutdown";
}

TEST (CameraEngineLifecycle, ShutdownEmptiesTheFrameStoreAndResetsTheHolds)
{
    EngineRig rig;
    auto& impl = rig.impl();
    rig.engine->setCamera ("cam-1");
    rig.engine->begin();
    // The hold and the armed flag get values other than their resting ones, so that the checks
    // after shutdown see a real reset.
    impl.pictureHoldMs = 200.0;
    rig.audio.claps.armed = true;
    for (int i = 1; i <= 3; ++i)
        rig.push (i);
    rig.engine->shutdown();

    EXPECT_EQ (impl.ringCount, 0);
    EXPECT_TRUE (impl.latestCamera.isEmpty() && impl.current.isEmpty() && impl.latestOutput.isEmpty());
    EXPECT_EQ (impl.pictureHoldMs.load(), 0.0);
    EXPECT_FALSE (rig.audio.claps.armed.load());
    ASSERT_FALSE (rig.audio.delayRequests().empty());
    // The last request is the one that counts: whatever delay was asked for during the run, the
    // audio side is left with none.
    EXPECT_EQ (rig.audio.delayRequests().back(), 0.0);
    EXPECT_FALSE (rig.audio.tap.enabled.load());
    EXPECT_EQ (rig.calls().count ("window.hide"), 1);
}

TEST (CameraEngineLifecycle, PermissionAnswers)
{
    struct Case
    {
        const char* what;
        bool shutDownFirst, granted;
        bool captures;
        juce::String error;
    };
    const Case cases[] = {
        { "granted", false, true, true, {} },
        { "refused", false, false, false, "camera permission refused" },
        { "granted after shutdown", true, true, false, {} },
        { "refused after shutdown", true, false, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With this permission value begin has to ask first, and the fake keeps the answer
        // callback until the test calls it.
        EngineRig rig ({ .prepare = [] (auto& b) { b.permission = 2; } });
        rig.engine->setCamera ("cam-1");
        rig.engine->begin();
        EXPECT_EQ (rig.calls().count ("backend.requestCameraPermission"), 1);
        EXPECT_EQ (rig.calls().count ("backend.startCapture"), 0) << "capture waits for the answer";
        if (c.shutDownFirst)
            rig.engine->shutdown();
        // After a shutdown the answer must change nothing: a grant starts no capture, and a
        // refusal leaves no error text behind.
        rig.fake->answerPermission (c.granted);
        EXPECT_EQ (rig.calls().count ("backend.startCapture"), c.captures ? 1 : 0);
        EXPECT_EQ (rig.impl().captureError, c.error);
    }
}

TEST (CameraEngineLifecycle, PermissionAnsweredAfterTheEngineIsGone)
{
    std::function<void (bool)> answer;
    {
        EngineRig rig ({ .prepare = [] (auto& b) { b.permission = 1; } });
        rig.engine->begin();
        // Moved out because the fake goes with the rig at the end of this block. Calling an empty
        // std::function would throw, so the call below also shows that begin did ask.
        answer = std::move (rig.fake->permissionAnswer);
    }
    answer (true);   // the engine has gone: nothing happens (AddressSanitizer watches)
}

TEST (CameraEngineLifecycle, CameraNoneAndCaptureErrors)
{
    EngineRig rig ({ .prepare = [] (auto& b) { b.startProblem = "camera not found"; } });
    auto& impl = rig.impl();
    rig.engine->setCamera ("cam-9");
    EXPECT_EQ (rig.calls().count ("backend.startCapture"), 0) << "takes effect at begin";
    rig.engine->begin();
    EXPECT_EQ (impl.captureError, "camera not found");
    EXPECT_FALSE (rig.engine->stats().measured) << "nothing measured before the first second";
    // Called by hand in place of the timer: one call does one second's measuring and carries the
    // capture error into the statistics.
    impl.timerCallback();
    EXPECT_TRUE (rig.engine->stats().measured);
    EXPECT_EQ (rig.engine->stats().captureProblem, "camera not found");

    // Choosing no camera while running takes effect at once: it withdraws the wish for a camera
    // and clears the error of the refused start.
    rig.engine->setCamera ("none");
    EXPECT_FALSE (impl.cameraWanted);
    EXPECT_TRUE (impl.captureError.isEmpty());
    EXPECT_EQ (rig.calls().count ("backend.stopCapture"), 1);
    // The engine has no error of its own now, so the problem reported by the back end is the one
    // to show.
    rig.fake->platformProblem = "the camera driver reports an error";
    impl.timerCallback();
    EXPECT_EQ (rig.engine->stats().captureProblem, "the camera driver reports an error");
}

TEST (CameraEngineLifecycle, ProbeLines)
{
    struct Case
    {
        const char* what;
        bool hasProbe;
        juce::String problem;
        juce::String line;
        bool on;
    };
    const Case cases[] = {
        { "no probe", false, {}, "[Zorva Camera probe] no latency probe on this platform", false },
        { "probe fails", true, "cannot open Zorva Camera for the probe", "[Zorva Camera probe] cannot open Zorva Camera for the probe", false },
        { "probe runs", true, {}, "[Zorva Camera probe] reading Zorva Camera like a live app", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set before begin, and gone again at the end of each turn, so the rig after the loop runs
        // without it.
        zorvatest::ScopedVariable wanted ("ZORVA_CAMERA_PROBE", "1");
        EngineRig rig ({ .prepare = [&] (auto& b) { b.hasProbe = c.hasProbe; b.probeStartProblem = c.problem; } });
        rig.engine->begin();
        EXPECT_EQ (rig.logs.count (c.line), 1);
        EXPECT_EQ (rig.impl().probeOn.load(), c.on);
        if (c.on)
        {
            rig.engine->setOutputs (true, false);
            rig.pass();
            rig.pass();
            // Each composed frame is tagged once. The first value counts from 1 and the second
            // from 0.
            EXPECT_EQ (rig.calls().argsOf ("probe.tag"), (std::vector<juce::String> { "1 0", "2 1" }));
        }
        rig.engine->shutdown();
        EXPECT_FALSE (rig.impl().probeOn.load());
    }
    // Without the variable the probe is not even made, so no line about it appears in the log.
    EngineRig unwanted;
    unwanted.engine->begin();
    EXPECT_EQ (unwanted.logs.count ("[Zorva Camera probe]"), 0);
    EXPECT_EQ (unwanted.calls().count ("backend.makeLatencyProbe"), 0);
}

TEST (CameraEngineLifecycle, CaptureCallbackFillsTheRing)
{
    EngineRig rig;
    auto& impl = rig.impl();
    rig.engine->setCamera ("cam-1");
    rig.engine->begin();
    // With no hold a frame is due as soon as it arrives. That decides what a full ring drops: the
    // oldest frame, not one from the middle.
    impl.pictureHoldMs = 0.0;

    // An empty frame: the camera is alive, but nothing is queued.
    rig.clock->advance (5.0);
    // An empty frame moves the time of the last callback and nothing else: it is neither counted
    // nor taken as a sign that the camera gives pictures.
    rig.fake->push ({});
    EXPECT_EQ (impl.lastCallbackMs.load(), rig.now());
    EXPECT_EQ (impl.ringCount, 0);
    EXPECT_FALSE (impl.cameraSeen.load());
    EXPECT_EQ (impl.cameraCallbacks.load(), 0);

    for (int i = 1; i <= 13; ++i)
    {
        rig.clock->advance (1.0);
        rig.push (i);
    }
    EXPECT_EQ (impl.ringCount, 12);
    // Thirteen frames went into twelve places, so frame 1 is gone and the head stands at frame 2.
    EXPECT_EQ (zorvatest::camera::numberOf (impl.ring[(size_t) impl.ringHead].frame), 2) << "the oldest (due) frame was dropped";
    EXPECT_TRUE (impl.cameraSeen.load());
    EXPECT_EQ (impl.cameraCallbacks.load(), 13);
    EXPECT_EQ (zorvatest::camera::numberOf (impl.latestCamera), 13);
}

TEST (CameraEngineLifecycle, AFullRingOfFramesNotYetDueIsThinned)
{
    EngineRig rig;
    auto& impl = rig.impl();
    rig.engine->setCamera ("cam-1");
    rig.engine->begin();
    // The last frame arrives at 170 ms and the first at 5 ms, so with a hold of 300 ms none is due
    // during the test and the thinning rule applies throughout.
    impl.pictureHoldMs = 300.0;
    // Lists the frame numbers from oldest to newest. The ring has 12 places and may start
    // anywhere, hence the walk from the head modulo 12.
    auto waiting = [&] {
        std::vector<int> numbers;
        for (int k = 0; k < impl.ringCount; ++k)
            numbers.push_back (zorvatest::camera::numberOf (impl.ring[(size_t) ((impl.ringHead + k) % 12)].frame));
        return numbers;
    };
    // Arrivals 5 ms apart, then one after a pause: each new frame drops the waiting frame
    // whose neighbours are closest, never the oldest or the newest.
    for (int i = 1; i <= 12; ++i)
    {
        rig.clock->advance (5.0);
        rig.push (i);
    }
    rig.clock->advance (5.0);
    rig.push (13);
    // All inner frames have neighbours 10 ms apart. The tie goes to the earliest of them, so frame
    // 2 is dropped.
    EXPECT_EQ (waiting(), (std::vector<int> { 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 }));
    rig.clock->advance (5.0);
    rig.push (14);
    // Frame 3 now stands between 5 and 20 ms, 15 apart, while frame 4 stands between 15 and 25, 10
    // apart, so frame 4 goes.
    EXPECT_EQ (waiting(), (std::vector<int> { 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }));
    rig.clock->advance (100.0);
    rig.push (15);
    // Frame 3 has neighbours 20 ms apart, frame 5 has 15 and frame 6 has 10, so frame 6 goes. The
    // long pause before frame 15 does not change which gap is smallest.
    EXPECT_EQ (waiting(), (std::vector<int> { 1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    EXPECT_EQ (impl.ringCount, 12);
}

TEST (CameraEngineLifecycle, ClapCheckRefusals)
{
    {
        EngineRig rig;
        rig.engine->startClapCheck (5.0);
        // State 3 is a refusal with its reason in the message, 1 is listening and 0 is idle.
        EXPECT_EQ (rig.engine->clapCheck().state, 3);
        EXPECT_EQ (rig.engine->clapCheck().message, "the engine is not running");

        rig.engine->setCamera ("cam-1");
        rig.engine->begin();
        rig.push (1);
        // Just over a second without a new frame: the picture from before is then too old to count
        // as one.
        rig.clock->advance (1001.0);
        rig.engine->startClapCheck (5.0);
        EXPECT_EQ (rig.engine->clapCheck().message, "no camera picture");

        rig.push (2);
        rig.engine->startClapCheck (5.0);
        EXPECT_EQ (rig.engine->clapCheck().state, 1);
        EXPECT_TRUE (rig.audio.claps.armed.load());
        EXPECT_EQ (rig.audio.claps.startGuardMs, -1.0);
        rig.engine->shutdown();
        EXPECT_EQ (rig.engine->clapCheck().state, 0) << "shutdown while listening";
        EXPECT_FALSE (rig.impl().clapListening.load());
    }
    // Two ways to have no input: the engine has no audio link at all, or it has a link that offers
    // no clap record.
    for (const bool link : { false, true })
    {
        EngineRig rig ({ .audio = link });
        rig.audio.hasClapRecord = false;
        rig.engine->setCamera ("cam-1");
        rig.engine->begin();
        // A fresh picture is there first, so that the refusal can only be about the audio.
        rig.push (1);
        rig.engine->startClapCheck (5.0);
        EXPECT_EQ (rig.engine->clapCheck().state, 3);
        EXPECT_EQ (rig.engine->clapCheck().message, "no audio input to listen to");
    }
}

TEST (CameraEngineLifecycle, ExtensionInstallHoldsTheSink)
{
    EngineRig rig;
    int reports = 0;
    rig.engine->onVirtualCameraState = [&] { ++reports; };
    rig.engine->setOutputs (true, false);
    rig.engine->begin();

    // Not connected: no waiting, the install starts at once.
    rig.engine->installExtension();
    EXPECT_EQ (rig.calls().argsOf ("backend.installVirtualCamera").back(), "sink not connected");
    // The hold stays on from the start of the install until its report arrives, and meanwhile
    // composed frames do not reach the sink.
    EXPECT_TRUE (rig.impl().sinkHeld.load());
    rig.pass();
    EXPECT_EQ (rig.calls().count ("sink.send"), 0) << "nothing is sent while the install runs";

    // The final report releases the sink, is logged with the state's number and calls the listener
    // once.
    rig.fake->installReport (zvcam::VirtualCameraState::running, "activated");
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] extension: state 3 (activated)"), 1);
    EXPECT_FALSE (rig.impl().sinkHeld.load());
    EXPECT_EQ (rig.engine->virtualCameraState(), zvcam::VirtualCameraState::running);
    EXPECT_EQ (reports, 1);
    rig.runFor (40.0);
    EXPECT_GT (rig.calls().count ("sink.send"), 0);

    // Connected: the next composed frame lets go of the sink before the install starts.
    rig.fake->fakeSink.connected = true;
    // Set by hand and not through installExtension, so the disconnect seen below is the work of
    // the frame loop alone.
    rig.impl().sinkHeld = true;
    rig.runFor (40.0);
    EXPECT_FALSE (rig.fake->fakeSink.connected.load());
}

TEST (CameraEngineLifecycle, BeginShutdownBeginStartsAFreshRenderThread)
{
    EngineRig rig ({ .threads = true, .realClock = true });
    std::set<std::thread::id> renderThreads;
    for (int run = 0; run < 2; ++run)
    {
        // The count of renders goes on over both runs, so each run is measured from where it
        // starts.
        const int before = rig.renders();
        rig.engine->begin();
        EXPECT_TRUE (rig.impl().isThreadRunning());
        EXPECT_TRUE (zorvatest::waitUntil ([&] { return rig.renders() >= before + 3; }));
        rig.engine->shutdown();
        EXPECT_FALSE (rig.impl().isThreadRunning());
        const auto threads = rig.calls().threadsOf ("compositor.render");
        // The newest render must have come from another thread than the one that called begin.
        EXPECT_NE (threads.back(), std::this_thread::get_id());
    }
    EXPECT_EQ (rig.calls().count ("sink.disconnect"), 2) << "each loop lets go of the sink when it ends";
}

TEST (CameraEngineLifecycle, RenderThreadStuckInTheCompositorOutlivesShutdown)
{
    const auto home = juce::File::createTempFile ("camera-guard");
    home.createDirectory();
    const auto marker = home.getChildFile ("gpu-running.marker");
    // Held by pointer so that the rig can be destroyed on another thread while this one watches.
    auto rig = std::make_unique<EngineRig> (RigOptions { .threads = true, .realClock = true });
    rig->engine->setGpuCrashGuard (marker);
    auto& compositor = rig->compositor();
    // Closed before begin, so that the first render already blocks inside the compositor.
    compositor.latch.close();
    rig->engine->begin();
    EXPECT_TRUE (marker.existsAsFile());
    // Shutdown must find the thread inside the compositor. Called earlier, it could end the thread
    // normally and the test would show nothing.
    ASSERT_TRUE (compositor.latch.waitForWaiter (5000));

    rig->engine->shutdown();   // waits its second, then leaves the thread to finish
    EXPECT_EQ (rig->logs.count ("[Zorva Camera] shutdown: a frame is still being composed after 1 s"), 1);
    EXPECT_TRUE (rig->impl().isThreadRunning()) << "the thread is never killed";
    EXPECT_TRUE (marker.existsAsFile()) << "the marker stays while the compositor may be drawing";

    // The destructor waits for the thread before it frees anything.
    std::atomic<bool> destroyed { false };
    // The destructor is expected to block, so it gets a thread of its own. On this thread the
    // latch could never be released.
    std::thread destroyer ([&] { rig.reset(); destroyed = true; });
    // Gives a destructor that does not wait the time to finish and be noticed.
    juce::Thread::sleep (100);
    EXPECT_FALSE (destroyed.load());
    EXPECT_TRUE (marker.existsAsFile());
    // The compositor belongs to the rig being destroyed. The reference still holds because the
    // destructor frees nothing until the render thread has ended, and that thread is waiting here.
    compositor.latch.release();
    destroyer.join();
    EXPECT_FALSE (marker.existsAsFile()) << "the marker goes once the thread has ended";
    home.deleteRecursively();
}

TEST (CameraEngineLifecycle, BeginAfterAStuckShutdownWaitsForTheOldThread)
{
    EngineRig rig ({ .threads = true, .realClock = true });
    auto& compositor = rig.compositor();
    compositor.latch.close();
    rig.engine->begin();
    ASSERT_TRUE (compositor.latch.waitForWaiter (5000));
    rig.engine->shutdown();
    // The rest of the test means something only if the old thread really is still running when
    // begin is called again.
    ASSERT_TRUE (rig.impl().isThreadRunning());

    // The next begin blocks this thread until the old render thread ends, so the latch has to be
    // released from another one.
    std::thread releaser ([&] { juce::Thread::sleep (200); compositor.latch.release(); });
    rig.engine->begin();   // waits for the old thread, then starts a new one
    releaser.join();
    EXPECT_TRUE (rig.impl().isThreadRunning());
    const int before = rig.renders();
    // At least three more renders after begin returned, which shows that the new thread keeps
    // composing.
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return rig.renders() > before + 2; }));
    rig.engine->shutdown();
}

TEST (CameraEngineLifecycle, PlatformBackendSaysWhatIsMissing)
{
    // The engine on this computer's own back end: it runs without a camera, composes on
    // the processor and says what is missing.
    cameratest::LogCapture logs;
    // Removes any translation, since the texts below are compared in their English form.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    zorvatest::camera::FakeV4l2Device noWebcams;
    const zorvatest::camera::ScopedSeam seam (noWebcams.seam());
    zvcam::CameraEngine engine (nullptr);
    engine.setCamera ("none");
    engine.setOutputs (false, true);
    engine.begin();
    zvcam::Scene scene;
    scene.background.assetId = "file:/dev/null";
    engine.setScene (scene);
    // The message loop has to be pumped while waiting: the statistics are filled in by the
    // engine's timer.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return engine.stats().running; }, 20000));
    const auto s = engine.stats();
    EXPECT_EQ (s.captureProblem, "");   // no camera was asked for
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return engine.latestPreview (100).isValid(); }, 20000));
    EXPECT_TRUE (engine.caps().gpuName.startsWith ("CPU compositor, "));
    // The engine is running, so the choice is tried at once and the error is there when the call
    // returns. Before begin it would only have been stored.
    engine.setCamera ("video0");
    EXPECT_EQ (engine.internals().captureError, "camera not found");
    engine.shutdown();
}
