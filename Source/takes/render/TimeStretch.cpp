/*
 * Turns note shifts and stretches into a piecewise-linear map between source and output time, and
 * renders a voice through that map with overlapping windowed frames. mapFor places the notes,
 * settles collisions and lays down the anchors; warpedSpans finds the output ranges where anchors
 * leave the diagonal, and apply renders those and copies the rest. writtenRange, sourceRange and
 * changedSpan tell a caller which samples such a render writes, reads or alters, so their
 * arithmetic has to follow apply's. limitShift and limitStretch hold a proposed edit clear of the
 * neighbouring notes. Nothing is kept between calls.
 */
#include "takes/render/TimeStretch.h"
#include "takes/render/Positions.h"

#include <algorithm>
#include <limits>
#include <bit>
#include <cmath>
#include <cstdint>

namespace timestretch
{
namespace
{
using pitchanalysis::Note;
using Samples = juce::Range<juce::int64>;

// A moved note keeps the sung gap to its neighbour's consonant, but never more than this.
constexpr double keptGapLimit = 0.005;
// Anchors closer than this (seconds) are not kept: the map stays strictly increasing.
constexpr double anchorSlack = 1.0e-6;
// A squeezed note keeps at least this part of its sung length.
constexpr double shortestPart = 0.25;
// limitStretch and limitShift hold proposed values to these limits; mapFor takes stored values as
// they are once they are finite.
constexpr float minStretch = 0.5f, maxStretch = 2.0f;
constexpr float maxShiftMs = 2000.0f;
// Warped stretches closer than this many windows are rendered as one span.
constexpr int joinWindows = 4;

// Seconds or samples as a 64-bit sample position.
juce::int64 toPosition (double x) { return renderpositions::truncated (x); }

juce::int64 floorPosition (double x) { return toPosition (std::floor (x)); }
juce::int64 ceilPosition (double x) { return toPosition (std::ceil (x)); }
juce::int64 roundPosition (double x) { return toPosition (std::round (x)); }

juce::int64 clampTo (juce::int64 x, juce::int64 total) { return std::clamp<juce::int64> (x, 0, std::max<juce::int64> (0, total)); }

Samples clampedRange (juce::int64 start, juce::int64 end, juce::int64 total)
{
    const auto s = clampTo (start, total);
    return { s, std::max (s, clampTo (end, total)) };
}

// The binary search needs noteTimes sorted by ascending id. The result points into the edit, so it
// lasts only while that list is unchanged; null means the note has no time of its own.
const TakeEdit::NoteTime* timeFor (const TakeEdit& edit, int id)
{
    const auto& times = edit.noteTimes;
    const auto it = std::lower_bound (times.begin(), times.end(), id,
                                      [] (const TakeEdit::NoteTime& t, int wanted) { return t.id < wanted; });
    return it != times.end() && it->id == id ? &*it : nullptr;
}

// A note's shift in seconds and its stretch; as sung when it has no note time (or a
// stored value is not a number).
double shiftSecondsOf (const TakeEdit& edit, const Note& note)
{
    const auto* t = timeFor (edit, note.id);
    return t != nullptr && std::isfinite (t->shiftMs) ? t->shiftMs / 1000.0 : 0.0;
}

double stretchOf (const TakeEdit& edit, const Note& note)
{
    const auto* t = timeFor (edit, note.id);
    return t != nullptr && std::isfinite (t->stretch) ? (double) t->stretch : 1.0;
}

// The gap a moved note keeps before note b: the sung gap from a's end to b's consonant,
// at most 5 ms.
double keptGap (const Note& a, const Note& b)
{
    // Overlapping notes give a negative gap, which counts as 0; a sung gap of 2 ms stays 2 ms and
    // one of 80 ms becomes 5 ms.
    return std::min (std::max (0.0, b.start - b.leadIn - a.end), keptGapLimit);
}

// The map read in either direction: `from` is the field of the given time.
double through (const std::vector<Anchor>& anchors, double t, double Anchor::*from, double Anchor::*to)
{
    if (anchors.size() < 2 || std::isnan (t))
        return t;
    const auto& first = anchors.front();
    const auto& last = anchors.back();
    if (t <= first.*from)
        return t - first.*from + first.*to;
    if (t >= last.*from)
        return t - last.*from + last.*to;
    // The first anchor past t ends the segment that holds it. With anchors 1.0 → 1.0 and 2.0 →
    // 3.0, source 1.5 is half way and gives output 2.0.
    auto b = std::upper_bound (anchors.begin(), anchors.end(), t, [from] (double v, const Anchor& x) { return v < x.*from; });
    b = std::clamp (b, anchors.begin() + 1, anchors.end() - 1);
    const auto& a = *(b - 1);
    const double span = (*b).*from - a.*from;
    const double fraction = span > 0.0 ? (t - a.*from) / span : 0.0;
    return a.*to + ((*b).*to - a.*to) * fraction;
}

bool onDiagonal (const Anchor& a) { return a.source == a.output; }

bool sameBits (const Anchor& a, const Anchor& b)
{
    return std::bit_cast<std::uint64_t> (a.source) == std::bit_cast<std::uint64_t> (b.source)
        && std::bit_cast<std::uint64_t> (a.output) == std::bit_cast<std::uint64_t> (b.output);
}

// The best-matching offset for the frame read at p: the offset d (within ±S) at which
// src[p + d …] correlates best, normalised by its energy, with the reference (the natural
// continuation of the previous frame). A coarse pass takes every fourth offset over every
// fourth sample; a fine pass takes full sums over the coarse best and ±4 around it.
// `segment` holds src[p − S … p + S + W − 1] (zeros outside the source).
int bestOffset (const std::vector<float>& segment, const std::vector<float>& reference, int window, int search)
{
    const auto correlation = [&] (int d, int step)
    {
        const float* x = segment.data() + search + d;
        double product = 0.0, energy = 0.0;
        for (int l = 0; l < window; l += step)
        {
            product += (double) x[l] * reference[(size_t) l];
            energy += (double) x[l] * x[l];
        }
        // Dividing by the root of the energy stops a loud passage from winning on level alone; the
        // tiny term keeps silence from dividing by zero.
        return product / std::sqrt (energy + 1.0e-20);
    };
    const auto better = [] (double candidate, double best) { return candidate > best + 1.0e-9 * std::abs (best); };

    int coarse = 0;
    double best = correlation (0, 4);
    const int reach = search / 4 * 4;
    for (int k = 4; k <= reach; k += 4)
        for (int d : { k, -k })
            if (const double c = correlation (d, 4); better (c, best))
            {
                best = c;
                coarse = d;
            }

    int fine = coarse;
    // The coarse score summed a quarter of the samples and can't be compared with full sums, so
    // the best is scored again.
    best = correlation (coarse, 1);
    for (int k = 1; k <= 4; ++k)
        for (int d : { coarse + k, coarse - k })
            if (std::abs (d) <= search)
                if (const double c = correlation (d, 1); better (c, best))
                {
                    best = c;
                    fine = d;
                }
    return fine;
}
} // namespace

double Map::toOutput (double sourceSeconds) const noexcept
{
    return through (anchors, sourceSeconds, &Anchor::source, &Anchor::output);
}

double Map::toSource (double outputSeconds) const noexcept
{
    return through (anchors, outputSeconds, &Anchor::output, &Anchor::source);
}

bool Map::moves() const noexcept
{
    return std::any_of (anchors.begin(), anchors.end(), [] (const Anchor& a) { return a.source != a.output; });
}

WarpSizes warpSizesFor (double sampleRate) noexcept
{
    // A rate that is not a positive number gets the smallest sizes; an absurd one is capped.
    const double rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 0.0, 1.0e7) : 0.0;
    WarpSizes s;
    // Doubling after rounding keeps the window even, so the hop is exactly half of it, as the Hann
    // overlap needs. At 48 kHz: window 1440, hop 720, search 600.
    s.window = std::max (64, 2 * (int) std::lround (0.015 * rate));
    s.hop = s.window / 2;
    s.search = std::max (8, (int) std::lround (0.0125 * rate));
    return s;
}

