#pragma once
// Snapping of a box in frame units onto the frame's centre lines, for the scene editor's
// drags: the offsets that centre the box on each axis within its tolerance, and the
// guide lines to show while they hold. Pure arithmetic; any thread.
#include <vector>

namespace zvcam::snap
{
// A box in frame units: (0, 0) the frame's top-left corner, (1, 1) its bottom-right.
struct Box
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// A guide: vertical at x = at, or horizontal at y = at (frame units).
struct Line
{
    bool vertical = true;
    float at = 0.5f;
};

struct Result
{
    float dx = 0.0f, dy = 0.0f;   // to add to the box's position
    std::vector<Line> lines;      // the vertical line first when both snap
};

// Snaps the box's centre onto x = 0.5 when it lies within tolX of it and onto y = 0.5
// when within tolY (a centre exactly at the tolerance snaps); an axis that does not snap
// keeps offset 0 and shows no line.
Result snapToCentre (const Box& box, float tolX, float tolY);
}
