#include <gtest/gtest.h>
#include "dsp/SingScore.h"
#include <juce_core/juce_core.h>
#include <cmath>

using vocaldsp::SingScore;

namespace
{
constexpr int cMajor = 0xAB5;

// One closed note, steady and in the sung key unless changed.
SingScore::Note note (float pitch, float duration, int mask = -1)
{
    SingScore::Note n;
    n.pitch = n.correctedPitch = pitch;
    n.duration = duration;
    n.noteMask = mask;
    return n;
}

// A scorer holding the given notes (one after the other from song time 0).
SingScore scorerWith (std::vector<SingScore::Note> notes)
{
    SingScore s;
    float t = 0.0f;
    for (auto& n : notes)
    {
        n.start = t;
        t += n.duration;
    }
    s.notes = std::move (notes);
    return s;
}

// A scorer whose melody window runs over [0, seconds] with the given reference notes.
SingScore melodyScorer (double seconds, std::vector<SingScore::RefNote> reference)
{
    SingScore s;
    s.songFirst = 0.0;
    s.songLast = seconds;
    s.referenceNotes = std::move (reference);
    return s;
}

// A note sung at a song position.
SingScore::Note sungAt (float songTime, float duration, float songPitch)
{
    auto n = note (songPitch, duration);
    n.songTime = songTime;
    n.songPitch = songPitch;
    return n;
}
}

TEST (ScoreEvaluation, WorkedNoteUnderEachStrictness)
{
    // One second at 20 cents sharp with 10 cents of wobble; the corrected voice is exact.
    struct Case
    {
        int strictness;
        float pitch, stability, total;
        int grade;
    };
    for (auto c : { Case { 0, 100.0f, 100.0f, 96.25f, 4 },
                    Case { 1, 80.0f, 76.923f, 82.234f, 2 },
                    Case { 2, 57.143f, 48.980f, 65.864f, 1 } })
    {
        auto n = note (60.2f, 1.0f);
        n.correctedPitch = 60.0f;
        n.pitchSpread = 10.0f;
        auto s = scorerWith ({ n });
        s.strictness = c.strictness;
        s.voicedTime = 1.0f;
        const auto r = s.evaluate (false);
        EXPECT_NEAR (r.pitch, c.pitch, 0.01f) << c.strictness;
        EXPECT_NEAR (r.stability, c.stability, 0.01f) << c.strictness;
        EXPECT_NEAR (r.expression, 77.5f, 1e-4f);   // one long note, no phrases: 70 + 7.5
        EXPECT_EQ (r.coverage, 100.0f);              // under 10 s of music
        EXPECT_NEAR (r.total, c.total, 0.01f) << c.strictness;
        EXPECT_EQ (r.grade, c.grade) << c.strictness;
        EXPECT_NEAR (r.tunedTotal, 96.25f, 0.01f);
        EXPECT_NEAR (r.meanOffsetCents, 20.0f, 0.01f);
        EXPECT_EQ (r.inTuneShare, 1.0f);
        EXPECT_NEAR (r.highestNote, 60.2f, 1e-4f);
        EXPECT_FALSE (r.valid);
    }
}

TEST (ScoreEvaluation, NearestNoteTiesAndMasks)
{
    struct Case
    {
        float pitch;
        int mask;
        float offsetCents, offKeyShare;
    };
    for (auto c : { Case { 60.5f, -1, -50.0f, 1.0f },        // no key: rounds half up to 61
                    Case { 60.5f, 0x1000, 50.0f, 1.0f },     // a mask without note bits allows all: the lower
                    Case { 64.5f, cMajor, 50.0f, 1.0f },     // E and F tie: E
                    Case { 61.3f, cMajor, 0.0f, 1.0f },      // C# is out of C major: 70 cents off D (no offset)
                    Case { 59.9f, cMajor, -10.0f, 0.0f } })
    {
        auto s = scorerWith ({ note (c.pitch, 0.5f, c.mask) });
        const auto r = s.evaluate (false);
        EXPECT_NEAR (r.meanOffsetCents, c.offsetCents, 0.01f) << c.pitch << " " << c.mask;
        EXPECT_EQ (r.offKeyShare, c.offKeyShare) << c.pitch << " " << c.mask;
    }

    // The tuning offset is taken off before judging.
    auto tuned = scorerWith ({ note (60.3f, 0.5f, cMajor) });
    tuned.notes[0].tuningCents = 30.0f;
    EXPECT_NEAR (tuned.evaluate (false).pitch, 100.0f, 0.01f);
}

