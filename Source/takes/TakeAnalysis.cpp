/*
 * Measures a take once, block by block, and then answers loudness, peak and trimming questions
 * about any edit without reading the audio again. analyse() must succeed first: it stores for each
 * block the K-weighted power and raw peak of each line, plus the cross term between two lines.
 * lufsFor() rebuilds the power of the edited sum from these, and the normalising gain and master
 * input level build on it. autoTrim() and findNoiseGaps() work from the stored peaks instead. The
 * trim that brings the summed lines to the loudness of the recorded mix is applied to both
 * loudness and segment peaks.
 */
#include "takes/TakeAnalysis.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeLines.h"
#include "takes/TakeStems.h"
#include "core/RegularFile.h"

#include <cmath>
#include <mutex>

using takeshape::fadeCurve;
using takeshape::regionWeight;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int chunkSamples = 8192;

juce::AudioFormatManager& formats()
{
    // Shared by all callers; call_once makes concurrent first callers wait until the formats are
    // registered, and keeps them from being registered twice.
    static juce::AudioFormatManager manager;
    static std::once_flag once;
    std::call_once (once, [] { manager.registerBasicFormats(); });
    return manager;
}

bool existsAsFile (const juce::File& f) { return f != juce::File() && f.existsAsFile(); }

// Raised-cosine step from 0 to 1, flat outside that range; rise (0.5) is 0.5.
double rise (double x)
{
    return x <= 0.0 ? 0.0 : x >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (pi * x);
}

// Share of the block [t0, t1] covered by the edit's silences, 0..1.
double silencedFraction (const TakeEdit& edit, double t0, double t1)
{
    double covered = 0.0;
    // A silence that misses the block would give a negative overlap, hence the inner maximum. For
    // the block 0.1 to 0.2 s, a silence from 0.15 to 0.4 s covers 0.05 s, a share of 0.5.
    for (const auto& s : edit.silences)
        covered += std::max (0.0, std::min (t1, s.end) - std::max (t0, s.start));
    return juce::jlimit (0.0, 1.0, covered / (t1 - t0));
}
} // namespace

float takeshape::fadeCurve (double x)
{
    if (x <= 0.0)
        return 0.0f;
    if (x >= 1.0)
        return 1.0f;
    // A quarter sine: halfway through the fade the gain is about 0.707, which is half the power.
    return (float) std::sin (x * pi * 0.5);
}

// Weight of a level region [a, b] (samples) at sample k: a raised-cosine bump for a
// short region, else ramps of `full` samples centred on its start and its end.
float takeshape::regionWeight (juce::int64 a, juce::int64 b, juce::int64 k, juce::int64 half)
{
    const juce::int64 full = 2 * half;
    // The bump reaches zero one region length from its centre, so it extends beyond the region by
    // half its length on each side. With `half` 480, a region from 0 to 480 weighs 1 at 240, 0.5
    // at both ends, and 0 at -240 and 720.
    if (b - a < full)
    {
        const double d = (double) k - 0.5 * (double) (a + b);
        const double length = (double) std::max<juce::int64> (b - a, 1);
        return std::abs (d) >= length ? 0.0f : (float) (0.5 + 0.5 * std::cos (pi * d / length));
    }
    // Both ramps cross 0.5 exactly on the region's edges. With `half` 480 and a region starting at
    // 0, the weight rises from 0 at -480 to 1 at 480.
    return (float) (rise ((double) (k + half - a) / (double) full) * (1.0 - rise ((double) (k + half - b) / (double) full)));
}

