// The offline render of a take's voice, on one core.
#include "Bench.h"
#include "BenchSignals.h"
#include "BenchSongs.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"
#include "takes/render/PitchCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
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
// The voice is made in the parent and only read in the forked child, which sends back four doubles
// in a fixed order: wall seconds, megabytes, frame count, note count. The indices 0 to 3 used for
// the printed note rely on that order, so a figure added in the child must be added at the end or
// renumbered here.
bench::Result runPitchAnalysis (double rate)
{
    constexpr double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 1);

    // The lambda captures by reference, which works because the child starts with a copy of the
    // parent's memory. Nothing the child writes into those variables comes back; the returned
    // array is its only way out.
    const auto got = bench::inChildProcess<std::array<double, 4>> ([&]
    {
        // The resident size at this point already includes the voice inherited from the parent.
        // Taking it off the peak read after the analysis leaves what the analysis itself added, in
        // kilobytes.
        const long before = bench::residentKb();
        pitchanalysis::Result found;
        const double wall = bench::timeSeconds ([&]
        {
            found = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
        });
        // On Linux ru_maxrss is in kilobytes, hence the division by 1024 for megabytes. It is a
        // high-water mark, so buffers the analysis freed before returning still count.
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return std::array<double, 4> { wall, (double) (usage.ru_maxrss - before) / 1024.0,
                                       (double) found.frames.size(), (double) found.notes.size() };
    });
    // A child that brought back no report gives an empty result instead of a row of made-up
    // figures.
    if (! got)
        return {};
    const auto& report = *got;

    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = report[0];
    char note[160];
    // snprintf gets the buffer's size, so a text longer than the array is cut short and never
    // written past its end.
    std::snprintf (note, sizeof (note), "analyse 5 min at %.1f kHz: peak memory %.1f MB, %.0f frames, %.0f notes",
                   rate / 1000.0, report[1], report[2], report[3]);
    result.note = note;
    return result;
}

// One treatment of a sung song before it is analysed. The cents do two jobs: they are sox's pitch
// argument and they move the pitch a found note is expected at. Noise and reverb leave the
// expected pitch where the song sheet puts it.
struct PitchVariant
{
    const char* name;
    int cents;        // sox pitch
    bool noise;       // white noise at 20 dB SNR
    bool reverb;      // sox reverb, its defaults
};

// Each song runs through all five rows at both sample rates, so it prints ten table rows. Every
// row changes one thing against the first, which makes the plain row the baseline for the others.
const PitchVariant pitchVariants[] = {
    { "in tune", 0, false, false },
    { "detuned +30 cents", 30, false, false },
    { "detuned -45 cents", -45, false, false },
    { "white noise, 20 dB SNR", 0, true, false },
    { "room (sox reverb)", 0, false, true },
};

// A note as the song sheet asks for it: start and end in seconds from the beginning of the
// rendering, and a whole MIDI note number. Rests are not stored; they only move the time of what
// follows.
struct WrittenNote
{
    double start, end;
    int pitch;
};

// Takes the vector by value because nth_element reorders it and callers go on using theirs. With
// an even count it returns the upper of the two middle values, not their mean: 1, 2, 3, 4 gives
// index 2, so 3.
double medianOf (std::vector<double> v)
{
    // NaN makes an empty column print as nan, which can't be mistaken for a measured 0.
    if (v.empty())
        return std::nan ("");
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The value at `share` (0 … 1) of the sorted values; NaN for none.
double percentile (std::vector<double> v, double share)
{
    if (v.empty())
        return std::nan ("");
    // A share of 1 would point one past the last value, so the index is held at size - 1 and the
    // call returns the maximum. With 10 values a share of 0.5 reads index 5, the sixth smallest.
    const auto at = std::min (v.size() - 1, (size_t) (share * (double) v.size()));
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) at, v.end());
    return v[at];
}

// Adds uniform white noise in place, at a level relative to the signal's own mean power. At 20 dB
// the noise power is P / 100, so the amplitude bound a is the square root of 3P / 100. The power
// is taken over the whole vector, rests included, so the ratio during the notes is better than the
// figure asked for.
void addNoise (std::vector<float>& x, double snrDb)
{
    double power = 0.0;
    for (float v : x)
        power += (double) v * v;
    // The count is at least 1 so that an empty signal divides by one and gives a power of 0
    // instead of NaN.
    power /= (double) std::max<size_t> (1, x.size());
    // Uniform noise in ±a has the power a² / 3.
    const double a = std::sqrt (3.0 * power / std::pow (10.0, snrDb / 10.0));
    // The fixed seed gives the same noise sequence on every call, so two runs differ only through
    // the voice or the code being measured.
    std::minstd_rand random (12345);
    for (auto& v : x)
        v += (float) (a * (2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0));
}

// Sings each song once, then for each rate and variant makes a changed copy with sox, analyses it,
// matches the analysed notes to the written ones and measures the Studio fix on the result. The
// rate it is called with is unused because both rates are looped over inside. Only the analysis
// goes into the timed figure; matching, fixing and sox do not.
bench::Result pitchQuality (double)
{
    using namespace benchsongs;
    // The folder object has to stay in scope for the whole function, since the raw song and every
    // variant are files inside it.
    const TempFolder temp;
    if (! canSing ("pitch analysis quality", temp.folder))
        return {};

    bench::Result result;
    std::printf ("  %-20s %-24s %6s %6s %6s %6s %9s %9s %9s %9s %9s\n", "song", "variant", "kHz", "found", "missed", "extra",
                 "onset ms", "centre ct", "heard ct", "sung ct", "fixed ct");
    for (const auto& [fileName, key] : songList)
    {
        // The grid holds the notes allowed by the song's major key. The analysis never sees it; it
        // serves the fix and the distance to the nearest allowed pitch further down.
        notemodel::Grid grid;
        grid.noteMask = majorKeyMask (key);
        Song song;
        const auto raw = singSong (fileName, temp.folder, song);
        // An empty File stands for a song that could not be sung. The song is left out and the
        // remaining ones still run.
        if (raw == juce::File())
            continue;

        // Festival's singing mode does not keep the written tempo: the beat is measured
        // from the rendering's length, as the karaoke bench does.
        double rawRate = 0.0;
        const auto rendered = readMono (raw, rawRate);
        // Seconds per beat come from the real length of the rendering: 24 s for a song of 48 beats
        // gives 0.5 s. This assumes the tempo is even through the song, so a local drift shows up
        // in the onset column.
        const double beat = (double) rendered.size() / rawRate / totalBeats (song.parts);
        std::vector<WrittenNote> written;
        double at = 0.0;
        for (const auto& part : song.parts)
        {
            // A part with a pitch of 0 or less is a rest. It adds no note, but the time below
            // still moves on by its beats; without that every later note would be expected too
            // early.
            if (part.pitch > 0)
                written.push_back ({ at, at + part.beats * beat, part.pitch });
            at += part.beats * beat;
        }

        for (double rate : { 44100.0, 48000.0 })
            for (const auto& v : pitchVariants)
            {
                // The same file name serves every variant and sox overwrites it each time, so it
                // must be read back before the next pass of the loop.
                const auto wav = temp.folder.getChildFile ("variant.wav");
                juce::StringArray sox { "sox", raw.getFullPathName(), wav.getFullPathName() };
                // Sox applies its effects in the order given: the pitch change first, then the
                // resampling, then the reverb, which therefore works at the final rate.
                if (v.cents != 0)
                    sox.addArray ({ "pitch", juce::String (v.cents) });
                sox.addArray ({ "rate", "-v", juce::String ((int) rate) });
                if (v.reverb)
                    sox.add ("reverb");
                bool failed = false;
                const auto soxLog = run (sox, failed);
                double fileRate = 0.0;
                // A failed sox run gives an empty voice, as an unreadable file does, so the single
                // check below covers both.
                auto voice = failed ? std::vector<float> {} : readMono (wav, fileRate);
                if (voice.empty())
                {
                    std::printf ("  %s: sox failed: %s\n", fileName, soxLog.trim().toRawUTF8());
                    continue;
                }
                // Noise goes in after sox, on the float samples at their final rate, so the 20 dB
                // holds for exactly the signal that is analysed.
                if (v.noise)
                    addNoise (voice, 20.0);

                pitchanalysis::Result analysed;
                // The seconds add up over all songs, rates and variants, as the audio seconds
                // below do, so the case's speed is an average over the whole set.
                result.wallSeconds += bench::timeSeconds ([&]
                {
                    analysed = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
                });
                result.audioSeconds += (double) voice.size() / fileRate;

                // One flag per analysed note, set once a written note has claimed it. Without it
                // one long analysed note could count as found for two short written ones.
                std::vector<bool> used (analysed.notes.size(), false);
                std::vector<double> onsetMs, centreCents, heardCents;
                int found = 0;
                for (const auto& w : written)
                {
                    // Where the note's centre should lie after the detuning, in semitones. A
                    // written 60 with -45 cents is expected at 59.55.
                    const double target = w.pitch + v.cents / 100.0;
                    int best = -1;
                    double bestOverlap = 0.0;
                    for (size_t i = 0; i < analysed.notes.size(); ++i)
                    {
                        const auto& n = analysed.notes[i];
                        // The overlap is negative when the two notes don't touch, so such pairs
                        // fail the test below without a check of their own. A note written at 1.0
                        // to 1.4 s and analysed at 1.1 to 1.6 s overlaps by 0.3 s, more than the
                        // 0.2 s needed.
                        const double overlap = std::min (w.end, n.end) - std::max (w.start, n.start);
                        if (overlap >= 0.5 * (w.end - w.start) && std::abs (n.centerMidi - target) <= 0.5
                            && overlap > bestOverlap && ! used[i])
                        {
                            // Among the candidates the one with the longest overlap wins. Written
                            // notes are served in time order and a claim is never taken back.
                            best = (int) i;
                            bestOverlap = overlap;
                        }
                    }
                    // A written note with no match only lowers the found count. It adds nothing to
                    // the onset and centre lists, so those medians describe found notes alone.
                    if (best < 0)
                        continue;
                    ++found;
                    used[(size_t) best] = true;
                    const auto& n = analysed.notes[(size_t) best];
                    // Positive means the analysis puts the start later than the song sheet does.
                    onsetMs.push_back ((n.start - w.start) * 1000.0);
                    centreCents.push_back ((n.centerMidi - target) * 100.0);
                    // Measured against the written pitch without the detuning, so for a row
                    // detuned by +30 this column should sit about 30 above the centre column.
                    heardCents.push_back ((n.centerMidi - w.pitch) * 100.0);
                }
                // Analysed notes that no written note claimed: pieces of split notes, or sound
                // taken for a note where none was written.
                const auto extra = std::count (used.begin(), used.end(), false);

                // "Fix off-pitch notes" at Studio strength on every note; the distance to
                // the key's nearest pitch over settled frames (voiced, at least 150 ms inside
                // a note), sung and corrected.
                TakeEdit edit;
                // The note list is taken while the edit is still empty, since fixPitch needs notes
                // to put its corrections on. Its entries go into the edit, and correctionCents
                // turns them into one value in cents per analysis frame.
                const auto notes = notemodel::notesFor (analysed, edit);
                notemodel::fixPitch (edit, notes, grid, notemodel::FixLevel::Studio, {});
                const auto correction = offlinetuner::correctionCents (analysed, notes, edit, grid);
                std::vector<double> sungOff, fixedOff;
                // In analysis frames: 60 of them are the 150 ms named above, so one frame is 2.5
                // ms.
                const int margin = 60;
                for (const auto& n : notes)
                {
                    // The margin is taken off both ends, so a note shorter than 300 ms leaves
                    // first at or beyond end and the loop does not run. The two columns therefore
                    // describe long notes only.
                    const auto first = (int) std::lround (n.start / pitchanalysis::frameSeconds) + margin;
                    const auto end = (int) std::lround (n.end / pitchanalysis::frameSeconds) - margin;
                    for (int k = first; k < end && k < (int) analysed.frames.size(); ++k)
                    {
                        const auto hz = analysed.frames[(size_t) k].hz;
                        // An unvoiced frame has no frequency, and the logarithm below has no
                        // finite value at 0.
                        if (hz <= 0.0f)
                            continue;
                        const double sung = 12.0 * std::log2 (hz / 440.0) + 69.0;
                        // The correction is in cents and the pitch in semitones, hence the
                        // division by 100. Frames beyond the end of the curve count as
                        // uncorrected.
                        const double fixed = sung + (k < (int) correction.size() ? correction[(size_t) k] / 100.0 : 0.0);
                        // Each value is measured to its own nearest allowed pitch. The corrected
                        // frame is looked up afresh, so one that was pulled to a neighbouring note
                        // of the key still counts as in tune.
                        sungOff.push_back (std::abs (sung - notemodel::nearestGridPitch (sung, grid)) * 100.0);
                        fixedOff.push_back (std::abs (fixed - notemodel::nearestGridPitch (fixed, grid)) * 100.0);
                    }
                }
                std::printf ("  %-20s %-24s %6.1f %6d %6d %6d %9.0f %9.1f %9.1f %9.1f %9.1f\n",
                             juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), v.name,
                             rate / 1000.0, found, (int) written.size() - found, (int) extra, medianOf (onsetMs),
                             medianOf (centreCents), medianOf (heardCents), medianOf (sungOff), medianOf (fixedOff));
            }
        // Singing and rendering a song takes a while, so the rows are pushed out after each song
        // instead of waiting in a buffer, for instance when the output goes to a file.
        std::fflush (stdout);
    }
    result.note = "found: overlapping half a written note, centre within 50 cents of it (plus the detune); onset and "
                  "centre: medians of analysed minus written over the found notes; heard: centre minus the written "
                  "pitch alone; sung and fixed: median distance in cents of settled frames to the key's nearest "
                  "pitch, as sung and after fixPitch at Studio strength on every note.";
    return result;
}
} // namespace

// The parentheses around the vector keep the preprocessor from splitting the macro's arguments at
// the comma between the two rates. Lists with a single rate don't need them.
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
    // Built frame by frame without any audio, so this case measures the note model and the curves
    // alone, on input that is the same in every run.
    constexpr double hop = pitchanalysis::frameSeconds;
    pitchanalysis::Result r;
    r.sampleRate = 48000.0;
    // 300 s in frames of 2.5 ms are 120000 frames, or 600 slots of 200 frames each.
    const int frameCount = (int) std::lround (300.0 / hop);
    r.frames.resize ((size_t) frameCount);
    for (int k = 0; k < frameCount; ++k)
    {
        // The position inside the current half-second slot, 0 to 199. Frames 0 to 159 are the sung
        // 0.4 s; the other 40 are the breath.
        const int inNote = k % 200;
        // Slots are counted from 0 and each one whose number leaves 7 when divided by 8 stays
        // silent, which gives the seven notes and a rest. The loop that builds the notes below has
        // to use the same test, or notes would lie over silent frames.
        if (inNote < 160 && (k / 200) % 8 != 7)
        {
            // The pitch in semitones: a pattern that moves by 7 modulo 12 from slot to slot, 0.15
            // sharp, a vibrato of 0.25 either way, and a slide from 0.8 below that fades by a
            // factor of e every 12 frames (30 ms). Slot 1 is centred on 57 + 7 + 0.15 = 64.15.
            const double midi = 57.0 + (double) ((k / 200) * 7 % 12) + 0.15 + 0.25 * std::sin (2.0 * 3.14159265358979 * 5.5 * k * hop)
                                - 0.8 * std::exp (-inNote / 12.0);
            r.frames[(size_t) k] = { (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0)), 0.9f, -18.0f };
        }
        else
        {
            // Unvoiced frames carry a frequency of 0. The last 14 frames of a slot (186 to 199)
            // are at -40 dB instead of -90, so there is some sound just before the next note
            // begins.
            r.frames[(size_t) k] = { 0.0f, 0.0f, inNote > 185 ? -40.0f : -90.0f };
        }
    }
    // The last frame is inclusive, so first + 159 covers the 160 sung frames, and the loop
    // condition keeps that index inside the list. Each note is told where the one before it ended,
    // or 0 for the first.
    for (int first = 0; first + 159 < frameCount; first += 200)
        if ((first / 200) % 8 != 7)
            r.notes.push_back (pitchanalysis::describeNote (r.frames, first, first + 159, r.notes.empty() ? 0.0 : r.notes.back().end));
    return r;
}

// The best of a few runs, in milliseconds.
double bestMs (int runs, const std::function<void()>& fn)
{
    // A start value far above any real timing, so the first run always replaces it. The minimum is
    // used because interruptions by other programs can only make a run longer.
    double best = 1.0e30;
    for (int i = 0; i < runs; ++i)
        best = std::min (best, bench::timeSeconds (fn) * 1000.0);
    return best;
}

// Times three steps separately on the same data: building the notes, building the correction
// curve, and finding the span that differs between two edits. The reported wall time is the sum of
// the three best times, not one continuous run.
bench::Result runNotesAndCurves (double)
{
    const auto analysis = fiveMinutesOfNotes();
    TakeEdit edit;
    // Every eighth note from index 3 is cut 0.2 s after its start, in the middle of its 0.4 s.
    for (size_t i = 3; i < analysis.notes.size(); i += 8)
        edit.noteSplits.push_back (analysis.notes[i].start + 0.2);
    // Every eighth note from index 5 gets a merge, given by its start time. Indices 3 and 5 modulo
    // 8 never meet, so no note is both split and merged.
    for (size_t i = 5; i < analysis.notes.size(); i += 8)
        edit.noteMerges.push_back (analysis.notes[i].start);
    // The list has to be built after the splits and merges are in the edit. Its ids then belong to
    // the resulting pieces, and the edits below attach to those.
    const auto notes = notemodel::notesFor (analysis, edit);
    for (const auto& n : notes)
    {
        // Every field is set away from a plain value, so that each part of the curve calculation
        // has something to do on every note.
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
    // A copy of the entry in the middle, id included, so setNoteEdit below addresses the same note
    // and only its pitch shift differs between the two edits.
    auto middle = moved.noteEdits[moved.noteEdits.size() / 2];
    middle.pitchShiftCents = 100.0f;
    moved.setNoteEdit (middle);

    // The mask has bits 0, 2, 4, 5, 7, 9 and 11 set, the steps of the major scale above its first
    // note. The second value is the tuning offset, here none.
    const notemodel::Grid grid { 0x0AB5, 0.0f };
    const auto total = (juce::int64) (300.0 * analysis.sampleRate);
    // Collects the sizes of the results so that the calls can't be dropped as unused. If it is
    // still 0 at the end, the printed line says that nothing was built.
    size_t sink = 0;
    const double notesMs = bestMs (5, [&] { sink += notemodel::notesFor (analysis, edit).size(); });
    const double centsMs = bestMs (5, [&] { sink += offlinetuner::correctionCents (analysis, notes, edit, grid).size(); });
    juce::Range<juce::int64> span;
    // Only the last result is kept, which is enough because every run gets the same input. Its
    // length in seconds is printed, so a span that grows from the one moved note to the whole take
    // is visible in the output.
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
// A folder that lives as long as the object. createTempFile only picks an unused path, so the
// constructor has to make the directory, and the destructor removes it with everything the case
// wrote.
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
    // The take folder may not exist yet: callers pass a path inside it, and this line creates it.
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The stream is released to the writer, which owns it from here on. The WAV header gets its
    // final lengths when the writer is destroyed at the end of the function, so the file can be
    // read as soon as the call returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const auto total = (long long) (seconds * rate);
    // At 48 kHz a note takes 24000 samples, of which the first 4800 are the silent breath.
    const auto noteLength = (long long) (0.5 * rate), breath = (long long) (0.1 * rate);
    juce::AudioBuffer<float> block (1, 65536);
    double phase = 0.0;
    // Written in blocks of 65536 samples so that even the hour-long voice never has to fit in
    // memory at once. The last block is cut to what is left.
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        auto* out = block.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const long long k = p + i;
            const long long note = k / noteLength;
            // The note number moves by 7 modulo 15 and stays within 52 to 66: the first notes are
            // 52, 59, 66 and 58. Neighbouring notes always differ, so every half second starts a
            // new note.
            const double midi = 52.0 + (double) ((note * 7) % 15);
            // The phase is carried on from sample to sample, breaths included, so a change of note
            // changes the frequency without a jump in the wave.
            phase += 6.283185307179586 * 440.0 * std::pow (2.0, (midi - 69.0) / 12.0) / rate;
            const bool breathing = k % noteLength < breath;
            out[i] = breathing ? 0.0f : (float) (0.2 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

// Writes a voice, lets the first call fill the cache, then times three more calls that should find
// it. The file's length decides most of the cost of a warm call, which is why the case exists for
// two lengths.
bench::Result warmPitchCache (double rate, double minutes)
{
    PitchCacheFolder scratch;
    const auto take = scratch.folder.getChildFile ("take");
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    writeSungVoice (dry, rate, minutes * 60.0);

    juce::String error;
    int analyses = 0;
    // Passed where the loader takes its cancel callback. It always answers no and counts how often
    // it was asked, so the counter shows whether an analysis ran, not how many analyses there
    // were.
    const auto countAnalyses = [&analyses] { ++analyses; return false; };
    const auto first = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses);

    constexpr int calls = 3;
    // Set back to zero after the call that fills the cache. From here on any count above 0 means
    // the analysis ran again, and the printed line says so.
    analyses = 0;
    size_t notes = 0;
    bench::Result r;
    // Each call handles the whole voice, so the audio counted is the length times the three calls.
    r.audioSeconds = minutes * 60.0 * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            notes = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses).notes.size();
    });
    char line[256];
    // The note count comes from a warm call and the frame count from the first one. The error text
    // is a temporary, which lives until the end of this statement and therefore through the
    // snprintf.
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
// Note timing: the warp of a 5-minute voice with every note moved and stretched, and the
// time map and drag limits on 1000 notes in microseconds (the pitch view calls them while
// the user drags). Then, on the bench songs, notes moved +80 ms or stretched 1.5 times:
// where their onsets land against the map, how far their pitch moves, and the clicks at
// the edges of the warped spans.
#include "takes/render/TimeStretch.h"

