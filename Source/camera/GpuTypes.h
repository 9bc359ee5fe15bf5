#pragma once
// Four packed 32-bit floats: the unit of the records the compositor uploads as they are
// (seats of the stage, the ambient block and its particles).
#include <array>
#include <cstdint>

namespace zvcam
{
struct Float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
static_assert (sizeof (Float4) == 16);

// A colour 0x..RRGGBB as red, green and blue floats 0..1, with w in the fourth place.
inline Float4 colourFloats (uint32_t c, float w = 0.0f)
{
    return { (float) ((c >> 16) & 255) / 255.0f, (float) ((c >> 8) & 255) / 255.0f, (float) (c & 255) / 255.0f, w };
}

// A 3 x 3 map stored as three rows of four floats (the fourth always 0).
using MapRows = std::array<std::array<float, 4>, 3>;
}
