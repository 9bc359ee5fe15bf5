// The offline render of a take's backing: its beat grid, the song colour and the
// backing-music render.
#include "BenchRender.h"
#include "takes/render/BeatGrid.h"
#include "takes/LoudnessMeter.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"

// The beat grid of a take's backing: beatsFor on a 5-minute stereo backing at 48 kHz,
// tracked (no "beats.json") and from the cache. Then its quality on click and drum
// backings made by sox at 90, 120 and 150 BPM, recorded with a dry lead of 50 ms:
// the period's error in percent and the distance of each found beat from the made one.
namespace beatgridbench
{

// Owns the folder tree of one take. The destructor deletes all of it, so the audio, the cached
// beats and sox's part files go away on early returns and `continue` as well. `folder` must stay
// declared before `take`, whose initialiser uses it.
struct ScratchTake
{
    // createTempFile only picks an unused name. The directory comes into being in the constructor,
    // where take.createDirectory() makes the parent along with it.
    juce::File folder = juce::File::createTempFile ("zorva-bench-beats");
    juce::File take = folder.getChildFile ("take");
    ScratchTake() { take.createDirectory(); }
    ~ScratchTake() { folder.deleteRecursively(); }
};

// A 120 BPM band in stereo: a kick on every beat, a noise snare on the off beats and a
// bass line that changes note each bar, as 16-bit PCM the way backings are recorded.
void writeBand (const juce::File& file, double rate, double seconds)
{
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. It completes the WAV header when it is destroyed,
    // so the file is only ready to read once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    const auto total = (long long) (seconds * rate);
    // Beat length in whole samples: 24000 at 48 kHz. All positions below come from integer
    // division and remainder by it, so the beats do not drift over the five minutes.
    const auto beat = (long long) (0.5 * rate);
    // The fixed seed gives the same noise on each run, so timings and beat counts can be compared
    // between runs.
    std::minstd_rand random (3);
    juce::AudioBuffer<float> block (2, 65536);
    double phase = 0.0;
    // Works in pieces so that only 65536 frames are held at a time. At 48 kHz, 300 s is 14,400,000
    // frames: 219 full pieces and a last one of 47,616, which is why `n` is clipped to what is
    // left.
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        for (int i = 0; i < n; ++i)
        {
            const long long k = p + i;
            const double t = (double) (k % beat) / rate;
            // The sine's phase is written out directly: its frequency starts at 350 Hz and settles
            // at 50 Hz as the second term dies away. At the 0.15 s cut the envelope is down to
            // about 2 percent, so the cut makes hardly any step.
            const double kick = t < 0.15 ? 0.6 * std::exp (-t / 0.04) * std::sin (6.283185307179586 * (50.0 * t + 300.0 * t * std::exp (-t / 0.03))) : 0.0;
            // Drawn for each sample, also where no snare sounds, so the noise at a given sample
            // depends only on its position. The result is scaled to about -1 ... 1.
            const double noise = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
            const bool offBeat = (k / beat) % 2 == 1;
            const double snare = offBeat && t < 0.1 ? 0.3 * std::exp (-t / 0.03) * noise : 0.0;
            // Phase is summed sample by sample so that a change of note bends the wave without a
            // jump, which could pass for an extra onset. The bar number times 5, modulo 12, is the
            // step in semitones: bars 0, 1, 2, 3 give 0, 5, 10, 3, or about 55, 73.4, 98 and 65.4
            // Hz.
            phase += 6.283185307179586 * 55.0 * std::pow (2.0, (double) ((k / (4 * beat)) * 5 % 12) / 12.0) / rate;
            const double bass = 0.2 * std::sin (phase);
            block.setSample (0, i, (float) (kick + snare + bass));
            // The quieter snare on the right makes the two channels differ, so the file is not
            // just mono stored twice.
            block.setSample (1, i, (float) (kick + 0.8 * snare + bass));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

// Times beatsFor on one take in two states, without and then with its cache file. 300 s at 120 BPM
// holds 600 beats, the number the note compares with.
bench::Result runBeatsFor (double rate)
{
    constexpr double seconds = 300.0;
    ScratchTake scratch;
    writeBand (scratch.take.getChildFile ("Backing.wav"), rate, seconds);
    const auto cache = scratch.take.getChildFile ("analysis").getChildFile ("beats.json");

    timestretch::Beats tracked;
    double uncached = 1.0e30;
    // The cache file is removed before each timed run so that the tracker really works, and the
    // faster run is kept to shed disturbance from the machine. The second run's cache stays in
    // place for the cached timing below, so the two measurements must keep this order.
    for (int i = 0; i < 2; ++i)
    {
        cache.deleteFile();
        uncached = std::min (uncached, bench::timeSeconds ([&] { tracked = timestretch::beatsFor (scratch.take); }));
    }
    constexpr int calls = 20;
    // The sum keeps the calls' results in use and also checks them: with 600 tracked beats, 20
    // cached calls must add up to 12000, otherwise the note says that the cache gave another grid.
    // Only the counts are compared, not the times.
    size_t beats = 0;
    const double cached = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            beats += timestretch::beatsFor (scratch.take).times.size();
    }) / calls;

    // Stretches where the tracker was not sure enough to lay beats: the longest gap.
    double longestGap = 0.0;
    // Starts at the second beat, so a grid of no beats or one beat gives a gap of 0. A full 120
    // BPM grid gives about 0.5 s; beats at 10.0 and 14.0 s with none between give 4.0.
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
    // The trailing "s" makes sox read the length as a count of samples, not seconds. The three
    // tempos used give whole numbers, 32000, 24000 and 19200 samples for 90, 120 and 150 BPM, so
    // no rounding error builds up over the bars.
    const auto beatSamples = juce::String (juce::roundToInt (48000.0 * 60.0 / bpm)) + "s";
    const auto f = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // The rate and channels stand before "-n": they are the null input's own.
    const juce::StringArray head { "-r", "48000", "-c", "1", "-n" };
    // Makes one sound that lasts exactly one beat: two seconds of silence are added, more than the
    // longest beat here (0.67 s at 90 BPM), and the whole is cut to length. Files made this way
    // can be joined end to end and stay on the grid.
    const auto sound = [&] (const char* name, const juce::StringArray& synth)
    {
        auto args = head;
        args.add (f (name));
        args.addArray (synth);
        args.addArray ({ "pad", "0", "2", "trim", "0", beatSamples });
        return sox (args);
    };
    bool ok = true;
    if (drums)
    {
        // With -m sox mixes its inputs; without it, several inputs are joined in order. So kick
        // with hat and snare with hat become two one-beat files, which alternate to form the bar.
        // The && chain stops at the first step that fails, as later steps read the earlier files.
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
    // `repeat` counts the extra passes, hence bars - 1: 15 repeats make 16 bars. `pad` has to
    // follow it, or the silence would come back before every bar. The last effect copies the mono
    // signal to both channels.
    return ok && sox ({ f ("bar.wav"), out.getFullPathName(), "repeat", juce::String (bars - 1), "pad", juce::String (lead), "0", "channels", "2" });
}

// Ignores the rate it is given, since the backings are made at 48 kHz. Without sox it returns an
// empty result and the benchmark goes on.
bench::Result gridQuality (double)
{
    if (! benchsongs::programRuns ({ "sox", "--version" }))
    {
        std::printf ("  beat grid quality: skipped, sox is not installed (scripts/setup.sh installs it)\n");
        return {};
    }
    constexpr double rate = 48000.0, silence = 0.3;
    constexpr int dryLead = 2400, bars = 16;
    bench::Result result;
    std::printf ("  %-8s %5s %9s %9s %11s %11s %11s %7s %6s\n", "backing", "BPM", "period s", "error %", "beats found",
                 "median ms", "worst ms", "mean ms", "conf");
    for (bool drums : { false, true })
        for (double bpm : { 90.0, 120.0, 150.0 })
        {
            // A new take for each case, so no cached grid from the previous tempo can be found.
            ScratchTake scratch;
            const auto backing = scratch.take.getChildFile ("Backing.wav");
            if (! makeBacking (scratch.folder, backing, bpm, drums, bars, silence))
                continue;
            // Gives the take a dry lead of 2400 samples, 50 ms at 48 kHz. The expected beat times
            // below are moved by the same amount, so the two must change together.
            scratch.take.getChildFile ("recording.json")
                .replaceWithText ("{\"start\": {\"latency\": {\"dryLeadSamples\": " + juce::String (dryLead) + "}}}");

            timestretch::Beats grid;
            result.wallSeconds += bench::timeSeconds ([&] { grid = timestretch::beatsFor (scratch.take); });
            // Beat and file length as made: at 120 BPM, 0.5 s a beat and 0.3 + 64 * 0.5 = 32.3 s.
            const double beat = 60.0 / bpm, seconds = silence + bars * 4 * beat;
            result.audioSeconds += seconds;

            // Each beat as made, in the dry voice's time: the lead earlier than in the backing.
            const double first = silence - dryLead / rate;
            std::vector<double> errors, signedErrors;
            for (double t : grid.times)
            {
                // Finds the nearest made beat. With `first` at 0.25 and 120 BPM, a found beat at
                // 1.262 s gives k = 2, made at 1.25 s, an error of +12 ms. An error can therefore
                // not exceed half a beat, and a grid at half the tempo still scores well here; the
                // period column shows that case.
                const double k = std::round ((t - first) / beat);
                // Found beats before the first or after the last made one have no counterpart and
                // stay out of the errors. They still count in "beats found", which prints the size
                // of the whole grid.
                if (k < 0.0 || k >= bars * 4)
                    continue;
                const double e = (t - (first + k * beat)) * 1000.0;
                // Signed errors show a constant shift, early or late; the absolute ones show the
                // spread. Errors of -10 and +10 ms have a mean of 0 but a median size of 10.
                signedErrors.push_back (e);
                errors.push_back (std::abs (e));
            }
            double mean = 0.0;
            // With no errors the loop does not run, so there is no division by zero. The table
            // then prints nan in place of the 0 left here.
            for (double e : signedErrors)
                mean += e / (double) signedErrors.size();
            // A period of 0 prints nan for its error, not -100 percent. At 150 BPM a found period
            // of 0.8 s against 0.4 s prints +100.
            std::printf ("  %-8s %5.0f %9.4f %9.2f %5zu of %3d %11.1f %11.1f %7.1f %6.2f\n", drums ? "drums" : "clicks", bpm,
                         grid.period, grid.period > 0.0 ? (grid.period / beat - 1.0) * 100.0 : std::nan (""), grid.times.size(),
                         bars * 4, bench::medianOf (errors),
                         errors.empty() ? std::nan ("") : *std::max_element (errors.begin(), errors.end()), errors.empty() ? std::nan ("") : mean,
                         (double) grid.confidence);
            // Pushes each row out at once, since the next case takes a while to build and track.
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
// Song colour and the backing-music render. The colour: one 256-sample stereo block of
// each preset at full amount on loud stereo music (ns a block, x real time). The backing:
// renderToCache of a 5-minute 48 kHz wide stereo backing with a festival-sung voice in
// its centre, with EQ, vocal reduction 100 and -14 LUFS, in a child process (x real time,
// peak memory). Quality: the written file's loudness re-measured against the target
// (LU), and the drop of the centred voice under vocal reduction 100, measured on the
// voice band (200 Hz to 5 kHz) of what the voice adds to the render.
namespace colourbench
{
constexpr double twoPi = 6.283185307179586;

// A wide stereo band: a kick and a bass in the centre, a chord pad with other voicings on
// each side, and independent noise hi-hats left and right.
void band (std::vector<float>& left, std::vector<float>& right, double rate, size_t count)
{
    left.assign (count, 0.0f);
    right.assign (count, 0.0f);
    std::minstd_rand random (7);
    // 120 BPM again, counted in samples. The bass below holds a note for 8 of these beats, 4 s.
    const auto beat = (size_t) (0.5 * rate);
    const double padLeft[] = { 220.0, 277.18, 329.63 }, padRight[] = { 164.81, 246.94, 369.99 };
    for (size_t k = 0; k < count; ++k)
    {
        const double t = (double) (k % beat) / rate, s = (double) k / rate;
        const double kick = t < 0.15 ? 0.5 * std::exp (-t / 0.04) * std::sin (twoPi * (50.0 * t + 300.0 * t * std::exp (-t / 0.03))) : 0.0;
        const double bass = 0.15 * std::sin (twoPi * 55.0 * std::pow (2.0, (double) ((k / (8 * beat)) * 5 % 12) / 12.0) * s);
        double l = 0.0, r = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            // The added j and 2 * j are phase offsets in radians, which keep the partials from all
            // starting at zero together. Because the two sides play different notes, the pad has a
            // strong side signal, which vocal reduction can be checked against.
            l += 0.05 * std::sin (twoPi * padLeft[j] * s + j);
            r += 0.05 * std::sin (twoPi * padRight[j] * s + 2 * j);
        }
        const double hatEnvelope = t < 0.05 ? std::exp (-t / 0.01) : 0.0;
        // Left and right take separate draws in a fixed order, which makes the hi-hats independent
        // yet the same on each run. One shared draw would put them in the centre, where the voice
        // is.
        const double noiseL = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        const double noiseR = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        left[k] = (float) (kick + bass + l + 0.08 * hatEnvelope * noiseL);
        right[k] = (float) (kick + bass + r + 0.08 * hatEnvelope * noiseR);
    }
}

// The festival-sung songs one after another, repeated to `count` samples at `rate`.
std::vector<float> sungVoice (const juce::File& folder, double rate, size_t count)
{
    std::vector<float> sung;
    for (const auto& [fileName, key] : benchsongs::songList)
    {
        juce::ignoreUnused (key);
        benchsongs::Song song;
        double fileRate = 0.0;
        const auto voice = benchsongs::singAtRate (fileName, folder, rate, song, fileRate);
        // One song that fails or comes at another rate gives up the whole voice. An empty vector
        // is the callers' signal to skip the benchmark.
        if (voice.empty() || fileRate != rate)
            return {};
        sung.insert (sung.end(), voice.begin(), voice.end());
    }
    // Guards the remainder below, which would divide by zero on an empty voice.
    if (sung.empty())
        return {};
    std::vector<float> out (count);
    for (size_t i = 0; i < count; ++i)
        out[i] = sung[i % sung.size()];
    return out;
}

bool writeStereo (const juce::File& file, const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    // JUCE's output stream appends to a file that exists, so an old file must go first or the new
    // audio would land behind it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    const float* channels[] = { left.data(), right.data() };
    // Takes the length from `left`, so `right` must be at least as long. The header is completed
    // as the writer goes out of scope, before the caller can open the file. Samples beyond full
    // scale are clipped in the 16-bit format.
    return writer != nullptr && writer->writeFromFloatArrays (channels, 2, (int) left.size());
}

// Returns false, with both vectors as they were, if the file cannot be opened or is not stereo.
// Callers that ignore the result pass empty vectors and check the size later or measure what they
// got.
bool readStereo (const juce::File& file, std::vector<float>& left, std::vector<float>& right)
{
    juce::WavAudioFormat wav;
    // `true` makes JUCE delete the stream if no reader can be made; otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return false;
    left.assign ((size_t) reader->lengthInSamples, 0.0f);
    right.assign ((size_t) reader->lengthInSamples, 0.0f);
    float* channels[] = { left.data(), right.data() };
    return reader->read (channels, 2, 0, (int) reader->lengthInSamples);
}

// Feeds the whole signal to a fresh meter in one call and integrates over all its blocks, so
// nothing carries over between files. `left` sets the length for both channels.
double lufsOf (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    loudness::LoudnessMeter meter (rate);
    meter.process (left.data(), right.data(), (int) left.size());
    return loudness::integratedLufs (meter.blocks, 0, meter.blocks.size());
}

// Energy of x[from..] between 200 Hz and 5 kHz (second-order high-pass and low-pass).
double voiceBandEnergy (const std::vector<float>& x, size_t from, double rate)
{
    // One second-order filter section in transposed direct form II, with two state values that
    // start at zero. z1 has to be updated before z2, because it needs the z2 of the previous
    // sample.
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
        // Standard bilinear design with Q = 1/sqrt(2), the flattest passband: alpha is sin(w) /
        // (2Q), which equals sin(w) / sqrt(2). All coefficients are divided by a0, so `run` needs
        // no a0 of its own.
        const double w = twoPi * hz / rate, c = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
        const double b = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        // The signs decide the type. At 0 Hz the high-pass numerator adds up to b * (1 - 2 + 1) =
        // 0, while the low-pass has a gain of exactly 1 there. z1 and z2 are left out and so take
        // their default of 0.
        return Section { b / a0, (high ? -2.0 : 2.0) * b / a0, b / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    };
    auto hp = make (200.0, true), lp = make (5000.0, false);
    double sum = 0.0;
    // Filters from the first sample, though it sums only from `from` on, so the filters have
    // settled before anything counts.
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = lp.run (hp.run (x[i]));
        if (i >= from)
            sum += y * y;
    }
    return sum;
}

// For ratios of energy, hence 10 and not 20: 0.01 gives -20 dB. The floor turns a ratio of 0 into
// -300 dB instead of minus infinity.
double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

bench::Result colourBlocks (double rate)
{
    constexpr int block = 256;
    constexpr double seconds = 20.0;
    std::vector<float> left, right;
    band (left, right, rate, (size_t) (seconds * rate));
    const char* names[] = { "warm", "bright", "vintage", "live", "ballad" };
    bench::Result total;
    std::printf ("  %-8s %12s %14s %14s\n", "preset", "ns a block", "x real time", "worst block us");
    for (int preset = 1; preset <= 5; ++preset)
    {
        // A new processor for each preset, so no filter or level state passes from one to the
        // next. Rate, settings and input loudness are set before design() is called, and the state
        // is cleared before the first block.
        mastercolor::Processor colour;
        colour.sampleRate = rate;
        colour.settings.preset = preset;
        colour.settings.amount = 100.0f;
        colour.inputLufs = -14.0f;
        colour.design();
        colour.clearState();
        // process() works in place, so each preset gets its own copy of the band and all five
        // start from the same input. The copying stays outside the timed blocks.
        auto l = left, r = right;
        const auto result = bench::runBlocks (l.size(), rate, block, [&] (size_t start, int n, size_t)
        {
            colour.process (l.data() + start, r.data() + start, n);
        });
        // Rounded up because a shorter last block is also a call. 20 s at 48 kHz are 960000
        // samples, exactly 3750 blocks.
        const double blocks = std::ceil ((double) l.size() / block);
        std::printf ("  %-8s %12.0f %14.0f %14.1f\n", names[preset - 1], result.wallSeconds / blocks * 1e9,
                     result.audioSeconds / result.wallSeconds, result.worstBlockMs * 1000.0);
        total.audioSeconds += result.audioSeconds;
        total.wallSeconds += result.wallSeconds;
    }
    total.note = "20 s of loud stereo music per preset at amount 100, in 256-sample blocks";
    return total;
}

// What the child process sends back about a render: only plain numbers and flags, with no strings
// or pointers into the child's memory.
struct RenderReport
{
    double wall, peakMb, inLufs, gainDb, outLufs;
    bool ok, mono;
};

// Builds the settings for a render and writes only the keys that are asked for. A level of 0 or
// above, a reduction of 0 or `eq` false leaves that key out, so fullSettings (0.0, false, 50.0)
// holds the vocal reduction alone.
juce::var fullSettings (double levelLufs, bool eq, double reduce)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    if (eq)
    {
        // A "smile": low and high shelves up, a dip in the middle.
        juce::Array<juce::var> bands;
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
    // The var holds its own reference to the object, which therefore outlives `o`.
    return juce::var (o.get());
}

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
    for (size_t i = 0; i < count; ++i)
    {
        // The same voice samples go into both channels, which places it in the exact centre. Half
        // level leaves room for the band.
        left[i] += 0.5f * voice[i];
        right[i] += 0.5f * voice[i];
    }
    const auto take = temp.folder.getChildFile ("take");
    take.createDirectory();
    if (! writeStereo (take.getChildFile ("Backing.wav"), left, right, rate))
        return {};
    left = {};
    right = {};

    const auto music = fullSettings (-14.0, true, 100.0);
    // ru_maxrss is a high-water mark that does not fall, so the render runs in a process of its
    // own, away from peaks of other benchmarks. The value taken before is subtracted to leave what
    // the render added. Linux counts it in KiB: a rise of 204800 is 200 MB.
    const auto got = bench::inChildProcess<RenderReport> ([&]
    {
        rusage before {}, after {};
        getrusage (RUSAGE_SELF, &before);
        juce::String error;
        musicrender::Stats stats;
        bool ok = false;
        const double wall = bench::timeSeconds ([&] { ok = musicrender::renderToCache (take, music, error, nullptr, &stats); });
        getrusage (RUSAGE_SELF, &after);
        return RenderReport { wall, (double) (after.ru_maxrss - before.ru_maxrss) / 1024.0, stats.inLufs, stats.gainDb,
                              stats.outLufs, ok, stats.mono };
    });
    // Tests first that the child sent a report at all, as only then may `ok` be read.
    if (! got || ! got->ok)
    {
        std::printf ("  backing render: failed\n");
        return {};
    }
    std::vector<float> l, r;
    // The child's memory is gone but its file remains, so the loudness is measured here on what
    // was really written. If the file cannot be read, the note shows nan and not a plausible
    // number.
    const double measured = readStereo (musicrender::cacheFile (take), l, r) ? lufsOf (l, r, rate) : std::nan ("");
    bench::Result result;
    result.audioSeconds = seconds;
    result.wallSeconds = got->wall;
    char note[400];
    // The buffer size in the note is 8 bytes a frame, two floats: 14,400,000 frames make about 110
    // MB. Adding 14 gives the distance from the target, so a file at -14.02 LUFS has an error of
    // -0.020.
    std::snprintf (note, sizeof note, "5 min 16-bit stereo at %.1f kHz, EQ + vocal reduction 100 + -14 LUFS: %.2f s, peak memory %.1f MB "
                   "(read, processed and written in memory: 2 float channels = %.0f MB); in %.2f LUFS, gain %+.2f dB, "
                   "out %.2f LUFS, written file re-measured %.2f LUFS (error %+.3f LU), mono %s",
                   rate / 1000.0, got->wall, got->peakMb, (double) count * 8.0 / 1048576.0, got->inLufs, got->gainDb,
                   got->outLufs, measured, measured + 14.0, got->mono ? "yes" : "no");
    result.note = note;
    return result;
}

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
        // Mixes the voice into copies, because the second half of this function needs the band
        // without it.
        auto l = bedL, r = bedR;
        for (size_t i = 0; i < count; ++i)
        {
            l[i] += 0.5f * voice[i];
            r[i] += 0.5f * voice[i];
        }
        // Sixteen renders: two input levels, with and without EQ, four targets. The input 20 dB
        // down and the extreme targets are there to push the gain towards its limits.
        for (const double scale : { 1.0, 0.1 })
            for (const bool eq : { false, true })
                for (const double target : { -6.0, -14.0, -23.0, -30.0 })
                {
                    const auto take = temp.folder.getChildFile ("level");
                    // All settings share this folder name, so it is emptied first. The file read
                    // back below can then only come from this render.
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
                    if (! musicrender::renderToCache (take, music, error, nullptr, &stats))
                        continue;
                    std::vector<float> wl, wr;
                    readStereo (musicrender::cacheFile (take), wl, wr);
                    const double file = lufsOf (wl, wr, rate);
                    char label[64];
                    std::snprintf (label, sizeof label, "%s%s", scale < 1.0 ? "quiet (-20 dB) " : "", eq ? "EQ + reduce 50" : "level only");
                    // The mark tells a missed target from a wrong gain. Input at -16 LUFS with a
                    // target of -30 needs -14 dB; the gain stops at -12, and the file ends 2 LU
                    // too loud.
                    std::printf ("  %-26s %8.0f %9.2f %9.2f %12.2f %+9.3f%s\n", label, target, stats.inLufs, stats.gainDb, file,
                                 file - target, stats.gainDb >= 9.0f || stats.gainDb <= -12.0f ? "  (gain at its limit)" : "");
                    result.audioSeconds += seconds;
                }
    }

