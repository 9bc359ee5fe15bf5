#include "takes/render/PitchAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pitchanalysis
{
namespace
{
// The smoothed pitch of a frame is the mean over this many frames on each side (±90 ms).
constexpr int smoothReach = 36;
// The slope of the smoothed pitch is measured over this many frames on each side.
constexpr int slopeReach = 4;
// A frame is stable while the smoothed pitch moves slower than this (semitones per second)
// and the frame lies within maxDeviation semitones of it.
constexpr double maxSlope = 5.0;
constexpr double maxDeviation = 1.0;
// The vibrato's sign follows δ only once it leaves this band (semitones).
constexpr double vibratoHysteresis = 0.05;
// The consonant before a note: audible above this level, at most this many frames (0.25 s).
constexpr double leadInFloorDb = -50.0;
constexpr int leadInMaxFrames = 100;

double midiOf (float hz)
{
    return hz > 0.0f ? 12.0 * std::log2 ((double) hz / 440.0) + 69.0 : 0.0;
}

// Pitch (MIDI; 0 when unvoiced), smoothed pitch and stability of the frames first … last,
// measured with windows bounded by that stretch.
struct Track
{
    std::vector<double> m, smooth;
    std::vector<char> stable;
};

Track trackOf (const std::vector<Frame>& frames, std::int64_t first, std::int64_t last)
{
    const auto n = (size_t) (last - first + 1);
    Track t;
    t.m.resize (n);
    t.smooth.resize (n);
    t.stable.assign (n, 0);

    // Running sums of the voiced pitches and of their count make every window mean O(1).
    std::vector<double> sum (n + 1, 0.0);
    std::vector<std::int64_t> voiced (n + 1, 0);
    for (size_t j = 0; j < n; ++j)
    {
        t.m[j] = midiOf (frames[(size_t) first + j].hz);
        const bool v = t.m[j] > 0.0;
        sum[j + 1] = sum[j] + (v ? t.m[j] : 0.0);
        voiced[j + 1] = voiced[j] + (v ? 1 : 0);
    }

    const auto top = (std::int64_t) n - 1;
    for (std::int64_t j = 0; j <= top; ++j)
    {
        const auto a = std::max<std::int64_t> (0, j - smoothReach);
        const auto b = std::min (top, j + smoothReach);
        const auto c = voiced[(size_t) b + 1] - voiced[(size_t) a];
        t.smooth[(size_t) j] = c > 0 ? (sum[(size_t) b + 1] - sum[(size_t) a]) / (double) c : t.m[(size_t) j];
    }

    for (std::int64_t j = 0; j <= top; ++j)
    {
        const double m = t.m[(size_t) j];
        if (m <= 0.0)
            continue;
        const auto lo = std::max<std::int64_t> (0, j - slopeReach);
        const auto hi = std::min (top, j + slopeReach);
        const bool slow = lo >= hi
                       || std::abs (t.smooth[(size_t) hi] - t.smooth[(size_t) lo]) / ((double) (hi - lo) * frameSeconds) < maxSlope;
        t.stable[(size_t) j] = slow && std::abs (m - t.smooth[(size_t) j]) < maxDeviation ? 1 : 0;
    }
    return t;
}

// The element at index ⌊n/2⌋ of the sorted values.
double medianOf (std::vector<double> values)
{
    const auto mid = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), mid, values.end());
    return *mid;
}

// ---------------------------------------------------------------------------------------
// Frame analysis

constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;   // 4096 points
constexpr int windowSize = 2048;         // analysis samples per frame
constexpr int halfWindow = 1024;         // the lagged block and the level's span
constexpr int windowLead = 512;          // the window starts this far before the frame centre
constexpr double gateDb = -55.0;         // quieter frames get no candidates
constexpr double candidateThreshold = 0.6;
constexpr double preferredMargin = 0.05;
constexpr size_t maxCandidates = 6;
constexpr size_t maxStates = maxCandidates + 1;