namespace timestretchbench
{
// A note every `every` seconds, sung for 80 % of it after a 5 % consonant.
std::vector<pitchanalysis::Note> regularNotes (int count, double every)
{
    // Makes a list of notes without any audio. With a spacing of 0.6 s the first note runs from
    // 0.06 to 0.54 s with a consonant of 0.03 s. The next consonant starts at 0.63 s, so 0.09 s
    // stay free between them for the moves.
    std::vector<pitchanalysis::Note> notes;
    for (int i = 0; i < count; ++i)
    {
        pitchanalysis::Note n;
        n.start = i * every + 0.1 * every;
        n.end = n.start + 0.8 * every;
        n.leadIn = 0.05 * every;
        // The id is the start in whole milliseconds: 60, 660, 1260 and so on at this spacing.
        // Edits find their note through it, so the spacing must stay large enough for every start
        // to round to a different number.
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
    // The three values are the note's id, its shift in milliseconds and its stretch factor.
    // Alternating longer and shorter notes keeps the map from settling into one constant rate.
    for (size_t i = 0; i < notes.size(); ++i)
        edit.setNoteTime ({ notes[i].id, 30.0f, i % 2 == 0 ? 1.1f : 0.9f });
    return edit;
}

// Builds the map and both buffers before the clock starts, so the figure is the cost of the warp
// alone. The spans are worked out afterwards, to show how much of the output really was warped.
bench::Result runApply (double rate)
{
    constexpr double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 3);
    // 300 s hold 500 notes at this spacing. One fewer is made, so the last note has a free slot
    // behind it when it moves later and gets longer.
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
    // The total length of the warped spans in samples. Divided by the rate it tells how many of
    // the 300 seconds the stretcher had to work on.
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
    // Keeps the smallest average over five runs. The function gets the number of the call within
    // the run, so a caller can ask about a different note each time.
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
        best = std::min (best, bench::timeSeconds ([&] { for (int i = 0; i < calls; ++i) fn (i); }) * 1.0e6 / calls);
    return best;
}

bench::Result runMapAndLimits (double)
{
    // 1000 notes at 0.3 s fill 300 s. The map below is given a duration of 301 s, which leaves a
    // second of room after the last note.
    const auto notes = regularNotes (1000, 0.3);
    const auto edit = everyNoteMoved (notes);
    // Adds up something from every result so that no call can be dropped as unused. A sum of
    // exactly 0 is reported as nothing computed.
    double sink = 0.0;
    const double mapUs = microsecondsPerCall (20, [&] (int) { sink += (double) timestretch::mapFor (notes, edit, 301.0).anchors.size(); });
    // The call number is used as the note index, so each run asks about every note once. The
    // number of calls must not exceed the number of notes.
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


// The README transposer table's click measure: the loudest 5 ms of second-difference energy
// within 10 ms of the position, in dB above the mean 5 ms energy of the 50 ms before and
// after that stretch.
double clickDb (const std::vector<float>& x, juce::int64 at, double rate)
{
    // In samples, named after their length in milliseconds: at 48 kHz 240, 480 and 2400.
    const auto five = (juce::int64) std::lround (0.005 * rate), ten = 2 * five, fifty = 10 * five;
    const auto total = (juce::int64) x.size();
    const auto energy = [&] (juce::int64 from, juce::int64 to)
    {
        // Sums the squared second difference. Smooth, low sound nearly cancels in it while a jump
        // between two samples stands out, which is what makes it a measure of clicks. The limits
        // keep i - 1 and i + 1 inside the signal, so a range beyond either end adds nothing.
        double e = 0.0;
        for (auto i = std::max<juce::int64> (1, from); i < std::min (to, total - 1); ++i)
        {
            const double d2 = (double) x[(size_t) i + 1] - 2.0 * x[(size_t) i] + x[(size_t) i - 1];
            e += d2 * d2;
        }
        return e;
    };
    // A window of 5 ms slides in steps of 1 ms over the 20 ms around the position, 16 windows at
    // 48 kHz. The loudest counts, so the click need not sit exactly at the given sample.
    double loudest = 0.0;
    for (auto s = at - ten; s + five <= at + ten; s += five / 5)
        loudest = std::max (loudest, energy (s, s + five));
    // The two 50 ms stretches hold twenty pieces of 5 ms, so dividing by 20 gives the mean energy
    // of one piece, comparable with the loudest window.
    const double around = (energy (at - ten - fifty, at - ten) + energy (at + ten, at + ten + fifty)) / 20.0;
    // The small constant on both sides avoids a division by zero and a logarithm of zero. Complete
    // silence gives a ratio of 1, so 0 dB.
    return 10.0 * std::log10 ((loudest + 1.0e-20) / (around + 1.0e-20));
}

// Sings each song, analyses it, edits every third note in one of two ways, warps the voice and
// analyses the output again. What comes back is compared with what the map promised, so a
// disagreement may come from the warp or from either analysis.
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
        // This analysis of the unedited voice is the reference for both modes. The notes supply
        // the ids for the edits, the frames the pitch that was sung.
        const auto sung = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
        const auto notes = sung.notes;

        // Mode 0 moves notes by 80 ms at their own length, mode 1 leaves the start alone and
        // stretches them 1.5 times. The edit, the map and the output are made anew for each.
        for (int mode = 0; mode < 2; ++mode)
        {
            // Every third note, so that the notes left as sung pin the map between them.
            TakeEdit edit;
            std::vector<size_t> edited;
            // Starts at index 1 because the gap below is measured from the note before, which has
            // to exist.
            for (size_t i = 1; i < notes.size(); i += 3)
            {
                edit.setNoteTime ({ notes[i].id, mode == 0 ? 80.0f : 0.0f, mode == 0 ? 1.0f : 1.5f });
                edited.push_back (i);
            }
            // The same map drives the warp and gives the expected times below. The measurement
            // therefore judges how well the warp follows the map, not whether the map itself is
            // what the edit asked for.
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
                // Where the sung onset should be heard in the output. The nearest onset found
                // there is taken, whichever note it belongs to.
                const double expected = map.toOutput (n.start);
                // The signed distance to the nearest onset so far, larger than any real one to
                // begin with. Keeping the sign lets the table show early and late separately from
                // the size of the error.
                double nearest = 1.0e9;
                for (const auto& h : heard.notes)
                    if (std::abs (h.start - expected) < std::abs (nearest))
                        nearest = h.start - expected;
                // Only an onset within 100 ms counts as this note's. A note whose start the second
                // analysis did not report adds nothing to the onset columns, where it would
                // otherwise bring in the distance to some other note.
                if (std::abs (nearest) < 0.1)
                {
                    onsetMs.push_back (std::abs (nearest) * 1000.0);
                    signedMs.push_back (nearest * 1000.0);
                }
                // The silence from the end of the previous note to this note's consonant. It is
                // the room a move can stretch, so it helps to read the onset figures beside it.
                gapMs.push_back ((n.start - n.leadIn - notes[i - 1].end) * 1000.0);
                // Frame by frame inside the note (50 ms in from each end): the pitch heard at
                // the mapped time against the pitch sung.
                const double hop = pitchanalysis::frameSeconds;
                // Notes of 100 ms or less have no frames left after both margins and add no pitch
                // values.
                for (double t = n.start + 0.05; t < n.end - 0.05; t += hop)
                {
                    // The same moment as a frame number in both analyses: sung time directly,
                    // output time through the map. Reading the output at the sung time would
                    // compare different parts of a moved note.
                    const auto k = (size_t) std::lround (t / hop);
                    const auto k2 = (size_t) std::lround (map.toOutput (t) / hop);
                    // Both frames must exist and be voiced. An unvoiced frame has a frequency of 0
                    // and would give an infinite distance.
                    if (k < sung.frames.size() && k2 < heard.frames.size() && sung.frames[k].hz > 0.0f && heard.frames[k2].hz > 0.0f)
                        pitchCents.push_back (std::abs (1200.0 * std::log2 (heard.frames[k2].hz / sung.frames[k].hz)));
                }
            }
            // Each edge is measured in the output and at the same sample position in the unedited
            // voice. A consonant there scores high in both, so the difference between the columns
            // matters more than the click figure alone.
            for (const auto& span : timestretch::warpedSpans (map, fileRate, total))
                for (auto edge : { span.getStart(), span.getEnd() })
                {
                    clicks.push_back (clickDb (out, edge, fileRate));
                    sungClicks.push_back (clickDb (voice, edge, fileRate));
                }
            // The click columns show the median and, with a share of 1, the largest value. A
            // single bad edge therefore shows up even when nearly all of them are clean.
            std::printf ("  %-16s %-14s %5zu %7.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(),
                         mode == 0 ? "moved +80 ms" : "stretched 1.5", edited.size(), percentile (gapMs, 0.5),
                         percentile (onsetMs, 0.5), percentile (onsetMs, 0.9), percentile (signedMs, 0.5),
                         percentile (pitchCents, 0.5), percentile (pitchCents, 0.9),
                         percentile (clicks, 0.5), percentile (clicks, 1.0), percentile (sungClicks, 0.5));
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

// The beat grid of a take's backing: beatsFor on a 5-minute stereo backing at 48 kHz,
// tracked (no "beats.json") and from the cache. Then its quality on click and drum
// backings made by sox at 90, 120 and 150 BPM, recorded with a dry lead of 50 ms:
// the period's error in percent and the distance of each found beat from the made one.
#include "takes/render/BeatGrid.h"

namespace beatgridbench
{

// A throwaway take folder for one case. The take path is built from the folder, so the two members
// have to stay declared in this order. Creating the inner directory creates the outer one with it,
// and the destructor removes both.
struct ScratchTake
{
    juce::File folder = juce::File::createTempFile ("zorva-bench-beats");
    juce::File take = folder.getChildFile ("take");
    ScratchTake() { take.createDirectory(); }
    ~ScratchTake() { folder.deleteRecursively(); }
};

// A 120 BPM band in stereo: a kick on every beat, a noise snare on the off beats and a
// bass line that changes note each bar, as 16-bit PCM the way backings are recorded.
void writeBand (const juce::File& file, double rate, double seconds)
{
    // Makes the backing block by block. The click of each beat starts at an exact multiple of the
    // beat length in samples, so the true tempo is known without any rounding: 24000 samples at 48
    // kHz.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    const auto total = (long long) (seconds * rate);
    const auto beat = (long long) (0.5 * rate);
    // A fixed seed, so the snare noise, and with it the whole file, is the same in every run.
    std::minstd_rand random (3);
    juce::AudioBuffer<float> block (2, 65536);
    double phase = 0.0;
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        for (int i = 0; i < n; ++i)
        {
            const long long k = p + i;
            // Seconds since the last beat. Kick and snare are functions of this time alone, so
            // both start anew with each beat.
            const double t = (double) (k % beat) / rate;
            // A sine whose frequency falls from 350 Hz at the start towards 50 Hz while its level
            // drops by a factor of e every 40 ms. It is cut at 0.15 s, where little of it is left.
            const double kick = t < 0.15 ? 0.6 * std::exp (-t / 0.04) * std::sin (6.283185307179586 * (50.0 * t + 300.0 * t * std::exp (-t / 0.03))) : 0.0;
            // Drawn for every sample, also where no snare sounds, so the random sequence moves on
            // evenly through the whole file.
            const double noise = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
            // Beats are counted from 0, so the odd ones are the second and fourth of each bar.
            const bool offBeat = (k / beat) % 2 == 1;
            const double snare = offBeat && t < 0.1 ? 0.3 * std::exp (-t / 0.03) * noise : 0.0;
            // The bass note depends on the bar number, moving by 5 semitones modulo 12 every four
            // beats. The phase is summed up sample by sample, so the wave stays continuous where
            // the note changes.
            phase += 6.283185307179586 * 55.0 * std::pow (2.0, (double) ((k / (4 * beat)) * 5 % 12) / 12.0) / rate;
            const double bass = 0.2 * std::sin (phase);
            // The left channel has the full snare and the right one 80 % of it, so the two
            // channels differ and the file is real stereo.
            block.setSample (0, i, (float) (kick + snare + bass));
            block.setSample (1, i, (float) (kick + 0.8 * snare + bass));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

// Times the tracker and the cache on the same take. The uncached figure is the better of two runs
// and becomes the case's speed; the cached one appears only in the printed note.
bench::Result runBeatsFor (double rate)
{
    constexpr double seconds = 300.0;
    ScratchTake scratch;
    writeBand (scratch.take.getChildFile ("Backing.wav"), rate, seconds);
    // The path where the grid is kept inside the take. It must match the place beatsFor writes to,
    // otherwise the deletion below does nothing and the first figure becomes a cached one.
    const auto cache = scratch.take.getChildFile ("analysis").getChildFile ("beats.json");

    timestretch::Beats tracked;
    double uncached = 1.0e30;
    for (int i = 0; i < 2; ++i)
    {
        // Deleted before each of the two runs, outside the timing. Without this the second run
        // would read the file the first one left behind.
        cache.deleteFile();
        uncached = std::min (uncached, bench::timeSeconds ([&] { tracked = timestretch::beatsFor (scratch.take); }));
    }
    constexpr int calls = 20;
    // The sum of the beat counts over all cached calls. It must equal 20 times the tracked count,
    // and the printed line says so when the cache gave something else.
    size_t beats = 0;
    const double cached = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            beats += timestretch::beatsFor (scratch.take).times.size();
    }) / calls;

    // Stretches where the tracker was not sure enough to lay beats: the longest gap.
    double longestGap = 0.0;
    // At an even 120 BPM the gap between neighbouring beats is 0.5 s. A larger figure shows a
    // stretch without beats that the total count alone might hide.
    for (size_t i = 1; i < tracked.times.size(); ++i)
        longestGap = std::max (longestGap, tracked.times[i] - tracked.times[i - 1]);

    bench::Result r;
    r.audioSeconds = seconds;
    r.wallSeconds = uncached;
    char line[320];
    std::snprintf (line, sizeof line, "5 min stereo at %.1f kHz: tracked %.0f ms (%.0fx real time), cached %.2f ms a call; "
                   "%zu beats of 600, period %.4f s (120 BPM: 0.5), confidence %.2f, longest gap %.2f s%s",
                   rate / 1000.0, uncached * 1000.0, seconds / uncached, cached * 1000.0, tracked.times.size(), tracked.period,
                   (double) tracked.confidence, longestGap, beats != calls * tracked.times.size() ? "; CACHE GAVE ANOTHER GRID" : "");
    r.note = line;
    return r;
}

// Runs sox with these arguments; false (and prints why) when it fails.
bool sox (const juce::StringArray& args)
{
    // Starts false because run reports a failure through this reference. Callers join several
    // calls with a logical and, so the first failure ends the chain and is the one that gets
    // printed.
    bool failed = false;
    auto all = juce::StringArray { "sox" };
    all.addArray (args);
    const auto log = benchsongs::run (all, failed);
    if (failed)
        std::printf ("  sox %s: %s\n", args.joinIntoString (" ").toRawUTF8(), log.trim().toRawUTF8());
    return ! failed;
}

// A backing of `bars` bars of four beats at `bpm`, after `lead` s of silence, stereo at
// 48 kHz: a 1.5 kHz click on every beat, or a drum kit (a falling sine kick on 1 and 3, a
// band-passed noise snare on 2 and 4, a high-passed noise hi-hat on every beat).
bool makeBacking (const juce::File& folder, const juce::File& out, double bpm, bool drums, int bars, double lead)
{
    // With the suffix s, sox counts in samples instead of seconds, so every beat has exactly the
    // same length: 32000 at 90 BPM, 24000 at 120 and 19200 at 150. Rounded seconds would add up to
    // a drift over the 64 beats.
    const auto beatSamples = juce::String (juce::roundToInt (48000.0 * 60.0 / bpm)) + "s";
    const auto f = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // The rate and channels stand before "-n": they are the null input's own.
    const juce::StringArray head { "-r", "48000", "-c", "1", "-n" };
    // Makes one sound that fills exactly one beat. Such files can be put end to end and the joins
    // fall on the beats.
    const auto sound = [&] (const char* name, const juce::StringArray& synth)
    {
        auto args = head;
        args.add (f (name));
        args.addArray (synth);
        // Two seconds of silence are added and the result is cut back to the beat's length. The
        // padding is longer than any beat used here (0.67 s at 90 BPM), so there is always enough
        // to cut from.
        args.addArray ({ "pad", "0", "2", "trim", "0", beatSamples });
        return sox (args);
    };
    bool ok = true;
    if (drums)
    {
        // The three sounds are made first, then mixed into two different beats, then lined up as
        // one bar. Each step reads files from the step before, so the order can't change.
        ok = sound ("kick.wav", { "synth", "0.12", "sine", "120:40", "fade", "0", "0.12", "0.1" })
             && sound ("snare.wav", { "synth", "0.1", "whitenoise", "bandpass", "1800", "1000h", "vol", "0.6", "fade", "0", "0.1", "0.09" })
             && sound ("hat.wav", { "synth", "0.03", "whitenoise", "vol", "0.3", "highpass", "7000", "fade", "0", "0.03", "0.028" })
             && sox ({ "-m", f ("kick.wav"), f ("hat.wav"), f ("one.wav") })
             && sox ({ "-m", f ("snare.wav"), f ("hat.wav"), f ("two.wav") })
             && sox ({ f ("one.wav"), f ("two.wav"), f ("one.wav"), f ("two.wav"), f ("bar.wav") });
    }
    else
    {
        ok = sound ("click.wav", { "synth", "0.02", "sine", "1500", "fade", "0", "0.02", "0.018" })
             && sox ({ f ("click.wav"), f ("click.wav"), f ("click.wav"), f ("click.wav"), f ("bar.wav") });
    }
    // The repeat effect counts extra passes, so 16 bars need 15 of them. The lead of silence goes
    // in front only, after the repeating, or it would come back in every bar.
    return ok && sox ({ f ("bar.wav"), out.getFullPathName(), "repeat", juce::String (bars - 1), "pad", juce::String (lead), "0", "channels", "2" });
}

// Makes six backings, two kinds at three tempos, and compares each found grid with the beats as
// they were made. The rate it is called with is unused, since the backings are always 48 kHz.
bench::Result gridQuality (double)
{
    if (! benchsongs::programRuns ({ "sox", "--version" }))
    {
        std::printf ("  beat grid quality: skipped, sox is not installed (scripts/setup.sh installs it)\n");
        return {};
    }
    constexpr double rate = 48000.0, silence = 0.3;
    // 2400 samples at 48 kHz are the 50 ms lead. The value is written to the take and used again
    // for the expected times, so both follow from this one constant.
    constexpr int dryLead = 2400, bars = 16;
    bench::Result result;
    std::printf ("  %-8s %5s %9s %9s %11s %11s %11s %7s %6s\n", "backing", "BPM", "period s", "error %", "beats found",
                 "median ms", "worst ms", "mean ms", "conf");
    for (bool drums : { false, true })
        for (double bpm : { 90.0, 120.0, 150.0 })
        {
            // A new take for each backing. Reusing one would let beatsFor find the grid of the
            // previous backing in its cache.
            ScratchTake scratch;
            const auto backing = scratch.take.getChildFile ("Backing.wav");
            if (! makeBacking (scratch.folder, backing, bpm, drums, bars, silence))
                continue;
            // The smallest recording file that carries the lead: an object start, in it latency,
            // in it dryLeadSamples. It has to be there before beatsFor runs.
            scratch.take.getChildFile ("recording.json")
                .replaceWithText ("{\"start\": {\"latency\": {\"dryLeadSamples\": " + juce::String (dryLead) + "}}}");

            timestretch::Beats grid;
            result.wallSeconds += bench::timeSeconds ([&] { grid = timestretch::beatsFor (scratch.take); });
            // At 120 BPM a beat is 0.5 s and the backing lasts 0.3 + 64 * 0.5 = 32.3 s.
            const double beat = 60.0 / bpm, seconds = silence + bars * 4 * beat;
            result.audioSeconds += seconds;

            // Each beat as made, in the dry voice's time: the lead earlier than in the backing.
            const double first = silence - dryLead / rate;
            std::vector<double> errors, signedErrors;
            for (double t : grid.times)
            {
                // The number of the nearest made beat. At 120 BPM the first one is expected at
                // 0.25 s, so a beat found at 1.26 s gives 1.01 / 0.5 = 2.02, beat 2 at 1.25 s, and
                // an error of +10 ms.
                const double k = std::round ((t - first) / beat);
                // Grid beats before the first or after the last made beat have nothing to be
                // compared with. They still count in the number of beats found.
                if (k < 0.0 || k >= bars * 4)
                    continue;
                const double e = (t - (first + k * beat)) * 1000.0;
                signedErrors.push_back (e);
                errors.push_back (std::abs (e));
            }
            double mean = 0.0;
            // Dividing inside the loop means an empty list never divides by zero. The mean then
            // stays 0 and the row prints nan in its place.
            for (double e : signedErrors)
                mean += e / (double) signedErrors.size();
            // A period of 0 stands for no tempo found and prints nan as its error. The worst value
            // is read through max_element, which can't be dereferenced on an empty list, hence the
            // check before it.
            std::printf ("  %-8s %5.0f %9.4f %9.2f %5zu of %3d %11.1f %11.1f %7.1f %6.2f\n", drums ? "drums" : "clicks", bpm,
                         grid.period, grid.period > 0.0 ? (grid.period / beat - 1.0) * 100.0 : std::nan (""), grid.times.size(),
                         bars * 4, medianOf (errors),
                         errors.empty() ? std::nan ("") : *std::max_element (errors.begin(), errors.end()), errors.empty() ? std::nan ("") : mean,
                         (double) grid.confidence);
            std::fflush (stdout);
        }
    result.note = "backings made by sox at 48 kHz, 0.3 s of silence then 16 bars, recorded with a dry lead of 2400 samples; "
                  "period error: found against 60/BPM; beat error: each found beat against the nearest made one moved "
                  "50 ms earlier (median, worst and mean signed, ms); beats found: the grid's count against the beats made "
                  "(the grid starts at the first beat at or after 0 s and ends at the last whole half second tracked). "
                  "At 150 BPM the tracker settles on half the tempo (0.8 s, every other beat).";
    return result;
}
} // namespace beatgridbench

ZORVA_BENCH ("Render/beat grid 5 min stereo backing", { 48000.0 }, beatgridbench::runBeatsFor);
ZORVA_BENCH ("Render/beat grid quality, sox backings", { 48000.0 }, beatgridbench::gridQuality);

// ---------------------------------------------------------------------------------------
// Harshness control: harshness::process over a 5-minute voice, and over a 2 s range of
// it (what a patch render pays). Then its effect on the bench songs (BenchSongs.h) at
// 48 kHz, as sung and with a +12 dB resonance at 3.5 kHz made by sox (equalizer 3500 Hz,
// Q 4), also with white noise 30 dB under the voice so that the band above 12 kHz has
// something in it (the festival voice is sung at 16 kHz): the level change of each band,
// and how much of the sox boost is left.
#include "takes/render/Harshness.h"

#include <juce_dsp/juce_dsp.h>

namespace harshbench
{
// Runs the control over the whole voice into a separate buffer. The empty range stands for
// everything, in contrast to the case below.
bench::Result runFiveMinutes (double rate)
{
    const auto voice = bench::sungVoice (rate, 300.0, 1);
    std::vector<float> out (voice.size());
    harshness::Stats stats;
    bench::Result r;
    r.audioSeconds = 300.0;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        harshness::process (voice.data(), out.data(), (int) voice.size(), rate, 1.0f, {}, &stats);
    });
    char line[200];
    // The two figures from the stats show that the control had work to do on this voice. A run
    // that reduced nothing might also be a fast one.
    std::snprintf (line, sizeof line, "whole 5 min at amount 1: %.0f ms; largest reduction %.1f dB, %.1f s reduced by more than 1 dB",
                   r.wallSeconds * 1000.0, stats.maxReductionDb, stats.reducedSeconds);
    r.note = line;
    return r;
}

// Shows that the cost of a call follows the range and not the length of the voice: the whole
// buffer is passed each time, but only two seconds of it are to be rendered.
bench::Result runTwoSeconds (double rate)
{
    auto voice = bench::sungVoice (rate, 300.0, 1);
    constexpr int calls = 20;
    // The range begins in the middle of the voice, so there is sound before and after it, as there
    // is for a patch inside a take.
    const auto at = (long long) (150.0 * rate), length = (long long) (2.0 * rate);
    bench::Result r;
    r.audioSeconds = 2.0 * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        // Input and output are the same buffer, so every call leaves its result for the next. Each
        // range starts 4800 samples later (0.1 s at 48 kHz), so it overlaps the one before and
        // adds a little untreated voice.
        for (int i = 0; i < calls; ++i)
            harshness::process (voice.data(), voice.data(), (int) voice.size(), rate, 1.0f, { at + i * 4800, at + i * 4800 + length }, nullptr);
    });
    char line[200];
    std::snprintf (line, sizeof line, "a 2 s range of a 5-minute voice, in place: %.2f ms a call",
                   r.wallSeconds / calls * 1000.0);
    r.note = line;
    return r;
}

