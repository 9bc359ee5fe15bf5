#include "live/views/StageView.h"

namespace zvlive
{
StageView::StageView (LiveContext& context) : PlainScreen (context, "Stage") {}
}