double dbToGain (double db)
{
    // At -100 dB and below the gain is exactly zero, so such a level mutes completely.
    return db > -100.0 ? std::pow (10.0, db / 20.0) : 0.0;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    auto& manager = formats();
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
    {
        auto* format = manager.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        // Only a regular file: a FIFO in a take folder would block the open forever.
        auto stream = regularfile::openInput (file);
        if (stream == nullptr)
            continue;
        // The format takes over the stream and deletes it even when it cannot read it, so the next
        // format needs a newly opened one.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return nullptr;
}

// Turns the edit's in and out points into seconds within the take, with start never after end. An
// out point not later than the in point means "to the end": in 2 and out 0 on a 60 s take give 2
// to 60.
std::pair<double, double> TakeAnalysis::keptRange (const TakeEdit& edit) const
{
    const double duration = sampleRate > 0.0 ? (double) lengthSamples / sampleRate : 0.0;
    const double s = juce::jlimit (0.0, duration, std::max (edit.in, 0.0));
    const double e = edit.out > edit.in ? juce::jlimit (s, duration, edit.out) : duration;
    return { s, e };
}

bool TakeAnalysis::analyse (const TakeStems& stems, juce::String& error, std::function<bool()> cancel,
                            std::function<void (double)> progress)
{
    // Results of an earlier run are dropped before anything can fail. `lines` stays 0 until the
    // whole take is read, so after a failure or a cancel lufsFor() reports that there is no
    // measurement.
    sampleRate = 0.0;
    mixTrimDb = 0.0;
    lengthSamples = 0;
    lines = 0;
    blockSamples = 4800;
    for (int l = 0; l < 2; ++l)
    {
        linePower[l].clear();
        linePeak[l].clear();
    }
    crossPower.clear();

    TakeLines lineReaders;
    if (! lineReaders.open (stems, error))
        return false;
    const int count = lineReaders.lineCount();
    sampleRate = lineReaders.sampleRate();
    lengthSamples = lineReaders.length();

    blockSamples = loudness::blockLengthFor (sampleRate);
    // One filter for each channel of each line, at index 2 * line + channel. They carry state from
    // sample to sample, so they must live across chunks and cannot be shared.
    std::vector<loudness::KWeighting> filters (4, loudness::kWeighting (sampleRate));

    std::unique_ptr<juce::AudioFormatReader> mixReader;
    std::unique_ptr<loudness::LoudnessMeter> meter;
    if (count == 2 && existsAsFile (stems.mix))
    {
        mixReader = openReader (stems.mix);
        if (mixReader != nullptr)
            meter = std::make_unique<loudness::LoudnessMeter> (sampleRate);
    }

    juce::AudioBuffer<float> lineBuffer (4, chunkSamples), mixBuffer (2, chunkSamples);
    // These running values also outlive a chunk, since blocks do not line up with chunks. An
    // incomplete block at the end is not stored: with blocks of 4800, 10000 samples give two
    // blocks.
    double sums[2] {}, cross = 0.0;
    float peaks[2] {};
    int gathered = 0;
    for (juce::int64 p = 0; p < lengthSamples; p += chunkSamples)
    {
        if (cancel && cancel())
        {
            error = NEEDS_TRANS ("Cancelled");
            return false;
        }
        const int n = (int) std::min<juce::int64> (chunkSamples, lengthSamples - p);
        lineReaders.read (lineBuffer, n, p);
        if (meter != nullptr)
        {
            mixBuffer.clear();
            mixReader->read (&mixBuffer, 0, n, p, true, true);
            meter->process (mixBuffer.getReadPointer (0), mixBuffer.getReadPointer (1), n);
        }

        const float* in[2][2] = { { lineBuffer.getReadPointer (0), lineBuffer.getReadPointer (1) },
                                  { lineBuffer.getReadPointer (2), lineBuffer.getReadPointer (3) } };
        for (int i = 0; i < n; ++i)
        {
            double k[2][2] {};
            for (int l = 0; l < count; ++l)
            {
                const float rawL = in[l][0][i], rawR = in[l][1][i];
                k[l][0] = filters[(size_t) (2 * l)].run (rawL);
                k[l][1] = filters[(size_t) (2 * l + 1)].run (rawR);
                sums[l] += k[l][0] * k[l][0] + k[l][1] * k[l][1];
                peaks[l] = std::max ({ peaks[l], std::abs (rawL), std::abs (rawR) });
            }
            // The factor 2 comes from squaring a sum: (a + b)² = a² + b² + 2ab. Storing the
            // product lets lufsFor() apply any gains to the two lines later.
            if (count == 2)
                cross += 2.0 * (k[0][0] * k[1][0] + k[0][1] * k[1][1]);
            if (++gathered == blockSamples)
            {
                for (int l = 0; l < count; ++l)
                {
                    linePower[l].push_back (sums[l] / blockSamples);
                    linePeak[l].push_back (peaks[l]);
                    sums[l] = 0.0;
                    peaks[l] = 0.0f;
                }
                if (count == 2)
                    crossPower.push_back (cross / blockSamples);
                cross = 0.0;
                gathered = 0;
            }
        }
        if (progress)
            progress ((double) (p + n) / (double) std::max<juce::int64> (lengthSamples, 1));
    }

    // Must be set before the call to lufsFor() below, which returns -200 while it is 0.
    lines = count;
    if (meter != nullptr)
    {
        const double mixLoudness = loudness::integratedLufs (meter->blocks, 0, SIZE_MAX);
        TakeEdit neutral;
        // mixTrimDb is still 0 here, so this is the loudness of the bare sum. A mix at -14 against
        // a sum at -17 gives a trim of +3 dB. When either side could not be measured, the trim
        // stays 0.
        const double sumLoudness = lufsFor (neutral);
        if (mixLoudness > -200.0 && sumLoudness > -200.0)
            mixTrimDb = juce::jlimit (-24.0, 24.0, mixLoudness - sumLoudness);
    }
    return true;
}

// Returns the integrated loudness of the edited sum, or -200 when there is no measurement. Gains
// are amplitude factors, so they enter the block powers squared.
double TakeAnalysis::lufsFor (const TakeEdit& edit) const
{
    if (lines <= 0 || sampleRate <= 0.0 || linePower[0].empty())
        return -200.0;
    const auto [s, e] = keptRange (edit);
    const double g0 = edit.lineMuted[0] ? 0.0 : dbToGain (edit.lineGainDb[0]);
    const double g1 = lines == 2 && ! edit.lineMuted[1] ? dbToGain (edit.lineGainDb[1]) : 0.0;
    const double t = dbToGain (mixTrimDb);
    const double u = blockSamples / sampleRate;
    const size_t total = linePower[0].size();
    // Rounds outwards so partly kept blocks are visited too. With 0.1 s blocks, a range of 0.28 to
    // 1.02 s visits blocks 2 to 10; block 2 has its centre at 0.25 s, before the start, and gets
    // zero power below.
    const size_t first = (size_t) std::max (0.0, std::floor (s / u));
    const size_t end = std::min ((size_t) std::max (0.0, std::ceil (e / u)), total);

    // The level ramps are 20 ms long: 960 samples at 48 kHz, so `half` is 480.
    const juce::int64 ramp = (juce::int64) std::llround (0.02 * sampleRate);
    const juce::int64 half = std::max<juce::int64> (1, ramp / 2);

    std::vector<double> powers;
    powers.reserve (end > first ? end - first : 0);
    for (size_t i = first; i < end; ++i)
    {
        const double t0 = (double) i * u, t1 = (double) (i + 1) * u, c = ((double) i + 0.5) * u;
        const double h = 1.0 - silencedFraction (edit, t0, t1);

        double voiceFactor = 1.0, musicFactor = 1.0;
        if (! edit.regions.empty())
        {
            const auto k = (juce::int64) std::llround (c * sampleRate);
            // The weight blends between unity and the region's gain, and overlapping regions
            // multiply. A voice level of -20 dB (gain 0.1) at weight 0.5 gives 1 + 0.5 * (0.1 - 1)
            // = 0.55.
            for (const auto& r : edit.regions)
            {
                const float w = regionWeight (std::llround (r.start * sampleRate), std::llround (r.end * sampleRate), k, half);
                if (w <= 0.0f)
                    continue;
                if (r.voiceDb != 0.0f)
                    voiceFactor *= 1.0 + w * (dbToGain (r.voiceDb) - 1.0);
                if (lines == 2 && r.musicDb != 0.0f)
                    musicFactor *= 1.0 + w * (dbToGain (r.musicDb) - 1.0);
            }
        }
        const double v = voiceFactor * g0, m = musicFactor * g1;
        double J = h * v * v * linePower[0][i];
        if (lines == 2)
            J += m * m * linePower[1][i] + h * v * m * crossPower[i];

        double F = 0.0;
        if (s <= c && c < e)
        {
            const double fi = edit.fadeIn <= 0.0 ? 1.0 : fadeCurve ((c - s) / edit.fadeIn);
            const double fo = edit.fadeOut <= 0.0 ? 1.0 : fadeCurve ((e - c) / edit.fadeOut);
            F = fi * fo;
        }
        // The cross term can be negative, so rounding might push a near-cancelled sum just below
        // zero; the maximum prevents a negative power.
        powers.push_back (std::max (J, 0.0) * F * F * t * t);
    }
    return loudness::integratedLufs (powers, 0, SIZE_MAX);
}

double TakeAnalysis::masterInputLufs (const TakeEdit& edit) const
{
    return lufsFor (edit) + normaliseGainDb (edit);
}

double TakeAnalysis::normaliseGainDb (const TakeEdit& edit) const
{
    if (! edit.normalize)
        return 0.0;
    // Measured with the level regions in place, as the render plays them: a long
    // lowered stretch pulls the loudness down, and the gain makes up for it.
    auto plain = edit;
    // The line gains are taken out so that normalising does not undo them: with the plain edit at
    // -20 and a target of -14, the gain is +6 dB wherever the line gains stand. Mutes, silences,
    // fades and the kept range still count.
    plain.lineGainDb[0] = plain.lineGainDb[1] = 0.0f;
    const double L = lufsFor (plain);
    // Material at -70 or below is left alone, since a gain worked out from near silence would be
    // meaningless.
    return L > -70.0 ? juce::jlimit (-30.0, 24.0, (double) edit.targetLufs - L) : 0.0;
}

// Adds the two line peaks as if they fell on the same sample, so the result is an upper estimate
// for the block. Fades and level regions are not included, and a block index past the end gives 0.
float TakeAnalysis::segmentPeak (const TakeEdit& edit, size_t i) const
{
    if (i >= linePeak[0].size() || sampleRate <= 0.0)
        return 0.0f;
    const double u = blockSamples / sampleRate;
    const double f = silencedFraction (edit, (double) i * u, (double) (i + 1) * u);
    const double g0 = edit.lineMuted[0] ? 0.0 : dbToGain (edit.lineGainDb[0]);
    double peak = f > 0.999 ? 0.0 : g0 * linePeak[0][i];
    if (lines == 2 && i < linePeak[1].size())
        peak += (edit.lineMuted[1] ? 0.0 : dbToGain (edit.lineGainDb[1])) * linePeak[1][i];
    return (float) peak * (float) dbToGain (mixTrimDb);
}

// Sets the in and out points and the fades around the first and last blocks whose segmentPeak()
// exceeds the threshold. Muted lines therefore do not count. When no block is loud enough, the
// edit stays as it was.
void TakeAnalysis::autoTrim (TakeEdit& edit) const
{
    if (linePower[0].empty() || sampleRate <= 0.0)
        return;
    const double u = blockSamples / sampleRate;
    long first = -1, last = -1;
    for (size_t i = 0; i < linePower[0].size(); ++i)
        if (segmentPeak (edit, i) > 0.005623413249850273f)
        {
            if (first < 0)
                first = (long) i;
            last = (long) i;
        }
    if (first < 0)
        return;
    const double duration = (double) lengthSamples / sampleRate;
    // With 0.1 s blocks and sound in blocks 10 to 99, the in point is 0.75 and the out point 11.5
    // s. The fades fill these margins, 0.25 and 1.5 s, so they do not touch the loud blocks. On a
    // take of 10.4 s, the out point becomes 10.4 and the fade-out 0.4 s.
    const double candidateIn = (double) first * u - 0.25, candidateOut = (double) (last + 1) * u + 1.5;
    edit.in = candidateIn > 0.0 ? candidateIn : 0.0;
    edit.out = candidateOut < duration ? candidateOut : duration;
    edit.fadeIn = (double) first * u - edit.in;
    edit.fadeOut = std::min (edit.out - (double) (last + 1) * u, 1.5);
}

std::vector<TakeEdit::Span> TakeAnalysis::findNoiseGaps (const TakeEdit& edit, float thresholdDb, double minSeconds) const
{
    std::vector<TakeEdit::Span> gaps;
    if (lines <= 0 || sampleRate <= 0.0 || linePeak[0].empty())
        return gaps;
    const double T = dbToGain (thresholdDb);
    const auto [s, e] = keptRange (edit);
    const double u = blockSamples / sampleRate;
    const auto& peaks = linePeak[0];
    auto isGap = [&] (size_t i) { return peaks[i] > 1.0e-4f && peaks[i] < T; };

    for (size_t i = 0; i < peaks.size();)
    {
        if (! isGap (i))
        {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < peaks.size() && isGap (j))
            ++j;
        // The minimum length is tested on the whole run, before the margins below shorten it.
        if ((double) (j - i) * u >= minSeconds)
        {
            double start = (double) i * u, end = (double) j * u;
            // Keeps a margin beside a loud neighbour, longer after it for its decay than before
            // the next onset. A gap in 0.1 s blocks 20 to 29 with loud blocks on both sides
            // becomes 2.25 to 2.88 s. At the take's ends or beside near silence no margin is
            // taken.
            if (i > 0 && peaks[i - 1] >= T)
                start += 0.25;
            if (j < peaks.size() && peaks[j] >= T)
                end -= 0.12;
            start = std::max (start, s);
            end = std::min (end, e);
            // Margins and the kept range can leave next to nothing, or even an end before the
            // start; such gaps are dropped.
            if (end - start >= 0.1)
                gaps.push_back ({ start, end });
        }
        i = j;
    }
    return gaps;
}
