#include "takes/render/CorrectionCurves.h"
#include "takes/render/Positions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace offlinetuner
{
namespace
{
using pitchanalysis::Note;
constexpr double hop = pitchanalysis::frameSeconds;

// Notes closer than this are joined by a line in the curves.
constexpr double joinGapSeconds = 0.06;
// Notes closer than this (from the previous end to the next consonant) share a phrase.
constexpr double phraseGapSeconds = 0.2;
// Note times lie on the 2.5 ms frame grid, and the difference of two of them is off by a
// rounding error either way: a gap of exactly 24 frames would be joined at some places
// of a take and not at others. Gaps are compared with this much room, far below a frame.
constexpr double gapSlack = 1.0e-9;

constexpr int trendRadius = 36;        // frames each side: a 73-frame window
constexpr int slopeRadius = 4;
constexpr double settledSlope = 5.0;   // semitones per second
constexpr juce::int64 glideFrames = 80;
constexpr int smoothRadius = 4;
constexpr double outlierSemitones = 6.0;

using renderpositions::truncated;

juce::int64 frameAt (double seconds)
{
    const double x = seconds / hop;
    if (std::isnan (x))
        return 0;
    constexpr double limit = 1.0e15;
    return (juce::int64) std::llround (std::clamp (x, -limit, limit));
}

struct FrameRange
{
    juce::int64 first = 0, last = 0;
};

// The note's frames, inclusive, inside 0 … frameCount − 1 (frameCount > 0); a note whose
// start and end round to the same frame covers that one frame.
FrameRange frameRange (const Note& n, juce::int64 frameCount)
{
    const juce::int64 first = std::clamp<juce::int64> (frameAt (n.start), 0, frameCount - 1);
    const juce::int64 e = frameAt (n.end);
    return { first, first >= e ? first : std::min (frameCount - 1, e - 1) };
}

double midiOf (float hz)
{
    return hz > 0.0f && std::isfinite (hz) ? 69.0 + 12.0 * std::log2 ((double) hz / 440.0) : 0.0;
}

double smoothstep (double x) { return x * x * (3.0 - 2.0 * x); }

const TakeEdit::NoteEdit* findEdit (const TakeEdit& edit, int id)
{
    const auto it = std::lower_bound (edit.noteEdits.begin(), edit.noteEdits.end(), id,
                                      [] (const TakeEdit::NoteEdit& e, int wanted) { return e.id < wanted; });
    return it != edit.noteEdits.end() && it->id == id ? &*it : nullptr;
}

bool closeEnough (double gapSeconds, double limit) { return gapSeconds < limit - gapSlack; }

// Centred moving average; the window is clipped at both ends and divided by the number
// of values inside it. A running sum in double keeps it linear in the length.
std::vector<float> smoothed (const std::vector<float>& x, int radius)
{
    const size_t n = x.size(), r = (size_t) radius;
    std::vector<float> y (n);
    double sum = 0.0;
    size_t lo = 0, hi = 0;   // the window [lo, hi) inside the sum
    for (size_t k = 0; k < n; ++k)
    {
        for (const size_t wantHi = std::min (n, k + r + 1); hi < wantHi; ++hi)
            sum += x[hi];
        for (const size_t wantLo = k > r ? k - r : 0; lo < wantLo; ++lo)
            sum -= x[lo];
        y[k] = (float) (sum / (double) (hi - lo));
    }
    return y;
}

// The note-by-note rule every curve shares: each note's frames take the note's values,
// the frames between two notes closer than 60 ms a straight line from the first note's
// last frame to the second note's first, every other frame 0; then smoothed.
// valueAt (note index, frame) is asked only for frames of that note.
template <typename ValueAt>
std::vector<float> assembled (juce::int64 frameCount, const std::vector<Note>& notes, ValueAt&& valueAt)
{
    std::vector<float> out ((size_t) frameCount, 0.0f);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto range = frameRange (notes[i], frameCount);
        for (auto k = range.first; k <= range.last; ++k)
            out[(size_t) k] = valueAt (i, k);
        if (i + 1 < notes.size() && closeEnough (notes[i + 1].start - notes[i].end, joinGapSeconds))
        {
            const juce::int64 nextFirst = std::clamp<juce::int64> (frameAt (notes[i + 1].start), 0, frameCount - 1);
            const juce::int64 last = range.last;
            if (nextFirst - last < 2)
                continue;
            const double from = out[(size_t) last], to = valueAt (i + 1, nextFirst);
            const double length = (double) (nextFirst - last);
            for (auto k = last + 1; k < nextFirst; ++k)
                out[(size_t) k] = (float) (from + (to - from) * (double) (k - last) / length);
        }
    }
    return smoothed (out, smoothRadius);
}

// The correction of one edited note's frames, written into corr.
void correctNote (const std::vector<pitchanalysis::Frame>& frames, const Note& note, const FrameRange& range,
                  const TakeEdit::NoteEdit& e, const notemodel::Grid& grid, std::vector<float>& corr)
{
    const juce::int64 n = range.last - range.first;
    const size_t count = (size_t) n + 1;
    const double centre = note.centerMidi;

    std::vector<double> pitch (count), trend (count);
    std::vector<double> pitchSum (count + 1, 0.0);
    std::vector<juce::int64> voicedSum (count + 1, 0);
    for (size_t m = 0; m < count; ++m)
    {
        pitch[m] = midiOf (frames[(size_t) range.first + m].hz);
        // A frame more than half an octave from the note's centre is the analysis's octave
        // (or fifth) error, not the voice: counted in the trend or corrected on its own, a
        // few of them bent the whole note around them by more than a semitone.
        if (std::abs (pitch[m] - centre) > outlierSemitones)
            pitch[m] = 0.0;
        const bool voiced = pitch[m] > 0.0;
        pitchSum[m + 1] = pitchSum[m] + (voiced ? pitch[m] : 0.0);
        voicedSum[m + 1] = voicedSum[m] + (voiced ? 1 : 0);
    }
    // The pitch trend: the mean of the voiced frames within 36 frames, from running sums.
    for (juce::int64 m = 0; m <= n; ++m)
    {
        const auto lo = (size_t) std::max<juce::int64> (0, m - trendRadius);
        const auto hi = (size_t) std::min<juce::int64> (n, m + trendRadius);
        const auto voiced = voicedSum[hi + 1] - voicedSum[lo];
        trend[(size_t) m] = voiced > 0 ? (pitchSum[hi + 1] - pitchSum[lo]) / (double) voiced : centre;
    }
    const auto settled = [&] (juce::int64 m)
    {
        const double p = pitch[(size_t) m], t = trend[(size_t) m];
        if (! (p > 0.0) || ! (std::abs (p - t) < 1.0))
            return false;
        const juce::int64 lo = std::max<juce::int64> (0, m - slopeRadius), hi = std::min (n, m + slopeRadius);
        return lo == hi || std::abs (trend[(size_t) hi] - trend[(size_t) lo]) / ((double) (hi - lo) * hop) < settledSlope;
    };

    // Onset end b and release start d: the first and the last settled frame.
    juce::int64 b = 0, d = n;
    if (n >= 1)
    {
        b = n;
        for (juce::int64 m = 0; m < n; ++m)
            if (settled (m))
            {
                b = m;
                break;
            }
        if (b < n)
        {
            d = b;
            for (juce::int64 m = n; m > b; --m)
                if (settled (m))
                {
                    d = m;
                    break;
                }
        }
    }

    const double target = notemodel::nearestGridPitch (centre, grid);
    const double base = (target - centre) * e.centerCorrection + e.pitchShiftCents;
    const double first = pitch[0], last = pitch[(size_t) n];
    const double inFrames = e.transitionInMs * 0.001 / hop, outFrames = e.transitionOutMs * 0.001 / hop;
    const juce::int64 onsetEnd = std::min (b, glideFrames), releaseStart = std::max (n - glideFrames, d);

    for (juce::int64 m = 0; m <= n; ++m)
    {
        const double p = pitch[(size_t) m], t = trend[(size_t) m];
        double value = base;
        if (p > 0.0)
        {
            const double core = base - (t - centre) * e.driftCorrection;
            value = core + (p - t) * (e.vibratoScale - 1.0) * 100.0;
            // The sung onset gives way to a glide from the first frame's pitch into the trend.
            if (m < onsetEnd && e.transitionInMs >= 0.0f)
            {
                const double s0 = first > 0.0 ? first : t;
                const double w = inFrames <= 0.0 ? 1.0 : smoothstep (std::min (1.0, (double) m / inFrames));
                value = ((t - s0) * w + s0 - p) * 100.0 + core;
            }
            // The release glides from the trend to the last frame's pitch; it wins over the onset.
            if (e.transitionOutMs >= 0.0f && m > releaseStart)
            {
                const double end = last > 0.0 ? last : t;
                const double w = outFrames <= 0.0 ? 0.0 : smoothstep (std::clamp (1.0 - (double) (n - m) / outFrames, 0.0, 1.0));
                value = ((end - t) * w + t - p) * 100.0 + core;
            }
        }
        corr[(size_t) (range.first + m)] = (float) value;
    }
}

juce::int64 sampleAt (double seconds, double sampleRate, juce::int64 totalSamples)
{
    return std::clamp<juce::int64> (truncated (seconds * sampleRate), 0, std::max<juce::int64> (0, totalSamples));
}

bool hasPhrase (const std::vector<Phrase>& list, const Phrase& p)
{
    return std::any_of (std::lower_bound (list.begin(), list.end(), p.start, [] (const Phrase& a, juce::int64 s) { return a.start < s; }),
                        std::upper_bound (list.begin(), list.end(), p.start, [] (juce::int64 s, const Phrase& a) { return s < a.start; }),
                        [&p] (const Phrase& a) { return a.end == p.end; });
}

// Widens [lo, hi) to the phrases of a list (sorted and disjoint) that overlap it; true
// when it grew.
bool widen (const std::vector<Phrase>& list, juce::int64& lo, juce::int64& hi)
{
    const auto from = std::partition_point (list.begin(), list.end(), [lo] (const Phrase& p) { return p.end <= lo; });
    const auto to = std::partition_point (from, list.end(), [hi] (const Phrase& p) { return p.start < hi; });
    if (from == to)
        return false;
    const auto newLo = std::min (lo, from->start), newHi = std::max (hi, (to - 1)->end);
    const bool grew = newLo != lo || newHi != hi;
    lo = newLo;
    hi = newHi;
    return grew;
}

struct Curves
{
    std::vector<Note> notes;
    std::vector<float> cents, formantCents, gainDb;
    std::vector<Phrase> phrases;
};

Curves curvesFor (const pitchanalysis::Result& analysis, const TakeEdit& edit, const notemodel::Grid& grid,
                  double sampleRate, juce::int64 totalSamples)
{
    Curves c;
    if (edit.noteEdits.empty())
        return c;
    c.notes = notemodel::notesFor (analysis, edit);
    c.cents = correctionCents (analysis, c.notes, edit, grid);
    c.formantCents = noteEditCurve (analysis, c.notes, edit, &TakeEdit::NoteEdit::formantCents);
    c.gainDb = noteEditCurve (analysis, c.notes, edit, &TakeEdit::NoteEdit::gainDb);
    c.phrases = editedPhrases (c.notes, edit, sampleRate, totalSamples);
    return c;
}

float valueOr0 (const std::vector<float>& curve, size_t i) { return i < curve.size() ? curve[i] : 0.0f; }
} // namespace

