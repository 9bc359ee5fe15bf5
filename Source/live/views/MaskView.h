#pragma once
// The Mask screen of the Livestream page. For now a plain screen; the full view takes
// its place under the same name.
#include "live/LiveViews.h"

namespace zvlive
{
class MaskView : public PlainScreen
{
public:
    explicit MaskView (LiveContext& context);
    bool keyPressed (const juce::KeyPress&) override { return false; }
};
}
