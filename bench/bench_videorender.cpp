// The music video's export, whole (renderVideo: the offline mix, the spectrum, every
// picture painted and encoded, the file put in place): frames per second at 720p and
// 1080p, in 9:16 and 16:9, with the scene "night-drive", the slowest scene of that size
// and a slide show of three photograph-like pictures, on one core (one painter, x264
// with one thread, the process pinned to one processor as taskset does) and on all
// cores (a painter per core, x264's own thread count). Then a 3-minute take recorded
// through the processor, exported whole at 720p and 1080p: the time, and the file's
// size against the video maker's estimate (bit rates × length); and its audio exported
// in every file type. The speed column is
// the frame rate over the video's 30 frames a second.
// Then the export against its encoder: a take (3 minutes, or ZORVA_BENCH_VIDEO_SECONDS)
// exported at 720p and 1080p 9:16 on 4 cores (4 painters, x264 on 4 threads) beside
// libx264 alone encoding pictures of the same video from memory (already 4:2:0) with
// the same preset, bit rate and threads: both times and their ratio. And the painter
// alone: milliseconds of one thread per picture at 1080 × 1920 for every scene.
#include "Bench.h"
#include "BenchExport.h"
#include "BenchHome.h"
#include "core/linux/LameLibrary.h"
#include "support/MakeTake.h"
#include "support/VideoPictures.h"
#include "video/ProceduralBackgrounds.h"
#include "video/RenderJob.h"
#include "video/VideoFrame.h"
#include "video/linux/FfmpegMp4.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sched.h>

namespace
{
using video::VideoProject;

struct Figures
{
    bool ok = false;
    double seconds = 0.0;   // wall time of the whole render
    double videoSeconds = 0.0;
    double fileBytes = 0.0;
};

// A take of `seconds` with only "Mix.wav": a melody of random notes over noise, so the
// spectrum moves.
juce::File songTake (const juce::File& folder, double seconds)
{
    const auto take = folder.getChildFile ("take " + juce::String (seconds));
    take.createDirectory();
    const double rate = 48000.0;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (take.getChildFile ("Mix.wav")), rate, 2, 24, {}, 0));
    juce::Random random (3);
    juce::AudioBuffer<float> block (2, 4800);
    double hz = 220.0, phase = 0.0;
    for (int b = 0; b < (int) (seconds * 10); ++b)
    {
        if (b % 3 == 0)
            hz = 110.0 * std::pow (2.0, random.nextInt (36) / 12.0);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            phase += 6.283185307 * hz / rate;
            const float v = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase)) + 0.05f * (random.nextFloat() - 0.5f);
            block.setSample (0, i, v);
            block.setSample (1, i, v * 0.9f);
        }
        writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }
    return take;
}

// Three pictures as detailed as photographs, for the slide show.
juce::StringArray slidePictures (const juce::File& folder)
{
    juce::StringArray files;
    juce::PNGImageFormat png;
    for (int k = 0; k < 3; ++k)
    {
        const auto file = folder.getChildFile ("slide " + juce::String (k) + ".png");
        if (! file.existsAsFile())
        {
            auto picture = zorvatest::photoLikeBackdrop (1080 + 80 * k, 1920 - 120 * k);
            juce::FileOutputStream out (file);
            png.writeImageToStream (picture, out);
        }
        files.add (file.getFullPathName());
    }
    return files;
}

VideoProject projectFor (VideoProject::Quality quality, VideoProject::Ratio ratio, const juce::String& background,
                         const juce::StringArray& slides)
{
    VideoProject p;
    p.title = juce::String::fromUTF8 ("Mưa trên phố Huế\nChiều nay em về");
    p.performer = juce::String::fromUTF8 ("Nguyễn Thuỳ Dương");
    p.intro = juce::String::fromUTF8 ("Bản thu đêm thứ bảy, phối khí mộc với guitar.");
    p.quality = quality;
    p.ratio = ratio;
    p.range = VideoProject::Range::full;
    if (background == "slides")
    {
        p.background = VideoProject::Background::slideshow;
        p.files = slides;
    }
    else
    {
        p.scene = background;
    }
    return p;
}

