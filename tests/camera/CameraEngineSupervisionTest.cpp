// The once-a-second supervision on scripted statistics: the order of its steps, the
// camera-slowness watch, the smoothed latencies, the probe's lines, the end of a clap
// check, the audio-video model, the compositor watchdog, the benchmark and quality tiers,
// the lowering of stage and ambient quality, and both crash guards.
#include "EngineRig.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"

using cameratest::EngineRig;
using cameratest::RigOptions;

namespace
{
// Takes an engine through camera choice and start in its constructor, so a test only scripts one
// second of statistics and calls tick(). Tests that must act before begin(), such as the crash
// guard ones, use EngineRig directly instead.
struct Supervised : EngineRig
{
    explicit Supervised (RigOptions o = {}) : EngineRig (std::move (o))
    {
        engine->setCamera ("cam-1");
        engine->begin();
        fake->setDescription ("Cam 1920x1080 30 fps");
    }
    // Moves the fake clock by one second and then calls the timer handler directly, so no real
    // time passes. Whatever was scripted or written into impl() beforehand is what this second
    // sees. The advance comes first, because the supervision measures ages and rates against the
    // clock.
    zvcam::EngineStats tick()
    {
        clock->advance (1000.0);
        impl().timerCallback();
        return engine->stats();
    }
    // One tick covers exactly one second, so the frame count is also the frame rate: 20 frames
    // read as 20 fps. The same latency fills both latency fields.
    void cameraFps (int frames, double latency = 0.0) { fake->scriptCaptureStats ({ { frames, 0, latency, latency } }); }
    // The slowest value goes into both the GPU maximum and the slowest frame, so a test can't tell
    // which of the two a limit looks at. The default of 30 frames makes the second count as one in
    // which something was composed.
    void gpu (double mean, double slowest, int frames = 30)
    {
        zvcam::CompositorStats s;
        s.frames = frames;
        s.gpuMs = mean;
        s.gpuMaxMs = slowest;
        s.slowestFrameMs = slowest;
        compositor().scriptStats ({ s });
    }
};

// Holds the crash marker files of one test. Declare it before the rig: locals are destroyed in
// reverse order, so the engine is gone before the folder with its marker is deleted.
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("camera-guards");
    // createTempFile only picks an unused path and creates nothing, so the folder has to be made
    // here before a marker can be written into it.
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};
}

TEST (CameraEngineSupervision, StepsInOrder)
{
    Supervised rig;
    // The constructor has already made calls through begin(); clearing them leaves only those of
    // the tick below.
    rig.calls().clear();
    rig.impl().outputFrames = 29;
    rig.cameraFps (30, 12.0);
    const auto s = rig.tick();
    std::vector<std::string> order;
    // Only the calls that collect statistics are compared, so other calls may come and go without
    // breaking the test.
    for (const auto& c : rig.calls().all())
        if (c.name.find ("takeStats") != std::string::npos || c.name == "backend.takeCaptureStats")
            order.push_back (c.name);
    EXPECT_EQ (order, (std::vector<std::string> { "backend.takeCaptureStats", "compositor.takeStats", "sink.takeStats" }));
    EXPECT_EQ (s.outputFps, 29.0f);
    // The tick takes the frame count and sets it back to zero, so the next second starts its own
    // count. Without the reset, 29 frames would be reported again on top of the new ones.
    EXPECT_EQ (rig.impl().outputFrames.load(), 0);
    EXPECT_EQ (s.cameraFps, 30.0f);
    EXPECT_EQ (s.cameraName, "Cam 1920x1080 30 fps");
    EXPECT_TRUE (s.running);
    // No tier was set and no benchmark has finished, and -1 stands for that in both the engine's
    // tier and the reported abilities.
    EXPECT_EQ (s.tier, -1);
    EXPECT_EQ (s.caps.gpuTier, -1);
}

