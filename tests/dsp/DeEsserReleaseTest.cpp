// The de-esser's reduction ends once its release has come below what a float gain can
// show, and where it ends does not depend on how the blocks are cut.
#include <gtest/gtest.h>

#include "dsp/VoiceDynamics.h"

#include <cmath>
#include <vector>

namespace
{
struct Settings
{
    float deEssAmount = 80.0f;
    bool bypass = false;
};

// A low tone throughout, with bursts of a 7 kHz tone (sibilance) 2 s apart: long enough
// for the reduction to release all the way between them.
float voiceWithSibilance (int i)
{
    constexpr double rate = 48000.0, twoPi = 6.283185307179586;
    const double t = i / rate;
    const bool burst = std::fmod (t, 2.0) < 0.1;
    return (float) (0.3 * std::sin (twoPi * 220.0 * t) + (burst ? 0.3 * std::sin (twoPi * 7000.0 * t) : 0.0));
}

struct Run
{
    std::vector<float> out;
    bool endedBetweenBursts = false;
};

Run run (const std::vector<int>& sizes)
{
    vocaldsp::VoiceDeEsser deEsser;
    deEsser.prepare (48000.0);
    const int n = 48000 * 5;
    Run r;
    r.out.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        r.out[(size_t) i] = voiceWithSibilance (i);
    for (int start = 0, k = 0; start < n; ++k)
    {
        const int m = std::min (sizes[(size_t) k % sizes.size()], n - start);
        deEsser.setup (Settings {});
        deEsser.process (r.out.data() + start, nullptr, m);
        start += m;
        if (start > 48000 * 3 / 2 && start < 48000 * 2 && deEsser.deEssCurrentDb == 0.0f)
            r.endedBetweenBursts = true;
    }
    return r;
}
} // namespace

TEST (DeEsserRelease, EndsAtZeroTheSameForEveryBlockCut)
{
    const auto whole = run ({ 48000 * 5 });
    const auto oneBlock = run ({ 256 });
    EXPECT_TRUE (oneBlock.endedBetweenBursts) << "the release reaches 0 before the next burst";
    for (const auto& sizes : std::vector<std::vector<int>> { { 256 }, { 1 }, { 7, 256, 1 }, { 100, 3 }, { 77 }, { 4096 } })
        EXPECT_EQ (run (sizes).out, whole.out) << sizes.size() << " sizes from " << sizes[0];
}