// One export of the take, timed; on one core in a child process pinned to the processor
// it runs on, with one painter and x264 on one thread.
Figures render (const juce::File& take, const VideoProject& project, bool oneCore, int cores = 0)
{
    const auto work = [&]
    {
        Figures f;
        if (cores > 0)
            mp4::setOpenerForTests ([cores] (const char* path, const mp4::Settings& settings, juce::String& error)
                                    { return mp4::ffmpeg::openEncoder (path, settings, { mp4::ffmpeg::Tuning().preset, cores }, error); });
        if (oneCore)
        {
            cpu_set_t one;
            CPU_ZERO (&one);
            CPU_SET (std::max (0, sched_getcpu()), &one);
            sched_setaffinity (0, sizeof (one), &one);
            mp4::setOpenerForTests ([] (const char* path, const mp4::Settings& settings, juce::String& error)
                                    { return mp4::ffmpeg::openEncoder (path, settings, { mp4::ffmpeg::Tuning().preset, 1 }, error); });
        }
        video::RenderJob job;
        job.takeFolder = take;
        job.project = project;
        job.scoreText = juce::String::fromUTF8 ("Hạng S · 88 điểm");
        job.badgeAddress = "example.org";
        job.painters = oneCore ? 1 : cores;
        job.output = take.getChildFile ("Exports").getChildFile ("bench.mp4");
        video::RenderResult result;
        f.seconds = bench::timeSeconds ([&] { result = video::renderVideo (job, {}); });
        f.ok = result.ok;
        f.videoSeconds = result.seconds;
        f.fileBytes = (double) job.output.getSize();
        if (! result.ok)
            std::printf ("    render failed: %s\n", result.error.toRawUTF8());
        job.output.deleteFile();
        return f;
    };
    return bench::inChildProcess<Figures> (work).value_or (Figures {});
}

bench::Result framesPerSecond (VideoProject::Quality quality, bool oneCore)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto folder = juce::File::createTempFile ("zorva-bench-videorender");
    folder.createDirectory();
    const auto take = songTake (folder, 4.0);
    const auto slides = slidePictures (folder);
    // The slowest scene of each size (docs/benchmarks.md, "Music video pictures").
    const juce::String slowest = quality == VideoProject::Quality::p720 ? "rice-field" : "violet-glow";

    bench::Result result;
    juce::String note = "frames/s:";
    for (const auto ratio : { VideoProject::Ratio::ratio9x16, VideoProject::Ratio::ratio16x9 })
        for (const auto& background : { juce::String ("night-drive"), slowest, juce::String ("slides") })
        {
            const auto project = projectFor (quality, ratio, background, slides);
            const auto settings = video::exportSettings (project, 48000.0);
            const auto f = render (take, project, oneCore);
            const double fps = f.ok ? f.videoSeconds * video::videoFps / f.seconds : 0.0;
            note << " " << settings.width << "x" << settings.height << " " << background << " " << juce::String (fps, 1) << ";";
            if (ratio == VideoProject::Ratio::ratio9x16 && background == "night-drive")
            {
                result.audioSeconds = f.videoSeconds;
                result.wallSeconds = f.seconds;
            }
        }
    folder.deleteRecursively();
    result.note = note.toStdString();
    return result;
}

