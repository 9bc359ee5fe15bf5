// Long takes: what a 60-minute take costs. The pro render of its voice (renderToCache of
// a chain edit, and of note edits, note times, harshness and the harmony voice, every
// worker), a 60-second video of it at 1080p 9:16 (renderVideo with the best minute, one
// painter per core) and a whole-take video of it, each in a child process of its own so that the
// peak memory printed (the process's high-water mark, VmHWM) is that case's alone (the
// same video of a 2-minute take shows what the export costs whatever the take); and
// the share of a core that an idle take editor's 30 Hz timer takes with 5,000 note edits
// against none (it needs a display for the editor's fonts: xvfb-run -a make bench).
#include "Bench.h"
#include "BenchHome.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "takes/editor/TakeEditor.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRender.h"
#include "ui/ModernLookAndFeel.h"
#include "video/RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace
{
constexpr double twoPi = 6.283185307179586;

// The process's peak resident memory so far, in MB (VmHWM).
double peakMb()
{
    double kb = 0.0;
    if (FILE* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof line, f) != nullptr)
            if (std::sscanf (line, "VmHWM: %lf", &kb) == 1)
                break;
        std::fclose (f);
    }
    return kb / 1024.0;
}

// A 16-bit WAV of `channels` channels: phrases of a sung-like tone with rests (the
// voice) or a moving chord with noise (a mix), `seconds` long.
void writeWav (const juce::File& file, double seconds, double rate, int channels, bool voice)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 16, {}, 0));
    const auto total = (juce::int64) (seconds * rate);
    juce::AudioBuffer<float> block (channels, 65536);
    juce::Random random (5);
    double phase = 0.0;
    for (juce::int64 p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<juce::int64> (65536, total - p);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (p + i) / rate;
            const double hz = 196.0 * std::pow (2.0, (double) ((juce::int64) (t / 0.7) % 7) / 12.0);
            phase += twoPi * hz / rate;
            const bool sung = std::fmod (t, 5.0) < 4.0;
            const double v = voice ? (sung ? 0.3 * std::sin (phase) + 0.05 * std::sin (3.0 * phase) : 0.0)
                                   : 0.2 * std::sin (phase) + 0.1 * std::sin (1.5 * phase) + 0.03 * (random.nextFloat() - 0.5);
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, (float) v);
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

struct Peak
{
    bool ok = false;
    double wall = 0.0, startMb = 0.0, peakMb = 0.0;
};

// The figures of one case run in a child process.
bench::Result peakResult (const std::optional<Peak>& got, double seconds, const char* what)
{
    bench::Result result;
    if (! got || ! got->ok)
    {
        result.note = std::string (what) + ": failed, or its process ended";
        return result;
    }
    result.audioSeconds = seconds;
    result.wallSeconds = got->wall;
    char note[240];
    std::snprintf (note, sizeof note, "%s: peak memory %.0f MB (%.0f MB before it started), %.1f s", what, got->peakMb,
                   got->startMb, got->wall);
    result.note = note;
    return result;
}

// The pro render of the take's voice for the edit, with the process's memory around it.
Peak renderPeak (const juce::File& folder, const TakeEdit& edit)
{
    Peak p;
    p.startMb = peakMb();
    juce::String error;
    p.wall = bench::timeSeconds ([&] { p.ok = prorender::renderToCache (folder, edit, error, {}, {}); });
    p.peakMb = peakMb();
    if (! p.ok)
        std::printf ("    render failed: %s\n", error.toRawUTF8());
    return p;
}

bench::Result proRender60 (double)
{
    const auto folder = juce::File::createTempFile ("zorva-bench-long-render");
    folder.createDirectory();
    const double rate = 48000.0, seconds = 3600.0;
    writeWav (folder.getChildFile ("Vocal (dry).wav"), seconds, rate, 1, true);
    TakeEdit edit;
    juce::DynamicObject::Ptr chain (new juce::DynamicObject());
    chain->setProperty ("REVERB_MODE", 1);
    chain->setProperty ("REVERB_MIX", 30);
    edit.chain = juce::var (chain.get());

    const auto got = bench::inChildProcess<Peak> ([&] { return renderPeak (folder, edit); });
    folder.deleteRecursively();
    return peakResult (got, seconds, "the pro render of a 60-minute voice at 48 kHz");
}