std::vector<float> correctionCents (const pitchanalysis::Result& analysis, const std::vector<Note>& notes,
                                    const TakeEdit& edit, const notemodel::Grid& grid)
{
    const auto frameCount = (juce::int64) analysis.frames.size();
    if (frameCount == 0)
        return {};
    std::vector<float> corr ((size_t) frameCount, 0.0f);
    for (const auto& note : notes)
        if (const auto* e = findEdit (edit, note.id))
            correctNote (analysis.frames, note, frameRange (note, frameCount), *e, grid, corr);
    return assembled (frameCount, notes, [&corr] (size_t, juce::int64 k) { return corr[(size_t) k]; });
}

std::vector<float> noteEditCurve (const pitchanalysis::Result& analysis, const std::vector<Note>& notes,
                                  const TakeEdit& edit, float TakeEdit::NoteEdit::*value)
{
    const auto frameCount = (juce::int64) analysis.frames.size();
    if (edit.noteEdits.empty() || frameCount == 0)
        return {};
    std::vector<float> perNote (notes.size(), 0.0f);
    for (size_t i = 0; i < notes.size(); ++i)
        if (const auto* e = findEdit (edit, notes[i].id))
            perNote[i] = e->*value;
    return assembled (frameCount, notes, [&perNote] (size_t i, juce::int64) { return perNote[i]; });
}