Map mapFor (const std::vector<Note>& notes, const TakeEdit& edit, double durationSeconds)
{
    const double duration = std::isfinite (durationSeconds) ? durationSeconds : 0.0;
    if (! (duration > 0.0) || edit.noteTimes.empty())
        return { { { 0.0, 0.0 }, { duration, duration } } };

    const size_t count = notes.size();
    std::vector<Placed> placed (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& n = notes[i];
        auto& p = placed[i];
        // A note sung from 1.0 to 1.5 s with a lead-in of 0.1 s, shifted by 200 ms and stretched
        // by 1.2, lands at 1.2 to 1.8 with its lead-in from 1.1. The lead-in moves along but is
        // not stretched.
        p.start = n.start + shiftSecondsOf (edit, n);
        p.end = p.start + (n.end - n.start) * stretchOf (edit, n);
        p.leadStart = p.start - n.leadIn;
    }

    const auto moveRight = [] (Placed& p, double by)
    {
        p.start += by;
        p.end += by;
        p.leadStart += by;
    };
    // Runs left to right, since each timed note is fitted against the final place of the one
    // before it. Notes without a time of their own stay where they were sung.
    for (size_t i = 0; i < count; ++i)
    {
        if (timeFor (edit, notes[i].id) == nullptr)
            continue;
        auto& p = placed[i];
        const double earliest = i == 0 ? 0.0 : placed[i - 1].end + keptGap (notes[i - 1], notes[i]);
        if (p.leadStart < earliest)
            moveRight (p, earliest - p.leadStart);

        // The next note is still at its first placement here; if it has a time of its own, its
        // turn pushes it right when this note ends too late.
        const double latest = i + 1 < count ? placed[i + 1].leadStart - keptGap (notes[i], notes[i + 1]) : duration;
        // The end is pulled in while the start stays. A note sung for 0.4 s that starts at 2.0
        // with latest at 2.05 ends at 2.1, a quarter of its length.
        if (p.end > latest)
            p.end = std::max (latest, p.start + shortestPart * (notes[i].end - notes[i].start));
    }

    Map map;
    map.anchors.push_back ({ 0.0, 0.0 });
    // An anchor is kept only when it lies after the last kept one and before the take's end on
    // both axes, so where notes still overlap the earlier one's anchors win. The binary search and
    // the interpolation in `through` rely on this order.
    const auto add = [&] (double source, double output)
    {
        const auto& last = map.anchors.back();
        if (source - last.source > anchorSlack && output - last.output > anchorSlack
            && source < duration - anchorSlack && output < duration - anchorSlack)
            map.anchors.push_back ({ source, output });
    };
    for (size_t i = 0; i < count; ++i)
    {
        const auto& n = notes[i];
        if (n.leadIn > 0.0)
            add (n.start - n.leadIn, placed[i].leadStart);
        add (n.start, placed[i].start);
        add (n.end, placed[i].end);
    }
    map.anchors.push_back ({ duration, duration });
    return map;
}