// The edits of the edited renders: every third note 60 cents up (its formant and level
// changed too), every twentieth note 40 ms later, harshness control and, with `harmony`,
// the extra harmony voice a third above; `patched` also moves the middle note 150 cents.
TakeEdit editOf (const pitchanalysis::Result& analysis, bool harmony, bool patched)
{
    TakeEdit edit;
    for (size_t i = 0; i < analysis.notes.size(); ++i)
    {
        if (i % 3 == 0 || (patched && i == analysis.notes.size() / 2))
        {
            TakeEdit::NoteEdit e;
            e.id = analysis.notes[i].id;
            e.pitchShiftCents = i % 3 == 0 ? 60.0f : 150.0f;
            e.formantCents = 100.0f;
            e.gainDb = -2.0f;
            edit.setNoteEdit (e);
        }
        if (i % 20 == 7)
        {
            TakeEdit::NoteTime t;
            t.id = analysis.notes[i].id;
            t.shiftMs = 40.0f;
            edit.setNoteTime (t);
        }
    }
    juce::DynamicObject::Ptr chain (new juce::DynamicObject());
    chain->setProperty ("REVERB_MODE", 1);
    chain->setProperty ("REVERB_MIX", 30);
    chain->setProperty ("HARSH_REDUCE", 50);
    if (harmony)
    {
        chain->setProperty ("X_HARMONY", 1);
        chain->setProperty ("X_HARMONY_MIX", 40);
    }
    edit.chain = juce::var (chain.get());
    return edit;
}

// The pro render of a 60-minute voice with edits on every path that works on the whole
// voice (editOf), or, with `patch`, the patch of one more note edit into the full render
// of the edits without the harmony voice (which a patch never has). The voice's analysis
// is made first in a process of its own and cached in the take, as the take editor has it
// before any render; the render's process loads it, and the patch's full render runs in a
// process of its own before the patch's.
bench::Result proRender60Edited (bool patch)
{
    const auto folder = juce::File::createTempFile ("zorva-bench-long-render-edited");
    folder.createDirectory();
    const double rate = 48000.0, seconds = 3600.0;
    const auto dry = folder.getChildFile ("Vocal (dry).wav");
    writeWav (dry, seconds, rate, 1, true);
    const auto analysed = [&]
    {
        juce::String error;
        return pitchanalysis::loadOrAnalyse (folder, dry, error, {});
    };

    struct Analysed
    {
        bool ok = false;
        int notes = 0;
    };
    const auto ready = bench::inChildProcess<Analysed> ([&]
    {
        const auto analysis = analysed();
        auto ok = analysis.sampleRate > 0.0;
        if (ok && patch)
        {
            juce::String error;
            ok = prorender::renderToCache (folder, editOf (analysis, false, false), error, {}, {});
        }
        return Analysed { ok, (int) analysis.notes.size() };
    });
    std::optional<Peak> got;
    if (ready && ready->ok)
        got = bench::inChildProcess<Peak> ([&]
        {
            TakeEdit before, edit;
            {
                const auto analysis = analysed();
                before = editOf (analysis, false, false);
                edit = editOf (analysis, ! patch, patch);
            }
            if (! patch)
                return renderPeak (folder, edit);
            Peak p;
            p.startMb = peakMb();
            juce::String error;
            prorender::PatchStats stats;
            p.wall = bench::timeSeconds ([&]
                                         { p.ok = prorender::renderPatchToCache (folder, before, edit, error, {}, {}, &stats); });
            p.peakMb = peakMb();
            p.ok = p.ok && stats.patched;
            if (! p.ok)
                std::printf ("    patch failed or not patched: %s\n", error.toRawUTF8());
            return p;
        });
    folder.deleteRecursively();
    char what[240];
    std::snprintf (what, sizeof what,
                   patch ? "a note edit patched into the pro render of a 60-minute voice at 48 kHz with %d notes, a third "
                           "of them tuned, every twentieth moved, and harshness"
                         : "the pro render of a 60-minute voice at 48 kHz with %d notes: a third of them tuned, every "
                           "twentieth moved, harshness and the harmony voice",
                   ready ? ready->notes : 0);
    return peakResult (got, seconds, what);
}

// A 60-second video of a take of `minutes`: against a short take, what the take's
// length adds to the export's own cost (the painters' pictures, the encoder); with
// `pictures`, over a slide show of that many pictures in place of the scene.
bench::Result video60 (double minutes, int pictures = 0, bool wholeTake = false)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto take = home.folder.getChildFile ("Take long");
    take.createDirectory();
    const double seconds = 60.0 * minutes;
    writeWav (take.getChildFile ("Mix.wav"), seconds, 48000.0, 2, false);
    juce::StringArray slides;
    for (int i = 0; i < pictures; ++i)
    {
        juce::Image image (juce::Image::RGB, 400, 300, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colour::fromHSV ((float) i / (float) pictures, 0.8f, 0.9f, 1.0f));
        const auto file = home.folder.getChildFile ("slide " + juce::String (i) + ".png");
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        slides.add (file.getFullPathName());
    }

    const auto got = bench::inChildProcess<Peak> ([&]
    {
        Peak p;
        p.startMb = peakMb();
        video::RenderJob job;
        job.takeFolder = take;
        job.project.quality = video::VideoProject::Quality::p1080;
        job.project.ratio = video::VideoProject::Ratio::ratio9x16;
        job.project.range = wholeTake ? video::VideoProject::Range::full : video::VideoProject::Range::best;
        job.project.scene = "night-drive";
        if (! slides.isEmpty())
        {
            job.project.background = video::VideoProject::Background::slideshow;
            job.project.files = slides;
        }
        job.project.title = "Long take";
        job.output = take.getChildFile ("Exports").getChildFile ("bench.mp4");
        // A whole-take video of an hour stops after its first minute of pictures: by then
        // its sound is mixed and measured and the painters and the encoder run as they do
        // to its end (the whole hour would take more than an hour to encode).
        const auto lastPicture = wholeTake ? 0.15 + 0.85 * (60.0 * video::videoFps) / (seconds * video::videoFps) : 2.0;
        video::RenderResult r;
        p.wall = bench::timeSeconds ([&] { r = video::renderVideo (job, [&] (double done) { return done < lastPicture; }); });
        p.ok = r.ok || (wholeTake && r.cancelled);
        p.peakMb = peakMb();
        if (! r.ok)
            std::printf ("    render failed: %s\n", r.error.toRawUTF8());
        return p;
    });
    return peakResult (got, 60.0, (juce::String (wholeTake ? "a whole-take 1080p video (stopped after its first minute of pictures) of a "
                                                           : "a 60-second 1080p video of a ")
                                   + juce::String ((int) minutes) + "-minute take"
                                   + (pictures > 0 ? " over " + juce::String (pictures) + " pictures" : juce::String()))
                                      .toRawUTF8());
}