TEST (CameraEngineSupervision, CameraSlowness)
{
    Supervised rig;
    // Runs n supervised seconds at one frame rate and returns the statistics of the last. The
    // script is renewed before each tick, and the watch's counts carry over from one call to the
    // next.
    auto seconds = [&] (int n, int fps) {
        zvcam::EngineStats s;
        for (int i = 0; i < n; ++i)
        {
            rig.cameraFps (fps);
            s = rig.tick();
        }
        return s;
    };
    seconds (1, 30);   // the first second notes the camera
    // 20 of 30 fps is 67 %, under the 75 % limit, but three such seconds aren't enough; the fourth
    // in a row raises the warning.
    EXPECT_FALSE (seconds (3, 20).cameraSlow);
    auto s = seconds (1, 20);
    EXPECT_TRUE (s.cameraSlow);
    EXPECT_FLOAT_EQ (s.cameraSlowFps, 20.0f);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera slow: 20.0 of 30 fps"), 1);
    // 28 of 30 fps is 93 %, above the 90 % limit. Recovery takes three such seconds in a row, so
    // after two the warning still stands.
    EXPECT_TRUE (seconds (2, 28).cameraSlow);
    // The reported rate is the mean over the last four seconds, here 96 / 4 = 24 fps, so it still
    // contains two slow seconds while the camera recovers.
    EXPECT_FLOAT_EQ (rig.engine->stats().cameraSlowFps, (20.0f + 20.0f + 28.0f + 28.0f) / 4.0f);
    EXPECT_FALSE (seconds (1, 28).cameraSlow);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera back to its frame rate"), 1);

    // Between 75 and 90 %: both counts reset, nothing changes.
    seconds (3, 20);
    // 24 of 30 fps is 80 %, between the two limits. It breaks the run of three slow seconds, so
    // four new ones are needed before the second warning.
    seconds (1, 24);
    EXPECT_FALSE (seconds (3, 20).cameraSlow) << "the count started again after the 24";
    EXPECT_TRUE (seconds (1, 20).cameraSlow);
    EXPECT_EQ (rig.logs.count ("camera slow:"), 2);

    // A new format while slow: the watch resets and says the camera is back.
    rig.fake->formatFps = 25.0;
    // The changed rate is noticed in this one second, without the three good seconds a normal
    // recovery needs.
    EXPECT_FALSE (seconds (1, 20).cameraSlow);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera back to its frame rate"), 2);

    // A format of 29.97 is logged as it is.
    rig.fake->formatFps = 29.97;
    // Five seconds are needed: the first notes the new format, as at the start of the test, and
    // the next four are the slow ones.
    seconds (5, 20);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] camera slow: 20.0 of 29.97 fps"), 1);
}

TEST (CameraEngineSupervision, LatencySmoothing)
{
    Supervised rig;
    auto& impl = rig.impl();
    rig.cameraFps (30, 40.0);
    rig.tick();
    // The first measurement is taken whole. Smoothing it in from zero would give 0.3 * 40 = 12 ms
    // and take many seconds to catch up.
    EXPECT_DOUBLE_EQ (impl.captureLatencyMs, 40.0);
    rig.cameraFps (30, 50.0);
    rig.tick();
    // Later measurements move the estimate by 0.3 of the difference: 40 + 0.3 * (50 - 40) = 43.
    EXPECT_DOUBLE_EQ (impl.captureLatencyMs, 43.0);
    rig.cameraFps (0, 0.0);
    rig.tick();
    EXPECT_DOUBLE_EQ (impl.captureLatencyMs, 43.0) << "a second without frames keeps the estimate";

    zvcam::SinkStats sink;
    sink.sent = 30;
    sink.latencyMs = 16.0;
    rig.fake->fakeSink.scriptStats (sink);
    rig.tick();
    // The virtual camera's estimate starts at 8 ms, not at zero, so even the first measurement is
    // smoothed. A sink latency of 16 ms aims at 20 ms, which gives 8 + 0.3 * 12 = 11.6.
    EXPECT_DOUBLE_EQ (impl.virtualCameraMs, 8.0 + 0.3 * (20.0 - 8.0));
    sink.latencyMs = -1.0;   // not measured
    rig.fake->fakeSink.scriptStats (sink);
    const double before = impl.virtualCameraMs;
    rig.tick();
    EXPECT_DOUBLE_EQ (impl.virtualCameraMs, before);
}

TEST (CameraEngineSupervision, ProbeReport)
{
    // The variable has to be set before the rig is built, as the probe is expected to be on as
    // soon as the constructor is done.
    zorvatest::ScopedVariable wanted ("ZORVA_CAMERA_PROBE", "1");
    Supervised rig;
    ASSERT_TRUE (rig.impl().probeOn.load());
    zvcam::ProbeStats p;
    p.frames = 28;
    p.undecoded = 1;
    p.repeats = 2;
    p.meanMs = 48.0;
    p.p95Ms = 61.26;
    p.maxMs = 70.0;
    rig.fake->probe->next = p;
    rig.tick();
    EXPECT_EQ (rig.logs.count ("[Zorva Camera probe] 28 frames | sink -> app avg 48.0 ms p95 61.3 ms max 70.0 ms | repeats 2 undecoded 1"), 1);
    // The probe's mean of 48 ms goes into the same smoothing as the sink's figure, but without an
    // addition: 8 + 0.3 * (48 - 8) = 20 ms.
    EXPECT_DOUBLE_EQ (rig.impl().virtualCameraMs, 8.0 + 0.3 * 40.0);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera probe] A/V model: sound 0.0 ms, picture"), 1);
}

