#include "dsp/MusicEq.h"

#include <algorithm>

namespace vocaldsp
{
// The neutral eight-band music EQ: every gain at 0 dB, the two cuts off.
// Indices outside 0..7 give the nearest band.
ParametricEq::Band MusicEq::defaultBand (int index)
{
    using Eq = ParametricEq;
    static constexpr Eq::Band musicBands[8] = {
        { Eq::lowCut,    30.0f,    0.0f, 0.707f, false },
        { Eq::lowShelf,  90.0f,    0.0f, 0.707f, true },
        { Eq::bell,      250.0f,   0.0f, 1.0f,   true },
        { Eq::bell,      800.0f,   0.0f, 1.0f,   true },
        { Eq::bell,      2500.0f,  0.0f, 1.0f,   true },
        { Eq::bell,      6000.0f,  0.0f, 1.0f,   true },
        { Eq::highShelf, 10000.0f, 0.0f, 0.707f, true },
        { Eq::highCut,   18000.0f, 0.0f, 0.707f, false },
    };
    return musicBands[std::clamp (index, 0, 7)];
}
} // namespace vocaldsp
