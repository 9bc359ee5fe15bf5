// The camera's background video and output window on Linux:
//  - "Camera/BackgroundPlayer1080p": a 1080p H.264 video at 30 fps played for 4 s at speed
//    1 and 4, asked for a frame 30 times a second as the render loop does: the new pictures
//    a second it got, and the process's CPU time (decoding on the player's thread and its
//    codec threads, conversion to BGRA) as a share of one core.
//  - "Camera/OutputWindowPresent": the milliseconds of one present of a 1920 x 1080 frame
//    into the window on a 1920 x 1080 display (landscape 1728 x 972; portrait 547 x 972);
//    it needs a display (xvfb-run -a make bench).
#include "Bench.h"
#include "BenchHome.h"
#include "camera/Scene.h"
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/PixelBuffer.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"
#include "ui/linux/X11Session.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/resource.h>
#include <thread>

namespace
{
using namespace zvcam;

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bench::Result runPlayer (double)
{
    bench::Result result;
    const bench::ScratchHome home;
    const auto video = home.folder.getChildFile ("1080p.mp4");
    if (! zorvatest::runFfmpeg ({ "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=8", "-c:v", "libx264", "-preset", "veryfast",
                                  "-pix_fmt", "yuv420p", "-colorspace", "bt709", video.getFullPathName() }))
    {
        result.note = "skipped: ffmpeg could not write the video";
        return result;
    }
    std::string note;
    for (const float speed : { 1.0f, 4.0f })
    {
        BackgroundPlayerMac player;
        player.setSpeed (speed);
        const double cpuBefore = cpuSeconds();
        const double start = juce::Time::getMillisecondCounterHiRes();
        if (player.load (video).isNotEmpty())
        {
            result.note = "skipped: the player could not read the video";
            return result;
        }
        int asked = 0, fresh = 0;
        const FrameBuffer* last = nullptr;
        for (; juce::Time::getMillisecondCounterHiRes() - start < 4000.0; ++asked)
        {
            const auto frame = player.copyFrame();
            if (frame.buffer.get() != last && ! frame.isEmpty())
                ++fresh;
            last = frame.buffer.get();
            std::this_thread::sleep_until (std::chrono::steady_clock::now() + std::chrono::microseconds (33333));
        }
        const double wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        player.clear();
        const double cpu = cpuSeconds() - cpuBefore;
        char line[200];
        std::snprintf (line, sizeof (line), "%sspeed %.0f: %.1f new pictures/s of %.1f asked, CPU %.0f %% of one core", note.empty() ? "" : " | ",
                       (double) speed, fresh / wall, asked / wall, 100.0 * cpu / wall);
        note += line;
        result.wallSeconds += cpu;
    }
    result.audioSeconds = result.wallSeconds;
    result.note = note;
    return result;
}

FrameRef frame1080p()
{
    auto b = std::make_shared<PixelBuffer> (1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
        {
            uint8_t* p = b->row (y) + x * 4;
            p[0] = (uint8_t) x, p[1] = (uint8_t) y, p[2] = (uint8_t) (x ^ y), p[3] = 255;
        }
    return adoptPixelBuffer (b);
}

bench::Result runPresent (double)
{
    bench::Result result;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        result.note = "skipped: the window needs a display (xvfb-run -a make bench)";
        return result;
    }
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    // No standalone program: JUCE leaves Xlib's fatal error handler, and on a fresh display
    // it names window-manager atoms that do not exist yet.
    x11session::ensureErrorsAreNotFatal();
    const bench::ScratchHome home;
    const auto frame = frame1080p();
    std::string note;
    for (const auto orientation : { Orientation::landscape, Orientation::portrait })
    {
        CaptureWindowMac window;
        window.show (orientation);
        zorvatest::pumpUntil ([&] { return window.component() != nullptr && window.component()->isShowing(); }, 5000);
        zorvatest::pumpMessages (100);
        window.present (frame);   // the first makes the picture and the scaler
        const int calls = 60;
        double worst = 0.0;
        const double seconds = bench::timeSeconds ([&]
        {
            for (int i = 0; i < calls; ++i)
                worst = std::max (worst, bench::timeSeconds ([&] { window.present (frame); }) * 1000.0);
        });
        zorvatest::pumpMessages (100);
        const auto size = window.component()->getBounds();
        char line[200];
        std::snprintf (line, sizeof (line), "%s%d x %d: %.2f ms per present (slowest %.2f)", note.empty() ? "" : " | ",
                       size.getWidth(), size.getHeight(), seconds * 1000.0 / calls, worst);
        note += line;
        result.wallSeconds += seconds;
    }
    result.audioSeconds = result.wallSeconds;
    result.note = note;
    return result;
}
}

ZORVA_BENCH ("Camera/BackgroundPlayer1080p", { 0.0 }, runPlayer);
ZORVA_BENCH ("Camera/OutputWindowPresent", { 0.0 }, runPresent);
