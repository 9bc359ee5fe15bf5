// Pitch analysis of a dry voice: the description of one note from its frames, the cutting
// of voiced stretches into notes, and the frame-by-frame analysis of made-up voices.
#include "takes/render/PitchAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pitchanalysis;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double midiOf (double hz)
{
    return 12.0 * std::log2 (hz / 440.0) + 69.0;
}

float hzOf (double midi)
{
    return (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0));
}

Frame voicedFrame (double midi, float levelDb = -20.0f, float clarity = 0.9f)
{
    return { hzOf (midi), clarity, levelDb };
}

Frame unvoicedFrame (float levelDb = -20.0f)
{
    return { 0.0f, 0.0f, levelDb };
}

void append (std::vector<Frame>& frames, int count, const Frame& f)
{
    frames.insert (frames.end(), (size_t) count, f);
}

// Frames whose pitch swings around `midi` by `cents` at `hz` (frame k at k × 2.5 ms).
std::vector<Frame> wobble (int count, double midi, double hz, double cents)
{
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back (voicedFrame (midi + cents / 100.0 * std::sin (twoPi * hz * k * frameSeconds)));
    return frames;
}
} // namespace

// ---------------------------------------------------------------------------------------
// describeNote

TEST (PitchAnalysisDescribe, FrameIndicesAreClampedToTheFrames)
{
    struct Case
    {
        int frameCount, first, last;
        double start, end;
        int id;
    };
    const Case cases[] = {
        { 0, 3, 9, 0.0, 0.0025, 0 },          // no frames: the defaults at frame 0
        { 1, 0, 5, 0.0, 0.0025, 0 },          // one frame: top is 0
        { 10, -5, 3, 0.0, 0.01, 0 },          // a negative first becomes 0
        { 9, 20, 30, 0.02, 0.0225, 20 },      // both beyond the end: the last frame alone
        { 10, 6, 2, 0.015, 0.0175, 15 },      // last before first: one frame
        { 1000, 400, 799, 1.0, 2.0, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frameCount << " frames, " << c.first << " … " << c.last);
        std::vector<Frame> frames ((size_t) c.frameCount, voicedFrame (60.0));
        const auto note = describeNote (frames, c.first, c.last, 0.0);
        EXPECT_DOUBLE_EQ (note.start, c.start);
        EXPECT_DOUBLE_EQ (note.end, c.end);
        EXPECT_EQ (note.id, c.id);
        if (c.frameCount == 0)
        {
            EXPECT_EQ (note.levelDb, -120.0f);
            EXPECT_EQ (note.centerMidi, 0.0f);
        }
        else
        {
            EXPECT_NEAR (note.centerMidi, 60.0f, 1e-4);
            EXPECT_NEAR (note.levelDb, -20.0f, 1e-4);
        }
    }
}

TEST (PitchAnalysisDescribe, CentreIsTheMedianWeightedByClarityAndAmplitude)
{
    // Twelve quiet frames at 60.0 weigh less than eight loud ones at 60.4: a plain median
    // would say 60.0.
    std::vector<Frame> frames;
    append (frames, 12, voicedFrame (60.0, -40.0f));
    append (frames, 8, voicedFrame (60.4, -20.0f));
    EXPECT_NEAR (describeNote (frames, 0, 19, 0.0).centerMidi, 60.4f, 1e-4);

    // The same with unclear loud frames: clarity 0.05 against 0.9 turns it back.
    frames.clear();
    append (frames, 12, voicedFrame (60.0, -40.0f, 0.9f));
    append (frames, 8, voicedFrame (60.4, -20.0f, 0.05f));
    EXPECT_NEAR (describeNote (frames, 0, 19, 0.0).centerMidi, 60.0f, 1e-4);

    // Unvoiced frames inside the note do not count; a note with no voiced frame has centre 0.
    frames.clear();
    append (frames, 5, unvoicedFrame());
    append (frames, 5, voicedFrame (62.0));
    EXPECT_NEAR (describeNote (frames, 0, 9, 0.0).centerMidi, 62.0f, 1e-4);
    EXPECT_EQ (describeNote (frames, 0, 4, 0.0).centerMidi, 0.0f);
}

