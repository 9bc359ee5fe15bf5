// The offline render of a take's voice, on one core.
#include "Bench.h"
#include "BenchSignals.h"
#include "BenchSongs.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"
#include "takes/render/PitchCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------
// Pitch analysis: analyse() of a 5-minute sung voice (goal: at least 20x real time), in a
// child process so that the peak memory printed is the analysis's own (the voice itself,
// made before the fork, is not counted). Then its quality on the bench songs with known
// notes (BenchSongs.h), at 44.1 and 48 kHz: in tune, detuned by sox (+30 and −45 cents),
// with white noise 20 dB under the song's power, and in a room (sox reverb). A written
// note is found when an analysed note overlaps at least half of it with a centre within
// 50 cents of the written pitch plus the detune.
namespace
{
long pitchResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * sysconf (_SC_PAGESIZE) / 1024;
}

bench::Result runPitchAnalysis (double rate)
{
    constexpr double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 1);

    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close (pipeEnds[0]);
        const long before = pitchResidentKb();
        pitchanalysis::Result found;
        const double wall = bench::timeSeconds ([&]
        {
            found = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
        });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const double report[4] = { wall, (double) (usage.ru_maxrss - before) / 1024.0,
                                   (double) found.frames.size(), (double) found.notes.size() };
        if (write (pipeEnds[1], report, sizeof (report)) != (ssize_t) sizeof (report))
            _exit (1);
        _exit (0);
    }
    close (pipeEnds[1]);
    double report[4] {};
    const bool got = read (pipeEnds[0], report, sizeof (report)) == (ssize_t) sizeof (report);
    close (pipeEnds[0]);
    waitpid (child, nullptr, 0);
    if (! got)
        return {};

    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = report[0];
    char note[160];
    std::snprintf (note, sizeof (note), "analyse 5 min at %.1f kHz: peak memory %.1f MB, %.0f frames, %.0f notes",
                   rate / 1000.0, report[1], report[2], report[3]);
    result.note = note;
    return result;
}

struct PitchVariant
{
    const char* name;
    int cents;        // sox pitch
    bool noise;       // white noise at 20 dB SNR
    bool reverb;      // sox reverb, its defaults
};

const PitchVariant pitchVariants[] = {
    { "in tune", 0, false, false },
    { "detuned +30 cents", 30, false, false },
    { "detuned -45 cents", -45, false, false },
    { "white noise, 20 dB SNR", 0, true, false },
    { "room (sox reverb)", 0, false, true },
};

struct WrittenNote
{
    double start, end;
    int pitch;
};

double medianOf (std::vector<double> v)
{
    if (v.empty())
        return std::nan ("");
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
    return v[v.size() / 2];
}

void addNoise (std::vector<float>& x, double snrDb)
{
    double power = 0.0;
    for (float v : x)
        power += (double) v * v;
    power /= (double) std::max<size_t> (1, x.size());
    // Uniform noise in ±a has the power a² / 3.
    const double a = std::sqrt (3.0 * power / std::pow (10.0, snrDb / 10.0));
    std::minstd_rand random (12345);
    for (auto& v : x)
        v += (float) (a * (2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0));
}

