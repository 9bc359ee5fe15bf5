// The offline render's vocal clean-up, on one core: its stages, its cache and its repairs.
#include "BenchRender.h"
#include "takes/render/CleanupStages.h"
#include "takes/render/VocalCleanup.h"
#include "support/CleanupSignals.h"

#include <map>

// ---------------------------------------------------------------------------------------
// Vocal clean-up: vocalcleanup::process on a 5-minute voice (the festival-sung bench songs
// one after the other, looped), put in a 0.5 s room with white noise 30 dB under it so that
// every stage has work, with all stages and each stage alone, on one core. Each run in a
// child process, so that the peak memory printed is the clean-up's own (the voice and its
// pitch analysis, which the breath stage reads, are made before the fork). Then the
// quality of the noise and room stages on the songs with known additions.
namespace cleanupbench
{
// What runProcess cleans at one sample rate. An empty `voice` is the sign that it could not be
// made, and `missing` then holds the reason; the analysis belongs to the finished voice, room and
// noise included.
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
    // A fixed seed gives the same samples on each run with the same standard library, so figures
    // can be compared between runs. White and pink noise of one seed also start from the same
    // random draws.
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, 1.0);
    std::vector<double> x (count);
    // The pink filter's memory from sample to sample. b0 to b5 are the lowpass states; b6 is a
    // scaled copy of the white sample before this one.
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
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // The sum reads b6 before the next line renews it, which is what makes it a one-sample
        // delay. Swapping the two lines would change the filter's response.
        v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
    }
    // The level is set from the power measured in the samples, not from the filter's gain, so
    // white and pink noise both come out at the asked RMS. With a count of 0 the divisor stays 1
    // and the scale goes unused, as there is no sample to multiply.
    double power = 0.0;
    for (double v : x)
        power += v * v;
    const double scale = rms / std::sqrt (power / (double) std::max<size_t> (1, count));
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

// Mean square of the samples, 0 for an empty vector. Callers take the square root for an RMS, or
// divide first to go down by decibels: a tenth of the power is 10 dB less.
double powerOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return sum / (double) std::max<size_t> (1, x.size());
}

// Builds the voice for a rate once and keeps it for the life of the process. The returned
// reference stays valid when other rates are added, because a std::map does not move its elements.
const Material& material (double rate)
{
    static std::map<double, Material> made;
    if (const auto found = made.find (rate); found != made.end())
        return found->second;
    // The entry goes into the map before the work starts, so a failure is kept too: later calls
    // find the empty voice and its reason at once, and do not try to sing again.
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
        // Samples at another rate would be heard at the wrong pitch and speed, so such a song is
        // left out. fileRate starts at 0 and therefore does not match if it was never set.
        if (fileRate == rate)
            songs.insert (songs.end(), sung.begin(), sung.end());
    }
    if (songs.empty())
    {
        m.missing = "festival or sox failed";
        return m;
    }
    // 300 s is 13,230,000 samples at 44.1 kHz and 14,400,000 at 48 kHz. The loop below wraps round
    // the songs with a modulo, which needs the check above that they are not empty.
    const auto count = (size_t) (300.0 * rate);
    m.voice.resize (count);
    for (size_t i = 0; i < count; ++i)
        m.voice[i] = songs[i % songs.size()];
    // The room comes before the noise, so the noise itself has no reverberation and its level is
    // measured against the voice as it sounds in the room.
    m.voice = zorvatest::inRoom (m.voice, rate, 0.5);
    // A thousandth of the power is 30 dB less. A voice with an RMS of 0.1 has a power of 0.01;
    // divided by 1000 that is 0.00001, an RMS of about 0.0032 for the noise.
    const auto added = noise (count, std::sqrt (powerOf (m.voice) / 1000.0), false, 77);
    for (size_t i = 0; i < count; ++i)
        m.voice[i] += added[i];
    // Analysed last, so that the notes describe the same samples that the clean-up is given.
    m.analysis = pitchanalysis::analyse (m.voice.data(), (int) count, rate, {});
    return m;
}