TEST (ScoreEvaluation, EmptyListKeepsStartingValuesButCopiesCounters)
{
    SingScore s;
    s.gradeCounts[0] = 1;
    s.gradeCounts[3] = 2;
    s.bestStreak = 2;
    s.voicedTime = 3.0f;
    s.musicTime = 40.0f;
    s.noteMask = cMajor;
    s.referenceNotes = { { 0.0f, 30.0f, 60.0f } };
    s.songFirst = 0.0;
    s.songLast = 30.0;
    const auto r = s.evaluate (true);
    EXPECT_FALSE (r.valid);
    EXPECT_TRUE (r.hasKey);
    EXPECT_EQ (r.total, 0.0f);
    EXPECT_EQ (r.grade, 0);
    EXPECT_STREQ (SingScore::gradeName (r.grade), "C");
    EXPECT_EQ (r.timing, -1.0f);
    EXPECT_EQ (r.melody, -1.0f);
    EXPECT_EQ (r.phrases, 3);
    EXPECT_EQ (r.phraseCounts[3], 2);
    EXPECT_EQ (r.bestCombo, 2);
    EXPECT_EQ (r.voicedSeconds, 3.0f);
    EXPECT_EQ (r.musicSeconds, 40.0f);
}

TEST (ScoreEvaluation, TimingNeedsTwelveTimedNotes)
{
    for (int timed : { 11, 12 })
    {
        std::vector<SingScore::Note> notes;
        for (int i = 0; i < timed; ++i)
        {
            notes.push_back (note (60.0f, 0.2f));
            notes.back().beatPhase = i % 2 == 0 ? 0.95f : 0.05f;   // around the beat, across the wrap
        }
        auto s = scorerWith (notes);
        s.beatPeriod = 0.5;
        const auto r = s.evaluate (false);
        EXPECT_EQ (r.timedNotes, timed);
        // Every note at the pitch: pitch 100, stability = pitch, expression 77.5, coverage 100.
        const float base = 0.4f * 100 + 0.2f * 100 + 0.15f * 77.5f + 0.15f * 100;
        if (timed < 12)
        {
            EXPECT_EQ (r.timing, -1.0f);
            EXPECT_EQ (r.tempo, 0.0f);
            EXPECT_NEAR (r.total, base / 0.9f, 0.01f);
        }
        else
        {
            EXPECT_NEAR (r.timing, 100.0f, 0.01f);   // 0.05 of a step off the mean: full points
            EXPECT_NEAR (r.tempo, 120.0f, 1e-3f);
            EXPECT_NEAR (r.total, (base + 0.1f * r.timing) / 1.0f, 0.01f);
        }
    }

    // Scattered onsets earn fewer points than steady ones.
    std::vector<SingScore::Note> scattered;
    for (int i = 0; i < 16; ++i)
    {
        scattered.push_back (note (60.0f, 0.2f));
        scattered.back().beatPhase = i % 2 == 0 ? 0.0f : 0.25f;
    }
    auto s = scorerWith (scattered);
    s.beatPeriod = 0.5;
    const auto timing = s.evaluate (false).timing;
    EXPECT_GT (timing, 0.0f);
    EXPECT_LT (timing, 100.0f);
}