bench::Result pitchQuality (double)
{
    using namespace benchsongs;
    if (const auto missing = renderersMissing(); missing.isNotEmpty())
    {
        std::printf ("  pitch analysis quality: skipped, %s\n", missing.toRawUTF8());
        return {};
    }
    const TempFolder temp;
    if (temp.folder == juce::File())
    {
        std::printf ("  pitch analysis quality: skipped, no private temporary folder\n");
        return {};
    }

    bench::Result result;
    std::printf ("  %-20s %-24s %6s %6s %6s %6s %9s %9s %9s %9s %9s\n", "song", "variant", "kHz", "found", "missed", "extra",
                 "onset ms", "centre ct", "heard ct", "sung ct", "fixed ct");
    for (const auto& [fileName, key] : songList)
    {
        notemodel::Grid grid;
        grid.noteMask = 0;
        for (int step : { 0, 2, 4, 5, 7, 9, 11 })
            grid.noteMask = (std::uint16_t) (grid.noteMask | (1u << ((key + step) % 12)));
        Song song;
        if (! loadSong (song, songsFolder().getChildFile (fileName)))
        {
            std::printf ("  %s: cannot be read\n", fileName);
            continue;
        }
        const auto xml = temp.folder.getChildFile ("song.xml");
        const auto raw = temp.folder.getChildFile ("song-16k.wav");
        xml.replaceWithText (toXml (song.bpm, song.parts));
        auto festival = startSinging (xml, raw);
        const auto log = festival->readAllProcessOutput();
        if (festival->getExitCode() != 0 || ! raw.existsAsFile())
        {
            std::printf ("  %s: text2wave failed: %s\n", fileName, log.trim().toRawUTF8());
            continue;
        }

        // Festival's singing mode does not keep the written tempo: the beat is measured
        // from the rendering's length, as the karaoke bench does.
        double rawRate = 0.0;
        const auto rendered = readMono (raw, rawRate);
        const double beat = (double) rendered.size() / rawRate / totalBeats (song.parts);
        std::vector<WrittenNote> written;
        double at = 0.0;
        for (const auto& part : song.parts)
        {
            if (part.pitch > 0)
                written.push_back ({ at, at + part.beats * beat, part.pitch });
            at += part.beats * beat;
        }

        for (double rate : { 44100.0, 48000.0 })
            for (const auto& v : pitchVariants)
            {
                const auto wav = temp.folder.getChildFile ("variant.wav");
                juce::StringArray sox { "sox", raw.getFullPathName(), wav.getFullPathName() };
                if (v.cents != 0)
                    sox.addArray ({ "pitch", juce::String (v.cents) });
                sox.addArray ({ "rate", "-v", juce::String ((int) rate) });
                if (v.reverb)
                    sox.add ("reverb");
                bool failed = false;
                const auto soxLog = run (sox, failed);
                double fileRate = 0.0;
                auto voice = failed ? std::vector<float> {} : readMono (wav, fileRate);
                if (voice.empty())
                {
                    std::printf ("  %s: sox failed: %s\n", fileName, soxLog.trim().toRawUTF8());
                    continue;
                }
                if (v.noise)
                    addNoise (voice, 20.0);

                pitchanalysis::Result analysed;
                result.wallSeconds += bench::timeSeconds ([&]
                {
                    analysed = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
                });
                result.audioSeconds += (double) voice.size() / fileRate;

                std::vector<bool> used (analysed.notes.size(), false);
                std::vector<double> onsetMs, centreCents, heardCents;
                int found = 0;
                for (const auto& w : written)
                {
                    const double target = w.pitch + v.cents / 100.0;
                    int best = -1;
                    double bestOverlap = 0.0;
                    for (size_t i = 0; i < analysed.notes.size(); ++i)
                    {
                        const auto& n = analysed.notes[i];
                        const double overlap = std::min (w.end, n.end) - std::max (w.start, n.start);
                        if (overlap >= 0.5 * (w.end - w.start) && std::abs (n.centerMidi - target) <= 0.5
                            && overlap > bestOverlap && ! used[i])
                        {
                            best = (int) i;
                            bestOverlap = overlap;
                        }
                    }
                    if (best < 0)
                        continue;
                    ++found;
                    used[(size_t) best] = true;
                    const auto& n = analysed.notes[(size_t) best];
                    onsetMs.push_back ((n.start - w.start) * 1000.0);
                    centreCents.push_back ((n.centerMidi - target) * 100.0);
                    heardCents.push_back ((n.centerMidi - w.pitch) * 100.0);
                }
                const auto extra = std::count (used.begin(), used.end(), false);

                // "Fix off-pitch notes" at Studio strength on every note; the distance to
                // the key's nearest pitch over settled frames (voiced, at least 150 ms inside
                // a note), sung and corrected.
                TakeEdit edit;
                const auto notes = notemodel::notesFor (analysed, edit);
                notemodel::fixPitch (edit, notes, grid, notemodel::FixLevel::Studio, {});
                const auto correction = offlinetuner::correctionCents (analysed, notes, edit, grid);
                std::vector<double> sungOff, fixedOff;
                const int margin = 60;
                for (const auto& n : notes)
                {
                    const auto first = (int) std::lround (n.start / pitchanalysis::frameSeconds) + margin;
                    const auto end = (int) std::lround (n.end / pitchanalysis::frameSeconds) - margin;
                    for (int k = first; k < end && k < (int) analysed.frames.size(); ++k)
                    {
                        const auto hz = analysed.frames[(size_t) k].hz;
                        if (hz <= 0.0f)
                            continue;
                        const double sung = 12.0 * std::log2 (hz / 440.0) + 69.0;
                        const double fixed = sung + (k < (int) correction.size() ? correction[(size_t) k] / 100.0 : 0.0);
                        sungOff.push_back (std::abs (sung - notemodel::nearestGridPitch (sung, grid)) * 100.0);
                        fixedOff.push_back (std::abs (fixed - notemodel::nearestGridPitch (fixed, grid)) * 100.0);
                    }
                }
                std::printf ("  %-20s %-24s %6.1f %6d %6d %6d %9.0f %9.1f %9.1f %9.1f %9.1f\n",
                             juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), v.name,
                             rate / 1000.0, found, (int) written.size() - found, (int) extra, medianOf (onsetMs),
                             medianOf (centreCents), medianOf (heardCents), medianOf (sungOff), medianOf (fixedOff));
            }
        std::fflush (stdout);
    }
    result.note = "found: overlapping half a written note, centre within 50 cents of it (plus the detune); onset and "
                  "centre: medians of analysed minus written over the found notes; heard: centre minus the written "
                  "pitch alone; sung and fixed: median distance in cents of settled frames to the key's nearest "
                  "pitch, as sung and after fixPitch at Studio strength on every note.";
    return result;
}
} // namespace

