#pragma once
// Every component of the scene editor in one holder, destroyed as a whole before the rest
// of the editor; and the inspector's bindings that refreshValues reads.
#include "live/editor/EditView.h"
#include "live/editor/Stage.h"
#include "live/editor/Strip.h"
#include "live/kit/Kit.h"
#include "live/kit/PropertyRows.h"
#include <functional>
#include <utility>
#include <vector>

namespace zvlive
{
class Swatches;

struct EditView::Parts
{
    Parts (LiveContext& context, EditView& editor);

    kit::Column layersColumn;
    kit::Column inspectorColumn;
    kit::Btn addButton;
    Layers* layers = nullptr;   // owned by the stack of layersColumn
    kit::Seg orientation;
    kit::Btn safeAreaButton;
    kit::Btn compareButton;
    Stage stage;
    Strip strip;

    // Each getter finds its field in the active scene on every call: a row keeps editing
    // the right field after the scene list or the scene's own lists changed.
    std::vector<std::pair<kit::SliderRow*, std::function<float&()>>> sliderBindings;
    std::vector<std::pair<kit::ToggleRow*, std::function<bool&()>>> toggleBindings;
    std::vector<std::pair<kit::Chips*, std::function<int()>>> chipBindings;
    std::vector<std::pair<Swatches*, std::function<int()>>> swatchBindings;

    // The notes updateAmbientNotes keeps; null when the current panel has none.
    kit::Note* ambientStatusNote = nullptr;
    kit::Row* turnOnAgainRow = nullptr;
    kit::Note* maskNote = nullptr;
    kit::Note* commentsNote = nullptr;
    std::vector<kit::Note*> hotkeyNotes;
};
}
