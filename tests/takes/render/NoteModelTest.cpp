// The editable notes of a take: splits and joins kept in the edit, how far a note lies
// off the key, and "Fix off-pitch notes".
#include "takes/render/NoteModel.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
using pitchanalysis::Frame;
using pitchanalysis::Note;
constexpr double hop = pitchanalysis::frameSeconds;

float hzOf (double midi) { return (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0)); }

void sing (std::vector<Frame>& frames, int first, int last, double midi)
{
    for (int k = first; k <= last; ++k)
        frames[(size_t) k] = { hzOf (midi), 0.9f, -20.0f };
}

// 2.5 s of frames with three sung notes:
//   A 0.25 … 1.0 s at 60, B 1.0 … 1.5 s at 62 (right after A), a gap,
//   C 1.6 … 2.1 s at 64 whose last 0.1 s (frames 800 … 839) is unvoiced.
pitchanalysis::Result threeNotes()
{
    pitchanalysis::Result r;
    r.sampleRate = 48000.0;
    r.frames.assign (1000, Frame {});
    sing (r.frames, 100, 399, 60.0);
    sing (r.frames, 400, 599, 62.0);
    sing (r.frames, 640, 799, 64.0);
    const auto a = pitchanalysis::describeNote (r.frames, 100, 399, 0.0);
    const auto b = pitchanalysis::describeNote (r.frames, 400, 599, a.end);
    auto c = pitchanalysis::describeNote (r.frames, 640, 799, b.end);
    c.end = 840 * hop;
    r.notes = { a, b, c };
    return r;
}

std::vector<int> idsOf (const std::vector<Note>& notes)
{
    std::vector<int> ids;
    for (const auto& n : notes)
        ids.push_back (n.id);
    return ids;
}

const TakeEdit::NoteEdit* editOf (const TakeEdit& e, int id)
{
    for (const auto& n : e.noteEdits)
        if (n.id == id)
            return &n;
    return nullptr;
}

Note noteAt (float centre, int id = 1000)
{
    Note n;
    n.id = id;
    n.start = id / 1000.0;
    n.end = n.start + 0.5;
    n.centerMidi = centre;
    return n;
}

constexpr std::uint16_t cMajor = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11);
} // namespace

TEST (NoteModel, SplitLandsOnTheFrameGridAndNotNearAnEdge)
{
    const auto analysis = threeNotes();
    struct Case { double at; bool splits; double stored; };
    const Case cases[] {
        { 1.2011, true, 1.2 },       // frame 480.44 → 480
        { 1.2013, true, 1.2025 },    // frame 480.52 → 481
        { 1.0065, true, 1.0075 },    // 6.5 ms after B's start
        { 1.0055, false, 0.0 },      // 5.5 ms after B's start
        { 1.4935, true, 1.4925 },    // 6.5 ms before B's end
        { 1.4945, false, 0.0 },      // 5.5 ms before B's end
        { 1.55, false, 0.0 },        // between notes
        { 0.1, false, 0.0 },         // before the first note
        { 3.0, false, 0.0 },         // after the frames
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at);
        TakeEdit edit;
        notemodel::splitNoteAt (edit, analysis, c.at);
        if (! c.splits)
        {
            EXPECT_TRUE (edit == TakeEdit {});
            continue;
        }
        ASSERT_EQ (edit.noteSplits.size(), 1u);
        EXPECT_NEAR (edit.noteSplits[0], c.stored, 1e-12);
        const auto notes = notemodel::notesFor (analysis, edit);
        ASSERT_EQ (notes.size(), 4u);
        EXPECT_EQ (notes[1].id, 1000);
        EXPECT_NEAR (notes[1].end, c.stored, 1e-12);
        EXPECT_NEAR (notes[2].start, c.stored, 1e-12);
        EXPECT_EQ (notes[2].id, (int) std::lround (notes[2].start * 1000.0));
    }
}