struct Candidate
{
    float hz = 0.0f;
    float difference = 1.0f;   // normalised difference at the dip: lower is more periodic
    bool preferred = false;
};

// The YIN-style analyser of one frame: the level of the window's first half and the lags
// at which the cumulative mean normalised difference dips, with the lag product taken
// from a 4096-point FFT and the energies from running sums.
class FrameAnalyser
{
public:
    explicit FrameAnalyser (double analysisRate)
        : rate (analysisRate),
          tauMax (std::min ((int) std::floor (analysisRate / 70.0), halfWindow - 2)),
          tauMin ((int) std::floor (analysisRate / 1000.0))
    {
        if (tauMin < 3)
            tauMin = 2;
    }

    // Reads the window of `length` analysis samples that starts at `windowStart` (samples
    // outside the signal are 0), returns the frame's level in dB and fills `out` with its
    // candidates (none below the gate).
    double analyse (const float* signal, std::int64_t length, std::int64_t windowStart, std::vector<Candidate>& out)
    {
        out.clear();
        fillWindow (signal, length, windowStart);

        energy[0] = 0.0;
        for (int i = 0; i < windowSize; ++i)
            energy[(size_t) i + 1] = energy[(size_t) i] + (double) frame[(size_t) i] * (double) frame[(size_t) i];
        const double e0 = energy[halfWindow];
        const double levelDb = 10.0 * std::log10 (e0 / halfWindow + 1e-12);
        if (levelDb < gateDb)
            return levelDb;

        lagProducts();
        const double r0 = spectrumB[0];
        const double scale = std::abs (r0) <= 1e-20 ? 1.0 : e0 / r0;

        // Cumulative mean normalised difference d′(τ) for τ = 1 … τmax + 1.
        normalised[0] = 1.0;
        double running = 0.0;
        for (int tau = 1; tau <= tauMax + 1; ++tau)
        {
            const double shifted = energy[(size_t) tau + halfWindow] - energy[(size_t) tau];
            const double d = std::max (0.0, shifted + e0 - 2.0 * scale * (double) spectrumB[(size_t) tau]);
            running += d;
            normalised[(size_t) tau] = running > 0.0 ? (double) tau * d / running : 1.0;
        }

        for (int tau = tauMin + 1; tau <= tauMax - 1; ++tau)
        {
            const double here = normalised[(size_t) tau];
            const double before = normalised[(size_t) tau - 1];
            const double after = normalised[(size_t) tau + 1];
            if (! (here < candidateThreshold && here < before && here <= after))
                continue;
            double lag = tau;
            const double den = before - 2.0 * here + after;
            if (std::abs (den) > 1e-9)
                lag += std::clamp (0.5 * (before - after) / den, -0.5, 0.5);
            out.push_back ({ (float) (rate / lag), (float) here, false });
        }
        if (out.empty())
            return levelDb;

        // Of the candidates nearly as periodic as the best, the highest is preferred: a lag
        // twice the period dips almost as deep as the period itself.
        float best = out.front().difference;
        for (auto& c : out)
            best = std::min (best, c.difference);
        Candidate* preferred = nullptr;
        for (auto& c : out)
            if ((double) c.difference <= (double) best + preferredMargin && (preferred == nullptr || c.hz > preferred->hz))
                preferred = &c;
        preferred->preferred = true;

        std::sort (out.begin(), out.end(), [] (const Candidate& a, const Candidate& b) { return a.difference < b.difference; });
        if (out.size() > maxCandidates)
        {
            for (size_t i = maxCandidates; i < out.size(); ++i)
                if (out[i].preferred)
                    out[maxCandidates - 1] = out[i];
            out.resize (maxCandidates);
        }
        return levelDb;
    }

private:
    void fillWindow (const float* signal, std::int64_t length, std::int64_t windowStart)
    {
        const auto from = std::clamp<std::int64_t> (windowStart, 0, length);
        const auto to = std::clamp<std::int64_t> (windowStart + windowSize, 0, length);
        std::fill (frame.begin(), frame.end(), 0.0f);
        if (to > from)
            std::copy (signal + from, signal + to, frame.begin() + (std::ptrdiff_t) (from - windowStart));
    }

