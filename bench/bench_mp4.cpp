// The music video's encoder: H.264 frames per second of the MP4 writer at 720 × 1280 and
// 1080 × 1920 (the render job's 9:16 pictures and bit rates, AAC sound beside them) of a
// photograph as a slide under the video's moving overlays, the hardest pictures, for
// a range of x264 presets, on one core (one encoder thread, the process pinned to one
// processor as taskset does) and on all cores. Each line gives, per preset, the frames
// per second and the picture quality of the file (PSNR against the painted pictures,
// over every tenth frame); the figure of the line is the writer's own preset. The
// pictures are painted beforehand, so the time is the writer's alone.
#include "Bench.h"
#include "support/VideoPictures.h"
#include "video/linux/FfmpegMp4.h"

#include <juce_core/juce_core.h>
#include <cmath>
#include <random>
#include <sched.h>

namespace
{
constexpr const char* presets[] { "ultrafast", "superfast", "veryfast", "faster", "fast", "medium" };
constexpr int presetCount = (int) (sizeof (presets) / sizeof (presets[0]));
constexpr int fps = 30, frames = 90, distinctPictures = 20;

struct Figures
{
    double seconds[presetCount] {};   // encoding time of all frames
    double psnr[presetCount] {};      // dB, 0 when the decode failed
    double kbps[presetCount] {};      // the file's bit rate
};

// The picture of frame i: the painted pictures forwards, then backwards, so that the
// motion stays smooth however long the run.
int pictureOf (int i)
{
    const int period = 2 * (distinctPictures - 1);
    const int k = i % period;
    return k < distinctPictures ? k : period - k;
}

// Luma PSNR of the decoded file's every tenth picture against the painted ones' luma
// (BT.709, studio range): what the encoder lost, apart from the colour conversion.
double psnrOf (const juce::File& file, const std::vector<juce::Image>& painted, int width, int height)
{
    const auto raw = file.withFileExtension ("raw");
    juce::ChildProcess decoder;
    if (! decoder.start (juce::StringArray { "ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file.getFullPathName(), "-vf",
                                             "select='not(mod(n\\,10))'", "-fps_mode", "passthrough", "-pix_fmt",
                                             "yuv420p", "-f", "rawvideo", raw.getFullPathName() }))
        return 0.0;
    decoder.readAllProcessOutput();
    juce::MemoryBlock bytes;
    if (! raw.loadFileAsData (bytes))
        return 0.0;
    raw.deleteFile();
    const auto lumaSize = (size_t) width * (size_t) height, size = lumaSize * 3 / 2;
    double squares = 0.0;
    size_t count = 0;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    for (size_t n = 0; (n + 1) * size <= bytes.getSize(); ++n)
    {
        const juce::Image::BitmapData source (painted[(size_t) pictureOf ((int) n * 10)], juce::Image::BitmapData::readOnly);
        const auto* luma = data + n * size;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* bgra = source.getPixelPointer (x, y);
                const double expected = 16.0 + 219.0 / 255.0 * (0.2126 * bgra[2] + 0.7152 * bgra[1] + 0.0722 * bgra[0]);
                const double d = (double) luma[(size_t) y * (size_t) width + (size_t) x] - expected;
                squares += d * d;
                ++count;
            }
    }
    return count == 0 ? 0.0 : 10.0 * std::log10 (255.0 * 255.0 / std::max (1e-9, squares / (double) count));
}

