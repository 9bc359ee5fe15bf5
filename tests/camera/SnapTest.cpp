// Snapping a box onto the frame's centre lines: which axes snap, the offsets that centre
// them, the order of the guide lines, and the tolerance's edge.
#include <gtest/gtest.h>

#include "camera/Snap.h"

namespace
{
// The expected side of a case is worked out by hand and not by the code under test, so a changed
// snapping rule shows up as a failed row.
struct SnapCase
{
    const char* what;
    zvcam::snap::Box box;
    float tolX, tolY;
    float dx, dy;
    // The order is part of the result: the x snap's vertical line comes before the y snap's
    // horizontal one. An offset of 0 can mean either no snap or an exact centre, and this list
    // tells the two apart.
    std::vector<bool> lines;   // vertical? of each line, in order
};
}

TEST (Snap, CentresTheAxesWithinTheirTolerance)
{
    // Offsets are 0.5 minus the box's centre: x 0.455 with width 0.1 is centred at 0.505 and gives
    // -0.005. The tolerance's edge uses eighths, which floats hold exactly, so 0.5 - (0.25 +
    // 0.125) equals 0.125 without rounding.
    const SnapCase cases[] = {
        { "only x is near the centre", { 0.45f, 0.2f, 0.1f, 0.1f }, 0.01f, 0.01f, 0.0f, 0.0f, { true } },
        { "both near: x moves, vertical line first", { 0.455f, 0.45f, 0.1f, 0.1f }, 0.01f, 0.01f, -0.005f, 0.0f, { true, false } },
        { "only y near, moved up", { 0.1f, 0.5f, 0.2f, 0.1f }, 0.01f, 0.06f, 0.0f, -0.05f, { false } },
        { "neither near", { 0.0f, 0.0f, 0.2f, 0.2f }, 0.05f, 0.05f, 0.0f, 0.0f, {} },
        { "a centre exactly at the tolerance snaps", { 0.25f, 0.625f, 0.25f, 0.25f }, 0.125f, 0.125f, 0.125f, 0.0f, { true } },
        { "just past the tolerance does not", { 0.25f, 0.0f, 0.25f, 0.25f }, 0.12f, 0.12f, 0.0f, 0.0f, {} },
        { "a zero tolerance snaps only an exact centre", { 0.375f, 0.25f, 0.25f, 0.5f }, 0.0f, 0.0f, 0.0f, 0.0f, { true, false } },
        { "tolerances apply per axis", { 0.25f, 0.25f, 0.25f, 0.25f }, 0.1f, 0.2f, 0.0f, 0.125f, { false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = zvcam::snap::snapToCentre (c.box, c.tolX, c.tolY);
        EXPECT_NEAR (r.dx, c.dx, 1e-6);
        EXPECT_NEAR (r.dy, c.dy, 1e-6);
        // Has to end the test on a mismatch, since the loop below indexes r.lines by the expected
        // count.
        ASSERT_EQ (r.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            EXPECT_EQ (r.lines[i].vertical, c.lines[i]);
            EXPECT_FLOAT_EQ (r.lines[i].at, 0.5f);
        }
    }
}