    // r(τ) = Σ_{j<1024} x_j·x_{j+τ} into spectrumB[τ]: the inverse FFT of conj(A)·B, A the
    // window's first half and B the whole window, both zero-padded to 4096 points.
    void lagProducts()
    {
        std::fill (spectrumA.begin(), spectrumA.end(), 0.0f);
        std::fill (spectrumB.begin(), spectrumB.end(), 0.0f);
        std::copy (frame.begin(), frame.begin() + halfWindow, spectrumA.begin());
        std::copy (frame.begin(), frame.end(), spectrumB.begin());
        fft.performRealOnlyForwardTransform (spectrumA.data(), true);
        fft.performRealOnlyForwardTransform (spectrumB.data(), true);
        for (int bin = 0; bin <= fftSize / 2; ++bin)
        {
            const float ar = spectrumA[(size_t) bin * 2], ai = spectrumA[(size_t) bin * 2 + 1];
            const float br = spectrumB[(size_t) bin * 2], bi = spectrumB[(size_t) bin * 2 + 1];
            spectrumB[(size_t) bin * 2] = ar * br + ai * bi;
            spectrumB[(size_t) bin * 2 + 1] = ar * bi - ai * br;
        }
        fft.performRealOnlyInverseTransform (spectrumB.data());
    }

    double rate;
    int tauMax, tauMin;
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> frame = std::vector<float> (windowSize, 0.0f);
    // Complex spectra, interleaved, sized as the real-only transforms need.
    std::vector<float> spectrumA = std::vector<float> (2 * fftSize, 0.0f);
    std::vector<float> spectrumB = std::vector<float> (2 * fftSize, 0.0f);
    std::vector<double> normalised = std::vector<double> (halfWindow, 1.0);
    std::vector<double> energy = std::vector<double> (windowSize + 1, 0.0);
};

// What the path search keeps of one frame: its candidates and, for each of its states
// (0 unvoiced, 1 … count the candidates), the best state of the frame before.
struct Step
{
    std::uint8_t count = 0;
    std::array<std::uint8_t, maxStates> back {};
    std::array<float, maxCandidates> hz {};
    std::array<float, maxCandidates> difference {};
};

constexpr float unvoicedCost = 6.0f * 0.3f;   // unvoiced where candidates exist
constexpr float notPreferredCost = 0.8f;
constexpr float voicingCost = 1.5f;            // voiced ↔ unvoiced
constexpr float octaveCost = 4.0f;

float transitionCost (double log2From, double log2To)
{
    const auto interval = (float) std::abs (12.0 * (log2To - log2From));
    return 0.5f * interval + (interval > 10.0f && interval < 14.0f ? octaveCost : 0.0f);
}

// ---------------------------------------------------------------------------------------
// Note segmentation

struct Run
{
    std::int64_t first, last;
};

