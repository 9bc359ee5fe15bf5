/*
 * Fills the inspector column for the selected layer and ties its rows to the scene. buildInspector
 * empties the column, drops the pointers kept to the old rows, then hands a Builder to the panel
 * that matches selectedLayer. The panel adds rows through the Builder, which stores a getter per
 * bound row in the editor's parts. A user's change runs the other way: the row's onChange writes
 * through the same getter into the scene and then calls sceneEdited.
 */
#include "live/editor/Inspector.h"
#include "live/editor/InspectorPickers.h"
#include "live/LiveContext.h"
#include "camera/Scene.h"

namespace zvlive::inspector
{
Builder::Builder (EditView& e)
    : editor (e), parts (*e.parts), context (e.context), laf (e.context.lookAndFeel), weakEditor (&e)
{
}

kit::Stack& Builder::addSection (const juce::String& title, bool dividerAbove)
{
    // The column's stack owns the section, so the returned reference is good until the next
    // buildInspector clears the rows.
    auto& section = parts.inspectorColumn.stack.add (std::make_unique<kit::Section> (laf, dividerAbove));
    section.stack.gap = 8;
    section.stack.add (std::make_unique<kit::Heading> (laf, TRANS (title)));
    return section.stack;
}

kit::SliderRow& Builder::addSliderRow (kit::Stack& stack, const juce::String& label, double min, double max,
                                       double step, kit::SliderRow::Fmt fmt, std::function<float&()> getter)
{
    auto& row = stack.add (std::make_unique<kit::SliderRow> (laf, TRANS (label), min, max, step, fmt, 84));
    // The callback keeps a pointer to the context and not to the Builder, which is a local of
    // buildInspector and gone before the user can touch a row.
    auto* live = &context;
    row.onChange = [live, getter] (float value) {
        getter() = value;
        live->sceneEdited();
    };
    // The getter is moved only here, after the lambda above has taken its own copy. Moving it
    // earlier would leave onChange with an empty function.
    parts.sliderBindings.emplace_back (&row, std::move (getter));
    return row;
}

kit::ToggleRow& Builder::addToggleRow (kit::Stack& stack, const juce::String& label, const juce::String& hint,
                                       std::function<bool&()> getter)
{
    // An empty hint goes to the row as an empty string, without a translation lookup.
    auto& row = stack.add (std::make_unique<kit::ToggleRow> (laf, TRANS (label), hint.isEmpty() ? juce::String() : TRANS (hint)));
    auto* live = &context;
    row.onChange = [live, getter] (bool on) {
        getter() = on;
        live->sceneEdited();
    };
    parts.toggleBindings.emplace_back (&row, std::move (getter));
    return row;
}

kit::Btn& Builder::addButtonRow (kit::Stack& stack, StudioIcons::Id icon, const juce::String& text,
                                 std::function<void()> click)
{
    auto& row = stack.add (std::make_unique<kit::Fixed> (30));
    // The row owns the button; the raw pointer returned by own() is valid for as long as the row
    // is, which also covers its use in the layout callback.
    auto* button = row.own (std::make_unique<kit::Btn> (laf, TRANS (text), icon, 0));
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->onClick = std::move (click);
    row.layout = [button] (juce::Rectangle<int> area) {
        // The button never grows past its row: with a preferred width of 120 it gets 120 in a 200
        // px row and 90 in a 90 px row.
        button->setBounds (area.withWidth (juce::jmin (area.getWidth(), button->preferredWidth())));
    };
    return *button;
}

std::pair<kit::Btn*, kit::Btn*> Builder::addButtonPair (kit::Stack& stack, StudioIcons::Id firstIcon,
                                                        const juce::String& firstText, std::function<void()> firstClick,
                                                        StudioIcons::Id secondIcon, const juce::String& secondText,
                                                        std::function<void()> secondClick)
{
    auto& row = stack.add (std::make_unique<kit::Fixed> (30));
    auto* first = row.own (std::make_unique<kit::Btn> (laf, TRANS (firstText), firstIcon, 0));
    auto* second = row.own (std::make_unique<kit::Btn> (laf, TRANS (secondText), secondIcon, 0));
    for (auto* b : { first, second })
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    first->onClick = std::move (firstClick);
    second->onClick = std::move (secondClick);
    row.layout = [first, second] (juce::Rectangle<int> area) {
        auto a = area;
        // The first button is served first and the second takes what is left. In a 200 px row with
        // preferred widths 110 and 120, the first gets 110, the gap 6 and the second the remaining
        // 84.
        first->setBounds (a.removeFromLeft (juce::jmin (a.getWidth(), first->preferredWidth())));
        a.removeFromLeft (juce::jmin (a.getWidth(), 6));
        second->setBounds (a.removeFromLeft (juce::jmin (a.getWidth(), second->preferredWidth())));
    };
    return { first, second };
}

kit::Note& Builder::addNote (kit::Stack& stack, const juce::String& text)
{
    return stack.add (std::make_unique<kit::Note> (laf, TRANS (text)));
}

kit::Note& Builder::addBoldLabel (kit::Stack& stack, const juce::String& label)
{
    // The asterisks are added after the translation, so the lookup key is the plain label.
    auto& note = stack.add (std::make_unique<kit::Note> (laf, "**" + TRANS (label) + "**"));
    note.size = 12.0f;
    return note;
}

void Builder::bindChips (kit::Chips& chips, std::function<int()> getter)
{
    parts.chipBindings.emplace_back (&chips, std::move (getter));
}

void Builder::bindSwatches (Swatches& swatches, std::function<int()> getter)
{
    parts.swatchBindings.emplace_back (&swatches, std::move (getter));
}

std::function<float&()> Builder::field (std::function<float& (zvcam::Scene&)> pick) const
{
    // The returned getter looks up the active scene when it is called and stores no reference to a
    // field. A row therefore follows a switch to another scene and holds nothing that a change of
    // the scene list could leave dangling.
    auto* live = &context;
    return [live, pick] () -> float& { return pick (live->activeScene()); };
}

std::function<bool&()> Builder::flag (std::function<bool& (zvcam::Scene&)> pick) const
{
    auto* live = &context;
    return [live, pick] () -> bool& { return pick (live->activeScene()); };
}
}