// Power of x between two frequencies, summed over Hann-windowed frames of 4096 samples.
double bandPower (const std::vector<float>& x, double rate, double loHz, double hiHz)
{
    // Frames of 4096 samples at half overlap. The sum has no scale of its own, so results mean
    // something only as a ratio between signals of the same length and rate. A signal shorter than
    // one frame gives 0.
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    // The transform works in place and needs twice the frame size: real samples go in, pairs of
    // real and imaginary parts come out.
    std::vector<float> window (size), data (2 * size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (6.283185307179586 * i / size));
    // The first and last bin inside the band, both included. At 48 kHz a bin is 11.7 Hz wide, so
    // 3200 to 3800 Hz becomes bins 274 to 324. Bin 0, the constant part, is never used and nothing
    // above half the rate is read.
    const int lo = std::max (1, (int) std::ceil (loHz * size / rate)), hi = std::min (size / 2, (int) std::floor (hiHz * size / rate));
    double sum = 0.0;
    for (size_t start = 0; start + size <= x.size(); start += size / 2)
    {
        // The first half is filled with the new frame and the second half cleared, because the
        // previous transform left its output in both.
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = x[start + (size_t) i] * window[(size_t) i];
        std::fill (data.begin() + size, data.end(), 0.0f);
        fft.performRealOnlyForwardTransform (data.data(), true);
        // Bin k has its real part at 2k and its imaginary part at 2k + 1. The sum of their squares
        // is the power of the bin.
        for (int k = lo; k <= hi; ++k)
            sum += (double) data[(size_t) (2 * k)] * data[(size_t) (2 * k)] + (double) data[(size_t) (2 * k + 1)] * data[(size_t) (2 * k + 1)];
    }
    return sum;
}

// Turns a ratio of powers into decibels: 10 gives 10 dB, 0.5 about -3 dB. A ratio of 0 is held at
// 1e-30, so silence reads -300 dB instead of minus infinity.
double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

// Makes each song twice, flat and with the resonance, adds the same noise to a copy of both, and
// runs the four voices through the control. The flat versions show what the control does to a
// voice that needs little, the others how much of a known fault it removes.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("harshness quality", temp.folder))
        return {};
    struct Band
    {
        const char* name;
        double lo, hi;
    };
    // The order matters: the code below picks the low band as entry 0, the resonance as entry 1
    // and the top band as entry 3. The last band ends at half the sample rate.
    const Band bands[] = { { "<1.5k", 20.0, 1500.0 }, { "3.2-3.8k", 3200.0, 3800.0 }, { "1.5-12k", 1500.0, 12000.0 }, { ">12k", 12000.0, 0.5 * rate } };

    bench::Result result;
    std::printf ("  %-18s %-22s %8s %8s %8s %8s %10s %10s %7s %7s %7s %8s\n", "song", "voice", "<1.5k", "3.2-3.8k", "1.5-12k",
                 ">12k", "diff<1.5k", "diff>12k", "boost", "left", "max dB", "reduced");
    for (const auto& [fileName, key] : songList)
    {
        juce::ignoreUnused (key);
        Song song;
        const auto raw = singSong (fileName, temp.folder, song);
        if (raw == juce::File())
            continue;
        // Both versions go through the same resampling, so the equalizer is the only difference
        // between them. An empty vector means that sox failed or its file could not be read.
        const auto make = [&] (bool resonance)
        {
            const auto wav = temp.folder.getChildFile (resonance ? "resonant.wav" : "flat.wav");
            juce::StringArray sox { "sox", raw.getFullPathName(), wav.getFullPathName(), "rate", "-v", juce::String ((int) rate) };
            if (resonance)
                sox.addArray ({ "equalizer", "3500", "4q", "+12" });
            bool failed = false;
            const auto soxLog = run (sox, failed);
            double fileRate = 0.0;
            auto v = failed ? std::vector<float> {} : readMono (wav, fileRate);
            if (v.empty())
                std::printf ("  %s: sox failed: %s\n", fileName, soxLog.trim().toRawUTF8());
            return v;
        };
        const auto flat = make (false), resonant = make (true);
        // The two must have the same length, since the noise is added sample by sample and the
        // flat voice serves as the reference for the resonant one.
        if (flat.empty() || resonant.empty() || flat.size() != resonant.size())
            continue;

        // White noise 30 dB under the flat voice's power, the same samples for both.
        double power = 0.0;
        for (float v : flat)
            power += (double) v * v;
        power /= (double) flat.size();
        // 30 dB is a factor of 1000 in power, and uniform noise between -a and a has a power of a
        // squared over 3, which gives this bound.
        const double a = std::sqrt (3.0 * power / 1000.0);
        std::vector<float> noise (flat.size());
        std::minstd_rand random (4242);
        for (auto& v : noise)
            v = (float) (a * (2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0));
        // The first argument is taken by value and returned, so the voice passed in stays as it
        // was and can be used for the next entry.
        const auto plus = [] (std::vector<float> x, const std::vector<float>& y)
        {
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += y[i];
            return x;
        };

        struct Voice
        {
            const char* name;
            std::vector<float> in, reference;   // reference: the same voice without the resonance
        };
        // The inputs come in pairs that share a reference. A voice with noise is compared with the
        // flat voice with the same noise, so the noise cancels out of the comparison.
        const Voice voices[] = {
            { "as sung", flat, flat },
            { "+12 dB at 3.5k", resonant, flat },
            { "as sung, noise", plus (flat, noise), plus (flat, noise) },
            { "+12 dB at 3.5k, noise", plus (resonant, noise), plus (flat, noise) },
        };
        for (const auto& v : voices)
        {
            std::vector<float> out (v.in.size());
            harshness::Stats stats;
            result.wallSeconds += bench::timeSeconds ([&]
            {
                harshness::process (v.in.data(), out.data(), (int) v.in.size(), rate, 1.0f, {}, &stats);
            });
            result.audioSeconds += (double) v.in.size() / rate;
            // The signal the control added or took away. Its power in a band shows any change
            // there, including one that leaves the level as it was, such as a shift in phase.
            std::vector<float> diff (out.size());
            for (size_t i = 0; i < out.size(); ++i)
                diff[i] = out[i] - v.in[i];
            double change[4];
            // Output power over input power for each band. Negative values mean the band got
            // quieter, and 0 means its level was kept.
            for (int b = 0; b < 4; ++b)
                change[b] = db (bandPower (out, rate, bands[b].lo, bands[b].hi) / bandPower (v.in, rate, bands[b].lo, bands[b].hi));
            const double diffLow = db (bandPower (diff, rate, bands[0].lo, bands[0].hi) / bandPower (v.in, rate, bands[0].lo, bands[0].hi));
            const double diffHigh = db (bandPower (diff, rate, bands[3].lo, bands[3].hi) / bandPower (v.in, rate, bands[3].lo, bands[3].hi));
            // The level of the undisturbed voice in the resonance's band, used as zero for the
            // next two figures. A boost of 12 with 3 left means the control took 9 dB of the
            // resonance away; a negative value left means it went below the plain voice.
            const double refAt = bandPower (v.reference, rate, bands[1].lo, bands[1].hi);
            const double boost = db (bandPower (v.in, rate, bands[1].lo, bands[1].hi) / refAt);
            const double left = db (bandPower (out, rate, bands[1].lo, bands[1].hi) / refAt);
            std::printf ("  %-18s %-22s %8.2f %8.2f %8.2f %8.2f %10.1f %10.1f %7.2f %7.2f %7.1f %7.1fs\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), v.name, change[0], change[1],
                         change[2], change[3], diffLow, diffHigh, boost, left, stats.maxReductionDb, stats.reducedSeconds);
        }
        std::fflush (stdout);
    }
    result.note = "harshness amount 1. Band columns: level of the output minus the input, dB. diff: power of output minus input "
                  "in that band, relative to the input's power there, dB (how much the band changed at all). boost: the voice's level "
                  "at 3.2-3.8k above the same voice without the resonance; left: what is left of it after the harshness control. "
                  "max dB, reduced: the call's Stats.";
    return result;
}
} // namespace harshbench

ZORVA_BENCH ("Render/harshness 5 min", (std::vector<double> { 44100.0, 48000.0 }), harshbench::runFiveMinutes);
ZORVA_BENCH ("Render/harshness 2 s range", std::vector<double> { 48000.0 }, harshbench::runTwoSeconds);
ZORVA_BENCH ("Render/harshness quality, bench songs", std::vector<double> { 48000.0 }, harshbench::quality);

// ---------------------------------------------------------------------------------------
// The offline tuner: a 5-minute sung voice with every note edited (+40 cents, formant
// +100 cents), on one worker and on the machine's own count, and one note edited with a
// 2 s range (the cost of a patch). Each run in a child process, so that the peak memory
// printed is the render's own (the voice and its analysis are made before the fork).
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"

