// The offline tuner's control curves: the pitch correction, the formant and gain curves,
// the edited phrases and the span that changes between two edits.
#include "takes/render/CorrectionCurves.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace
{
using pitchanalysis::Frame;
using pitchanalysis::Note;
constexpr double hop = pitchanalysis::frameSeconds;
constexpr double rate = 48000.0;
constexpr std::uint16_t cMajor = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11);

float hzOf (double midi) { return (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0)); }
double midiOf (float hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

// frameCount unvoiced frames; pitchAt (frame) is sung over first … last.
pitchanalysis::Result framesWith (int frameCount, int first, int last, const std::function<double (int)>& pitchAt)
{
    pitchanalysis::Result r;
    r.sampleRate = rate;
    r.frames.assign ((size_t) frameCount, Frame {});
    for (int k = first; k <= last; ++k)
        r.frames[(size_t) k] = { hzOf (pitchAt (k)), 0.9f, -20.0f };
    return r;
}

pitchanalysis::Result steady (int frameCount, int first, int last, double midi)
{
    return framesWith (frameCount, first, last, [midi] (int) { return midi; });
}

// A note over frames first … last, as the analysis describes it.
Note noteOn (int first, int last, float centre, double leadIn = 0.0)
{
    Note n;
    n.start = first * hop;
    n.end = (last + 1) * hop;
    n.id = (int) std::lround (n.start * 1000.0);
    n.leadIn = leadIn;
    n.centerMidi = centre;
    return n;
}

// A note between two times (seconds) off the frame grid.
Note noteFromTo (double start, double end, double leadIn = 0.0)
{
    Note n;
    n.start = start;
    n.end = end;
    n.id = (int) std::lround (start * 1000.0);
    n.leadIn = leadIn;
    n.centerMidi = 60.0f;
    return n;
}

TakeEdit::NoteEdit editFor (int id, const std::function<void (TakeEdit::NoteEdit&)>& set)
{
    TakeEdit::NoteEdit e;
    e.id = id;
    set (e);
    return e;
}

TakeEdit withEdits (std::initializer_list<TakeEdit::NoteEdit> edits)
{
    TakeEdit e;
    for (const auto& n : edits)
        e.setNoteEdit (n);
    return e;
}

// The pitch a frame has once corrected.
double corrected (const pitchanalysis::Result& r, const std::vector<float>& cents, int k)
{
    return midiOf (r.frames[(size_t) k].hz) + cents[(size_t) k] / 100.0;
}
} // namespace

