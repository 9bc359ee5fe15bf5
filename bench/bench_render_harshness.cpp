// The offline render's harshness control, on one core.
#include "BenchRender.h"
#include "takes/render/Harshness.h"

#include <juce_dsp/juce_dsp.h>

// ---------------------------------------------------------------------------------------
// Harshness control: harshness::process over a 5-minute voice, and over a 2 s range of
// it (what a patch render pays). Then its effect on the bench songs (BenchSongs.h) at
// 48 kHz, as sung and with a +12 dB resonance at 3.5 kHz made by sox (equalizer 3500 Hz,
// Q 4), also with white noise 30 dB under the voice so that the band above 12 kHz has
// something in it (the festival voice is sung at 16 kHz): the level change of each band,
// and how much of the sox boost is left.
namespace harshbench
{
// Measures one out-of-place pass over the whole voice. Making the voice and allocating the output
// happen before the clock starts; filling the Stats is part of the timed call.
bench::Result runFiveMinutes (double rate)
{
    const auto voice = bench::sungVoice (rate, 300.0, 1);
    std::vector<float> out (voice.size());
    harshness::Stats stats;
    bench::Result r;
    r.audioSeconds = 300.0;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        // The empty braces stand for the range and here mean the whole voice, while runTwoSeconds
        // passes a start and an end in samples.
        harshness::process (voice.data(), out.data(), (int) voice.size(), rate, 1.0f, {}, &stats);
    });
    char line[200];
    std::snprintf (line, sizeof line, "whole 5 min at amount 1: %.0f ms; largest reduction %.1f dB, %.1f s reduced by more than 1 dB",
                   r.wallSeconds * 1000.0, stats.maxReductionDb, stats.reducedSeconds);
    r.note = line;
    return r;
}

bench::Result runTwoSeconds (double rate)
{
    auto voice = bench::sungVoice (rate, 300.0, 1);
    constexpr int calls = 20;
    // Sample positions in the middle of the voice: at 48 kHz the range starts at 7,200,000 and is
    // 96,000 samples long. 64-bit integers match the positions passed as the range.
    const auto at = (long long) (150.0 * rate), length = (long long) (2.0 * rate);
    bench::Result r;
    // Only the ranges count as audio, 20 calls of 2 s = 40 s, although each call is handed the
    // full 300 s buffer.
    r.audioSeconds = 2.0 * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        // Each call starts 4800 samples (0.1 s at 48 kHz) after the one before, so the ranges
        // overlap. Input and output are the same buffer, so from the second call on, most of the
        // range has already been reduced by earlier calls.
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
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's real-only transform works in place and needs room for twice the frame size, because
    // it returns interleaved real and imaginary parts.
    std::vector<float> window (size), data (2 * size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (6.283185307179586 * i / size));
    // The band edges are rounded inwards to whole bins and kept between bin 1 (no DC) and the
    // Nyquist bin. For 3200 to 3800 Hz at 48 kHz, 273.07 becomes 274 and 324.27 becomes 324.
    const int lo = std::max (1, (int) std::ceil (loHz * size / rate)), hi = std::min (size / 2, (int) std::floor (hiHz * size / rate));
    double sum = 0.0;
    // Frames overlap by half. A tail shorter than a frame is left out, and a signal shorter than
    // 4096 samples gives 0.
    for (size_t start = 0; start + size <= x.size(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = x[start + (size_t) i] * window[(size_t) i];
        // The previous frame's spectrum still fills the buffer, so the upper half is cleared
        // before the next transform.
        std::fill (data.begin() + size, data.end(), 0.0f);
        fft.performRealOnlyForwardTransform (data.data(), true);
        for (int k = lo; k <= hi; ++k)
            sum += (double) data[(size_t) (2 * k)] * data[(size_t) (2 * k)] + (double) data[(size_t) (2 * k + 1)] * data[(size_t) (2 * k + 1)];
    }
    // The sum is not divided by the number of frames or the window's power, so it grows with
    // length. Only ratios between signals of equal length mean anything, which is how quality uses
    // it.
    return sum;
}

// Decibels of a power ratio, hence the factor 10. The floor keeps the logarithm finite: a ratio of
// 0 gives -300 dB.
double db (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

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
    // The columns below pick bands by position: 0 and 3 for the diff columns, 1 for boost and
    // left. A change of order or count must be carried through to those indices and to change[4].
    // Band 1 lies inside band 2.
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
        // Renders the raw song to the bench rate, with the resonance added after the resampling.
        // An empty vector reports failure to the caller, which then skips the song.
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
        // Equal lengths are required: the resonant voice is measured against the flat one as its
        // reference, and both get the same noise sample by sample.
        if (flat.empty() || resonant.empty() || flat.size() != resonant.size())
            continue;

        // White noise 30 dB under the flat voice's power, the same samples for both.
        double power = 0.0;
        for (float v : flat)
            power += (double) v * v;
        power /= (double) flat.size();
        // Uniform noise in ±a has the power a² / 3, and 30 dB is a factor of 1000. With a voice
        // power of 0.01, a is about 0.0055 and the noise power 0.00001.
        const double a = std::sqrt (3.0 * power / 1000.0);
        std::vector<float> noise (flat.size());
        // The fixed seed gives the same noise sequence in each run, so results can be compared
        // between runs.
        std::minstd_rand random (4242);
        for (auto& v : noise)
            v = (float) (a * (2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0));
        // Takes x by value and changes that copy, so flat and resonant stay as they were for the
        // other rows.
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
            // The difference shows changes that a level comparison can hide, such as a shift in
            // phase at equal power. Where the output equals the input, its power is 0 and the
            // column shows the -300 dB floor.
            std::vector<float> diff (out.size());
            for (size_t i = 0; i < out.size(); ++i)
                diff[i] = out[i] - v.in[i];
            double change[4];
            for (int b = 0; b < 4; ++b)
                change[b] = db (bandPower (out, rate, bands[b].lo, bands[b].hi) / bandPower (v.in, rate, bands[b].lo, bands[b].hi));
            const double diffLow = db (bandPower (diff, rate, bands[0].lo, bands[0].hi) / bandPower (v.in, rate, bands[0].lo, bands[0].hi));
            const double diffHigh = db (bandPower (diff, rate, bands[3].lo, bands[3].hi) / bandPower (v.in, rate, bands[3].lo, bands[3].hi));
            const double refAt = bandPower (v.reference, rate, bands[1].lo, bands[1].hi);
            // Both figures share the reference's power. A boost of 10 dB with 4 dB left means 6 dB
            // were taken away. In the rows without the resonance the voice is its own reference,
            // so boost is 0 and left equals the band's level change.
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

// The parentheses keep the comma inside the braces from splitting the macro's argument in two;
// lists with one rate do not need them.
ZORVA_BENCH ("Render/harshness 5 min", (std::vector<double> { 44100.0, 48000.0 }), harshbench::runFiveMinutes);
ZORVA_BENCH ("Render/harshness 2 s range", std::vector<double> { 48000.0 }, harshbench::runTwoSeconds);
ZORVA_BENCH ("Render/harshness quality, bench songs", std::vector<double> { 48000.0 }, harshbench::quality);