namespace tunerbench
{
// What the child sends back. A wall time of -1 marks a render that did not finish. The number of
// phrases and the changed seconds are worked out after the timing, for the printed line only.
struct Report
{
    double wall = 0, peakMb = 0, phrases = 0, changed = 0, copyWall = 0;
};

// The voice and its analysis belong together and to one rate. They are made once and used by
// several cases.
struct Material
{
    double rate = 48000.0;
    std::vector<float> voice;
    pitchanalysis::Result analysis;
};

// Keeps one set of material for as long as the program runs, so the expensive singing and
// analysing happens once for all tuner cases at 48 kHz. Asking for another rate overwrites the
// set, and a reference returned earlier then shows the new content.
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

// Makes the same edit for all notes, or for one of them. The largest size_t stands for all, since
// no real index can reach it.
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

// Builds the edit and the range in the parent and renders in the child. With one note edited the
// range is the two seconds around it; otherwise it stays empty, which stands for the whole voice.
bench::Result runTuner (double rate, int workers, bool oneNote)
{
    const auto& m = material (rate);
    const size_t middle = m.analysis.notes.size() / 2;
    const auto edit = editing (m.analysis, oneNote ? middle : (size_t) -1);
    juce::Range<juce::int64> range;
    if (oneNote && ! m.analysis.notes.empty())
    {
        // The middle of the note in samples. One second on each side gives the 2 s that the speed
        // is counted against below.
        const auto centre = (juce::int64) (0.5 * (m.analysis.notes[middle].start + m.analysis.notes[middle].end) * rate);
        range = { centre - (juce::int64) rate, centre + (juce::int64) rate };
    }
    const auto got = bench::inChildProcess<Report> ([&]
    {
        // Set inside the child, so the parent's worker count stays as it was for the cases that
        // follow.
        renderworkers::setCountOverride (workers);
        // The destination is the child's own memory, written once before the timing as the
        // caller's buffer would be (pages shared with the parent would be copied on the
        // first write, a cost of the fork and not of the render).
        std::vector<float> out (m.voice.size(), 0.0f);
        // The time to copy the voice once, as a yardstick for the render: even a render that
        // changes nothing has at least this much to move.
        const double copyWall = bench::timeSeconds ([&] { std::copy (m.voice.begin(), m.voice.end(), out.begin()); });
        // Read after the output buffer was filled and copied into, so its pages are already part
        // of the peak and the difference below is the render's working memory.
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
        // Counts samples that differ at all from the input. Divided by the rate it gives seconds,
        // and for one edited note it shows how far the change reached.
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
    // The speed of a patch is counted against its two seconds, so it can't be compared directly
    // with the figures for the whole voice.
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

// An override of 0 removes any earlier one, so the count read next is the machine's own. It has to
// be called in this order, or a count left over from another case would be returned.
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

// The distance in cents from each note's centre to the nearest pitch of the key. With the default
// of 0 every note counts; a larger value leaves out shorter ones. Notes off by more than half a
// step are measured to the wrong neighbour, so the figures have an upper limit.
std::vector<double> noteErrors (const pitchanalysis::Result& analysis, const notemodel::Grid& grid, double shortest = 0.0)
{
    std::vector<double> errors;
    for (const auto& n : analysis.notes)
        if (n.end - n.start >= shortest)
            errors.push_back (std::abs (n.centerMidi - notemodel::nearestGridPitch (n.centerMidi, grid)) * 100.0);
    return errors;
}

// The number of pieces follows from the list: one entry detunes the whole song, three entries cut
// it into equal thirds, each with its own error.
struct Variant
{
    const char* name;
    std::vector<int> pieces;   // cents of each equal piece of the song
};

// Detunes each song in three ways, analyses it, lets fixPitch correct every note, renders and
// analyses the render again. Only the render is timed. The key's grid goes into both the fix and
// the render, and the errors are measured against the same grid.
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
        // If the file can't be read, the rate stays 0. Dividing by at least 1 then gives a length
        // of 0 instead of NaN.
        const double rawSeconds = (double) readMono (raw, rawRate).size() / std::max (1.0, rawRate);

        for (const auto& v : variants)
        {
            // Each piece detuned on its own, then joined.
            juce::StringArray join { "sox" };
            bool failed = false;
            // The length of a piece in seconds: a song of 24 s in three pieces gives 8 s each.
            const double piece = rawSeconds / (double) v.pieces.size();
            for (size_t i = 0; i < v.pieces.size() && ! failed; ++i)
            {
                const auto part = temp.folder.getChildFile ("piece" + juce::String ((int) i) + ".wav");
                // Cuts the piece out before changing its pitch, so each detuning acts on its own
                // stretch alone. All pieces end at the same rate, which joining them needs.
                run ({ "sox", raw.getFullPathName(), part.getFullPathName(), "trim", juce::String (piece * (double) i),
                       juce::String (piece), "pitch", juce::String (v.pieces[i]), "rate", "-v", juce::String ((int) rate) },
                     failed);
                join.add (part.getFullPathName());
            }
            const auto wav = temp.folder.getChildFile ("variant.wav");
            // Sox takes the last name as the output, so it is added after all the pieces. With one
            // piece the join is a plain copy.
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
            // The notes are taken from the analysis while the edit is still empty; fixPitch then
            // writes its corrections into that edit, which the render reads.
            notemodel::fixPitch (edit, notemodel::notesFor (sung, edit), grid, notemodel::FixLevel::Studio, {});
            std::vector<float> tuned (voice.size());
            result.wallSeconds += bench::timeSeconds ([&]
            {
                offlinetuner::render (voice.data(), tuned.data(), (int) voice.size(), fileRate, sung, edit, {}, grid, {});
            });
            result.audioSeconds += (double) voice.size() / fileRate;
            // Judged by analysing the rendered sound again, not by reading the edit. An error of
            // the render itself therefore shows up in the figures after the fix.
            const auto fixed = pitchanalysis::analyse (tuned.data(), (int) tuned.size(), fileRate, {});
            const auto before = noteErrors (sung, grid), after = noteErrors (fixed, grid);
            // The same errors over notes of at least 150 ms. Fragments at note changes can
            // outnumber real notes and would hide what happened to those.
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

// ---------------------------------------------------------------------------------------
// What the tuner's envelope stage adds: every note of a bench song shifted by ±3 semitones
// with the formant left alone, rendered with and without the stage. Each note's envelope
// (its power spectrum over the note, cepstrally smoothed below the voice's pitch period)
// is compared with the unshifted note's: the RMS of the difference in dB over 200 Hz to
// 5 kHz, the mean level difference taken out. Then a spectrogram of a detuned phrase before
// and after the Studio fix, for looking at.
namespace envelopebench
{
// Frames of 2048 samples give 1025 bins from 0 to half the rate, both ends included.
constexpr int order = 11, size = 1 << order, bins = size / 2 + 1;

// The smoothed envelope in dB of x over [from, to): the mean power spectrum of Hann
// frames, then its log spectrum kept to the first `lifter` cepstral coefficients.
std::vector<double> envelopeDb (const std::vector<float>& x, juce::int64 from, juce::int64 to, int lifter)
{
    // Works in three steps: the mean power spectrum of the stretch, its logarithm, and a smoothing
    // that keeps only slow changes along the frequency axis. The harmonics are fast ripples in
    // that direction and disappear, which leaves the shape of the vowel.
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) (2 * size));
    std::vector<double> power ((size_t) bins, 0.0);
    int frames = 0;
    // Frames move on by a quarter of their length, 512 samples, and only those that fit completely
    // are used.
    for (juce::int64 at = from; at + size <= to; at += size / 4)
    {
        // The transform works in place and leaves its output in the buffer, so both halves are
        // cleared before the next frame goes in.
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
    // A stretch shorter than one frame gives an empty result, which distanceDb turns into NaN.
    if (frames == 0)
        return {};
    // The power is averaged over the frames, so stretches of different lengths can be compared.
    // The small constant keeps an empty bin from giving minus infinity.
    for (int j = 0; j < bins; ++j)
        logs[(size_t) j] = 10.0 * std::log10 (power[(size_t) j] / frames + 1.0e-12);
    // The log spectrum as an even sequence of `size` points: its cosine coefficients.
    const int half = bins - 1;
    // Computes coefficient n and adds its cosine back straight away, so no list of coefficients is
    // needed. Stopping at the lifter is what smooths: at 48 kHz it is 48, so 49 of the possible
    // 1025 terms remain.
    for (int n = 0; n <= lifter; ++n)
    {
        double c = 0.0;
        for (int j = 0; j <= half; ++j)
        {
            // The first and last point appear once in the even sequence and all others twice,
            // hence half the weight. With a different weight the sum would not give the spectrum
            // back when all terms are kept.
            const double weight = (j == 0 || j == half) ? 0.5 : 1.0;
            c += weight * logs[(size_t) j] * std::cos (juce::MathConstants<double>::pi * n * j / half);
        }
        c /= half;
        // The constant term is halved for the same reason. It carries the mean level, which
        // distanceDb takes out again later.
        for (int j = 0; j <= half; ++j)
            smooth[(size_t) j] += (n == 0 ? 0.5 : 1.0) * c * std::cos (juce::MathConstants<double>::pi * n * j / half);
    }
    return smooth;
}

// Compares two envelopes by shape only. At 48 kHz a bin is 23.4 Hz wide, so 200 Hz to 5 kHz are
// bins 9 to 213.
double distanceDb (const std::vector<double>& a, const std::vector<double>& b, double rate)
{
    if (a.empty() || b.empty())
        return std::nan ("");
    const double binHz = rate / size;
    const int lo = (int) std::ceil (200.0 / binHz), hi = std::min (bins - 1, (int) (5000.0 / binHz));
    // The mean difference over the band. It is removed first, so a render that is just louder or
    // quieter than the original scores 0.
    double mean = 0.0;
    for (int j = lo; j <= hi; ++j)
        mean += (a[(size_t) j] - b[(size_t) j]) / (hi - lo + 1);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j)
        sum += std::pow (a[(size_t) j] - b[(size_t) j] - mean, 2.0);
    // The root of the mean square, so a narrow but deep difference weighs more than a slight one
    // everywhere.
    return std::sqrt (sum / (hi - lo + 1));
}


// Only the pitch shift is set. The formant value keeps its default, so any movement of the
// envelope comes from the way the shift is rendered.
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
    // An output stream on an existing file writes after its content. Deleting it first makes sure
    // the new WAV starts at the beginning.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { x };
    // The writer is destroyed on return, after the result was taken, and completes the header
    // then. The caller can hand the file to another program straight away.
    return writer->writeFromFloatArrays (channels, 1, (int) count);
}

// Shifts every note of each song by 3 semitones up and down, with and without the envelope stage,
// and measures how far the envelope moved. Sox's shift gives a third figure to judge the other two
// by. The first song also supplies the spectrograms.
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
        // The last argument receives the file behind the voice. Sox needs it as input for its own
        // pitch shift and for the detuned phrase.
        const auto voice = singAtRate (fileName, temp.folder, rate, song, fileRate, &wav);
        if (voice.empty())
            continue;
        const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), fileRate, {});
        // Notes long enough for a few frames inside, away from their edges.
        std::vector<std::pair<juce::int64, juce::int64>> spans;
        for (const auto& n : analysis.notes)
        {
            // 30 ms are left out at both ends, so the transitions into and out of a note do not
            // count.
            const auto a = (juce::int64) ((n.start + 0.03) * fileRate), b = (juce::int64) ((n.end - 0.03) * fileRate);
            // At least 3072 samples, which hold three frames. At 48 kHz that is 64 ms, and with
            // the two margins a note of about 125 ms.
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
                // A switch for the whole process, not for one call. The render right after it
                // reads it, and it must be turned on again after the loop.
                offlinetuner::setEnvelopeStage (stage);
                std::vector<float> out (voice.size());
                result.wallSeconds += bench::timeSeconds ([&]
                {
                    offlinetuner::render (voice.data(), out.data(), (int) voice.size(), fileRate, analysis,
                                          everyNote (analysis, cents), {}, {}, {});
                });
                result.audioSeconds += (double) voice.size() / fileRate;
                // Each note's envelope after the shift against the same stretch of the unshifted
                // voice. The formant is left alone, so a perfect result would be near 0.
                for (const auto& [a, b] : spans)
                    (stage ? with : without).push_back (distanceDb (envelopeDb (out, a, b, lifter), envelopeDb (voice, a, b, lifter), fileRate));
            }
            // Puts the stage back on for the spectrogram render below and for every case that runs
            // later in this process.
            offlinetuner::setEnvelopeStage (true);
            // For scale: sox's pitch shift, which moves the envelope with the harmonics.
            std::vector<double> moved;
            const auto soxed = temp.folder.getChildFile ("soxed.wav");
            bool soxFailed = false;
            run ({ "sox", wav.getFullPathName(), soxed.getFullPathName(), "pitch", juce::String ((int) cents) }, soxFailed);
            double soxRate = 0.0;
            const auto shiftedBySox = soxFailed ? std::vector<float> {} : readMono (soxed, soxRate);
            // The file from sox may end a little earlier than the original, so a stretch that
            // reaches beyond its end is left out.
            for (const auto& [a, b] : spans)
                if ((juce::int64) shiftedBySox.size() >= b)
                    moved.push_back (distanceDb (envelopeDb (shiftedBySox, a, b, lifter), envelopeDb (voice, a, b, lifter), fileRate));
            std::printf ("  %-18s %+7.0f %6zu %16.2f %16.2f %16.2f\n", songName.toRawUTF8(), (double) cents, spans.size(),
                         medianOf (with), medianOf (without), medianOf (moved));
            std::fflush (stdout);
        }

        // Before and after: the first four seconds of the song detuned by +30 cents and
        // fixed at Studio strength.
        if (! pictured)
        {
            // The picture uses a detuning of its own, smaller than the 3 semitones above, because
            // it shows the pitch fix and not the envelope stage.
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
                // Outside the temporary folder, so that the pictures remain after the run. Later
                // runs overwrite them under the same names.
                const auto pictures = juce::File ("/tmp").getChildFile ("zorva-bench-spectrogram");
                pictures.createDirectory();
                // Four seconds, or the whole song if it is shorter, so the writer never reads
                // beyond the samples.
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
                // Set as soon as one detuned song was rendered, even if sox then could not draw.
                // The songs after it are not tried.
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

// ---------------------------------------------------------------------------------------
// Vocal clean-up: vocalcleanup::process on a 5-minute voice (the festival-sung bench songs
// one after the other, looped), put in a 0.5 s room with white noise 30 dB under it so that
// every stage has work, with all stages and each stage alone, on one core. Each run in a
// child process, so that the peak memory printed is the clean-up's own (the voice and its
// pitch analysis, which the breath stage reads, are made before the fork). Then the
// quality of the noise and room stages on the songs with known additions.
#include "takes/render/CleanupStages.h"
#include "takes/render/VocalCleanup.h"
#include "support/CleanupSignals.h"

#include <map>

namespace cleanupbench
{
// The degraded voice for all clean-up cases at one rate. When it can't be made, the voice is empty
// and the text says why, so each case can report the reason and skip.
struct Material
{
    double rate = 0.0;
    std::vector<float> voice;
    pitchanalysis::Result analysis;
    juce::String missing;   // why there is no voice
};

// Noise of the given RMS; `pink` filters white noise to fall 3 dB an octave first.
std::vector<float> noise (size_t count, double rms, bool pink, unsigned seed)
{
    // White noise comes from a normal distribution. Both kinds are scaled at the end to the RMS
    // asked for, as measured on the samples made, so the level is right whatever gain the pink
    // filter has.
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, 1.0);
    std::vector<double> x (count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const double w = normal (random);
        if (! pink)
        {
            v = w;
            continue;
        }
        // A sum of first-order lowpasses spread over the band: within 0.5 dB of 1/f.
        b0 = 0.99886 * b0 + w * 0.0555179;
        // Each of these states is a first-order filter with its own memory, from very slow (a
        // factor near 1) to fast. They are all fed with the same white sample.
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // Uses b6 from the previous sample; it gets its new value in the next line. Swapping the
        // two would turn the delayed term into a second direct one.
        v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
    }
    double power = 0.0;
    for (double v : x)
        power += v * v;
    // The measured power is divided out, so the result has the wanted RMS exactly, apart from
    // rounding to float.
    const double scale = rms / std::sqrt (power / (double) std::max<size_t> (1, count));
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

// The mean square of the samples, rests included. An empty vector gives 0.
double powerOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return sum / (double) std::max<size_t> (1, x.size());
}

// Makes the voice for a rate once and keeps it, so the six cases at each rate share it. Entries of
// a std::map don't move when others are added, so references handed out earlier stay valid.
const Material& material (double rate)
{
    static std::map<double, Material> made;
    if (const auto found = made.find (rate); found != made.end())
        return found->second;
    // The entry exists from here on, also when one of the early returns below is taken. A failed
    // attempt is therefore remembered and not repeated by the next case.
    auto& m = made[rate];
    m.rate = rate;
    const benchsongs::TempFolder temp;
    if (const auto missing = benchsongs::renderersMissing(); missing.isNotEmpty() || temp.folder == juce::File())
    {
        m.missing = missing.isNotEmpty() ? missing : juce::String ("no private temporary folder");
        return m;
    }
    std::vector<float> songs;
    for (const auto& [fileName, key] : benchsongs::songList)
    {
        benchsongs::Song song;
        double fileRate = 0.0;
        const auto sung = benchsongs::singAtRate (fileName, temp.folder, rate, song, fileRate);
        // A song that failed or came back at another rate is left out. The voice is then made from
        // the remaining ones.
        if (fileRate == rate)
            songs.insert (songs.end(), sung.begin(), sung.end());
    }
    if (songs.empty())
    {
        m.missing = "festival or sox failed";
        return m;
    }
    const auto count = (size_t) (300.0 * rate);
    m.voice.resize (count);
    for (size_t i = 0; i < count; ++i)
        m.voice[i] = songs[i % songs.size()];
    // The room comes before the noise. The other way round the noise would get reverberation too
    // and would no longer be the steady floor the denoiser is meant to find.
    m.voice = zorvatest::inRoom (m.voice, rate, 0.5);
    // A factor of 1000 in power is the 30 dB below the voice, measured after the room was added.
    const auto added = noise (count, std::sqrt (powerOf (m.voice) / 1000.0), false, 77);
    for (size_t i = 0; i < count; ++i)
        m.voice[i] += added[i];
    // The analysis is made from the degraded voice, the same one the clean-up gets, so the notes
    // the breath stage reads belong to the sound it treats.
    m.analysis = pitchanalysis::analyse (m.voice.data(), (int) count, rate, {});
    return m;
}

// The defaults are values no run would report, such as a wall time of -1 or a noise level of -200,
// except for the three counts, where 0 can be a real answer.
struct Report
{
    double wall = -1, peakMb = 0, rt60 = -1, noiseDb = -200, clicks = 0, plosives = 0, breaths = 0;
};

// One function for all cases: the name either switches on everything or a single stage. The time
// of a stage alone contains whatever the clean-up does in any case, so the stages need not add up
// to the figure for all.
bench::Result runProcess (double rate, const char* stage)
{
    const auto& m = material (rate);
    if (m.voice.empty())
    {
        std::printf ("  vocal clean-up: skipped, %s\n", m.missing.toRawUTF8());
        return {};
    }
    // A name that matches none of the comparisons below would leave every stage off and still run,
    // so the names here and in the cases at the end must agree.
    const juce::String s (stage);
    vocalcleanup::Settings settings;
    settings.clicks = s == "all" || s == "clicks";
    settings.plosives = s == "all" || s == "plosives";
    settings.denoise = s == "all" || s == "denoise" ? 100.0f : 0.0f;
    settings.dereverb = s == "all" || s == "dereverb" ? 100.0f : 0.0f;
    // The breath stage is set by a level change and not by a strength: -12 lowers breaths by 12
    // dB, 0 leaves them alone.
    settings.breathDb = s == "all" || s == "breaths" ? -12.0f : 0.0f;

    const auto got = bench::inChildProcess<Report> ([&]
    {
        // The buffer is the child's own, written once before the timing as the caller's
        // would be (pages shared with the parent would be copied on the first write).
        std::vector<float> x (m.voice);
        // Read after the child made its own copy of the voice, so that copy is not counted as
        // memory of the clean-up.
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        vocalcleanup::Stats stats;
        bool finished = false;
        const double wall = bench::timeSeconds ([&]
        {
            // Works in place on the copy. The analysis is the one made before the fork and is only
            // read.
            finished = vocalcleanup::process (x.data(), (int) x.size(), rate, settings, m.analysis, stats, {});
        });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return Report { finished ? wall : -1.0, (double) (usage.ru_maxrss - before.ru_maxrss) / 1024.0, stats.rt60,
                              stats.noiseDb, (double) stats.clicks, (double) stats.plosives, (double) stats.breaths };
    });
    if (! got)
        return {};
    const auto& report = *got;

    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = report.wall;
    char note[240];
    std::snprintf (note, sizeof note, "%s: %.0f ms; peak memory +%.1f MB; rt60 %.2f s, noise %.1f dBFS, %.0f clicks, "
                   "%.0f plosives, %.0f breaths",
                   stage, report.wall * 1000.0, report.peakMb, report.rt60, report.noiseDb, report.clicks, report.plosives,
                   report.breaths);
    result.note = note;
    return result;
}

// The written notes of a song in seconds, the beat measured from festival's rendering.
struct Span
{
    // In seconds. The same type is used for notes, for the gaps between them and for the tails
    // after them, so levelDb can measure any of the three.
    double start, end;
};

// Places the written parts along the real length of the rendering, assuming an even tempo. A song
// of 40 beats that lasts 20 s has beats of 0.5 s, and a part of two beats at the start covers 0 to
// 1 s.
std::vector<Span> notesOf (const benchsongs::Song& song, double seconds)
{
    const double beat = seconds / benchsongs::totalBeats (song.parts);
    std::vector<Span> notes;
    double at = 0.0;
    for (const auto& part : song.parts)
    {
        // Rests give no entry but move the time on, which is how the gaps arise.
        if (part.pitch > 0)
            notes.push_back ({ at, at + part.beats * beat });
        at += part.beats * beat;
    }
    return notes;
}

// The gaps between notes (and before the first), at least 300 ms long.
std::vector<Span> gapsOf (const std::vector<Span>& notes)
{
    // Walks through the notes and keeps the time where the last one ended. Silence after the last
    // note is not returned, since only the start of a following note closes a gap.
    std::vector<Span> gaps;
    double from = 0.0;
    for (const auto& n : notes)
    {
        // A note ending at 2.0 s and the next starting at 2.5 s give a gap of 0.5 s; one of 0.2 s
        // is dropped. With the margin of 0.1 s that callers use, the shortest gap still has 0.1 s
        // to measure.
        if (n.start - from >= 0.3)
            gaps.push_back ({ from, n.start });
        from = n.end;
    }
    return gaps;
}

// The level in dB of `x` over the spans, each shrunk by `margin` seconds at both ends.
double levelDb (const std::vector<float>& x, double rate, const std::vector<Span>& spans, double margin)
{
    // All spans are put together before the logarithm, so long spans weigh more than short ones. A
    // span shorter than twice the margin has no samples left and adds nothing.
    double sum = 0.0, count = 0.0;
    for (const auto& s : spans)
        for (auto i = (size_t) std::max (0.0, (s.start + margin) * rate); i < (size_t) ((s.end - margin) * rate) && i < x.size(); ++i)
        {
            sum += (double) x[i] * x[i];
            count += 1.0;
        }
    // The small constant turns silence, or an empty list of spans, into -300 dB instead of minus
    // infinity.
    return 10.0 * std::log10 (sum / std::max (1.0, count) + 1e-30);
}

// Draws the first eight seconds of a signal. The WAV is an intermediate file in the temporary
// folder, while the picture goes to a lasting one and replaces the picture of an earlier run.
void picture (const std::vector<float>& x, double rate, const juce::File& temp, const juce::String& name,
              const juce::String& title)
{
    const auto pictures = juce::File ("/tmp").getChildFile ("zorva-bench-spectrogram");
    pictures.createDirectory();
    const auto wav = temp.getChildFile (name + ".wav");
    const auto png = pictures.getChildFile (name + ".png");
    wav.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    const float* channels[] = { x.data() };
    const auto count = std::min<size_t> (x.size(), (size_t) (8.0 * rate));
    writer->writeFromFloatArrays (channels, 1, (int) count);
    // Destroying the writer completes the file. Sox is started next and would otherwise find a
    // header without the right length.
    writer.reset();
    bool failed = false;
    benchsongs::run ({ "sox", wav.getFullPathName(), "-n", "rate", "16k", "spectrogram", "-y", "513", "-t", title, "-o",
                       png.getFullPathName() }, failed);
    if (! failed)
        std::printf ("  spectrogram: %s\n", png.getFullPathName().toRawUTF8());
}

// Runs two tables on the same songs. The first adds noise of known level and kind and measures
// gaps and notes, the second puts the songs in rooms and measures the decay after notes. Gaps and
// tails should fall while the notes keep their level.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("vocal clean-up quality", temp.folder))
        return {};
    bench::Result result;
    bool pictured = false;
    // Cleans `x` in place with `settings`, timed into the case's figure.
    const auto cleanTimed = [&result, rate] (std::vector<float>& x, const vocalcleanup::Settings& settings)
    {
        // Gives each call its own stats, so a caller never sees figures from an earlier run.
        vocalcleanup::Stats stats;
        result.wallSeconds += bench::timeSeconds ([&]
        {
            // The analysis is left empty because these settings never switch on the breath stage,
            // the one that reads it.
            vocalcleanup::process (x.data(), (int) x.size(), rate, settings, {}, stats, {});
        });
        result.audioSeconds += (double) x.size() / rate;
        return stats;
    };

    std::printf ("  noise: levels in dBFS; gaps between written notes (100 ms in from their ends), notes 50 ms in\n");
    std::printf ("  %-16s %-6s %5s %8s %7s %9s %9s %7s %8s %9s %9s\n", "song", "noise", "SNR", "denoise", "added",
                 "noiseDb", "gap in", "gap out", "gap drop", "note d", "vs clean");
    // Keeps the sung songs for the second table, so they need not be sung again. The two lists are
    // filled together and read with the same index, so nothing may be added to only one of them.
    std::vector<std::pair<juce::String, std::vector<float>>> cleanSongs;
    std::vector<std::vector<Span>> songNotes;
    for (const auto& [fileName, key] : songList)
    {
        Song song;
        double fileRate = 0.0;
        const auto clean = singAtRate (fileName, temp.folder, rate, song, fileRate);
        if (clean.empty() || fileRate != rate)
            continue;
        const auto notes = notesOf (song, (double) clean.size() / rate);
        const auto gaps = gapsOf (notes);
        const auto name = juce::String (fileName).upToFirstOccurrenceOf (".", false, false);
        cleanSongs.emplace_back (name, clean);
        songNotes.push_back (notes);
        // The level of the notes in the untouched song. Against it one sees whether the clean-up
        // took away voice along with the noise.
        const double cleanNotes = levelDb (clean, rate, notes, 0.05);

        for (bool pink : { false, true })
            for (double snr : { 20.0, 10.0 })
            {
                // At 20 dB the noise has a hundredth of the song's power, at 10 dB a tenth. The
                // root turns the power into the RMS that the noise function takes.
                const double rms = std::sqrt (powerOf (clean) / std::pow (10.0, snr / 10.0));
                const auto added = noise (clean.size(), rms, pink, 99);
                auto noisy = clean;
                for (size_t i = 0; i < noisy.size(); ++i)
                    noisy[i] += added[i];
                for (float strength : { 50.0f, 100.0f })
                {
                    // Each strength starts from the same noisy signal, since the clean-up works in
                    // place and a second pass over its own output would measure something else.
                    auto x = noisy;
                    vocalcleanup::Settings settings;
                    settings.denoise = strength;
                    const auto stats = cleanTimed (x, settings);
                    // Measured 100 ms inside the gaps, so that the end of one note and the
                    // beginning of the next do not hide the noise.
                    const double gapIn = levelDb (noisy, rate, gaps, 0.1), gapOut = levelDb (x, rate, gaps, 0.1);
                    const double noteIn = levelDb (noisy, rate, notes, 0.05), noteOut = levelDb (x, rate, notes, 0.05);
                    // The gap drop is input minus output, so larger is better. The note change is
                    // output minus input and should stay near 0.
                    std::printf ("  %-16s %-6s %5.0f %8.0f %7.1f %9.1f %9.1f %7.1f %8.1f %9.2f %9.2f\n", name.toRawUTF8(),
                                 pink ? "pink" : "white", snr, (double) strength, 20.0 * std::log10 (rms), (double) stats.noiseDb,
                                 gapIn, gapOut, gapIn - gapOut, noteOut - noteIn, noteOut - cleanNotes);
                    std::fflush (stdout);
                    if (! pictured && ! pink && snr == 10.0 && strength == 100.0f)
                    {
                        picture (noisy, rate, temp.folder, "cleanup-noise-before", name + ", white noise 10 dB SNR");
                        picture (x, rate, temp.folder, "cleanup-noise-after", name + ", white noise 10 dB SNR, denoise 100");
                    }
                }
            }
        // After the first song no more pictures are drawn, whatever became of them.
        pictured = true;
    }

    std::printf ("  room: song convolved with decaying noise (RT60 0: the dry song); tail = the 200 ms after each note "
                 "followed by a rest\n");
    std::printf ("  %-16s %6s %7s %9s %9s %9s %9s\n", "song", "RT60", "rt60", "tail in", "tail out", "tail drop", "note d");
    // Used again for the second table, which draws its own pair of pictures.
    pictured = false;
    for (size_t s = 0; s < cleanSongs.size(); ++s)
    {
        const auto& [name, clean] = cleanSongs[s];
        const auto& notes = songNotes[s];
        std::vector<Span> tails;
        // The 200 ms after a note count only if no other note begins in them, or if it is the last
        // one. Otherwise the next note would be measured as reverberation.
        for (size_t i = 0; i < notes.size(); ++i)
            if (i + 1 == notes.size() || notes[i + 1].start - notes[i].end >= 0.2)
                tails.push_back ({ notes[i].end, notes[i].end + 0.2 });
        for (double rt60 : { 0.0, 0.3, 0.6, 1.2 })
        {
            // 0: the dry song, for the decays of the voice itself.
            const auto room = rt60 > 0.0 ? zorvatest::inRoom (clean, rate, rt60) : clean;
            // A copy, since the room signal is still needed for the level before the clean-up.
            auto x = room;
            vocalcleanup::Settings settings;
            settings.dereverb = 100.0f;
            const auto stats = cleanTimed (x, settings);
            // No margin here: the beginning of the tail, right after the note, is where the room
            // is loudest and belongs in the figure.
            const double tailIn = levelDb (room, rate, tails, 0.0), tailOut = levelDb (x, rate, tails, 0.0);
            const double noteIn = levelDb (room, rate, notes, 0.05), noteOut = levelDb (x, rate, notes, 0.05);
            std::printf ("  %-16s %6.1f %7.2f %9.1f %9.1f %9.1f %9.2f\n", name.toRawUTF8(), rt60, (double) stats.rt60, tailIn,
                         tailOut, tailIn - tailOut, noteOut - noteIn);
            std::fflush (stdout);
            // The pictures come from the first song in the room of 0.6 s, and both are drawn
            // before the flag is set.
            if (! pictured && rt60 == 0.6)
            {
                picture (room, rate, temp.folder, "cleanup-room-before", name + ", room RT60 0.6 s");
                picture (x, rate, temp.folder, "cleanup-room-after", name + ", room RT60 0.6 s, dereverb 100");
                pictured = true;
            }
        }
    }
    result.note = "noise: 'added' is the added noise's RMS level, 'noiseDb' what the clean-up measured; 'note d' is the "
                  "level change inside the notes against the noisy input, 'vs clean' against the song without noise. "
                  "room: 'rt60' is the estimate for the made room; 'note d' the level change inside the notes.";
    return result;
}
} // namespace cleanupbench