// Both cases run on one engine, and their order matters: the first sets a correction of 101.3 ms,
// and the second fails and must leave that value in place. States are 1 for listening, 2 for a
// result and 3 for failure.
TEST (CameraEngineSupervision, ClapCheckEndings)
{
    Supervised rig;
    auto& impl = rig.impl();
    impl.captureLatencyMs = 40.0;
    rig.audio.micLatencyMs = 12.0;

    struct Case
    {
        const char* what;
        std::vector<double> heard, seen;
        int state, claps;
        float offset;
        const char* message;
    };
    // The good pairs lie 40, 45 and 38 ms apart, so the check must settle on one value from
    // slightly uneven claps. The second case has two matching pairs, one fewer than the first, and
    // that is refused.
    const Case cases[] = {
        { "three good pairs", { 1000, 2000, 3000 }, { 960, 1955, 2962 }, 2, 3, 101.3f, "" },
        { "too few", { 1000, 2000 }, { 960, 1955 }, 3, 2, 101.3f, "only 2 claps heard and seen together (2 heard, 2 seen)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.push (1);
        rig.engine->startClapCheck (2.0);
        ASSERT_EQ (rig.engine->clapCheck().state, 1);
        for (size_t i = 0; i < c.heard.size(); ++i)
            rig.audio.claps.onsets[i] = c.heard[i];
        // The count says how many slots are in use. In the second case it is 2, so the third slot,
        // which that case doesn't fill, is left out.
        rig.audio.claps.count = (int) c.heard.size();
        {
            // The claps seen in the picture are shared state under clapLock, so the test takes the
            // lock too. The inner scope releases it before tick(), which evaluates the list.
            const std::lock_guard<zvcam::EngineLock> lock (impl.clapLock);
            impl.clap.claps = c.seen;
        }
        // The check was started for 2 seconds, so the first tick finds it half way and the second
        // one ends it.
        rig.tick();
        EXPECT_EQ (rig.engine->clapCheck().state, 1) << "still listening after one second";
        rig.tick();
        const auto check = rig.engine->clapCheck();
        EXPECT_EQ (check.state, c.state);
        EXPECT_EQ (check.claps, c.claps);
        // The microphone side must stop listening after either ending, not just after a success.
        EXPECT_FALSE (rig.audio.claps.armed.load());
        EXPECT_EQ (check.message, c.message);
        EXPECT_NEAR ((float) impl.clapOffsetMs, c.offset, 0.01f) << "a failed check keeps the correction";
        if (c.state == 2)
        {
            EXPECT_NEAR (check.offsetMs, c.offset, 0.01f);
        }
    }
}

// The offset is sound time less picture time. A positive one delays the picture (150 - 87.3 =
// 62.7), a negative one delays the sound (20 - 87.3 = -67.3), and what can't be applied is
// reported as the residual.
TEST (CameraEngineSupervision, AudioVideoModel)
{
    struct Case
    {
        const char* what;
        bool link, automatic, mixOut;
        double sound, manual;
        float pictureMs, offset, pictureHold, soundHold, residual;
        bool held;
    };
    // A manual value of -500 ms asks for a picture delay of 500, but the picture is held for 300
    // at most, leaving a residual of 200. With no audio link the automatic offset is zero, and
    // only the manual 20 ms remains.
    const Case cases[] = {
        { "picture waits", true, true, true, 150.0, 0.0, 87.3f, 62.7f, 62.7f, 0.0f, 0.0f, true },
        { "sound waits", true, true, true, 20.0, 0.0, 87.3f, -67.3f, 0.0f, 67.3f, 0.0f, true },
        { "sound refused", true, true, false, 20.0, 0.0, 87.3f, -67.3f, 0.0f, 0.0f, -67.3f, false },
        { "manual -500, no automatic", true, false, true, 150.0, -500.0, 87.3f, 0.0f, 300.0f, 0.0f, 200.0f, true },
        { "no link", false, true, true, 150.0, -20.0, 87.3f, 0.0f, 20.0f, 0.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Supervised rig ({ .audio = c.link });
        auto& impl = rig.impl();
        // The estimate is written directly. No capture statistics are scripted here, and a second
        // without camera frames leaves it unchanged.
        impl.captureLatencyMs = 40.0;
        rig.gpu (6.0, 8.0);
        rig.audio.latencyMs = c.sound;
        rig.audio.mixOutOpen = c.mixOut;
        rig.engine->setAvSync (c.automatic, c.manual);
        const auto s = rig.tick();
        EXPECT_NEAR (s.pictureMs, c.pictureMs, 0.01f);
        EXPECT_NEAR (s.offsetMs, c.offset, 0.01f);
        EXPECT_NEAR (s.pictureHoldMs, c.pictureHold, 0.01f);
        EXPECT_NEAR (s.soundHoldMs, c.soundHold, 0.01f);
        EXPECT_NEAR (s.residualMs, c.residual, 0.01f);
        // This flag tells whether the sound side takes part, not whether it is delayed: it is true
        // for a sound hold of 0 ms, and false when the mix output is closed or there is no link.
        EXPECT_EQ (s.soundHeld, c.held);
        EXPECT_NEAR (impl.pictureHoldMs.load(), c.pictureHold, 0.01);
    }
}

TEST (CameraEngineSupervision, HoldsMoveOnlyBy4MsOrMore)
{
    Supervised rig;
    auto& impl = rig.impl();
    impl.captureLatencyMs = 40.0;
    rig.gpu (6.0, 8.0);
    rig.audio.latencyMs = 150.0;   // picture held 62.7
    rig.audio.tapToAppMs = 30.0;
    rig.tick();
    rig.audio.latencyMs = 153.0;   // 65.7: less than 4 ms away
    EXPECT_NEAR (rig.tick().pictureHoldMs, 62.7f, 0.01f);
    rig.audio.latencyMs = 154.8;   // 67.5: 4.8 ms away
    // The distance is measured from the hold in force, 62.7, and not from the last wanted value.
    // Measured from 65.7 the step would be only 1.8 ms, and a slow drift would never be followed.
    EXPECT_NEAR (rig.tick().pictureHoldMs, 67.5f, 0.01f);
    // 30 ms from the tap to the app less the 8 ms the virtual camera's estimate starts with gives
    // 22.
    EXPECT_NEAR (impl.spectrumLagMs.load(), 22.0, 0.01) << "the tap's way to the app less the virtual camera's";
}

TEST (CameraEngineSupervision, WatchdogLinesOnceEachWay)
{
    Supervised rig;
    auto& impl = rig.impl();
    // tick() adds 1000 ms before it looks, so the start time is set relative to the coming second.
    // 1500 ms is still tolerated and 2500 ms is a stall.
    impl.renderStartedMs = rig.now() + 1000.0 - 1500.0;   // 1500 ms at the next tick
    EXPECT_FALSE (rig.tick().stalled);
    impl.renderStartedMs = rig.now() + 1000.0 - 2500.0;
    auto s = rig.tick();
    EXPECT_TRUE (s.stalled);
    EXPECT_FLOAT_EQ (s.stalledMs, 2500.0f);
    impl.renderStartedMs = rig.now() + 1000.0 - 3500.0;
    EXPECT_TRUE (rig.tick().stalled);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] watchdog: a frame has been drawing for 2500 ms (the compositor is not answering)"), 1);
    // The shorter text would also match a line for 3500 ms, so this shows that a lasting stall
    // isn't logged again each second.
    EXPECT_EQ (rig.logs.count ("watchdog: a frame has been drawing"), 1);
    // Zero means that no frame is being drawn, which ends the stall at the next tick.
    impl.renderStartedMs = 0.0;
    EXPECT_FALSE (rig.tick().stalled);
    rig.tick();
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] watchdog: frames are drawn again"), 1);
}