float limitShift (const std::vector<Note>& notes, const TakeEdit& edit, int index, float proposedMs)
{
    if (index < 0 || (size_t) index >= notes.size())
        return 0.0f;
    const auto i = (size_t) index;
    const auto& n = notes[i];
    const double length = n.end - n.start;

    double lower = -(n.start - n.leadIn);
    if (i > 0)
    {
        const auto& prev = notes[i - 1];
        const double prevEnd = prev.start + shiftSecondsOf (edit, prev) + (prev.end - prev.start) * stretchOf (edit, prev);
        lower = prevEnd + keptGap (prev, n) - (n.start - n.leadIn);
    }
    double upper = 1.0e9;
    if (i + 1 < notes.size())
    {
        const auto& next = notes[i + 1];
        upper = next.start + shiftSecondsOf (edit, next) - next.leadIn - keptGap (n, next) - (n.start + length * stretchOf (edit, n));
    }

    const double proposed = std::isfinite (proposedMs) ? proposedMs / 1000.0 : 0.0;
    // With no room the lower bound wins, and raising the upper one to it keeps std::clamp's bounds
    // in order. With the previous note ending at 1.0 and this consonant sung at 1.2, lower is
    // 1.005 − 1.2, so −300 ms becomes −195 ms.
    const double shift = std::clamp (proposed, lower, std::max (upper, lower)) * 1000.0;
    return (float) std::clamp (shift, (double) -maxShiftMs, (double) maxShiftMs);
}