ZORVA_BENCH ("Render/vocal clean-up 5 min, all stages", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "all"); });
ZORVA_BENCH ("Render/vocal clean-up 5 min, clicks alone", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "clicks"); });
ZORVA_BENCH ("Render/vocal clean-up 5 min, plosives alone", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "plosives"); });
ZORVA_BENCH ("Render/vocal clean-up 5 min, denoise alone", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "denoise"); });
ZORVA_BENCH ("Render/vocal clean-up 5 min, dereverb alone", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "dereverb"); });
ZORVA_BENCH ("Render/vocal clean-up 5 min, breaths alone", (std::vector<double> { 44100.0, 48000.0 }),
             [] (double rate) { return cleanupbench::runProcess (rate, "breaths"); });
ZORVA_BENCH ("Render/vocal clean-up quality, bench songs", { 48000.0 }, cleanupbench::quality);

// ---------------------------------------------------------------------------------------
// The clean-up cache of a take: cleanedDry on a warm cache of a 5-minute dry voice (what
// the pro render pays when the clean-up settings did not change: the key, both WAV
// headers and the cached voice read whole), and cachedStats, which the voice panel calls
// on the message thread (the key and "clean.json" only). The clean-up itself runs once,
// before the timing.
#include "takes/render/VocalCleanup.h"

namespace cleanupcachebench
{
// The constructor makes the directory, because createTempFile only names an unused path. The
// destructor removes it with the voice and the cache inside.
struct Scratch
{
    juce::File folder = juce::File::createTempFile ("zorva-bench-cleanupcache");
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

// One set of settings for both cases below. Every stage but the breaths is on, so the call that
// fills the cache has real work to do.
vocalcleanup::Settings benchSettings()
{
    vocalcleanup::Settings s;
    s.dereverb = 50.0f;
    s.denoise = 50.0f;
    s.plosives = true;
    s.clicks = true;
    return s;
}

// Milliseconds of the fastest of `runs` timings of `calls` calls, per call.
double bestMsPerCall (int runs, int calls, const std::function<void()>& fn)
{
    // Each run times many calls together and divides, since a single call may be too short for the
    // clock. The best run is kept, the one least disturbed by other programs.
    double best = 1.0e30;
    for (int r = 0; r < runs; ++r)
        best = std::min (best, bench::timeSeconds ([&] { for (int i = 0; i < calls; ++i) fn(); }) / calls * 1000.0);
    return best;
}

// The first call cleans and stores the result, the next five should only read it. The callback's
// counter tells whether that is what happened, because the result looks the same either way.
bench::Result warmCache (double rate)
{
    constexpr double seconds = 300.0;
    Scratch scratch;
    const auto take = scratch.folder.getChildFile ("take");
    writeSungVoice (take.getChildFile ("Vocal (dry).wav"), rate, seconds);
    const auto settings = benchSettings();

    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    vocalcleanup::Stats stats;
    juce::String error;
    // The clean-up asks its cancel callback between stages; a warm cache never asks it.
    int asked = 0;
    // Always answers that the work should go on. Its only purpose is the count.
    const auto counting = [&asked] { ++asked; return false; };
    const double renderSeconds = bench::timeSeconds ([&] { vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, counting); });
    // Kept because a count of 0 on the warm calls proves something only if the callback was asked
    // during the first one. The printed warning checks both.
    const int askedWhenRendering = asked;
    asked = 0;

    constexpr int calls = 5;
    bool ok = true;
    bench::Result r;
    r.audioSeconds = seconds * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        // The call stands on the left of the logical and, so it runs in every pass. The other way
        // round the first failure would stop the remaining calls and make the figure look fast.
        for (int i = 0; i < calls; ++i)
            ok = vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, counting) && ok;
    });
    char line[320];
    // The voice's size is given as its samples times 4 bytes, the memory that a warm call has to
    // fill.
    std::snprintf (line, sizeof line, "cleanedDry warm: %.1f ms a call (the first call, which cleaned and cached: %.0f ms); "
                                      "voice %.0f MB%s%s",
                   r.wallSeconds / calls * 1000.0, renderSeconds * 1000.0, (double) out.getNumSamples() * 4.0 / 1.0e6,
                   asked > 0 && askedWhenRendering > 0 ? "; CLEANED AGAIN: the cache was not used" : "",
                   ok ? "" : (" ; error: " + error).toRawUTF8());
    r.note = line;
    return r;
}

// Looks at both answers the panel can get: settings that match the cache and settings that don't.
// Since it would run on the message thread, both have to be short.
bench::Result statsOnMessageThread (double rate)
{
    Scratch scratch;
    const auto take = scratch.folder.getChildFile ("take");
    writeSungVoice (take.getChildFile ("Vocal (dry).wav"), rate, 300.0);
    const auto settings = benchSettings();
    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    vocalcleanup::Stats stats;
    juce::String error;
    // Fills the cache once, outside the timing. Without it the first case below would not find
    // anything.
    vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, {});

    bool hit = true, missOk = true;
    // Stays true only if every one of the 1000 calls finds the stats. The call comes first in the
    // expression, so it is never skipped.
    const double warmMs = bestMsPerCall (5, 200, [&] { hit = vocalcleanup::cachedStats (take, settings, stats) && hit; });
    // The denoise strength of 60 instead of 50 is the only difference, so a miss shows that this
    // value is part of what the cache is compared by.
    auto other = settings;
    other.denoise = 60.0f;
    const double missMs = bestMsPerCall (5, 200, [&] { missOk = ! vocalcleanup::cachedStats (take, other, stats) && missOk; });
    // No times are set in the result, so the figures appear only in the note.
    bench::Result r;
    char line[256];
    std::snprintf (line, sizeof line, "cachedStats: %.3f ms a call when the cache matches, %.3f ms when it does not%s",
                   warmMs, missMs, hit && missOk ? "" : "; WRONG ANSWER");
    r.note = line;
    return r;
}
} // namespace cleanupcachebench

ZORVA_BENCH ("Render/cleanup cache warm 5 min", { 48000.0 }, cleanupcachebench::warmCache);
ZORVA_BENCH ("Render/cleanup cachedStats", { 48000.0 }, cleanupcachebench::statsOnMessageThread);

#include "takes/render/CleanupStages.h"

// ---------------------------------------------------------------------------------------
// Vocal clean-up repairs: quality on the bench songs (BenchSongs.h) with known additions,
// at 48 kHz.
//   clicks:    one- and three-sample impulses at known places: found (the repaired samples
//              cover the impulse), missed, false (repaired stretches with no impulse, and
//              clicks counted on the song as sung), repair error against the clean song;
//   plosives:  60 Hz decaying bursts under the phrase starts: treated against added, and
//              how far the band below 150 Hz came down under them;
//   breaths:   0.3 s bands of noise (500-4000 Hz) in the gaps between phrases, and 0.15 s
//              6 kHz "s" bursts in other gaps: breaths lowered against inserted, "s" left
//              alone. The test signal is analysed (pitchanalysis::analyse) and its noise
//              floor measured (vocalcleanup::measureNoise), as the clean-up does.
namespace repairsbench
{
constexpr double twoPi = 6.283185307179586;

// The sum of squares over a half-open range. The end is cut to the length of the signal, and a
// start beyond it gives 0.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        s += (double) x[i] * x[i];
    return s;
}

// A ratio of powers or energies in decibels, with a floor that keeps 0 from giving minus infinity.
double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

// The sung phrases: runs of notes with gaps under 150 ms between them.
struct Phrase
{
    // In seconds, counted from the beginning of the song. The breath test adds its own lead to
    // them.
    double start, end;
};

// Takes the phrases from an analysis of the clean song, not from the song sheet, so they follow
// what was really sung.
std::vector<Phrase> phrasesOf (const std::vector<float>& voice, double rate)
{
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    std::vector<Phrase> phrases;
    for (const auto& note : analysis.notes)
    {
        // Notes ending at 1.00 s and starting at 1.10 s are one phrase; a start at 1.20 s begins a
        // new one. Only the end is moved, so a phrase keeps the start of its first note.
        if (! phrases.empty() && note.start - phrases.back().end < 0.15)
            phrases.back().end = note.end;
        else
            phrases.push_back ({ note.start, note.end });
    }
    return phrases;
}

// Runs of changed samples, joined when closer than `join` samples.
std::vector<std::pair<size_t, size_t>> changedRuns (const std::vector<float>& a, const std::vector<float>& b, size_t join)
{
    // Finds where a repair stage touched the signal by comparing input and output exactly. The
    // ranges are half-open. Both vectors must have the same length, since the first one's length
    // drives the loop.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            // With a join of 20, changes at samples 100 and 115 make one run: the first ends at
            // 101 and the distance is 14. This matters because a repaired stretch may hold samples
            // that happen to keep their value.
            if (! runs.empty() && i - runs.back().second <= join)
                runs.back().second = i + 1;
            else
                runs.push_back ({ i, i + 1 });
        }
    return runs;
}

// Adds 40 impulses of known shape, repairs a copy and checks three things: whether each was found,
// whether anything else was changed, and how close the result is to the clean song.
void clicks (const char* songName, const std::vector<float>& clean, double rate, bench::Result& result)
{
    // Without additions: every repair is a false one.
    auto asSung = clean;
    // The number of clicks the stage sees in a song that has none added. It is printed in both
    // rows of the song.
    const int onClean = vocalcleanup::declick (asSung.data(), (int) asSung.size(), rate);

    for (const int width : { 1, 3 })
    {
        constexpr int added = 40;
        // The three samples change sign, so the wide impulse is not just a longer version of the
        // short one. For one sample the height is used as it is.
        const double shape[3] = { 1.0, 0.7, -0.4 };
        auto input = clean;
        std::vector<size_t> places;
        double impulseEnergy = 0.0;
        for (int k = 0; k < added; ++k)
        {
            // Spread evenly between 5 and 95 % of the song: the first lies at 6.1 % of the length,
            // the next ones 2.25 % further each. The distance from both ends lets the comparison
            // below read 10 samples on either side.
            const auto at = (size_t) ((0.05 + 0.9 * (k + 0.5) / added) * (double) clean.size());
            // The clicks alternate between +0.25 and -0.15, so both directions and two sizes are
            // tested in one pass.
            const double height = (k % 2 == 0 ? 0.25 : -0.15);
            for (int j = 0; j < width; ++j)
            {
                const double v = width == 1 ? height : height * shape[j];
                input[at + (size_t) j] += (float) v;
                // The total energy of what was added. The error left after the repair is given
                // relative to it.
                impulseEnergy += v * v;
            }
            places.push_back (at);
        }
        auto output = input;
        double wall = bench::timeSeconds ([&] { vocalcleanup::declick (output.data(), (int) output.size(), rate); });
        result.wallSeconds += wall;
        result.audioSeconds += (double) clean.size() / rate;

        const auto runs = changedRuns (input, output, 20);
        int found = 0, falseRuns = 0;
        double errorEnergy = 0.0;
        std::vector<bool> hit (places.size(), false);
        // An impulse counts as found only if one changed run covers all its samples. A run that
        // covers none is a false repair, while one that covers several marks each of them.
        for (const auto& [from, to] : runs)
        {
            bool any = false;
            for (size_t k = 0; k < places.size(); ++k)
                if (places[k] >= from && places[k] + (size_t) width <= to)
                    hit[k] = any = true;
            falseRuns += any ? 0 : 1;
        }
        std::vector<double> each;
        for (size_t k = 0; k < places.size(); ++k)
        {
            found += hit[k] ? 1 : 0;
            double e = 0.0, impulse = 0.0;
            // The window reaches 10 samples beyond the impulse on both sides, so damage the repair
            // did to its surroundings is part of the error.
            for (size_t i = places[k] - 10; i < places[k] + (size_t) width + 10; ++i)
            {
                e += ((double) output[i] - clean[i]) * ((double) output[i] - clean[i]);
                impulse += ((double) input[i] - clean[i]) * ((double) input[i] - clean[i]);
            }
            errorEnergy += e;
            // 0 dB means the result is as far from the clean song as the click itself was, -20 dB
            // that a hundredth of the energy is left.
            each.push_back (db (e / impulse));
        }
        // The list is sorted for the median in the print below. Each click's own ratio shows the
        // usual case, where the sum over all can be ruled by a few bad ones.
        std::sort (each.begin(), each.end());
        std::printf ("  %-16s clicks %d-sample  %5d %6d %7d %7d %10d %12.1f   (median of the clicks %.1f dB)\n", songName, width,
                     added, found, added - found, falseRuns, onClean, db (errorEnergy / impulseEnergy), each[each.size() / 2]);
    }
}

// Adds a low thump at the start of each phrase, where a singer's plosive would be, and measures
// how much of the low band under it was removed.
void plosives (const char* songName, const std::vector<float>& clean, const std::vector<Phrase>& phrases, double rate,
               bench::Result& result)
{
    auto asSung = clean;
    const int onClean = vocalcleanup::deplosive (asSung.data(), (int) asSung.size(), rate);

    auto input = clean;
    std::vector<size_t> starts;
    for (const auto& p : phrases)
    {
        // 10 ms before the phrase, so the thump leads into the first note. The time is held at 0
        // for a phrase at the very beginning.
        const auto at = (size_t) (std::max (0.0, p.start - 0.01) * rate);
        // Skips phrases too near to either end. The thump lasts 0.12 s, so 0.3 s behind the start
        // leaves room for it and for what follows.
        if (at < (size_t) (0.1 * rate) || at + (size_t) (0.3 * rate) >= input.size())
            continue;
        // After 0.12 s the level has fallen by a factor of about 120, from 0.3 to 0.0025, so
        // cutting it there makes no click.
        for (size_t k = 0; k < (size_t) (0.12 * rate); ++k)
        {
            const double t = (double) k / rate;
            input[at + k] += (float) (0.3 * std::exp (-t / 0.025) * std::sin (twoPi * 60.0 * t));
        }
        starts.push_back (at);
    }
    auto output = input;
    int count = 0;
    result.wallSeconds += bench::timeSeconds ([&] { count = vocalcleanup::deplosive (output.data(), (int) output.size(), rate); });
    result.audioSeconds += (double) clean.size() / rate;

    // Both signals are filtered in the same way, so the ratio of their energies compares only what
    // lies below 150 Hz. The voice's own sound in that band is part of it.
    const auto lowIn = zorvatest::lowBand150 (input, rate), lowOut = zorvatest::lowBand150 (output, rate);
    int treated = 0;
    double dropSum = 0.0;
    for (const auto at : starts)
    {
        // Only the first 60 ms are compared, where the thump is strongest. Later the voice would
        // make up more of the band.
        const auto to = at + (size_t) (0.06 * rate);
        const double drop = db (energy (lowIn, at, to) / energy (lowOut, at, to));
        treated += drop >= 6.0 ? 1 : 0;
        dropSum += drop;
    }
    // Repairs beyond the treated thumps are listed as false ones, never below 0. The next column
    // is the count on the song as sung, so repairs it also gets without any thumps can be told
    // apart.
    std::printf ("  %-16s plosives          %5zu %6d %7zu %7d %10d %12.1f   (band drop, dB)\n", songName, starts.size(), treated,
                 starts.size() - (size_t) treated, std::max (0, count - treated), onClean,
                 starts.empty() ? 0.0 : dropSum / (double) starts.size());
}