TEST (ScoreEvaluation, CoverageAndExpression)
{
    struct CoverageCase
    {
        float voiced, music, coverage;
    };
    for (auto c : { CoverageCase { 0.0f, 9.9f, 100.0f }, CoverageCase { 3.5f, 20.0f, 50.0f }, CoverageCase { 20.0f, 20.0f, 100.0f } })
    {
        auto s = scorerWith ({ note (60.0f, 0.2f) });
        s.voicedTime = c.voiced;
        s.musicTime = c.music;
        EXPECT_NEAR (s.evaluate (false).coverage, c.coverage, 1e-3f) << c.music;
    }

    struct ExpressionCase
    {
        std::vector<float> levels;
        int vibratoOfTwoLongNotes;
        float expression;
    };
    for (const auto& c : { ExpressionCase { { -20.0f, -10.0f }, -1, 77.5f },
                           ExpressionCase { { -20.0f, -20.0f, -20.0f }, -1, 70.0f },
                           ExpressionCase { { -20.0f, -15.0f, -10.0f }, -1, 85.0f },
                           ExpressionCase { { -20.0f, -10.0f }, 0, 62.5f },
                           ExpressionCase { { -20.0f, -10.0f }, 1, 92.5f },
                           ExpressionCase { { -20.0f, -15.0f, -10.0f }, 2, 100.0f } })
    {
        std::vector<SingScore::Note> notes { note (60.0f, 0.2f) };
        if (c.vibratoOfTwoLongNotes >= 0)
        {
            notes = { note (60.0f, 0.8f), note (62.0f, 0.8f) };
            for (int i = 0; i < c.vibratoOfTwoLongNotes; ++i)
                notes[(size_t) i].vibrato = true;
        }
        auto s = scorerWith (notes);
        s.phraseLevels = c.levels;
        EXPECT_NEAR (s.evaluate (false).expression, c.expression, 1e-3f) << c.levels.size() << " " << c.vibratoOfTwoLongNotes;
    }
}

TEST (ScoreEvaluation, GradeThresholds)
{
    struct Case
    {
        float total;
        int grade;
    };
    for (auto c : { Case { 96.99f, 4 }, Case { 97.0f, 5 }, Case { 93.0f, 4 }, Case { 92.99f, 3 }, Case { 88.0f, 3 },
                    Case { 78.0f, 2 }, Case { 77.99f, 1 }, Case { 65.0f, 1 }, Case { 64.99f, 0 }, Case { 0.0f, 0 } })
        EXPECT_EQ (SingScore::gradeForTotal (c.total), c.grade) << c.total;
    const char* names[] = { "C", "B", "A", "S", "SS", "SSS" };
    for (int g = 0; g < 6; ++g)
        EXPECT_STREQ (SingScore::gradeName (g), names[g]);
}

TEST (ScoreEvaluation, FinalPassJudgesKeylessNotesAgainstTheKeyFoundLater)
{
    // C# sung before any key was known; by the end of the song the key is C major.
    auto s = scorerWith ({ note (61.0f, 1.0f), note (62.0f, 1.0f, cMajor) });
    s.noteMask = cMajor;
    const auto live = s.evaluate (false);
    const auto final = s.evaluate (true);
    EXPECT_NEAR (live.pitch, 100.0f, 0.01f);
    EXPECT_NEAR (final.pitch, 50.0f, 0.01f);   // C# is a semitone from C and D: no points
    EXPECT_NEAR (final.offKeyShare, 0.5f, 1e-4f);
    EXPECT_LT (final.total, live.total);
}

