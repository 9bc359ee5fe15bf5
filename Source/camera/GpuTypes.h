#pragma once
// Four packed 32-bit floats: the unit of the records the compositor uploads as they are
// (seats of the stage, the ambient block and its particles).
#include <array>

namespace zvcam
{
struct Float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
static_assert (sizeof (Float4) == 16);

// A 3 x 3 map stored as three rows of four floats (the fourth always 0).
using MapRows = std::array<std::array<float, 4>, 3>;
}
