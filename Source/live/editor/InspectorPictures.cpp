// The picture-layer panels of the inspector: where new picture layers come from (the
// library's stickers, by group, and the user's own files), and one picture layer's place,
// size, sway, drawing order and removal.
#include "live/editor/Inspector.h"
#include "live/LiveContext.h"
#include "camera/CameraLibrary.h"
#include "camera/Scene.h"
#include <cstdlib>

namespace zvlive::inspector
{
namespace
{
using Fmt = kit::SliderRow::Fmt;

// The picture layer at the index of the active scene; a getter whose layer has gone (the
// list shrank before the rebuild that follows) writes into this stand-by record instead.
zvcam::ForegroundItem& layerAt (zvcam::Scene& scene, int index)
{
    static zvcam::ForegroundItem spare;
    auto& layers = scene.foreground;
    return index >= 0 && index < (int) layers.size() ? layers[(size_t) index] : spare;
}

// The program driven from outside by its tests (the test report asked for) takes the
// picture named by ZORVA_TEST_PICTURE in place of the file dialog's answer, so those tests
// need no desktop dialog. Without the report the variable is never read.
juce::File testPictureAnswer()
{
    if (std::getenv ("ZORVA_TEST_REPORT") == nullptr)
        return {};
    const char* path = std::getenv ("ZORVA_TEST_PICTURE");
    return path != nullptr && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void pickPicture (const juce::WeakReference<EditView>& editor, bool asBackdrop)
{
    if (editor == nullptr)
        return;
    if (const auto answer = testPictureAnswer(); answer != juce::File())
        editor->imageChosen (answer, asBackdrop);
    else
        editor->pickImage (asBackdrop);
}

// The library's stickers of one kind as chips (names as the catalogue gives them); a
// click adds the sticker as a new layer and selects it. A note stands in while the
// catalogue has none.
void addLibraryChips (Builder& b, kit::Stack& stack, bool backdrop)
{
    std::vector<juce::String> ids;
    std::vector<kit::Chips::Item> items;
    for (const auto& item : b.context.library->items)
        if (item.sticker && item.group.startsWith ("backdrop") == backdrop)
        {
            ids.push_back (item.id);
            items.emplace_back (item.name);
        }
    if (ids.empty())
    {
        b.addNote (stack, "The list loads from the Zorva library when online.");
        return;
    }
    auto& chips = stack.add (std::make_unique<kit::Chips> (b.laf));
    chips.items = std::move (items);
    chips.onPick = [live = &b.context, editor = b.weakEditor, ids] (int n) {
        if (editor == nullptr || n < 0 || n >= (int) ids.size())
            return;
        if (! live->addSticker (ids[(size_t) n], -1))
            return;
        editor->select (EditView::Layer::picture, (int) live->activeScene().foreground.size() - 1);
    };
}
}

void buildPicturesPanel (Builder& b)
{
    auto& backdrops = b.addSection ("Backdrop layers", false);
    b.addNote (backdrops, "A wall with a calendar, a window, a grocery shelf... behind you and in front of the scene: the mask can stay loose, the gap shows the wall instead of the moving scene.");
    addLibraryChips (b, backdrops, true);

    auto& overlays = b.addSection ("Overlays", true);
    addLibraryChips (b, overlays, false);
    b.addNote (overlays, "Stickers are transparent PNGs laid over the camera to hide desk legs, cables or the edge of the mask. They download like scenes.");

    auto& own = b.addSection ("Your pictures", true);
    const auto editor = b.weakEditor;
    b.addButtonPair (own, StudioIcons::upload, "As a backdrop layer...", [editor] { pickPicture (editor, true); },
                     StudioIcons::upload, "As an overlay...", [editor] { pickPicture (editor, false); });
    b.addNote (own, "PNG with a transparent background works best; a JPG covers its whole rectangle.");
}

void buildPicturePanel (Builder& b, int index)
{
    auto* live = &b.context;
    auto& layers = live->activeScene().foreground;
    if (index < 0 || index >= (int) layers.size())
        return;
    b.parts.inspectorColumn.title = live->assetName (layers[(size_t) index].assetId);
    b.parts.inspectorColumn.repaint();

    const auto field = [&b, index] (float zvcam::ForegroundItem::*member) {
        return b.field ([index, member] (zvcam::Scene& s) -> float& { return layerAt (s, index).*member; });
    };

    auto& section = b.addSection ("Picture layer", false);
    b.addToggleRow (section, "Backdrop layer", "Between the scene and the camera: a wall, a window or a shelf behind you",
                    b.flag ([index] (zvcam::Scene& s) -> bool& { return layerAt (s, index).behind; }));
    const auto editor = b.weakEditor;
    b.addButtonPair (section, StudioIcons::chevronUp, "Up a layer", [editor] { if (editor != nullptr) editor->moveLayer (1); },
                     StudioIcons::chevronDown, "Down a layer", [editor] { if (editor != nullptr) editor->moveLayer (-1); });
    b.addSliderRow (section, "Across", 0.0, 1.0, 0.005, Fmt::Percent, field (&zvcam::ForegroundItem::x));
    b.addSliderRow (section, "Up / down", 0.1, 1.3, 0.005, Fmt::Percent, field (&zvcam::ForegroundItem::y));
    b.addSliderRow (section, "Size", 0.05, 1.6, 0.01, Fmt::Percent, field (&zvcam::ForegroundItem::scale));
    b.addSliderRow (section, "Sway", 0.0, 1.0, 0.05, Fmt::Percent, field (&zvcam::ForegroundItem::sway));
    b.addButtonRow (section, StudioIcons::trash, "Remove layer", [live, editor, index] {
        auto& list = live->activeScene().foreground;
        if (editor == nullptr || index >= (int) list.size())
            return;
        list.erase (list.begin() + index);
        editor->select (EditView::Layer::pictures, -1);
        live->sceneEdited();
    });
}
}
