/*
 * Checks how the detector gathers note evidence and settles on a key. Sung notes enter through
 * addVoice and music frames through analyseFrame; decayAndTune followed by decide then makes one
 * tick, whose outcome is read from current. Each case builds its own detector, so no evidence
 * carries over between cases.
 */
#include <gtest/gtest.h>
#include "dsp/KeyDetector.h"

using vocaldsp::KeyDetector;

namespace
{
// Adds voiced seconds to each note of a list (MIDI numbers), then runs one tick.
void singTick (KeyDetector& kd, std::initializer_list<std::pair<float, float>> notes)
{
    for (auto [note, seconds] : notes)
        kd.addVoice (note, seconds);
    // decide runs last, on the evidence that this tick has already added and decayed.
    kd.decayAndTune();
    kd.decide();
}
} // namespace

TEST (KeyDetector, TwoAcceptableTicksHoldTheKey)
{
    KeyDetector kd;
    // C major scale, tonic and fifth weighted; over 6 voiced seconds give full evidence.
    const std::initializer_list<std::pair<float, float>> cMajor = { { 60, 2.4f }, { 62, 0.8f }, { 64, 1.6f }, { 65, 1.0f },
                                                                    { 67, 2.0f }, { 69, 0.8f }, { 71, 0.6f } };
    singTick (kd, cMajor);
    EXPECT_FALSE (kd.current.valid);
    // One tick with a clear winner is not enough: the key becomes valid at the second agreeing
    // tick.
    singTick (kd, cMajor);
    ASSERT_TRUE (kd.current.valid);
    EXPECT_EQ (kd.current.key, 0);
    EXPECT_EQ (kd.current.scale, 0);
}

TEST (KeyDetector, HarmonicMinorNeedsTheRaisedSeventh)
{
    // The raised seventh selects scale 6 in the case where it stands alone; with 0.2 s of it
    // against 0.3 s of the natural seventh, a 40 % share, the result stays 1.
    struct Case { float raised, flat; int scale; };
    // A minor with G sharp and G natural in different shares of the two sevenths.
    for (auto c : { Case { 0.5f, 0.0f, 6 }, Case { 0.0f, 0.5f, 1 }, Case { 0.2f, 0.3f, 1 } })
    {
        KeyDetector kd;
        for (int tick = 0; tick < 4; ++tick)
            singTick (kd, { { 57, 1.2f }, { 59, 0.3f }, { 60, 0.8f }, { 62, 0.5f }, { 64, 1.0f }, { 65, 0.4f },
                            { 68, c.raised }, { 67, c.flat } });
        ASSERT_TRUE (kd.current.valid) << c.raised;
        EXPECT_EQ (kd.current.key, 9) << c.raised;
        EXPECT_EQ (kd.current.scale, c.scale) << c.raised;
    }
}

TEST (KeyDetector, RestartSeedsOrClears)
{
    struct Case { int key, scale; bool held; };
    // Keys run from 0 to 11, so 12 and -1 are refused, and so is scale 2; a refused pair leaves
    // current invalid.
    for (auto c : { Case { 5, 1, true }, Case { 11, 6, true }, Case { 12, 0, false }, Case { 3, 2, false }, Case { -1, 0, false } })
    {
        KeyDetector kd;
        kd.smoothedConfidence = 0.9f;
        kd.addVoice (60.0f, 2.0f);
        kd.restart (c.key, c.scale);
        EXPECT_EQ (kd.current.valid, c.held);
        EXPECT_EQ (kd.voiceSeconds, 0.0f);
        // Seeding sets the confidence to 0.5, while a refused seed leaves the 0.9 in place.
        EXPECT_EQ (kd.smoothedConfidence, c.held ? 0.5f : 0.9f);
        if (c.held)
        {
            EXPECT_EQ (kd.current.key, c.key);
            EXPECT_EQ (kd.current.scale, c.scale);
        }
    }
}

TEST (KeyDetector, VoicePitchLimits)
{
    struct Case { float pitch; bool counted; };
    // Both limits, 30 and 100, are inclusive.
    for (auto c : { Case { 100.0f, true }, Case { 100.01f, false }, Case { 30.0f, true }, Case { 29.9f, false } })
    {
        KeyDetector kd;
        kd.addVoice (c.pitch, 0.5f);
        EXPECT_EQ (kd.voiceSeconds, c.counted ? 0.5f : 0.0f) << c.pitch;
    }
}

TEST (KeyDetector, SilentFramesAddNothing)
{
    KeyDetector kd;
    std::vector<float> frame (KeyDetector::frameSize, 0.0f);
    kd.analyseFrame (frame.data(), 12000.0, 0.34f);
    EXPECT_EQ (kd.musicSeconds, 0.0f);
    for (int i = 0; i < KeyDetector::frameSize; ++i)
        frame[(size_t) i] = 0.3f * (float) std::sin (6.283185307 * 440.0 * i / 12000.0);
    kd.analyseFrame (frame.data(), 12000.0, 0.34f);
    EXPECT_FLOAT_EQ (kd.musicSeconds, 0.34f);
    // All the weight sits on A: bin 180 of the twentieths (pitch class 9).
    EXPECT_NEAR (kd.musicHistogram[180] + kd.musicHistogram[179] + kd.musicHistogram[181], 0.34f, 0.01f);
}