TEST (NoteModel, SplitHalvesKeepTheirOwnEdits)
{
    const auto analysis = threeNotes();
    TakeEdit edit;
    TakeEdit::NoteEdit shifted;
    shifted.id = 1000;
    shifted.pitchShiftCents = 50.0f;
    edit.setNoteEdit (shifted);
    edit.setNoteTime ({ 1000, 20.0f, 1.0f });

    notemodel::splitNoteAt (edit, analysis, 1.2011);
    const auto notes = notemodel::notesFor (analysis, edit);
    EXPECT_EQ (idsOf (notes), (std::vector<int> { 250, 1000, 1200, 1600 }));
    // The first half keeps the note's id and its edits; the second half has none.
    ASSERT_NE (editOf (edit, 1000), nullptr);
    EXPECT_EQ (editOf (edit, 1000)->pitchShiftCents, 50.0f);
    EXPECT_EQ (editOf (edit, 1200), nullptr);
    ASSERT_EQ (edit.noteTimes.size(), 1u);
    EXPECT_EQ (edit.noteTimes[0].id, 1000);
    // Each half is described from its own frames.
    EXPECT_NEAR (notes[1].centerMidi, 62.0, 0.01);
    EXPECT_NEAR (notes[2].centerMidi, 62.0, 0.01);
    EXPECT_NEAR (notes[2].end, 1.5, 1e-12);
}

TEST (NoteModel, AHalfWithoutVoicedFramesIsDropped)
{
    const auto analysis = threeNotes();
    TakeEdit edit;
    notemodel::splitNoteAt (edit, analysis, 2.0);   // C's unvoiced tail becomes a note of its own
    ASSERT_EQ (edit.noteSplits.size(), 1u);
    const auto notes = notemodel::notesFor (analysis, edit);
    EXPECT_EQ (idsOf (notes), (std::vector<int> { 250, 1000, 1600 }));
    EXPECT_NEAR (notes[2].end, 2.0, 1e-12);
}

TEST (NoteModel, SplitAndJoinUndoEachOther)
{
    const auto analysis = threeNotes();

    // A join, then a split at the joint: the join is taken back, no split is stored.
    TakeEdit joined;
    notemodel::mergeWithPrevious (joined, analysis, 1000);
    ASSERT_EQ (joined.noteMerges, (std::vector<double> { 1.0 }));
    const auto joinedNotes = notemodel::notesFor (analysis, joined);
    ASSERT_EQ (idsOf (joinedNotes), (std::vector<int> { 250, 1600 }));
    EXPECT_NEAR (joinedNotes[0].end, 1.5, 1e-12);
    notemodel::splitNoteAt (joined, analysis, 1.004);
    EXPECT_TRUE (joined == TakeEdit {});
    EXPECT_EQ (idsOf (notemodel::notesFor (analysis, joined)), (std::vector<int> { 250, 1000, 1600 }));

    // A split, then a join of its second half: the split is taken back, no join is stored.
    TakeEdit split;
    notemodel::splitNoteAt (split, analysis, 1.2011);
    ASSERT_EQ (split.noteSplits.size(), 1u);
    notemodel::mergeWithPrevious (split, analysis, 1200);
    EXPECT_TRUE (split == TakeEdit {});

    // The first note has nothing before it; an id that is not a note changes nothing.
    for (int id : { 250, 1234 })
    {
        TakeEdit edit;
        notemodel::mergeWithPrevious (edit, analysis, id);
        EXPECT_TRUE (edit == TakeEdit {}) << id;
    }
}

TEST (NoteModel, AJoinedNoteLosesItsEditsAndNoteTime)
{
    const auto analysis = threeNotes();
    TakeEdit edit;
    for (int id : { 250, 1000 })
    {
        TakeEdit::NoteEdit e;
        e.id = id;
        e.gainDb = 2.0f;
        edit.setNoteEdit (e);
        edit.setNoteTime ({ id, 10.0f, 1.0f });
    }
    notemodel::mergeWithPrevious (edit, analysis, 1000);
    ASSERT_EQ (edit.noteTimes.size(), 1u);
    EXPECT_EQ (edit.noteTimes[0].id, 250);
    ASSERT_EQ (edit.noteEdits.size(), 1u);
    EXPECT_EQ (edit.noteEdits[0].id, 250);

    // Without notes nothing is kept.
    notemodel::dropOrphanEdits (edit, {});
    EXPECT_TRUE (edit.noteEdits.empty());
    EXPECT_TRUE (edit.noteTimes.empty());
}