// A benchmark takes one warm-up second and then three samples; the mean of the samples and the
// slowest frame choose the tier. The last case sits on the limits of tier 0, 8 ms and 25 ms, which
// still belong to it.
TEST (CameraEngineSupervision, BenchmarkTiers)
{
    struct Case
    {
        const char* what;
        std::vector<double> means;
        double slowest;
        int tier;
        const char* line;
        float scale;
    };
    const Case cases[] = {
        { "fast", { 5, 6, 7 }, 20, 0, "GPU 6.00 ms avg, slowest frame 20.0 ms -> tier 0", 1.0f },
        { "middle", { 10, 12, 11 }, 30, 1, "GPU 11.00 ms avg, slowest frame 30.0 ms -> tier 1", 0.75f },
        { "one long frame", { 12, 12, 12 }, 60, 2, "GPU 12.00 ms avg, slowest frame 60.0 ms -> tier 2", 0.5f },
        { "exactly the top limits", { 8, 8, 8 }, 25, 0, "-> tier 0", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Supervised rig ({ .prepare = [] (auto& b) { b.platformCaps.gpuName = "CPU compositor (4 threads)"; } });
        rig.engine->setTier (-1);
        // Scripts one second for the benchmark. It counts only if the camera delivered frames, so
        // a disqualified second gets zero in both the capture statistics and the callback counter.
        auto second = [&] (double mean, bool qualifies = true) {
            rig.cameraFps (qualifies ? 30 : 0);
            rig.impl().cameraCallbacks = qualifies ? 30 : 0;
            rig.impl().outputFrames = 30;
            rig.gpu (mean, c.slowest);
            return rig.tick();
        };
        // The 99 ms figures are chosen to show up: if this second or the next were sampled, the
        // average would be far from the expected one.
        EXPECT_TRUE (second (99.0).benchmarking) << "warm-up second, not sampled";
        second (99.0, false);   // no camera frames: neither sampled nor warm-up
        second (c.means[0]);
        second (c.means[1]);
        const auto s = second (c.means[2]);
        EXPECT_FALSE (s.benchmarking);
        EXPECT_EQ (s.tier, c.tier);
        EXPECT_EQ (s.caps.gpuTier, c.tier);
        EXPECT_EQ (s.benchmarkRuns, 1);
        // The full line is only checked for cases that give it from "GPU" on. The last case gives
        // just the end of the line, so it can't follow the prefix directly and the expected count
        // is 0.
        EXPECT_EQ (rig.logs.count (juce::String ("[Zorva Camera] benchmark on CPU compositor (4 threads): ") + c.line), c.line[0] == 'G' ? 1 : 0);
        EXPECT_EQ (rig.logs.count (c.line), 1);
        EXPECT_FLOAT_EQ (rig.compositor().renderScale.load(), c.scale);
        second (1.0);
        EXPECT_EQ (rig.engine->stats().benchmarkRuns, 1) << "a benchmark runs once";
    }
}

// Tiers are clamped to -1 to 2: 5 becomes 2 and -7 becomes -1. A fixed tier cancels a waiting
// benchmark, while -1 asks for one and draws at full scale until it has a result.
TEST (CameraEngineSupervision, SetTierAndTheLostCamera)
{
    Supervised rig;
    rig.engine->setTier (5);
    EXPECT_EQ (rig.impl().tier, 2);
    EXPECT_FALSE (rig.impl().benchmarkPending);
    EXPECT_FLOAT_EQ (rig.compositor().renderScale.load(), 0.5f);
    {
        // The ambient state is read under its own lock, and the scope ends before the next
        // setTier(), which changes the same state.
        const zvcam::AmbientGuard lock (rig.impl().ambient);
        EXPECT_EQ (rig.impl().ambient.tierQuality, 2);
    }
    rig.engine->setTier (-7);
    EXPECT_EQ (rig.impl().tier, -1);
    EXPECT_TRUE (rig.impl().benchmarkPending);
    EXPECT_FLOAT_EQ (rig.compositor().renderScale.load(), 1.0f);

    // Seconds with the camera lost or nothing composed are not counted.
    for (int i = 0; i < 6; ++i)
    {
        rig.cameraFps (30);
        rig.impl().cameraCallbacks = 30;
        rig.impl().outputFrames = 30;
        // Each second fails exactly one condition: even ones have frames composed but the camera
        // lost, odd ones have the camera but nothing composed. Either alone must keep the second
        // out.
        rig.impl().cameraLost = (i % 2) == 0;
        rig.gpu (5.0, 10.0, (i % 2) == 0 ? 30 : 0);
        EXPECT_TRUE (rig.tick().benchmarking);
    }
    EXPECT_TRUE (rig.impl().benchmarkSamples.empty());
    // The warm-up isn't used up by such seconds either, so it still falls on the first second that
    // counts.
    EXPECT_EQ (rig.impl().benchmarkWarm, 0);
}

TEST (CameraEngineSupervision, QualityLoweringSchedule)
{
    Supervised rig;
    zvcam::Scene scene;
    scene.mode = zvcam::SceneMode::stage;
    scene.ambient.push_back ({});
    rig.engine->setScene (scene);
    rig.engine->setTier (0);
    std::vector<int> stageLevels, ambientLevels;
    for (int second = 1; second <= 10; ++second)
    {
        // A mean of 9.5 ms is over the 9 ms budget while the slowest frame of 12 ms is well within
        // its own limit, so the mean alone causes the lowering.
        rig.gpu (9.5, 12.0);
        const auto s = rig.tick();
        stageLevels.push_back (s.stageQuality);
        ambientLevels.push_back (s.ambientQuality);
    }
    // The first lowering comes after five seconds over budget, the next after three more. The
    // pause gives the lower level a chance to show in the measurements.
    EXPECT_EQ (stageLevels, (std::vector<int> { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2 }));
    // The ambient level is the largest of its own, the tier's and min(stage level, 1).
    EXPECT_EQ (ambientLevels, (std::vector<int> { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2 }));
    // The level's line carries the figures of the second that caused it, so the log shows which
    // limit was passed.
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] stage quality lowered to 1 (GPU 9.5 ms, slowest frame 12.0 ms)"), 1);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] stage quality lowered to 2"), 1);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] ambient effects quality lowered to 1"), 1);
    EXPECT_EQ (rig.engine->stats().stageLowerings, 2);
    // The stage level can raise the ambient level to 1 at most, and the tier is 0 here, so
    // reaching 2 proves that ambient quality was lowered by its own count as well.
    EXPECT_EQ (rig.engine->stats().ambientLowerings, 2);
}

