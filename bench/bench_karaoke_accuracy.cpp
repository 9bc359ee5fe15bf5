// Scoring accuracy on sung material with known notes. Our own small songs (bench/songs,
// singing-mode XML) are rendered by festival's text2wave with the kal voice, resampled to
// 48 kHz by sox, and sung into the processor as the microphone while a beat track plays
// through writeMusicSamples: the real pitch detection, runScoring and evaluate judge them.
// Each song is rendered in tune and with deliberate faults; every run is evaluated with
// and without the written notes as the reference melody. Then the worst time of evaluate
// on a five-minute song and of melodyScore on a full 24,000-cell window.
#include "Bench.h"
#include "BenchHome.h"
#include "BenchSongs.h"

#include "app/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
using namespace benchsongs;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int musicPacket = 480;
constexpr double countInSeconds = 2.0;   // beats alone before the voice starts
constexpr double tailSeconds = 1.5;

// How a variant changes the song: in the written notes (rendered as they are), or in the
// rendered audio (sox pitch, cents over the whole file).
struct Variant
{
    const char* name;
    const char* how;
    int cents = 0;                                           // sox pitch shift (semitones for the control)
    std::vector<Written> (*rewrite) (const std::vector<Written>&) = nullptr;
};

std::vector<Written> asWritten (const std::vector<Written>& w) { return w; }

std::vector<Written> fifthWrong (const std::vector<Written>& w)
{
    auto out = w;
    int n = 0;
    for (auto& p : out)
        if (p.pitch > 0 && n++ % 5 == 2)
            p.pitch += 1;
    return out;
}

std::vector<Written> octaveDown (const std::vector<Written>& w)
{
    auto out = w;
    for (auto& p : out)
        if (p.pitch > 0)
            p.pitch -= 12;
    return out;
}

// Onsets a quarter beat late: a rest before the note, which still ends on its beat.
std::vector<Written> lateBy (const std::vector<Written>& w, int every)
{
    std::vector<Written> out;
    int n = 0;
    for (const auto& p : w)
    {
        if (p.pitch > 0 && n++ % every == every - 1)
        {
            if (! out.empty() && out.back().pitch == 0)
                out.back().beats += 0.25;
            else
                out.push_back ({ 0, 0.25, {} });
            out.push_back ({ p.pitch, p.beats - 0.25, p.word });
        }
        else
        {
            out.push_back (p);
        }
    }
    return out;
}

std::vector<Written> allLate (const std::vector<Written>& w) { return lateBy (w, 1); }
std::vector<Written> fifthLate (const std::vector<Written>& w) { return lateBy (w, 5); }

const Variant variants[] = {
    { "in tune", "as written", 0, asWritten },
    { "25 cents sharp", "sox pitch 25", 25, asWritten },
    { "50 cents sharp", "sox pitch 50", 50, asWritten },
    { "1 in 5 notes +1 semitone", "rewritten notes", 0, fifthWrong },
    { "onsets 1/4 beat late", "rest before every note", 0, allLate },
    { "1 in 5 onsets 1/4 beat late", "rest before every 5th note", 0, fifthLate },
    { "octave down", "rewritten notes", 0, octaveDown },
    { "control: plain tone", "synthesised, hard steps", 0, nullptr },
    { "control: tone, octave down", "synthesised, hard steps", -12, nullptr },
};

// The backing: a kick and a click on every beat (accent on the first of four) over a
// soft tonic chord, in the song's key, from the first beat of the count-in to the end.
std::vector<float> beatTrack (double seconds, double beat, int key)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    const int chord[3] = { 48 + key, 52 + key, 55 + key };
    for (size_t k = 0; k < out.size(); ++k)
    {
        const double t = (double) k / rate;
        const double intoBeat = std::fmod (t, beat);
        const bool accent = ((int) (t / beat)) % 4 == 0;
        double v = 0.5 * std::sin (twoPi * 60.0 * intoBeat) * std::exp (-18.0 * intoBeat)
                 + (accent ? 0.25 : 0.15) * std::sin (twoPi * 2000.0 * intoBeat) * std::exp (-120.0 * intoBeat);
        for (int note : chord)
            v += 0.03 * std::sin (twoPi * 440.0 * std::pow (2.0, (note - 69) / 12.0) * t);
        out[k] = (float) v;
    }
    return out;
}