TEST (ScoreEvaluation, MelodyGridRules)
{
    // Less than 5 s of voiced reference cannot be measured.
    for (float length : { 4.8f, 5.2f })
    {
        auto s = melodyScorer (20.0, { { 1.0f, length, 60.0f } });
        s.notes = { sungAt (1.0f, length, 60.0f) };
        EXPECT_EQ (s.melodyScore (true).first < 0.0f, length < 5.0f) << length;
    }

    // Enough reference but fewer than 20 matched cells: 0, still weighing in the total.
    auto few = melodyScorer (20.0, { { 1.0f, 6.0f, 60.0f } });
    few.notes = { sungAt (1.0f, 0.5f, 60.0f) };
    EXPECT_EQ (few.melodyScore (true).first, 0.0f);
    auto withMelody = few.evaluate (true);
    EXPECT_EQ (withMelody.melody, 0.0f);
    few.referenceNotes.clear();
    EXPECT_NEAR (withMelody.total * 1.1f, few.evaluate (true).total * 0.9f, 0.01f);

    // The window may hold 24,000 cells, not one more; no clock, no melody.
    const double cell = SingScore::melodyCellSeconds;
    for (int cells : { 24000, 24001 })
    {
        auto s = melodyScorer ((cells + 0.5) * cell, { { 10.0f, 30.0f, 60.0f } });
        s.notes = { sungAt (10.0f, 30.0f, 60.0f) };
        const auto m = s.melodyScore (true);
        EXPECT_EQ (m.first < 0.0f, cells > 24000) << cells;
    }
    auto noClock = melodyScorer (20.0, { { 1.0f, 10.0f, 60.0f } });
    noClock.songFirst = -1.0;
    EXPECT_EQ (noClock.melodyScore (true).first, -1.0f);
}

TEST (ScoreEvaluation, MelodySearchFindsOctaveAndLag)
{
    std::vector<SingScore::RefNote> reference;
    for (int i = 0; i < 10; ++i)
        reference.push_back ({ 1.0f + (float) i, 0.9f, 60.0f + (float) (i % 5) });

    struct Case
    {
        float lateSeconds, octave;
    };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.3f, -12.0f }, Case { -0.5f, 12.0f }, Case { 0.3f, 0.0f } })
    {
        auto s = melodyScorer (12.0, reference);
        for (const auto& r : reference)
            s.notes.push_back (sungAt (r.start + c.lateSeconds, r.duration, r.pitch + c.octave));
        const auto [score, coverage] = s.melodyScore (true);
        EXPECT_GT (score, 95.0f) << c.lateSeconds << " " << c.octave;
        EXPECT_GT (coverage, 0.9f) << c.lateSeconds << " " << c.octave;
    }

    // A melody sung a tritone away matches at no octave and lag: every cell earns nothing.
    auto off = melodyScorer (12.0, reference);
    for (const auto& r : reference)
        off.notes.push_back (sungAt (r.start, r.duration, r.pitch + 6.0f));
    EXPECT_LT (off.melodyScore (true).first, 1.0f);
}

TEST (ScoreEvaluation, MelodyCacheFollowsTheNoteCount)
{
    auto s = melodyScorer (12.0, { { 1.0f, 10.0f, 60.0f } });
    s.notes = { sungAt (1.0f, 10.0f, 60.0f) };
    const auto first = s.melodyScore (false);
    EXPECT_GT (first.first, 95.0f);

    s.referenceNotes = { { 1.0f, 10.0f, 64.0f } };   // a different melody, same notes sung
    EXPECT_EQ (s.melodyScore (false), first);
    EXPECT_LT (s.melodyScore (true).first, 10.0f);

    s.referenceNotes = { { 1.0f, 10.0f, 60.0f } };
    s.notes.push_back (sungAt (11.5f, 0.2f, 60.0f));
    EXPECT_GT (s.melodyScore (false).first, 95.0f);

    s.reset();
    EXPECT_FALSE (s.melodyCache.valid);
    EXPECT_EQ (s.songFirst, -1.0);
    EXPECT_TRUE (s.referenceNotes.empty());
}