TEST (CameraEngineSupervision, BudgetLimits)
{
    struct Case
    {
        double mean, slowest;
        bool lowers;
    };
    // The limits are 9 ms for the mean and 22 ms for the slowest frame. Both values exactly at the
    // limit pass, and exceeding either one is enough to lower the quality.
    const Case cases[] = { { 9.0, 22.0, false }, { 9.01, 5.0, true }, { 2.0, 22.01, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mean) + " / " + juce::String (c.slowest));
        Supervised rig;
        zvcam::Scene scene;
        scene.mode = zvcam::SceneMode::stage;
        rig.engine->setScene (scene);
        // Five seconds is the shortest run that causes a first lowering, so the result is read
        // right when it would appear.
        for (int second = 0; second < 5; ++second)
        {
            rig.gpu (c.mean, c.slowest);
            rig.tick();
        }
        EXPECT_EQ (rig.engine->stats().stageQuality, c.lowers ? 1 : 0);
    }
}

TEST (CameraEngineSupervision, GpuCrashGuard)
{
    TempFolder folder;
    const auto marker = folder.dir.getChildFile ("gpu-running.marker");
    // A marker that is already there when the guard is set means that the last run never removed
    // it. This text has no line end, which makes it differ from the one the engine writes.
    marker.replaceWithText ("Zorva Camera GPU drawing");
    EngineRig rig;
    zvcam::Scene scene;
    scene.mode = zvcam::SceneMode::stage;
    rig.engine->setScene (scene);
    // Scene and tier are chosen before the guard is set, so the test shows that the guard
    // overrides both yet remembers them for later.
    rig.engine->setTier (0);
    rig.engine->setGpuCrashGuard (marker);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] GPU crash guard: the last run ended while the GPU was drawing; lowest quality, no stage until Try again"), 1);
    EXPECT_FLOAT_EQ (rig.compositor().renderScale.load(), 0.5f);
    EXPECT_FALSE (rig.impl().stageOn.load());
    // The compositor is given a standard scene in place of the stage, although the engine still
    // holds the scene that was asked for.
    EXPECT_EQ (rig.compositor().scenesSoFar().back().mode, zvcam::SceneMode::standard);
    rig.engine->begin();
    // The line end shows that the engine has written the marker anew, and that this isn't the file
    // left from above. A second crash would therefore be noticed as well.
    EXPECT_EQ (marker.loadFileAsString(), "Zorva Camera GPU drawing\r\n");
    rig.clock->advance (1000.0);
    rig.impl().timerCallback();
    EXPECT_EQ (rig.engine->stats().tier, 2);
    EXPECT_TRUE (rig.engine->stats().gpuSafe);

    rig.engine->gpuFullQualityAgain();
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] GPU crash guard: full quality again (user)"), 1);
    // The scale returns to that of tier 0, the tier set before the guard stepped in, and the stage
    // scene is sent again without a new setScene().
    EXPECT_FLOAT_EQ (rig.compositor().renderScale.load(), 1.0f);
    EXPECT_TRUE (rig.impl().stageOn.load());
    EXPECT_EQ (rig.compositor().scenesSoFar().back().mode, zvcam::SceneMode::stage);
    rig.engine->gpuFullQualityAgain();
    EXPECT_EQ (rig.logs.count ("full quality again"), 1) << "outside safe mode nothing happens";
    EXPECT_TRUE (marker.existsAsFile());
    rig.engine->shutdown();
    EXPECT_FALSE (marker.existsAsFile()) << "a clean shutdown removes it";

    // A folder is no marker.
    EngineRig other;
    other.engine->setGpuCrashGuard (folder.dir);
    EXPECT_FALSE (other.impl().gpuSafe.load());
}