std::vector<Note> segmentNotes (const std::vector<Frame>& frames)
{
    constexpr int maxGap = 5;             // unvoiced frames a run bridges
    constexpr std::int64_t minStable = 16;
    constexpr double minStep = 0.5;       // semitones between stable parts that split
    constexpr double minDipDb = 9.0;
    constexpr std::int64_t dipReach = 60;
    constexpr std::int64_t minSplitDistance = 16;

    const auto count = (std::int64_t) frames.size();
    auto voiced = [&] (std::int64_t k) { return midiOf (frames[(size_t) k].hz) > 0.0; };

    std::vector<Run> runs;
    for (std::int64_t k = 0; k < count;)
    {
        if (! voiced (k))
        {
            ++k;
            continue;
        }
        Run run { k, k };
        int gap = 0;
        for (auto j = k + 1; j < count; ++j)
        {
            if (voiced (j))
            {
                run.last = j;
                gap = 0;
            }
            else if (++gap > maxGap)
                break;
        }
        runs.push_back (run);
        k = run.last + 1;
    }

    std::vector<Note> notes;
    double previousEnd = 0.0;
    for (const auto& run : runs)
    {
        const auto f = run.first, l = run.last;
        const auto t = trackOf (frames, f, l);

        // Stable segments of at least 16 frames, as absolute frame indices.
        std::vector<Run> segments;
        for (std::int64_t j = 0; j <= l - f;)
        {
            if (t.stable[(size_t) j] == 0)
            {
                ++j;
                continue;
            }
            auto e = j;
            while (e + 1 <= l - f && t.stable[(size_t) e + 1] != 0)
                ++e;
            if (e - j >= minStable - 1)
                segments.push_back ({ f + j, f + e });
            j = e + 1;
        }

        std::vector<std::int64_t> splits;
        auto medianPitch = [&] (const Run& s)
        {
            std::vector<double> values;
            for (auto k = s.first; k <= s.last; ++k)
                if (t.m[(size_t) (k - f)] > 0.0)
                    values.push_back (t.m[(size_t) (k - f)]);
            return medianOf (std::move (values));
        };
        for (size_t i = 0; i + 1 < segments.size(); ++i)
        {
            const auto& a = segments[i];
            const auto& b = segments[i + 1];
            const double medA = medianPitch (a), medB = medianPitch (b);
            if (! (std::abs (medB - medA) >= minStep))
                continue;
            const double mid = (medA + medB) / 2.0;
            const bool rising = medB > medA;
            auto split = b.first;
            for (auto k = a.last; k <= b.first; ++k)
            {
                const double m = t.m[(size_t) (k - f)];
                if (m > 0.0 && (rising ? m >= mid : m <= mid))
                {
                    split = k;
                    break;
                }
            }
            splits.push_back (split);
        }

        // Level dips: a frame at least 9 dB under the loudest frames within 60 on both sides.
        for (auto k = f + 1; k < l; ++k)
        {
            const double level = frames[(size_t) k].levelDb;
            if (level > frames[(size_t) k - 1].levelDb || level > frames[(size_t) k + 1].levelDb)
                continue;
            double before = -HUGE_VAL, after = -HUGE_VAL;
            for (auto j = std::max (f, k - dipReach); j < k; ++j)
                before = std::max (before, (double) frames[(size_t) j].levelDb);
            if (! (before - level >= minDipDb))
                continue;
            for (auto j = k + 1; j <= std::min (l, k + dipReach); ++j)
                after = std::max (after, (double) frames[(size_t) j].levelDb);
            if (! (after - level >= minDipDb))
                continue;
            const bool near = std::any_of (splits.begin(), splits.end(),
                                           [k] (std::int64_t s) { return std::abs (s - k) < minSplitDistance; });
            if (! near)
                splits.push_back (k);
        }

        std::sort (splits.begin(), splits.end());
        auto pieceStart = f;
        auto cut = [&] (std::int64_t first, std::int64_t last)
        {
            while (first <= last && ! voiced (first))
                ++first;
            while (last >= first && ! voiced (last))
                --last;
            if (first > last)
                return;
            notes.push_back (describeNote (frames, (int) first, (int) last, previousEnd));
            previousEnd = notes.back().end;
        };
        for (auto s : splits)
        {
            cut (pieceStart, s - 1);
            pieceStart = s;
        }
        cut (pieceStart, l);
    }
    return notes;
}
} // namespace

std::vector<Note> notesFromFrames (const std::vector<Frame>& frames)
{
    return segmentNotes (frames);
}

