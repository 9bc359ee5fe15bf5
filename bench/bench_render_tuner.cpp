// The offline render's note edits, on one core: the note model and the correction curves,
// the note timing's warp, the offline tuner and what its envelope stage adds.
#include "BenchRender.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/NoteModel.h"
#include "takes/render/TimeStretch.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"

// ---------------------------------------------------------------------------------------
// The note model and the correction curves on the message thread: a 5-minute take whose
// notes are all edited (some split, some joined), in milliseconds per call.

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
// Note timing: the warp of a 5-minute voice with every note moved and stretched, and the
// time map and drag limits on 1000 notes in microseconds (the pitch view calls them while
// the user drags). Then, on the bench songs, notes moved +80 ms or stretched 1.5 times:
// where their onsets land against the map, how far their pitch moves, and the clicks at
// the edges of the warped spans.
namespace timestretchbench
{
// A note every `every` seconds, sung for 80 % of it after a 5 % consonant.
std::vector<pitchanalysis::Note> regularNotes (int count, double every)
{
    std::vector<pitchanalysis::Note> notes;
    for (int i = 0; i < count; ++i)
    {
        pitchanalysis::Note n;
        n.start = i * every + 0.1 * every;
        n.end = n.start + 0.8 * every;
        n.leadIn = 0.05 * every;
        n.id = (int) std::lround (n.start * 1000.0);
        n.centerMidi = 60.0f;
        notes.push_back (n);
    }
    return notes;
}

// Every note moved 30 ms later and made 10 % longer, or made 10 % shorter every other note.
TakeEdit everyNoteMoved (const std::vector<pitchanalysis::Note>& notes)
{
    TakeEdit edit;
    for (size_t i = 0; i < notes.size(); ++i)
        edit.setNoteTime ({ notes[i].id, 30.0f, i % 2 == 0 ? 1.1f : 0.9f });
    return edit;
}

bench::Result runApply (double rate)
{
    constexpr double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 3);
    const auto notes = regularNotes ((int) (seconds / 0.6) - 1, 0.6);
    const auto map = timestretch::mapFor (notes, everyNoteMoved (notes), seconds);
    std::vector<float> out (voice.size());
    bool done = false;
    bench::Result r;
    r.audioSeconds = seconds;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        done = timestretch::apply (voice.data(), out.data(), (int) voice.size(), rate, map, {}, {});
    });
    const auto spans = timestretch::warpedSpans (map, rate, (juce::int64) voice.size());
    juce::int64 warped = 0;
    for (const auto& s : spans)
        warped += s.getLength();
    char text[200];
    std::snprintf (text, sizeof text, "apply, 5 min, %zu notes all moved: %zu spans over %.0f s of output%s", notes.size(),
                   spans.size(), (double) warped / rate, done ? "" : " (NOT DONE)");
    r.note = text;
    return r;
}

// Microseconds per call, the best of a few runs of `calls` calls.
double microsecondsPerCall (int calls, const std::function<void (int)>& fn)
{
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
        best = std::min (best, bench::timeSeconds ([&] { for (int i = 0; i < calls; ++i) fn (i); }) * 1.0e6 / calls);
    return best;
}

bench::Result runMapAndLimits (double)
{
    const auto notes = regularNotes (1000, 0.3);
    const auto edit = everyNoteMoved (notes);
    double sink = 0.0;
    const double mapUs = microsecondsPerCall (20, [&] (int) { sink += (double) timestretch::mapFor (notes, edit, 301.0).anchors.size(); });
    const double shiftUs = microsecondsPerCall (1000, [&] (int i) { sink += timestretch::limitShift (notes, edit, i, 500.0f); });
    const double stretchUs = microsecondsPerCall (1000, [&] (int i) { sink += timestretch::limitStretch (notes, edit, i, 1.7f); });
    bench::Result r;
    r.audioSeconds = 300.0;
    r.wallSeconds = (mapUs + shiftUs + stretchUs) / 1.0e6;
    char text[200];
    std::snprintf (text, sizeof text, "1000 notes, all with note times: mapFor %.1f us, limitShift %.3f us, limitStretch %.3f us%s",
                   mapUs, shiftUs, stretchUs, sink == 0.0 ? " (nothing computed)" : "");
    r.note = text;
    return r;
}

