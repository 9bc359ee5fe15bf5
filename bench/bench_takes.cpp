// Take tools on one core: the analysis of a 5-minute two-line take with its Mix.wav
// (goal: at least 100x real time), the loudness meter alone, and the alignment of two
// takes by their backings (5 and 60 minutes; the peak memory is printed too) and of a
// punch-in over a take whose backing drifts; the
// render of an edited 5-minute take (plain, goal at least 100x real time, and with
// 64 regions, 128 silences and the song colour), a whole trim search, the preview's
// mixed source per 256-sample block, and the comped voice of ten comps; the recorder's
// Stop of a 30-second take of four stems (goal: it returns within a frame, 16 ms) and the
// time until the disk-writer thread has the take on the disk.
#include "Bench.h"
#include "BenchSignals.h"
#include "takes/LoudnessMeter.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "takes/TakeStems.h"
#include "takes/TakePlayer.h"
#include "takes/TakeRenderer.h"

#include <array>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A folder for the bench's take files, removed afterwards.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("zorva-bench-takes");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Writes a stereo WAV of `seconds` whose samples come from fill (channel, start, n, out).
template <typename Fill>
void writeWav (const juce::File& file, double rate, double seconds, int bits, Fill&& fill)
{
    file.getParentDirectory().createDirectory();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, 2, bits, {}, 0));
    const auto total = (long long) (seconds * rate);
    juce::AudioBuffer<float> block (2, 65536);
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        for (int ch = 0; ch < 2; ++ch)
            fill (ch, p, n, block.getWritePointer (ch));
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

// A backing that does not repeat: random notes every 250 ms over a noise bed.
void backing (long long start, int n, float* out, double rate)
{
    std::minstd_rand random ((unsigned) (start / 12000 + 1));
    double hz = 110.0 * std::pow (2.0, (double) (random() % 36) / 12.0);
    for (int i = 0; i < n; ++i)
    {
        const long long k = start + i;
        if (k % 12000 == 0)
        {
            random.seed ((unsigned) (k / 12000 + 1));
            hz = 110.0 * std::pow (2.0, (double) (random() % 36) / 12.0);
        }
        out[i] = (float) (0.3 * std::sin (6.283185307179586 * hz * (double) k / rate) + 0.05 * ((double) (random() % 2001) / 1000.0 - 1.0));
    }
}

bench::Result runAnalysis (double rate)
{
    TempFolder temp;
    const auto take = temp.folder;
    const double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 1);
    auto voiceFill = [&] (int, long long p, int n, float* out) { std::copy (voice.begin() + p, voice.begin() + p + n, out); };
    writeWav (take.getChildFile ("Vocal (processed).wav"), rate, seconds, 32, voiceFill);
    writeWav (take.getChildFile ("Backing.wav"), rate, seconds, 32, [&] (int, long long p, int n, float* out) { backing (p, n, out, rate); });
    writeWav (take.getChildFile ("Mix.wav"), rate, seconds, 24, voiceFill);

    TakeAnalysis analysis;
    juce::String error;
    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = bench::timeSeconds ([&] { analysis.analyse (TakeStems::find (take), error); });
    return result;
}

bench::Result runMeter (double rate)
{
    const auto left = bench::sungVoice (rate, 300.0, 1), right = bench::sungVoice (rate, 300.0, 2);
    loudness::LoudnessMeter meter (rate);
    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = bench::timeSeconds ([&] { meter.process (left.data(), right.data(), (int) left.size()); });
    return result;
}