TEST (CorrectionCurves, SteadyNoteMovesToTheRightGridPitch)
{
    struct Case { const char* what; float centre; notemodel::Grid grid; float shift, centreCorrection; float cents; };
    const Case cases[] {
        { "pitch shift alone", 60.0f, { cMajor, 0.0f }, 100.0f, 0.0f, 100.0f },
        { "half-way, chromatic (mask 0): the lower", 60.5f, { 0, 0.0f }, 0.0f, 100.0f, -50.0f },
        { "half-way, chromatic (all twelve): the lower", 60.5f, { 4095, 0.0f }, 0.0f, 100.0f, -50.0f },
        { "half-way between E and F: E", 64.5f, { cMajor, 0.0f }, 0.0f, 100.0f, -50.0f },
        { "C sharp between C and D: C", 61.0f, { cMajor, 0.0f }, 0.0f, 100.0f, -100.0f },
        { "half-way on a moved grid: the lower", 60.75f, { 0, 0.25f }, 0.0f, 100.0f, -50.0f },
        { "half the way", 60.4f, { cMajor, 0.0f }, 0.0f, 50.0f, -20.0f },
        { "shift and correction", 60.3f, { cMajor, 0.0f }, 100.0f, 100.0f, 70.0f },
        { "a note outside the key goes to the nearest key pitch", 66.2f, { cMajor, 0.0f }, 0.0f, 100.0f, 80.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto analysis = steady (1000, 200, 599, c.centre);
        const std::vector<Note> notes { noteOn (200, 599, c.centre) };
        const auto edit = withEdits ({ editFor (notes[0].id, [&] (auto& e) { e.pitchShiftCents = c.shift; e.centerCorrection = c.centreCorrection; }) });
        const auto cents = offlinetuner::correctionCents (analysis, notes, edit, c.grid);
        ASSERT_EQ (cents.size(), 1000u);
        for (int k : { 204, 400, 595 })
            EXPECT_NEAR (cents[(size_t) k], c.cents, 0.01) << k;
        // Smoothing (4 frames each side) ramps the edges into the untouched zeros.
        EXPECT_NEAR (cents[200], c.cents * 5.0f / 9.0f, 0.01);
        EXPECT_NEAR (cents[196], c.cents / 9.0f, 0.01);
        EXPECT_EQ (cents[195], 0.0f);
        EXPECT_EQ (cents[604], 0.0f);
        // The same note without an edit stays as sung.
        EXPECT_EQ (offlinetuner::correctionCents (analysis, notes, withEdits ({ editFor (1, [] (auto& e) { e.gainDb = 1.0f; }) }), c.grid),
                   std::vector<float> (1000, 0.0f));
    }
}

TEST (CorrectionCurves, NoFramesOrOneFrame)
{
    const auto shifted = [] (int id) { return withEdits ({ editFor (id, [] (auto& e) { e.pitchShiftCents = 100.0f; e.formantCents = 100.0f; }) }); };
    // Edits but no frames: empty curves.
    {
        const std::vector<Note> notes { noteOn (10, 50, 60.0f) };
        const pitchanalysis::Result none;
        EXPECT_TRUE (offlinetuner::correctionCents (none, notes, shifted (notes[0].id), {}).empty());
        EXPECT_TRUE (offlinetuner::noteEditCurve (none, notes, shifted (notes[0].id), &TakeEdit::NoteEdit::formantCents).empty());
    }
    // A note whose start and end fall on the same frame covers that one frame.
    {
        const auto analysis = steady (1000, 400, 400, 60.0);
        const std::vector<Note> notes { noteFromTo (1.0, 1.0) };
        const auto cents = offlinetuner::correctionCents (analysis, notes, shifted (notes[0].id), {});
        for (int k : { 396, 400, 404 })
            EXPECT_NEAR (cents[(size_t) k], 100.0f / 9.0f, 1e-4) << k;
        EXPECT_EQ (cents[395], 0.0f);
        EXPECT_EQ (cents[405], 0.0f);
    }
    // At the very start of the take the smoothing window is cut short and divides by what it holds.
    {
        const auto analysis = steady (1000, 0, 99, 60.0);
        const std::vector<Note> notes { noteOn (0, 99, 60.0f) };
        const auto cents = offlinetuner::correctionCents (analysis, notes, shifted (notes[0].id), {});
        for (int k : { 0, 2, 95 })
            EXPECT_NEAR (cents[(size_t) k], 100.0f, 1e-4) << k;
    }
    // Without note edits the formant and gain curves are empty (0 everywhere).
    {
        const auto analysis = steady (1000, 200, 599, 60.0);
        EXPECT_TRUE (offlinetuner::noteEditCurve (analysis, { noteOn (200, 599, 60.0f) }, TakeEdit {}, &TakeEdit::NoteEdit::gainDb).empty());
    }
}

TEST (CorrectionCurves, DriftAndVibratoScaleAroundTheTrend)
{
    // A slow rise of half a semitone over a second: the trend follows the pitch, and drift
    // correction takes that much of it away, towards the centre.
    const auto rise = framesWith (1000, 200, 599, [] (int k) { return 60.0 + 0.5 * (k - 200) / 400.0; });
    const std::vector<Note> riseNote { noteOn (200, 599, 60.25f) };
    for (float drift : { 100.0f, 50.0f })
    {
        const auto edit = withEdits ({ editFor (riseNote[0].id, [&] (auto& e) { e.driftCorrection = drift; }) });
        const auto cents = offlinetuner::correctionCents (rise, riseNote, edit, {});
        for (int k = 250; k <= 550; k += 25)
        {
            const double sung = midiOf (rise.frames[(size_t) k].hz);
            EXPECT_NEAR (corrected (rise, cents, k) - 60.25, (sung - 60.25) * (1.0 - drift / 100.0), 0.005) << drift << " at " << k;
        }
    }

    // 5.5 Hz vibrato of ±30 cents: the scale 0 flattens it onto the trend, 2 doubles it.
    const auto pi = 3.14159265358979;
    const auto vibrato = framesWith (1000, 200, 599, [pi] (int k) { return 60.0 + 0.3 * std::sin (2.0 * pi * 5.5 * k * hop); });
    const std::vector<Note> vibratoNote { noteOn (200, 599, 60.0f) };
    for (float scale : { 0.0f, 2.0f })
    {
        const auto edit = withEdits ({ editFor (vibratoNote[0].id, [&] (auto& e) { e.vibratoScale = scale; }) });
        const auto cents = offlinetuner::correctionCents (vibrato, vibratoNote, edit, {});
        for (int k = 250; k <= 550; k += 7)
        {
            const double sung = midiOf (vibrato.frames[(size_t) k].hz);
            EXPECT_NEAR (corrected (vibrato, cents, k) - 60.0, (sung - 60.0) * scale, 0.03) << scale << " at " << k;
        }
    }
}

// Four frames the analysis read an octave low (a pitch tracker's octave error): they are
// not the voice, so they neither pull the trend nor get a correction of their own; the
// voice around them keeps the correction of the rest of the note.
TEST (CorrectionCurves, FramesAnOctaveOffTheNoteDoNotBendIt)
{
    for (const double off : { -12.0, 12.0, -7.0 })
    {
        const auto sung = framesWith (1000, 200, 599, [off] (int k) { return k >= 400 && k < 404 ? 62.3 + off : 62.3; });
        const std::vector<Note> note { noteOn (200, 599, 62.3f) };
        const auto edit = withEdits ({ editFor (note[0].id, [] (auto& e) { e.centerCorrection = 100.0f; e.driftCorrection = 100.0f; }) });
        const auto cents = offlinetuner::correctionCents (sung, note, edit, { cMajor, 0.0f });
        const double settled = corrected (sung, cents, 300);
        EXPECT_NEAR (settled, 62.0, 0.02) << off;
        for (int k = 320; k <= 480; ++k)
        {
            if (k >= 400 && k < 404)
                continue;
            ASSERT_NEAR (corrected (sung, cents, k), settled, 0.02) << off << " semitones off, frame " << k;
        }
    }
}

TEST (CorrectionCurves, TransitionZeroFlattensOntoTheTrend)
{
    // A scoop up from 57 into a held 60, and a fall back to 57 at the end.
    const auto analysis = framesWith (1000, 200, 599, [] (int k)
    {
        if (k < 240)
            return 57.0 + 3.0 * (k - 200) / 40.0;
        if (k >= 560)
            return 60.0 - 3.0 * (k - 559) / 40.0;
        return 60.0;
    });
    const std::vector<Note> notes { noteOn (200, 599, 60.0f) };
    const auto curveWith = [&] (const std::function<void (TakeEdit::NoteEdit&)>& set)
    {
        return offlinetuner::correctionCents (analysis, notes, withEdits ({ editFor (notes[0].id, set) }), {});
    };
    const auto asSung = curveWith ([] (auto& e) { e.gainDb = 1.0f; });
    const auto zero = curveWith ([] (auto& e) { e.transitionInMs = 0.0f; e.transitionOutMs = 0.0f; });
    const auto slow = curveWith ([] (auto& e) { e.transitionInMs = 200.0f; e.transitionOutMs = 200.0f; });
    // The vibrato scale 0 puts every voiced frame on the trend: the reference.
    const auto onTrend = curveWith ([] (auto& e) { e.vibratoScale = 0.0f; });

    EXPECT_EQ (asSung, std::vector<float> (1000, 0.0f));
    for (int k : { 196, 200, 202, 205, 594, 597, 599, 603 })
        EXPECT_NEAR (zero[(size_t) k], onTrend[(size_t) k], 0.01) << k;
    for (int k : { 200, 202, 205, 594, 597, 599 })
        EXPECT_GT (std::abs (zero[(size_t) k]), 50.0f) << k;
    // A 200 ms glide starts at the first frame's pitch instead, and ends at the last one's.
    EXPECT_GT (std::abs (slow[200] - zero[200]), 50.0f);
    EXPECT_GT (std::abs (slow[599] - zero[599]), 50.0f);
    // The held middle stays as sung in every case.
    for (const auto* curve : { &zero, &slow })
        EXPECT_NEAR ((*curve)[400], 0.0f, 0.01);
}

TEST (CorrectionCurves, NeighboursCloserThan60msAreJoinedByALine)
{
    // The first note is edited (+100 cents, +100 formant cents), the second is not.
    struct Case { double end, nextStart; bool joined; };
    std::vector<Case> cases { { 1.0, 1.059, true }, { 1.0, 1.06, false } };
    // Notes on the frame grid, 23 and 24 frames apart, wherever they lie in the take.
    for (int k : { 34, 92, 181, 400, 1003 })
    {
        cases.push_back ({ k * hop, (k + 23) * hop, true });
        cases.push_back ({ k * hop, (k + 24) * hop, false });
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.end << " → " << c.nextStart);
        const auto analysis = steady (1200, 0, 1199, 60.0);
        const std::vector<Note> notes { noteFromTo (c.end - 0.1, c.end), noteFromTo (c.nextStart, c.nextStart + 0.1) };
        const auto edit = withEdits ({ editFor (notes[0].id, [] (auto& e) { e.pitchShiftCents = 100.0f; e.formantCents = 100.0f; }) });
        const auto middle = (size_t) std::lround ((c.end + c.nextStart) / 2.0 / hop);
        const auto cents = offlinetuner::correctionCents (analysis, notes, edit, {});
        const auto formant = offlinetuner::noteEditCurve (analysis, notes, edit, &TakeEdit::NoteEdit::formantCents);
        const auto gain = offlinetuner::noteEditCurve (analysis, notes, edit, &TakeEdit::NoteEdit::gainDb);
        for (const auto* curve : { &cents, &formant })
        {
            if (c.joined)
                EXPECT_NEAR ((*curve)[middle], 50.0f, 10.0f);
            else
                EXPECT_EQ ((*curve)[middle], 0.0f);
        }
        EXPECT_EQ (gain, std::vector<float> (1200, 0.0f));
    }
}