TEST (PitchAnalysisDescribe, VibratoRateAndDepthFromTheStableFrames)
{
    struct Case
    {
        double hz, cents;
        float expectHz, hzTolerance;
        float expectCents, centsTolerance;
    };
    const Case cases[] = {
        { 5.5, 30.0, 5.5f, 0.5f, 30.0f, 5.0f },
        { 6.0, 40.0, 6.0f, 0.5f, 40.0f, 6.0f },
        { 10.0, 30.0, 0.0f, 0.0f, 30.0f, 10.0f },   // a tremble above 9 Hz: no rate, depth still told
        { 5.5, 7.0, 0.0f, 0.0f, 7.0f, 2.0f },       // under 8 cents: no rate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, " << c.cents << " cents");
        const auto frames = wobble (800, 64.0, c.hz, c.cents);
        const auto note = describeNote (frames, 0, 799, 0.0);
        EXPECT_NEAR (note.vibratoHz, c.expectHz, c.hzTolerance);
        EXPECT_NEAR (note.vibratoCents, c.expectCents, c.centsTolerance);
        EXPECT_NEAR (note.centerMidi, 64.0f, 0.05f);
    }
}

TEST (PitchAnalysisDescribe, DriftFollowsTheSlowPitchAndNeedsTenStableFrames)
{
    // A rise of 3 semitones per second, slow enough to stay stable.
    auto ramp = [] (int count, double perSecond)
    {
        std::vector<Frame> frames;
        for (int k = 0; k < count; ++k)
            frames.push_back (voicedFrame (60.0 + perSecond * k * frameSeconds));
        return frames;
    };
    const auto rising = describeNote (ramp (400, 3.0), 0, 399, 0.0);
    EXPECT_GT (rising.driftCents, 100.0f);
    EXPECT_LT (rising.driftCents, 300.0f);
    const auto falling = describeNote (ramp (400, -3.0), 0, 399, 0.0);
    EXPECT_NEAR (falling.driftCents, -rising.driftCents, 1.0f);

    // Nine stable frames: drift and vibrato stay 0 however the pitch moves; ten measure it.
    auto nine = wobble (9, 60.0, 40.0, 40.0);
    const auto short9 = describeNote (nine, 0, 8, 0.0);
    EXPECT_EQ (short9.driftCents, 0.0f);
    EXPECT_EQ (short9.vibratoCents, 0.0f);
    EXPECT_EQ (short9.vibratoHz, 0.0f);
    auto ten = wobble (10, 60.0, 40.0, 40.0);
    EXPECT_GT (describeNote (ten, 0, 9, 0.0).vibratoCents, 0.0f);
}

TEST (PitchAnalysisDescribe, LevelIsTheMeanPowerOfAllFrames)
{
    std::vector<Frame> frames;
    append (frames, 1, voicedFrame (60.0, -20.0f));
    append (frames, 1, unvoicedFrame (-120.0f));
    // (0.01 + 1e-12) / 2 → −23.01 dB; unvoiced frames count.
    EXPECT_NEAR (describeNote (frames, 0, 1, 0.0).levelDb, -23.0103f, 1e-3);
    EXPECT_NEAR (describeNote (frames, 1, 1, 0.0).levelDb, -116.9897f, 1e-3);
}

TEST (PitchAnalysisDescribe, LeadInTakesTheAudibleUnvoicedFramesBeforeTheNote)
{
    struct Case
    {
        const char* what;
        int noteStart;
        double previousNoteEnd;
        int quietFrame, voicedAt;   // −1: none
        int expectFrames;
    };
    const Case cases[] = {
        { "150 audible frames: at most 100 (0.25 s)", 150, 0.0, -1, -1, 100 },
        { "stops at the previous note's end", 150, 120 * frameSeconds, -1, -1, 30 },
        { "a frame at the previous note's end is taken", 150, 149 * frameSeconds, -1, -1, 1 },
        { "stops at a frame of -50 dB", 150, 0.0, 140, -1, 9 },
        { "stops at a voiced frame", 150, 0.0, -1, 145, 4 },
        { "runs down to frame 0", 20, 0.0, -1, -1, 20 },
        { "a note at frame 0 has none", 0, 0.0, -1, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Frame> frames;
        append (frames, c.noteStart, unvoicedFrame (-30.0f));
        append (frames, 40, voicedFrame (60.0));
        if (c.quietFrame >= 0)
            frames[(size_t) c.quietFrame].levelDb = -50.0f;
        if (c.voicedAt >= 0)
            frames[(size_t) c.voicedAt] = voicedFrame (60.0);
        const auto note = describeNote (frames, c.noteStart, c.noteStart + 39, c.previousNoteEnd);
        EXPECT_NEAR (note.leadIn, c.expectFrames * frameSeconds, 1e-9);
    }
}