std::vector<Phrase> editedPhrases (const std::vector<Note>& notes, const TakeEdit& edit, double sampleRate,
                                   juce::int64 totalSamples)
{
    std::vector<Phrase> phrases;
    if (edit.noteEdits.empty())
        return phrases;
    for (size_t i = 0; i < notes.size();)
    {
        size_t j = i;
        bool edited = findEdit (edit, notes[i].id) != nullptr;
        while (j + 1 < notes.size() && closeEnough (notes[j + 1].start - notes[j + 1].leadIn - notes[j].end, phraseGapSeconds))
            edited = findEdit (edit, notes[++j].id) != nullptr || edited;
        if (edited)
        {
            const auto start = sampleAt (notes[i].start - notes[i].leadIn - 0.06, sampleRate, totalSamples);
            const auto end = sampleAt (notes[j].end + 0.08, sampleRate, totalSamples);
            if (! phrases.empty() && phrases.back().end >= start)
                phrases.back().end = std::max (phrases.back().end, end);
            else if (start < end)
                phrases.push_back ({ start, end });
        }
        i = j + 1;
    }
    return phrases;
}

juce::Range<juce::int64> changedSpan (juce::int64 totalSamples, double sampleRate, const pitchanalysis::Result& analysis,
                                      const TakeEdit& oldEdit, const TakeEdit& newEdit, const notemodel::Grid& grid)
{
    if (totalSamples < 1 || analysis.frames.empty())
        return {};
    const auto before = curvesFor (analysis, oldEdit, grid, sampleRate, totalSamples);
    const auto after = curvesFor (analysis, newEdit, grid, sampleRate, totalSamples);

    // The first and the last frame whose controls differ; NaN on either side differs.
    juce::int64 f0 = -1, f1 = -1;
    for (size_t i = 0; i < analysis.frames.size(); ++i)
    {
        const bool differs = valueOr0 (before.cents, i) != valueOr0 (after.cents, i)
                             || valueOr0 (before.formantCents, i) != valueOr0 (after.formantCents, i)
                             || valueOr0 (before.gainDb, i) != valueOr0 (after.gainDb, i);
        if (differs)
        {
            if (f0 < 0)
                f0 = (juce::int64) i;
            f1 = (juce::int64) i;
        }
    }

    juce::int64 lo = std::numeric_limits<juce::int64>::max(), hi = -1;
    // A phrase that the other edit does not have in the same place is rendered anew.
    for (const auto* pair : { &before, &after })
    {
        const auto& mine = pair->phrases;
        const auto& other = pair == &before ? after.phrases : before.phrases;
        for (const auto& p : mine)
            if (! hasPhrase (other, p))
            {
                lo = std::min (lo, p.start);
                hi = std::max (hi, p.end);
            }
    }
    if (f0 >= 0)
    {
        // One frame before and two after: the tuner interpolates between neighbouring frames.
        lo = std::min (lo, truncated ((double) (f0 - 1) * hop * sampleRate));
        hi = std::max (hi, truncated ((double) (f1 + 2) * hop * sampleRate));
    }
    if (hi < 0)
        return {};

    // Whole phrases only: a phrase touched by the span is rendered as a whole, which may
    // reach further phrases of the other edit.
    for (bool grew = true; grew;)
    {
        const bool a = widen (before.phrases, lo, hi);
        const bool b = widen (after.phrases, lo, hi);
        grew = a || b;
    }
    const auto start = std::max<juce::int64> (lo, 0);
    return { start, std::max (std::min (hi, totalSamples), start) };
}
} // namespace offlinetuner