Result analyse (const float* samples, int count, double sampleRate, const std::function<bool()>& cancel)
{
    if (samples == nullptr || count < 1 || ! (sampleRate > 8000.0) || ! std::isfinite (sampleRate))
        return {};

    // Above 60 kHz the signal is decimated by plain means of 2 or 4 samples.
    const int factor = sampleRate <= 60000.0 ? 1 : sampleRate <= 120000.0 ? 2 : 4;
    const double analysisRate = sampleRate / factor;
    const auto inputCount = (std::int64_t) count;
    const auto length = inputCount / factor;
    std::vector<float> decimated;
    const float* signal = samples;
    if (factor > 1)
    {
        decimated.resize ((size_t) length);
        for (std::int64_t i = 0; i < length; ++i)
        {
            double sum = 0.0;
            for (int j = 0; j < factor; ++j)
                sum += samples[i * factor + j];
            decimated[(size_t) i] = (float) (sum / factor);
        }
        signal = decimated.data();
    }

    const auto frameCount = (std::int64_t) std::floor ((double) inputCount / sampleRate / frameSeconds) + 1;
    Result result;
    result.frames.resize ((size_t) frameCount);
    std::vector<Step> steps ((size_t) frameCount);

    FrameAnalyser analyser (analysisRate);
    std::vector<Candidate> candidates;
    candidates.reserve (64);

    // Least-cost path: the costs of the previous frame's states and the log2 of their
    // pitches. Each frame's costs are lowered by the previous frame's cheapest, which picks
    // the same path and keeps single-precision sums from losing the small costs in long takes.
    std::array<float, maxStates> previousCost {}, cost {};
    std::array<double, maxStates> previousLog {}, logHz {};
    size_t previousStates = 0;

    for (std::int64_t k = 0; k < frameCount; ++k)
    {
        if (k % 2000 == 0 && cancel && cancel())
            return {};

        const auto centre = std::llround ((double) k * frameSeconds * analysisRate);
        result.frames[(size_t) k].levelDb = (float) analyser.analyse (signal, length, centre - windowLead, candidates);

        auto& step = steps[(size_t) k];
        step.count = (std::uint8_t) candidates.size();
        const size_t states = candidates.size() + 1;
        std::array<float, maxStates> observation {};
        observation[0] = candidates.empty() ? 0.0f : unvoicedCost;
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            step.hz[c] = candidates[c].hz;
            step.difference[c] = candidates[c].difference;
            observation[c + 1] = 6.0f * candidates[c].difference + (candidates[c].preferred ? 0.0f : notPreferredCost);
            logHz[c + 1] = std::log2 ((double) candidates[c].hz);
        }

        if (previousStates == 0)
        {
            for (size_t s = 0; s < states; ++s)
                cost[s] = observation[s];
        }
        else
        {
            const float cheapest = *std::min_element (previousCost.begin(), previousCost.begin() + (std::ptrdiff_t) previousStates);
            for (size_t s = 0; s < states; ++s)
            {
                float best = FLT_MAX;
                std::uint8_t from = 0;
                for (size_t p = 0; p < previousStates; ++p)
                {
                    float move = 0.0f;
                    if (p == 0 && s == 0)
                        move = 0.0f;
                    else if (p == 0 || s == 0)
                        move = voicingCost;
                    else
                        move = transitionCost (previousLog[p], logHz[s]);
                    const float total = (previousCost[p] - cheapest) + move;
                    if (total < best)
                    {
                        best = total;
                        from = (std::uint8_t) p;
                    }
                }
                step.back[s] = from;
                cost[s] = std::min (observation[s] + best, FLT_MAX);
            }
        }
        previousCost = cost;
        previousLog = logHz;
        previousStates = states;
    }

    // The cheapest end state (ties: the lowest), then back along the pointers.
    size_t state = (size_t) (std::min_element (previousCost.begin(), previousCost.begin() + (std::ptrdiff_t) previousStates)
                             - previousCost.begin());
    for (auto k = frameCount - 1; k >= 0; --k)
    {
        const auto& step = steps[(size_t) k];
        if (state > 0)
        {
            auto& f = result.frames[(size_t) k];
            f.hz = step.hz[state - 1];
            f.clarity = std::clamp (1.0f - step.difference[state - 1], 0.0f, 1.0f);
        }
        state = step.back[state];
    }
    steps = {};

    result.notes = segmentNotes (result.frames);
    result.sampleRate = sampleRate;
    return result;
}

