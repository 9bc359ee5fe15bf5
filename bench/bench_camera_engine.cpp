// The camera engine's render loop pacing: the real render thread and clock with the fake
// back end; a camera at 30 or 60 fps pushing from its own thread, or none; a compositor
// that takes 5 or 25 ms a frame; picture holds of 0 and 300 ms; 60 s each (or the
// seconds in ZORVA_BENCH_PACING_SECONDS). The supervision tick runs once a second on the
// bench's thread and is timed.
//
// "Camera/EngineWithAi": the engine as the program runs it, with the AI cut-out on: the
// synthetic camera showing a photo of a person at 1280 x 720 and 30 fps, the CPU compositor
// on 4 threads, the real person segmenter on its worker, for 10 s (ZORVA_BENCH_AI_SECONDS);
// each second's output frame rate, composition time and the AI's figures, as the live
// preview and the Go live meters get them.
#include "Bench.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/TestVideoBackend.h"
#include "support/camera/FakeVideoBackend.h"
#include "support/camera/SegmenterPhotos.h"
#include <algorithm>
#include <ctime>
#include <thread>

namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

struct Figures
{
    int composed = 0, later = 0, skipped = 0, bursts = 0;
    double meanMs = 0, p95Ms = 0, maxMs = 0, minMs = 0, frozenMs = 0, cpuUsPerFrame = 0, tickUs = 0, fps = 0;
};

Figures pace (double cameraFps, double composeMs, double holdMs, double seconds)
{
    zorvatest::camera::FakeVideoBackend* fake = nullptr;
    zvcam::CameraEngine::Seams seams;
    seams.threads = false;   // the bench starts the render thread and ticks the timer itself
    seams.makeBackend = [&fake] {
        auto b = std::make_unique<zorvatest::camera::FakeVideoBackend>();
        fake = b.get();
        return b;
    };
    auto previousLog = zvcam::setLogSink ([] (const juce::String&) {});
    zvcam::CameraEngine engine (nullptr, seams);
    auto& impl = engine.internals();
    engine.setCamera (cameraFps > 0 ? "cam-1" : "none");
    engine.setOutputs (true, false);
    engine.setAvSync (false, -holdMs);   // no audio link: a negative manual offset holds the picture

    struct Shot
    {
        double at, cpu;
        int camera;
    };
    std::vector<Shot> shots;
    shots.reserve ((size_t) (seconds * 80));
    fake->fakeCompositor.onRender = [&] {
        shots.push_back ({ nowMs(), threadCpuMs(), -1 });
        std::this_thread::sleep_for (std::chrono::microseconds ((int) (composeMs * 1000.0)));
    };

    engine.begin();
    impl.pictureHoldMs = holdMs;
    impl.startThread (juce::Thread::Priority::normal);

    std::atomic<bool> stop { false };
    std::atomic<int> pushed { 0 };
    std::thread camera ([&] {
        if (cameraFps <= 0)
            return;
        auto next = std::chrono::steady_clock::now();
        const auto step = std::chrono::microseconds ((int) (1.0e6 / cameraFps));
        for (int n = 1; ! stop; ++n)
        {
            next += step;
            std::this_thread::sleep_until (next);
            fake->push (zorvatest::camera::makeFrame (n, 1920, 1080));
            pushed = n;
        }
    });

    double tickTotalUs = 0;
    int ticks = 0;
    const double end = nowMs() + seconds * 1000.0;
    while (nowMs() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        const double t0 = nowMs();
        impl.timerCallback();
        tickTotalUs += (nowMs() - t0) * 1000.0;
        ++ticks;
    }
    stop = true;
    camera.join();
    engine.shutdown();
    zvcam::setLogSink (std::move (previousLog));

    // The camera frame of each composition, in order.
    const auto renders = fake->fakeCompositor.rendersSoFar();
    const size_t n = std::min (renders.size(), shots.size());
    for (size_t i = 0; i < n; ++i)
        shots[i].camera = renders[i].camera;

    Figures f;
    f.composed = (int) n;
    f.fps = (double) n / seconds;
    std::vector<double> intervals;
    for (size_t i = 1; i < n; ++i)
        intervals.push_back (shots[i].at - shots[i - 1].at);
    if (! intervals.empty())
    {
        auto sorted = intervals;
        std::sort (sorted.begin(), sorted.end());
        double sum = 0;
        for (auto v : sorted)
            sum += v;
        f.meanMs = sum / (double) sorted.size();
        f.p95Ms = sorted[std::min (sorted.size() - 1, (size_t) (0.95 * (double) sorted.size()))];
        f.maxMs = sorted.back();
        f.minMs = sorted.front();
        for (auto v : intervals)
        {
            f.later += v > 2.0 * zvcam::CameraEngine::Impl::tickMs ? 1 : 0;
            f.bursts += v < 10.0 ? 1 : 0;
        }
    }
    std::set<int> distinct;
    double changedAt = n > 0 ? shots[0].at : 0.0;
    int last = -2;
    for (size_t i = 0; i < n; ++i)
    {
        if (shots[i].camera >= 0)
            distinct.insert (shots[i].camera);
        if (shots[i].camera != last)
        {
            if (last >= 0)
                f.frozenMs = std::max (f.frozenMs, shots[i].at - changedAt);
            changedAt = shots[i].at;
            last = shots[i].camera;
        }
    }
    f.skipped = cameraFps > 0 ? std::max (0, pushed.load() - (int) distinct.size()) : 0;
    if (n > 1)
        f.cpuUsPerFrame = (shots[n - 1].cpu - shots[0].cpu) * 1000.0 / (double) (n - 1);
    f.tickUs = ticks > 0 ? tickTotalUs / ticks : 0.0;
    return f;
}