TEST (CorrectionCurves, PhrasesSplitAtGapsOf200ms)
{
    // Two edited notes; the gap runs from the first one's end to the second one's consonant.
    struct Case { double end, nextStart, leadIn; size_t phrases; };
    std::vector<Case> cases {
        { 1.0, 1.199, 0.0, 1 },
        { 1.0, 1.2, 0.0, 2 },
        { 1.0, 1.25, 0.05, 2 },
        { 1.0, 1.25, 0.051, 1 },
    };
    for (int k : { 4, 16, 36, 61, 400 })
    {
        cases.push_back ({ k * hop, (k + 79) * hop, 0.0, 1 });
        cases.push_back ({ k * hop, (k + 80) * hop, 0.0, 2 });
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.end << " → " << c.nextStart << " lead-in " << c.leadIn);
        const std::vector<Note> notes { noteFromTo (c.end - 0.5, c.end), noteFromTo (c.nextStart, c.nextStart + 0.5, c.leadIn) };
        const auto edit = withEdits ({ editFor (notes[0].id, [] (auto& e) { e.gainDb = 3.0f; }),
                                       editFor (notes[1].id, [] (auto& e) { e.gainDb = 3.0f; }) });
        const auto phrases = offlinetuner::editedPhrases (notes, edit, rate, (juce::int64) (10 * rate));
        ASSERT_EQ (phrases.size(), c.phrases);
        EXPECT_NEAR ((double) phrases.front().start, std::max (0.0, (c.end - 0.5 - 0.06) * rate), 1.0);
        EXPECT_NEAR ((double) phrases.back().end, (c.nextStart + 0.5 + 0.08) * rate, 1.0);
        if (c.phrases == 2)
        {
            EXPECT_NEAR ((double) phrases[0].end, (c.end + 0.08) * rate, 1.0);
            EXPECT_NEAR ((double) phrases[1].start, (c.nextStart - c.leadIn - 0.06) * rate, 1.0);
        }
    }
}