ZORVA_BENCH ("Render/pitch analysis 5 min", (std::vector<double> { 44100.0, 48000.0 }), runPitchAnalysis);
ZORVA_BENCH ("Render/pitch analysis quality, bench songs", { 48000.0 }, pitchQuality);

// ---------------------------------------------------------------------------------------
// The note model and the correction curves on the message thread: a 5-minute take whose
// notes are all edited (some split, some joined), in milliseconds per call.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// Its own namespace: other blocks of this file keep their helpers apart.
namespace notecurvesbench
{
// A note every 0.5 s: 0.4 s sung with a 5.5 Hz vibrato a little sharp, then a breath;
// phrases of seven notes with a rest of one note between them.
pitchanalysis::Result fiveMinutesOfNotes()
{
    constexpr double hop = pitchanalysis::frameSeconds;
    pitchanalysis::Result r;
    r.sampleRate = 48000.0;
    const int frameCount = (int) std::lround (300.0 / hop);
    r.frames.resize ((size_t) frameCount);
    for (int k = 0; k < frameCount; ++k)
    {
        const int inNote = k % 200;
        if (inNote < 160 && (k / 200) % 8 != 7)
        {
            const double midi = 57.0 + (double) ((k / 200) * 7 % 12) + 0.15 + 0.25 * std::sin (2.0 * 3.14159265358979 * 5.5 * k * hop)
                                - 0.8 * std::exp (-inNote / 12.0);
            r.frames[(size_t) k] = { (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0)), 0.9f, -18.0f };
        }
        else
        {
            r.frames[(size_t) k] = { 0.0f, 0.0f, inNote > 185 ? -40.0f : -90.0f };
        }
    }
    for (int first = 0; first + 159 < frameCount; first += 200)
        if ((first / 200) % 8 != 7)
            r.notes.push_back (pitchanalysis::describeNote (r.frames, first, first + 159, r.notes.empty() ? 0.0 : r.notes.back().end));
    return r;
}

// The best of a few runs, in milliseconds.
double bestMs (int runs, const std::function<void()>& fn)
{
    double best = 1.0e30;
    for (int i = 0; i < runs; ++i)
        best = std::min (best, bench::timeSeconds (fn) * 1000.0);
    return best;
}