// Aligns two takes of `minutes`, B starting 3.2 s into A, in a child process so that
// its peak memory is its own.
bench::Result runAlignment (double rate, double minutes)
{
    TempFolder temp;
    const double seconds = minutes * 60.0;
    const auto A = temp.folder.getChildFile ("Take A"), B = temp.folder.getChildFile ("Take B");
    const auto skip = (long long) (3.2 * rate);
    writeWav (A.getChildFile ("Backing.wav"), rate, seconds, 16, [&] (int, long long p, int n, float* out) { backing (p, n, out, rate); });
    writeWav (B.getChildFile ("Backing.wav"), rate, seconds - 3.2, 16, [&] (int, long long p, int n, float* out) { backing (p + skip, n, out, rate); });

    const auto got = bench::inChildProcess<std::array<double, 4>> ([&]
    {
        const long before = bench::residentKb();
        takecomp::Alignment found;
        const double wall = bench::timeSeconds ([&] { found = takecomp::alignTakes (A, B, {}); });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return std::array<double, 4> { wall, (double) (usage.ru_maxrss - before) / 1024.0, (double) found.musicOffset,
                                       found.ok ? 1.0 : 0.0 };
    });
    const auto report = got.value_or (std::array<double, 4> {});
    std::printf ("  alignTakes %.0f min: %.2f s, peak memory %.0f MB, offset %s\n", minutes, report[0], report[1],
                 got && report[3] > 0 && (long long) report[2] == skip ? "found to the sample" : "NOT FOUND");
    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = report[0];
    return result;
}
// A punch-in's alignment: a 5-minute take whose captured backing runs 0.1 % fast over its
// first 20 s, and a 20-s punch take of the backing file from 5 s on, lined up for a
// 2-s stretch at 11 s (the ranged alignment and the free one it is checked against).
bench::Result runPunchAlignment (double rate)
{
    TempFolder temp;
    const double seconds = 300.0;
    const auto A = temp.folder.getChildFile ("Take A"), B = temp.folder.getChildFile ("Take B");
    std::vector<float> music ((size_t) ((seconds + 1.0) * rate));
    backing (0, (int) music.size(), music.data(), rate);
    const double speed = 1.001, driftFrames = 20.0 * rate;
    auto musicAt = [&] (double i) { return i < driftFrames ? i * speed : driftFrames * speed + (i - driftFrames); };
    writeWav (A.getChildFile ("Backing.wav"), rate, seconds, 16, [&] (int, long long p, int n, float* out)
    {
        for (int i = 0; i < n; ++i)
        {
            const double at = musicAt ((double) (p + i));
            const auto k = (size_t) at;
            const double f = at - (double) k;
            out[i] = (float) ((1.0 - f) * music[k] + f * music[k + 1]);
        }
    });
    const auto skip = (long long) (5.0 * rate);
    writeWav (B.getChildFile ("Backing.wav"), rate, 20.0, 16, [&] (int, long long p, int n, float* out)
              { std::copy (music.begin() + skip + p, music.begin() + skip + p + n, out); });

    takecomp::Alignment found;
    bench::Result result;
    result.audioSeconds = 20.0;
    result.wallSeconds = bench::timeSeconds ([&] { found = takecomp::alignTakes (A, B, { 10.0, 12.0 }); });
    const double focus = 11.0 * rate, expected = focus - (musicAt (focus) - (double) skip);
    char note[160];
    std::snprintf (note, sizeof (note), "%s, %.2f ms from the lag at the stretch, score %.3f",
                   found.ok ? "aligned" : "NOT ALIGNED", std::abs ((double) found.musicOffset - expected) * 1000.0 / rate,
                   (double) found.score);
    result.note = note;
    return result;
}

// A 5-minute two-line take, analysed.
struct RenderTake
{
    TempFolder temp;
    TakeAnalysis analysis;

    explicit RenderTake (double rate)
    {
        const auto voice = bench::sungVoice (rate, 300.0, 1);
        writeWav (temp.folder.getChildFile ("Vocal (processed).wav"), rate, 300.0, 32,
                  [&] (int, long long p, int n, float* out) { std::copy (voice.begin() + p, voice.begin() + p + n, out); });
        writeWav (temp.folder.getChildFile ("Backing.wav"), rate, 300.0, 32, [&] (int, long long p, int n, float* out) { backing (p, n, out, rate); });
        juce::String error;
        analysis.analyse (TakeStems::find (temp.folder), error);
    }

    TakeStems stems() const { return TakeStems::find (temp.folder); }

    // Fades, 128 silences, 64 regions and the song colour.
    static TakeEdit busyEdit()
    {
        TakeEdit edit;
        edit.fadeIn = 1.0;
        edit.fadeOut = 2.0;
        for (int i = 0; i < 128; ++i)
            edit.silences.push_back ({ 2.0 * i + 0.5, 2.0 * i + 0.9 });
        for (int i = 0; i < 64; ++i)
            edit.regions.push_back ({ 4.5 * i + 1.0, 4.5 * i + 3.0, -4.0f, 2.0f, 0.0f, 0.0f });
        edit.master = mastercolor::Settings { 1, 70.0f }.toVar();
        return edit;
    }
};

bench::Result runRender (double rate, bool busy)
{
    RenderTake take (rate);
    TakeEdit edit;
    edit.normalize = false;
    const auto settings = TakeMixer::makeSettings (busy ? RenderTake::busyEdit() : edit, take.analysis, 0.0f);
    juce::String error;
    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = bench::timeSeconds ([&]
    {
        TakeRenderer::renderWith (take.stems(), settings, take.analysis, [] (const float*, const float*, int) { return true; }, {}, error);
    });
    return result;
}

bench::Result runRenderPlain (double rate) { return runRender (rate, false); }
bench::Result runRenderBusy (double rate) { return runRender (rate, true); }

bench::Result runTrimSearch (double rate)
{
    RenderTake take (rate);
    auto edit = RenderTake::busyEdit();
    edit.targetLufs = -14.0f;
    float trim = 0.0f;
    juce::String error;
    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = bench::timeSeconds ([&] { TakeRenderer::measureMasterTrim (take.stems(), edit, take.analysis, trim, error, {}); });
    char note[96];
    std::snprintf (note, sizeof (note), "trim %.2f dB, found in at most five renders", (double) trim);
    result.note = note;
    return result;
}