//==============================================================================
// Whole songs through the scorer: a pitch track made of known notes, in variants with
// one fault each. Judgements are comparisons, never exact figures.
namespace
{
struct Variant
{
    float centsSharp = 0.0f;
    bool wrongNotes = false;     // every fifth note a semitone off
    bool scattered = false;      // every other phrase starts a quarter beat late
    float octave = 0.0f;
    bool withReference = false;
};

const float tune[] = { 60, 62, 64, 65, 67, 65, 64, 62, 64, 65, 67, 69, 67, 65, 64, 60 };

SingScore::Result sing (const Variant& v)
{
    SingScore s;
    s.strictness = 1;
    s.noteMask = cMajor;
    s.songClockValid = true;
    s.beatPeriod = 0.5;
    s.beatConfidence = 1.0f;
    juce::Random random (7);

    const float step = 0.01f;
    auto block = [&] (float pitch)
    {
        const float wobble = pitch > 0.0f ? (random.nextFloat() - 0.5f) * 0.04f : 0.0f;
        s.addBlock (pitch > 0.0f ? pitch + wobble : 0.0f, pitch, -20.0f - (float) (s.notes.size() % 3) * 2.0f, step, true);
    };

    std::vector<SingScore::RefNote> reference;
    double t = 0.0;
    for (int round = 0; round < 4; ++round)
        for (int phrase = 0; phrase < 4; ++phrase)
        {
            // A phrase: four notes of a beat each, then a beat of rest.
            const bool late = v.scattered && phrase % 2 == 1;
            const int lateBlocks = late ? 13 : 0;
            for (int i = 0; i < lateBlocks; ++i)
                block (0.0f);
            for (int k = 0; k < 4; ++k)
            {
                const int index = (phrase * 4 + k) % 16;
                float pitch = tune[index] + v.octave + v.centsSharp / 100.0f;
                if (v.wrongNotes && index % 5 == 2)
                    pitch += 1.0f;
                reference.push_back ({ (float) (s.clock + 0.0f), 0.45f, tune[index] });
                for (int i = 0; i < 45; ++i)
                    block (pitch);
                for (int i = 0; i < 5; ++i)
                    block (0.0f);
            }
            for (int i = 0; i < 50 - lateBlocks; ++i)
                block (0.0f);
            t = s.clock;
        }
    s.closePhrase();
    s.songFirst = 0.0;
    s.songLast = t;
    if (v.withReference)
        s.referenceNotes = reference;
    return s.evaluate (true);
}
}

TEST (ScoreEvaluation, EachFaultLowersItsOwnCriterion)
{
    const auto inTune = sing ({});
    EXPECT_TRUE (inTune.valid);
    EXPECT_GT (inTune.pitch, 90.0f);
    EXPECT_GT (inTune.timing, 80.0f);

    const auto sharp25 = sing ({ 25.0f });
    const auto sharp50 = sing ({ 50.0f });
    EXPECT_LT (sharp25.pitch, inTune.pitch - 10.0f);
    EXPECT_LT (sharp50.pitch, sharp25.pitch - 10.0f);
    EXPECT_LT (sharp50.total, sharp25.total);
    EXPECT_LT (sharp25.total, inTune.total);

    const auto wrong = sing ({ 0.0f, true });
    EXPECT_LT (wrong.pitch, inTune.pitch - 5.0f);
    EXPECT_LT (wrong.total, inTune.total);

    const auto scattered = sing ({ 0.0f, false, true });
    EXPECT_LT (scattered.timing, inTune.timing - 10.0f);
    EXPECT_NEAR (scattered.pitch, inTune.pitch, 2.0f);

    // Against the reference: an octave down costs almost nothing, wrong notes cost melody.
    const auto refInTune = sing ({ 0.0f, false, false, 0.0f, true });
    const auto refOctave = sing ({ 0.0f, false, false, -12.0f, true });
    const auto refWrong = sing ({ 0.0f, true, false, 0.0f, true });
    EXPECT_GT (refInTune.melody, 90.0f);
    EXPECT_GT (refOctave.melody, refInTune.melody - 3.0f);
    EXPECT_NEAR (refOctave.total, refInTune.total, 2.0f);
    EXPECT_LT (refWrong.melody, refInTune.melody - 5.0f);
}