bench::Result runNotesAndCurves (double)
{
    const auto analysis = fiveMinutesOfNotes();
    TakeEdit edit;
    for (size_t i = 3; i < analysis.notes.size(); i += 8)
        edit.noteSplits.push_back (analysis.notes[i].start + 0.2);
    for (size_t i = 5; i < analysis.notes.size(); i += 8)
        edit.noteMerges.push_back (analysis.notes[i].start);
    const auto notes = notemodel::notesFor (analysis, edit);
    for (const auto& n : notes)
    {
        TakeEdit::NoteEdit e;
        e.id = n.id;
        e.centerCorrection = 80.0f;
        e.driftCorrection = 30.0f;
        e.vibratoScale = 0.8f;
        e.transitionInMs = 40.0f;
        e.transitionOutMs = 60.0f;
        e.formantCents = 20.0f;
        e.gainDb = 1.0f;
        edit.setNoteEdit (e);
    }
    // The user's next step: one note in the middle moved up a semitone.
    TakeEdit moved = edit;
    auto middle = moved.noteEdits[moved.noteEdits.size() / 2];
    middle.pitchShiftCents = 100.0f;
    moved.setNoteEdit (middle);

    const notemodel::Grid grid { 0x0AB5, 0.0f };
    const auto total = (juce::int64) (300.0 * analysis.sampleRate);
    size_t sink = 0;
    const double notesMs = bestMs (5, [&] { sink += notemodel::notesFor (analysis, edit).size(); });
    const double centsMs = bestMs (5, [&] { sink += offlinetuner::correctionCents (analysis, notes, edit, grid).size(); });
    juce::Range<juce::int64> span;
    const double spanMs = bestMs (5, [&] { span = offlinetuner::changedSpan (total, analysis.sampleRate, analysis, edit, moved, grid); });

    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = (notesMs + centsMs + spanMs) / 1000.0;
    char text[256];
    std::snprintf (text, sizeof text, "%zu notes, %zu frames: notesFor %.2f ms, correctionCents %.2f ms, changedSpan %.2f ms (span %.2f s)%s",
                   notes.size(), analysis.frames.size(), notesMs, centsMs, spanMs,
                   (double) span.getLength() / analysis.sampleRate, sink == 0 ? " (nothing built)" : "");
    result.note = text;
    return result;
}
} // namespace notecurvesbench

ZORVA_BENCH ("Render/notes and curves 5 min, all edited", std::vector<double> { 48000.0 }, notecurvesbench::runNotesAndCurves);

// ---------------------------------------------------------------------------------------
// The pitch analysis cache on one core: loadOrAnalyse on a warm cache of a 5- and a
// 60-minute dry voice. Every call digests the whole dry file (MD5) and reads both cache
// files; the analysis itself is paid once, before the timing.
namespace
{
struct PitchCacheFolder
{
    juce::File folder = juce::File::createTempFile ("zorva-bench-pitchcache");
    PitchCacheFolder() { folder.createDirectory(); }
    ~PitchCacheFolder() { folder.deleteRecursively(); }
};

// A mono 32-bit float dry voice of `seconds`, as the recorder writes it: a tone with a
// few harmonics that changes note every 0.5 s, with a 0.1 s breath before each.
void writeSungVoice (const juce::File& file, double rate, double seconds)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const auto total = (long long) (seconds * rate);
    const auto noteLength = (long long) (0.5 * rate), breath = (long long) (0.1 * rate);
    juce::AudioBuffer<float> block (1, 65536);
    double phase = 0.0;
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        auto* out = block.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const long long k = p + i;
            const long long note = k / noteLength;
            const double midi = 52.0 + (double) ((note * 7) % 15);
            phase += 6.283185307179586 * 440.0 * std::pow (2.0, (midi - 69.0) / 12.0) / rate;
            const bool breathing = k % noteLength < breath;
            out[i] = breathing ? 0.0f : (float) (0.2 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

bench::Result warmPitchCache (double rate, double minutes)
{
    PitchCacheFolder scratch;
    const auto take = scratch.folder.getChildFile ("take");
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    writeSungVoice (dry, rate, minutes * 60.0);

    juce::String error;
    int analyses = 0;
    const auto countAnalyses = [&analyses] { ++analyses; return false; };
    const auto first = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses);

    constexpr int calls = 3;
    analyses = 0;
    size_t notes = 0;
    bench::Result r;
    r.audioSeconds = minutes * 60.0 * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            notes = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses).notes.size();
    });
    char line[256];
    std::snprintf (line, sizeof line, "%.0f ms a call; dry file %.0f MB, %zu frames, %zu notes%s%s",
                   r.wallSeconds / calls * 1000.0, (double) dry.getSize() / 1.0e6, first.frames.size(), notes,
                   analyses > 0 ? "; ANALYSED AGAIN: the cache was not used" : "",
                   error.isNotEmpty() ? (" ; error: " + error).toRawUTF8() : "");
    r.note = line;
    return r;
}
} // namespace

