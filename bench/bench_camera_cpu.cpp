// Milliseconds per output frame of the CPU compositor at 1920 x 1080 and 1080 x 1920, on 1,
// 2, 4 and all threads (the process pinned to that many of the least busy cores), at
// render scales 1, 0.75 and 0.5: each layer kind alone and the default scene (a 1280 x 720
// camera over a background picture). Each line ends with the quality tier the engine's benchmark would
// give the machine from the full-scale figures (mean <= 8 ms and slowest <= 25 ms: 0,
// drawn at scale 1; <= 16 and <= 50: 1, at 0.75; else 2, at 0.5). The stage and the
// ambient effects are driven through the compositor's interface, as the engine does.
// ZORVA_BENCH_FRAMES sets the frames measured per figure (12), ZORVA_BENCH_LAYERS keeps
// only the rows whose name and size ("stage 1080x1920") hold it.
#include "Bench.h"
#include "camera/AmbientRuntime.h"
#include "camera/Scene.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/XnnSegmenter.h"
#include "support/camera/SegmenterPhotos.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <sched.h>
#include <thread>

namespace
{
using namespace zvcam;

FrameRef picture (int w, int h, int seed)
{
    auto b = std::make_shared<PixelBuffer> (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = b->row (y) + x * 4;
            p[0] = (uint8_t) (x + seed), p[1] = (uint8_t) (y * 2), p[2] = (uint8_t) ((x ^ y) + seed), p[3] = 255;
        }
    return adoptPixelBuffer (b);
}

juce::Image sticker (int i)
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour::fromHSV (i / 15.0f, 0.7f, 0.9f, 0.85f));
    g.fillEllipse (8, 8, 240, 240);
    return image;
}

struct Kind
{
    const char* name;
    bool camera, background;
    std::function<void (Scene&)> scene;
    bool video = false;   // a new background picture every frame
};

AmbientEffect effect (AmbientType type, AmbientDepth depth)
{
    AmbientEffect e;
    e.type = type;
    e.depth = depth;
    e.density = 0.7f;
    return e;
}

// Busy time and total time of each core so far, from /proc/stat.
std::vector<std::pair<uint64_t, uint64_t>> coreTimes()
{
    std::vector<std::pair<uint64_t, uint64_t>> times;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/stat").loadFileAsString());
    for (const auto& line : lines)
    {
        if (! line.startsWith ("cpu") || line.startsWith ("cpu "))
            continue;
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        fields.removeEmptyStrings();
        uint64_t total = 0, idle = 0;
        for (int i = 1; i < fields.size(); ++i)
        {
            const auto v = (uint64_t) fields[i].getLargeIntValue();
            total += v;
            if (i == 4 || i == 5)   // idle, iowait
                idle += v;
        }
        times.push_back ({ total - idle, total });
    }
    return times;
}

// Pins this process (and the threads it starts later) to the n cores that were least busy
// over the last quarter second: other work on the machine disturbs the figures least there.
void pinTo (int n)
{
    const auto before = coreTimes();
    std::this_thread::sleep_for (std::chrono::milliseconds (250));
    const auto after = coreTimes();
    std::vector<std::pair<double, int>> busy;
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
    {
        const double total = (double) (after[i].second - before[i].second);
        busy.push_back ({ total > 0 ? (double) (after[i].first - before[i].first) / total : 0.0, (int) i });
    }
    std::sort (busy.begin(), busy.end());
    cpu_set_t set;
    CPU_ZERO (&set);
    for (int i = 0; i < n; ++i)
        CPU_SET (i < (int) busy.size() ? busy[(size_t) i].second : i, &set);
    sched_setaffinity (0, sizeof (set), &set);
}