// A found marker holds the cut-out off and is removed at once, so it costs one run only. While
// held off there is no segmenter object at all, yet the statistics report a failure with a reason
// the user can read.
TEST (CameraEngineSupervision, PersonCrashGuardAndRetry)
{
    TempFolder folder;
    const auto marker = folder.dir.getChildFile ("ai-running.marker");
    marker.replaceWithText ("Zorva Camera AI running");
    auto script = std::make_shared<zorvatest::SegmenterScript>();
    EngineRig rig ({ .makeSegmenter = [script] { return std::make_unique<zorvatest::FakePersonSegmenter> (script); } });
    rig.engine->setPersonCrashGuard (marker);
    EXPECT_EQ (rig.logs.count ("[Zorva Camera] AI cut-out kept off: the last run ended while it was running"), 1);
    EXPECT_FALSE (marker.existsAsFile()) << "held off for this run only";

    zvcam::Scene scene;
    scene.camera.mask.personMode = zvcam::PersonMode::ai;
    rig.engine->setScene (scene);
    rig.engine->begin();
    rig.clock->advance (1000.0);
    rig.impl().timerCallback();
    const auto person = rig.engine->stats().person;
    EXPECT_EQ (person.state, zvcam::SegState::failed);
    EXPECT_EQ (person.reason, zvcam::SegReason::error);
    // The refusal counts as one event, although no model was ever started.
    EXPECT_EQ (person.events, 1);
    EXPECT_EQ (person.note, "Zorva Studio closed unexpectedly while the AI was running last time");
    EXPECT_EQ (rig.impl().seg, nullptr);

    rig.engine->retryPerson();
    // A retry lifts the hold in the same run: it builds the segmenter and writes the marker again,
    // so a crash from here on would be noticed at the next start.
    EXPECT_NE (rig.impl().seg, nullptr);
    EXPECT_EQ (marker.loadFileAsString(), "Zorva Camera AI running\r\n");
    rig.engine->shutdown();
    EXPECT_FALSE (marker.existsAsFile());

    // The next start runs the cut-out normally.
    EngineRig next ({ .makeSegmenter = [script] { return std::make_unique<zorvatest::FakePersonSegmenter> (script); } });
    next.engine->setPersonCrashGuard (marker);
    next.engine->setScene (scene);
    next.engine->begin();
    EXPECT_NE (next.impl().seg, nullptr);
    EXPECT_TRUE (marker.existsAsFile());
}

