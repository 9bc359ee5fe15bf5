// Note timing: the time map from the sung take to the edited voice, the drag limits, and
// the overlap-add warp that renders the map onto the voice.
#include "takes/render/TimeStretch.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using pitchanalysis::Note;
using timestretch::Anchor;
using timestretch::Map;
using Samples = juce::Range<juce::int64>;
constexpr double twoPi = 6.283185307179586;

Note noteAt (double start, double end, double leadIn)
{
    Note n;
    n.start = start;
    n.end = end;
    n.leadIn = leadIn;
    n.id = (int) std::lround (start * 1000.0);
    n.centerMidi = 57.0f;
    return n;
}

// Four notes: A and B 50 ms apart (B's consonant leaves a 50 ms gap: 5 ms are kept), B and
// C only 3 ms apart (the sung gap is kept), D alone far after them. A 10 s take.
struct FourNotes
{
    std::vector<Note> notes { noteAt (1.0, 1.5, 0.1), noteAt (1.6, 2.0, 0.05), noteAt (2.003, 2.4, 0.0),
                              noteAt (5.0, 5.5, 0.02) };
    double duration = 10.0;

    TakeEdit editWith (std::initializer_list<std::tuple<int, float, float>> times) const
    {
        TakeEdit e;
        for (const auto& [index, shiftMs, stretch] : times)
            e.setNoteTime ({ notes[(size_t) index].id, shiftMs, stretch });
        return e;
    }
};

void expectStrictlyIncreasing (const Map& m, double duration)
{
    ASSERT_GE (m.anchors.size(), 2u);
    EXPECT_EQ (m.anchors.front().source, 0.0);
    EXPECT_EQ (m.anchors.front().output, 0.0);
    EXPECT_EQ (m.anchors.back().source, duration);
    EXPECT_EQ (m.anchors.back().output, duration);
    for (size_t i = 1; i < m.anchors.size(); ++i)
    {
        EXPECT_GT (m.anchors[i].source, m.anchors[i - 1].source) << "anchor " << i;
        EXPECT_GT (m.anchors[i].output, m.anchors[i - 1].output) << "anchor " << i;
    }
}

// Deterministic noise, so that every waveform position looks different.
std::vector<float> noise (size_t count, unsigned seed)
{
    std::minstd_rand random (seed);
    std::vector<float> x (count);
    for (auto& v : x)
        v = (float) ((double) random() / (double) std::minstd_rand::max() - 0.5);
    return x;
}

std::vector<float> sine (size_t count, double hz, double rate, float gain = 0.5f)
{
    std::vector<float> x (count);
    for (size_t i = 0; i < count; ++i)
        x[i] = gain * (float) std::sin (twoPi * hz * (double) i / rate);
    return x;
}

std::vector<float> render (const std::vector<float>& src, double rate, const Map& map, Samples range = {},
                           const std::function<bool()>& cancel = {})
{
    std::vector<float> dst (src.size(), -7.0f);
    EXPECT_TRUE (timestretch::apply (src.data(), dst.data(), (int) src.size(), rate, map, range, cancel));
    return dst;
}

bool sameSamples (const std::vector<float>& a, const std::vector<float>& b, juce::int64 from, juce::int64 to)
{
    return std::memcmp (a.data() + from, b.data() + from, (size_t) (to - from) * sizeof (float)) == 0;
}

// Map with a warped stretch at each of the given times: the sung 0.1 s after it is heard
// 0.05 s later and the map comes back to the diagonal 0.1 s after that.
Map bumps (std::initializer_list<double> at, double duration)
{
    Map m;
    m.anchors.push_back ({ 0.0, 0.0 });
    for (double t : at)
    {
        m.anchors.push_back ({ t, t });
        m.anchors.push_back ({ t + 0.125, t + 0.1875 });
        m.anchors.push_back ({ t + 0.25, t + 0.25 });
    }
    m.anchors.push_back ({ duration, duration });
    return m;
}
} // namespace

TEST (TimeStretchSizes, WindowHopAndSearchFollowTheRate)
{
    struct Case { double rate; int window, hop, search; };
    for (const auto& c : { Case { 48000.0, 1440, 720, 600 }, Case { 44100.0, 1324, 662, 551 },
                           Case { 2000.0, 64, 32, 25 }, Case { 0.0, 64, 32, 8 } })
    {
        const auto s = timestretch::warpSizesFor (c.rate);
        EXPECT_EQ (s.window, c.window) << c.rate;
        EXPECT_EQ (s.hop, c.hop) << c.rate;
        EXPECT_EQ (s.search, c.search) << c.rate;
    }
}