// A control without festival: a plain harmonic tone on the written notes, stepping at
// once from note to note, so what the rendering adds (glides, consonants) can be told
// from what the pitch detection and the scorer do.
std::vector<float> plainTone (const std::vector<Written>& parts, double beat, int shift)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> out;
    double phase = 0.0;
    for (const auto& p : parts)
    {
        const auto count = (size_t) (p.beats * beat * rate);
        const double hz = 440.0 * std::pow (2.0, (p.pitch + shift - 69) / 12.0);
        for (size_t k = 0; k < count; ++k)
        {
            double v = 0.0;
            if (p.pitch > 0)
            {
                phase += twoPi * hz / rate;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin (h * phase) / h;
            }
            out.push_back ((float) (0.2 * v));
        }
    }
    return out;
}

struct Reference
{
    std::vector<vocaldsp::SingScore::RefNote> notes;   // song time, seconds
    int written = 0;
};

Reference referenceOf (const std::vector<Written>& parts, double beat)
{
    Reference r;
    double at = countInSeconds;
    for (const auto& p : parts)
    {
        if (p.pitch > 0)
        {
            r.notes.push_back ({ (float) at, (float) (p.beats * beat), (float) p.pitch });
            ++r.written;
        }
        at += p.beats * beat;
    }
    return r;
}