// The click measure of the transposer table in docs/benchmarks.md ("Music transposition"):
// the loudest 5 ms of second-difference energy within 10 ms of the position, in dB above
// the mean 5 ms energy of the 50 ms before and after that stretch.
double clickDb (const std::vector<float>& x, juce::int64 at, double rate)
{
    const auto five = (juce::int64) std::lround (0.005 * rate), ten = 2 * five, fifty = 10 * five;
    const auto total = (juce::int64) x.size();
    const auto energy = [&] (juce::int64 from, juce::int64 to)
    {
        double e = 0.0;
        for (auto i = std::max<juce::int64> (1, from); i < std::min (to, total - 1); ++i)
        {
            const double d2 = (double) x[(size_t) i + 1] - 2.0 * x[(size_t) i] + x[(size_t) i - 1];
            e += d2 * d2;
        }
        return e;
    };
    double loudest = 0.0;
    for (auto s = at - ten; s + five <= at + ten; s += five / 5)
        loudest = std::max (loudest, energy (s, s + five));
    const double around = (energy (at - ten - fifty, at - ten) + energy (at + ten, at + ten + fifty)) / 20.0;
    return 10.0 * std::log10 ((loudest + 1.0e-20) / (around + 1.0e-20));
}

bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("note timing quality", temp.folder))
        return {};
    bench::Result result;
    std::printf ("  %-16s %-14s %5s %7s %9s %9s %9s %9s %9s %9s %9s %9s\n", "song", "edit", "notes", "gap ms", "onset ms",
                 "p90 ms", "signed ms", "pitch ct", "p90 ct", "click dB", "max dB", "sung dB");
    for (const auto& [fileName, key] : songList)
    {
        juce::ignoreUnused (key);
        Song song;
        double fileRate = 0.0;
        const auto voice = singAtRate (fileName, temp.folder, rate, song, fileRate);
        if (voice.empty())
        {
            std::printf ("  %s: festival or sox failed\n", fileName);
            continue;
        }
        const auto total = (juce::int64) voice.size();
        const double duration = (double) total / fileRate;
        const auto sung = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
        const auto notes = sung.notes;

        for (int mode = 0; mode < 2; ++mode)
        {
            // Every third note, so that the notes left as sung pin the map between them.
            TakeEdit edit;
            std::vector<size_t> edited;
            for (size_t i = 1; i < notes.size(); i += 3)
            {
                edit.setNoteTime ({ notes[i].id, mode == 0 ? 80.0f : 0.0f, mode == 0 ? 1.0f : 1.5f });
                edited.push_back (i);
            }
            const auto map = timestretch::mapFor (notes, edit, duration);
            std::vector<float> out (voice.size());
            result.wallSeconds += bench::timeSeconds ([&]
            {
                timestretch::apply (voice.data(), out.data(), (int) total, fileRate, map, {}, {});
            });
            result.audioSeconds += duration;
            const auto heard = pitchanalysis::analyse (out.data(), (int) out.size(), fileRate, {});

            std::vector<double> onsetMs, signedMs, gapMs, pitchCents, clicks, sungClicks;
            for (size_t i : edited)
            {
                const auto& n = notes[i];
                const double expected = map.toOutput (n.start);
                double nearest = 1.0e9;
                for (const auto& h : heard.notes)
                    if (std::abs (h.start - expected) < std::abs (nearest))
                        nearest = h.start - expected;
                if (std::abs (nearest) < 0.1)
                {
                    onsetMs.push_back (std::abs (nearest) * 1000.0);
                    signedMs.push_back (nearest * 1000.0);
                }
                gapMs.push_back ((n.start - n.leadIn - notes[i - 1].end) * 1000.0);
                // Frame by frame inside the note (50 ms in from each end): the pitch heard at
                // the mapped time against the pitch sung.
                const double hop = pitchanalysis::frameSeconds;
                for (double t = n.start + 0.05; t < n.end - 0.05; t += hop)
                {
                    const auto k = (size_t) std::lround (t / hop);
                    const auto k2 = (size_t) std::lround (map.toOutput (t) / hop);
                    if (k < sung.frames.size() && k2 < heard.frames.size() && sung.frames[k].hz > 0.0f && heard.frames[k2].hz > 0.0f)
                        pitchCents.push_back (std::abs (1200.0 * std::log2 (heard.frames[k2].hz / sung.frames[k].hz)));
                }
            }
            for (const auto& span : timestretch::warpedSpans (map, fileRate, total))
                for (auto edge : { span.getStart(), span.getEnd() })
                {
                    clicks.push_back (clickDb (out, edge, fileRate));
                    sungClicks.push_back (clickDb (voice, edge, fileRate));
                }
            std::printf ("  %-16s %-14s %5zu %7.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(),
                         mode == 0 ? "moved +80 ms" : "stretched 1.5", edited.size(), bench::percentile (gapMs, 0.5),
                         bench::percentile (onsetMs, 0.5), bench::percentile (onsetMs, 0.9), bench::percentile (signedMs, 0.5),
                         bench::percentile (pitchCents, 0.5), bench::percentile (pitchCents, 0.9),
                         bench::percentile (clicks, 0.5), bench::percentile (clicks, 1.0), bench::percentile (sungClicks, 0.5));
        }
        std::fflush (stdout);
    }
    result.note = "every third note of the festival-sung songs moved +80 ms, or stretched 1.5 times (mapFor cuts a "
                  "note before the next one); gap: median sung gap from the note before to the edited note's "
                  "consonant, which the map stretches by the move (festival sings legato: with no gap the note's first "
                  "anchors do not increase and are left out, so the move becomes a stretch from the note before, "
                  "and the onset stays where it was sung; the drag limit would allow no move there); onset: |analysed onset - map of the sung onset|, median and 90th "
                  "percentile, and the signed median (negative: early); pitch: |cents| between the pitch heard at the mapped time and the pitch sung, frames "
                  "50 ms inside the notes; click: loudest 5 ms of second-difference energy within 10 ms of each warped "
                  "span's edge above the 50 ms before and after, median and max, and 'sung' the same measure on the "
                  "unedited voice at the same places.";
    return result;
}
} // namespace timestretchbench