// Seconds of this thread's processor time.
double threadCpuSeconds()
{
    rusage u {};
    getrusage (RUSAGE_THREAD, &u);
    return (double) u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double) u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

bench::Result idleEditor (double)
{
    bench::Result result;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        result.note = "skipped: the editor's fonts need a display (xvfb-run -a make bench)";
        return result;
    }
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto take = home.folder.getChildFile ("Take idle");
    take.createDirectory();
    for (const char* name : { "Vocal (dry).wav", "Vocal (processed).wav" })
        writeWav (take.getChildFile (name), 300.0, 48000.0, 1, true);
    writeWav (take.getChildFile ("Backing.wav"), 300.0, 48000.0, 2, false);

    constexpr int ticks = 300;   // ten seconds of the 30 Hz timer
    double share[2] {};
    for (int pass = 0; pass < 2; ++pass)
    {
        const int edits = pass == 0 ? 0 : 5000;
        take.getChildFile ("take.json").deleteFile();
        CalvaneAudioProcessor processor;
        TakeEditor editor (makeTakesHost (processor), laf, take);
        editor.stopTimer();
        // The voice "renders" at once: what is measured is the editor, not the render.
        editor.renderVoice = [] (const juce::File&, const TakeEdit&, const TakeEdit&, juce::String&,
                                 std::function<bool()>, std::function<void (double)>) { return true; };
        for (int i = 0; i < 6000 && editor.analysis == nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        for (int i = 0; i < edits; ++i)
        {
            TakeEdit::NoteEdit e;
            e.id = i + 1;
            e.pitchShiftCents = (float) (i % 200 - 100);
            editor.edit.setNoteEdit (e);
        }
        editor.editChanged();
        editor.lastChangeMs = 0.0;   // long enough ago for the autosave and the render
        // The first ticks save the edit and start (and finish) its render.
        for (int i = 0; i < 30; ++i)
        {
            editor.timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        const double before = threadCpuSeconds();
        for (int i = 0; i < ticks; ++i)
            editor.timerCallback();
        share[pass] = (threadCpuSeconds() - before) / (ticks / 30.0);
    }
    result.audioSeconds = ticks / 30.0;
    result.wallSeconds = share[1] * result.audioSeconds;
    char note[200];
    std::snprintf (note, sizeof note, "idle take editor's timer (painting not included): %.2f %% of a core with 5,000 note "
                   "edits, %.2f %% with none",
                   100.0 * share[1], 100.0 * share[0]);
    result.note = note;
    return result;
}
} // namespace

ZORVA_BENCH ("LongTake/pro render 60 min peak memory", { 48000.0 }, proRender60);
ZORVA_BENCH ("LongTake/pro render 60 min with note edits, note times, harshness and harmony peak memory", { 48000.0 },
             [] (double) { return proRender60Edited (false); });
ZORVA_BENCH ("LongTake/pro render 60 min, a note edit patched, peak memory", { 48000.0 },
             [] (double) { return proRender60Edited (true); });
ZORVA_BENCH ("LongTake/60 s video of a 60 min take peak memory", { 48000.0 }, [] (double) { return video60 (60.0); });
ZORVA_BENCH ("LongTake/whole-take video of a 60 min take peak memory", { 48000.0 },
             [] (double) { return video60 (60.0, 0, true); });
ZORVA_BENCH ("LongTake/60 s video of a 2 min take peak memory", { 48000.0 }, [] (double) { return video60 (2.0); });
ZORVA_BENCH ("LongTake/60 s video of a 2 min take, 100-picture slide show, peak memory", { 48000.0 },
             [] (double) { return video60 (2.0, 100); });
ZORVA_BENCH ("LongTake/idle editor 5000 note edits", { 30.0 }, idleEditor);
