/*
 * Feeds made-up singing to a SingScore in 10 ms chunks and checks what it builds from them: chunks
 * gather into notes, notes into phrases, and a closed phrase leaves an event with a score, grade
 * and streak. Silence drives the closing, so tests that expect a phrase event must pause long
 * enough after the last note. The static helpers for grades, points and target notes are checked
 * directly, without any chunks.
 */
#include <gtest/gtest.h>
#include "dsp/SingScore.h"

#include <cmath>

using vocaldsp::SingScore;

namespace
{
constexpr float chunk = 0.01f;
// Bit n stands for the note n semitones above C, so bits 0, 2, 4, 5, 7, 9 and 11 are set.
constexpr int cMajor = 0xAB5;   // C D E F G A B

// Sings a steady note for the given time, one entry per 10 ms chunk.
void sing (SingScore& s, float note, float seconds, float level = -20.0f)
{
    // The float quotient can land just below a whole number; rounding keeps a plain cast from
    // losing a chunk.
    for (int i = 0; i < (int) std::lround (seconds / chunk); ++i)
        s.addBlock (note, note, level, chunk, true);
}

void pause (SingScore& s, float seconds)
{
    for (int i = 0; i < (int) std::lround (seconds / chunk); ++i)
        s.addBlock (0.0f, 0.0f, -80.0f, chunk, true);
}
} // namespace

TEST (SingScore, GradeThresholds)
{
    struct Case { float score; int grade; };
    // Lower bounds are inclusive: 90 earns grade 3, 89.9 only 2.
    for (auto c : { Case { 100.0f, 3 }, Case { 90.0f, 3 }, Case { 89.9f, 2 }, Case { 75.0f, 2 }, Case { 74.9f, 1 },
                    Case { 55.0f, 1 }, Case { 54.9f, 0 }, Case { 0.0f, 0 } })
        EXPECT_EQ (SingScore::gradeFor (c.score), c.grade) << c.score;
}

TEST (SingScore, StrictnessTablesGivePoints)
{
    struct Case { int strictness; float cents; float pitch; float steady; };
    // Points fall in a straight line between two bounds. At strictness 1 the pitch goes from 100
    // at 10 cents to 0 at 60, so 35 cents gives 50.
    for (auto c : { Case { 0, 20.0f, 100.0f, 92.3077f }, Case { 0, 55.0f, 50.0f, 38.4615f }, Case { 0, 90.0f, 0.0f, 0.0f },
                    Case { 1, 10.0f, 100.0f, 96.1538f }, Case { 1, 35.0f, 50.0f, 48.0769f }, Case { 1, 60.0f, 0.0f, 0.0f },
                    Case { 2, 5.0f, 100.0f, 100.0f }, Case { 2, 22.5f, 50.0f, 50.0f }, Case { 2, 41.0f, 0.0f, 0.0f } })
    {
        EXPECT_NEAR (SingScore::points (c.cents, SingScore::pitchPoints[c.strictness]), c.pitch, 1e-3f);
        EXPECT_NEAR (SingScore::points (c.cents, SingScore::steadyPoints[c.strictness]), c.steady, 1e-3f);
    }
}

TEST (SingScore, PhraseScoresByStrictness)
{
    // Phrases of steady notes off their targets; steady notes get full steadiness.
    struct Case { int strictness; float offCents; float score; int grade; };
    // The expected score equals the pitch points alone: 35 cents at strictness 0 gives (90 - 35) /
    // 70 = 78.57, and full steadiness does not lift it.
    for (auto c : { Case { 1, 10.0f, 100.0f, 3 }, Case { 1, 35.0f, 50.0f, 0 }, Case { 0, 35.0f, 78.5714f, 2 },
                    Case { 2, 10.0f, 85.7143f, 2 } })
    {
        SingScore s;
        s.strictness = c.strictness;
        s.noteMask = cMajor;
        // One note is sharp and the other flat, so signed errors would cancel out; the score has
        // to use distances.
        sing (s, 64.0f + c.offCents / 100.0f, 0.5f);
        // Long enough to close the note, too short to close the phrase, so both notes share one
        // event.
        pause (s, 0.1f);
        sing (s, 67.0f - c.offCents / 100.0f, 0.5f);
        pause (s, 0.4f);
        ASSERT_EQ (s.notes.size(), 2u);
        ASSERT_EQ (s.events.size(), 1u) << c.strictness << " " << c.offCents;
        EXPECT_EQ (s.events[0].kind, 0);
        EXPECT_NEAR (s.events[0].score, c.score, 0.01f);
        EXPECT_EQ (s.events[0].grade, c.grade);
        EXPECT_EQ (s.gradeCounts[c.grade], 1);
        ASSERT_EQ (s.phraseLevels.size(), 1u);
        // The pauses at -80 dB must not pull the phrase level down.
        EXPECT_NEAR (s.phraseLevels[0], -20.0f, 1e-4f);
    }
}