// Milliseconds of processor time of a clock: this thread's or the whole process's.
double processorMs (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

int tierOf (double mean, double slowest)
{
    return mean <= 8 && slowest <= 25 ? 0 : (mean <= 16 && slowest <= 50 ? 1 : 2);
}

bench::Result run (double)
{
    const int all = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto camera = picture (1280, 720, 3);
    const auto background = picture (1920, 1080, 7);
    const auto otherBackground = picture (1920, 1080, 8);
    const std::vector<Kind> kinds {
        { "camera", true, false, [] (Scene&) {} },
        { "background", false, true, [] (Scene&) {} },
        { "blurred background", false, true, [] (Scene& s) { s.background.blur = 0.5f; } },
        { "blurred video", false, true, [] (Scene& s) { s.background.blur = 0.5f; }, true },
        { "camera, drawn mask", true, false, [] (Scene& s) { s.camera.mask.shapes.push_back ({ false, { { 0.2f, 0.1f }, { 0.8f, 0.1f }, { 0.7f, 1.0f }, { 0.3f, 1.0f } } }); } },
        { "camera, key", true, false, [] (Scene& s) { s.camera.chroma.enabled = true; } },
        { "camera, colour", true, false, [] (Scene& s) { s.camera.color = { false, 0.3f, 0.2f, 0.3f, 0.2f }; } },
        { "15 pictures", false, false, [] (Scene& s) { for (int i = 0; i < 15; ++i) s.foreground.push_back ({ "p", 0.1f + 0.06f * i, 0.3f + 0.04f * i, 0.25f, 10.0f * i, 0.2f, true, i % 2 == 0 }); } },
        { "stage", true, false, [] (Scene& s) { s.mode = SceneMode::stage; } },
        { "ambient (4 effects)", false, false, [] (Scene& s) { s.ambient = { effect (AmbientType::rain, AmbientDepth::depth3d), effect (AmbientType::bokeh, AmbientDepth::background),
                                                                             effect (AmbientType::glitter, AmbientDepth::over), effect (AmbientType::lightLeak, AmbientDepth::over) }; } },
        { "spectrum", false, false, [] (Scene& s) { s.spectrum.enabled = true; } },
        { "default scene", true, true, [] (Scene&) {} },
    };
    const int frames = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_FRAMES", "12").getIntValue();
    const auto only = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_LAYERS", {});
    float bands[48];
    for (int i = 0; i < 48; ++i)
        bands[i] = 0.3f + 0.6f * (float) ((i * 7) % 11) / 10.0f;
    std::printf ("  mean / slowest ms per frame; tier from the full-scale figures; load average %s\n", loadAverage().toRawUTF8());
    std::printf ("  %-20s %-9s %7s %15s %15s %15s %4s\n", "layers", "size", "threads", "scale 1", "scale 0.75", "scale 0.5", "tier");
    bench::Result total;
    for (const auto& kind : kinds)
        for (const bool landscape : { true, false })
            for (const int threads : { 1, 2, 4, all })
            {
                if ((threads == all && threads <= 4) || threads > all
                    || ! (juce::String (kind.name) + " " + (landscape ? "1920x1080" : "1080x1920")).contains (only))
                    continue;
                pinTo (threads);
                CompositorCpu c (threads - 1);
                Scene scene;
                const auto orientation = landscape ? Orientation::landscape : Orientation::portrait;
                scene.output.orientation = orientation;
                kind.scene (scene);
                c.setScene (scene);
                for (size_t i = 0; i < scene.foreground.size(); ++i)
                    c.setForeground ((int) i, sticker ((int) i));
                stage::StageRuntime stageRuntime;
                stageRuntime.configure (scene.stage, orientation);
                ambient::AmbientRuntime ambientRuntime;
                ambientRuntime.configure (scene);
                const float aspect = landscape ? 16.0f / 9.0f : 9.0f / 16.0f;
                double t = 1.0;
                int drawn = 0;
                const auto frame = [&]
                {
                    // A second in, the effects have faded in.
                    t += 1.0 / 30.0;
                    if (scene.mode == SceneMode::stage)
                        c.setStageFrame (stageRuntime.frame (t, 0.6f, 0.5f));
                    c.setAmbient (ambientRuntime.frame (t, 0.6f, 0.5f, scene.spectrum.enabled ? bands : nullptr, aspect));
                    const auto& bg = kind.video && (++drawn & 1) != 0 ? otherBackground : background;
                    c.render (kind.camera ? camera : FrameRef(), kind.background ? bg : FrameRef(), t);
                };
                for (int i = 0; i < 30; ++i)
                    ambientRuntime.frame (t += 1.0 / 30.0, 0.6f, 0.5f, scene.spectrum.enabled ? bands : nullptr, aspect);
                std::printf ("  %-20s %-9s %7d", kind.name, landscape ? "1920x1080" : "1080x1920", threads);
                int tier = 2;
                for (const float scale : { 1.0f, 0.75f, 0.5f })
                {
                    c.setRenderScale (scale);
                    frame();   // the first frame at a size allocates
                    c.takeStats();
                    for (int i = 0; i < frames; ++i)
                        frame();
                    const auto s = c.takeStats();
                    if (scale == 1.0f)
                        tier = tierOf (s.gpuMs, s.slowestFrameMs);
                    std::printf ("   %6.2f / %5.1f", s.gpuMs, s.slowestFrameMs);
                    total.wallSeconds += s.gpuMs * frames / 1000.0;
                }
                std::printf (" %4d\n", tier);
                std::fflush (stdout);
            }
    std::printf ("  load average at the end %s\n", loadAverage().toRawUTF8());
    pinTo (all);
    total.audioSeconds = total.wallSeconds;
    return total;
}

// "Camera/PersonSegmenter": the person segmenter on one thread, a whole 1280 x 720 frame to
// its mask at each tier (goals: 4 ms fast, 6 ms balanced); its masks on the photos of people
// (the share of mask pixels above one half inside and outside the boxes drawn around each
// person) and of things without people (the share of person pixels); and the default scene
// composed with the person cut out at 1920 x 1080 on 4 threads while the segmenter runs on
// a thread of its own (goal: 8 ms a frame).
FrameRef photoAt (const char* name, int w, int h)
{
    const auto image = juce::ImageFileFormat::loadFrom (zorvatest::segphotos::photo (name, juce::File (ZORVA_REPO_DIR)));
    if (! image.isValid())
        return {};
    return pixelframes::fromImage (image.convertedToFormat (juce::Image::ARGB).rescaled (w, h, juce::Graphics::highResamplingQuality));
}

bench::Result segmenter (double)
{
    bench::Result total;
    const auto camera = photoAt ("astronaut.png", 1280, 720);
    if (camera.isEmpty() || makePersonSegmenter() == nullptr)
    {
        std::printf ("  no photo or no segmenter (%s): run make first\n", xnnseg::unavailableReason().toRawUTF8());
        return total;
    }
    const int calls = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_FRAMES", "100").getIntValue();
    std::printf ("  load average %s\n", loadAverage().toRawUTF8());
    pinTo (1);
    for (const auto tier : { SegTier::fast, SegTier::balanced })
    {
        auto seg = makePersonSegmenter();
        juce::String error;
        if (! seg->prepare (tier, error))
        {
            std::printf ("  prepare failed: %s\n", error.toRawUTF8());
            continue;
        }
        PersonMask mask;
        for (int i = 0; i < 3; ++i)
            seg->segment ({ camera, 0.0 }, mask, error);
        // Wall time, and the thread's own processor time (what a quiet machine would take).
        const auto cpuMs = [] { return processorMs (CLOCK_THREAD_CPUTIME_ID); };
        double sum = 0.0, slowest = 0.0;
        const double cpuStart = cpuMs();
        for (int i = 0; i < calls; ++i)
        {
            PersonMask m;
            const double ms = bench::timeSeconds ([&] { seg->segment ({ camera, 0.0 }, m, error); }) * 1000.0;
            sum += ms;
            slowest = std::max (slowest, ms);
        }
        const double cpu = (cpuMs() - cpuStart) / calls;
        total.wallSeconds += sum / 1000.0;
        std::printf ("  %-9s 1280x720 frame to mask, 1 thread: %6.2f ms mean, %6.2f slowest, %6.2f ms of processor time (goal %s)\n",
                     tier == SegTier::fast ? "fast" : "balanced", sum / calls, slowest, cpu, tier == SegTier::fast ? "<= 4 ms" : "<= 6 ms");
    }

    // The boxes around each person (with what she holds), in fractions of the photo.
    using Box = juce::Rectangle<float>;
    const struct { const char* file; std::vector<Box> people; } photos[] = {
        { "astronaut.png", { { 0.03f, 0.02f, 0.70f, 0.98f }, { 0.54f, 0.66f, 0.46f, 0.34f } } },
        { "Tom_Cruise_avp_2014_4.jpg", { { 0.0f, 0.0f, 1.0f, 1.0f } } },
        { "2009_004587.jpg", { { 0.0f, 0.03f, 0.81f, 0.97f }, { 0.61f, 0.49f, 0.39f, 0.51f } } },
        { "person.jpg", { { 0.29f, 0.21f, 0.15f, 0.68f } } },
    };
    const char* nobody[] = { "rocket.jpg", "motorcycle_right.png", "coffee.png" };
    std::printf ("  %-28s %-9s %8s %8s\n", "photo", "tier", "inside", "outside");
    for (const auto tier : { SegTier::fast, SegTier::balanced })
    {
        auto seg = makePersonSegmenter();
        juce::String error;
        seg->prepare (tier, error);
        const char* name = tier == SegTier::fast ? "fast" : "balanced";
        for (const auto& p : photos)
        {
            PersonMask mask;
            if (! seg->segment ({ zorvatest::segphotos::frameOf (zorvatest::segphotos::photo (p.file, juce::File (ZORVA_REPO_DIR))), 0.0 }, mask, error))
                continue;
            // A person filling the photo leaves nothing outside her box.
            const bool room = ! (p.people.size() == 1 && p.people[0] == Box (0.0f, 0.0f, 1.0f, 1.0f));
            std::printf ("  %-28s %-9s %7.1f%% %8s\n", p.file, name, 100.0 * zorvatest::segphotos::personShare (mask, p.people, true),
                         room ? (juce::String (100.0 * zorvatest::segphotos::personShare (mask, p.people, false), 1) + "%").toRawUTF8()
                              : "(none)");
        }
        for (const auto* file : nobody)
        {
            PersonMask mask;
            if (seg->segment ({ zorvatest::segphotos::frameOf (zorvatest::segphotos::photo (file, juce::File (ZORVA_REPO_DIR))), 0.0 }, mask, error))
                std::printf ("  %-28s %-9s %7.1f%% person (no one in it)\n", file, name,
                             100.0 * zorvatest::segphotos::personShare (mask, { { 0.0f, 0.0f, 1.0f, 1.0f } }));
        }
    }

    // The default scene, without and with the AI cut-out: 4 compositor threads and the
    // segmenter's own, both at the camera's 30 frames a second, as the engine runs them.
    const int all = (int) std::max (1u, std::thread::hardware_concurrency());
    pinTo (std::min (5, all));
    const auto background = picture (1920, 1080, 7);
    const auto period = std::chrono::microseconds (33333);
    for (const bool ai : { false, true })
    {
        CompositorCpu c (3);
        Scene scene;
        scene.camera.mask.personMode = ai ? PersonMode::ai : PersonMode::off;
        c.setScene (scene);
        std::atomic<bool> stop { false };
        std::atomic<int> masks { 0 };
        std::atomic<double> segmenterMs { 0.0 };   // the segmenter thread's processor time so far
        std::thread worker;
        if (ai)
            worker = std::thread ([&]
            {
                auto seg = makePersonSegmenter();
                juce::String error;
                seg->prepare (SegTier::fast, error);
                uint64_t seq = 0;
                for (auto next = std::chrono::steady_clock::now(); ! stop.load(); next += period)
                {
                    auto mask = std::make_shared<PersonMask>();
                    if (! seg->segment ({ camera, 0.0 }, *mask, error))
                        break;
                    mask->seq = ++seq;
                    c.setPersonMask (mask);
                    segmenterMs = processorMs (CLOCK_THREAD_CPUTIME_ID);
                    ++masks;
                    std::this_thread::sleep_until (next + period);
                }
            });
        while (ai && masks.load() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        double t = 1.0;
        for (int i = 0; i < 10; ++i)
            c.render (camera, background, t += 1.0 / 30.0);
        c.takeStats();
        const int before = masks.load();
        double callMs = 0.0, slowestCall = 0.0;   // the whole call, with the mask's refinement
        // The processor time of the composition on all its threads: the process's less the
        // segmenter's, which a loaded machine changes far less than the wall time.
        const double processStart = processorMs (CLOCK_PROCESS_CPUTIME_ID), segmenterStart = segmenterMs.load();
        const auto wall = bench::timeSeconds ([&]
        {
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
            {
                const double ms = bench::timeSeconds ([&] { c.render (camera, background, t += 1.0 / 30.0); }) * 1000.0;
                callMs += ms / calls;
                slowestCall = std::max (slowestCall, ms);
                std::this_thread::sleep_until (next += period);
            }
        });
        const double composingMs = (processorMs (CLOCK_PROCESS_CPUTIME_ID) - processStart - (segmenterMs.load() - segmenterStart)) / calls;
        const auto stats = c.takeStats();
        const int made = masks.load() - before;
        stop = true;
        if (worker.joinable())
            worker.join();
        if (ai)
            std::printf ("  default scene with the AI cut-out, 1920x1080, 4 threads + the segmenter's: %6.2f ms mean, %6.2f slowest a call "
                         "(goal <= 8 ms; drawing alone %.2f); %.0f masks a second; %.2f ms of processor time a call\n", callMs, slowestCall,
                         stats.gpuMs, made / wall, composingMs);
        else
            std::printf ("  default scene without it, 1920x1080, 4 threads:                             %6.2f ms mean, %6.2f slowest a call; "
                         "%.2f ms of processor time a call\n", callMs, slowestCall, composingMs);
    }
    pinTo (all);
    total.audioSeconds = total.wallSeconds;
    return total;
}
}

ZORVA_BENCH ("Camera/CompositorCpu", { 0.0 }, run);
ZORVA_BENCH ("Camera/PersonSegmenter", { 0.0 }, segmenter);
