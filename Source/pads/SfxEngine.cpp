#include "pads/SfxEngine.h"

void SfxEngine::process (float*, float*, int, float) noexcept {}
