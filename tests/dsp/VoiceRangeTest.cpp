#include <gtest/gtest.h>
#include "dsp/VoiceRange.h"

using namespace vocaldsp::voicerange;

namespace
{
const Voice worked { { 50.0f, 72.0f }, { 55.0f, 67.0f } };
}

TEST (VoiceRange, CostsOfTheWorkedVoiceAndSong)
{
    struct Case { int shift; Source source; float cost; float over; };
    for (auto c : { Case { -5, learnedMelody, 0.6f, 0.0f }, Case { 0, learnedMelody, 5.2f, 5.0f },
                    Case { -6, learnedMelody, 0.72f + 0.04f + 1.0f, 1.0f }, Case { 0, sungOverSong, 5.2f, 5.0f } })
    {
        float over = -1.0f;
        EXPECT_NEAR (costOf (worked, { 60.0f, 72.0f }, c.shift, c.source, &over), c.cost, 1e-4f) << c.shift;
        EXPECT_NEAR (over, c.over, 1e-4f);
    }
}

TEST (VoiceRange, OctavePlacementsDependOnTheSource)
{
    // A song two octaves up: a melody range is sung two octaves down at 0.2 extra
    // (60..70, 3 above comfort); a sung range may only move one octave, at 4.0 extra.
    const Range high { 84.0f, 94.0f };
    float overMelody = -1.0f, overSung = -1.0f;
    const float melody = costOf (worked, high, 0, learnedMelody, &overMelody);
    const float sung = costOf (worked, high, 0, sungOverSong, &overSung);
    EXPECT_NEAR (melody, 0.04f * 4.0f + 3.0f + 0.2f, 1e-4f);
    EXPECT_NEAR (overMelody, 3.0f, 1e-4f);
    EXPECT_GT (sung, 4.0f);
    EXPECT_GT (overSung, 0.0f);
}