// Runs twice over the same song: with breaths that should be lowered and with sharp s sounds that
// should not. The second run guards against a stage that simply lowers everything between phrases.
void breaths (const char* songName, const std::vector<float>& song, const std::vector<Phrase>& phrases, double rate,
              bench::Result& result)
{
    // The voice's level over its phrases.
    double voicePower = 0.0;
    // The number of samples the phrases cover. The level is taken over these alone, since rests
    // would pull it down and with it the level of the inserted sounds.
    size_t voiced = 0;
    for (const auto& p : phrases)
    {
        voicePower += energy (song, (size_t) (p.start * rate), (size_t) (p.end * rate));
        voiced += (size_t) ((p.end - p.start) * rate);
    }
    const double voiceRms = std::sqrt (voicePower / (double) std::max<size_t> (1, voiced));

    // A take: 2 s before the song and 1 s after it, and a microphone floor 75 dB under full
    // scale throughout (the noise stage's floor comes from the quietest blocks).
    const double lead = 2.0;
    // The lead has no voice in it at all. Once the floor is added it gives the noise measurement
    // two seconds of pure floor to find.
    std::vector<float> take ((size_t) (lead * rate), 0.0f);
    take.insert (take.end(), song.begin(), song.end());
    take.resize (take.size() + (size_t) rate, 0.0f);

    for (const bool breath : { true, false })
    {
        auto input = take;
        // Each of the two runs has its own fixed seed, so both are repeatable and their sounds
        // differ.
        std::minstd_rand random (breath ? 99 : 98);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        // An RMS of -75 dB is 0.000178. Uniform noise has an RMS of its bound divided by the
        // square root of 3, so the bound is about 0.00031.
        const double floorAmplitude = std::pow (10.0, -75.0 / 20.0) * std::sqrt (3.0);
        for (auto& v : input)
            v += (float) (floorAmplitude * unit (random));

        // In every gap of 0.44 s or more: a 0.3 s band of noise at 500-4000 Hz, 24 dB under
        // the voice (a breath), or a 0.15 s band at 5.5-6.5 kHz, 20 dB under it (an "s"):
        // 60 sines with random phases, faded in and out over 20 ms.
        std::vector<std::pair<size_t, size_t>> inserts;
        for (size_t k = 0; k + 1 < phrases.size(); ++k)
        {
            // The silence between two phrases. A gap of 0.44 s leaves at least 0.07 s free on each
            // side of a breath, so the insert never touches the voice.
            const double gap = phrases[k + 1].start - phrases[k].end;
            if (gap < 0.44)
                continue;
            const double length = breath ? 0.3 : 0.15;
            // Centred in the gap. The lead is added because the phrases are timed in the song,
            // while the insert goes into the longer take.
            const auto from = (size_t) ((lead + phrases[k].end + 0.5 * (gap - length)) * rate), count = (size_t) (length * rate);
            std::vector<double> hz, phase;
            for (int j = 0; j < 60; ++j)
            {
                // The generator gives values from -1 to 1, which are mapped to 0 to 1 and then to
                // the band. Each insert gets its own 60 frequencies, so no two sound alike.
                hz.push_back (breath ? 500.0 + 3500.0 * 0.5 * (unit (random) + 1.0) : 5500.0 + 1000.0 * 0.5 * (unit (random) + 1.0));
                phase.push_back (twoPi * unit (random));
            }
            // 60 sines of amplitude A with unrelated phases have an RMS of A times the square root
            // of 30. The last factor takes that out, which leaves 0.063 (-24 dB) or 0.1 (-20 dB)
            // of the voice's level.
            const double amplitude = voiceRms * (breath ? 0.063 : 0.1) * std::sqrt (2.0 / 60.0);
            const auto fade = (size_t) (0.02 * rate);
            for (size_t i = 0; i < count; ++i)
            {
                double v = 0.0;
                for (size_t j = 0; j < hz.size(); ++j)
                    v += std::sin (twoPi * hz[j] * (double) i / rate + phase[j]);
                // The smallest of the three values: it rises from 0 over the first 20 ms, stays at
                // 1, and falls again over the last 20 ms.
                const double edge = std::min ({ 1.0, (double) i / (double) fade, (double) (count - i) / (double) fade });
                input[from + i] += (float) (amplitude * edge * v);
            }
            inserts.push_back ({ from, from + count });
        }

        // The notes and the noise floor are measured on the finished take with the inserts in it.
        // Measuring the clean song instead would give the stage knowledge it does not have in use.
        const auto analysis = pitchanalysis::analyse (input.data(), (int) input.size(), rate, {});
        const float noiseDb = vocalcleanup::measureNoise (input.data(), (int) input.size(), rate);
        auto output = input;
        int count = 0;
        result.wallSeconds += bench::timeSeconds ([&]
        {
            count = vocalcleanup::lowerBreaths (output.data(), (int) output.size(), rate, analysis, -20.0f, noiseDb);
        });
        result.audioSeconds += (double) input.size() / rate;

        int lowered = 0;
        double dropSum = 0.0;
        for (const auto& [from, to] : inserts)
        {
            // Only the middle half counts, because the fades of the insert and of the stage's own
            // gain would blur the result at the edges.
            const auto middleFrom = from + (to - from) / 4, middleTo = to - (to - from) / 4;
            const double drop = db (energy (input, middleFrom, middleTo) / energy (output, middleFrom, middleTo));
            // A drop of 3 dB or more counts as lowered in both runs. For a breath that is a
            // success, for an s sound a mistake, which is why the two prints below use the number
            // in opposite ways.
            lowered += drop >= 3.0 ? 1 : 0;
            dropSum += drop;
        }
        const int added = (int) inserts.size();
        if (breath)
            std::printf ("  %-16s breaths           %5d %6d %7d %7d %10s %12.1f   (mean drop in the middle, dB; floor %.1f dB)\n",
                         songName, added, lowered, added - lowered, std::max (0, count - lowered), "-",
                         added > 0 ? dropSum / added : 0.0, noiseDb);
        else
            std::printf ("  %-16s \"s\" bursts        %5d %6d %7d %7d %10s %12.1f   (found = left alone; false = other breaths lowered)\n",
                         songName, added, added - lowered, lowered, std::max (0, count - lowered), "-",
                         added > 0 ? dropSum / added : 0.0);
    }
}

// Sings each song once and passes the same clean version and phrases to the three tests. Each
// works on its own copy, so their order has no influence.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("clean-up repairs quality", temp.folder))
        return {};
    bench::Result result;
    std::printf ("  %-16s %-17s %5s %6s %7s %7s %10s %12s\n", "song", "addition", "added", "found", "missed", "false",
                 "on clean", "error dB");
    for (const auto& [fileName, key] : songList)
    {
        juce::ignoreUnused (key);
        Song song;
        double fileRate = 0.0;
        const auto clean = singAtRate (fileName, temp.folder, rate, song, fileRate);
        if (clean.empty() || fileRate != rate)
            continue;
        const auto name = juce::String (fileName).upToLastOccurrenceOf (".", false, false);
        const auto phrases = phrasesOf (clean, rate);
        clicks (name.toRawUTF8(), clean, rate, result);
        plosives (name.toRawUTF8(), clean, phrases, rate, result);
        breaths (name.toRawUTF8(), clean, phrases, rate, result);
        std::fflush (stdout);
    }
    result.note = "clicks: 40 impulses each (one sample, or three of 1, 0.7, -0.4 times 0.25 / -0.15); found = a repaired stretch "
                  "covers the impulse, false = a repaired stretch without one; on clean = clicks counted on the song as sung; "
                  "error dB = energy of (repaired - clean) within 10 samples of the impulses, relative to the impulses' energy, over all 40 (and the median of each click's own). plosives: 60 Hz "
                  "bursts of 0.3 decaying by e every 25 ms under the phrase starts, found = the band below 150 Hz came down by "
                  "6 dB or more over its first 60 ms, last column the mean drop. breaths: lowered at -20 dB, "
                  "inserted 24 dB under the voice's level (found = the middle came down by 3 dB or more); \"s\" bursts 20 dB "
                  "under it; the take has 2 s before the song, 1 s after it and white noise at -75 dBFS throughout.";
    return result;
}
} // namespace repairsbench

ZORVA_BENCH ("Render/clean-up repairs quality, bench songs", std::vector<double> { 48000.0 }, repairsbench::quality);

// ---------------------------------------------------------------------------------------
// Voice extras: the post stage per 480-sample block with the doubler, the exciter and a
// reverb and echo send all on; the harmony voice of a 60 s festival-sung take; and the
// harmony's interval found again: third above and octave below of each bench song,
// analysed with pitchanalysis::analyse, each harmony note's centre against the pitch it
// was meant to have (the harmony target of the sung note it lies in).
#include "takes/render/VoiceExtras.h"

namespace voiceextrasbench
{
// Measures the stage in blocks as the player would call it. 60 s at 48 kHz are 6000 blocks of 480
// samples, and each must take less than the 10 ms it lasts.
bench::Result runPost (double rate)
{
    constexpr double seconds = 60.0;
    constexpr int block = 480;
    const auto voice = bench::sungVoice (rate, seconds, 3);
    voiceextras::Settings settings;
    settings.doubler = 50.0f;
    settings.exciter = 40.0f;
    const auto n = (long long) voice.size();
    voiceextras::Post post;
    // One send over the whole voice: from sample 0 to the end, with 0.5 for the reverb and 0.3 for
    // the echo. The last argument says that processing starts at sample 0.
    post.prepare (rate, settings, { { 0, n, 0.5f, 0.3f } }, 0);
    // Both channels start as the same voice and are changed in place, so whatever differs between
    // them afterwards was made by the stage.
    std::vector<float> left = voice, right = voice;
    auto result = bench::runBlocks ((size_t) n, rate, block, [&] (size_t start, int count, size_t)
    {
        post.process (left.data() + start, right.data() + start, count, (long long) start);
    });
    // Rounded up, because a last block that is not full costs a call too.
    const double blocks = std::ceil ((double) n / block);
    char note[200];
    std::snprintf (note, sizeof note, "post stage, doubler 50 %%, exciter 40 %%, a reverb 50 %% and echo 30 %% send over "
                   "the whole 60 s: %.0f ns per %d-sample block (a block lasts %.0f ns)",
                   result.wallSeconds / blocks * 1.0e9, block, block / rate * 1.0e9);
    result.note = note;
    return result;
}

// A bench song sung by festival at the rate, repeated to `seconds`; empty when it cannot
// be sung here.
std::vector<float> sungTake (const juce::File& folder, double rate, double seconds, benchsongs::Song& song, int& key)
{
    using namespace benchsongs;
    // Always the first song of the list. Its key goes back to the caller, which needs it for the
    // harmony's grid.
    const auto& [fileName, songKey] = songList[0];
    key = songKey;
    double fileRate = 0.0;
    const auto once = singAtRate (fileName, folder, rate, song, fileRate);
    if (once.empty() || fileRate != rate)
        return {};
    // Whole copies are added until there is enough and the rest is cut off, so the last repetition
    // may end in the middle of a note.
    std::vector<float> take;
    while ((double) take.size() < seconds * rate)
        take.insert (take.end(), once.begin(), once.end());
    take.resize ((size_t) (seconds * rate));
    return take;
}

// Renders two kinds of harmony over the same voice and analysis. Only the third above goes into
// the case's speed; the octave below, the more expensive one, is given in the text.
bench::Result runHarmony (double rate, int workers)
{
    const benchsongs::TempFolder temp;
    if (! benchsongs::canSing ("harmony voice 60 s", temp.folder))
        return {};
    benchsongs::Song song;
    int key = 0;
    const auto voice = sungTake (temp.folder, rate, 60.0, song, key);
    if (voice.empty())
        return {};
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    const notemodel::Grid grid { benchsongs::majorKeyMask (key), 0.0f };
    std::vector<float> harmony (voice.size(), 0.0f);
    // Holds for both renders and is set back to the machine's own count afterwards, since it would
    // otherwise apply to every later case in this process.
    renderworkers::setCountOverride (workers);
    bench::Result result;
    result.audioSeconds = 60.0;
    double octaveWall = 0.0;
    result.wallSeconds = bench::timeSeconds ([&]
    {
        voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, analysis, TakeEdit(), grid,
                                         0, {});
    });
    octaveWall = bench::timeSeconds ([&]
    {
        voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, analysis, TakeEdit(), grid,
                                         3, {});
    });
    renderworkers::setCountOverride (0);
    char note[200];
    std::snprintf (note, sizeof note, "third above, %d worker%s, %zu notes: %.0f ms; octave below (two passes with an "
                   "analysis between): %.0f ms, %.1fx real time",
                   workers, workers == 1 ? "" : "s", analysis.notes.size(), result.wallSeconds * 1000.0,
                   octaveWall * 1000.0, 60.0 / octaveWall);
    result.note = note;
    return result;
}

// Renders each harmony, analyses it as if it were a voice of its own and compares every note with
// the pitch it was meant to have. The errors therefore include those of the second analysis.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("harmony interval", temp.folder))
        return {};
    const struct
    {
        // The number is the kind that the render and the target function take. The same one must
        // go to both, or the harmony would be measured against another interval.
        const char* name;
        int kind;
    } kinds[] = { { "third above", 0 }, { "octave below", 3 } };
    bench::Result result;
    std::printf ("  %-18s %-13s %6s %6s %11s %11s %13s\n", "song", "harmony", "sung", "found", "median ct", "90% ct",
                 ">=150ms med");
    for (const auto& [fileName, key] : songList)
    {
        Song song;
        double fileRate = 0.0;
        const auto voice = singAtRate (fileName, temp.folder, rate, song, fileRate);
        if (voice.empty() || fileRate != rate)
            continue;
        const notemodel::Grid grid { majorKeyMask (key), 0.0f };
        const auto sung = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
        const TakeEdit edit;
        const auto notes = notemodel::notesFor (sung, edit);
        for (const auto& k : kinds)
        {
            std::vector<float> harmony (voice.size(), 0.0f);
            bool rendered = false;
            result.wallSeconds += bench::timeSeconds ([&]
            {
                rendered = voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, sung,
                                                            edit, grid, k.kind, {});
            });
            result.audioSeconds += (double) voice.size() / rate;
            if (! rendered)
            {
                std::printf ("  %s %s: the render failed\n", fileName, k.name);
                continue;
            }
            const auto found = pitchanalysis::analyse (harmony.data(), (int) harmony.size(), rate, {});
            std::vector<double> errors, longErrors;
            for (const auto& h : found.notes)
            {
                // The middle of the harmony note decides which sung note it belongs to. Its edges
                // may lie a little outside the sung ones.
                const double middle = (h.start + h.end) / 2.0;
                // The first sung note that contains this moment, its consonant included. Harmony
                // notes that lie in no sung note are left out of the errors.
                const auto o = std::find_if (notes.begin(), notes.end(), [middle] (const pitchanalysis::Note& s)
                                             { return middle >= s.start - s.leadIn && middle <= s.end; });
                if (o == notes.end())
                    continue;
                // The target is worked out from the sung note by the same function the render code
                // offers for it, so this checks the sound against the plan and not the choice of
                // the interval.
                const double wanted = voiceextras::harmonyTarget (*o, edit, grid, k.kind) + grid.tuningOffset;
                const double cents = std::abs ((double) h.centerMidi - wanted) * 100.0;
                errors.push_back (cents);
                if (h.end - h.start >= 0.15)
                    longErrors.push_back (cents);
            }
            std::printf ("  %-18s %-13s %6zu %6zu %11.1f %11.1f %13.1f\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), k.name,
                         notes.size(), errors.size(), percentile (errors, 0.5), percentile (errors, 0.9),
                         percentile (longErrors, 0.5));
        }
        std::fflush (stdout);
    }
    result.note = "harmony interval re-analysed: |analysed harmony note centre - the harmony target of the sung note it "
                  "lies in| in cents, median and 90th percentile over every harmony note found, and the median over "
                  "notes of at least 150 ms; sung = notes of the song as analysed, found = harmony notes matched to one.";
    return result;
}
} // namespace voiceextrasbench

ZORVA_BENCH ("Render/voice extras post stage per block", std::vector<double> { 48000.0 }, voiceextrasbench::runPost);
ZORVA_BENCH ("Render/voice extras harmony 60 s, 1 worker", std::vector<double> { 48000.0 },
             [] (double rate) { return voiceextrasbench::runHarmony (rate, 1); });
ZORVA_BENCH ("Render/voice extras harmony 60 s, all workers", std::vector<double> { 48000.0 },
             [] (double rate) { return voiceextrasbench::runHarmony (rate, tunerbench::allWorkers()); });
ZORVA_BENCH ("Render/voice extras harmony interval quality, bench songs", std::vector<double> { 48000.0 },
             voiceextrasbench::quality);

// The pro render's voice: renderVoice of a 5-minute festival-sung take at 48 kHz (the bench
// songs sung by festival, resampled by sox, one after the other with a second of rest
// between them until 5 minutes are filled) with every kind of edit: five notes moved in
// pitch, one note moved in time, harshness 60, doubler, exciter, the harmony a third above
// and a region send to the reverb and echo. Once on one worker and once on all of the
// machine's; each stage also timed alone on one worker. The quality figure is the largest
// difference between the all-cores render and the one-worker render (at most 1e-4 when
// the stretches were kept; 0 when they ran as one).
#include "takes/render/Harshness.h"
#include "takes/render/ProRender.h"
#include "takes/render/ProRenderParts.h"
#include "takes/render/TimeStretch.h"
#include "takes/render/VoiceExtras.h"

