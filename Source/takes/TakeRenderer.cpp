/*
 * Pulls a take's lines through a mixer in fixed blocks and passes the stereo result to a callback.
 * Every path ends in the same render loop: an export sends the audio to the caller's sink, while a
 * loudness measurement sends it to a meter and keeps only the figure. The trim search repeats such
 * measurements with adjusted settings, then the export renders once more with the trim it found.
 * Nothing is shared between calls, so results travel through return values, the trim reference and
 * the error text.
 */
#include "takes/TakeRenderer.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeEdit.h"
#include "takes/TakeLines.h"
#include "takes/TakeStems.h"

#include <cmath>

bool TakeRenderer::renderWith (const TakeStems& stems, const TakeMixer::Settings& settings, const TakeAnalysis& analysis,
                               const Sink& sink, const Progress& progress, juce::String& error)
{
    const int lineCount = TakeLines::countLines (stems);
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones. The line count must match because the mixer settings come from the analysis while the
    // audio comes from the stems.
    if (analysis.lines <= 0 || ! (analysis.sampleRate > 0.0) || lineCount != analysis.lines)
    {
        error = NEEDS_TRANS ("This take has no audio file");
        return false;
    }
    TakeLines readers;
    if (! readers.open (stems, error))
        return false;

    // An in point at or past the end of the take (a take.json written elsewhere) keeps
    // nothing: an empty file is no export.
    const juce::int64 total = settings.outSample - settings.inSample;
    if (total <= 0)
    {
        error = NEEDS_TRANS ("Nothing to export: the start of the edit lies at or past the end of the take");
        return false;
    }
    TakeMixer mixer;
    mixer.prepare (analysis.sampleRate);
    // The mixer's output lags its input by this many samples. Dropping them from the front keeps
    // the first sample handed to the sink aligned with inSample.
    juce::int64 skip = mixer.lookahead();

    juce::AudioBuffer<float> lines (4, blockSamples), out (2, blockSamples);
    const float* linePointers[4] = { lines.getReadPointer (0), lines.getReadPointer (1), lines.getReadPointer (2),
                                     lines.getReadPointer (3) };
    juce::int64 written = 0;
    // Ends on samples written, not on the read position: input is read past outSample until the
    // delayed tail has come out of the mixer.
    for (juce::int64 p = settings.inSample; written < total; p += blockSamples)
    {
        readers.read (lines, blockSamples, p);
        mixer.process (linePointers, lineCount, out.getWritePointer (0), out.getWritePointer (1), blockSamples, p, settings);
        const int s = (int) std::min<juce::int64> (skip, blockSamples);
        // Zero while the whole block is still lookahead. With a lookahead of 10000, the first
        // block drops 8192 and writes nothing; the second drops 1808 and can write 6384.
        const int count = (int) std::min<juce::int64> (total - written, blockSamples - s);
        if (count > 0)
        {
            if (! sink (out.getReadPointer (0) + s, out.getReadPointer (1) + s, count))
            {
                error = NEEDS_TRANS ("Can't write the file");
                return false;
            }
            written += count;
        }
        // Asked after the last block too, so a refusal at 1.0 still makes the render fail as
        // cancelled.
        if (progress && ! progress ((double) written / (double) total))
        {
            error = NEEDS_TRANS ("Cancelled");
            return false;
        }
        skip -= s;
    }
    return true;
}

bool TakeRenderer::render (const TakeStems& stems, const TakeEdit& edit, const TakeAnalysis& analysis, const Sink& sink,
                           const Progress& progress, juce::String& error)
{
    const bool coloured = mastercolor::Settings::fromVar (edit.master).isActive();
    if (! coloured && ! edit.normalize)
        return renderWith (stems, TakeMixer::makeSettings (edit, analysis, 0.0f), analysis, sink, progress, error);

    // The trial renders of the trim search fill the first part of the bar, the final
    // render the rest, so that the bar moves all through a searched export.
    float trim = 0.0f;
    // Maps the search onto 0 to 0.5. A search that ends after two of five trials leaves the bar at
    // 0.2, and it then jumps past 0.5 as the final render starts.
    const Progress searching = [&progress] (double f) { return ! progress || progress (trimProgressShare * f); };
    const bool found = coloured ? measureMasterTrim (stems, edit, analysis, trim, error, {}, searching)
                                : measureLimiterTrim (stems, edit, analysis, trim, error, {}, searching);
    if (! found)
        return false;
    const Progress finishing = [&progress] (double f)
    { return ! progress || progress (trimProgressShare + (1.0 - trimProgressShare) * f); };
    // Built by the same function as the trial settings, so the export has the loudness the search
    // measured for that trim.
    return renderWith (stems, trimmedSettings (edit, analysis, trim), analysis, sink, finishing, error);
}

TakeMixer::Settings TakeRenderer::trimmedSettings (const TakeEdit& edit, const TakeAnalysis& analysis, float trimDb)
{
    if (mastercolor::Settings::fromVar (edit.master).isActive())
        return TakeMixer::makeSettings (edit, analysis, trimDb);
    auto settings = TakeMixer::makeSettings (edit, analysis, 0.0f);
    // Multiplies the gain already there, so a trim of 0 dB leaves it unchanged.
    settings.outputGain *= juce::Decibels::decibelsToGain (trimDb, -200.0f);
    return settings;
}