TEST (SingScore, MaskTargetsTheNearestKeyNote)
{
    // 61.4 (between C sharp and D) in C major aims at D: 60 cents off, zero points.
    EXPECT_EQ (SingScore::targetNote (61.4f, cMajor), 62);
    // A mask of -1 has every bit set, so this is plain rounding to the nearest semitone, with
    // halves going up.
    EXPECT_EQ (SingScore::targetNote (61.4f, -1), 61);
    EXPECT_EQ (SingScore::targetNote (61.5f, -1), 62);
    EXPECT_EQ (SingScore::targetNote (61.0f, cMajor), 60);   // a tie goes to the lower note
}

TEST (SingScore, NoteAndPhraseClosing)
{
    SingScore s;
    sing (s, 60.0f, 0.6f);
    pause (s, 0.3f);
    EXPECT_EQ (s.notes.size(), 1u);   // the note closed after 0.04 s
    EXPECT_TRUE (s.events.empty());   // the phrase did not
    pause (s, 0.06f);
    EXPECT_EQ (s.events.size(), 1u);  // 0.35 s closes the phrase

    // A jump of more than 0.7 semitone starts a new note without a pause.
    sing (s, 62.0f, 0.3f);
    sing (s, 62.8f, 0.3f);
    pause (s, 0.05f);
    ASSERT_EQ (s.notes.size(), 3u);
    EXPECT_NEAR (s.notes[1].pitch, 62.0f, 1e-5f);
    EXPECT_NEAR (s.notes[2].pitch, 62.8f, 1e-5f);
    EXPECT_NEAR (s.notes[1].duration, 0.3f, 1e-4f);

    // A note shorter than 0.12 s leaves no trace; a phrase shorter than 0.5 s neither.
    pause (s, 0.4f);
    // Counted after the pause, so the event of the phrase just closed is already included.
    const auto events = s.events.size();
    sing (s, 65.0f, 0.1f);
    pause (s, 0.4f);
    EXPECT_EQ (s.notes.size(), 3u);
    sing (s, 65.0f, 0.3f);
    pause (s, 0.4f);
    EXPECT_EQ (s.notes.size(), 4u);
    EXPECT_EQ (s.events.size(), events);
    // The short phrase gives no event but still uses up its note: the next phrase starts at index
    // 4.
    EXPECT_EQ (s.phraseStart, 4u);
}

TEST (SingScore, LongNoteEventOnlyWhenInTune)
{
    struct Case { float offCents; bool shouted; };
    for (auto c : { Case { 0.0f, true }, Case { 40.0f, false } })
    {
        SingScore s;
        s.noteMask = cMajor;
        for (int i = 0; i < 5; ++i)
        {
            sing (s, 60.0f + (float) (i % 3), 0.3f);
            pause (s, 0.05f);
        }
        ASSERT_EQ (s.notes.size(), 5u);
        s.events.clear();
        // No pause follows, so the event must come while the note is still held.
        sing (s, 64.0f + c.offCents / 100.0f, 2.0f);
        EXPECT_EQ (s.events.size(), c.shouted ? 1u : 0u);
        if (c.shouted)
        {
            EXPECT_EQ (s.events[0].kind, 1);
            EXPECT_NEAR (s.events[0].pitch, 64.0f, 1e-4f);
            // The tolerance is just over one chunk, the finest step in which time advances here.
            EXPECT_NEAR (s.events[0].time - s.noteStart, 1.5f, 0.011f);
        }
    }
}

TEST (SingScore, EventListKeepsTheNewest64)
{
    SingScore s;
    for (int i = 0; i < 65; ++i)
    {
        SingScore::Event e;
        e.time = (float) i;
        s.pushEvent (e);
    }
    ASSERT_EQ (s.events.size(), 64u);
    EXPECT_EQ (s.events.front().time, 1.0f);
    EXPECT_EQ (s.events.back().time, 64.0f);
}

TEST (SingScore, StreaksCountGoodPhrases)
{
    SingScore s;
    s.noteMask = cMajor;
    // 64.5 lies midway between E and F, both in the key, so it is 50 cents off whichever is the
    // target.
    const float offs[] = { 0.0f, 0.0f, 0.5f, 0.0f };   // the third phrase is 50 cents off
    for (float off : offs)
    {
        sing (s, 64.0f + off, 0.6f);
        pause (s, 0.4f);
    }
    ASSERT_EQ (s.events.size(), 4u);
    // An event keeps the streak as it stood when its phrase closed: 2 after the second, 0 after
    // the third.
    EXPECT_EQ (s.events[1].streak, 2);
    EXPECT_EQ (s.events[2].streak, 0);
    EXPECT_EQ (s.streak, 1);
    EXPECT_EQ (s.bestStreak, 2);
}