bench::Result pacing (double)
{
    const double seconds = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_PACING_SECONDS", "60").getDoubleValue();
    std::printf ("  %-34s %6s %7s %7s %7s %6s %6s %7s %6s %9s %8s %8s\n", "camera, compositor, hold", "fps", "mean", "p95", "max",
                 "late", "burst", "skipped", "frozen", "cpu/frame", "tick", "");
    bench::Result r;
    for (const double cam : { 30.0, 60.0, 0.0 })
        for (const double compose : { 5.0, 25.0 })
            for (const double hold : { 0.0, 300.0 })
            {
                const auto f = pace (cam, compose, hold, seconds);
                char what[64];
                std::snprintf (what, sizeof (what), "%s, %g ms, %g ms", cam > 0 ? (cam > 40 ? "60 fps" : "30 fps") : "none", compose, hold);
                std::printf ("  %-34s %6.1f %6.1fms %6.1fms %6.1fms %6d %6d %7d %5.0fms %7.0fus %6.0fus\n", what, f.fps, f.meanMs, f.p95Ms,
                             f.maxMs, f.later, f.bursts, f.skipped, f.frozenMs, f.cpuUsPerFrame, f.tickUs);
                std::fflush (stdout);
                r.wallSeconds += seconds;
            }
    r.audioSeconds = r.wallSeconds;
    return r;
}

bench::Result engineWithAi (double)
{
    bench::Result r;
    const auto photo = zorvatest::segphotos::photo ("astronaut.png", juce::File (ZORVA_REPO_DIR));
    if (! photo.existsAsFile() || zvcam::makePersonSegmenter() == nullptr)
    {
        std::printf ("  no photo or no segmenter: run make first\n");
        return r;
    }
    const double seconds = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_AI_SECONDS", "10").getDoubleValue();
    zvcam::CameraEngine::Seams seams;
    seams.threads = false;   // the bench starts the render thread and ticks the timer itself
    seams.makeBackend = [photo] {
        zvcam::TestVideoBackend::Options options;
        options.photo = photo;
        options.compositorHelpers = 3;
        return zvcam::makeTestVideoBackend (options);
    };
    auto previousLog = zvcam::setLogSink ([] (const juce::String&) {});
    zvcam::CameraEngine engine (nullptr, seams);
    auto& impl = engine.internals();
    engine.setCamera (zvcam::TestVideoBackend::cameraName);
    engine.setOutputs (true, false);
    zvcam::Scene scene;
    scene.camera.mask.personMode = zvcam::PersonMode::ai;
    engine.setScene (scene);
    engine.begin();
    impl.startThread (juce::Thread::Priority::normal);
    std::printf ("  %6s %10s %10s %12s %8s %10s %10s\n", "second", "output fps", "camera fps", "compose ms", "AI tier", "AI ms", "masks/s");
    double fpsSum = 0.0, fpsLow = 1.0e9;
    int counted = 0;
    for (int second = 1; second <= (int) seconds; ++second)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        impl.timerCallback();
        const auto st = engine.stats();
        std::printf ("  %6d %10.1f %10.1f %12.2f %8d %10.2f %10.1f\n", second, st.outputFps, st.cameraFps, st.gpuMs, (int) st.person.tier,
                     st.person.avgMs, st.person.masksPerSecond);
        std::fflush (stdout);
        if (second > 2)   // the first seconds load the model and settle its tier
        {
            fpsSum += st.outputFps;
            fpsLow = std::min (fpsLow, (double) st.outputFps);
            ++counted;
        }
        r.wallSeconds += 1.0;
    }
    engine.shutdown();
    zvcam::setLogSink (std::move (previousLog));
    if (counted > 0)
        std::printf ("  output with the AI cut-out on: %.1f fps mean, %.1f in the slowest second (goal: 30)\n", fpsSum / counted, fpsLow);
    r.audioSeconds = r.wallSeconds;
    return r;
}
}

ZORVA_BENCH ("Camera/EnginePacing", { 0.0 }, pacing);
ZORVA_BENCH ("Camera/EngineWithAi", { 0.0 }, engineWithAi);