// A 3-minute take recorded through the processor (festival sings where it can, else the
// sung line, then the beat pad), exported whole at 720p and 1080p 9:16 on all cores.
bench::Result threeMinuteSong (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto folder = juce::File::createTempFile ("zorva-bench-videosong");
    folder.createDirectory();
    maketake::Request request;
    request.song = maketake::festivalMissing().isEmpty() ? maketake::Song::festival : maketake::Song::sungLine;
    request.mask = 11;
    request.seconds = 180.0;
    juce::String error;
    const auto take = maketake::makeTake (folder.getChildFile ("Recordings"), request, error);
    bench::Result result;
    if (! take.isDirectory())
    {
        result.note = "no take: " + error.toStdString();
        return result;
    }
    juce::String note;
    for (const auto quality : { VideoProject::Quality::p720, VideoProject::Quality::p1080 })
    {
        const auto project = projectFor (quality, VideoProject::Ratio::ratio9x16, "night-drive", {});
        const auto settings = video::exportSettings (project, 48000.0);
        const auto f = render (take, project, false);
        const double estimateMb = (settings.videoBitRate + settings.audioBitRate) * f.videoSeconds / 8.0 / 1048576.0;
        note << (note.isEmpty() ? "" : "; ") << settings.width << "x" << settings.height << ": "
             << juce::String (f.videoSeconds, 1) << " s of video in " << juce::String (f.seconds, 1) << " s, "
             << juce::String (f.fileBytes / 1048576.0, 1) << " MB against the estimate " << juce::String (std::round (estimateMb), 0) << " MB";
        if (quality == VideoProject::Quality::p1080)
        {
            result.audioSeconds = f.videoSeconds;
            result.wallSeconds = f.seconds;
        }
    }
    // The same take's sound in every file type, as the take editor exports it.
    const auto edit = TakeEdit::load (take);
    const auto stems = TakeStems::find (take, edit);
    TakeAnalysis analysis;
    if (analysis.analyse (stems, error))
        for (int format = 0; format < AudioExporter::formatCount; ++format)
        {
            if (AudioExporter::isMp3 (format) && lamelib::get() == nullptr)
                continue;
            const auto target = folder.getChildFile ("Take." + AudioExporter::extensionFor (format));
            bool ok = false;
            const double seconds = bench::timeSeconds ([&] { ok = bench::exportAudio (stems, edit, analysis, format, target, error); });
            note << "; " << AudioExporter::labelFor (format).upToFirstOccurrenceOf (" - ", false, false) << ": "
                 << (ok ? juce::String (seconds, 1) + " s, " + juce::String (target.getSize() / 1048576.0, 1) + " MB" : "failed " + error);
            target.deleteFile();
        }
    folder.deleteRecursively();
    result.note = (juce::String (request.song == maketake::Song::festival ? "festival song" : "sung line") + ": " + note).toStdString();
    return result;
}
// A row of 48 spectrum values that moves with time, as a song's would.
std::vector<float> bandsAt (double t)
{
    std::vector<float> row (48);
    for (size_t b = 0; b < row.size(); ++b)
        row[b] = (float) (0.5 + 0.45 * std::sin (3.1 * t + 0.37 * (double) b) * std::cos (0.7 * t + 0.11 * (double) b));
    return row;
}

double secondsFromEnvironment (double fallback)
{
    const auto* given = std::getenv ("ZORVA_BENCH_VIDEO_SECONDS");
    const double s = given != nullptr ? std::atof (given) : 0.0;
    return s >= 1.0 ? s : fallback;
}

