/*
 * Corrects the pitch, formants and level of a recorded voice offline, touching only the phrases
 * that contain edited notes. The render copies the dry voice to the destination, turns the note
 * edits into per-frame curves, and lets workers take phrases from a shared counter. Each phrase is
 * shifted in time domain, given back its dry spectral envelope by overlap-add, then scaled and
 * cross-faded into the destination. Workers share the curves and window without locks, since these
 * are filled before the workers start and each phrase writes only its own span. Rendering in place
 * also needs the neighbours' samples saved before the first phrase is written.
 */
#include "takes/render/OfflineTuner.h"

#include "dsp/PsolaShifter.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/RenderWorkers.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace offlinetuner
{
namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;      // 2048
constexpr int hopSize = fftSize / 4;        // 512
constexpr int numBins = fftSize / 2 + 1;    // 1025
// Samples between updates of the shifter's settings; at 48 kHz 32 samples are about 0.7 ms.
constexpr int controlInterval = 32;
constexpr float overlapScale = 2.0f / 3.0f; // Hann² at a quarter-window hop sums to 1.5

// One switch for the whole process, atomic because it may be set while renders run on other
// threads.
std::atomic<bool> envelopeStageOn { true };

// The read-only inputs that every phrase shares.
struct Shared
{
    const float* source = nullptr;
    // Written by every worker, but only inside the phrase being spliced.
    float* destination = nullptr;
    juce::int64 numSamples = 0;
    double sampleRate = 0.0;
    const std::vector<pitchanalysis::Frame>* frames = nullptr;
    // Per-frame values read through curveAt: pitch and formant shift in cents (positive is up),
    // gain in dB.
    std::vector<float> cents, formant, gain;
    std::vector<float> window;
    bool envelopeStage = true;   // read once per render, so every phrase of it agrees
};

// A curve (one value per frame) at sample t, linear between frames; 0 for an empty curve.
float curveAt (const std::vector<float>& curve, double t, double sampleRate)
{
    if (curve.empty())
        return 0.0f;
    const int last = (int) curve.size() - 1;
    const double x = t / sampleRate / pitchanalysis::frameSeconds;
    // Times before the first frame or past the last hold the end value. Position 10.25 gives three
    // quarters of frame 10 and one quarter of frame 11.
    const int k = std::clamp ((int) x, 0, last);
    const int k2 = std::min (k + 1, last);
    const double a = std::clamp (x - k, 0.0, 1.0);
    return (float) (curve[(size_t) k] + (curve[(size_t) k2] - curve[(size_t) k]) * a);
}

// The fundamental of the frame nearest to sample t.
float hzNear (const std::vector<pitchanalysis::Frame>& frames, double t, double sampleRate)
{
    // Takes the nearest frame instead of interpolating, because 0 Hz marks an unvoiced frame and a
    // mean with it would be a pitch nobody sang. The frame list must not be empty; render returns
    // early in that case.
    const auto k = std::clamp (std::lround (t / sampleRate / pitchanalysis::frameSeconds), 0L, (long) frames.size() - 1);
    return frames[(size_t) k].hz;
}

// Cubic interpolation that passes through the stored values, with the end values repeated outside
// the list. x must not be negative and v not empty. Between the middle two of 0, 0, 10, 10 the
// halfway point gives 5.
float catmullRom (const std::vector<float>& v, double x)
{
    const int last = (int) v.size() - 1;
    const int i = (int) x;
    auto at = [&] (int j) { return v[(size_t) std::clamp (j, 0, last)]; };
    const float p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
    const float s = (float) (x - i);
    return 0.5f * ((-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s * s * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s * s
                   + (p2 - p0) * s + 2.0f * p1);
}

// Turns the transform's interleaved real and imaginary parts into dB, floored at -200 so that a
// silent bin never reaches the logarithm. The levels are uncalibrated: the dry and shifted spectra
// share window and transform, so the scale cancels in their difference.
void levelsOf (const std::vector<float>& spectrum, std::vector<float>& levels)
{
    for (int j = 0; j < numBins; ++j)
    {
        const float re = spectrum[(size_t) (2 * j)], im = spectrum[(size_t) (2 * j + 1)];
        const float magnitude = std::sqrt (re * re + im * im);
        levels[(size_t) j] = magnitude > 0.0f ? std::max (-200.0f, 20.0f * std::log10 (magnitude)) : -200.0f;
    }
}

// What a phrase reads of the source around it: up to this far before its start and after
// its end (the shifter's pre-roll or half a transform before, its lag or a transform after).
juce::int64 readBefore (double rate) { return std::max<juce::int64> ((juce::int64) (0.05 * rate), fftSize); }
juce::int64 readAfter (double rate) { return (juce::int64) (0.05 * rate) + fftSize; }

// When the destination is the source, the source samples around a phrase that another
// phrase writes, copied before any phrase is rendered.
struct Guard
{
    juce::int64 beforeStart = 0, afterStart = 0;
    std::vector<float> before, after;

    // Sample t of the voice as it was before rendering began. With both copies empty, as when
    // source and destination differ, it falls through to the source. A phrase's own samples also
    // come from the source, which holds them unchanged until the splice.
    float at (const float* source, juce::int64 t) const
    {
        if (t >= beforeStart && t - beforeStart < (juce::int64) before.size())
            return before[(size_t) (t - beforeStart)];
        if (t >= afterStart && t - afterStart < (juce::int64) after.size())
            return after[(size_t) (t - afterStart)];
        return source[t];
    }
};

// Renders one phrase [s, e) and splices it into the destination.
void renderPhrase (const Shared& sh, const Phrase& phrase, const juce::dsp::FFT& fft, const Guard& guard)
{
    const double rate = sh.sampleRate;
    const auto& frames = *sh.frames;
    const juce::int64 s = phrase.start, e = phrase.end, len = e - s;
    if (len < 1)
        return;

    // 1. Pitch shift, the shifter's lag compensated.
    auto shifter = std::make_unique<vocaldsp::PsolaShifter>();
    // A new shifter for each phrase keeps the result independent of which worker renders it and in
    // what order.
    shifter->prepare (rate);
    shifter->smoothMarks = true;
    shifter->flatten = 1.0f;
    shifter->active = true;
    const juce::int64 lag = shifter->grainLength;
    std::vector<float> shiftedOut ((size_t) len, 0.0f);
    const juce::int64 preRoll = (juce::int64) (0.05 * rate);
    const juce::int64 s0 = std::max<juce::int64> (0, s - preRoll);
    // Runs past the phrase end by the lag so that its last samples come out. With s = 10000, e =
    // 20000, 48 kHz and a lag of 1000, s0 is 7600 and there are 13400 steps; the last t is 20999,
    // which yields output sample 19999.
    const juce::int64 steps = e + lag - s0;
    for (juce::int64 i = 0; i < steps; ++i)
    {
        const juce::int64 t = s0 + i;
        if (i % controlInterval == 0)
        {
            const float hz = hzNear (frames, (double) t, rate);
            // A period of 0 stands for no usable pitch: unvoiced frames and anything below 60 Hz.
            shifter->periodIn = hz >= 60.0f ? (float) (shifter->sampleRate / hz) : 0.0f;
            const float c = curveAt (sh.cents, (double) t, rate);
            shifter->ratio = std::clamp (std::exp2 (c / 1200.0f), 0.5f, 2.0f);
            // Taken from the clamped ratio, so a curve value of 1500 cents is passed on as 1200.
            shifter->shiftCents = std::abs (1200.0f * std::log2 (shifter->ratio));
            shifter->formant = std::clamp (std::exp2 (curveAt (sh.formant, (double) t, rate) / 1200.0f), 0.55f, 1.85f);
        }
        // Beyond the end of the voice, silence is fed in to push out what the lag still holds.
        const float y = shifter->processSample (t < sh.numSamples ? guard.at (sh.source, t) : 0.0f);
        const juce::int64 p = t - lag;
        // Output of the pre-roll is dropped; it only gave the shifter some history.
        if (p >= s && p < e)
            shiftedOut[(size_t) (p - s)] = y;
    }
    shifter.reset();

    // 2. Envelope: the shifted harmonics take the levels of the dry envelope at the
    // frequencies they came from (moved by the formant shift).
    const size_t padded = (size_t) len + 2 * fftSize;
    // One transform length of padding on each side gives every phrase sample its full four
    // overlapping windows. Index fftSize in these buffers is sample s.
    std::vector<float> shifted (padded, 0.0f), dry (padded, 0.0f), accumulator (padded, 0.0f);
    std::copy (shiftedOut.begin(), shiftedOut.end(), shifted.begin() + fftSize);
    for (size_t k = 0; k < padded; ++k)
    {
        const juce::int64 at = s - fftSize + (juce::int64) k;
        if (at >= 0 && at < sh.numSamples)
            dry[k] = guard.at (sh.source, at);
    }
    std::vector<float> spectrumS ((size_t) (2 * fftSize)), spectrumD ((size_t) (2 * fftSize));
    std::vector<float> levelsS ((size_t) numBins), levelsD ((size_t) numBins);
    const double binHz = rate / fftSize;
    const auto& w = sh.window;

    for (juce::int64 u = 0;; u += hopSize)
    {
        float* acc = accumulator.data() + u;
        // Sample at the middle of this window; the pitch and curves are read there. It can lie
        // before the voice starts, hence the clamps.
        const juce::int64 centre = s - fftSize / 2 + u;
        const float f0 = hzNear (frames, (double) std::max<juce::int64> (centre, 0), rate);
        const double at = (double) std::clamp<juce::int64> (centre, 0, sh.numSamples - 1);
        const float cents = curveAt (sh.cents, at, rate), formantCents = curveAt (sh.formant, at, rate);
        // f1 is the fundamental after the shift, q the factor by which the envelope moves along
        // the frequency axis.
        const double r = std::exp2 (cents / 1200.0), f1 = r * f0, q = std::exp2 (formantCents / 1200.0);

        // The envelope is corrected only where harmonics can be told apart and something changed
        // by at least one cent. Three bins are about 70 Hz at 48 kHz; below that neighbouring
        // harmonics run together.
        if (sh.envelopeStage && f0 > 0.0f && (std::abs (formantCents) >= 1.0f || std::abs (cents) >= 1.0f) && std::min (f1, (double) f0) >= 3.0 * binHz)
        {
            // The transforms work in place on buffers twice the transform length, so what the
            // previous frame left there must be cleared.
            std::fill (spectrumS.begin(), spectrumS.end(), 0.0f);
            std::fill (spectrumD.begin(), spectrumD.end(), 0.0f);
            for (int k = 0; k < fftSize; ++k)
            {
                spectrumS[(size_t) k] = w[(size_t) k] * shifted[(size_t) u + (size_t) k];
                spectrumD[(size_t) k] = w[(size_t) k] * dry[(size_t) u + (size_t) k];
            }
            fft.performRealOnlyForwardTransform (spectrumS.data(), true);
            fft.performRealOnlyForwardTransform (spectrumD.data(), true);
            levelsOf (spectrumD, levelsD);
            levelsOf (spectrumS, levelsS);
            const auto hd = harmonicsDb (levelsD, f0, rate);
            const auto hs = harmonicsDb (levelsS, (float) f1, rate);

            std::vector<float> gains (hs.size());
            for (size_t l = 1; l <= hs.size(); ++l)
            {
                // Position in the dry harmonic list (0 is the first harmonic) whose level this
                // shifted harmonic should take. With f0 = 200 Hz shifted up an octave, harmonic 2
                // lies at 800 Hz and takes dry harmonic 4, x = 3. With q = 2 it takes the level at
                // 400 Hz instead, x = 1.
                const double x = (double) l * f1 / q / f0 - 1.0;
                float v = 0.0f;
                if (! hd.empty())
                {
                    if (x <= 0.0)
                        v = hd.front();
                    else if (x >= (double) hd.size() - 1.0)
                        v = hd.back();
                    else
                        v = catmullRom (hd, x);
                }
                // The 15 dB limit stops a very weak harmonic from being raised into noise.
                gains[l - 1] = std::clamp (v - hs[l - 1], -15.0f, 15.0f);
            }

            for (int j = 0; j < numBins; ++j)
            {
                float g = 0.0f;
                if (! gains.empty())
                {
                    // Spreads the harmonic gains over the bins, linearly between harmonics; bins
                    // below the first harmonic take its gain.
                    const double y = j * binHz / f1 - 1.0;
                    if (y <= 0.0)
                        g = gains.front();
                    else if (y >= (double) gains.size() - 1.0)
                        g = gains.back() * (float) std::clamp (1.0 - (j * binHz - (double) gains.size() * f1) / 2000.0, 0.0, 1.0);
                    else
                    {
                        const int i = (int) y;
                        const float a = (float) (y - i);
                        g = gains[(size_t) i] + (gains[(size_t) i + 1] - gains[(size_t) i]) * a;
                    }
                }
                const float factor = g > -100.0f ? std::pow (10.0f, g / 20.0f) : 0.0f;
                // Scaling both parts alike changes the level and keeps the phase.
                spectrumS[(size_t) (2 * j)] *= factor;
                spectrumS[(size_t) (2 * j + 1)] *= factor;
            }
            fft.performRealOnlyInverseTransform (spectrumS.data());
            for (int k = 0; k < fftSize; ++k)
                acc[k] += w[(size_t) k] * spectrumS[(size_t) k] * overlapScale;
        }
        else
        {
            // Applies the window twice, as the corrected frames do, so corrected and plain frames
            // overlap with the same weights and still sum to one.
            const float* in = shifted.data() + u;
            for (int k = 0; k < fftSize; ++k)
                acc[k] += w[(size_t) k] * w[(size_t) k] * in[k] * overlapScale;
        }

        // Tested after the frame, so the last u is at most len + fftSize and its window still ends
        // inside the padded buffers.
        if (u > len + fftSize - hopSize)
            break;
    }

    // 3. Gain, then 4. the splice: both ends cross-fade linearly into the dry voice.
    int fade = (int) (0.008 * rate);
    // Keeps the divisor below from being zero at very low sample rates.
    if (fade < 2)
        fade = 1;
    for (juce::int64 k = 0; k < len; ++k)
    {
        const float g = curveAt (sh.gain, (double) (s + k), rate);
        // At -100 dB or less the rendered voice is exact silence. The gain leaves the dry side of
        // the cross-fade untouched.
        const float rendered = g > -100.0f ? accumulator[(size_t) (fftSize + k)] * std::pow (10.0f, g / 20.0f) : 0.0f;
        // At 48 kHz the fade is 384 samples, so the weight climbs from 1/384 to 1 and falls back.
        // A phrase shorter than two fades never gets there: 100 samples peak at about 0.13 and
        // stay mostly dry.
        const double a = std::min ({ (double) (k + 1) / fade, 1.0, (double) (len - k) / fade });
        // Rendering in place works here because each dry sample is read before the same index is
        // written.
        sh.destination[s + k] = (float) (a * rendered + (1.0 - a) * sh.source[s + k]);
    }
}
} // namespace

// Takes effect with the next render; one already running keeps the value it read at its start.
void setEnvelopeStage (bool on) { envelopeStageOn.store (on); }

// Level of each harmonic of f0 below 8 kHz or 0.45 times the sample rate, whichever is lower;
// entry 0 is the first. The loudest bin near each multiple is refined by a parabola through its
// neighbours.
std::vector<float> harmonicsDb (const std::vector<float>& levelsDb, float f0, double sampleRate)
{
    std::vector<float> out;
    const int bins = (int) levelsDb.size();
    // The negated comparisons also turn away NaN. Callers must expect an empty list.
    if (! (f0 > 0.0f) || bins < 3 || ! (sampleRate > 0.0))
        return out;
    const double binHz = sampleRate / (2.0 * (bins - 1));
    const double limit = std::min (0.45 * sampleRate, 8000.0);
    // Searching 0.4 of the spacing either side allows for a slightly wrong f0 without reaching the
    // next harmonic. At 200 Hz and 48 kHz that is 3 bins, about 70 Hz.
    const int radius = std::max (1, (int) (0.4 * f0 / binHz));
    for (int m = 1;; ++m)
    {
        const double h = (double) m * f0;
        if (! (h < limit))
            break;
        const int c = (int) std::lround (h / binHz);
        // Bin 0 and the last bin are left out so that the peak has a neighbour on both sides.
        const int lo = std::max (1, c - radius), hi = std::min (c + radius, bins - 2);
        int peak = std::clamp (c, 1, bins - 2);
        for (int j = lo; j <= hi; ++j)
            if (levelsDb[(size_t) j] > levelsDb[(size_t) peak])
                peak = j;
        const int i = std::clamp (peak, 1, bins - 2);
        const float a = levelsDb[(size_t) i - 1], b = levelsDb[(size_t) i], d = levelsDb[(size_t) i + 1];
        const float curvature = a - 2.0f * b + d;
        // Levels -12, -6, -8 give a curvature of -8 and an offset of 0.25 bin, hence a peak of
        // -5.75 dB. Without a downward curve the bin's own level is used.
        const float p = curvature < 0.0f ? std::clamp (0.5f * (a - d) / curvature, -0.5f, 0.5f) : 0.0f;
        out.push_back (b - 0.25f * (a - d) * p);
    }
    return out;
}

// Returns false when stopped early; the destination then holds finished phrases beside dry ones,
// since a phrase is written only in its last step.
bool render (const float* source, float* destination, int numSamples, double sampleRate,
             const pitchanalysis::Result& analysis, const TakeEdit& edit, const std::function<bool()>& cancel,
             const notemodel::Grid& grid, juce::Range<juce::int64> range)
{
    // Comes before the early returns, so the destination holds the dry voice even when there is
    // nothing to correct.
    if (numSamples > 0 && source != destination)
        std::memmove (destination, source, sizeof (float) * (size_t) numSamples);
    if (edit.noteEdits.empty() || numSamples < 1 || analysis.frames.empty() || ! (sampleRate > 0.0))
        return true;

    Shared sh;
    sh.source = source;
    sh.destination = destination;
    sh.numSamples = numSamples;
    sh.sampleRate = sampleRate;
    sh.frames = &analysis.frames;
    sh.envelopeStage = envelopeStageOn.load();
    // The curves and the phrase list must come from this same note list, with splits and joins
    // applied, because edits are tied to notes by id.
    const auto notes = notemodel::notesFor (analysis, edit);
    sh.cents = correctionCents (analysis, notes, edit, grid);
    sh.formant = noteEditCurve (analysis, notes, edit, &TakeEdit::NoteEdit::formantCents);
    sh.gain = noteEditCurve (analysis, notes, edit, &TakeEdit::NoteEdit::gainDb);
    sh.window.resize (fftSize);
    // Divided by fftSize, not fftSize - 1: this periodic form is what makes the overlapping
    // squares sum to a constant.
    for (int k = 0; k < fftSize; ++k)
        sh.window[(size_t) k] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * k / fftSize));

    std::vector<Phrase> jobs;
    for (const auto& p : editedPhrases (notes, edit, sampleRate, numSamples))
    {
        const Phrase clipped { std::clamp<juce::int64> (p.start, 0, numSamples), std::clamp<juce::int64> (p.end, 0, numSamples) };
        if (clipped.end <= clipped.start)
            continue;
        // A phrase that overlaps the range is rendered whole, so it matches a full render even
        // where it extends outside. One ending exactly where the range starts is skipped.
        if (range.isEmpty() || (clipped.end > range.getStart() && clipped.start < range.getEnd()))
            jobs.push_back (clipped);
    }
    if (jobs.empty())
        return true;

    // Rendered in place, a phrase's surroundings that another phrase writes are kept as
    // they were, so that each phrase reads the voice it would read from a separate source.
    std::vector<Guard> guards (jobs.size());
    if (source == destination)
    {
        const auto before = readBefore (sampleRate), after = readAfter (sampleRate);
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            auto& g = guards[i];
            const auto b0 = std::max<juce::int64> (0, jobs[i].start - before);
            const auto a1 = std::min<juce::int64> (numSamples, jobs[i].end + after);
            // Looks only at the adjacent jobs, so it relies on phrases being in time order without
            // overlap. Phrases left out by the range need no copy, as nobody writes them.
            if (i > 0 && jobs[i - 1].end > b0)
            {
                g.beforeStart = b0;
                g.before.assign (source + b0, source + jobs[i].start);
            }
            if (i + 1 < jobs.size() && jobs[i + 1].start < a1)
            {
                g.afterStart = jobs[i].end;
                g.after.assign (source + jobs[i].end, source + a1);
            }
        }
    }

    const int workers = std::min (std::max ((int) jobs.size(), 1), std::max (renderworkers::count(), 1));
    // One transform per worker, planned here on one thread (planning is not thread-safe in
    // every engine); a worker takes its own by its start order.
    std::vector<std::unique_ptr<juce::dsp::FFT>> transforms;
    for (int i = 0; i < workers; ++i)
        transforms.push_back (std::make_unique<juce::dsp::FFT> (fftOrder));

    std::atomic<juce::int64> nextJob { 0 };
    std::atomic<int> nextTransform { 0 };
    std::atomic<bool> cancelled { false };
    const auto jobCount = (juce::int64) jobs.size();

    renderworkers::run (
        workers,
        [&]
        {
            // Relies on this body being started at most once per planned transform.
            const auto& fft = *transforms[(size_t) nextTransform.fetch_add (1)];
            while (! cancelled.load())
            {
                // Phrases differ in length, so workers take them one at a time. The counter may
                // run past the job count; each worker then simply leaves.
                const juce::int64 idx = nextJob.fetch_add (1);
                if (idx >= jobCount)
                    return;
                // Asked on the worker threads, possibly by several at once, and only between
                // phrases: one already started is finished.
                if (cancel && cancel())
                {
                    cancelled.exchange (true);
                    return;
                }
                renderPhrase (sh, jobs[(size_t) idx], fft, guards[(size_t) idx]);
            }
        },
        [&] { cancelled.store (true); });

    return ! cancelled.load();
}
} // namespace offlinetuner