double TakeRenderer::renderedLufs (const TakeStems& stems, const TakeMixer::Settings& settings, const TakeAnalysis& analysis,
                                   const Cancel& cancel, const Progress& progress)
{
    if (! (analysis.sampleRate > 0.0))
        return -200.0;
    loudness::LoudnessMeter meter (analysis.sampleRate);
    juce::String ignored;
    const bool ok = renderWith (
        stems, settings, analysis,
        [&meter] (const float* l, const float* r, int n)
        {
            meter.process (l, r, n);
            return true;
        },
        [&cancel, &progress] (double f) { return ! (cancel && cancel()) && (! progress || progress (f)); }, ignored);
    // A failed or cancelled render gives -200 rather than the loudness of the part that was
    // metered. Its error text is dropped here.
    return ok ? loudness::integratedLufs (meter.blocks, 0, SIZE_MAX) : -200.0;
}

bool TakeRenderer::measureMasterTrim (const TakeStems& stems, const TakeEdit& edit, const TakeAnalysis& analysis, float& trimDb,
                                      juce::String& error, const Cancel& cancel, const Progress& progress)
{
    trimDb = 0.0f;
    if (! mastercolor::Settings::fromVar (edit.master).isActive())
        return true;
    // Without normalizing, the target is the loudness going into the master stage, so the colour
    // does not change how loud the mix is.
    const double target = edit.normalize ? (double) edit.targetLufs : analysis.masterInputLufs (edit);
    return searchTrim (stems, edit, analysis, target, trimDb, error, cancel, progress);
}

bool TakeRenderer::measureLimiterTrim (const TakeStems& stems, const TakeEdit& edit, const TakeAnalysis& analysis, float& trimDb,
                                       juce::String& error, const Cancel& cancel, const Progress& progress)
{
    trimDb = 0.0f;
    if (! edit.normalize || mastercolor::Settings::fromVar (edit.master).isActive())
        return true;
    // What the evened mix measures before the limiter, the figure the editor shows.
    return searchTrim (stems, edit, analysis, analysis.masterInputLufs (edit), trimDb, error, cancel, progress);
}

bool TakeRenderer::searchTrim (const TakeStems& stems, const TakeEdit& edit, const TakeAnalysis& analysis, double target,
                               float& trimDb, juce::String& error, const Cancel& cancel, const Progress& progress)
{
    trimDb = 0.0f;
    enum class Trial { next, cancelled, silent };
    bool stopped = false;
    auto trial = [&] (int k, double x, double& loudness)
    {
        // Trial k covers the k-th equal share of the longest search.
        const Progress step = [&] (double f)
        {
            // Once progress has refused, it is not asked again and the refusal sticks. Halfway
            // through trial 2 the caller hears (2 + 0.5) / 5 = 0.5.
            stopped = stopped || (progress && ! progress (((double) k + f) / (double) maxTrimTrials));
            return ! stopped;
        };
        loudness = renderedLufs (stems, trimmedSettings (edit, analysis, (float) x), analysis, cancel, step);
        // Must come before the silence test: a cancelled render measures -200 and would otherwise
        // pass for a silent take.
        if (stopped || (cancel && cancel()))
            return Trial::cancelled;
        return loudness <= -70.0 ? Trial::silent : Trial::next;
    };

    double x[maxTrimTrials] {}, L[maxTrimTrials] {};
    for (int k = 0; k < maxTrimTrials; ++k)
    {
        // Trial 0 ran with no trim. This one assumes that each dB of trim adds one LU: a target of
        // -14 against a measured -18 gives 4 dB.
        if (k == 1)
            x[1] = juce::jlimit (-30.0, 30.0, target - L[0]);
        else if (k > 1)
        {
            const double dx = x[k - 1] - x[k - 2];
            // Slope of loudness against trim over the last two trials. If 4 dB raised -18 only to
            // -15, the slope is 0.75 and the next trim is 4 + 1 / 0.75, about 5.33 dB. The lower
            // limit keeps the division from blowing up or changing sign; two equal trims, as when
            // both sit at the 30 dB limit, fall back to 1.
            const double slope = std::abs (dx) > 0.001 ? juce::jlimit (0.2, 1.0, (L[k - 1] - L[k - 2]) / dx) : 1.0;
            x[k] = juce::jlimit (-30.0, 30.0, x[k - 1] + (target - L[k - 1]) / slope);
        }
        const auto outcome = trial (k, x[k], L[k]);
        if (outcome == Trial::cancelled)
        {
            error = NEEDS_TRANS ("Cancelled");
            return false;
        }
        // Succeeds with a trim of 0. A trial that failed for another reason also lands here, and
        // the final render in render() then reports the error.
        if (outcome == Trial::silent)
            return true;
        if (std::abs (target - L[k]) < 0.1)
        {
            trimDb = (float) x[k];
            return true;
        }
    }
    // No trial came close enough, so one more step is taken from the last two. This trim is an
    // estimate that has not been rendered.
    constexpr int last = maxTrimTrials - 1;
    const double dx = x[last] - x[last - 1];
    const double slope = std::abs (dx) > 0.001 ? juce::jlimit (0.2, 1.0, (L[last] - L[last - 1]) / dx) : 1.0;
    trimDb = (float) juce::jlimit (-30.0, 30.0, x[last] + (target - L[last]) / slope);
    return true;
}