TEST (NoteModel, OffGridCents)
{
    struct Case { float centre; std::uint16_t mask; float offset; float shift, correction; bool edited; float cents; };
    const Case cases[] {
        { 60.3f, cMajor, 0.0f, 0.0f, 0.0f, false, 30.0f },
        { 60.3f, cMajor, 0.0f, 0.0f, 100.0f, true, 0.0f },
        { 60.3f, cMajor, 0.0f, 100.0f, 0.0f, true, -70.0f },   // 61.3 lies nearest to D
        { 60.3f, cMajor, 0.0f, 0.0f, 50.0f, true, 15.0f },
        { 61.3f, 0, 0.0f, 0.0f, 0.0f, false, 30.0f },           // chromatic: C sharp
        { 60.3f, 4095, 0.2f, 0.0f, 0.0f, false, 10.0f },        // the grid moved by the tuning offset
    };
    for (const auto& c : cases)
    {
        TakeEdit::NoteEdit e;
        e.pitchShiftCents = c.shift;
        e.centerCorrection = c.correction;
        EXPECT_NEAR (notemodel::offGridCents (noteAt (c.centre), c.edited ? &e : nullptr, { c.mask, c.offset }), c.cents, 1e-3)
            << c.centre << " shift " << c.shift << " correction " << c.correction;
    }
}

TEST (NoteModel, FixPitchPullsNotesOntoTheKey)
{
    // 61.2 lies 0.2 from C sharp (outside C major): meant so, left as sung. 61.4 is pulled.
    const std::vector<Note> notes { noteAt (61.2f, 1000), noteAt (61.4f, 2000), noteAt (64.3f, 3000) };
    {
        TakeEdit edit;
        const auto left = notemodel::fixPitch (edit, notes, { cMajor, 0.0f }, notemodel::FixLevel::Studio, {});
        EXPECT_EQ (left, (std::vector<int> { 1000 }));
        EXPECT_EQ (editOf (edit, 1000), nullptr);
        ASSERT_NE (editOf (edit, 2000), nullptr);
        EXPECT_EQ (editOf (edit, 2000)->centerCorrection, 100.0f);
        EXPECT_EQ (editOf (edit, 2000)->driftCorrection, 60.0f);
        EXPECT_NE (editOf (edit, 3000), nullptr);
    }
    // A chromatic grid, however it is written, never leaves a note as sung.
    for (std::uint16_t mask : { (std::uint16_t) 0, (std::uint16_t) 4095, (std::uint16_t) 0xF000 })
    {
        TakeEdit edit;
        EXPECT_TRUE (notemodel::fixPitch (edit, notes, { mask, 0.0f }, notemodel::FixLevel::Medium, {}).empty()) << mask;
        EXPECT_EQ (edit.noteEdits.size(), 3u) << mask;
    }
}

TEST (NoteModel, FixPitchLevelsChosenNotesAndOtherFields)
{
    const std::vector<Note> notes { noteAt (60.2f, 1000), noteAt (62.1f, 2000) };
    struct Case { notemodel::FixLevel level; float centre, drift; };
    const Case cases[] {
        { notemodel::FixLevel::Gentle, 50.0f, 15.0f },
        { notemodel::FixLevel::Medium, 80.0f, 30.0f },
        { notemodel::FixLevel::Studio, 100.0f, 60.0f },
        { (notemodel::FixLevel) 7, 80.0f, 30.0f },
    };
    for (const auto& c : cases)
    {
        TakeEdit edit;
        TakeEdit::NoteEdit existing;
        existing.id = 2000;
        existing.formantCents = 30.0f;
        existing.centerCorrection = 10.0f;
        edit.setNoteEdit (existing);
        // Only the chosen note changes; its other fields stay.
        EXPECT_TRUE (notemodel::fixPitch (edit, notes, { cMajor, 0.0f }, c.level, { 2000 }).empty());
        EXPECT_EQ (editOf (edit, 1000), nullptr);
        ASSERT_NE (editOf (edit, 2000), nullptr);
        EXPECT_EQ (editOf (edit, 2000)->centerCorrection, c.centre);
        EXPECT_EQ (editOf (edit, 2000)->driftCorrection, c.drift);
        EXPECT_EQ (editOf (edit, 2000)->formantCents, 30.0f);
    }
}