// libx264 alone: `frames` pictures at the export's settings sent to the encoder from
// memory, already 4:2:0, packets dropped; the wall time. The pictures are `painted`
// (the video's own) forwards then backwards, so the motion stays smooth.
double x264Alone (const mp4::Settings& settings, const std::vector<juce::Image>& painted, int frames, int threads)
{
    const int w = settings.width, h = settings.height, n = (int) painted.size();
    std::vector<AVFrame*> pictures;
    auto* scaler = sws_getContext (w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients (SWS_CS_ITU709);
    sws_setColorspaceDetails (scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    for (const auto& image : painted)
    {
        auto* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        av_frame_get_buffer (f, 0);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const uint8_t* const rows[4] { pixels.data, nullptr, nullptr, nullptr };
        const int strides[4] { pixels.lineStride, 0, 0, 0 };
        sws_scale (scaler, rows, strides, 0, h, f->data, f->linesize);
        pictures.push_back (f);
    }
    sws_freeContext (scaler);

    double seconds = 0.0;
    const AVCodec* h264 = avcodec_find_encoder_by_name ("libx264");
    AVCodecContext* codec = h264 != nullptr ? avcodec_alloc_context3 (h264) : nullptr;
    AVPacket* packet = av_packet_alloc();
    if (codec != nullptr)
    {
        codec->width = w;
        codec->height = h;
        codec->sample_aspect_ratio = { 1, 1 };
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = { 1, settings.fps };
        codec->framerate = { settings.fps, 1 };
        codec->bit_rate = settings.videoBitRate;
        codec->gop_size = 2 * settings.fps;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->thread_count = threads;
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set (codec->priv_data, "preset", mp4::ffmpeg::Tuning().preset, 0);
        av_opt_set (codec->priv_data, "profile", "high", 0);
        if (avcodec_open2 (codec, h264, nullptr) >= 0)
        {
            const auto drain = [&]
            {
                while (avcodec_receive_packet (codec, packet) >= 0)
                    av_packet_unref (packet);
            };
            const int period = std::max (1, 2 * (n - 1));
            seconds = bench::timeSeconds ([&]
            {
                for (int i = 0; i < frames; ++i)
                {
                    const int k = n < 2 ? 0 : (i % period < n ? i % period : period - i % period);
                    auto* f = pictures[(size_t) k];
                    f->pts = i;
                    avcodec_send_frame (codec, f);
                    drain();
                }
                avcodec_send_frame (codec, nullptr);
                drain();
            });
        }
    }
    avcodec_free_context (&codec);
    av_packet_free (&packet);
    for (auto* f : pictures)
        av_frame_free (&f);
    return seconds;
}

// The export against libx264 alone, 4 cores each, at 720p and 1080p 9:16.
bench::Result exportAgainstEncoder (double)
{
    constexpr int cores = 4;
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto folder = juce::File::createTempFile ("zorva-bench-videoratio");
    folder.createDirectory();
    const double length = secondsFromEnvironment (180.0);
    const auto take = songTake (folder, length);
    bench::Result result;
    juce::String note;
    for (const auto quality : { VideoProject::Quality::p720, VideoProject::Quality::p1080 })
    {
        const auto project = projectFor (quality, VideoProject::Ratio::ratio9x16, "night-drive", {});
        const auto settings = video::exportSettings (project, 48000.0);
        const auto exported = render (take, project, false, cores);
        const int frames = (int) std::llround (exported.videoSeconds * video::videoFps);
        const auto alone = bench::inChildProcess<double> ([&]
        {
            video::VideoFrame frame;
            frame.badgeAddress = "example.org";
            frame.prepare (project, settings.width, settings.height, juce::String::fromUTF8 ("Hạng S · 88 điểm"), exported.videoSeconds);
            std::vector<juce::Image> painted;
            for (int i = 0; i < 60; ++i)
            {
                juce::Image image (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());
                const double t = 20.0 + (double) i / video::videoFps;
                frame.paintFrame (image, t, bandsAt (t).data());
                painted.push_back (image);
            }
            return x264Alone (settings, painted, frames, cores);
        }).value_or (0.0);
        note << (note.isEmpty() ? "" : "; ") << settings.width << "x" << settings.height << " " << juce::String (exported.videoSeconds, 0)
             << " s: export " << juce::String (exported.seconds, 1) << " s, x264 alone " << juce::String (alone, 1) << " s, ratio "
             << juce::String (alone > 0.0 && exported.ok ? exported.seconds / alone : 0.0, 2);
        if (quality == VideoProject::Quality::p1080)
        {
            result.audioSeconds = exported.videoSeconds;
            result.wallSeconds = exported.seconds;
        }
    }
    folder.deleteRecursively();
    result.note = ("4 cores each: " + note).toStdString();
    return result;
}

// The processor time this thread has used, in seconds: the figure load changes least.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// How far the picture painted into the pixels (paintFrame) lies from the one painted
// through juce::Graphics (drawFrame): the largest difference of a channel and the mean.
std::pair<int, double> paintedAgainstDrawn (const juce::Image& painted, const juce::Image& drawn)
{
    const juce::Image::BitmapData a (painted, juce::Image::BitmapData::readOnly), b (drawn, juce::Image::BitmapData::readOnly);
    int worst = 0;
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
    {
        const auto* p = a.getLinePointer (y);
        const auto* q = b.getLinePointer (y);
        for (int i = 0; i < 4 * a.width; ++i)
        {
            const int d = std::abs ((int) p[i] - (int) q[i]);
            worst = std::max (worst, d);
            sum += d;
        }
    }
    return { worst, sum / (4.0 * a.width * a.height) };
}

// The painter alone on one thread: milliseconds per 1080 × 1920 picture for every scene
// (live where it moves), a still picture and the slide show, with the default look; the
// thread's processor time first, then the wall time. ZORVA_BENCH_LOOKS (identifiers
// separated by commas) measures only those looks, ZORVA_BENCH_PICTURES sets the number of
// pictures of each (30; more for a profile of the painting alone). With ZORVA_BENCH_SAVE
// naming a folder, one picture of each look is painted both ways, paintFrame's and
// drawFrame's, saved there as "<look> painted.png" and "<look> drawn.png", and the line
// gives their largest and mean difference of a channel.
bench::Result paintPerPicture (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto folder = juce::File::createTempFile ("zorva-bench-videopaint");
    folder.createDirectory();
    juce::StringArray backgrounds;
    for (const auto& scene : videobg::scenes())
        backgrounds.add (scene.id);
    backgrounds.add ("slides");
    if (const char* only = std::getenv ("ZORVA_BENCH_LOOKS"); only != nullptr && *only != 0)
    {
        const auto wanted = juce::StringArray::fromTokens (only, ",", "");
        for (int i = backgrounds.size(); --i >= 0;)
            if (! wanted.contains (backgrounds[i]))
                backgrounds.remove (i);
    }
    const auto slides = backgrounds.contains ("slides") ? slidePictures (folder) : juce::StringArray();
    const char* count = std::getenv ("ZORVA_BENCH_PICTURES");
    const int pictures = count != nullptr && std::atoi (count) > 0 ? std::atoi (count) : 30;
    juce::String note = "ms per picture (processor / wall):";
    double total = 0.0, defaultMs = 0.0;
    juce::Image image (juce::Image::ARGB, 1080, 1920, true, juce::SoftwareImageType());
    for (const auto& background : backgrounds)
    {
        const auto project = projectFor (VideoProject::Quality::p1080, VideoProject::Ratio::ratio9x16, background, slides);
        video::VideoFrame frame;
        frame.badgeAddress = "example.org";
        frame.prepare (project, 1080, 1920, juce::String::fromUTF8 ("Hạng S · 88 điểm"), 180.0);
        const double before = threadSeconds();
        const double seconds = bench::timeSeconds ([&]
        {
            for (int i = 0; i < pictures; ++i)
            {
                const double t = 20.0 + (double) i / video::videoFps;
                frame.paintFrame (image, t, bandsAt (t).data());
            }
        });
        const double processorMs = 1000.0 * (threadSeconds() - before) / pictures;
        const double ms = 1000.0 * seconds / pictures;
        total += seconds;
        if (background == "night-drive")
            defaultMs = processorMs;
        note << " " << background << " " << juce::String (processorMs, 1) << " / " << juce::String (ms, 1);
        if (const char* save = std::getenv ("ZORVA_BENCH_SAVE"); save != nullptr && *save != 0)
        {
            const double t = 20.0 + 7.0 / video::videoFps;
            frame.paintFrame (image, t, bandsAt (t).data());
            juce::Image drawn (juce::Image::ARGB, 1080, 1920, true, juce::SoftwareImageType());
            {
                juce::Graphics g (drawn);
                frame.drawFrame (g, t, bandsAt (t).data());
            }
            const auto [worst, mean] = paintedAgainstDrawn (image, drawn);
            note << " (against drawFrame " << worst << " / " << juce::String (mean, 4) << ")";
            const juce::File into (juce::String::fromUTF8 (save));
            into.createDirectory();
            for (const auto& [suffix, picture] : { std::pair { " painted.png", image }, std::pair { " drawn.png", drawn } })
            {
                const auto file = into.getChildFile (background + suffix);
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (picture, out);
            }
        }
        note << ";";
    }
    folder.deleteRecursively();
    bench::Result result;
    result.wallSeconds = total;
    result.audioSeconds = total;
    result.worstBlockMs = defaultMs;
    result.note = note.toStdString();
    return result;
}
}

ZORVA_BENCH ("VideoRender/720p one core", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p720, true); });
ZORVA_BENCH ("VideoRender/720p all cores", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p720, false); });
ZORVA_BENCH ("VideoRender/1080p one core", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p1080, true); });
ZORVA_BENCH ("VideoRender/1080p all cores", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p1080, false); });
ZORVA_BENCH ("VideoRender/3-minute take", { 48000.0 }, threeMinuteSong);
ZORVA_BENCH ("VideoRender/export vs x264", { 30.0 }, exportAgainstEncoder);
ZORVA_BENCH ("VideoRender/paint per picture", { 30.0 }, paintPerPicture);
