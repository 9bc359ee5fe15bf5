// The vector sine and tanh of the voice effect's shaper against the library's double
// functions: within a few double steps everywhere they are used, so that the float
// each is rounded to is the float the library's double result rounds to.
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

// Applies a four-lane function to every value (padded to a multiple of four).
std::vector<double> apply (const std::vector<double>& x, Fn fn)
{
    std::vector<double> in (x), out ((x.size() + 3) & ~size_t { 3 });
    in.resize (out.size(), 0.0);
    for (size_t j = 0; j < in.size(); j += 4)
    {
        const Doubles4 v = fn == Fn::sine ? sin4 (load4 (in.data() + j)) : tanh4 (load4 (in.data() + j));
        std::memcpy (out.data() + j, &v, sizeof (v));
    }
    out.resize (x.size());
    return out;
}

struct Sweep
{
    const char* name;
    Fn fn;
    double from, to;
    int count;
    bool logarithmic;   // magnitudes spread evenly in log, both signs
};

std::vector<double> values (const Sweep& s)
{
    std::vector<double> v;
    for (int i = 0; i <= s.count; ++i)
    {
        const double t = (double) i / s.count;
        if (s.logarithmic)
        {
            const double a = s.from * std::pow (s.to / s.from, t);
            v.push_back (a);
            v.push_back (-a);
        }
        else
        {
            v.push_back (s.from + (s.to - s.from) * t);
        }
    }
    return v;
}

// Largest error in units of the double step at the true value's magnitude (at least
// 1e-6: next to a zero of the sine, pi is known only to so many digits), and how many
// float roundings differ from the library's.
struct Errors
{
    double worstSteps = 0.0;
    int floatMismatches = 0;
};

template <typename Reference>
Errors compare (const std::vector<double>& x, Fn fn, Reference&& reference)
{
    const auto got = apply (x, fn);
    Errors e;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double want = reference (x[i]);
        const double step = std::max (std::abs (want), 1.0e-6) * std::numeric_limits<double>::epsilon();
        e.worstSteps = std::max (e.worstSteps, std::abs (got[i] - want) / step);
        if ((float) got[i] != (float) want)
            ++e.floatMismatches;
    }
    return e;
}

class VectorMath : public testing::TestWithParam<Sweep> {};
} // namespace

TEST_P (VectorMath, AgreesWithTheLibrary)
{
    const auto& c = GetParam();
    const auto e = compare (values (c), c.fn, [&c] (double v) { return c.fn == Fn::sine ? std::sin (v) : std::tanh (v); });
    EXPECT_LE (e.worstSteps, 8.0);
    EXPECT_EQ (e.floatMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Ranges, VectorMath,
    testing::Values (Sweep { "SineOfGrowlPhases", Fn::sine, 0.0, 6.283185307179586, 200000, false },
                     Sweep { "SineAtQuadrantEdges", Fn::sine, 0.78, 0.79, 20000, false },
                     Sweep { "SineNegativeAndFar", Fn::sine, -40.0, 40.0, 100001, false },
                     Sweep { "TanhOfShaperInputs", Fn::tanh, 1.0e-12, 8.0, 200000, true },
                     Sweep { "TanhAroundTheSeriesBound", Fn::tanh, 0.1249, 0.1251, 20000, true },
                     Sweep { "TanhSaturatedAndBeyondTheHold", Fn::tanh, 8.0, 1.0e6, 2000, true }),
    [] (const testing::TestParamInfo<Sweep>& info) { return std::string (info.param.name); });

TEST (VectorMathTanh, SpecialValues)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto got = apply ({ 0.0, -0.0, inf, -inf, std::nan ("") }, Fn::tanh);
    EXPECT_EQ (got[0], 0.0);
    EXPECT_TRUE (std::signbit (got[1]));
    EXPECT_EQ (got[2], 1.0);
    EXPECT_EQ (got[3], -1.0);
    EXPECT_TRUE (std::isnan (got[4]));
}