ZORVA_BENCH ("Render/pitch cache warm 5 min", { 48000.0 }, [] (double rate) { return warmPitchCache (rate, 5.0); });
ZORVA_BENCH ("Render/pitch cache warm 60 min", { 48000.0 }, [] (double rate) { return warmPitchCache (rate, 60.0); });

// ---------------------------------------------------------------------------------------
// The offline tuner: a 5-minute sung voice with every note edited (+40 cents, formant
// +100 cents), on one worker and on the machine's own count, and one note edited with a
// 2 s range (the cost of a patch). Each run in a child process, so that the peak memory
// printed is the render's own (the voice and its analysis are made before the fork).
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"

namespace tunerbench
{
struct Report
{
    double wall = 0, peakMb = 0, phrases = 0, changed = 0, copyWall = 0;
};

struct Material
{
    double rate = 48000.0;
    std::vector<float> voice;
    pitchanalysis::Result analysis;
};

const Material& material (double rate)
{
    static Material m;
    if (m.voice.empty() || m.rate != rate)
    {
        m.rate = rate;
        m.voice = bench::sungVoice (rate, 300.0, 1);
        m.analysis = pitchanalysis::analyse (m.voice.data(), (int) m.voice.size(), rate, {});
    }
    return m;
}

TakeEdit editing (const pitchanalysis::Result& analysis, size_t onlyNote)
{
    TakeEdit e;
    for (size_t i = 0; i < analysis.notes.size(); ++i)
    {
        if (onlyNote != (size_t) -1 && i != onlyNote)
            continue;
        TakeEdit::NoteEdit ne;
        ne.id = analysis.notes[i].id;
        ne.pitchShiftCents = 40.0f;
        ne.formantCents = 100.0f;
        e.setNoteEdit (ne);
    }
    return e;
}

bench::Result runTuner (double rate, int workers, bool oneNote)
{
    const auto& m = material (rate);
    const size_t middle = m.analysis.notes.size() / 2;
    const auto edit = editing (m.analysis, oneNote ? middle : (size_t) -1);
    juce::Range<juce::int64> range;
    if (oneNote && ! m.analysis.notes.empty())
    {
        const auto centre = (juce::int64) (0.5 * (m.analysis.notes[middle].start + m.analysis.notes[middle].end) * rate);
        range = { centre - (juce::int64) rate, centre + (juce::int64) rate };
    }
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close (pipeEnds[0]);
        renderworkers::setCountOverride (workers);
        // The destination is the child's own memory, written once before the timing as the
        // caller's buffer would be (pages shared with the parent would be copied on the
        // first write, a cost of the fork and not of the render).
        std::vector<float> out (m.voice.size(), 0.0f);
        const double copyWall = bench::timeSeconds ([&] { std::copy (m.voice.begin(), m.voice.end(), out.begin()); });
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        bool finished = false;
        const double wall = bench::timeSeconds ([&]
        {
            finished = offlinetuner::render (m.voice.data(), out.data(), (int) out.size(), rate, m.analysis, edit, {},
                                             notemodel::Grid {}, range);
        });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        double changed = 0;
        for (size_t i = 0; i < out.size(); ++i)
            changed += out[i] != m.voice[i] ? 1.0 : 0.0;
        const auto notes = notemodel::notesFor (m.analysis, edit);
        const Report report { finished ? wall : -1.0, (double) (usage.ru_maxrss - before.ru_maxrss) / 1024.0,
                              (double) offlinetuner::editedPhrases (notes, edit, rate, (juce::int64) out.size()).size(),
                              changed / rate, copyWall };
        if (write (pipeEnds[1], &report, sizeof (report)) != (ssize_t) sizeof (report))
            _exit (1);
        _exit (0);
    }
    close (pipeEnds[1]);
    Report report;
    const bool got = read (pipeEnds[0], &report, sizeof (report)) == (ssize_t) sizeof (report);
    close (pipeEnds[0]);
    waitpid (child, nullptr, 0);
    if (! got)
        return {};