TEST (TimeStretchMap, ReadsBothWaysAndIsPlainOffsetOutsideItsAnchors)
{
    const Map m { { { 1.0, 2.0 }, { 2.0, 2.5 }, { 4.0, 6.5 } } };
    struct Case { double source, output; };
    for (const auto& c : { Case { 0.5, 1.5 }, Case { 1.0, 2.0 }, Case { 1.5, 2.25 }, Case { 3.0, 4.5 }, Case { 4.0, 6.5 },
                           Case { 5.0, 7.5 } })
    {
        EXPECT_DOUBLE_EQ (m.toOutput (c.source), c.output) << c.source;
        EXPECT_DOUBLE_EQ (m.toSource (c.output), c.source) << c.output;
    }
    const Map single { { { 1.0, 3.0 } } };
    EXPECT_EQ (single.toOutput (0.7), 0.7);
    EXPECT_EQ (Map {}.toSource (0.7), 0.7);
}

TEST (TimeStretchMap, WithoutNoteTimesIsTheIdentityAndTheWarpCopies)
{
    const FourNotes f;
    TakeEdit edit;
    edit.noteEdits.push_back ({ f.notes[0].id, 100.0f });   // a pitch edit moves nothing
    const auto m = timestretch::mapFor (f.notes, edit, f.duration);
    ASSERT_EQ (m.anchors.size(), 2u);
    EXPECT_EQ (m.anchors[0].source, 0.0);
    EXPECT_EQ (m.anchors[0].output, 0.0);
    EXPECT_EQ (m.anchors[1].source, f.duration);
    EXPECT_EQ (m.anchors[1].output, f.duration);

    const auto src = noise (48000, 3);
    EXPECT_TRUE (timestretch::warpedSpans (m, 48000.0, 48000).empty());
    EXPECT_EQ (render (src, 48000.0, m), src);

    // Note times that change nothing (notes as sung) still pin the map on the diagonal.
    const auto pinned = timestretch::mapFor (f.notes, f.editWith ({ { 1, 0.0f, 1.0f } }), 1.0);
    EXPECT_EQ (render (src, 48000.0, pinned), src);
}

TEST (TimeStretchMap, MovedNotesKeepTheirOrderAndGaps)
{
    const FourNotes f;
    struct Case
    {
        const char* what;
        std::initializer_list<std::tuple<int, float, float>> times;
        double sungTime, expectedOutput;
    };
    const Case cases[] = {
        // The first note moved 3 s earlier stops with its 0.1 s lead-in at 0.
        { "first note before 0 s", { { 0, -3000.0f, 1.0f } }, 1.0, 0.1 },
        // B moved back onto A stops 5 ms after A's end: its lead-in starts at 1.505.
        { "onto the note before", { { 1, -1000.0f, 1.0f } }, 1.6, 1.555 },
        // B pushed 0.5 s onto C (the drag limit would have stopped it) is cut to a quarter
        // of its length: start 2.1, end 2.2; C's anchors that would go back are left out.
        { "pushed onto the next", { { 1, 500.0f, 1.0f } }, 2.0, 2.2 },
        // The last note moves freely.
        { "last note", { { 3, 1500.0f, 1.0f } }, 5.0, 6.5 },
        // A pushed into B is cut before B's lead-in (less 5 ms), but keeps a quarter of
        // its length: start 2.0, end 2.125.
        { "squeezed", { { 0, 1000.0f, 1.0f } }, 1.5, 2.125 },
        // Stretched into B: the end stops at B's lead-in less 5 ms.
        { "stretched into the next", { { 0, 0.0f, 2.0f } }, 1.5, 1.545 },
        { "stretched, last note", { { 3, 0.0f, 1.5f } }, 5.5, 5.75 },
    };
    for (const auto& c : cases)
    {
        const auto m = timestretch::mapFor (f.notes, f.editWith (c.times), f.duration);
        SCOPED_TRACE (c.what);
        expectStrictlyIncreasing (m, f.duration);
        EXPECT_NEAR (m.toOutput (c.sungTime), c.expectedOutput, 1.0e-9);
    }
}