namespace prochainbench
{
// Everything one call of renderVoice needs, made once, so that all renders below get exactly the
// same input.
struct Take
{
    std::vector<float> voice;
    pitchanalysis::Result analysis;
    TakeEdit edit;
    prorender::Settings settings;
};

// Fills the take and returns false when a song can't be sung at the rate or too few notes are
// found. Unlike other cases it gives up on the first failing song instead of leaving it out.
bool makeTake (double rate, const juce::File& folder, Take& take)
{
    using namespace benchsongs;
    std::vector<float> songs;
    for (const auto& [fileName, key] : songList)
    {
        juce::ignoreUnused (key);
        Song song;
        double fileRate = 0.0;
        const auto sung = singAtRate (fileName, folder, rate, song, fileRate);
        if (sung.empty() || fileRate != rate)
            return false;
        songs.insert (songs.end(), sung.begin(), sung.end());
        // A second of silence after each song. It is part of what is repeated, so it also stands
        // between the end of one round and the start of the next.
        songs.resize (songs.size() + (size_t) rate, 0.0f);
    }
    const auto total = (size_t) (300.0 * rate);
    take.voice.clear();
    // Each pass adds a whole round or, at the end, only what is missing, so the voice gets exactly
    // 300 s.
    while (take.voice.size() < total)
        take.voice.insert (take.voice.end(), songs.begin(), songs.begin() + (long) std::min (songs.size(), total - take.voice.size()));
    take.analysis = pitchanalysis::analyse (take.voice.data(), (int) take.voice.size(), rate, {});
    const auto& notes = take.analysis.notes;
    // The edits below pick notes by their place in the list. With ten or more, the five indices
    // are all different and inside it.
    if (notes.size() < 10)
        return false;

    for (int k = 1; k <= 5; ++k)
    {
        TakeEdit::NoteEdit e;
        // Spread over the take: with 60 notes these are the indices 10, 20, 30, 40 and 50. In the
        // same case the note moved in time below has index 21.
        e.id = notes[notes.size() * (size_t) k / 6].id;
        e.pitchShiftCents = k % 2 == 0 ? 100.0f : -70.0f;
        take.edit.setNoteEdit (e);
    }
    TakeEdit::NoteTime t;
    // One more than a third, so that it is not the note that already has a pitch edit at that
    // place.
    t.id = notes[notes.size() / 3 + 1].id;
    t.shiftMs = 60.0f;
    take.edit.setNoteTime (t);
    TakeEdit::Region r;
    // Thirty seconds in the middle of the take, so the sends have to fade in and out within the
    // render.
    r.start = 120.0;
    r.end = 150.0;
    r.reverbSend = 0.5f;
    r.echoSend = 0.3f;
    take.edit.setRegion (r);

    juce::DynamicObject::Ptr chain (new juce::DynamicObject());
    for (const auto& [id, value] : { std::pair<const char*, double> { "HARSH_REDUCE", 60 }, { "X_DOUBLER", 40 },
                                     { "X_EXCITER", 30 }, { "X_HARMONY", 1 }, { "X_HARMONY_MIX", 50 },
                                     { "SCALE", 0 }, { "KEY", 0 }, { "REVERB_MODE", 1 }, { "REVERB_MIX", 30 } })
        chain->setProperty (id, value);
    // The var shares ownership of the object, so the settings stay alive after the local pointer
    // is gone.
    take.edit.chain = juce::var (chain.get());
    // Has to come last: the settings are worked out from the finished edit, including the chain
    // set just above.
    take.settings = prorender::settingsFor (folder, take.edit);
    return true;
}

struct Output
{
    std::vector<float> left, right;
};

// One complete render with a given number of workers. The buffers are filled with zeros before the
// clock starts, so the first use of their memory is not counted. A failed render returns -1
// instead of a time.
double renderAll (double rate, const Take& take, int workers, Output& out)
{
    renderworkers::setCountOverride (workers);
    out.left.assign (take.voice.size(), 0.0f);
    out.right.assign (take.voice.size(), 0.0f);
    bool ok = false;
    const double wall = bench::timeSeconds ([&]
    {
        ok = prorender::renderVoice (take.voice.data(), (int) take.voice.size(), rate, take.analysis, take.edit,
                                     take.settings, out.left.data(), out.right.data(), {}, {}, workers);
    });
    // Back to the machine's own count, so that the next render or case does not inherit this
    // one's.
    renderworkers::setCountOverride (0);
    return ok ? wall : -1.0;
}

// Renders the same take on one worker and on all, compares the two, then runs the stages one by
// one. The stages are called in the order of the real render and each works on what the one before
// it left, so they can't be reordered.
bench::Result run (double rate)
{
    const benchsongs::TempFolder temp;
    if (! benchsongs::canSing ("pro render voice", temp.folder))
        return {};
    Take take;
    if (! makeTake (rate, temp.folder, take))
    {
        std::printf ("  festival or sox failed, or too few notes\n");
        return {};
    }
    const int n = (int) take.voice.size();
    const double seconds = n / rate;
    renderworkers::setCountOverride (0);
    const int all = renderworkers::count();

    Output serial, parallel;
    // The render on one worker comes first and is the reference for the other. It also gives the
    // case's speed.
    const double serialWall = renderAll (rate, take, 1, serial);
    const double parallelWall = renderAll (rate, take, all, parallel);
    float largest = 0.0f;
    // The largest difference of any sample in either channel. A maximum is used because a fault at
    // a seam between two stretches lasts only a moment and would vanish in a mean.
    for (size_t i = 0; i < serial.left.size(); ++i)
        largest = std::max ({ largest, std::abs (serial.left[i] - parallel.left[i]),
                              std::abs (serial.right[i] - parallel.right[i]) });

    // Each stage alone on one worker, on the stage before's output as renderVoice runs it.
    renderworkers::setCountOverride (1);
    std::vector<float> tuned ((size_t) n), moved ((size_t) n), second ((size_t) n);
    const auto& s = take.settings;
    const double tunerWall = bench::timeSeconds ([&]
    {
        // The first stage reads the dry voice; its output is what the time stretch works on.
        offlinetuner::render (take.voice.data(), tuned.data(), n, rate, take.analysis, take.edit, {}, s.grid, {});
    });
    const double stretchWall = bench::timeSeconds ([&]
    {
        timestretch::apply (tuned.data(), moved.data(), n, rate, prorender::timeMap (take.analysis, take.edit, n, rate),
                            {}, {});
    });
    const double harshWall = bench::timeSeconds ([&]
    {
        // In place, as the next stage needs only the result. The setting runs from 0 to 100 and
        // the function takes 0 to 1, so 60 becomes 0.6.
        harshness::process (moved.data(), moved.data(), n, rate, s.harshReduce / 100.0f, {});
    });
    std::vector<float> hl ((size_t) n), hr ((size_t) n), l ((size_t) n), r ((size_t) n);
    const double harmonyWall = bench::timeSeconds ([&]
    {
        // The harmony is made from the dry voice and not from the tuned one. The setting counts
        // from 1 because 0 means no harmony, so 1 minus 1 gives kind 0, the third above.
        voiceextras::renderHarmonyVoice (take.voice.data(), second.data(), n, rate, take.analysis, take.edit, s.grid,
                                         s.extras.harmony - 1, {});
        harshness::process (second.data(), second.data(), n, rate, s.harshReduce / 100.0f, {});
    });
    const double harmonyChainWall = bench::timeSeconds ([&]
    {
        // A copy of the settings with the live correction and the live harmony off, so the harmony
        // voice is not tuned again and gets no harmony of its own.
        auto plain = s;
        plain.params.tuneOn = false;
        plain.params.harmonyOn = false;
        prorender::detail::runChain (second.data(), 0, n, rate, plain, hl.data(), hr.data(), {}, {}, n, nullptr,
                                     nullptr, nullptr);
    });
    const double chainWall = bench::timeSeconds ([&]
    {
        // The extras are prepared inside the timing because a render pays for that as well. The
        // chain mixes in hl and hr, so the harmony's own chain above has to run first.
        voiceextras::Post post;
        post.prepare (rate, s.extras, prorender::detail::sendsAt (s, take.edit, rate), 0);
        prorender::detail::runChain (moved.data(), 0, n, rate, s, l.data(), r.data(), {}, {}, n, hl.data(), hr.data(),
                                     &post);
    });
    renderworkers::setCountOverride (0);

    bench::Result result;
    // The speed of the whole case is that of one worker. The figures for all workers and for the
    // single stages are only in the text.
    result.audioSeconds = seconds;
    result.wallSeconds = serialWall;
    char note[700];
    std::snprintf (note, sizeof note,
                   "1 worker %.1fx real time (%.2f s); all %d workers %.1fx real time (%.2f s). Stages alone on 1 worker, "
                   "x real time: tuner %.0fx, time stretch %.0fx, harshness %.0fx, harmony voice %.0fx (with its harshness), "
                   "harmony voice's chain %.0fx, chain with extras %.0fx. %zu notes, %zu edited. Quality, parallel vs "
                   "serial: max abs difference %.3g",
                   seconds / serialWall, serialWall, all, seconds / parallelWall, parallelWall, seconds / tunerWall,
                   seconds / stretchWall, seconds / harshWall, seconds / harmonyWall, seconds / harmonyChainWall,
                   seconds / chainWall,
                   take.analysis.notes.size(), take.edit.noteEdits.size(), (double) largest);
    result.note = note;
    return result;
}
} // namespace prochainbench

ZORVA_BENCH ("Render/pro render voice 5 min every edit", { 48000.0 }, prochainbench::run);

// ---------------------------------------------------------------------------------------
// Song colour and the backing-music render. The colour: one 256-sample stereo block of
// each preset at full amount on loud stereo music (ns a block, x real time). The backing:
// renderToCache of a 5-minute 48 kHz wide stereo backing with a festival-sung voice in
// its centre, with EQ, vocal reduction 100 and -14 LUFS, in a child process (x real time,
// peak memory). Quality: the written file's loudness re-measured against the target
// (LU), and the drop of the centred voice under vocal reduction 100, measured on the
// voice band (200 Hz to 5 kHz) of what the voice adds to the render.
#include "takes/LoudnessMeter.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"

namespace colourbench
{
constexpr double twoPi = 6.283185307179586;

// A wide stereo band: a kick and a bass in the centre, a chord pad with other voicings on
// each side, and independent noise hi-hats left and right.
void band (std::vector<float>& left, std::vector<float>& right, double rate, size_t count)
{
    // Made from plain formulas and a fixed seed, so the bed is the same in every case. What is
    // equal on both sides forms the centre; chords and hi-hats form the sides. That lets the
    // reduction test tell the two apart.
    left.assign (count, 0.0f);
    right.assign (count, 0.0f);
    std::minstd_rand random (7);
    const auto beat = (size_t) (0.5 * rate);
    const double padLeft[] = { 220.0, 277.18, 329.63 }, padRight[] = { 164.81, 246.94, 369.99 };
    for (size_t k = 0; k < count; ++k)
    {
        const double t = (double) (k % beat) / rate, s = (double) k / rate;
        const double kick = t < 0.15 ? 0.5 * std::exp (-t / 0.04) * std::sin (twoPi * (50.0 * t + 300.0 * t * std::exp (-t / 0.03))) : 0.0;
        // The bass changes its note every 8 beats, that is every 4 s, in steps of 5 semitones
        // modulo 12.
        const double bass = 0.15 * std::sin (twoPi * 55.0 * std::pow (2.0, (double) ((k / (8 * beat)) * 5 % 12) / 12.0) * s);
        double l = 0.0, r = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            // Each tone starts at another phase, and the two sides use different ones, so the
            // tones don't all peak together at the first sample.
            l += 0.05 * std::sin (twoPi * padLeft[j] * s + j);
            r += 0.05 * std::sin (twoPi * padRight[j] * s + 2 * j);
        }
        const double hatEnvelope = t < 0.05 ? std::exp (-t / 0.01) : 0.0;
        // Two separate draws, one for each side. Using one value twice would put the hi-hats in
        // the centre, where the vocal reduction works.
        const double noiseL = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        const double noiseR = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        left[k] = (float) (kick + bass + l + 0.08 * hatEnvelope * noiseL);
        right[k] = (float) (kick + bass + r + 0.08 * hatEnvelope * noiseR);
    }
}

// The festival-sung songs one after another, repeated to `count` samples at `rate`.
std::vector<float> sungVoice (const juce::File& folder, double rate, size_t count)
{
    // Returns an empty vector as soon as one song fails or comes back at another rate, so a result
    // is always made of all the songs.
    std::vector<float> sung;
    for (const auto& [fileName, key] : benchsongs::songList)
    {
        juce::ignoreUnused (key);
        benchsongs::Song song;
        double fileRate = 0.0;
        const auto voice = benchsongs::singAtRate (fileName, folder, rate, song, fileRate);
        if (voice.empty() || fileRate != rate)
            return {};
        sung.insert (sung.end(), voice.begin(), voice.end());
    }
    if (sung.empty())
        return {};
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = sung[i % sung.size()];
    return out;
}

// Writes 16 bits per sample, which adds a little rounding noise. The case that takes a difference
// of two renders writes its own file in 32 bits for that reason.
bool writeStereo (const juce::File& file, const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    const float* channels[] = { left.data(), right.data() };
    // The check for a writer comes first in the expression, so a file that could not be opened
    // gives false and is never written to.
    return writer != nullptr && writer->writeFromFloatArrays (channels, 2, (int) left.size());
}

bool readStereo (const juce::File& file, std::vector<float>& left, std::vector<float>& right)
{
    juce::WavAudioFormat wav;
    // The second argument hands the stream over in any case: the format deletes it when it can't
    // open the file, otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return false;
    // The vectors get the length of the file and are only changed once it was opened as stereo.
    // After a failure they hold what they held before.
    left.assign ((size_t) reader->lengthInSamples, 0.0f);
    right.assign ((size_t) reader->lengthInSamples, 0.0f);
    float* channels[] = { left.data(), right.data() };
    return reader->read (channels, 2, 0, (int) reader->lengthInSamples);
}

// The loudness of a complete signal: the meter collects its blocks, and the integration then runs
// over all of them from the first to the last.
double lufsOf (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    loudness::LoudnessMeter meter (rate);
    meter.process (left.data(), right.data(), (int) left.size());
    return loudness::integratedLufs (meter.blocks, 0, meter.blocks.size());
}

// Energy of x[from..] between 200 Hz and 5 kHz (second-order high-pass and low-pass).
double voiceBandEnergy (const std::vector<float>& x, size_t from, double rate)
{
    // A second-order filter with two memories, z1 and z2. They start at 0 and have to be updated
    // after the output was computed, in this order, since z1 takes the old value of z2.
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double run (double v)
        {
            const double y = b0 * v + z1;
            z1 = b1 * v - a1 * y + z2;
            z2 = b2 * v - a2 * y;
            return y;
        }
    };
    const auto make = [rate] (double hz, bool high)
    {
        // Dividing the sine by the square root of 2 is the case of a quality of 0.707, which gives
        // the flattest band without a bump at its edge.
        const double w = twoPi * hz / rate, c = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
        const double b = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        // High-pass and low-pass share their feedback part and differ in b and in the sign of the
        // middle coefficient. Everything is divided by a0, so the filter itself needs no division.
        return Section { b / a0, (high ? -2.0 : 2.0) * b / a0, b / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    };
    auto hp = make (200.0, true), lp = make (5000.0, false);
    double sum = 0.0;
    // The filters run from the first sample although the sum begins only at from. By then their
    // start-up has died away and does not count.
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = lp.run (hp.run (x[i]));
        if (i >= from)
            sum += y * y;
    }
    return sum;
}

double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

// Runs the five presets one after the other over the same music and prints a row for each. The
// result holds the sum of all five, so its speed is their average.
bench::Result colourBlocks (double rate)
{
    constexpr int block = 256;
    constexpr double seconds = 20.0;
    std::vector<float> left, right;
    band (left, right, rate, (size_t) (seconds * rate));
    const char* names[] = { "warm", "bright", "vintage", "live", "ballad" };
    bench::Result total;
    std::printf ("  %-8s %12s %14s %14s\n", "preset", "ns a block", "x real time", "worst block us");
    // Presets are counted from 1, so the name is found one place earlier in the list.
    for (int preset = 1; preset <= 5; ++preset)
    {
        // A new processor for each preset. The fields have to be set before design, which reads
        // them to make the filters, and the state is cleared after that, before the first block.
        mastercolor::Processor colour;
        colour.sampleRate = rate;
        colour.settings.preset = preset;
        colour.settings.amount = 100.0f;
        colour.inputLufs = -14.0f;
        colour.design();
        colour.clearState();
        // Fresh copies for each preset because the processing is in place. Otherwise each preset
        // would colour the output of the one before.
        auto l = left, r = right;
        const auto result = bench::runBlocks (l.size(), rate, block, [&] (size_t start, int n, size_t)
        {
            colour.process (l.data() + start, r.data() + start, n);
        });
        const double blocks = std::ceil ((double) l.size() / block);
        std::printf ("  %-8s %12.0f %14.0f %14.1f\n", names[preset - 1], result.wallSeconds / blocks * 1e9,
                     result.audioSeconds / result.wallSeconds, result.worstBlockMs * 1000.0);
        total.audioSeconds += result.audioSeconds;
        total.wallSeconds += result.wallSeconds;
    }
    total.note = "20 s of loud stereo music per preset at amount 100, in 256-sample blocks";
    return total;
}

// Sent back from the child and filled there by position, so the values in the return statement
// must follow this order.
struct RenderReport
{
    double wall, peakMb, inLufs, gainDb, outLufs;
    bool ok, mono;
};

// Builds the settings object a take would store. Each part is left out when it is not wanted: no
// equalizer without eq, no reduction at 0, and no levelling unless the target is below 0. Passing
// 0.0 therefore means that the loudness stays alone.
juce::var fullSettings (double levelLufs, bool eq, double reduce)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    if (eq)
    {
        // A "smile": low and high shelves up, a dip in the middle.
        juce::Array<juce::var> bands;
        // Each row holds the kind of filter, its frequency, its gain in dB, its width and whether
        // it is on. This one has a gain of 0, and the last row is switched off.
        bands.add (juce::Array<juce::var> { 0, 30.0, 0.0, 0.707, true });
        bands.add (juce::Array<juce::var> { 1, 90.0, 3.0, 0.707, true });
        bands.add (juce::Array<juce::var> { 2, 250.0, -1.0, 1.0, true });
        bands.add (juce::Array<juce::var> { 2, 800.0, -2.0, 1.0, true });
        bands.add (juce::Array<juce::var> { 2, 2500.0, 1.0, 1.0, true });
        bands.add (juce::Array<juce::var> { 2, 6000.0, 2.0, 1.0, true });
        bands.add (juce::Array<juce::var> { 3, 10000.0, 3.0, 0.707, true });
        bands.add (juce::Array<juce::var> { 4, 18000.0, 0.0, 0.707, false });
        o->setProperty ("eq", bands);
        o->setProperty ("eqName", "Smile");
    }
    if (reduce > 0.0)
        o->setProperty ("vocalReduce", reduce);
    if (levelLufs < 0.0)
        o->setProperty ("levelLufs", levelLufs);
    return juce::var (o.get());
}

// Writes the backing in the parent, renders it in a child and measures the written file again in
// the parent. The loudness reported by the render is thus checked against one that comes from the
// file alone.
bench::Result backingRender (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("backing render", temp.folder))
        return {};
    constexpr double seconds = 300.0;
    const auto count = (size_t) (seconds * rate);
    const auto voice = sungVoice (temp.folder, rate, count);
    if (voice.empty())
        return {};
    std::vector<float> left, right;
    band (left, right, rate, count);
    // Half the voice on each side puts it exactly in the centre, where the reduction looks for it.
    for (size_t i = 0; i < count; ++i)
    {
        left[i] += 0.5f * voice[i];
        right[i] += 0.5f * voice[i];
    }
    const auto take = temp.folder.getChildFile ("take");
    take.createDirectory();
    if (! writeStereo (take.getChildFile ("Backing.wav"), left, right, rate))
        return {};
    // The render reads its input from the file. Letting go of the two channels before the fork
    // keeps them out of the memory the child starts with.
    left = {};
    right = {};

    const auto music = fullSettings (-14.0, true, 100.0);
    const auto got = bench::inChildProcess<RenderReport> ([&]
    {
        rusage before {}, after {};
        getrusage (RUSAGE_SELF, &before);
        juce::String error;
        musicrender::Stats stats;
        bool ok = false;
        const double wall = bench::timeSeconds ([&] { ok = musicrender::renderToCache (take, music, error, nullptr, &stats); });
        getrusage (RUSAGE_SELF, &after);
        // Everything the note needs is copied into plain values here, since the child's stats
        // object ends with the child.
        return RenderReport { wall, (double) (after.ru_maxrss - before.ru_maxrss) / 1024.0, stats.inLufs, stats.gainDb,
                              stats.outLufs, ok, stats.mono };
    });
    if (! got || ! got->ok)
    {
        std::printf ("  backing render: failed\n");
        return {};
    }
    std::vector<float> l, r;
    // The child wrote the file to disk, so the parent can read it. If that fails the loudness is
    // NaN, which shows in the text.
    const double measured = readStereo (musicrender::cacheFile (take), l, r) ? lufsOf (l, r, rate) : std::nan ("");
    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = got->wall;
    char note[400];
    // The target is -14, so adding 14 gives the error. The figure for two float channels is 8
    // bytes for each of the 14.4 million samples, about 110 MB, to compare the peak with.
    std::snprintf (note, sizeof note, "5 min 16-bit stereo at %.1f kHz, EQ + vocal reduction 100 + -14 LUFS: %.2f s, peak memory %.1f MB "
                   "(read, processed and written in memory: 2 float channels = %.0f MB); in %.2f LUFS, gain %+.2f dB, "
                   "out %.2f LUFS, written file re-measured %.2f LUFS (error %+.3f LU), mono %s",
                   rate / 1000.0, got->wall, got->peakMb, (double) count * 8.0 / 1048576.0, got->inLufs, got->gainDb,
                   got->outLufs, measured, measured + 14.0, got->mono ? "yes" : "no");
    result.note = note;
    return result;
}