bench::Result runMixedSource (double rate)
{
    RenderTake take (rate);
    juce::TimeSliceThread thread ("Take Preview Reader");
    thread.startThread();
    juce::SpinLock lock;
    const auto settings = TakeMixer::makeSettings (RenderTake::busyEdit(), take.analysis, 0.0f);
    auto lines = std::make_unique<TakePlayer::LinesSource>();
    juce::String error;
    lines->open (take.stems(), error);
    bench::Result result;
    {
        TakePlayer::MixedSource source (std::move (lines), true, lock, settings, thread);
        float l[256], r[256];
        const int blocks = (int) (60.0 * rate / 256.0);
        double busy = 0.0, worst = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            while (source.bufferedAhead() < 256)
                std::this_thread::yield();
            const double t = bench::timeSeconds ([&] { source.read (l, r, 256); });
            busy += t;
            worst = std::max (worst, t);
        }
        result.audioSeconds = blocks * 256.0 / rate;
        result.wallSeconds = busy;
        result.worstBlockMs = worst * 1000.0;
    }
    thread.stopThread (2000);
    return result;
}

bench::Result runCompedVoice (double rate)
{
    TempFolder temp;
    const auto take = temp.folder;
    const auto voice = bench::sungVoice (rate, 300.0, 1);
    std::vector<float> mono (voice.begin(), voice.begin() + (long) (300.0 * rate));
    takecomp::writeMono (take.getChildFile ("Vocal (dry).wav"), mono.data(), (int) mono.size(), rate);
    TakeEdit edit;
    const std::vector<float> phrase ((size_t) (6.0 * rate), 0.1f);
    for (int i = 0; i < 10; ++i)
    {
        const auto name = "comp/bench-" + juce::String (i) + ".wav";
        takecomp::writeMono (take.getChildFile (name), phrase.data(), (int) phrase.size(), rate);
        edit.addComp ({ name, (juce::int64) ((25.0 * i + 10.0) * rate), 25.0 * i + 10.5, 25.0 * i + 15.0, 20.0f, "Bench", false });
    }
    juce::String error;
    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = bench::timeSeconds ([&] { takecomp::dryFileFor (take, edit, error); });
    const double again = bench::timeSeconds ([&] { takecomp::dryFileFor (take, edit, error); });
    char note[96];
    std::snprintf (note, sizeof (note), "unchanged second call %.2f ms", again * 1000.0);
    result.note = note;
    return result;
}

// A 30-second take of four stems recorded into a scratch folder at about ten times real
// time (the FIFOs drop what the disk cannot take; the figure is the Stop), then stopped.
bench::Result runRecorderStop (double rate)
{
    TempFolder scratch;
    SessionRecorder recorder;
    recorder.setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
    juce::String error;
    if (! recorder.start (rate, scratch.folder, error, 15))
    {
        bench::Result failed;
        failed.note = "the take did not start: " + error.toStdString();
        return failed;
    }
    std::vector<float> block (512);
    for (int i = 0; i < 512; ++i)
        block[(size_t) i] = 0.1f * (float) std::sin (0.05 * i);
    for (long long done = 0; done < (long long) (30.0 * rate); done += 512)
    {
        recorder.write (block.data(), block.data(), block.data(), block.data(), block.data(), block.data(), block.data(), 512);
        if ((done / 512) % 8 == 7)
            std::this_thread::sleep_for (std::chrono::microseconds (1000));
    }
    bench::Result result;
    result.audioSeconds = 30.0;
    result.wallSeconds = bench::timeSeconds ([&] { recorder.stop(); });
    const double written = bench::timeSeconds ([&] { recorder.waitUntilWritten(); });
    char note[128];
    std::snprintf (note, sizeof (note), "stop() returned in %.3f ms; the take was on the disk %.1f ms later",
                   result.wallSeconds * 1000.0, written * 1000.0);
    result.note = note;
    return result;
}

const std::vector<double> at48 { 48000.0 }, bothRates { 48000.0, 44100.0 };
bench::Result runAlignment5 (double rate) { return runAlignment (rate, 5.0); }
bench::Result runAlignment60 (double rate) { return runAlignment (rate, 60.0); }
} // namespace

ZORVA_BENCH ("Takes/Analysis 5 min", at48, runAnalysis);
ZORVA_BENCH ("Takes/LoudnessMeter", bothRates, runMeter);
ZORVA_BENCH ("Takes/alignTakes 5 min", at48, runAlignment5);
ZORVA_BENCH ("Takes/alignTakes 60 min", at48, runAlignment60);
ZORVA_BENCH ("Takes/alignTakes punch-in, drifting 5-min take", at48, runPunchAlignment);
ZORVA_BENCH ("Takes/render 5 min, plain", at48, runRenderPlain);
ZORVA_BENCH ("Takes/render 5 min, 64 regions 128 silences colour", at48, runRenderBusy);
ZORVA_BENCH ("Takes/trim search 5 min", at48, runTrimSearch);
ZORVA_BENCH ("Takes/MixedSource 256-sample blocks", at48, runMixedSource);
ZORVA_BENCH ("Takes/dryFileFor ten comps 5 min", at48, runCompedVoice);
ZORVA_BENCH ("Takes/recorder Stop, 30 s of four stems", at48, runRecorderStop);