TEST (TimeStretchMap, StaysMonotonicUnderAnyNoteTimes)
{
    // Random shifts and stretches, within what a stored edit may hold, on a run of close
    // notes: anchors that would not increase are left out.
    std::vector<Note> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back (noteAt (0.3 + i * 0.25, 0.3 + i * 0.25 + 0.18, i % 3 == 0 ? 0.04 : 0.0));
    std::minstd_rand random (11);
    const auto uniform = [&random] (double lo, double hi)
    { return lo + (hi - lo) * (double) random() / (double) std::minstd_rand::max(); };
    for (int round = 0; round < 50; ++round)
    {
        TakeEdit edit;
        for (const auto& n : notes)
            if (uniform (0.0, 1.0) < 0.5)
                edit.setNoteTime ({ n.id, (float) uniform (-2000.0, 2000.0), (float) uniform (0.5, 2.0) });
        SCOPED_TRACE (round);
        expectStrictlyIncreasing (timestretch::mapFor (notes, edit, 11.0), 11.0);
    }
}

TEST (TimeStretchLimits, ShiftsStopAtTheNeighbours)
{
    const FourNotes f;
    struct Case
    {
        const char* what;
        std::initializer_list<std::tuple<int, float, float>> times;
        int index;
        float proposedMs, expectedMs;
    };
    const Case cases[] = {
        { "first note, lead-in at 0 s", {}, 0, -3000.0f, -900.0f },
        { "onto the next, 5 ms kept", {}, 0, 1000.0f, 45.0f },
        { "the next one moved away", { { 1, 30.0f, 1.0f } }, 0, 1000.0f, 75.0f },
        { "a stretch counts", { { 0, 0.0f, 1.05f } }, 0, 1000.0f, 20.0f },
        { "back onto the previous", {}, 1, -1000.0f, -45.0f },
        { "sung gap of 3 ms kept", {}, 1, 1000.0f, 0.0f },
        { "within the room", {}, 1, -20.0f, -20.0f },
        { "last note, later", {}, 3, 5000.0f, 2000.0f },
        { "last note, earlier", {}, 3, -5000.0f, -2000.0f },
        { "past the end", {}, 4, 100.0f, 0.0f },
        { "negative index", {}, -1, 100.0f, 0.0f },
        { "not a number", {}, 3, std::nanf (""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (timestretch::limitShift (f.notes, f.editWith (c.times), c.index, c.proposedMs), c.expectedMs, 1.0e-3)
            << c.what;

    // The map places a note moved by the allowed shift exactly there.
    const auto edit = f.editWith ({ { 1, timestretch::limitShift (f.notes, {}, 1, -1000.0f), 1.0f } });
    EXPECT_NEAR (timestretch::mapFor (f.notes, edit, f.duration).toOutput (1.6), 1.555, 1.0e-6);
}

TEST (TimeStretchLimits, StretchesStayWithinHalfAndDoubleAndBeforeTheNextNote)
{
    FourNotes f;
    f.notes.push_back (noteAt (7.0, 7.0, 0.0));   // a note of no length
    f.notes.push_back (noteAt (9.0, 9.5, 0.0));
    struct Case
    {
        const char* what;
        std::initializer_list<std::tuple<int, float, float>> times;
        int index;
        float proposed, expected;
    };
    const Case cases[] = {
        { "3 gives 2", {}, 3, 3.0f, 2.0f },
        { "0.2 gives 0.5", {}, 3, 0.2f, 0.5f },
        { "within the room", {}, 3, 1.3f, 1.3f },
        // A ends at most at B's lead-in less 5 ms: (1.545 − 1.0) / 0.5.
        { "into the next", {}, 0, 3.0f, 1.09f },
        // A moved 300 ms has less than half its length before B: 0.5 all the same.
        { "never below a half", { { 0, 300.0f, 1.0f } }, 0, 1.5f, 0.5f },
        { "no length", {}, 4, 3.0f, 2.0f },
        { "last note", {}, 5, 3.0f, 2.0f },
        { "past the end", {}, 6, 1.5f, 1.0f },
        { "negative index", {}, -1, 1.5f, 1.0f },
        { "not a number", {}, 3, std::nanf (""), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (timestretch::limitStretch (f.notes, f.editWith (c.times), c.index, c.proposed), c.expected, 1.0e-5)
            << c.what;
}

TEST (TimeStretchSpans, StretchesCloserThanFourWindowsAreOneSpan)
{
    // At 32768 Hz the window is 984 samples and every time below is an exact binary
    // fraction, so the sample positions carry no rounding.
    constexpr double rate = 32768.0;
    const double window = timestretch::warpSizesFor (rate).window / rate;
    ASSERT_EQ (timestretch::warpSizesFor (rate).window, 984);
    const auto total = (juce::int64) (4.0 * rate);
    const double firstEnd = 1.25;
    const auto spansWithGap = [&] (double gapSamples)
    { return timestretch::warpedSpans (bumps ({ 1.0, firstEnd + gapSamples / rate }, 4.0), rate, total); };

    const auto one = spansWithGap (3838.0);   // 3.9 windows
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0], Samples (32768, (juce::int64) ((firstEnd + 3838.0 / rate + 0.25) * rate)));
    const auto two = spansWithGap (4.0 * window * rate);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0], Samples (32768, 40960));
    EXPECT_EQ (two[1].getStart(), 40960 + 3936);
}

TEST (TimeStretchSpans, WrittenAndSourceRanges)
{
    // 48 kHz: W 1440, N 720, S 600.
    EXPECT_EQ (timestretch::writtenRange ({ 48000, 49000 }, 48000.0, 480000), Samples (45840, 53040));
    EXPECT_EQ (timestretch::writtenRange ({ 1000, 2000 }, 48000.0, 480000), Samples (0, 1000 - 2160 + 720 * 10));
    EXPECT_EQ (timestretch::writtenRange ({ 479000, 480000 }, 48000.0, 480000), Samples (476840, 480000));
    EXPECT_EQ (timestretch::sourceRange (Map {}, { 48000, 49000 }, 48000.0, 480000), Samples (48000 - 3482, 49000 + 3482));
    // Through a map that holds the output back 0.5 s.
    const Map late { { { 0.0, 0.0 }, { 1.0, 1.5 }, { 10.0, 10.0 } } };
    EXPECT_EQ (timestretch::sourceRange (late, { 72000, 72000 }, 48000.0, 480000), Samples (48000 - 3482, 48000 + 3482));
    EXPECT_EQ (timestretch::sourceRange (Map {}, { 0, 10 }, 48000.0, 480000), Samples (0, 10 + 3482));
}

TEST (TimeStretchApply, RendersOnlyTheSpansInTheRange)
{
    constexpr double rate = 48000.0;
    const auto src = noise (4 * 48000, 5);
    const auto total = (juce::int64) src.size();
    const auto map = bumps ({ 0.5, 2.5 }, 4.0);
    const auto spans = timestretch::warpedSpans (map, rate, total);
    ASSERT_EQ (spans.size(), 2u);
    const auto firstWritten = timestretch::writtenRange (spans[0], rate, total);
    const auto secondWritten = timestretch::writtenRange (spans[1], rate, total);

    const auto whole = render (src, rate, map);
    // Outside the written ranges the warp is a copy.
    EXPECT_TRUE (sameSamples (whole, src, 0, firstWritten.getStart()));
    EXPECT_TRUE (sameSamples (whole, src, firstWritten.getEnd(), secondWritten.getStart()));
    EXPECT_TRUE (sameSamples (whole, src, secondWritten.getEnd(), total));
    EXPECT_FALSE (sameSamples (whole, src, spans[0].getStart(), spans[0].getEnd()));

    // A range over the first span only: the second stays the source, the first equals the
    // whole render bit for bit.
    const auto part = render (src, rate, map, { spans[0].getStart() + 10, spans[0].getStart() + 11 });
    EXPECT_TRUE (sameSamples (part, whole, 0, secondWritten.getStart()));
    EXPECT_TRUE (sameSamples (part, src, secondWritten.getStart(), total));

    // Rendering a span reads nothing of the source outside its source range.
    const auto read = timestretch::sourceRange (map, firstWritten, rate, total);
    ASSERT_GT (read.getStart(), 0);
    auto changed = src;
    for (juce::int64 i = 0; i < total; ++i)
        if (! read.contains (i))
            changed[(size_t) i] = 0.25f;
    const auto fromChanged = render (changed, rate, map, spans[0]);
    EXPECT_TRUE (sameSamples (fromChanged, whole, firstWritten.getStart(), firstWritten.getEnd()));
}

// Warped in place (the destination is the source), spans close enough that each reads
// where the one before it writes give the separate render bit for bit, over the whole
// map and over a range.
TEST (TimeStretchApply, InPlaceGivesTheSeparateRender)
{
    constexpr double rate = 48000.0;
    const auto src = noise (4 * 48000, 11);
    const auto total = (juce::int64) src.size();
    const Map maps[] = {
        bumps ({ 0.5, 0.88, 1.26, 2.5 }, 4.0),
        Map { { { 0.0, 0.0 }, { 1.0, 1.5 }, { 2.0, 2.0 }, { 2.13, 2.13 }, { 2.25, 2.2 }, { 2.4, 2.4 }, { 4.0, 4.0 } } },
    };
    for (const auto& map : maps)
    {
        const auto spans = timestretch::warpedSpans (map, rate, total);
        ASSERT_GE (spans.size(), 2u);
        bool readsWhereWritten = false;
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            readsWhereWritten = readsWhereWritten
                                || timestretch::sourceRange (map, spans[i + 1], rate, total).getStart()
                                       < timestretch::writtenRange (spans[i], rate, total).getEnd();
        ASSERT_TRUE (readsWhereWritten);
        for (const auto range : { Samples(), Samples (spans[1].getStart(), spans[1].getStart() + 1) })
        {
            const auto apart = render (src, rate, map, range);
            auto inPlace = src;
            ASSERT_TRUE (timestretch::apply (inPlace.data(), inPlace.data(), (int) total, rate, map, range, {}));
            EXPECT_TRUE (sameSamples (inPlace, apart, 0, total));
        }
    }
}

TEST (TimeStretchApply, CancelStopsBetweenSpans)
{
    constexpr double rate = 48000.0;
    const auto src = noise (4 * 48000, 7);
    const auto total = (juce::int64) src.size();
    const auto map = bumps ({ 0.5, 2.5 }, 4.0);
    const auto spans = timestretch::warpedSpans (map, rate, total);
    ASSERT_EQ (spans.size(), 2u);
    const auto whole = render (src, rate, map);

    int asked = 0;
    std::vector<float> dst (src.size());
    EXPECT_FALSE (timestretch::apply (src.data(), dst.data(), (int) total, rate, map, {}, [&asked] { return ++asked == 2; }));
    EXPECT_EQ (asked, 2);
    const auto secondWritten = timestretch::writtenRange (spans[1], rate, total);
    EXPECT_TRUE (sameSamples (dst, whole, 0, secondWritten.getStart()));
    EXPECT_TRUE (sameSamples (dst, src, secondWritten.getStart(), total));

    EXPECT_FALSE (timestretch::apply (src.data(), dst.data(), (int) total, rate, map, {}, [] { return true; }));
    EXPECT_EQ (dst, src);
}

TEST (TimeStretchApply, BadInputIsHarmless)
{
    const auto src = noise (1000, 9);
    const auto map = bumps ({ 0.001 }, 1.0);
    std::vector<float> dst (src.size(), 0.0f);
    EXPECT_TRUE (timestretch::apply (nullptr, dst.data(), 1000, 48000.0, map, {}, {}));
    EXPECT_TRUE (timestretch::apply (src.data(), dst.data(), 0, 48000.0, map, {}, {}));
    EXPECT_TRUE (timestretch::apply (src.data(), dst.data(), -5, 48000.0, map, {}, {}));
    EXPECT_EQ (dst, std::vector<float> (src.size(), 0.0f));
    for (double rate : { 0.0, -1.0, std::nan ("") })
        EXPECT_EQ (render (src, rate, map), src) << rate;
    // A take far shorter than a window still warps without reading outside it.
    const auto tiny = render (src, 48000.0, map);
    for (float v : tiny)
        EXPECT_TRUE (std::isfinite (v));
    // A map for a take of no length, or of an endless one, is the identity.
    EXPECT_EQ (timestretch::mapFor ({ noteAt (0.1, 0.2, 0.0) }, FourNotes {}.editWith ({}), 0.0).toOutput (0.15), 0.15);
    TakeEdit moved;
    moved.setNoteTime ({ 100, 50.0f, 1.0f });
    const auto endless = timestretch::mapFor ({ noteAt (0.1, 0.2, 0.0) }, moved, std::numeric_limits<double>::infinity());
    EXPECT_EQ (endless.toOutput (0.15), 0.15);
    EXPECT_TRUE (timestretch::warpedSpans (endless, 48000.0, 48000).empty());
}

TEST (TimeStretchApply, MovedToneLandsWhereTheMapSaysAtItsPitch)
{
    // A 220 Hz note sung from 1.0 to 1.5 s, moved 80 ms later and made 1.5 times longer.
    constexpr double rate = 48000.0;
    const auto total = (size_t) (3.0 * rate);
    std::vector<float> src (total, 0.0f);
    const auto tone = sine (total, 220.0, rate);
    for (size_t i = (size_t) (1.0 * rate); i < (size_t) (1.5 * rate); ++i)
        src[i] = tone[i];
    const std::vector<Note> notes { noteAt (1.0, 1.5, 0.0), noteAt (2.5, 2.7, 0.0) };
    TakeEdit edit;
    edit.setNoteTime ({ notes[0].id, 80.0f, 1.5f });
    const auto map = timestretch::mapFor (notes, edit, 3.0);
    EXPECT_NEAR (map.toOutput (1.0), 1.08, 1.0e-9);
    EXPECT_NEAR (map.toOutput (1.5), 1.83, 1.0e-9);
    const auto out = render (src, rate, map);

    // The onset: the first sample of the output above half the tone's level.
    size_t onset = 0;
    while (onset < total && std::abs (out[onset]) < 0.25f)
        ++onset;
    EXPECT_NEAR ((double) onset / rate, 1.08, 0.004);
    size_t release = total - 1;
    while (release > 0 && std::abs (out[release]) < 0.25f)
        --release;
    EXPECT_NEAR ((double) release / rate, 1.83, 0.01);

    // The pitch inside the stretched note: rising zero crossings over 0.5 s.
    int crossings = 0;
    for (size_t i = (size_t) (1.2 * rate); i < (size_t) (1.7 * rate); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            ++crossings;
    EXPECT_NEAR (crossings / 0.5, 220.0, 4.0);

    // No clicks: the largest second difference inside the note stays that of the tone.
    float toneCurve = 0.0f, outCurve = 0.0f;
    for (size_t i = (size_t) (1.1 * rate); i < (size_t) (1.4 * rate); ++i)
        toneCurve = std::max (toneCurve, std::abs (src[i + 1] - 2.0f * src[i] + src[i - 1]));
    for (size_t i = (size_t) (1.12 * rate); i < (size_t) (1.78 * rate); ++i)
        outCurve = std::max (outCurve, std::abs (out[i + 1] - 2.0f * out[i] + out[i - 1]));
    EXPECT_LT (outCurve, 1.2f * toneCurve);
}

TEST (TimeStretchChanged, OnlyAroundWhatMoved)
{
    // Notes at 1, 3 and 5 s are moved or stretched; the notes at 2 and 4 s are not and pin
    // the map between them.
    constexpr double rate = 48000.0;
    const std::vector<Note> notes { noteAt (1.0, 1.4, 0.05), noteAt (2.0, 2.4, 0.05), noteAt (3.0, 3.4, 0.05),
                                    noteAt (4.0, 4.4, 0.05), noteAt (5.0, 5.5, 0.0) };
    const auto total = (juce::int64) (6.0 * rate);
    TakeEdit before;
    before.setNoteTime ({ notes[0].id, 40.0f, 1.0f });
    before.setNoteTime ({ notes[4].id, 0.0f, 1.2f });
    const auto oldMap = timestretch::mapFor (notes, before, 6.0);
    ASSERT_EQ (timestretch::warpedSpans (oldMap, rate, total).size(), 2u);
    EXPECT_EQ (timestretch::changedSpan (oldMap, oldMap, rate, total), Samples());

    // The middle note moved: the change covers it and neither of the others.
    TakeEdit after = before;
    after.setNoteTime ({ notes[2].id, -60.0f, 1.1f });
    const auto newMap = timestretch::mapFor (notes, after, 6.0);
    const auto newSpans = timestretch::warpedSpans (newMap, rate, total);
    ASSERT_EQ (newSpans.size(), 3u);
    const auto changed = timestretch::changedSpan (oldMap, newMap, rate, total);
    EXPECT_EQ (changed, timestretch::writtenRange (newSpans[1], rate, total));
    EXPECT_GT (changed.getStart(), (juce::int64) (1.5 * rate));
    EXPECT_LT (changed.getEnd(), (juce::int64) (4.9 * rate));
    EXPECT_EQ (timestretch::changedSpan (newMap, oldMap, rate, total), changed);

    // A patch: the old render with the changed span rendered again equals a whole render.
    const auto src = noise ((size_t) total, 13);
    auto patched = render (src, rate, oldMap);
    const auto again = render (src, rate, newMap, changed);
    std::copy (again.begin() + changed.getStart(), again.begin() + changed.getEnd(), patched.begin() + changed.getStart());
    EXPECT_TRUE (patched == render (src, rate, newMap));

    // From no note times at all, everything moved is changed.
    const auto fromIdentity = timestretch::changedSpan (timestretch::mapFor (notes, {}, 6.0), oldMap, rate, total);
    EXPECT_EQ (fromIdentity.getStart(), 0);
    EXPECT_EQ (fromIdentity.getEnd(), total);
}
