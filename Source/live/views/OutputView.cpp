#include "live/views/OutputView.h"

namespace zvlive
{
OutputView::OutputView (LiveContext& context) : PlainScreen (context, "Go live") {}
}
