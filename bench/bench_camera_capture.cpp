// Milliseconds to turn one webcam picture into BGRA, on one core (the process pinned to
// it): YUYV and NV12 through libswscale, MJPEG through TurboJPEG, at 1280 x 720 and
// 1920 x 1080; the pictures are the test device's bars (MJPEG without Huffman tables, as
// UVC cameras send it), and for MJPEG also a textured picture (quality 85, 4:2:2), which
// decodes slower than flat bars, as a room seen by a webcam does.
#include "Bench.h"
#include "camera/linux/V4l2Convert.h"
#include "support/camera/FakeV4l2Device.h"
#include <turbojpeg.h>
#include <random>
#include <sched.h>
#include <thread>

namespace
{
using namespace zvcam;

// The same seed gives the same picture. Channels wrap instead of clamping, which adds hard edges:
// near the right side 254 + 23 becomes 21.
std::vector<uint8_t> texturedJpeg (int w, int h, uint32_t seed)
{
    std::vector<uint8_t> bgra ((size_t) w * (size_t) h * 4);
    std::mt19937 noise (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &bgra[((size_t) y * (size_t) w + (size_t) x) * 4];
            const int n = (int) (noise() % 24);
            p[0] = (uint8_t) ((x * 255 / w + n) & 0xff);
            p[1] = (uint8_t) (((x ^ y) + n) & 0xff);
            p[2] = (uint8_t) ((y * 255 / h + n) & 0xff);
            p[3] = 255;
        }
    // With out null and size 0, TurboJPEG allocates the buffer itself, so the bytes are copied
    // into the vector before tjFree releases it.
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2 (tj, bgra.data(), w, w * 4, h, TJPF_BGRA, &out, &size, TJSAMP_422, 85, 0);
    std::vector<uint8_t> jpeg (out, out + size);
    tjFree (out);
    tjDestroy (tj);
    return jpeg;
}

// Times each format at both sizes with a new converter and no warm-up call, so the first
// conversion counts in the mean and the maximum.
bench::Result run (double)
{
    cpu_set_t one, all;
    // The starting affinity is kept and put back at the end; otherwise later cases, and threads
    // they start, would stay on core 0.
    sched_getaffinity (0, sizeof (all), &all);
    CPU_ZERO (&one);
    CPU_SET (0, &one);
    sched_setaffinity (0, sizeof (one), &one);

    const int frames = juce::SystemStats::getEnvironmentVariable ("ZORVA_BENCH_FRAMES", "60").getIntValue();
    std::printf ("  %-6s %-10s %9s %9s   (* textured)\n", "format", "size", "mean ms", "max ms");
    bench::Result total;
    struct Kind { uint32_t fourcc; bool textured; };
    for (const auto kind : { Kind { V4L2_PIX_FMT_YUYV, false }, Kind { V4L2_PIX_FMT_NV12, false }, Kind { V4L2_PIX_FMT_MJPEG, false },
                             Kind { V4L2_PIX_FMT_MJPEG, true } })
        for (const auto& [w, h] : { std::pair<int, int> { 1280, 720 }, std::pair<int, int> { 1920, 1080 } })
        {
            const uint32_t fourcc = kind.fourcc;
            v4l2::PictureFormat format;
            format.fourcc = fourcc;
            format.width = w;
            format.height = h;
            // Bytes in one row: YUYV packs 2 per pixel, so 1280 pixels take 2560; NV12's
            // brightness plane has 1 per pixel, so 1280. MJPEG is compressed and has no row
            // length, so 0.
            format.bytesPerLine = fourcc == V4L2_PIX_FMT_YUYV ? (uint32_t) w * 2 : fourcc == V4L2_PIX_FMT_NV12 ? (uint32_t) w : 0;
            format.colorspace = V4L2_COLORSPACE_SRGB;
            v4l2::Converter converter (format);
            PixelBuffer out (w, h);
            std::vector<std::vector<uint8_t>> pictures;
            // Four different pictures are made before the clock starts and then used in turn, so
            // making them is not timed and consecutive conversions get different input.
            for (uint32_t i = 0; i < 4; ++i)
                pictures.push_back (kind.textured ? texturedJpeg (w, h, i) : zorvatest::camera::FakeV4l2Device::pattern (fourcc, w, h, i));
            std::string error;
            double worst = 0.0;
            const double seconds = bench::timeSeconds ([&]
            {
                for (int i = 0; i < frames; ++i)
                {
                    const auto& p = pictures[(size_t) i % pictures.size()];
                    // The inner timer finds the slowest single conversion; the outer one gives the
                    // mean and includes the small cost of the inner clock reads.
                    worst = std::max (worst, bench::timeSeconds ([&] { converter.convert (p.data(), p.size(), out, error); }) * 1000.0);
                }
            });
            std::printf ("  %-6s %-10s %9.2f %9.2f%s\n", (v4l2::fourccText (fourcc) + (kind.textured ? "*" : "")).c_str(), (std::to_string (w) + "x" + std::to_string (h)).c_str(),
                         seconds * 1000.0 / frames, worst, error.empty() ? "" : ("  " + error).c_str());
            std::fflush (stdout);
            total.wallSeconds += seconds;
        }
    sched_setaffinity (0, sizeof (all), &all);
    // No audio is involved; equal times make the table's speed column read 1.0x.
    total.audioSeconds = total.wallSeconds;
    return total;
}
}

ZORVA_BENCH ("Camera/CaptureConversion", { 0.0 }, run);