TEST (CorrectionCurves, OnlyGroupsWithAnEditBecomePhrases)
{
    // A and B sung together, C on its own; a take of 10 s.
    const std::vector<Note> notes { noteFromTo (0.03, 0.5), noteFromTo (0.6, 1.0), noteFromTo (9.5, 9.99) };
    const auto total = (juce::int64) (10 * rate);
    EXPECT_TRUE (offlinetuner::editedPhrases (notes, TakeEdit {}, rate, total).empty());

    const auto gainOn = [] (int id) { return editFor (id, [] (auto& e) { e.gainDb = 3.0f; }); };
    // B alone edited: its whole group (from A's start, clamped to 0) is one phrase.
    auto phrases = offlinetuner::editedPhrases (notes, withEdits ({ gainOn (600) }), rate, total);
    ASSERT_EQ (phrases.size(), 1u);
    EXPECT_EQ (phrases[0].start, 0);
    EXPECT_NEAR ((double) phrases[0].end, 1.08 * rate, 1.0);
    // C alone: its phrase stops at the end of the take.
    phrases = offlinetuner::editedPhrases (notes, withEdits ({ gainOn (9500) }), rate, total);
    ASSERT_EQ (phrases.size(), 1u);
    EXPECT_NEAR ((double) phrases[0].start, 9.44 * rate, 1.0);
    EXPECT_EQ (phrases[0].end, total);
    // An edit of a note that is not in the list makes no phrase.
    EXPECT_TRUE (offlinetuner::editedPhrases (notes, withEdits ({ gainOn (777) }), rate, total).empty());
}