float limitStretch (const std::vector<Note>& notes, const TakeEdit& edit, int index, float proposed)
{
    if (index < 0 || (size_t) index >= notes.size())
        return 1.0f;
    const auto i = (size_t) index;
    const float e = std::clamp (std::isfinite (proposed) ? proposed : 1.0f, minStretch, maxStretch);
    const auto& n = notes[i];
    const double length = n.end - n.start;
    if (i + 1 >= notes.size() || ! (length > 0.0))
        return e;
    const auto& next = notes[i + 1];
    // q is the stretch at which the note ends just before the next consonant. For a note of 0.5 s
    // starting at 1.0, with that consonant at 1.605 and a gap of 5 ms, q is 1.2 and a proposed 1.5
    // is cut to it.
    const double q = (next.start + shiftSecondsOf (edit, next) - next.leadIn - keptGap (n, next)
                      - (n.start + shiftSecondsOf (edit, n)))
                     / length;
    return (float) std::min ((double) e, std::max (q, (double) minStretch));
}

std::vector<Samples> warpedSpans (const Map& map, double sampleRate, juce::int64 totalSamples)
{
    std::vector<Samples> spans;
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || totalSamples <= 0)
        return spans;
    const juce::int64 join = (juce::int64) joinWindows * warpSizesFor (sampleRate).window;
    const auto& anchors = map.anchors;
    for (size_t i = 0; i + 1 < anchors.size(); ++i)
    {
        const auto& a = anchors[i];
        const auto& b = anchors[i + 1];
        if (onDiagonal (a) && onDiagonal (b))
            continue;
        const auto r = clampedRange (floorPosition (a.output * sampleRate), ceilPosition (b.output * sampleRate), totalSamples);
        if (r.isEmpty())
            continue;
        // Anchors run forward in output time, so only the last span can be near enough to join. At
        // 48 kHz, spans less than 5760 samples apart merge.
        if (! spans.empty() && r.getStart() < spans.back().getEnd() + join)
            spans.back().setEnd (std::max (spans.back().getEnd(), r.getEnd()));
        else
            spans.push_back (r);
    }
    return spans;
}

Samples writtenRange (Samples outputRange, double sampleRate, juce::int64 totalSamples)
{
    // This is the same sum as `written` in apply, and the two have to change together. At 48 kHz a
    // span of 100000 to 110000 gives start 97840, 21 whole hops in 15760 samples and so an end of
    // 113680.
    const auto s = warpSizesFor (sampleRate);
    const juce::int64 start = outputRange.getStart() - 2 * (juce::int64) s.window + s.hop;
    const juce::int64 count = (outputRange.getLength() + 4 * (juce::int64) s.window) / s.hop;
    return clampedRange (start, start + s.hop * (count + 1), totalSamples);
}