Figures encodeAll (int width, int height, int bitRate, int threads)
{
    Figures figures;
    std::vector<juce::Image> painted;
    const auto photo = zorvatest::photoLikeBackdrop (width, height);
    for (int k = 0; k < distinctPictures; ++k)
    {
        painted.push_back (zorvatest::videoPicture (width, height));
        zorvatest::paintMovingScene (painted.back(), k, fps, &photo);
    }
    const double rate = 48000.0;
    std::vector<float> left ((size_t) (rate * frames / fps)), right (left.size());
    std::minstd_rand random (1);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.2f * std::sin ((float) i * 0.03f) + 0.05f * ((float) random() / (float) random.max() - 0.5f);
        right[i] = 0.2f * std::sin ((float) i * 0.021f) + 0.05f * ((float) random() / (float) random.max() - 0.5f);
    }

    const auto folder = juce::File::createTempFile ("zorva-bench-mp4");
    folder.createDirectory();
    const mp4::Settings settings { width, height, fps, bitRate, rate, 192000 };
    for (int p = 0; p < presetCount; ++p)
    {
        const auto file = folder.getChildFile (juce::String (presets[p]) + ".mp4");
        juce::String error;
        bool ok = false;
        figures.seconds[p] = bench::timeSeconds ([&]
        {
            auto* encoder = mp4::ffmpeg::openEncoder (file.getFullPathName().toRawUTF8(), settings, { presets[p], threads }, error);
            ok = encoder != nullptr;
            size_t given = 0;
            for (int i = 0; i < frames && ok; ++i)
            {
                const auto due = std::min (left.size(), (size_t) std::llround ((i / (double) fps + 2.0) * rate));
                while (ok && given < due)
                {
                    const auto n = std::min<size_t> (4096, due - given);
                    ok = mp4::writeAudio (encoder, left.data() + given, right.data() + given, (int32_t) n);
                    given += n;
                }
                const juce::Image::BitmapData pixels (painted[(size_t) pictureOf (i)], juce::Image::BitmapData::readOnly);
                ok = ok && mp4::writeFrame (encoder, pixels.data, pixels.lineStride);
            }
            ok = mp4::close (encoder, error) && ok;
        });
        if (! ok)
        {
            std::printf ("    %s: %s\n", presets[p], error.toRawUTF8());
            continue;
        }
        figures.kbps[p] = (double) file.getSize() * 8.0 / 1000.0 / (frames / (double) fps);
        figures.psnr[p] = psnrOf (file, painted, width, height);
    }
    folder.deleteRecursively();
    return figures;
}

bench::Result report (const Figures& figures)
{
    const int chosen = [] {
        for (int p = 0; p < presetCount; ++p)
            if (juce::String (presets[p]) == mp4::ffmpeg::Tuning().preset)
                return p;
        return 0;
    }();
    bench::Result result;
    result.audioSeconds = frames / (double) fps;
    result.wallSeconds = figures.seconds[chosen];
    juce::String note = "frames/s, PSNR dB, kbit/s:";
    for (int p = 0; p < presetCount; ++p)
        note << " " << presets[p] << (p == chosen ? "*" : "") << " "
             << juce::String (frames / std::max (1e-9, figures.seconds[p]), 1) << " / "
             << juce::String (figures.psnr[p], 2) << " / " << juce::String (figures.kbps[p], 0) << ";";
    result.note = note.toStdString();
    return result;
}

bench::Result oneCore (int width, int height, int bitRate)
{
    const auto figures = bench::inChildProcess<Figures> ([&]
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (std::max (0, sched_getcpu()), &one);
        sched_setaffinity (0, sizeof (one), &one);
        return encodeAll (width, height, bitRate, 1);
    });
    return figures ? report (*figures) : bench::Result {};
}

bench::Result allCores (int width, int height, int bitRate)
{
    return report (encodeAll (width, height, bitRate, mp4::ffmpeg::Tuning().threads));
}
}

ZORVA_BENCH ("Mp4Encode720x1280OneCore", { 48000 }, [] (double) { return oneCore (720, 1280, 5000000); });
ZORVA_BENCH ("Mp4Encode720x1280AllCores", { 48000 }, [] (double) { return allCores (720, 1280, 5000000); });
ZORVA_BENCH ("Mp4Encode1080x1920OneCore", { 48000 }, [] (double) { return oneCore (1080, 1920, 8000000); });
ZORVA_BENCH ("Mp4Encode1080x1920AllCores", { 48000 }, [] (double) { return allCores (1080, 1920, 8000000); });