ZORVA_BENCH ("Render/note timing apply 5 min, every note moved", (std::vector<double> { 44100.0, 48000.0 }), timestretchbench::runApply);
ZORVA_BENCH ("Render/note timing map and limits, 1000 notes", { 48000.0 }, timestretchbench::runMapAndLimits);
ZORVA_BENCH ("Render/note timing quality, bench songs", { 48000.0 }, timestretchbench::quality);

// ---------------------------------------------------------------------------------------
// The offline tuner: a 5-minute sung voice with every note edited (+40 cents, formant
// +100 cents), on one worker and on the machine's own count, and one note edited with a
// 2 s range (the cost of a patch). Each run in a child process, so that the peak memory
// printed is the render's own (the voice and its analysis are made before the fork).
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
    const auto got = bench::inChildProcess<Report> ([&]
    {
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
        return Report { finished ? wall : -1.0, (double) (usage.ru_maxrss - before.ru_maxrss) / 1024.0,
                              (double) offlinetuner::editedPhrases (notes, edit, rate, (juce::int64) out.size()).size(),
                              changed / rate, copyWall };
    });
    if (! got)
        return {};
    const auto& report = *got;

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
} // namespace tunerbench

ZORVA_BENCH ("Render/tuner 5 min every note, 1 worker", { 48000.0 }, [] (double rate) { return tunerbench::runTuner (rate, 1, false); });
ZORVA_BENCH ("Render/tuner 5 min every note, all workers", { 48000.0 }, [] (double rate)
             { return tunerbench::runTuner (rate, bench::allWorkers(), false); });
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
    const TempFolder temp;
    if (! canSing ("tuner quality", temp.folder))
        return {};
    const Variant variants[] = { { "detuned +30 cents", { 30 } }, { "detuned -45 cents", { -45 } },
                                 { "pieces +25/-35/+15 cents", { 25, -35, 15 } } };
    bench::Result result;
    std::printf ("  %-18s %-26s %6s %11s %11s %11s %11s %13s %13s\n", "song", "variant", "notes", "median ct", "90% ct",
                 "fixed med", "fixed 90%", ">=150ms 90%", "fixed >=150");
    for (const auto& [fileName, key] : songList)
    {
        notemodel::Grid grid;
        grid.noteMask = majorKeyMask (key);
        Song song;
        const auto raw = singSong (fileName, temp.folder, song);
        if (raw == juce::File())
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
                         sung.notes.size(), bench::percentile (before, 0.5), bench::percentile (before, 0.9), bench::percentile (after, 0.5),
                         bench::percentile (after, 0.9), bench::percentile (beforeLong, 0.9), bench::percentile (afterLong, 0.9));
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

