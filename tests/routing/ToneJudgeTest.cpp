// The tone judge that the sound server tests rely on: what it must still see (a wrong level,
// a silence) and what it must not hold against the code under test (a phase step where a
// loaded machine lost samples without a silence).
#include <gtest/gtest.h>
#include "support/ToneJudge.h"
#include <cmath>

namespace
{
std::vector<float> tone (double frequency, float amplitude, int frames, double rate = 48000.0)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / rate);
    return x;
}
}

TEST (ToneJudge, MeasuresTheToneOverItsLongestRun)
{
    struct Case
    {
        const char* what;
        double frequency;
        float amplitude;
        std::vector<int> dropsAt;   // where samples are taken out, leaving no silence
        int dropCount;
        int silenceAt, silenceCount;
        float quietFrom, quietGain;  // from this share of the run on, the level is scaled
        double wantedAmplitude;
        int wantedGaps;
    };
    const Case cases[] = {
        { "clean", 660.0, 0.25f, {}, 0, 0, 0, 1.0f, 1.0f, 0.25, 0 },
        { "half the level", 660.0, 0.125f, {}, 0, 0, 0, 1.0f, 1.0f, 0.125, 0 },
        { "low tone", 220.0, 0.2f, {}, 0, 0, 0, 1.0f, 1.0f, 0.2, 0 },
        // 36 samples are half a cycle at 660 Hz: over the whole run the two halves cancel.
        { "samples lost without a silence", 660.0, 0.25f, { 12000 }, 36, 0, 0, 1.0f, 1.0f, 0.25, 0 },
        { "two losses", 440.0, 0.25f, { 6000, 15000 }, 55, 0, 0, 1.0f, 1.0f, 0.25, 0 },
        { "a silence", 660.0, 0.25f, {}, 0, 8000, 480, 1.0f, 1.0f, 0.25, 1 },
        // A level that falls for the last third of the run is a wrong level.
        { "quiet for a third", 660.0, 0.25f, {}, 0, 0, 0, 0.66f, 0.2f, 0.05, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto x = tone (c.frequency, c.amplitude, 24000 + (int) c.dropsAt.size() * c.dropCount);
        for (auto at : c.dropsAt)
            x.erase (x.begin() + at, x.begin() + at + c.dropCount);
        for (int i = c.silenceAt; i < c.silenceAt + c.silenceCount; ++i)
            x[(size_t) i] = 0.0f;
        for (auto i = (size_t) (c.quietFrom * (float) x.size()); i < x.size(); ++i)
            x[i] *= c.quietGain;
        const auto j = zorvatest::judgeTone (x, 48000.0);
        EXPECT_NEAR (j.amplitude, c.wantedAmplitude, 0.01) << j.describe (48000.0);
        EXPECT_NEAR (j.frequency, c.frequency, 4.0) << j.describe (48000.0);
        EXPECT_EQ (j.gaps, c.wantedGaps) << j.describe (48000.0);
    }
}
