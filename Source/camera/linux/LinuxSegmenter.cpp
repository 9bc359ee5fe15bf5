// Person segmentation on Linux: no segmentation model is packaged for this platform, so
// there is none to make; the segmentation controller then reports itself unavailable
// and the capability notes tell the user that the drawn areas are used.
#include "camera/CameraPlatform.h"

namespace zvcam
{
std::unique_ptr<PersonSegmenter> makePersonSegmenter()
{
    return nullptr;
}
}