Note describeNote (const std::vector<Frame>& frames, int firstFrame, int lastFrame, double previousNoteEnd)
{
    const auto count = (std::int64_t) frames.size();
    const std::int64_t top = count < 2 ? 0 : count - 1;
    const std::int64_t first = std::clamp<std::int64_t> (firstFrame, 0, top);
    const std::int64_t last = std::clamp<std::int64_t> (lastFrame, first, top);

    Note note;
    note.start = (double) first * frameSeconds;
    note.end = (double) (last + 1) * frameSeconds;
    note.id = (std::int32_t) std::lround (note.start * 1000.0);
    if (count == 0)
        return note;

    const auto t = trackOf (frames, first, last);
    const auto n = (size_t) (last - first + 1);

    std::vector<size_t> stable;
    for (size_t j = 0; j < n; ++j)
        if (t.stable[j] != 0)
            stable.push_back (j);

    // Centre: the median of the pitches weighted by clarity and amplitude, over the stable
    // frames, or over every voiced frame when none is stable.
    {
        std::vector<std::pair<double, double>> pairs;
        auto add = [&] (size_t j)
        {
            const auto& f = frames[(size_t) first + j];
            const double amplitude = f.levelDb > -100.0f ? std::pow (10.0, (double) f.levelDb / 20.0) : 0.0;
            pairs.emplace_back (t.m[j], std::max ((double) f.clarity, 0.001) * amplitude);
        };
        if (! stable.empty())
            for (auto j : stable)
                add (j);
        else
            for (size_t j = 0; j < n; ++j)
                if (t.m[j] > 0.0)
                    add (j);

        if (! pairs.empty())
        {
            std::sort (pairs.begin(), pairs.end());
            double total = 0.0;
            for (auto& p : pairs)
                total += p.second;
            double running = 0.0;
            for (auto& p : pairs)
            {
                running += p.second;
                if (running >= 0.5 * total)
                {
                    note.centerMidi = (float) p.first;
                    break;
                }
            }
        }
    }

    // Drift and vibrato need at least 10 stable frames.
    const auto c = stable.size();
    if (c >= 10)
    {
        const auto q = c / 5;
        double head = 0.0, tail = 0.0;
        for (size_t i = 0; i < q; ++i)
        {
            head += t.smooth[stable[i]];
            tail += t.smooth[stable[c - q + i]];
        }
        note.driftCents = (float) ((tail - head) * 100.0 / (double) q);

        double squares = 0.0;
        int sign = 0, changes = 0;
        for (auto j : stable)
        {
            const double delta = t.m[j] - t.smooth[j];
            squares += delta * delta;
            const int s = delta > vibratoHysteresis ? 1 : delta < -vibratoHysteresis ? -1 : sign;
            if (sign != 0 && s != 0 && s != sign)
                ++changes;
            sign = s;
        }
        const double depth = std::sqrt (2.0 * squares / (double) c) * 100.0;
        const double rate = changes * 0.5 / ((double) c * frameSeconds);
        note.vibratoCents = (float) depth;
        note.vibratoHz = rate >= 3.0 && rate <= 9.0 && depth >= 8.0 ? (float) rate : 0.0f;
    }

    double power = 0.0;
    for (size_t j = 0; j < n; ++j)
        power += std::pow (10.0, (double) frames[(size_t) first + j].levelDb / 10.0);
    note.levelDb = (float) (10.0 * std::log10 (power / (double) n + 1e-12));

    // The consonant: the audible unvoiced frames just before the note, back to the previous
    // note's end and at most 0.25 s.
    int taken = 0;
    for (auto k = first - 1; k >= 0; --k)
    {
        const auto& f = frames[(size_t) k];
        if (midiOf (f.hz) > 0.0 || ! (f.levelDb > leadInFloorDb) || taken >= leadInMaxFrames
            || (double) k * frameSeconds < previousNoteEnd)
            break;
        ++taken;
    }
    note.leadIn = taken * frameSeconds;
    return note;
}
} // namespace pitchanalysis