TEST (CorrectionCurves, ChangedSpanCoversTheChangedPhraseInBothEdits)
{
    // Notes A, B and C far apart over 10 s; A and C keep the same edit throughout.
    // B is sung 30 cents sharp, so that a centre correction moves it.
    const auto analysis = framesWith (4000, 0, 3999, [] (int k) { return k >= 1600 && k < 1800 ? 60.3 : 60.0; });
    pitchanalysis::Result r = analysis;
    r.notes = { noteFromTo (0.5, 1.0), noteFromTo (4.0, 4.5), noteFromTo (8.0, 8.5) };
    r.notes[1].centerMidi = 60.3f;
    for (int k = 0; k < 4000; ++k)
    {
        const double t = k * hop;
        const bool inNote = (t >= 0.5 && t < 1.0) || (t >= 4.0 && t < 4.5) || (t >= 8.0 && t < 8.5);
        if (! inNote)
            r.frames[(size_t) k] = {};
    }
    const auto total = (juce::int64) (10 * rate);
    const notemodel::Grid grid { cMajor, 0.0f };
    const auto around = [] (int id) { return editFor (id, [] (auto& e) { e.gainDb = 2.0f; }); };
    const auto bWith = [] (const std::function<void (TakeEdit::NoteEdit&)>& set) { return editFor (4000, set); };

    struct Case { const char* what; std::vector<TakeEdit::NoteEdit> oldB, newB; };
    const Case cases[] {
        { "a different shift", { bWith ([] (auto& e) { e.pitchShiftCents = 100.0f; }) }, { bWith ([] (auto& e) { e.pitchShiftCents = 200.0f; }) } },
        { "an edit added", {}, { bWith ([] (auto& e) { e.pitchShiftCents = 100.0f; }) } },
        { "an edit removed", { bWith ([] (auto& e) { e.centerCorrection = 100.0f; }) }, {} },
        { "gain for formant", { bWith ([] (auto& e) { e.gainDb = 3.0f; }) }, { bWith ([] (auto& e) { e.formantCents = 50.0f; }) } },
    };
    const double bStart = (4.0 - 0.06) * rate, bEnd = (4.5 + 0.08) * rate;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TakeEdit before = withEdits ({ around (500), around (8000) }), after = before;
        for (const auto& e : c.oldB)
            before.setNoteEdit (e);
        for (const auto& e : c.newB)
            after.setNoteEdit (e);
        for (const auto& [from, to] : { std::pair { &before, &after }, std::pair { &after, &before } })
        {
            const auto span = offlinetuner::changedSpan (total, rate, r, *from, *to, grid);
            EXPECT_LE ((double) span.getStart(), bStart + 1.0);
            EXPECT_GE ((double) span.getEnd(), bEnd - 1.0);
            // It stays clear of the untouched phrases of A and C.
            EXPECT_GT ((double) span.getStart(), (1.0 + 0.08) * rate);
            EXPECT_LT ((double) span.getEnd(), (8.0 - 0.06) * rate);
        }
    }
}

TEST (CorrectionCurves, ChangedSpanIsEmptyWhenNothingDiffers)
{
    const auto analysis = steady (4000, 200, 599, 60.3);
    pitchanalysis::Result r = analysis;
    r.notes = { noteOn (200, 599, 60.3f) };
    const auto total = (juce::int64) (10 * rate);
    const auto edit = withEdits ({ editFor (r.notes[0].id, [] (auto& e) { e.centerCorrection = 80.0f; e.vibratoScale = 0.5f; e.gainDb = 2.0f; }) });
    const notemodel::Grid grid { cMajor, 0.0f };
    const juce::Range<juce::int64> nothing;

    EXPECT_EQ (offlinetuner::changedSpan (total, rate, r, edit, TakeEdit (edit), grid), nothing);
    EXPECT_EQ (offlinetuner::changedSpan (total, rate, r, TakeEdit {}, TakeEdit {}, grid), nothing);
    // No samples or no frames: nothing to render.
    EXPECT_EQ (offlinetuner::changedSpan (0, rate, r, TakeEdit {}, edit, grid), nothing);
    EXPECT_EQ (offlinetuner::changedSpan (total, rate, pitchanalysis::Result {}, TakeEdit {}, edit, grid), nothing);
    // The same change seen from both sides, inside the take.
    const auto span = offlinetuner::changedSpan (total, rate, r, TakeEdit {}, edit, grid);
    EXPECT_EQ (span, offlinetuner::changedSpan (total, rate, r, edit, TakeEdit {}, grid));
    EXPECT_FALSE (span.isEmpty());
    EXPECT_GE (span.getStart(), 0);
    EXPECT_LE (span.getEnd(), total);
}
