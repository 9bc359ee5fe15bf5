#pragma once
// The Go live screen of the Livestream page. For now a plain screen; the full view takes
// its place under the same name.
#include "live/LiveViews.h"

namespace zvlive
{
class OutputView : public PlainScreen
{
public:
    explicit OutputView (LiveContext& context);
};
}
