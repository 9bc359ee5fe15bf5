#include "live/editor/Inspector.h"

namespace zvlive::inspector
{
// Not built yet: the panel shows no rows.
void buildCameraPanel (Builder&) {}
void buildBackgroundPanel (Builder&) {}
}
