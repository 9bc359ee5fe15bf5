// The virtual camera's road on the in-memory V4L2 system: the studio's sink, the socket,
// the zorva-camera helper (its loop thread, YU12 conversion and write to the loopback
// node) and a reader through the camera capture. "Camera/VirtualCameraLatency" turns the
// picture from black to white 200 times and times the first white picture the reader
// gets, with each stage's share; "Camera/VirtualCameraHelperCpu" gives the helper
// thread's CPU while it only writes its card and while it forwards 30 pictures a second.
#include "Bench.h"
#include "HelperLoop.h"
#include "V4l2Output.h"
#include "camera/linux/CaptureMac.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VirtualCameraSinkMac.h"
#include "support/TestHome.h"
#include "support/camera/FakeV4l2Device.h"
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace
{
// One clock for the stamps taken on the bench's, the helper's and the reader's threads, so that
// they can be subtracted from each other.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The helper's output, timing each write.
struct TimedOutput final : zorvacam::Output
{
    explicit TimedOutput (zorvacam::Output& o) : inner (o) {}
    bool nodePresent() override { return inner.nodePresent(); }
    juce::String nodeName() override { return inner.nodeName(); }
    std::optional<zorvacam::Size> currentSize() override { return inner.currentSize(); }
    std::optional<zorvacam::Size> open (zorvacam::Size s) override { return inner.open (s); }
    // Two clock readings bracket the real write, and the result goes back unchanged. In YU12 the
    // luma plane is the first two thirds of the bytes, so n / 3 falls halfway through it: for 1080
    // x 1920, n is 3110400 and byte 1036800 starts row 960. Only the first white write after a
    // reset is kept; the same picture written again leaves the stamps alone.
    bool write (const uint8_t* p, size_t n) override
    {
        const double start = nowMs();
        const bool ok = inner.write (p, n);
        // The luma of the picture's middle: white pictures mark their write.
        if (p[n / 3] > 200 && whiteWriteStart.load() < 0)
        {
            whiteWriteStart = start;
            whiteWriteEnd = nowMs();
        }
        return ok;
    }
    void close() override { inner.close(); }
    bool isOpen() const override { return inner.isOpen(); }
    std::vector<zvcam::vcamwire::VideoNode> nodes() override { return inner.nodes(); }
    bool moduleLoaded() override { return true; }

    zorvacam::Output& inner;
    // Negative means no white write yet. The bench's thread resets and reads these while the write
    // may come from another thread, hence the atomics.
    std::atomic<double> whiteWriteStart { -1.0 }, whiteWriteEnd { -1.0 };
};

// The members' order matters: output takes the device's seam, timed refers to output, and helper
// refers to timed and uses the socket path. Each is built after what it needs and destroyed before
// it.
struct Road
{
    Road()
    {
        device.add (zorvatest::camera::loopbackNode());
        // A node entry laid out as in sysfs, under the scratch folder that both benches hand to
        // the sink.
        const auto sys = scratch.folder.getChildFile ("sys/class/video4linux/video10");
        sys.createDirectory();
        sys.getChildFile ("name").replaceWithText ("Zorva Camera\n");
    }
    zorvatest::ScratchFolder scratch;
    zorvatest::camera::FakeV4l2Device device;
    zorvacam::V4l2Output output { device.seam() };
    TimedOutput timed { output };
    juce::File socket = scratch.folder.getChildFile ("zc.sock");
    zorvacam::HelperLoop helper { timed, socket, "bench", [] (const juce::String&) {}, (uint32_t) ::getuid() };
};

// Reads another thread's CPU clock, so the thread must not have been joined yet. A failed reading
// gives 0.
double threadCpuMs (pthread_t thread)
{
    clockid_t id;
    timespec t {};
    if (pthread_getcpuclockid (thread, &id) != 0 || clock_gettime (id, &t) != 0)
        return 0.0;
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// A grey BGRA picture: the memset gives blue, green, red and alpha the same level, row padding
// included.
zvcam::FrameRef flat (uint8_t level)
{
    auto b = std::make_shared<zvcam::PixelBuffer> (1080, 1920);
    for (int y = 0; y < 1920; ++y)
        std::memset (b->row (y), level, b->bytesPerRow);
    return zvcam::adoptPixelBuffer (b);
}

struct Figures { double mean = 0, p95 = 0, max = 0; };
// Takes a copy, so sorting leaves the caller's order alone. With 200 values p95 is index 190; with
// 10 it is index 9, the largest. No values give zeros.
Figures figures (std::vector<double> v)
{
    Figures f;
    if (v.empty()) return f;
    std::sort (v.begin(), v.end());
    double sum = 0;
    for (auto x : v) sum += x;
    f.mean = sum / (double) v.size();
    f.p95 = v[std::min (v.size() - 1, (size_t) (0.95 * (double) v.size()))];
    f.max = v.back();
    return f;
}

bench::Result latency (double)
{
    zorvatest::ensurePrivateHome();
    Road road;
    if (const auto problem = road.helper.start(); problem.isNotEmpty())
    {
        std::printf ("  helper did not start: %s\n", problem.toRawUTF8());
        return {};
    }
    // Let the helper open the node, then read it as a program would.
    juce::Thread::sleep (200);
    zvcam::CaptureMac reader (road.device.seam());
    reader.readOwnCamera();
    std::atomic<int> lastLevel { -1 };
    std::atomic<double> whiteSeen { -1.0 };
    reader.setFrameCallback ([&] (zvcam::FrameRef& frame, double) {
        const auto* p = zvcam::bgraOf (frame);
        // Four bytes a pixel, so byte width * 2 is the blue of the middle column: at width 1080,
        // byte 2160 is pixel 540.
        const int level = p->row (p->height / 2)[p->width * 2];
        if (level > 200 && whiteSeen.load() < 0)
            whiteSeen = nowMs();
        lastLevel = level;
    });
    if (const auto problem = reader.start ({}, 1920, 30.0); problem.isNotEmpty())
    {
        std::printf ("  the reader did not start: %s\n", problem.toRawUTF8());
        return {};
    }
    // The sink's clock goes up by 1 at each reading and does not follow real time.
    double sinkNow = 0.0;
    zvcam::VirtualCameraSinkMac sink ({ road.scratch.folder, road.socket, [&] { return sinkNow += 1.0; } });
    const auto black = flat (0), white = flat (255);
    // Sends the picture again about every 5 ms until seen() holds, and gives up silently after 400
    // tries, some 2 s. Nothing is sent if it already holds.
    const auto sendUntil = [&] (const zvcam::FrameRef& f, const std::function<bool()>& seen) {
        for (int i = 0; i < 400 && ! seen(); ++i)
        {
            sink.send (f);
            juce::Thread::sleep (5);
        }
    };
    std::vector<double> total, sinkShare, socketShare, helperShare, readerShare;
    for (int run = 0; run < 200; ++run)
    {
        sendUntil (black, [&] { return lastLevel.load() >= 0 && lastLevel.load() < 50; });
        juce::Thread::sleep (40);   // the helper's slots are free again
        // Cleared only once black has reached the reader; earlier, a white picture left from the
        // run before could set the stamps again.
        road.timed.whiteWriteStart = -1.0;
        whiteSeen = -1.0;
        const double t0 = nowMs();
        const bool sent = sink.send (white);
        const double t1 = nowMs();
        if (! sent)
        {
            // A picture the sink did not take does not use up a run.
            --run;
            continue;
        }
        // Waits at least 0.4 s at most. The polling step does not enter the figures, since the
        // reader's callback takes the stamp.
        for (int i = 0; i < 2000 && whiteSeen.load() < 0; ++i)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        if (whiteSeen.load() < 0 || road.timed.whiteWriteStart.load() < 0)
            continue;
        // The four shares add up to the total: with t0 100, t1 102, write 105 to 106 and white
        // seen at 109, they are 2 + 3 + 1 + 3 = 9 ms. This holds for the means too, but not for
        // p95 and max, as each list is sorted by itself.
        total.push_back (whiteSeen - t0);
        sinkShare.push_back (t1 - t0);
        socketShare.push_back (road.timed.whiteWriteStart - t1);   // socket, the helper's wake and YU12 conversion
        helperShare.push_back (road.timed.whiteWriteEnd - road.timed.whiteWriteStart);
        readerShare.push_back (whiteSeen - road.timed.whiteWriteEnd);
    }
    // The reader stops first, while the variables its callback refers to still exist.
    reader.stop();
    road.helper.stop();
    const auto t = figures (total), a = figures (sinkShare), b = figures (socketShare), c = figures (helperShare), d = figures (readerShare);
    std::printf ("  %-44s %8s %8s %8s\n", "black to white, 1080 x 1920", "mean", "p95", "max");
    std::printf ("  %-44s %7.2fms %7.2fms %7.2fms   (%d runs)\n", "to the first white picture a reader gets", t.mean, t.p95, t.max, (int) total.size());
    std::printf ("  %-44s %7.2fms %7.2fms %7.2fms\n", "  sink: copy into the slot, FRAME", a.mean, a.p95, a.max);
    std::printf ("  %-44s %7.2fms %7.2fms %7.2fms\n", "  socket, helper wake, YU12 conversion", b.mean, b.p95, b.max);
    std::printf ("  %-44s %7.2fms %7.2fms %7.2fms\n", "  write to the loopback node", c.mean, c.p95, c.max);
    std::printf ("  %-44s %7.2fms %7.2fms %7.2fms\n", "  reader: capture, BGRA conversion", d.mean, d.p95, d.max);
    bench::Result r;
    // Nominal values; the measurements are in the printed table.
    r.wallSeconds = r.audioSeconds = 1.0;
    return r;
}

bench::Result helperCpu (double)
{
    zorvatest::ensurePrivateHome();
    const double seconds = 5.0;
    for (const bool forwarding : { false, true })
    {
        Road road;
        // Listening comes before the thread starts, so the early return leaves no thread to join.
        if (road.helper.server().listen().isNotEmpty())
            return {};
        // The loop runs on a thread made here, because its handle is needed to read its CPU clock.
        std::thread loop ([&] { road.helper.run(); });
        // Keeps the helper's start-up out of the measured time.
        juce::Thread::sleep (300);
        const double cpu0 = threadCpuMs (loop.native_handle());
        const double wall0 = nowMs();
        double sinkNow = 0.0;
        zvcam::VirtualCameraSinkMac sink ({ road.scratch.folder, road.socket, [&] { return sinkNow += 1.0; } });
        const auto picture = flat (128);
        while (nowMs() - wall0 < seconds * 1000.0)
        {
            if (forwarding)
                sink.send (picture);
            juce::Thread::sleep (33);
        }
        // Read before the join, after which the handle is no longer valid. Both figures are in
        // milliseconds: 250 of CPU over 5000 of wall time prints as 5 %.
        const double cpu = threadCpuMs (loop.native_handle()) - cpu0;
        const double wall = nowMs() - wall0;
        road.helper.stop();
        loop.join();
        std::printf ("  %-44s %6.1f %% of one core\n", forwarding ? "helper forwarding 30 pictures a second" : "helper idle (the card 30 times a second)",
                     100.0 * cpu / wall);
    }
    bench::Result r;
    r.wallSeconds = r.audioSeconds = seconds * 2;
    return r;
}
}

ZORVA_BENCH ("Camera/VirtualCameraLatency", { 0.0 }, latency);
ZORVA_BENCH ("Camera/VirtualCameraHelperCpu", { 0.0 }, helperCpu);
