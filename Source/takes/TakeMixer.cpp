/*
 * Converts an edit given in seconds and decibels into a Settings record and applies that record to
 * blocks of line samples. process takes one of two paths: without active regions or colour it
 * mixes in a single pass, otherwise it cuts the block into chunks for processChunk, which also
 * keeps each chunk's fade curve in envelope. Both paths end in the same limiter, whose state
 * carries over from call to call, as the colour's does. So prepare comes first, successive blocks
 * must follow on in position, and a jump needs reset.
 */
#include "takes/TakeMixer.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeEdit.h"

#include <algorithm>
#include <cmath>

using takeshape::fadeCurve;

namespace
{
float gainOf (double db) { return (float) dbToGain (db); }

// Rounds to the nearest sample: 0.012 s at 44100 Hz is 529.2 and gives 529.
juce::int64 samplesOf (double seconds, double rate) { return (juce::int64) std::llround (seconds * rate); }

// The gain of the voice line under the silences: quarter-sine ramps of up to
// `ramp` samples inside each span, 0 between them. The index only moves forward.
struct SilenceGain
{
    // Held by reference, so the record must outlive this object; process and processChunk each
    // make one on the stack per call.
    const TakeMixer::Settings& s;
    int index = 0;

    SilenceGain (const TakeMixer::Settings& settings, juce::int64 position) : s (settings)
    {
        const auto* first = s.silences;
        const auto* last = s.silences + s.silenceCount;
        // Binary search for the first span that ends after position, which needs the spans sorted
        // and free of overlaps. end is exclusive, so a span ending exactly at position is already
        // over.
        index = (int) (std::upper_bound (first, last, position,
                                         [] (juce::int64 p, const TakeMixer::Settings::Span& span) { return p < span.end; })
                       - first);
    }

    float at (juce::int64 p) noexcept
    {
        while (index < s.silenceCount && s.silences[index].end <= p)
            ++index;
        if (index >= s.silenceCount || p < s.silences[index].start)
            return 1.0f;
        const auto& span = s.silences[index];
        // Half the span caps the ramp so that the two ramps cannot overlap: a 400-sample span with
        // a 576-sample ramp gets 200 samples each way.
        const juce::int64 r = std::min ((span.end - span.start) / 2, s.silenceRampSamples);
        // A one-sample span or a zero ramp cuts straight to silence; this also keeps 0 out of the
        // divisions below.
        if (r <= 0)
            return 0.0f;
        // With r = 200 the argument falls from 200/200 on the span's first sample to 1/200 on the
        // ramp's last. The closing ramp mirrors it, from 1/200 up to 200/200 on the span's last
        // sample.
        if (p < span.start + r)
            return fadeCurve ((double) (span.start + r - p) / (double) r);
        if (p >= span.end - r)
            return fadeCurve ((double) (p - (span.end - r) + 1) / (double) r);
        return 0.0f;
    }
};

// Product of the fade-in and fade-out curves at p.
float fadeAt (const TakeMixer::Settings& s, juce::int64 p) noexcept
{
    float e = 1.0f;
    if (s.fadeInSamples > 0 && p - s.inSample < s.fadeInSamples)
        e *= fadeCurve ((double) (p - s.inSample) / (double) s.fadeInSamples);
    // outSample is exclusive, so the last kept sample gets 1 / fadeOutSamples, whereas the fade-in
    // starts from exactly 0. In a kept range shorter than both fades together, the two factors
    // multiply where they overlap.
    if (s.fadeOutSamples > 0 && s.outSample - p < s.fadeOutSamples)
        e *= fadeCurve ((double) (s.outSample - p) / (double) s.fadeOutSamples);
    return e;
}
}

TakeMixer::Settings TakeMixer::makeSettings (const TakeEdit& edit, const TakeAnalysis& analysis, float masterTrimDb)
{
    Settings s;
    const double fs = analysis.sampleRate;
    if (analysis.lines <= 0)
        s.lineGain[0] = s.lineGain[1] = 0.0f;
    else
    {
        s.lineGain[0] = edit.lineMuted[0] ? 0.0f : gainOf (edit.lineGainDb[0]);
        s.lineGain[1] = analysis.lines < 2 || edit.lineMuted[1] ? 0.0f : gainOf (edit.lineGainDb[1]);
    }

    const auto [keptStart, keptEnd] = analysis.keptRange (edit);
    s.inSample = samplesOf (keptStart, fs);
    s.outSample = samplesOf (keptEnd, fs);
    s.fadeInSamples = samplesOf (edit.fadeIn, fs);
    s.fadeOutSamples = samplesOf (edit.fadeOut, fs);

    s.outputGain = gainOf (analysis.mixTrimDb + analysis.normaliseGainDb (edit));

    s.silenceRampSamples = samplesOf (0.012, fs);
    for (const auto& span : edit.silences)
    {
        // The record has a fixed size, so silences after the 128th are left out.
        if (s.silenceCount == 128)
            break;
        s.silences[s.silenceCount++] = { samplesOf (span.start, fs), samplesOf (span.end, fs) };
    }

    s.regionRampSamples = samplesOf (0.02, fs);
    for (const auto& r : edit.regions)
    {
        if (s.regionCount == 64)
            break;
        // Regions that change nothing are skipped, so they neither use up the 64 places nor send
        // process down the chunked path. A music change counts only when there is a music line.
        if (r.voiceDb != 0.0f || (r.musicDb != 0.0f && analysis.lines == 2))
            s.regions[s.regionCount++] = { samplesOf (r.start, fs), samplesOf (r.end, fs), gainOf (r.voiceDb), gainOf (r.musicDb) };
    }

    s.master = mastercolor::Settings::fromVar (edit.master);
    if (s.colourActive())
    {
        s.masterInput = (float) juce::jlimit (-40.0, 0.0, analysis.masterInputLufs (edit));
        s.masterTrimGain = gainOf (masterTrimDb);
    }
    return s;
}

