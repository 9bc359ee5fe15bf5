// The float decibels of the compressor and the de-esser: close to the library's values,
// and the runs of eight giving exactly what the one-value functions give, special
// values included (the block and the sample paths of the compressor rely on it).
#include <gtest/gtest.h>

#include "dsp/DecibelRuns.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace vocaldsp::dynamics;

// Levels are powers, hence 10 log10, while reductions are amplitude decibels, hence the division
// by 20. The level error is relative above 1 dB and absolute below it, because a relative error
// would blow up near 0 dB. At -100 dB the limit of 16 steps is about 0.0002 dB.
TEST (DecibelRuns, LevelsAndGainsAreCloseToTheLibrary)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> exponent (-37.0, 3.0), reduction (0.0, 99.0);
    double worstDb = 0.0, worstGain = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto x = (float) std::pow (10.0, exponent (rng));
        const double wantDb = 10.0 * std::log10 ((double) x);
        // Error in float steps of the level in dB.
        worstDb = std::max (worstDb, std::abs (levelDb (x) - wantDb) / (std::max (1.0, std::abs (wantDb)) * 1.1920929e-7));
        const auto r = (float) reduction (rng);
        const double wantGain = std::pow (10.0, -(double) r / 20.0);
        worstGain = std::max (worstGain, std::abs (reductionGain (r) - wantGain) / (wantGain * 1.1920929e-7));
    }
    EXPECT_LE (worstDb, 16.0);
    EXPECT_LE (worstGain, 8.0);
}

TEST (DecibelRuns, RunsGiveTheOneValueResultsToTheBit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf ("");
    std::vector<float> levels { 1.0e-12f, 0.5f, 1.0f, 2.0f, 0.0158489f, 3.0e38f, 1.0e-38f, 0.0f,
                                -1.0f, 1.0e-40f, inf, nan, 0.25f, 7.0f, 1.0e-3f, 0.999f, 1.4142135f };
    // Must stay as long as levels, since both are read with the same n.
    std::vector<float> reductions { 0.0f, 0.001f, 1.0f, 6.0f, 14.0f, 99.9f, 100.0f, 250.0f,
                                    -3.0f, -800.0f, nan, inf, 2.0e-7f, 0.5f, 30.0f, 60.0f, 3.0f };
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> any (0.0f, 40.0f);
    for (int i = 0; i < 4000; ++i)
    {
        // Exponents down to -40 also reach subnormal floats, below about 1.2e-38.
        levels.push_back (std::pow (10.0f, -any (rng)));
        reductions.push_back (any (rng));
    }
    // The sizes cover a remainder alone (7 and 1), one full run (8) and a run plus one value (9).
    // The whole list has 17 + 4000 = 4017 values, 502 runs and one left over.
    for (const int n : { (int) levels.size(), 7, 8, 9, 1 })
    {
        std::vector<float> db ((size_t) n), gains ((size_t) n);
        powerDbs (levels.data(), db.data(), n);
        reductionGains (reductions.data(), gains.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float wantDb = levelDb (levels[(size_t) i]), wantGain = reductionGain (reductions[(size_t) i]);
            // NaN never equals itself, so it needs its own check.
            if (std::isnan (wantDb))
                EXPECT_TRUE (std::isnan (db[(size_t) i])) << i;
            else
                EXPECT_EQ (db[(size_t) i], wantDb) << "level " << levels[(size_t) i];
            EXPECT_EQ (gains[(size_t) i], wantGain) << "reduction " << reductions[(size_t) i];
        }
    }
    EXPECT_EQ (reductionGain (0.0f), 1.0f);
    // From the formula 100 dB would give 0.00001, but the function must return exact silence here.
    EXPECT_EQ (reductionGain (100.0f), 0.0f);
    // A NaN reduction mutes instead of passing NaN on to the audio.
    EXPECT_EQ (reductionGain (nan), 0.0f);
}