TEST (CameraEngineSupervision, SegmenterFactoryWithoutAModel)
{
    // A factory that throws or has no model: the cut-out reports itself unavailable, and
    // the AI marker is never left behind, so a later crash does not hold the AI off.
    using Factory = std::function<std::unique_ptr<zvcam::PersonSegmenter>()>;
    const Factory factories[] = { [] () -> std::unique_ptr<zvcam::PersonSegmenter> { throw std::runtime_error ("no model"); },
                                  [] () -> std::unique_ptr<zvcam::PersonSegmenter> { return nullptr; } };
    for (const auto& factory : factories)
    {
        TempFolder folder;
        const auto marker = folder.dir.getChildFile ("ai-running.marker");
        EngineRig rig ({ .makeSegmenter = factory });
        rig.engine->setPersonCrashGuard (marker);
        zvcam::Scene scene;
        scene.camera.mask.personMode = zvcam::PersonMode::ai;
        rig.engine->setScene (scene);
        rig.engine->begin();
        // Unlike after a crash, the object exists here without a model. It is what reports the
        // state as unavailable, in place of the failed state the guard gives.
        ASSERT_NE (rig.impl().seg, nullptr);
        EXPECT_FALSE (marker.exists());
        rig.clock->advance (1000.0);
        rig.impl().timerCallback();
        EXPECT_EQ (rig.engine->stats().person.state, zvcam::SegState::unavailable);
        EXPECT_FALSE (marker.exists());
    }
}

