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
#include "Bench.h"
#include "BenchExport.h"
#include "BenchHome.h"
#include "core/linux/LameLibrary.h"
#include "support/MakeTake.h"
#include "support/VideoPictures.h"
#include "video/RenderJob.h"
#include "video/linux/FfmpegMp4.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <cstdio>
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
Figures render (const juce::File& take, const VideoProject& project, bool oneCore)
{
    const auto work = [&]
    {
        Figures f;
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
        job.painters = oneCore ? 1 : 0;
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
    // The slowest scene of each size (README, "Music video pictures").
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
}

ZORVA_BENCH ("VideoRender/720p one core", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p720, true); });
ZORVA_BENCH ("VideoRender/720p all cores", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p720, false); });
ZORVA_BENCH ("VideoRender/1080p one core", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p1080, true); });
ZORVA_BENCH ("VideoRender/1080p all cores", { 30.0 }, [] (double) { return framesPerSecond (VideoProject::Quality::p1080, false); });
ZORVA_BENCH ("VideoRender/3-minute take", { 48000.0 }, threeMinuteSong);