// What the child process hands back: plain numbers without pointers or strings, which mean the
// same in the parent. Counts travel as doubles, and a `wall` of -1 stands for a clean-up that did
// not finish.
struct Report
{
    double wall = -1, peakMb = 0, rt60 = -1, noiseDb = -200, clicks = 0, plosives = 0, breaths = 0;
};

// Runs process once on the 5-minute voice with the stage named by `stage`, or with every stage for
// "all". Any other name would switch on none of them. An empty Result comes back when there is no
// voice or no report from the child.
bench::Result runProcess (double rate, const char* stage)
{
    // Must stay in front of inChildProcess. Made inside the child, the voice would add to the
    // memory measured there, and the map entry would vanish with the child, so that each bench
    // would have to sing it again.
    const auto& m = material (rate);
    if (m.voice.empty())
    {
        std::printf ("  vocal clean-up: skipped, %s\n", m.missing.toRawUTF8());
        return {};
    }
    const juce::String s (stage);
    vocalcleanup::Settings settings;
    settings.clicks = s == "all" || s == "clicks";
    settings.plosives = s == "all" || s == "plosives";
    // The conditional operator binds more loosely than ||, so this reads as (all or denoise) ? 100
    // : 0. The two lines after it work the same way.
    settings.denoise = s == "all" || s == "denoise" ? 100.0f : 0.0f;
    settings.dereverb = s == "all" || s == "dereverb" ? 100.0f : 0.0f;
    settings.breathDb = s == "all" || s == "breaths" ? -12.0f : 0.0f;

    const auto got = bench::inChildProcess<Report> ([&]
    {
        // The buffer is the child's own, written once before the timing as the caller's
        // would be (pages shared with the parent would be copied on the first write).
        std::vector<float> x (m.voice);
        // ru_maxrss is a high-water mark, counted in kilobytes on Linux. The figure reported is
        // how far the mark rises during process: from 400,000 to 502,400 it is 102,400 / 1024 =
        // 100 MB. Memory that fits under the earlier mark does not show.
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        vocalcleanup::Stats stats;
        bool finished = false;
        const double wall = bench::timeSeconds ([&]
        {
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
    double start, end;
};

// Spreads the song's whole length evenly over its beats, then walks the parts; one without a
// positive pitch is a rest and just moves the time on. In 10 s with 20 beats a beat is 0.5 s, so a
// two-beat note after a one-beat rest spans 0.5 to 1.5 s.
std::vector<Span> notesOf (const benchsongs::Song& song, double seconds)
{
    const double beat = seconds / benchsongs::totalBeats (song.parts);
    std::vector<Span> notes;
    double at = 0.0;
    for (const auto& part : song.parts)
    {
        if (part.pitch > 0)
            notes.push_back ({ at, at + part.beats * beat });
        at += part.beats * beat;
    }
    return notes;
}

// The gaps between notes (and before the first), at least 300 ms long.
std::vector<Span> gapsOf (const std::vector<Span>& notes)
{
    std::vector<Span> gaps;
    double from = 0.0;
    for (const auto& n : notes)
    {
        // Notes at 0.5-1.0 s and 1.2-2.0 s give one gap, 0 to 0.5 s; the 0.2 s between them is too
        // short. With the 100 ms margins quality uses, the shortest gap still leaves 100 ms to
        // measure. Silence after the last note is not returned.
        if (n.start - from >= 0.3)
            gaps.push_back ({ from, n.start });
        from = n.end;
    }
    return gaps;
}

// The level in dB of `x` over the spans, each shrunk by `margin` seconds at both ends.
double levelDb (const std::vector<float>& x, double rate, const std::vector<Span>& spans, double margin)
{
    double sum = 0.0, count = 0.0;
    // All spans go into one sum, so the level is a mean over samples and long spans weigh more
    // than short ones. A span shorter than twice the margin adds nothing: 80 ms with a margin of
    // 50 ms would begin after its own end.
    for (const auto& s : spans)
        for (auto i = (size_t) std::max (0.0, (s.start + margin) * rate); i < (size_t) ((s.end - margin) * rate) && i < x.size(); ++i)
        {
            sum += (double) x[i] * x[i];
            count += 1.0;
        }
    // The small constant keeps the logarithm finite: silence, or no samples at all, reads as -300
    // dB.
    return 10.0 * std::log10 (sum / std::max (1.0, count) + 1e-30);
}

// Writes up to the first 8 s of `x` as a 16-bit mono WAV in `temp` and has sox draw it into a PNG
// in a fixed folder under /tmp. The picture is an extra: if it cannot be made, the bench goes on
// without it.
void picture (const std::vector<float>& x, double rate, const juce::File& temp, const juce::String& name,
              const juce::String& title)
{
    const auto pictures = juce::File ("/tmp").getChildFile ("zorva-bench-spectrogram");
    pictures.createDirectory();
    const auto wav = temp.getChildFile (name + ".wav");
    const auto png = pictures.getChildFile (name + ".png");
    // A JUCE file output stream appends to a file that already exists, so an old one has to go
    // first.
    wav.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    const float* channels[] = { x.data() };
    const auto count = std::min<size_t> (x.size(), (size_t) (8.0 * rate));
    writer->writeFromFloatArrays (channels, 1, (int) count);
    // Destroying the writer completes the WAV header and closes the file. sox must not be started
    // before that.
    writer.reset();
    bool failed = false;
    benchsongs::run ({ "sox", wav.getFullPathName(), "-n", "rate", "16k", "spectrogram", "-y", "513", "-t", title, "-o",
                       png.getFullPathName() }, failed);
    if (! failed)
        std::printf ("  spectrogram: %s\n", png.getFullPathName().toRawUTF8());
}

// Measures two stages on songs whose clean form is known. The first pass sings each song, adds
// noise and denoises it; the second takes the kept songs, puts them in rooms and dereverberates
// them. A row is printed for each case, while the Result gathers the time spent in process.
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
        vocalcleanup::Stats stats;
        // Just the call to process is timed; singing, adding noise and measuring levels stay
        // outside the figure. An empty analysis is passed here.
        result.wallSeconds += bench::timeSeconds ([&]
        {
            vocalcleanup::process (x.data(), (int) x.size(), rate, settings, {}, stats, {});
        });
        result.audioSeconds += (double) x.size() / rate;
        return stats;
    };

    std::printf ("  noise: levels in dBFS; gaps between written notes (100 ms in from their ends), notes 50 ms in\n");
    std::printf ("  %-16s %-6s %5s %8s %7s %9s %9s %7s %8s %9s %9s\n", "song", "noise", "SNR", "denoise", "added",
                 "noiseDb", "gap in", "gap out", "gap drop", "note d", "vs clean");
    // These two lists share their index: songNotes[s] belongs to cleanSongs[s]. Both are filled
    // after the check that skips a song, so that they stay in step.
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
        const double cleanNotes = levelDb (clean, rate, notes, 0.05);

        for (bool pink : { false, true })
            for (double snr : { 20.0, 10.0 })
            {
                // The ratio is taken against the mean power of the whole song, rests included. At
                // 20 dB the power is divided by 100, so the noise has a tenth of the song's RMS.
                const double rms = std::sqrt (powerOf (clean) / std::pow (10.0, snr / 10.0));
                // The same seed for every case means that 20 and 10 dB differ by the scale of the
                // noise and not by its samples.
                const auto added = noise (clean.size(), rms, pink, 99);
                auto noisy = clean;
                for (size_t i = 0; i < noisy.size(); ++i)
                    noisy[i] += added[i];
                for (float strength : { 50.0f, 100.0f })
                {
                    // A fresh copy for each strength, since process works in place and `noisy` is
                    // still needed for the levels before cleaning.
                    auto x = noisy;
                    vocalcleanup::Settings settings;
                    settings.denoise = strength;
                    const auto stats = cleanTimed (x, settings);
                    const double gapIn = levelDb (noisy, rate, gaps, 0.1), gapOut = levelDb (x, rate, gaps, 0.1);
                    // Noise raises the level inside the notes too, so 'note d' is expected below
                    // 0. Where a note stands 10 dB above the noise, the sum is 0.41 dB louder than
                    // the note; removing exactly the noise would show -0.41 there and 0 in 'vs
                    // clean'.
                    const double noteIn = levelDb (noisy, rate, notes, 0.05), noteOut = levelDb (x, rate, notes, 0.05);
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
        // Set after the whole song and not beside the pictures, so the first song that could be
        // sung is the one that may be drawn.
        pictured = true;
    }

    std::printf ("  room: song convolved with decaying noise (RT60 0: the dry song); tail = the 200 ms after each note "
                 "followed by a rest\n");
    std::printf ("  %-16s %6s %7s %9s %9s %9s %9s\n", "song", "RT60", "rt60", "tail in", "tail out", "tail drop", "note d");
    pictured = false;
    for (size_t s = 0; s < cleanSongs.size(); ++s)
    {
        const auto& [name, clean] = cleanSongs[s];
        const auto& notes = songNotes[s];
        // A tail is measured where no new note covers it. After a note ending at 3.0 s, a next
        // note at 3.1 s rules it out, and one at 3.5 s gives the tail 3.0 to 3.2 s. The last note
        // counts as well; levelDb stops at the end of the samples if its tail runs past them.
        std::vector<Span> tails;
        for (size_t i = 0; i < notes.size(); ++i)
            if (i + 1 == notes.size() || notes[i + 1].start - notes[i].end >= 0.2)
                tails.push_back ({ notes[i].end, notes[i].end + 0.2 });
        for (double rt60 : { 0.0, 0.3, 0.6, 1.2 })
        {
            // 0: the dry song, for the decays of the voice itself.
            const auto room = rt60 > 0.0 ? zorvatest::inRoom (clean, rate, rt60) : clean;
            auto x = room;
            vocalcleanup::Settings settings;
            settings.dereverb = 100.0f;
            const auto stats = cleanTimed (x, settings);
            // No margin for the tails: the decay is loudest right after the note, and that part
            // has to count. The notes keep their 50 ms margin, which leaves out their edges.
            const double tailIn = levelDb (room, rate, tails, 0.0), tailOut = levelDb (x, rate, tails, 0.0);
            const double noteIn = levelDb (room, rate, notes, 0.05), noteOut = levelDb (x, rate, notes, 0.05);
            std::printf ("  %-16s %6.1f %7.2f %9.1f %9.1f %9.1f %9.2f\n", name.toRawUTF8(), rt60, (double) stats.rt60, tailIn,
                         tailOut, tailIn - tailOut, noteOut - noteIn);
            std::fflush (stdout);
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

// The parentheses round the list of rates are needed: the preprocessor splits macro arguments at
// commas inside braces, but not inside parentheses. Within one process, the first of these benches
// at a rate makes the voice and the others reuse it.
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
namespace cleanupcachebench
{
// Owns a folder for the length of a bench and deletes it, with the take and its cache, on leaving.
// It must not be copied, because the copy's destructor would delete the folder while the first is
// still using it.
struct Scratch
{
    // createTempFile just picks an unused name; the constructor makes the directory.
    juce::File folder = juce::File::createTempFile ("zorva-bench-cleanupcache");
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

// Both cache benches clean with these settings. breathDb is not set here and keeps its default.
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
    // The fastest run is the one least disturbed by other work on the machine. If 200 calls take
    // 0.05 s, the result is 0.05 / 200 * 1000 = 0.25 ms. `calls` must not be 0.
    double best = 1.0e30;
    for (int r = 0; r < runs; ++r)
        best = std::min (best, bench::timeSeconds ([&] { for (int i = 0; i < calls; ++i) fn(); }) / calls * 1000.0);
    return best;
}

// The first cleanedDry fills the cache of a newly written take and is timed for the note alone;
// the five calls after it, with the same take and settings, make up the bench's figure.
bench::Result warmCache (double rate)
{
    constexpr double seconds = 300.0;
    Scratch scratch;
    const auto take = scratch.folder.getChildFile ("take");
    bench::writeSungVoice (take.getChildFile ("Vocal (dry).wav"), rate, seconds);
    const auto settings = benchSettings();

    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    vocalcleanup::Stats stats;
    juce::String error;
    // The clean-up asks its cancel callback between stages; a warm cache never asks it.
    int asked = 0;
    // Returning false means "do not cancel", so the callback counts without changing the outcome.
    const auto counting = [&asked] { ++asked; return false; };
    const double renderSeconds = bench::timeSeconds ([&] { vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, counting); });
    // Kept before the reset so that the warm calls are counted by themselves. The note reports a
    // second cleaning when the callback was asked in both phases.
    const int askedWhenRendering = asked;
    asked = 0;

    constexpr int calls = 5;
    // In the loop the call stands to the left of `&& ok`, so it is made even after an earlier
    // failure. The other way round, && would skip the remaining calls and the time would cover
    // fewer than `calls` of them.
    bool ok = true;
    bench::Result r;
    r.audioSeconds = seconds * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            ok = vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, counting) && ok;
    });
    char line[320];
    // The size counts 4 bytes for each sample of one channel: 300 s at 48 kHz is 14.4 million
    // samples, printed as 58 MB. The joined error string is a temporary that lives until the end
    // of this statement, so its raw pointer is good for the length of the call.
    std::snprintf (line, sizeof line, "cleanedDry warm: %.1f ms a call (the first call, which cleaned and cached: %.0f ms); "
                                      "voice %.0f MB%s%s",
                   r.wallSeconds / calls * 1000.0, renderSeconds * 1000.0, (double) out.getNumSamples() * 4.0 / 1.0e6,
                   asked > 0 && askedWhenRendering > 0 ? "; CLEANED AGAIN: the cache was not used" : "",
                   ok ? "" : (" ; error: " + error).toRawUTF8());
    r.note = line;
    return r;
}

// Times cachedStats for settings that are in the cache and for settings that are not. Its figures
// go into the note; audioSeconds and wallSeconds are left as they were.
bench::Result statsOnMessageThread (double rate)
{
    Scratch scratch;
    const auto take = scratch.folder.getChildFile ("take");
    bench::writeSungVoice (take.getChildFile ("Vocal (dry).wav"), rate, 300.0);
    const auto settings = benchSettings();
    juce::AudioBuffer<float> out;
    double outRate = 0.0;
    vocalcleanup::Stats stats;
    juce::String error;
    // Fills the cache, without a cancel callback. The matching case below depends on it.
    vocalcleanup::cleanedDry (take, settings, out, outRate, stats, error, {});

    // Each flag stays true only if all 1000 calls (5 runs of 200) gave the expected answer. As in
    // warmCache, the call comes before the && so that it is never skipped.
    bool hit = true, missOk = true;
    const double warmMs = bestMsPerCall (5, 200, [&] { hit = vocalcleanup::cachedStats (take, settings, stats) && hit; });
    // One changed value is enough: the cache was made with denoise at 50, so a lookup with 60 has
    // to answer no.
    auto other = settings;
    other.denoise = 60.0f;
    const double missMs = bestMsPerCall (5, 200, [&] { missOk = ! vocalcleanup::cachedStats (take, other, stats) && missOk; });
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

// A sum and not a mean, so two results can be compared directly only over stretches of equal
// length. The end is clipped to the vector.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        s += (double) x[i] * x[i];
    return s;
}

// For ratios of energy or power, hence the factor 10. A ratio of 0 is held at -300 dB instead of
// minus infinity.
double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

// The sung phrases: runs of notes with gaps under 150 ms between them.
struct Phrase
{
    double start, end;
};

// Takes the notes the pitch analysis finds, not the written ones, and relies on their coming in
// time order. Notes at 1.0-1.4, 1.5-2.0 and 2.3-2.8 s give two phrases: the gap of 0.1 s is joined
// and the one of 0.3 s splits.
std::vector<Phrase> phrasesOf (const std::vector<float>& voice, double rate)
{
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    std::vector<Phrase> phrases;
    for (const auto& note : analysis.notes)
    {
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
    // Each pair is half-open, the second index being one past the last changed sample. The
    // comparison is exact, so even the smallest change counts, and `b` must be at least as long as
    // `a`. With `join` at 20, a run ending at 103 takes in a change at 123, while one at 124
    // starts a new run.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            if (! runs.empty() && i - runs.back().second <= join)
                runs.back().second = i + 1;
            else
                runs.push_back ({ i, i + 1 });
        }
    return runs;
}

void clicks (const char* songName, const std::vector<float>& clean, double rate, bench::Result& result)
{
    // Without additions: every repair is a false one.
    auto asSung = clean;
    const int onClean = vocalcleanup::declick (asSung.data(), (int) asSung.size(), rate);

    for (const int width : { 1, 3 })
    {
        constexpr int added = 40;
        const double shape[3] = { 1.0, 0.7, -0.4 };
        auto input = clean;
        std::vector<size_t> places;
        double impulseEnergy = 0.0;
        for (int k = 0; k < added; ++k)
        {
            // Spreads the 40 impulses evenly from 6.1 % to 93.9 % of the song. Staying away from
            // both ends also keeps the window of 10 samples on either side, used for the error
            // below, inside the vector.
            const auto at = (size_t) ((0.05 + 0.9 * (k + 0.5) / added) * (double) clean.size());
            // The impulses alternate in sign and size, so both directions and two heights are
            // tried.
            const double height = (k % 2 == 0 ? 0.25 : -0.15);
            for (int j = 0; j < width; ++j)
            {
                const double v = width == 1 ? height : height * shape[j];
                input[at + (size_t) j] += (float) v;
                impulseEnergy += v * v;
            }
            places.push_back (at);
        }
        auto output = input;
        double wall = bench::timeSeconds ([&] { vocalcleanup::declick (output.data(), (int) output.size(), rate); });
        result.wallSeconds += wall;
        result.audioSeconds += (double) clean.size() / rate;

        // Repairs less than about 20 samples apart count as one stretch, so one mended click that
        // left a few samples unchanged is not counted several times.
        const auto runs = changedRuns (input, output, 20);
        int found = 0, falseRuns = 0;
        double errorEnergy = 0.0;
        std::vector<bool> hit (places.size(), false);
        for (const auto& [from, to] : runs)
        {
            bool any = false;
            // A stretch must cover the whole impulse. For three samples at 5000, the stretch 4998
            // to 5004 finds it; 5001 to 5004 does not, and then the click counts as missed and the
            // stretch as false. One long stretch may find several clicks.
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
            // The window reaches past the impulse so that harm done to its neighbours counts as
            // error too. A click left untouched gives 0 dB, because the error then equals the
            // impulse; -20 dB means that 1 % of its energy is left.
            for (size_t i = places[k] - 10; i < places[k] + (size_t) width + 10; ++i)
            {
                e += ((double) output[i] - clean[i]) * ((double) output[i] - clean[i]);
                impulse += ((double) input[i] - clean[i]) * ((double) input[i] - clean[i]);
            }
            errorEnergy += e;
            each.push_back (db (e / impulse));
        }
        // Sorted for the median, the upper of the two middle values for 40 clicks. A few bad
        // repairs can rule the overall error, while the median shows how a typical click came out.
        std::sort (each.begin(), each.end());
        std::printf ("  %-16s clicks %d-sample  %5d %6d %7d %7d %10d %12.1f   (median of the clicks %.1f dB)\n", songName, width,
                     added, found, added - found, falseRuns, onClean, db (errorEnergy / impulseEnergy), each[each.size() / 2]);
    }
}

void plosives (const char* songName, const std::vector<float>& clean, const std::vector<Phrase>& phrases, double rate,
               bench::Result& result)
{
    auto asSung = clean;
    // The baseline for the "on clean" column: what the stage counts in the song before any burst
    // is added.
    const int onClean = vocalcleanup::deplosive (asSung.data(), (int) asSung.size(), rate);

    auto input = clean;
    std::vector<size_t> starts;
    for (const auto& p : phrases)
    {
        const auto at = (size_t) (std::max (0.0, p.start - 0.01) * rate);
        // Leaves out phrases too near either end of the song. The 0.3 s kept free at the end is
        // more than the 0.12 s burst needs, so the writes below stay inside the vector.
        if (at < (size_t) (0.1 * rate) || at + (size_t) (0.3 * rate) >= input.size())
            continue;
        for (size_t k = 0; k < (size_t) (0.12 * rate); ++k)
        {
            const double t = (double) k / rate;
            // The sine starts at 0, so the burst begins without a step. By its end at 0.12 s the
            // envelope has fallen to e^-4.8, about 0.8 % of its start, so the cut there is small.
            input[at + k] += (float) (0.3 * std::exp (-t / 0.025) * std::sin (twoPi * 60.0 * t));
        }
        starts.push_back (at);
    }
    auto output = input;
    int count = 0;
    result.wallSeconds += bench::timeSeconds ([&] { count = vocalcleanup::deplosive (output.data(), (int) output.size(), rate); });
    result.audioSeconds += (double) clean.size() / rate;

    // Input and output go through the same filter, so whatever it does to the signal is in both
    // and the ratio shows the stage's own effect.
    const auto lowIn = zorvatest::lowBand150 (input, rate), lowOut = zorvatest::lowBand150 (output, rate);
    int treated = 0;
    double dropSum = 0.0;
    for (const auto at : starts)
    {
        const auto to = at + (size_t) (0.06 * rate);
        const double drop = db (energy (lowIn, at, to) / energy (lowOut, at, to));
        // 6 dB is about a quarter of the energy, or half the amplitude.
        treated += drop >= 6.0 ? 1 : 0;
        dropSum += drop;
    }
    // `count` is the stage's own tally and `treated` is judged here by the drop. The two can
    // disagree, so the difference shown as false is held at 0 or above.
    std::printf ("  %-16s plosives          %5zu %6d %7zu %7d %10d %12.1f   (band drop, dB)\n", songName, starts.size(), treated,
                 starts.size() - (size_t) treated, std::max (0, count - treated), onClean,
                 starts.empty() ? 0.0 : dropSum / (double) starts.size());
}

void breaths (const char* songName, const std::vector<float>& song, const std::vector<Phrase>& phrases, double rate,
              bench::Result& result)
{
    // The voice's level over its phrases.
    double voicePower = 0.0;
    size_t voiced = 0;
    for (const auto& p : phrases)
    {
        voicePower += energy (song, (size_t) (p.start * rate), (size_t) (p.end * rate));
        voiced += (size_t) ((p.end - p.start) * rate);
    }
    // Mean power over the phrases alone; the rests would pull the level down, and the inserts are
    // scaled from it. The divisor is at least 1 in case no phrase was found.
    const double voiceRms = std::sqrt (voicePower / (double) std::max<size_t> (1, voiced));

    // A take: 2 s before the song and 1 s after it, and a microphone floor 75 dB under full
    // scale throughout (the noise stage's floor comes from the quietest blocks).
    const double lead = 2.0;
    std::vector<float> take ((size_t) (lead * rate), 0.0f);
    take.insert (take.end(), song.begin(), song.end());
    take.resize (take.size() + (size_t) rate, 0.0f);

    for (const bool breath : { true, false })
    {
        auto input = take;
        std::minstd_rand random (breath ? 99 : 98);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        // Noise spread evenly between -a and a has an RMS of a / sqrt(3), so the amplitude is
        // raised by sqrt(3) to put the RMS at -75 dB: 0.000178 becomes 0.000308.
        const double floorAmplitude = std::pow (10.0, -75.0 / 20.0) * std::sqrt (3.0);
        for (auto& v : input)
            v += (float) (floorAmplitude * unit (random));

        // In every gap of 0.44 s or more: a 0.3 s band of noise at 500-4000 Hz, 24 dB under
        // the voice (a breath), or a 0.15 s band at 5.5-6.5 kHz, 20 dB under it (an "s"):
        // 60 sines with random phases, faded in and out over 20 ms.
        std::vector<std::pair<size_t, size_t>> inserts;
        for (size_t k = 0; k + 1 < phrases.size(); ++k)
        {
            const double gap = phrases[k + 1].start - phrases[k].end;
            if (gap < 0.44)
                continue;
            const double length = breath ? 0.3 : 0.15;
            // Centres the insert in the gap: with 0.5 s free, a 0.3 s breath starts 0.1 s after
            // the phrase. The phrase times count from the start of the song, so `lead` has to be
            // added to reach the same place in the take.
            const auto from = (size_t) ((lead + phrases[k].end + 0.5 * (gap - length)) * rate), count = (size_t) (length * rate);
            std::vector<double> hz, phase;
            for (int j = 0; j < 60; ++j)
            {
                // `unit` gives -1 to 1; adding 1 and halving maps it to 0 to 1, then to the band.
                // A draw of 0 gives 2250 Hz for a breath and 6000 Hz for an "s".
                hz.push_back (breath ? 500.0 + 3500.0 * 0.5 * (unit (random) + 1.0) : 5500.0 + 1000.0 * 0.5 * (unit (random) + 1.0));
                phase.push_back (twoPi * unit (random));
            }
            // 60 sines of amplitude 1 with unrelated phases have a mean power of about 60 / 2, so
            // sqrt(2 / 60) brings their sum to an RMS of 1. The factors 0.063 and 0.1 then set it
            // 24 and 20 dB under the voice.
            const double amplitude = voiceRms * (breath ? 0.063 : 0.1) * std::sqrt (2.0 / 60.0);
            const auto fade = (size_t) (0.02 * rate);
            for (size_t i = 0; i < count; ++i)
            {
                double v = 0.0;
                for (size_t j = 0; j < hz.size(); ++j)
                    v += std::sin (twoPi * hz[j] * (double) i / rate + phase[j]);
                const double edge = std::min ({ 1.0, (double) i / (double) fade, (double) (count - i) / (double) fade });
                input[from + i] += (float) (amplitude * edge * v);
            }
            inserts.push_back ({ from, from + count });
        }

        // The phrases above cannot stand in for this analysis: their times are 2 s early for the
        // take, and they were found without the inserts.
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
            // Measures the middle half of the insert, away from its fades and from any gradual
            // change of gain at its edges. Of 14,400 samples, 3600 are left out at each end.
            const auto middleFrom = from + (to - from) / 4, middleTo = to - (to - from) / 4;
            const double drop = db (energy (input, middleFrom, middleTo) / energy (output, middleFrom, middleTo));
            lowered += drop >= 3.0 ? 1 : 0;
            dropSum += drop;
        }
        const int added = (int) inserts.size();
        // For the "s" bursts the columns turn round, since leaving them alone is the right result:
        // of 10 bursts with 2 lowered, 8 are found and 2 missed.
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

// Sings each song once, finds its phrases in the clean version and hands both to the three checks,
// which print their rows under the shared header and add their time to the same Result.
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
