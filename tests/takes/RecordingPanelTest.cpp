// The duration texts every recording surface shows.
#include <gtest/gtest.h>
#include <cmath>
#include "takes/RecordingPanel.h"

TEST (RecordingPanel, FormatDurationTable)
{
    const struct { double seconds; bool hours; const char* text; } cases[] = {
        { 0.0, false, "00:00" },
        { 83.0, false, "01:23" },
        { 59.9, false, "00:59" },          // whole seconds, never rounded up
        { 187.0, false, "03:07" },
        { 3599.99, false, "59:59" },
        { 3600.0, false, "01:00:00" },     // hours appear once there are any
        { 3723.0, false, "01:02:03" },
        { 5.0, true, "00:00:05" },         // or when asked for
        { 36000.0 * 10 + 61, false, "100:01:01" },
        { -4.0, false, "00:00" },          // nonsense reads as nothing recorded
        { std::nan (""), true, "00:00:00" },
        { HUGE_VAL, false, "1111111:06:40" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RecordingPanel::formatDuration (c.seconds, c.hours), c.text) << c.seconds << (c.hours ? " with hours" : "");
}