void TakeMixer::prepare (double sampleRate)
{
    limiter.prepare (sampleRate);
    limiter.ceiling = ceiling;
    limiter.reset();
    colour.sampleRate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    colour.design();
    colour.clearState();
    // Allocated here because process must not allocate; its size is also the longest chunk that
    // processChunk can take.
    envelope.assign ((size_t) chunkSamples, 0.0f);
}

void TakeMixer::reset() noexcept
{
    limiter.reset();
    colour.clearState();
}

void TakeMixer::process (const float* const* lines, int lineCount, float* outL, float* outR, int n, juce::int64 position,
                         const Settings& s) noexcept
{
    lineCount = juce::jlimit (0, 2, lineCount);
    if (s.regionCount > 0 || s.colourActive())
    {
        if (envelope.empty())
            return;
        const float* offset[4] {};
        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, (int) envelope.size());
            for (int c = 0; c < 2 * lineCount; ++c)
                offset[c] = lines[c] + done;
            // The position moves on with the pointers, so fades, silences and regions continue
            // seamlessly from chunk to chunk.
            processChunk (offset, lineCount, outL + done, outR + done, count, position + done, s);
            done += count;
        }
        return;
    }

    SilenceGain silence (s, position);
    for (int j = 0; j < n; ++j)
    {
        const juce::int64 p = position + j;
        if (p < s.inSample || p >= s.outSample)
        {
            // Zeros outside the kept range still pass through the limiter below, which pushes out
            // the samples its look-ahead holds back.
            outL[j] = outR[j] = 0.0f;
            continue;
        }
        float l = 0.0f, r = 0.0f;
        if (lineCount > 0)
        {
            const float voice = s.lineGain[0] * silence.at (p);
            l = lines[0][j] * voice;
            r = lines[1][j] * voice;
            for (int k = 1; k < lineCount; ++k)
            {
                l += lines[2 * k][j] * s.lineGain[k];
                r += lines[2 * k + 1][j] * s.lineGain[k];
            }
        }
        const float g = s.outputGain * fadeAt (s, p);
        outL[j] = l * g;
        outR[j] = r * g;
    }
    limiter.process (outL, outR, n);
}

void TakeMixer::processChunk (const float* const* lines, int lineCount, float* outL, float* outR, int n,
                              juce::int64 position, const Settings& s) noexcept
{
    SilenceGain silence (s, position);
    int region = 0;
    while (region < s.regionCount && s.regions[region].end + s.regionRampSamples < position)
        ++region;

    const bool coloured = s.colourActive();
    if (coloured)
    {
        // A new preset starts from cleared state, while a change of amount or input level only
        // redesigns and keeps the state, so the sound runs on. The comparisons spare a redesign on
        // chunks where nothing changed.
        if (colour.settings.preset != s.master.preset)
        {
            colour.settings = s.master;
            colour.inputLufs = s.masterInput;
            colour.design();
            colour.clearState();
        }
        else if (colour.settings.amount != s.master.amount || colour.inputLufs != s.masterInput)
        {
            colour.settings.amount = s.master.amount;
            colour.inputLufs = s.masterInput;
            colour.design();
        }
    }

    const juce::int64 half = std::max<juce::int64> (1, s.regionRampSamples / 2);
    float* const env = envelope.data();
    for (int j = 0; j < n; ++j)
    {
        const juce::int64 p = position + j;
        if (p < s.inSample || p >= s.outSample)
        {
            outL[j] = outR[j] = 0.0f;
            // A zero here also mutes whatever the colour still puts out at this sample, since its
            // output is multiplied by env afterwards.
            env[j] = 0.0f;
            continue;
        }
        const float silenceGain = silence.at (p);
        float voiceFactor = 1.0f, musicFactor = 1.0f;
        while (region < s.regionCount && s.regions[region].end + s.regionRampSamples < p)
            ++region;
        // Starts at the first region still in reach and stops at the first one too far ahead, so
        // regions must be sorted by start. Overlapping regions are all visited and their factors
        // multiply.
        for (int k = region; k < s.regionCount && s.regions[k].start - s.regionRampSamples <= p; ++k)
        {
            const auto& rg = s.regions[k];
            const float w = takeshape::regionWeight (rg.start, rg.end, p, half);
            if (w > 0.0f)
            {
                // Blends from unity towards the region's gain: a gain of 0.5 at weight 0.5 gives
                // 0.75.
                voiceFactor *= 1.0f + w * (rg.voiceGain - 1.0f);
                musicFactor *= 1.0f + w * (rg.musicGain - 1.0f);
            }
        }
        float l = 0.0f, r = 0.0f;
        if (lineCount > 0)
        {
            const float voice = s.lineGain[0] * silenceGain * voiceFactor;
            l = lines[0][j] * voice;
            r = lines[1][j] * voice;
            if (lineCount > 1)
            {
                const float music = s.lineGain[1] * musicFactor;
                l += lines[2][j] * music;
                r += lines[3][j] * music;
            }
        }
        const float e = fadeAt (s, p);
        env[j] = e;
        // With the colour on, the fade waits until after it, so that the colour is fed the unfaded
        // level; otherwise the fade is applied right here.
        const float g = coloured ? s.outputGain : s.outputGain * e;
        outL[j] = l * g;
        outR[j] = r * g;
    }

    if (coloured)
    {
        colour.process (outL, outR, n);
        for (int j = 0; j < n; ++j)
        {
            const float g = s.masterTrimGain * env[j];
            outL[j] *= g;
            outR[j] *= g;
        }
    }
    limiter.process (outL, outR, n);
}
