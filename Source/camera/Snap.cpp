/*
 * Centres a box on the two frame axes independently: an axis within its tolerance gets the exact
 * remaining offset and one guide line at 0.5.
 */
#include "camera/Snap.h"
#include <cmath>

namespace zvcam::snap
{
Result snapToCentre (const Box& box, float tolX, float tolY)
{
    Result result;
    const float cx = box.x + box.w / 2.0f;
    if (std::abs (cx - 0.5f) <= tolX)
    {
        result.dx = 0.5f - cx;
        result.lines.push_back ({ true, 0.5f });
    }
    const float cy = box.y + box.h / 2.0f;
    if (std::abs (cy - 0.5f) <= tolY)
    {
        result.dy = 0.5f - cy;
        result.lines.push_back ({ false, 0.5f });
    }
    return result;
}
}