Samples sourceRange (const Map& map, Samples outputRange, double sampleRate, juce::int64 totalSamples)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};
    const auto s = warpSizesFor (sampleRate);
    // Leaves room for frames that reach beyond the range, for the offset search and for rounding:
    // 3482 samples at 48 kHz.
    const juce::int64 margin = 2 * (juce::int64) s.window + s.search + 2;
    const double from = map.toSource ((double) outputRange.getStart() / sampleRate);
    const double to = map.toSource ((double) outputRange.getEnd() / sampleRate);
    return clampedRange (floorPosition (from * sampleRate) - margin, ceilPosition (to * sampleRate) + margin, totalSamples);
}

bool apply (const float* src, float* dst, int length, double sampleRate, const Map& map, Samples range,
            const std::function<bool()>& cancel)
{
    if (src == nullptr || dst == nullptr || length <= 0)
        return true;
    const bool inPlace = src == dst;
    // Samples outside the rendered spans stay as copied here. src and dst must be the same buffer
    // or not overlap at all.
    if (! inPlace)
        std::copy (src, src + length, dst);
    if (std::all_of (map.anchors.begin(), map.anchors.end(), onDiagonal))
        return true;
    const auto spans = warpedSpans (map, sampleRate, length);
    if (spans.empty())
        return true;

    const auto sizes = warpSizesFor (sampleRate);
    const int W = sizes.window, N = sizes.hop, S = sizes.search;
    // Periodic Hann: at 50 % overlap the windows sum to 1.
    std::vector<float> window ((size_t) W);
    for (int l = 0; l < W; ++l)
        window[(size_t) l] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * l / W));

    const auto total = (juce::int64) length;
    const auto at = [src, total] (juce::int64 i) { return i >= 0 && i < total ? src[i] : 0.0f; };
    std::vector<float> accumulator, segment ((size_t) (W + 2 * S)), reference ((size_t) W);

    // In place, a span's result waits until no later span reads where it goes: a span
    // reads nothing before S samples ahead of its first frame's source position, which
    // only grows from span to span.
    struct Pending
    {
        juce::int64 from = 0;
        std::vector<float> samples;
    };
    std::vector<Pending> pending;
    // Writes whole spans in order, up to the first that reaches past the limit, because dst is
    // then also the source that later frames still read.
    const auto flushUpTo = [&] (juce::int64 limit)
    {
        size_t done = 0;
        for (; done < pending.size() && pending[done].from + (juce::int64) pending[done].samples.size() <= limit; ++done)
            std::copy (pending[done].samples.begin(), pending[done].samples.end(), dst + pending[done].from);
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) done);
    };
    constexpr auto everything = std::numeric_limits<juce::int64>::max();

    for (const auto& span : spans)
    {
        if (cancel && cancel())
        {
            // Cancel is asked before each span. Finished spans are still written, so dst may then
            // hold warped and unwarped spans side by side.
            flushUpTo (everything);
            return false;
        }
        const juce::int64 s0 = span.getStart(), s1 = span.getEnd();
        // Frames begin two windows early and run on about as far past the end, where a map from
        // mapFor is the identity again. There the windows sum back to the source, so the span
        // meets the untouched samples without a step.
        const juce::int64 origin = s0 - 2 * (juce::int64) W;
        const juce::int64 len = N * ((s1 + 2 * (juce::int64) W - origin) / N + 1);
        const auto written = clampedRange (origin + N, origin + N + len, total);
        // An empty range asks for all spans. No frame state passes from span to span, so a span
        // comes out the same when others are skipped.
        if (! range.isEmpty() && ! written.intersects (range))
            continue;
        if (inPlace)
            flushUpTo (roundPosition (map.toSource ((double) (origin + N) / sampleRate) * sampleRate - N) - S - 1);

        accumulator.assign ((size_t) (len + W), 0.0f);
        juce::int64 previous = 0;
        for (juce::int64 v = origin; v <= origin + len; v += N)
        {
            // The frame reads the source around where the map sends the frame's centre.
            juce::int64 p = roundPosition (map.toSource ((double) (v + N) / sampleRate) * sampleRate - N);
            // The first frame has no predecessor to continue, and frames outside the span must
            // stay on the mapped position to reproduce the source.
            if (v != origin && v < s1 && v + W > s0)
            {
                double energy = 0.0;
                for (int l = 0; l < W; ++l)
                {
                    const float x = at (previous + N + l);
                    reference[(size_t) l] = x;
                    energy += (double) x * x;
                }
                if (energy > W * 1.0e-12)
                {
                    for (int j = 0; j < W + 2 * S; ++j)
                        segment[(size_t) j] = at (p - S + j);
                    // The next frame starts from the map again, so offsets of up to S don't add up
                    // to a drift.
                    p += bestOffset (segment, reference, W, S);
                }
            }
            float* out = accumulator.data() + (v - origin);
            if (p >= 0 && p + W <= total)
                for (int l = 0; l < W; ++l)
                    out[l] += window[(size_t) l] * src[p + l];
            else
                for (int l = 0; l < W; ++l)
                    out[l] += window[(size_t) l] * at (p + l);
            // Holds the position after the offset, because the next reference must continue what
            // was really laid down.
            previous = p;
        }
        if (inPlace)
            pending.push_back ({ written.getStart(), std::vector<float> (accumulator.begin() + (written.getStart() - origin),
                                                                          accumulator.begin() + (written.getEnd() - origin)) });
        else
            for (auto t = written.getStart(); t < written.getEnd(); ++t)
                dst[t] = accumulator[(size_t) (t - origin)];
    }
    flushUpTo (everything);
    return true;
}