TEST (CameraEngineSupervision, PersonMarkerStandsForTheModelRunning)
{
    // Every model call checks the marker: the back end's check of its abilities (the
    // real one loads the model), the factory, and the worker's supports, prepare and
    // segment calls.
    TempFolder folder;
    const auto marker = folder.dir.getChildFile ("ai-running.marker");
    auto script = std::make_shared<zorvatest::SegmenterScript>();
    // The counters are atomic because the worker calls the check from its own thread, and shared
    // so that they live as long as any callback that holds them.
    auto calls = std::make_shared<std::atomic<int>> (0), unmarked = std::make_shared<std::atomic<int>> (0);
    const auto check = [calls, unmarked, marker]
    {
        ++*calls;
        if (! marker.existsAsFile())
            ++*unmarked;
    };
    script->onModelCall = check;
    auto withModel = std::make_shared<std::atomic<bool>> (true);
    EngineRig rig ({ .prepare = [check] (zorvatest::camera::FakeVideoBackend& backend) { backend.onCaps = check; },
                     .makeSegmenter = [script, check, withModel] () -> std::unique_ptr<zvcam::PersonSegmenter>
                     {
                         check();
                         if (! *withModel)
                             return nullptr;
                         return std::make_unique<zorvatest::FakePersonSegmenter> (script);
                     },
                     .personGuard = marker });
    // The marker is passed in the rig's options because the first model call happens while the
    // engine is being built, before setPersonCrashGuard() could be called.
    EXPECT_EQ (calls->load(), 1);
    EXPECT_FALSE (marker.exists()) << "the check of the abilities is over";
    rig.engine->setPersonCrashGuard (marker);   // the page names the same marker later
    // The marker was removed after the abilities check. If it had stayed, naming it again would
    // look like a crash of the last run and hold the AI off.
    EXPECT_EQ (rig.logs.count ("kept off"), 0);

    zvcam::Scene ai;
    ai.camera.mask.personMode = zvcam::PersonMode::ai;
    rig.engine->setCamera ("cam-1");
    rig.engine->setScene (ai);
    rig.engine->begin();
    ASSERT_NE (rig.impl().seg, nullptr);
    ASSERT_TRUE (script->waitFor ([&] { return script->prepared.size() == 1; }));
    EXPECT_TRUE (marker.existsAsFile());

    // Three failed frames: the worker gives up, and the marker goes with it.
    SCOPED_TRACE ("give-up");
    zorvatest::SegmenterScript::Segment broken;
    broken.result = false;
    broken.error = "broken";
    script->add (broken, 3);
    for (int n = 1; n <= 3; ++n)
    {
        ASSERT_TRUE (rig.push (n));
        // Each frame is waited for before the next is pushed, so that the three broken results
        // meet three separate frames.
        ASSERT_TRUE (script->waitFor ([&] { return script->segmentReturns >= n; }));
    }
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! marker.exists(); }, 10000)) << "the marker outlived the worker";

    // A worker hung in a model call when its controller is replaced (here by one without
    // a model) and the cut-out is turned off: the marker stays until the call returns.
    rig.engine->retryPerson();
    ASSERT_TRUE (script->waitFor ([&] { return script->prepared.size() == 2; }));
    zorvatest::SegmenterScript::Segment hung;
    hung.hang = true;
    script->add (hung);
    ASSERT_TRUE (rig.push (4));
    // Three broken calls came before, so the fourth is the hung one. Waiting for its start makes
    // sure the worker is inside the model when the controller is replaced.
    ASSERT_TRUE (script->waitForCalls (4));
    *withModel = false;
    rig.engine->retryPerson();
    EXPECT_TRUE (marker.existsAsFile()) << "the old worker is still in its call";
    zvcam::Scene off;
    rig.engine->setScene (off);
    EXPECT_TRUE (marker.existsAsFile()) << "the old worker is still in its call";
    script->release();
    ASSERT_TRUE (script->waitFor ([&] { return script->segmentReturns >= 4; }));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! marker.exists(); }, 10000)) << "the marker outlived the hung worker";

    // One abilities check, three factory calls, two each of supports and prepare, and four segment
    // calls make 12. The lower bound guards against a check that was never hooked up, which would
    // make the next line pass for nothing.
    EXPECT_GE (calls->load(), 12);
    EXPECT_EQ (unmarked->load(), 0) << "model calls ran without the marker";
}
