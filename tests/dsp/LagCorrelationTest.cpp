// The lag correlation of the PSOLA shifter's mark refinement: every build this
// processor runs gives, for every lag, the very sums of a plain per-lag loop.
#include <gtest/gtest.h>

#include "dsp/LagCorrelation.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using vocaldsp::lagcorrelation::Build;

struct Expected
{
    std::vector<double> sum, energy, value;
};

// The sums as the header states them, one lag at a time.
Expected plainLoops (const std::vector<double>& a, const std::vector<double>& b, int taps, int lanes, int count)
{
    Expected x;
    x.sum.assign ((size_t) lanes, 0.0);
    x.energy.assign ((size_t) lanes, 0.0);
    for (int k = 0; k < lanes; ++k)
    {
        double s = 0.0;
        for (int i = 0; i < taps; ++i)
            s = s + a[(size_t) i] * b[(size_t) (i + k)];
        x.sum[(size_t) k] = s;
    }
    double part[4] {};
    int i = 0;
    for (; i + 4 <= taps; i += 4)
        for (int j = 0; j < 4; ++j)
            part[j] = part[j] + b[(size_t) (i + j)] * b[(size_t) (i + j)];
    double e = (part[0] + part[1]) + (part[2] + part[3]);
    for (; i < taps; ++i)
        e = e + b[(size_t) i] * b[(size_t) i];
    x.energy[0] = e;
    for (int k = 1; k < lanes; ++k)
    {
        const double in = b[(size_t) (k - 1 + taps)], out = b[(size_t) (k - 1)];
        e = std::max ((e + in * in) - out * out, 0.0);
        x.energy[(size_t) k] = e;
    }
    for (int k = 0; k < count; ++k)
        x.value.push_back (x.sum[(size_t) k] / std::sqrt (x.energy[(size_t) k] + 1e-12));
    return x;
}
} // namespace

// Lag counts of every grouping (16 to 144, the refinement's widest), tap counts from the
// shortest tracked period's to past the widest group, and the normalised values for the
// lags the refinement reads (2 r + 1, r up to 64): bit for bit in every build.
TEST (LagCorrelation, EveryBuildGivesThePlainLoopsSums)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    int builds = 0;
    for (const Build build : { Build::plain, Build::fma, Build::wide })
    {
        if (! vocaldsp::lagcorrelation::runs (build))
            continue;
        ++builds;
        for (int lanes = 16; lanes <= 144; lanes += 16)
            for (const int taps : { 17, 33, 101, 257, 721 })
            {
                std::vector<double> a ((size_t) taps), b ((size_t) (taps + lanes));
                for (auto& v : a)
                    v = (double) sample (random);   // floats widened, as the shifter's rings give them
                for (auto& v : b)
                    v = (double) sample (random);
                const int count = std::min (lanes, 2 * ((lanes - 1) / 2) + 1);
                const auto want = plainLoops (a, b, taps, lanes, count);
                std::vector<double> sum ((size_t) lanes, -1.0), energy ((size_t) lanes, -1.0), value ((size_t) lanes + 4, -1.0);
                vocaldsp::lagcorrelation::correlateWith (build, a.data(), b.data(), taps, lanes, sum.data(), energy.data(),
                                                         value.data(), count);
                for (int k = 0; k < lanes; ++k)
                {
                    ASSERT_EQ (sum[(size_t) k], want.sum[(size_t) k]) << "build " << (int) build << " lanes " << lanes << " taps " << taps << " lag " << k;
                    ASSERT_EQ (energy[(size_t) k], want.energy[(size_t) k]) << "build " << (int) build << " lanes " << lanes << " taps " << taps << " lag " << k;
                }
                for (int k = 0; k < count; ++k)
                    ASSERT_EQ (value[(size_t) k], want.value[(size_t) k]) << "build " << (int) build << " lanes " << lanes << " taps " << taps << " lag " << k;
            }
    }
    EXPECT_GE (builds, 1);
}
