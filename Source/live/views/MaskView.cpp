#include "live/views/MaskView.h"

namespace zvlive
{
MaskView::MaskView (LiveContext& context) : PlainScreen (context, "Mask") {}
}
