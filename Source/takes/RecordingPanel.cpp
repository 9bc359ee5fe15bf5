#include "takes/RecordingPanel.h"
#include <algorithm>

juce::String RecordingPanel::formatDuration (double seconds, bool showHours)
{
    // Held inside a range the integer arithmetic below can take (over 100 years); a
    // negative or NaN duration is none.
    constexpr double longest = 4.0e9;
    const auto whole = seconds > 0.0 ? (long long) std::min (seconds, longest) : 0LL;
    const auto hours = whole / 3600, minutes = (whole % 3600) / 60, secs = whole % 60;

    if (showHours || hours > 0)
        return juce::String::formatted ("%02lld:%02lld:%02lld", hours, minutes, secs);
    return juce::String::formatted ("%02lld:%02lld", minutes, secs);
}
