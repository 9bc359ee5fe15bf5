// The offline render's pitch analysis, on one core: analyse() of a long voice and its
// quality on the bench songs, and the pitch analysis cache.
#include "BenchRender.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/NoteModel.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/PitchCache.h"
#include "takes/TakeEdit.h"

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
bench::Result runPitchAnalysis (double rate)
{
    constexpr double seconds = 300.0;
    const auto voice = bench::sungVoice (rate, seconds, 1);

    const auto got = bench::inChildProcess<std::array<double, 4>> ([&]
    {
        const long before = bench::residentKb();
        pitchanalysis::Result found;
        const double wall = bench::timeSeconds ([&]
        {
            found = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
        });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return std::array<double, 4> { wall, (double) (usage.ru_maxrss - before) / 1024.0,
                                       (double) found.frames.size(), (double) found.notes.size() };
    });
    if (! got)
        return {};
    const auto& report = *got;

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
    const TempFolder temp;
    if (! canSing ("pitch analysis quality", temp.folder))
        return {};

    bench::Result result;
    std::printf ("  %-20s %-24s %6s %6s %6s %6s %9s %9s %9s %9s %9s\n", "song", "variant", "kHz", "found", "missed", "extra",
                 "onset ms", "centre ct", "heard ct", "sung ct", "fixed ct");
    for (const auto& [fileName, key] : songList)
    {
        notemodel::Grid grid;
        grid.noteMask = majorKeyMask (key);
        Song song;
        const auto raw = singSong (fileName, temp.folder, song);
        if (raw == juce::File())
            continue;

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
                             rate / 1000.0, found, (int) written.size() - found, (int) extra, bench::medianOf (onsetMs),
                             bench::medianOf (centreCents), bench::medianOf (heardCents), bench::medianOf (sungOff), bench::medianOf (fixedOff));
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


bench::Result warmPitchCache (double rate, double minutes)
{
    PitchCacheFolder scratch;
    const auto take = scratch.folder.getChildFile ("take");
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    bench::writeSungVoice (dry, rate, minutes * 60.0);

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