// Two tables on the same minute of music. The first asks whether the file reaches the loudness it
// was made for, the second how much of a centred voice the reduction takes away and what it costs
// the rest.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("backing quality", temp.folder))
        return {};
    constexpr double seconds = 60.0;
    const auto count = (size_t) (seconds * rate);
    const auto voice = sungVoice (temp.folder, rate, count);
    if (voice.empty())
        return {};
    std::vector<float> bedL, bedR;
    band (bedL, bedR, rate, count);
    bench::Result result;

    // Loudness against the target, re-measured from the written file.
    std::printf ("  %-26s %8s %9s %9s %12s %9s\n", "settings", "target", "in LUFS", "gain dB", "file LUFS", "error LU");
    {
        // The mixture of band and voice is made once. Every row scales its own copy of it.
        auto l = bedL, r = bedR;
        for (size_t i = 0; i < count; ++i)
        {
            l[i] += 0.5f * voice[i];
            r[i] += 0.5f * voice[i];
        }
        // Two input levels, with and without equalizer and reduction, at four targets: 16 rows.
        // The quiet input at a tenth of the amplitude needs 20 dB more gain, which brings the
        // render to its upper limit.
        for (const double scale : { 1.0, 0.1 })
            for (const bool eq : { false, true })
                for (const double target : { -6.0, -14.0, -23.0, -30.0 })
                {
                    const auto take = temp.folder.getChildFile ("level");
                    // An emptied folder for each row, so no render can find the cached file of the
                    // row before.
                    take.deleteRecursively();
                    take.createDirectory();
                    auto sl = l, sr = r;
                    for (size_t i = 0; i < count; ++i)
                    {
                        sl[i] *= (float) scale;
                        sr[i] *= (float) scale;
                    }
                    writeStereo (take.getChildFile ("Backing.wav"), sl, sr, rate);
                    juce::String error;
                    musicrender::Stats stats;
                    const auto music = fullSettings (target, eq, eq ? 50.0 : 0.0);
                    // A render that fails leaves its row out instead of printing figures from an
                    // older file.
                    if (! musicrender::renderToCache (take, music, error, nullptr, &stats))
                        continue;
                    std::vector<float> wl, wr;
                    readStereo (musicrender::cacheFile (take), wl, wr);
                    const double file = lufsOf (wl, wr, rate);
                    char label[64];
                    std::snprintf (label, sizeof label, "%s%s", scale < 1.0 ? "quiet (-20 dB) " : "", eq ? "EQ + reduce 50" : "level only");
                    // A row whose gain ended at one of the two limits can't reach its target. It
                    // is marked, so its error is not read as a fault of the measurement.
                    std::printf ("  %-26s %8.0f %9.2f %9.2f %12.2f %+9.3f%s\n", label, target, stats.inLufs, stats.gainDb, file,
                                 file - target, stats.gainDb >= 9.0f || stats.gainDb <= -12.0f ? "  (gain at its limit)" : "");
                    result.audioSeconds += seconds;
                }
    }

    // The centred voice under vocal reduction: what the voice adds to the render (the
    // render with it less the render of the band alone, both reduced the same way), in the
    // voice band, against the voice as it went in. The band's own loss is shown beside it.
    std::printf ("\n  %-10s %16s %16s %16s %10s\n", "reduction", "voice drop dB", "band drop dB", "side change dB", "mono");
    // At 48 kHz this is sample 96000, so 58 of the 60 seconds are compared.
    const size_t from = (size_t) (2.0 * rate);   // past the first window and the amount's glide
    for (const double reduce : { 50.0, 100.0 })
    {
        // The first index is 0 without and 1 with the voice, the second the channel. Both renders
        // must exist before anything can be compared.
        std::vector<float> renders[2][2];
        bool mono = false;
        for (int withVoice = 0; withVoice < 2; ++withVoice)
        {
            const auto take = temp.folder.getChildFile ("reduce");
            take.deleteRecursively();
            take.createDirectory();
            auto l = bedL, r = bedR;
            if (withVoice == 1)
                for (size_t i = 0; i < count; ++i)
                {
                    l[i] += 0.5f * voice[i];
                    r[i] += 0.5f * voice[i];
                }
            // Written as 32-bit float so that the difference of the two renders is the voice's alone.
            juce::WavAudioFormat wav;
            {
                // The writer lives in a block of its own, so it is destroyed and the file complete
                // before the render opens it.
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    wav.createWriterFor (take.getChildFile ("Backing.wav").createOutputStream().release(), rate, 2, 32, {}, 0));
                const float* channels[] = { l.data(), r.data() };
                writer->writeFromFloatArrays (channels, 2, (int) count);
            }
            juce::String error;
            musicrender::Stats stats;
            result.wallSeconds += bench::timeSeconds ([&]
            {
                // No equalizer and no target loudness. A levelling gain would differ between the
                // two renders, and their difference would then no longer be the voice alone.
                musicrender::renderToCache (take, fullSettings (0.0, false, reduce), error, nullptr, &stats);
            });
            result.audioSeconds += seconds;
            mono = mono || stats.mono;
            readStereo (musicrender::cacheFile (take), renders[withVoice][0], renders[withVoice][1]);
        }
        // Without both renders at full length the comparison below would read beyond the end of
        // one, so the row is left out.
        if (renders[0][0].size() != count || renders[1][0].size() != count)
            continue;
        std::vector<float> voiceIn (count), voiceOut (count), bandIn (count), bandOut (count), sideIn (count), sideOut (count);
        for (size_t i = 0; i < count; ++i)
        {
            voiceIn[i] = 0.5f * voice[i];
            // The difference of the two renders on each side, averaged, is what remains of the
            // voice in the centre. It is compared with voiceIn, the same voice at the level it was
            // mixed in.
            voiceOut[i] = ((renders[1][0][i] - renders[0][0][i]) + (renders[1][1][i] - renders[0][1][i])) * 0.5f;
            // Half the sum of the channels is the centre, half their difference the side. The
            // voice is equal in both channels and so has no part in the side, which should come
            // through unchanged.
            bandIn[i] = (bedL[i] + bedR[i]) * 0.5f;
            bandOut[i] = (renders[0][0][i] + renders[0][1][i]) * 0.5f;
            sideIn[i] = (bedL[i] - bedR[i]) * 0.5f;
            sideOut[i] = (renders[0][0][i] - renders[0][1][i]) * 0.5f;
        }
        // Each figure is output over input: strongly negative is good for the voice, while near 0
        // is good for the side. The centre of the band shares its place with the voice and loses
        // some of its level too.
        std::printf ("  %-10.0f %16.1f %16.1f %16.3f %10s\n", reduce,
                     db (voiceBandEnergy (voiceOut, from, rate) / voiceBandEnergy (voiceIn, from, rate)),
                     db (voiceBandEnergy (bandOut, from, rate) / voiceBandEnergy (bandIn, from, rate)),
                     db (voiceBandEnergy (sideOut, from, rate) / voiceBandEnergy (sideIn, from, rate)), mono ? "yes" : "no");
    }
    std::fflush (stdout);
    result.note = "a wide stereo band (centre kick and bass, other chords left and right, independent hi-hats) with the two "
                  "festival-sung bench songs in the centre, 60 s at 48 kHz; loudness: the written file measured again (BS.1770) "
                  "against the target, the gain limited to -12 ... +9 dB; reduction: energy from 2 s on between 200 Hz and 5 kHz "
                  "of the voice's share of the render (render with the voice less render without) against the voice put in, "
                  "of the band's mid (centre) and of the band's side.";
    return result;
}
} // namespace colourbench

ZORVA_BENCH ("Render/song colour per 256-sample block", { 48000.0 }, colourbench::colourBlocks);
ZORVA_BENCH ("Render/backing render 5 min", { 48000.0 }, colourbench::backingRender);
ZORVA_BENCH ("Render/backing quality, festival voice on a wide band", { 48000.0 }, colourbench::quality);

// ---------------------------------------------------------------------------------------
// The pro render cache: a full renderToCache of a 5-minute 48 kHz take sung by festival
// (the bench songs one after another, BenchSongs.h) with every kind of edit (pitch,
// formant and gain of notes, moved and stretched notes, clean-up, harshness, doubler,
// exciter, harmony third, a region send, the chain's reverb), with one worker and with
// all cores (× real time; peak memory of the child process that renders). The pitch
// analysis is cached before the timing, as the take editor has it when it renders; the
// clean-up cache is removed before each run, so the clean-up is paid every time. Then a
// one-note renderPatchToCache (seconds, the re-rendered span) and its QUALITY: the
// patched file against a full render with one worker (largest sample difference).
#include "takes/TakeEdit.h"
#include "takes/render/ProRender.h"

namespace procachebench
{
// A take on disk with the edit to render. When it can't be made, the last field says why, and the
// cases skip with that reason.
struct Take
{
    juce::File folder;
    TakeEdit edit;
    double seconds = 0.0;
    juce::String missing;
};

// Returns a new object on every call, so a caller may change its copy without touching the chain
// of another edit.
juce::var chainWithEverything()
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    // The live correction is off, so the pitch changes in this take come from the edited notes.
    o->setProperty ("TUNE_ON", 0.0);
    o->setProperty ("REVERB_MIX", 35.0);
    o->setProperty ("HARSH_REDUCE", 50.0);
    o->setProperty ("X_DOUBLER", 40.0);
    o->setProperty ("X_EXCITER", 30.0);
    o->setProperty ("X_HARMONY", 1.0);
    o->setProperty ("X_HARMONY_MIX", 40.0);
    return juce::var (o.get());
}

// Creates the folder as well, and removes an older file first because a stream on it would add to
// its end. The samples are written as 32-bit floats and so come back without rounding.
bool writeMonoWav (const juce::File& file, const std::vector<float>& x, double rate)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const float* channels[] = { x.data() };
    return writer != nullptr && writer->writeFromFloatArrays (channels, 1, (int) x.size());
}

// The take in `folder`: the festival songs over 5 minutes as its dry voice, its recording
// with the chain, the pitch analysis cached, and an edit that uses every stage.
Take makeTake (const juce::File& folder, double rate)
{
    // Each step that can fail puts its reason in the take and returns at once. An empty reason is
    // the only sign that everything after it, up to the edit, was made.
    Take t;
    t.folder = folder.getChildFile ("Festival take");
    if (! t.folder.createDirectory().wasOk())
    {
        t.missing = "the take folder could not be made";
        return t;
    }
    if (const auto missing = benchsongs::renderersMissing(); missing.isNotEmpty())
    {
        t.missing = missing;
        return t;
    }
    std::vector<float> songs;
    for (const auto& [fileName, key] : benchsongs::songList)
    {
        benchsongs::Song song;
        double fileRate = 0.0;
        const auto sung = benchsongs::singAtRate (fileName, folder, rate, song, fileRate);
        if (fileRate == rate)
            songs.insert (songs.end(), sung.begin(), sung.end());
    }
    if (songs.empty())
    {
        t.missing = "festival or sox failed";
        return t;
    }
    // Five minutes of the songs in a loop. The last round is cut off wherever the time is up.
    t.seconds = 300.0;
    std::vector<float> voice ((size_t) (t.seconds * rate));
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = songs[i % songs.size()];
    // The dry voice also stands in for the processed one, so the take has both files of a
    // recording.
    if (! writeMonoWav (t.folder.getChildFile ("Vocal (dry).wav"), voice, rate)
        || ! writeMonoWav (t.folder.getChildFile ("Vocal (processed).wav"), voice, rate))
    {
        t.missing = "the take could not be written";
        return t;
    }
    const auto chain = chainWithEverything();
    // Builds the recording file from inside out: start holds the parameters and latency, and
    // latency holds the block size. Each var shares its object, so the nested parts stay alive
    // until the text is written.
    juce::DynamicObject::Ptr block (new juce::DynamicObject()), latency (new juce::DynamicObject()), root (new juce::DynamicObject());
    block->setProperty ("params", chain);
    latency->setProperty ("blockSamples", 480);
    block->setProperty ("latency", juce::var (latency.get()));
    root->setProperty ("start", juce::var (block.get()));
    t.folder.getChildFile ("recording.json").replaceWithText (juce::JSON::toString (juce::var (root.get())));

    juce::String error;
    // Fills the pitch cache in the take. Clearing the render caches later leaves it alone, so no
    // timed render has to analyse the voice.
    const auto analysis = pitchanalysis::loadOrAnalyse (t.folder, t.folder.getChildFile ("Vocal (dry).wav"), error, {});
    // Written as not greater than 0, so a rate of NaN is caught as well as the 0 of an empty
    // result.
    if (! (analysis.sampleRate > 0.0))
    {
        t.missing = "pitch analysis failed: " + error;
        return t;
    }
    auto& e = t.edit;
    e.chain = chain;
    e.cleanup = juce::JSON::parse (R"({"denoise": 40, "clicks": true, "plosives": true})");
    const auto& notes = analysis.notes;
    // Every fourth note is edited. The shift follows i modulo 7 and runs from -90 to +90 cents:
    // note 0 gets -90, note 4 gets +30 and note 8 gets -60. Among these the formant changes on
    // every second note and the gain on every third.
    for (size_t i = 0; i < notes.size(); i += 4)
    {
        TakeEdit::NoteEdit n;
        n.id = notes[i].id;
        n.pitchShiftCents = (float) ((int) (i % 7) * 30 - 90);
        n.formantCents = i % 8 == 0 ? 150.0f : 0.0f;
        n.gainDb = i % 12 == 0 ? 3.0f : 0.0f;
        e.setNoteEdit (n);
    }
    // Every tenth note from index 2. They take turns: 2, 22 and 42 are moved by 40 ms, while 12,
    // 32 and 52 are stretched 1.2 times.
    for (size_t i = 2; i < notes.size(); i += 10)
        e.setNoteTime ({ notes[i].id, i % 20 == 2 ? 40.0f : 0.0f, i % 20 == 2 ? 1.0f : 1.2f });
    e.setRegion ({ 60.0, 90.0, 0.0f, 0.0f, 40.0f, 20.0f });
    return t;
}

// Both channels of a rendered file. They are empty when it could not be read, which the comparison
// checks for.
struct Wav
{
    std::vector<float> left, right;
};

// Deletes the finished render and the cleaned voice, each with the file that describes it.
// Removing only one of a pair could leave a description without its sound. The pitch analysis is
// in the same folder and stays.
void removeCaches (const juce::File& take)
{
    const auto analysis = take.getChildFile ("analysis");
    for (const char* name : { "Vocal (edited).wav", "render.json", "Vocal (clean).wav", "clean.json" })
        analysis.getChildFile (name).deleteFile();
}

struct Report
{
    double wall = -1.0, peakMb = 0.0;
};

// The take is made once per rate and shared by the three cases, which saves singing it again. The
// folder is static too and so remains until the program ends; a local one would be gone when the
// second case needs it.
const Take& benchTake (double rate)
{
    static benchsongs::TempFolder temp;
    static std::map<double, Take> made;
    if (const auto found = made.find (rate); found != made.end())
        return found->second;
    auto& t = made[rate];
    // Without a private folder a take is made up that carries only the reason, so the cases need
    // just one check.
    t = temp.folder == juce::File() ? Take { {}, {}, 0.0, "no private temporary folder" } : makeTake (temp.folder.getChildFile (juce::String (rate)), rate);
    return t;
}

// Set the worker count, clear the caches, render in a child, restore the count: in this order.
// With the caches still there the child might only check them, and the time would say nothing
// about a render.
bench::Result fullRender (double rate, bool allCores)
{
    const auto& t = benchTake (rate);
    if (t.missing.isNotEmpty())
    {
        std::printf ("  pro render: skipped, %s\n", t.missing.toRawUTF8());
        return {};
    }
    // Set before the fork, so the child starts with it. The parent reads the count for the text
    // and resets it once the child is done.
    renderworkers::setCountOverride (allCores ? 0 : 1);
    const int workers = renderworkers::count();
    removeCaches (t.folder);
    const auto got = bench::inChildProcess<Report> ([&]
    {
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        juce::String error;
        bool ok = false;
        // The child writes the rendered file into the shared take folder, where it stays after the
        // child has ended.
        const double wall = bench::timeSeconds ([&] { ok = prorender::renderToCache (t.folder, t.edit, error, {}, {}); });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return Report { ok ? wall : -1.0, (double) (usage.ru_maxrss - before.ru_maxrss) / 1024.0 };
    });
    renderworkers::setCountOverride (0);
    if (! got)
        return {};
    bench::Result r;
    r.audioSeconds = t.seconds;
    r.wallSeconds = got->wall;
    char note[200];
    std::snprintf (note, sizeof note, "full renderToCache, %d worker%s: %.1f s%s; peak memory +%.0f MB", workers,
                   workers == 1 ? "" : "s", got->wall, got->wall < 0.0 ? " (FAILED)" : "", got->peakMb);
    r.note = note;
    return r;
}

// Returns empty channels for a missing file or one that is not stereo, so the caller can tell by
// their length.
Wav readStereo (const juce::File& file)
{
    Wav w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return w;
    w.left.resize ((size_t) reader->lengthInSamples);
    w.right.resize ((size_t) reader->lengthInSamples);
    float* channels[] = { w.left.data(), w.right.data() };
    reader->read (channels, 2, 0, (int) reader->lengthInSamples);
    return w;
}

// Renders a base edit in full, changes one note, patches the cached file, and then makes the same
// edit again from nothing. The two files should be the same, since a patch is meant to be only a
// shortcut.
bench::Result patchOneNote (double rate)
{
    const auto& t = benchTake (rate);
    if (t.missing.isNotEmpty())
    {
        std::printf ("  pro render patch: skipped, %s\n", t.missing.toRawUTF8());
        return {};
    }
    // A patchable edit: no harmony voice (it is never patched).
    auto base = t.edit;
    // A new chain is made because copying an edit copies only a reference to its chain object.
    // Changing that one would also switch off the harmony in the shared take.
    auto chain = chainWithEverything();
    chain.getDynamicObject()->setProperty ("X_HARMONY", 0.0);
    base.chain = chain;
    juce::String error;
    removeCaches (t.folder);
    // The patch starts from the cached file of the base edit, so this render must succeed before
    // anything can be timed.
    if (! prorender::renderToCache (t.folder, base, error, {}, {}))
    {
        std::printf ("  pro render patch: the full render failed: %s\n", error.toRawUTF8());
        return {};
    }
    juce::String analysisError;
    const auto analysis = pitchanalysis::loadOrAnalyse (t.folder, t.folder.getChildFile ("Vocal (dry).wav"), analysisError, {});
    auto edit = base;
    // A note near the middle, so the patch has untouched sound before and after it and needs a
    // seam on both sides.
    const auto& note = analysis.notes[analysis.notes.size() / 2 + 1];
    edit.setNoteEdit ({ note.id, 120.0f, 0, 0, 1, -1, -1, 0, 0 });

    prorender::PatchStats stats;
    bool ok = false;
    // Gets the edit the cache was made with and the new one, and finds what to render from the
    // difference. The stats tell whether it really patched.
    const double wall = bench::timeSeconds ([&] { ok = prorender::renderPatchToCache (t.folder, base, edit, error, {}, {}, &stats); });
    // Read into memory now, because the caches are removed next and the full render writes to the
    // same file.
    const auto patched = readStereo (t.folder.getChildFile ("analysis/Vocal (edited).wav"));

    // The oracle: the same edit rendered in full with one worker.
    removeCaches (t.folder);
    // One worker, so the reference does not depend on how the work is divided among several. The
    // count is reset right after it.
    renderworkers::setCountOverride (1);
    const bool fullOk = prorender::renderToCache (t.folder, edit, error, {}, {});
    renderworkers::setCountOverride (0);
    const auto full = readStereo (t.folder.getChildFile ("analysis/Vocal (edited).wav"));
    // Stays at -1 when the files can't be compared: the full render failed, the lengths differ or
    // nothing was read. A real comparison starts at 0.
    double worst = -1.0;
    if (fullOk && patched.left.size() == full.left.size() && ! full.left.empty())
    {
        worst = 0.0;
        for (size_t i = 0; i < full.left.size(); ++i)
            worst = std::max ({ worst, (double) std::abs (patched.left[i] - full.left[i]), (double) std::abs (patched.right[i] - full.right[i]) });
    }
    bench::Result r;
    // The speed is counted against the span that was rendered again, not against the five minutes
    // of the take.
    r.audioSeconds = stats.endSeconds - stats.startSeconds;
    r.wallSeconds = wall;
    char line[320];
    // The largest difference is also given in decibels relative to full scale: 0.001 is -60 dB.
    // Anything up to 1e-10, identical files included, prints as -200, and so does the -1 of files
    // that were not compared.
    std::snprintf (line, sizeof line, "one-note renderPatchToCache: %.2f s%s, %s, re-rendered %.2f … %.2f s (%.2f s); entry %.0f dB, "
                   "exit %.0f dB\n  QUALITY patch against a full serial render: largest difference %.2g (%.0f dB)",
                   wall, ok ? "" : " (FAILED)", stats.patched ? "patched" : "NOT patched", stats.startSeconds, stats.endSeconds,
                   stats.endSeconds - stats.startSeconds, stats.seamDb, stats.exitDb, worst,
                   worst > 1.0e-10 ? 20.0 * std::log10 (worst) : -200.0);
    r.note = line;
    return r;
}
} // namespace procachebench

ZORVA_BENCH ("Render/pro render cache 5 min, one worker", { 48000.0 }, [] (double rate) { return procachebench::fullRender (rate, false); });
ZORVA_BENCH ("Render/pro render cache 5 min, all cores", { 48000.0 }, [] (double rate) { return procachebench::fullRender (rate, true); });
ZORVA_BENCH ("Render/pro render cache, one-note patch", { 48000.0 }, procachebench::patchOneNote);