Samples changedSpan (const Map& oldMap, const Map& newMap, double sampleRate, juce::int64 totalSamples)
{
    auto spans = warpedSpans (oldMap, sampleRate, totalSamples);
    const auto more = warpedSpans (newMap, sampleRate, totalSamples);
    // Spans of the old map count too: where it warped and the new one doesn't, the output goes
    // back to the plain source.
    spans.insert (spans.end(), more.begin(), more.end());
    std::sort (spans.begin(), spans.end(), [] (const Samples& a, const Samples& b) { return a.getStart() < b.getStart(); });

    const juce::int64 reach = (juce::int64) joinWindows * warpSizesFor (sampleRate).window;
    std::vector<Samples> merged;
    for (const auto& s : spans)
    {
        if (! merged.empty() && s.getStart() <= merged.back().getEnd() + reach)
            merged.back().setEnd (std::max (merged.back().getEnd(), s.getEnd()));
        else
            merged.push_back (s);
    }

    // A span is unchanged when both maps have the same anchors in and around it.
    const auto anchorsNear = [sampleRate] (const Map& m, double lo, double hi)
    {
        std::vector<Anchor> found;
        for (const auto& a : m.anchors)
            if (const double at = a.output * sampleRate; at >= lo && at <= hi)
                found.push_back (a);
        return found;
    };
    Samples result;
    bool any = false;
    for (const auto& s : merged)
    {
        const double lo = (double) (s.getStart() - reach - 1);
        const double hi = (double) (std::max (s.getEnd() + reach, s.getStart() - reach) + 1);
        const auto before = anchorsNear (oldMap, lo, hi);
        const auto after = anchorsNear (newMap, lo, hi);
        // A frame's offset depends on the frame before it, so one changed anchor marks the whole
        // span.
        if (std::equal (before.begin(), before.end(), after.begin(), after.end(), sameBits))
            continue;
        const auto w = writtenRange (s, sampleRate, totalSamples);
        result = any ? result.getUnionWith (w) : w;
        any = true;
    }
    // One range covers all changed spans, with any unchanged ones between them; it is empty when
    // none changed.
    return any ? result : Samples();
}
} // namespace timestretch