// ---------------------------------------------------------------------------------------
// What the tuner's envelope stage adds: every note of a bench song shifted by ±3 semitones
// with the formant left alone, rendered with and without the stage. Each note's envelope
// (its power spectrum over the note, cepstrally smoothed below the voice's pitch period)
// is compared with the unshifted note's: the RMS of the difference in dB over 200 Hz to
// 5 kHz, the mean level difference taken out. Then a spectrogram of a detuned phrase before
// and after the Studio fix, for looking at.
namespace envelopebench
{
constexpr int order = 11, size = 1 << order, bins = size / 2 + 1;

// The smoothed envelope in dB of x over [from, to): the mean power spectrum of Hann
// frames, then its log spectrum kept to the first `lifter` cepstral coefficients.
std::vector<double> envelopeDb (const std::vector<float>& x, juce::int64 from, juce::int64 to, int lifter)
{
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) (2 * size));
    std::vector<double> power ((size_t) bins, 0.0);
    int frames = 0;
    for (juce::int64 at = from; at + size <= to; at += size / 4)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int k = 0; k < size; ++k)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * k / size);
            frame[(size_t) k] = (float) w * x[(size_t) (at + k)];
        }
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (int j = 0; j < bins; ++j)
            power[(size_t) j] += (double) frame[(size_t) j] * frame[(size_t) j];
        ++frames;
    }
    std::vector<double> logs ((size_t) bins), smooth ((size_t) bins, 0.0);
    if (frames == 0)
        return {};
    for (int j = 0; j < bins; ++j)
        logs[(size_t) j] = 10.0 * std::log10 (power[(size_t) j] / frames + 1.0e-12);
    // The log spectrum as an even sequence of `size` points: its cosine coefficients.
    const int half = bins - 1;
    for (int n = 0; n <= lifter; ++n)
    {
        double c = 0.0;
        for (int j = 0; j <= half; ++j)
        {
            const double weight = (j == 0 || j == half) ? 0.5 : 1.0;
            c += weight * logs[(size_t) j] * std::cos (juce::MathConstants<double>::pi * n * j / half);
        }
        c /= half;
        for (int j = 0; j <= half; ++j)
            smooth[(size_t) j] += (n == 0 ? 0.5 : 1.0) * c * std::cos (juce::MathConstants<double>::pi * n * j / half);
    }
    return smooth;
}

double distanceDb (const std::vector<double>& a, const std::vector<double>& b, double rate)
{
    if (a.empty() || b.empty())
        return std::nan ("");
    const double binHz = rate / size;
    const int lo = (int) std::ceil (200.0 / binHz), hi = std::min (bins - 1, (int) (5000.0 / binHz));
    double mean = 0.0;
    for (int j = lo; j <= hi; ++j)
        mean += (a[(size_t) j] - b[(size_t) j]) / (hi - lo + 1);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j)
        sum += std::pow (a[(size_t) j] - b[(size_t) j] - mean, 2.0);
    return std::sqrt (sum / (hi - lo + 1));
}

TakeEdit everyNote (const pitchanalysis::Result& analysis, float cents)
{
    TakeEdit e;
    for (const auto& n : analysis.notes)
    {
        TakeEdit::NoteEdit ne;
        ne.id = n.id;
        ne.pitchShiftCents = cents;
        e.setNoteEdit (ne);
    }
    return e;
}

bool writeMono (const juce::File& file, const float* x, juce::int64 count, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { x };
    return writer->writeFromFloatArrays (channels, 1, (int) count);
}

bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("tuner envelope", temp.folder))
        return {};
    bench::Result result;
    std::printf ("  %-18s %7s %6s %16s %16s %16s\n", "song", "shift", "notes", "with stage dB", "without dB", "sox pitch dB");
    bool pictured = false;
    for (const auto& [fileName, key] : songList)
    {
        Song song;
        double fileRate = 0.0;
        juce::File wav;
        const auto voice = singAtRate (fileName, temp.folder, rate, song, fileRate, &wav);
        if (voice.empty())
            continue;
        const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
        // Notes long enough for a few frames inside, away from their edges.
        std::vector<std::pair<juce::int64, juce::int64>> spans;
        for (const auto& n : analysis.notes)
        {
            const auto a = (juce::int64) ((n.start + 0.03) * fileRate), b = (juce::int64) ((n.end - 0.03) * fileRate);
            if (b - a >= size + size / 2 && b <= (juce::int64) voice.size())
                spans.push_back ({ a, b });
        }
        const int lifter = (int) (fileRate / 1000.0);   // 1 ms: below the period of any sung pitch here
        const auto songName = juce::String (fileName).upToLastOccurrenceOf (".", false, false);
        for (const float cents : { 300.0f, -300.0f })
        {
            std::vector<double> with, without;
            for (const bool stage : { true, false })
            {
                offlinetuner::setEnvelopeStage (stage);
                std::vector<float> out (voice.size());
                result.wallSeconds += bench::timeSeconds ([&]
                {
                    offlinetuner::render (voice.data(), out.data(), (int) voice.size(), fileRate, analysis,
                                          everyNote (analysis, cents), {}, {}, {});
                });
                result.audioSeconds += (double) voice.size() / fileRate;
                for (const auto& [a, b] : spans)
                    (stage ? with : without).push_back (distanceDb (envelopeDb (out, a, b, lifter), envelopeDb (voice, a, b, lifter), fileRate));
            }
            offlinetuner::setEnvelopeStage (true);
            // For scale: sox's pitch shift, which moves the envelope with the harmonics.
            std::vector<double> moved;
            const auto soxed = temp.folder.getChildFile ("soxed.wav");
            bool soxFailed = false;
            run ({ "sox", wav.getFullPathName(), soxed.getFullPathName(), "pitch", juce::String ((int) cents) }, soxFailed);
            double soxRate = 0.0;
            const auto shiftedBySox = soxFailed ? std::vector<float> {} : readMono (soxed, soxRate);
            for (const auto& [a, b] : spans)
                if ((juce::int64) shiftedBySox.size() >= b)
                    moved.push_back (distanceDb (envelopeDb (shiftedBySox, a, b, lifter), envelopeDb (voice, a, b, lifter), fileRate));
            std::printf ("  %-18s %+7.0f %6zu %16.2f %16.2f %16.2f\n", songName.toRawUTF8(), (double) cents, spans.size(),
                         bench::medianOf (with), bench::medianOf (without), bench::medianOf (moved));
            std::fflush (stdout);
        }

        // Before and after: the first four seconds of the song detuned by +30 cents and
        // fixed at Studio strength.
        if (! pictured)
        {
            const auto detuned = temp.folder.getChildFile ("detuned.wav");
            bool failed = false;
            run ({ "sox", wav.getFullPathName(), detuned.getFullPathName(), "pitch", "30" }, failed);
            const auto sung = failed ? std::vector<float> {} : readMono (detuned, fileRate);
            if (! sung.empty())
            {
                const auto found = pitchanalysis::analyse (sung.data(), (int) sung.size(), fileRate, {});
                notemodel::Grid grid;
                grid.noteMask = majorKeyMask (key);
                TakeEdit edit;
                notemodel::fixPitch (edit, notemodel::notesFor (found, edit), grid, notemodel::FixLevel::Studio, {});
                std::vector<float> tuned (sung.size());
                offlinetuner::render (sung.data(), tuned.data(), (int) sung.size(), fileRate, found, edit, {}, grid, {});
                const auto pictures = juce::File ("/tmp").getChildFile ("zorva-bench-spectrogram");
                pictures.createDirectory();
                const auto count = std::min<juce::int64> ((juce::int64) sung.size(), (juce::int64) (4.0 * fileRate));
                for (const auto& [name, samples] : { std::pair<const char*, const std::vector<float>*> { "before", &sung },
                                                      std::pair<const char*, const std::vector<float>*> { "after", &tuned } })
                {
                    const auto file = temp.folder.getChildFile (juce::String (name) + ".wav");
                    const auto png = pictures.getChildFile (juce::String (name) + ".png");
                    if (writeMono (file, samples->data(), count, fileRate))
                        run ({ "sox", file.getFullPathName(), "-n", "remix", "1", "rate", "16k", "spectrogram", "-y", "513",
                               "-t", songName + " +30 ct, " + name + " the Studio fix", "-o", png.getFullPathName() }, failed);
                }
                if (! failed)
                    std::printf ("  spectrograms before and after the fix: %s/{before,after}.png\n", pictures.getFullPathName().toRawUTF8());
                pictured = true;
            }
        }
    }
    result.note = "envelope distance: median over the notes of at least 125 ms (read 30 ms in from their ends) of the RMS "
                  "difference in dB between the shifted and the unshifted note's smoothed envelope (1 ms cepstral lifter) "
                  "over 200 Hz - 5 kHz, the mean level difference taken out; formant 0. For scale, sox's pitch "
                  "effect, whose envelope moves with the harmonics.";
    return result;
}
} // namespace envelopebench

ZORVA_BENCH ("Render/tuner envelope, bench songs", { 48000.0 }, envelopebench::quality);
