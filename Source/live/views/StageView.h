#pragma once
// The Stage screen of the Livestream page. For now a plain screen; the full view takes
// its place under the same name.
#include "live/LiveViews.h"

namespace zvlive
{
class StageView : public PlainScreen
{
public:
    explicit StageView (LiveContext& context);
    // Whether the stage took the key (the stage keys of a stage scene).
    bool handleStageKey (const juce::KeyPress&) { return false; }
};
}
