// The float sine and tanh of the voice effect's shaper against the library's double
// functions: within a few float steps over the ranges the shaper feeds them, and the
// special values of tanh kept.
#include <gtest/gtest.h>

#include "dsp/VectorMath.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace vocaldsp::vecmath;

enum class Fn { sine, tanh };

std::vector<float> apply (std::vector<float> x, Fn fn)
{
    const size_t n = x.size();
    x.resize ((n + 7) & ~size_t { 7 }, 0.0f);
    std::vector<float> out (x.size());
    for (size_t j = 0; j < x.size(); j += 8)
        store8 (out.data() + j, fn == Fn::sine ? sinFloats8 (load8 (x.data() + j)) : tanhFloats8 (load8 (x.data() + j)));
    out.resize (n);
    return out;
}

struct Sweep
{
    const char* name;
    Fn fn;
    double from, to;
    int count;
    bool logarithmic;      // magnitudes spread evenly in log, both signs
    double allowedSteps;   // float steps at the true value's magnitude
};

class VectorMathFloat : public testing::TestWithParam<Sweep> {};
} // namespace

TEST_P (VectorMathFloat, WithinAFewFloatStepsOfTheLibrary)
{
    const auto& c = GetParam();
    std::vector<float> x;
    for (int i = 0; i <= c.count; ++i)
    {
        const double t = (double) i / c.count;
        if (c.logarithmic)
        {
            const auto a = (float) (c.from * std::pow (c.to / c.from, t));
            x.push_back (a);
            x.push_back (-a);
        }
        else
        {
            x.push_back ((float) (c.from + (c.to - c.from) * t));
        }
    }
    const auto got = apply (x, c.fn);
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = x[i];
        const double want = c.fn == Fn::sine ? std::sin (v) : std::tanh (v);
        // Next to a zero of the sine the phase itself is known to a float step only.
        const double floor = c.fn == Fn::sine ? 1.0e-3 : 1.0e-30;
        const double step = std::max (std::abs (want), floor) * (double) std::numeric_limits<float>::epsilon();
        worst = std::max (worst, std::abs ((double) got[i] - want) / step);
    }
    EXPECT_LE (worst, c.allowedSteps) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Ranges, VectorMathFloat,
    testing::Values (Sweep { "SineOfGrowlPhases", Fn::sine, 0.0, 6.283185307179586, 200000, false, 2.0 },
                     Sweep { "SineAtQuadrantEdges", Fn::sine, 0.78, 0.79, 20000, false, 2.0 },
                     Sweep { "SineNegativeAndFar", Fn::sine, -40.0, 40.0, 100001, false, 2.0 },
                     Sweep { "TanhOfShaperInputs", Fn::tanh, 1.0e-30, 8.0, 200000, true, 8.0 },
                     Sweep { "TanhAroundTheSeriesBound", Fn::tanh, 0.2499, 0.2501, 20000, true, 8.0 },
                     Sweep { "TanhSaturatedAndBeyondTheHold", Fn::tanh, 8.0, 1.0e30, 2000, true, 1.0 }),
    [] (const testing::TestParamInfo<Sweep>& info) { return std::string (info.param.name); });

TEST (VectorMathFloatTanh, SpecialValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto got = apply ({ 0.0f, -0.0f, inf, -inf, std::nanf (""), 9.5f, -20.0f }, Fn::tanh);
    EXPECT_EQ (got[0], 0.0f);
    EXPECT_TRUE (std::signbit (got[1]));
    EXPECT_EQ (got[2], 1.0f);
    EXPECT_EQ (got[3], -1.0f);
    EXPECT_TRUE (std::isnan (got[4]));
    EXPECT_EQ (got[5], 1.0f);
    EXPECT_EQ (got[6], -1.0f);
}