    // The centred voice under vocal reduction: what the voice adds to the render (the
    // render with it less the render of the band alone, both reduced the same way), in the
    // voice band, against the voice as it went in. The band's own loss is shown beside it.
    std::printf ("\n  %-10s %16s %16s %16s %10s\n", "reduction", "voice drop dB", "band drop dB", "side change dB", "mono");
    const size_t from = (size_t) (2.0 * rate);   // past the first window and the amount's glide
    for (const double reduce : { 50.0, 100.0 })
    {
        // First index: without (0) or with (1) the voice; second index: left or right.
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
                // The inner scope ends the writer, and so completes the file, before the render
                // opens it.
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    wav.createWriterFor (take.getChildFile ("Backing.wav").createOutputStream().release(), rate, 2, 32, {}, 0));
                const float* channels[] = { l.data(), r.data() };
                writer->writeFromFloatArrays (channels, 2, (int) count);
            }
            juce::String error;
            musicrender::Stats stats;
            result.wallSeconds += bench::timeSeconds ([&]
            {
                // The level of 0.0 leaves the loudness target out on purpose. A gain that follows
                // loudness would differ between the render with the voice and the one without, and
                // their difference would then hold part of the band too.
                musicrender::renderToCache (take, fullSettings (0.0, false, reduce), error, nullptr, &stats);
            });
            result.audioSeconds += seconds;
            mono = mono || stats.mono;
            readStereo (musicrender::cacheFile (take), renders[withVoice][0], renders[withVoice][1]);
        }
        // A failed render or read leaves its vectors empty. This check drops the row, as the loop
        // below would otherwise read past their end.
        if (renders[0][0].size() != count || renders[1][0].size() != count)
            continue;
        std::vector<float> voiceIn (count), voiceOut (count), bandIn (count), bandOut (count), sideIn (count), sideOut (count);
        for (size_t i = 0; i < count; ++i)
        {
            voiceIn[i] = 0.5f * voice[i];
            // The mid, (L + R) / 2, of the difference between the two renders. If the voice
            // changes how the band is treated, that change is counted here as well. The voice went
            // in alike on both sides, so 0.5 * voice is the matching mid of the input.
            voiceOut[i] = ((renders[1][0][i] - renders[0][0][i]) + (renders[1][1][i] - renders[0][1][i])) * 0.5f;
            bandIn[i] = (bedL[i] + bedR[i]) * 0.5f;
            bandOut[i] = (renders[0][0][i] + renders[0][1][i]) * 0.5f;
            // The side, (L - R) / 2, cancels whatever is equal in both channels. It shows if the
            // wide parts come through the reduction: 0 dB means that their energy in the band is
            // unchanged.
            sideIn[i] = (bedL[i] - bedR[i]) * 0.5f;
            sideOut[i] = (renders[0][0][i] - renders[0][1][i]) * 0.5f;
        }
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
