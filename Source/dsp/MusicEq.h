#pragma once
#include "dsp/ParametricEq.h"

namespace vocaldsp
{
class MusicEq
{
public:
    static ParametricEq::Band defaultBand (int index);
};
} // namespace vocaldsp
