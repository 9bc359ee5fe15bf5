#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>

namespace renderpositions
{
// Truncates seconds or samples toward zero into a 64-bit position: NaN gives 0 and huge
// values stay in range (a cast of an out-of-range double is undefined).
inline juce::int64 truncated (double x)
{
    if (std::isnan (x))
        return 0;
    constexpr double limit = 4.0e18;
    return (juce::int64) std::clamp (x, -limit, limit);
}
} // namespace renderpositions