    bench::Result result;
    result.audioSeconds = oneNote ? 2.0 : 300.0;
    result.wallSeconds = report.wall;
    char note[240];
    std::snprintf (note, sizeof note, "%d worker%s; %.0f phrases edited, %.1f s of voice changed; %.0f ms (a plain copy of the "
                   "voice: %.0f ms); peak memory +%.1f MB%s",
                   workers, workers == 1 ? "" : "s", report.phrases, report.changed, report.wall * 1000.0,
                   report.copyWall * 1000.0, report.peakMb,
                   oneNote ? " (speed counted against the 2 s range)" : "");
    result.note = note;
    return result;
}

int allWorkers()
{
    renderworkers::setCountOverride (0);
    return renderworkers::count();
}
} // namespace tunerbench

ZORVA_BENCH ("Render/tuner 5 min every note, 1 worker", { 48000.0 }, [] (double rate) { return tunerbench::runTuner (rate, 1, false); });
ZORVA_BENCH ("Render/tuner 5 min every note, all workers", { 48000.0 }, [] (double rate)
             { return tunerbench::runTuner (rate, tunerbench::allWorkers(), false); });
ZORVA_BENCH ("Render/tuner one note, 2 s range", { 48000.0 }, [] (double rate) { return tunerbench::runTuner (rate, 1, true); });

// The tuner's quality on the festival-sung bench songs at 48 kHz: detuned by sox (+30 and
// −45 cents, and in three pieces detuned apart), fixed with "Fix off-pitch notes" at
// Studio strength on every note, rendered and analysed again. Note error: the distance in
// cents of each analysed note's centre from the key's nearest pitch, before and after.
// The voice that festival and sox make differs a little from run to run (its samples, not
// its notes), so the figures of the short fragments move by a few cents between runs; the
// tuner's own output is the same for the same input, on any worker count.
namespace tunerbench
{
double percentile (std::vector<double> v, double share)
{
    if (v.empty())
        return std::nan ("");
    const auto at = std::min (v.size() - 1, (size_t) (share * (double) v.size()));
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) at, v.end());
    return v[at];
}

std::vector<double> noteErrors (const pitchanalysis::Result& analysis, const notemodel::Grid& grid, double shortest = 0.0)
{
    std::vector<double> errors;
    for (const auto& n : analysis.notes)
        if (n.end - n.start >= shortest)
            errors.push_back (std::abs (n.centerMidi - notemodel::nearestGridPitch (n.centerMidi, grid)) * 100.0);
    return errors;
}

struct Variant
{
    const char* name;
    std::vector<int> pieces;   // cents of each equal piece of the song
};