// Sings voice into a fresh processor with the backing playing, the song clock running
// as the karaoke window would set it and the scoring step every 250 ms.
vocaldsp::SingScore singThrough (const std::vector<float>& voice, const std::vector<float>& music, int key)
{
    auto processor = std::make_unique<CalvaneAudioProcessor>();
    auto& p = *processor;
    auto set = [&] (const char* id, float value)
    {
        if (auto* parameter = p.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("KEY", (float) key);
    set ("SCALE", 0.0f);   // major
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    p.skipScoreBacklog();
    p.restartScoring();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto voiceStart = (size_t) (countInSeconds * rate);
    const auto total = music.size() / blockSize * blockSize;
    const size_t scoringStep = (size_t) (0.25 * rate);
    size_t musicWritten = 0, nextScoring = scoringStep;
    for (size_t start = 0; start < total; start += blockSize)
    {
        while (musicWritten < start + 2 * musicPacket && musicWritten + musicPacket <= music.size())
        {
            p.writeMusicSamples (music.data() + musicWritten, music.data() + musicWritten, musicPacket, rate);
            musicWritten += musicPacket;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const auto k = start + (size_t) i;
            const float v = k >= voiceStart && k - voiceStart < voice.size() ? voice[k - voiceStart] : 0.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        p.processBlock (buffer, midi);

        if (start + blockSize >= nextScoring)
        {
            p.setSongClock ((double) (start + blockSize) / rate, juce::Time::getMillisecondCounterHiRes());
            p.runKeyDetection();
            p.runScoring();
            nextScoring += scoringStep;
        }
    }
    p.getSingScore().closeNote();
    auto score = p.getSingScore();
    processor.reset();
    return score;
}

// Median of (sung - written) in cents over the found notes whose middle falls in a written note.
float medianErrorCents (const vocaldsp::SingScore& s, const Reference& written)
{
    std::vector<float> errors;
    for (const auto& note : s.notes)
    {
        if (note.songTime < 0.0f)
            continue;
        const float middle = note.songTime + 0.5f * note.duration;
        for (const auto& w : written.notes)
            if (middle >= w.start && middle < w.start + w.duration)
                errors.push_back ((note.songPitch - w.pitch) * 100.0f);
    }
    if (errors.empty())
        return std::nanf ("");
    std::nth_element (errors.begin(), errors.begin() + (long) errors.size() / 2, errors.end());
    return errors[errors.size() / 2];
}

// Median distance in ms from each found note's start to the nearest written onset.
float medianOnsetMs (const vocaldsp::SingScore& s, const Reference& written)
{
    std::vector<float> d;
    for (const auto& note : s.notes)
    {
        if (note.songTime < 0.0f)
            continue;
        float best = 1e9f;
        for (const auto& w : written.notes)
            best = std::min (best, std::abs (note.songTime - w.start));
        d.push_back (best * 1000.0f);
    }
    if (d.empty())
        return std::nanf ("");
    std::nth_element (d.begin(), d.begin() + (long) d.size() / 2, d.end());
    return d[d.size() / 2];
}

juce::String criterion (float v) { return v < 0.0f ? juce::String ("  -  ") : juce::String (v, 1).paddedLeft (' ', 5); }

bench::Result scoringAccuracy (double)
{
    if (const auto missing = renderersMissing(); missing.isNotEmpty())
    {
        std::printf ("  scoring accuracy: skipped, %s\n", missing.toRawUTF8());
        return {};
    }
    const TempFolder temp;
    if (temp.folder == juce::File())
    {
        std::printf ("  scoring accuracy: skipped, no private temporary folder\n");
        return {};
    }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    bench::Result result;

    for (const auto& [fileName, key] : songList)
    {
        Song song;
        song.file = fileName;
        song.key = key;
        if (! loadSong (song, songsFolder().getChildFile (fileName)))
        {
            std::printf ("  %s: cannot be read\n", fileName);
            continue;
        }

        // Render every variant's notes (festival runs side by side), then shift and resample.
        struct Rendered { juce::File raw, wav; std::unique_ptr<juce::ChildProcess> festival; };
        std::vector<Rendered> rendered;
        int index = 0;
        for (const auto& v : variants)
        {
            if (v.rewrite == nullptr)
                continue;
            Rendered r;
            const auto base = juce::File::createLegalFileName (juce::String (fileName).upToLastOccurrenceOf (".", false, false))
                            + "-" + juce::String (index++);
            const auto xml = temp.folder.getChildFile (base + ".xml");
            xml.replaceWithText (toXml (song.bpm, v.rewrite (song.parts)));
            r.raw = temp.folder.getChildFile (base + "-16k.wav");
            r.wav = temp.folder.getChildFile (base + ".wav");
            r.festival = startSinging (xml, r.raw);
            rendered.push_back (std::move (r));
        }
        bool failed = false;
        index = 0;
        for (auto& r : rendered)
        {
            const auto log = r.festival->readAllProcessOutput();
            if (r.festival->getExitCode() != 0 || ! r.raw.existsAsFile())
            {
                std::printf ("  %s: text2wave failed: %s\n", fileName, log.trim().toRawUTF8());
                failed = true;
                break;
            }
            juce::StringArray sox { "sox", r.raw.getFullPathName(), r.wav.getFullPathName() };
            if (variants[index].cents != 0 && variants[index].rewrite != nullptr)
                sox.addArray ({ "pitch", juce::String (variants[index].cents) });
            sox.addArray ({ "rate", "-v", "48000" });
            const auto soxLog = run (sox, failed);
            if (failed)
            {
                std::printf ("  %s: sox failed: %s\n", fileName, soxLog.trim().toRawUTF8());
                break;
            }
            ++index;
        }
        if (failed)
            continue;

        // Festival's singing mode turns beats into seconds at BPM / 50 beats a second, not
        // BPM / 60: the rendered song is faster than written. Its beat is measured here.
        double fileRate = 0.0;
        auto inTune = readMono (rendered[0].wav, fileRate);
        const double beatsWritten = totalBeats (song.parts);
        const double renderedSeconds = (double) inTune.size() / fileRate;
        const double beat = renderedSeconds / beatsWritten;
        std::printf ("\n  %s: %d notes, %.0f beats at %.0f BPM written = %.2f s; rendered %.2f s (%.1f BPM, beat %.3f s;"
                     " %.2f s expected at BPM/50 beats a second)\n",
                     fileName, referenceOf (song.parts, beat).written, beatsWritten, song.bpm, beatsWritten * 60.0 / song.bpm,
                     renderedSeconds, 60.0 / beat, beat, beatsWritten * 50.0 / song.bpm);
        std::printf ("  %-28s %-26s %-3s %7s %7s %5s %5s %5s %5s %5s %5s %6s %5s\n", "variant", "made by", "ref", "notes",
                     "err ct", "pitch", "stab", "expr", "cover", "time", "melod", "total", "grade");

        const auto written = referenceOf (song.parts, beat);
        index = 0;
        for (const auto& v : variants)
        {
            auto voice = v.rewrite == nullptr ? plainTone (song.parts, beat, v.cents)
                       : index == 0           ? inTune
                                              : readMono (rendered[(size_t) index].wav, fileRate);
            const double seconds = countInSeconds + (double) voice.size() / rate + tailSeconds;
            const auto music = beatTrack (seconds, beat, song.key);
            const auto t0 = std::chrono::steady_clock::now();
            auto sung = singThrough (voice, music, song.key);
            result.wallSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            result.audioSeconds += seconds;

            for (bool withReference : { true, false })
            {
                auto s = sung;
                s.referenceNotes = withReference ? written.notes : std::vector<vocaldsp::SingScore::RefNote> {};
                const auto r = s.evaluate (true);
                std::printf ("  %-28s %-26s %-3s %3d/%-3d %7.0f %s %s %s %s %s %s %6.1f %5s\n", v.name, v.how,
                             withReference ? "yes" : "no", r.notes, written.written, medianErrorCents (s, written),
                             criterion (r.pitch).toRawUTF8(), criterion (r.stability).toRawUTF8(),
                             criterion (r.expression).toRawUTF8(), criterion (r.coverage).toRawUTF8(),
                             criterion (r.timing).toRawUTF8(), criterion (r.melody).toRawUTF8(), r.total,
                             vocaldsp::SingScore::gradeName (r.grade));
                if (index == 0 && ! withReference)
                    std::printf ("  %-28s median onset of the found notes %.0f ms from the written beat; tempo heard %.1f BPM\n",
                                 "", medianOnsetMs (s, written), r.tempo);
            }
            ++index;
        }
        std::fflush (stdout);
    }
    return result;
}

// The worst of repeated calls, in milliseconds.
template <typename Fn>
double worstMs (int repeats, Fn&& fn)
{
    double worst = 0.0;
    for (int i = 0; i < repeats; ++i)
        worst = std::max (worst, bench::timeSeconds (fn) * 1000.0);
    return worst;
}

bench::Result evaluationSpeed (double)
{
    // A five-minute song sung chunk by chunk: half-second notes with a breath every
    // eight, the beat known, the song clock running and a reference melody.
    vocaldsp::SingScore s;
    s.noteMask = 0xAB5;   // C major
    s.beatPeriod = 0.5;
    s.beatConfidence = 1.0f;
    s.songClockValid = true;
    s.songFirst = 0.0;
    const float chunk = 256.0f / 48000.0f;
    const int chunks = (int) (300.0f / chunk);
    static const int tune[8] = { 60, 62, 64, 65, 67, 65, 64, 62 };
    for (int i = 0; i < chunks; ++i)
    {
        const float t = (float) i * chunk;
        const int note = (int) (t / 0.5f);
        const bool breath = note % 8 == 7 && std::fmod (t, 0.5f) > 0.25f;
        const float pitch = breath ? 0.0f : (float) tune[note % 8] + 0.1f * std::sin (t * 30.0f);
        s.addBlock (pitch, pitch, -20.0f, chunk, true);
    }
    s.songLast = 300.0;
    for (int n = 0; n < 600; ++n)
        s.referenceNotes.push_back ({ 0.5f * (float) n, 0.45f, (float) tune[n % 8] });
    const double evaluateMs = worstMs (20, [&] { s.evaluate (true); });

    // The longest melody window: 24,000 cells of 50 ms (20 minutes) of notes and reference.
    vocaldsp::SingScore m;
    m.songFirst = 0.0;
    m.songLast = 24000.0 * vocaldsp::SingScore::melodyCellSeconds;
    for (int n = 0; n < 2400; ++n)
    {
        vocaldsp::SingScore::Note note;
        note.songTime = 0.5f * (float) n + 0.03f;
        note.duration = 0.4f;
        note.pitch = note.songPitch = (float) tune[n % 8] + 0.2f;
        m.notes.push_back (note);
        m.referenceNotes.push_back ({ 0.5f * (float) n, 0.45f, (float) tune[n % 8] });
    }
    const double melodyMs = worstMs (10, [&] { m.melodyScore (true); });

    bench::Result r;
    r.audioSeconds = 300.0;
    r.wallSeconds = evaluateMs / 1000.0;
    r.note = "worst evaluate on a 5-minute song (" + std::to_string (s.notes.size()) + " notes): "
           + juce::String (evaluateMs, 2).toStdString() + " ms; worst melodyScore on a 24,000-cell window: "
           + juce::String (melodyMs, 2).toStdString() + " ms";
    return r;
}
} // namespace

ZORVA_BENCH ("Karaoke/ScoringAccuracy", { 48000.0 }, scoringAccuracy);
ZORVA_BENCH ("Karaoke/EvaluateSpeed", { 48000.0 }, evaluationSpeed);