namespace zvlive
{
void EditView::buildInspector()
{
    auto& p = *parts;
    auto& stack = p.inspectorColumn.stack;
    for (auto& row : stack.rows)
        stack.removeChildComponent (row.get());
    stack.rows.clear();
    // The binding lists and the note pointers below refer to rows just removed, so they must be
    // emptied in the same pass. A panel that has such rows fills them in again.
    p.sliderBindings.clear();
    p.toggleBindings.clear();
    p.chipBindings.clear();
    p.swatchBindings.clear();
    p.ambientStatusNote = nullptr;
    p.turnOnAgainRow = nullptr;
    p.maskNote = nullptr;
    p.commentsNote = nullptr;
    p.hotkeyNotes.clear();

    const auto kind = (int) selectedLayer;
    // A selectedLayer outside this range builds no panel: the column stays empty and keeps its
    // last title.
    if (kind >= 0 && kind <= (int) Layer::spectrum)
    {
        // Indexed by the layer's number, so the order must follow the Layer enum. The null entry
        // belongs to the single picture, whose panel sets the title itself.
        static constexpr const char* titles[] = { "Picture layers", nullptr, "Camera", "Scene background",
                                                  "Ambient effects", "Spectrum" };
        if (titles[kind] != nullptr)
        {
            p.inspectorColumn.title = TRANS (titles[kind]);
            p.inspectorColumn.repaint();
        }
        inspector::Builder builder (*this);
        switch (selectedLayer)
        {
            case Layer::pictures:   inspector::buildPicturesPanel (builder); break;
            case Layer::picture:    inspector::buildPicturePanel (builder, selectedIndex); break;
            case Layer::camera:     inspector::buildCameraPanel (builder); break;
            case Layer::background: inspector::buildBackgroundPanel (builder); break;
            case Layer::ambient:    inspector::buildAmbientPanel (builder); break;
            case Layer::spectrum:   inspector::buildSpectrumPanel (builder); break;
        }
    }
    // Lays out the new rows; it also runs when no panel was built, so the emptied column is laid
    // out again too.
    p.inspectorColumn.resized();
}
}