bench::Result quality (double rate)
{
    using namespace benchsongs;
    if (const auto missing = renderersMissing(); missing.isNotEmpty())
    {
        std::printf ("  tuner quality: skipped, %s\n", missing.toRawUTF8());
        return {};
    }
    const TempFolder temp;
    if (temp.folder == juce::File())
        return {};
    const Variant variants[] = { { "detuned +30 cents", { 30 } }, { "detuned -45 cents", { -45 } },
                                 { "pieces +25/-35/+15 cents", { 25, -35, 15 } } };
    bench::Result result;
    std::printf ("  %-18s %-26s %6s %11s %11s %11s %11s %13s %13s\n", "song", "variant", "notes", "median ct", "90% ct",
                 "fixed med", "fixed 90%", ">=150ms 90%", "fixed >=150");
    for (const auto& [fileName, key] : songList)
    {
        notemodel::Grid grid;
        grid.noteMask = 0;
        for (int step : { 0, 2, 4, 5, 7, 9, 11 })
            grid.noteMask = (std::uint16_t) (grid.noteMask | (1u << ((key + step) % 12)));
        Song song;
        if (! loadSong (song, songsFolder().getChildFile (fileName)))
            continue;
        const auto xml = temp.folder.getChildFile ("song.xml");
        const auto raw = temp.folder.getChildFile ("song-16k.wav");
        xml.replaceWithText (toXml (song.bpm, song.parts));
        auto festival = startSinging (xml, raw);
        festival->readAllProcessOutput();
        if (festival->getExitCode() != 0 || ! raw.existsAsFile())
            continue;
        double rawRate = 0.0;
        const double rawSeconds = (double) readMono (raw, rawRate).size() / std::max (1.0, rawRate);

        for (const auto& v : variants)
        {
            // Each piece detuned on its own, then joined.
            juce::StringArray join { "sox" };
            bool failed = false;
            const double piece = rawSeconds / (double) v.pieces.size();
            for (size_t i = 0; i < v.pieces.size() && ! failed; ++i)
            {
                const auto part = temp.folder.getChildFile ("piece" + juce::String ((int) i) + ".wav");
                run ({ "sox", raw.getFullPathName(), part.getFullPathName(), "trim", juce::String (piece * (double) i),
                       juce::String (piece), "pitch", juce::String (v.pieces[i]), "rate", "-v", juce::String ((int) rate) },
                     failed);
                join.add (part.getFullPathName());
            }
            const auto wav = temp.folder.getChildFile ("variant.wav");
            join.add (wav.getFullPathName());
            if (! failed)
                run (join, failed);
            double fileRate = 0.0;
            const auto voice = failed ? std::vector<float> {} : readMono (wav, fileRate);
            if (voice.empty())
            {
                std::printf ("  %s %s: sox failed\n", fileName, v.name);
                continue;
            }
            const auto sung = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
            TakeEdit edit;
            notemodel::fixPitch (edit, notemodel::notesFor (sung, edit), grid, notemodel::FixLevel::Studio, {});
            std::vector<float> tuned (voice.size());
            result.wallSeconds += bench::timeSeconds ([&]
            {
                offlinetuner::render (voice.data(), tuned.data(), (int) voice.size(), fileRate, sung, edit, {}, grid, {});
            });
            result.audioSeconds += (double) voice.size() / fileRate;
            const auto fixed = pitchanalysis::analyse (tuned.data(), (int) tuned.size(), fileRate, {});
            const auto before = noteErrors (sung, grid), after = noteErrors (fixed, grid);
            const auto beforeLong = noteErrors (sung, grid, 0.15), afterLong = noteErrors (fixed, grid, 0.15);
            std::printf ("  %-18s %-26s %6zu %11.1f %11.1f %11.1f %11.1f %13.1f %13.1f\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), v.name,
                         sung.notes.size(), percentile (before, 0.5), percentile (before, 0.9), percentile (after, 0.5),
                         percentile (after, 0.9), percentile (beforeLong, 0.9), percentile (afterLong, 0.9));
        }
        std::fflush (stdout);
    }
    result.note = "note error: |analysed note centre - the key's nearest pitch| in cents, median and 90th percentile, "
                  "as sung and after fixPitch at Studio strength and the tuner render, analysed again; the last two "
                  "columns over notes of at least 150 ms only (the analysis's 10-60 ms fragments at note changes, "
                  "left as sung or split off anew, make most of the 90th percentile over all notes).";
    return result;
}
} // namespace tunerbench

ZORVA_BENCH ("Render/tuner quality, bench songs", { 48000.0 }, tunerbench::quality);
