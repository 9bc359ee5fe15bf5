// What the program's test report says of the Livestream page: where its header, the
// library bar's buttons and the scene tiles are on the screen, and what the bar, the
// tiles and the active scene show. Read by the tests that drive the real program.
#include "camera/CameraLibrary.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/kit/PropertyRows.h"
#include "live/views/LiveOnboarding.h"
#include "live/ScenesView.h"
#include "live/views/OutputView.h"
#include "live/linux/SetupHelp.h"
#include "camera/AmbientModel.h"
#include "live/editor/EditParts.h"
#include "live/editor/InspectorPickers.h"
#include "ui/OverlayDialog.h"
#include "ui/StudioToast.h"
#include "live/views/MaskParts.h"
#include "live/views/StageParts.h"

namespace zvlive
{
namespace
{
// Gives x, y, width and height as four numbers with single spaces between them, so a reader can
// split the line at its spaces: an area at 10, 20 of 80 x 30 becomes "10 20 80 30".
juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}

// Writes the line even for an empty area: a control that does not show is then reported as "0 0 0
// 0" instead of being left out, and a reader has to test the size before using the place. The name
// has to be one word, or the numbers after it shift.
juce::String region (const juce::String& name, juce::Rectangle<int> screenArea)
{
    return "liveregion " + name + " " + rectText (screenArea) + "\n";
}

// The first text field inside the component, depth first.
const juce::TextEditor* textFieldIn (const juce::Component& c)
{
    // The component itself is not tested, just what lies inside it. A child's whole subtree is
    // searched before its next sibling, so a field deep in the first child wins over a direct
    // second child.
    for (const auto* child : c.getChildren())
    {
        if (const auto* field = dynamic_cast<const juce::TextEditor*> (child))
            return field;
        if (const auto* deeper = textFieldIn (*child))
            return deeper;
    }
    return nullptr;
}

// An area of a component on the screen; empty while the component does not show.
juce::Rectangle<int> onScreen (const juce::Component& c, juce::Rectangle<int> local)
{
    // The empty test comes before the move: an empty area shifted by the component's position
    // would otherwise be reported with a real x and y. isShowing() also looks at the parents, but
    // not at clipping, so something scrolled out of a viewport still gets its place here.
    if (! c.isShowing() || local.isEmpty())
        return {};
    return local + c.getScreenPosition();
}

// The scene editor's strip and layer list: the scenes with the active one, the shown
// tiles and the save buttons, each layer line (kind, picture index, backdrop flag,
// selected) with its row, and the rename box's field while it is open.
juce::String editorLines (const LiveContext& context, const EditView* edit)
{
    juce::String text;
    // The scene lines need just the context, so they are written even while the Edit screen is not
    // built; everything after the null test below needs its parts.
    text << "livescenes " << context.active << " " << (int) context.scenes.size() << "\n";
    for (int i = 0; i < (int) context.scenes.size(); ++i)
        text << "livescenename " << i << " " << context.scenes[(size_t) i].name << "\n";
    if (edit == nullptr || edit->parts == nullptr)
        return text;
    const auto& strip = edit->parts->strip;
    for (int i = 0, n = strip.shownTiles(); i < n; ++i)
        text << region ("stripTile" + juce::String (i), onScreen (strip, strip.tileRect (i)));
    text << region ("saveScene", onScreen (strip.saveButton, strip.saveButton.getLocalBounds()));
    text << region ("saveAsNew", onScreen (strip.saveAsNewButton, strip.saveAsNewButton.getLocalBounds()));
    if (const auto* layers = edit->parts->layers)
    {
        // The rows' tops come from the same list the loop walks, and each height is the next top
        // minus this one. So tops must hold one entry more than list. With tops 0 and 40 the first
        // row is reported 36 high: the 4 taken off keep the area clear of the next row.
        const auto list = layers->lines();
        const auto tops = layers->rowTops (list);
        const auto& items = context.activeScene().foreground;
        for (int i = 0; i < (int) list.size(); ++i)
        {
            const auto& line = list[(size_t) i];
            // The index is checked against the foreground list before it is used, so a line whose
            // index points at no picture gets 0 as its backdrop flag.
            const bool behind = line.index >= 0 && line.index < (int) items.size() && items[(size_t) line.index].behind;
            // Kind and index must both match: the index alone would not tell two kinds of line
            // with the same number apart.
            const bool selected = edit->selectedLayer == line.layer && edit->selectedIndex == line.index;
            text << "livelayer " << i << " " << (int) line.layer << " " << line.index << " " << (behind ? 1 : 0) << " " << (selected ? 1 : 0) << "\n";
            text << region ("layer" + juce::String (i),
                            onScreen (*layers, { 0, tops[(size_t) i], layers->getWidth(), tops[(size_t) i + 1] - tops[(size_t) i] - 4 }));
        }
    }
    // The dialog is looked for among the direct children of the window's top component, not inside
    // the strip. A visible dialog without a text field adds no line.
    if (const auto* top = strip.getTopLevelComponent())
        for (const auto* child : top->getChildren())
            if (dynamic_cast<const OverlayDialog*> (child) != nullptr && child->isVisible())
                if (const auto* field = textFieldIn (*child))
                    text << region ("renameField", onScreen (*field, field->getLocalBounds()));
    return text;
}
}

// A picture as its size and a grid of 16 x 9 colours ("RRGGBB", each cell's middle
// pixel), row after row; "-" without a picture.
static juce::String colourGrid (const juce::Image& image)
{
    // A missing picture is one "-" in place of the numbers, so the line that carries the grid
    // still has a value.
    if (! image.isValid())
        return "-";
    juce::String text;
    text << image.getWidth() << " " << image.getHeight();
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 16; ++column)
        {
            // Multiplying before dividing keeps the integer result in the middle of the cell. With
            // a width of 64, column 0 reads x = 2 and column 15 reads 31 * 64 / 32 = 62; with a
            // height of 36, rows 0 and 8 read y = 2 and 34. The factors stay below 32 and 18, so
            // no pixel outside the picture is read.
            const auto c = image.getPixelAt ((2 * column + 1) * image.getWidth() / 32, (2 * row + 1) * image.getHeight() / 18);
            text << " " << c.toDisplayString (false);
        }
    return text;
}

// Every text the shown parts of a component show: card titles, notes, switch rows,
// buttons and their tooltips, the Scenes screen's bar and card, and the checklist's texts.
static void collectTexts (const juce::Component& c, juce::StringArray& texts)
{
    // Leaving here skips the whole subtree, so the texts of hidden screens do not reach the
    // report. The tests below are separate ifs and the children come last: a component's own text
    // stands before the texts inside it.
    if (! c.isShowing())
        return;
    if (const auto* column = dynamic_cast<const kit::Column*> (&c))
        texts.add (column->title);
    if (const auto* note = dynamic_cast<const kit::Note*> (&c))
        texts.add (note->text);
    if (const auto* row = dynamic_cast<const kit::ToggleRow*> (&c))
        texts.add (row->label + " " + row->hint);
    // The const_cast is needed because JUCE's getTooltip() is not a const method. An empty text
    // and tooltip leave a single space, which the caller removes from the list.
    if (const auto* button = dynamic_cast<const juce::Button*> (&c))
        texts.add (button->getButtonText() + " " + const_cast<juce::Button*> (button)->getTooltip());
    if (const auto* bar = dynamic_cast<const ScenesView::LibraryBar*> (&c))
        texts.add (bar->statusText);
    if (const auto* info = dynamic_cast<const ScenesView::Info*> (&c))
    {
        const auto lines = info->lines();
        texts.add (lines.title + " " + lines.value + " " + lines.status);
    }
    if (const auto* card = dynamic_cast<const LiveOnboarding*> (&c))
        texts.add (card->title + " " + card->body + " " + card->status);
    for (const auto* child : c.getChildren())
        collectTexts (*child, texts);
}

// The Mask screen: its mode, key, zoom and lists, the reference note, the drawn points
// on the screen, and its controls (those in the column only where its view shows them);
// the person cut-out's state and the composed picture.
static juce::String describeMask (const MaskView& mask)
{
    // Nothing is written unless the Mask screen is built and showing, so a reader can take a
    // missing "livemask" line as "another screen is shown".
    juce::String text;
    if (mask.parts == nullptr || ! mask.isShowing())
        return text;
    const auto& p = *mask.parts;
    const auto& scene = mask.live.activeScene();
    const auto& key = scene.camera.chroma;
    // The order of these values is the line's format, as they carry no names: the selected mode,
    // whether modes 0 and 1 can be chosen, the key's switch and its red, green and blue, the zoom
    // in percent (1.25 becomes 125), the number of setups and of undo steps, the view mode, then
    // the colour picking and name dialog flags. New values belong at the end, or readers that
    // count positions break.
    text << "livemask " << p.modes->selected << " " << (p.modes->items[0].enabled ? 1 : 0) << " " << (p.modes->items[1].enabled ? 1 : 0)
         << " " << (key.enabled ? 1 : 0) << " " << (int) key.keyColour.red << " " << (int) key.keyColour.green << " "
         << (int) key.keyColour.blue << " " << juce::roundToInt (p.canvas->zoom * 100.0f) << " " << (int) mask.live.setups.size() << " "
         << (int) mask.undoStack.size() << " " << mask.viewMode << " " << (mask.pickingColour ? 1 : 0) << " " << (mask.nameDialogOpen() ? 1 : 0)
         << "\n";
    const auto& frame = p.canvas->cameraImage;
    // The middle pixel is written with its alpha, unlike the grid's colours. Without a camera
    // picture the line reads "0 0 -".
    text << "livemaskframe " << frame.getWidth() << " " << frame.getHeight() << " "
         << (frame.isValid() ? frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2).toDisplayString (true) : juce::String ("-")) << "\n";
    text << "livemasktool " << p.tools->selected << "\n";
    // Line breaks become spaces because the report is read line by line; a break inside a text
    // would start a line of its own.
    text << "livemaskreason " << p.modes->items[0].tooltip.replace ("\n", " ") << "\n";
    text << "livemaskref " << p.referenceNote->text.replace ("\n", " ") << "\n";
    // Without an engine both lines below are left out rather than filled with zeros.
    if (mask.live.engine != nullptr)
    {
        // One copy of the statistics serves the state, the tier and the rate, so the three figures
        // on the line belong to the same moment.
        const auto person = mask.live.engine->stats().person;
        text << "liveperson " << (int) person.state << " " << (int) person.tier << " " << juce::roundToInt (person.masksPerSecond) << " "
             << (mask.live.conditions().ai ? 1 : 0) << "\n";
        text << "livepreviewgrid " << colourGrid (mask.live.engine->latestPreview (64)) << "\n";
    }
    const auto& shapes = scene.camera.mask.shapes;
    // The translation is added after the canvas's own camera transform, so the zoom does not scale
    // the screen position. With a transform that doubles and a canvas at 100, 50, the point 10, 10
    // goes to 20, 20 and then to 120, 70.
    const auto toScreen = p.canvas->layout().camera.translated (p.canvas->getScreenPosition().toFloat());
    for (int s = 0; s < (int) shapes.size(); ++s)
    {
        text << "livemaskshape " << s << " " << (shapes[(size_t) s].subtract ? 1 : 0) << " " << (int) shapes[(size_t) s].points.size() << "\n";
        for (int i = 0; i < (int) shapes[(size_t) s].points.size(); ++i)
        {
            // The points are not cut to the canvas: one that the zoom has pushed outside is still
            // reported, with a place beyond "mask.canvas".
            const auto q = juce::Point<float> (shapes[(size_t) s].points[(size_t) i].x, shapes[(size_t) s].points[(size_t) i].y).transformedBy (toScreen);
            text << "livemaskpoint " << s << " " << i << " " << juce::roundToInt (q.x) << " " << juce::roundToInt (q.y) << "\n";
        }
    }
    // What the column scrolls is cut to its viewport, because isShowing() stays true for a control
    // scrolled out of sight. If the viewport ends at y = 700, a button from 680 to 720 is reported
    // 20 high, and one wholly below it as an empty area. The canvas, the undo button and the tools
    // are reported uncut.
    const auto viewport = onScreen (p.column->viewport, p.column->viewport.getLocalBounds());
    const auto inColumn = [&] (const juce::Component& c) { return onScreen (c, c.getLocalBounds()).getIntersection (viewport); };
    text << region ("mask.canvas", onScreen (*p.canvas, p.canvas->getLocalBounds()));
    text << region ("mask.column", viewport);
    text << region ("mask.undo", onScreen (*p.undoButton, p.undoButton->getLocalBounds()));
    const auto tools = p.tools->itemRects();
    for (int i = 0; i < (int) tools.size(); ++i)
        text << region ("mask.tool" + juce::String (i), onScreen (*p.tools, tools[(size_t) i]));
    // The chips are laid out for the width the row has now, so the areas agree with the row as it
    // stands; they are then cut to the viewport like the column's other controls.
    const auto chips = p.modes->rects (p.modes->getWidth());
    for (int i = 0; i < (int) chips.size(); ++i)
        text << region ("mask.chip" + juce::String (i), onScreen (*p.modes, chips[(size_t) i]).getIntersection (viewport));
    text << region ("mask.usual", inColumn (*p.usualArea));
    text << region ("mask.pick", inColumn (*p.pickColour));
    text << region ("mask.save", inColumn (*p.saveSetup));
    return text;
}

namespace
{
// A text as one word of a report line: its spaces become "_".
juce::String word (const juce::String& text)
{
    // Spaces at the ends are dropped first, so they do not turn into underscores: " Edge blur "
    // becomes "Edge_blur". Without this a label of two words would shift the numbers behind it.
    return text.trim().replaceCharacter (' ', '_');
}

// The Edit screen's inspector rows: where each slider, button and library chip is and
// what each slider shows, and the active scene's picture layers.
//   liveregion slider.LABEL | button.TEXT | chip.NAME  X Y W H
//   liveslider LABEL VALUE
//   livepicture INDEX BEHIND ASSETID
juce::String describeInspector (const EditView& editor, const LiveContext& context)
{
    juce::String text;
    // The editor's parts must be built before this is called; they are used here without a test.
    const auto& p = *editor.parts;
    // Two levels are read: the sections of the column and the rows directly in each section. A row
    // outside a section, or a section within a section, adds no line. The areas are not cut to the
    // column's viewport, so a row scrolled away still has its place and a reader must scroll
    // before using it.
    for (const auto& row : p.inspectorColumn.stack.rows)
        if (const auto* section = dynamic_cast<const kit::Section*> (row.get()))
            for (const auto& inner : section->stack.rows)
            {
                if (const auto* s = dynamic_cast<const kit::SliderRow*> (inner.get()))
                {
                    text << region ("slider." + word (s->label), onScreen (s->slider, s->slider.getLocalBounds()));
                    // The value goes through the row's own format function, so the line carries
                    // formatted text and not the slider's raw number.
                    text << "liveslider " << word (s->label) << " " << s->format (s->slider.getValue()) << "\n";
                }
                else if (const auto* f = dynamic_cast<const kit::Fixed*> (inner.get()))
                {
                    for (const auto& owned : f->owned)
                        if (const auto* b = dynamic_cast<const kit::Btn*> (owned.get()))
                            text << region ("button." + word (b->getButtonText()), onScreen (*b, b->getLocalBounds()));
                }
                else if (const auto* c = dynamic_cast<const kit::Chips*> (inner.get()))
                {
                    // The loop stops at the shorter of the two lists, so an area without an item,
                    // or an item without an area, is passed over.
                    const auto rects = c->rects (c->getWidth());
                    for (size_t i = 0; i < rects.size() && i < c->items.size(); ++i)
                        text << region ("chip." + word (c->items[i].label), onScreen (*c, rects[i]));
                }
            }
    // The index is the place in the scene's foreground list, the same index the "livelayer" lines
    // give.
    const auto& layers = context.activeScene().foreground;
    for (size_t i = 0; i < layers.size(); ++i)
        text << "livepicture " << (int) i << " " << (layers[i].behind ? 1 : 0) << " " << layers[i].assetId << "\n";
    return text;
}
}

juce::Rectangle<int> LivePage::mainArea (Screen s) const
{
    // One screen stands for the five here: the cases below use their own slot without a further
    // test, so the screens have to be made together.
    if (screens[Screen::scenes] == nullptr)
        return {};
    // Both helpers turn an area of an inner component into the page's coordinates, whatever lies
    // between the two. They do not ask whether the component shows, so the area of a hidden screen
    // can be asked for too.
    const auto in = [this] (const juce::Component& c, juce::Rectangle<int> local) { return getLocalArea (&c, local); };
    const auto whole = [&in] (const juce::Component& c) { return in (c, c.getLocalBounds()); };
    switch (s)
    {
        case Screen::scenes:
        {
            // The static_casts rely on each slot of the array holding the class its Screen value
            // stands for; changing the order of the enum or the array means changing both.
            const auto& p = *static_cast<const ScenesView&> (*screens[Screen::scenes]).parts;
            const auto& viewport = p.libraryColumn.viewport;
            // The grid scrolls and can be taller than its viewport, so both are brought to page
            // coordinates before they are cut: a grid from -200 to 1800 under a viewport from 60
            // to 660 gives 60 to 660.
            return whole (*p.grid).getIntersection (in (viewport, viewport.getLocalBounds()));
        }
        case Screen::edit: return whole (static_cast<const EditView&> (*screens[Screen::edit]).parts->stage);
        case Screen::mask: return whole (*static_cast<const MaskView&> (*screens[Screen::mask]).parts->canvas);
        case Screen::stage: return whole (static_cast<const StageView&> (*screens[Screen::stage]).parts->preview);
        case Screen::goLive:
        default: return {};
    }
}

// Joins the page's own lines with those of the helpers above. It can be called at any stage of the
// page: a screen not built yet makes its dynamic_cast give null and its lines are left out, while
// lines that need just the page or the context are still written. The Scenes lines come last,
// since the method returns early without that screen.
juce::String LivePage::describeForTests() const
{
    juce::String text;
    text << region ("page", onScreen (*this, getLocalBounds()));
    if (screen >= 0 && screen < (int) screens.size())
        text << region ("main", onScreen (*this, mainArea ((Screen) screen)));
    // The four values are the loading panel, the checklist showing, the page in its own window,
    // and the number of the current screen. While the first is 1, the lines of the screens are not
    // to be expected.
    text << "live " << (loading != nullptr ? 1 : 0) << " " << (checklist != nullptr && checklist->isShowing() ? 1 : 0) << " "
         << (detached ? 1 : 0) << " " << screen << "\n";
    for (int i = 0; i < 5; ++i)
        text << region ("tab" + juce::String (i), onScreen (*this, tabRects[(size_t) i]));
    text << region ("window", onScreen (*this, windowButton));
    if (checklist != nullptr)
    {
        text << region ("checklist", onScreen (*checklist, checklist->getLocalBounds()));
        text << "livechecklist " << checklist->step << " " << (checklist->done ? 1 : 0) << " " << checklist->status << "\n";
        // A hidden button gets no line at all, unlike most controls here, whose line stays with an
        // empty area. The button's address decides which of the two names it gets.
        for (auto* b : { &checklist->parts->primary, &checklist->parts->secondary })
            if (b->isVisible())
                text << region (b == &checklist->parts->primary ? "checklist.primary" : "checklist.secondary", onScreen (*b, b->getLocalBounds()));
    }
    if (window != nullptr && window->isShowing())
    {
        text << "livewindow " << rectText (window->getScreenBounds()) << "\n";
        text << region ("livewindow.header", onScreen (*window, { 0, 0, window->getWidth(), LiveWindow::headerHeight }));
        text << region ("livewindow.main", onScreen (*window, window->showMainArea));
        text << region ("livewindow.dock", onScreen (*window, window->dockArea));
    }
    text << "livebackground " << context->activeScene().background.assetId << "\n";
    {
        juce::StringArray texts;
        collectTexts (*this, texts);
        // This also drops entries of nothing but spaces, such as a switch row with neither label
        // nor hint, which collectTexts adds as " ".
        texts.removeEmptyStrings();
        // replaceCharacters works character by character, so its two strings must have the same
        // length: "\r" and "\n" each become one space.
        text << "livevalue livetexts " << texts.joinIntoString (" | ").replaceCharacters ("\r\n", "  ") << "\n";
    }
    if (const auto* edit = dynamic_cast<const EditView*> (screens[Screen::edit].get()); edit != nullptr && edit->isShowing())
        text << describeInspector (*edit, *context);

    // The Edit screen: the output frame on the stage, the toolbar, the selection and the
    // camera's place.
    if (const auto* edit = dynamic_cast<const EditView*> (screens[Screen::edit].get()); edit != nullptr && edit->parts != nullptr)
    {
        // The parts are tested but not whether the screen shows, so while another screen is up
        // these lines are still there, with empty areas.
        const auto& p = *edit->parts;
        text << region ("edit.frame", onScreen (p.stage, p.stage.frameRect().toNearestInt()));
        text << region ("edit.safearea", onScreen (p.safeAreaButton, p.safeAreaButton.getLocalBounds()));
        text << region ("edit.compare", onScreen (p.compareButton, p.compareButton.getLocalBounds()));
        const auto items = p.orientation.itemRects();
        for (size_t i = 0; i < items.size(); ++i)
            text << region ("edit.orientation" + juce::String ((int) i), onScreen (p.orientation, items[i]));
        text << "liveedit " << (int) edit->selectedLayer << " " << edit->selectedIndex << " " << (p.stage.showSafeArea ? 1 : 0) << " "
             << (p.stage.compareRaw ? 1 : 0) << " " << (int) p.stage.guides.size() << "\n";
        const auto& camera = context->activeScene().camera;
        text << "livecamera " << camera.x << " " << camera.y << " " << camera.scale << "\n";
    }

    // The scene editor's effects: the inspector's title, the effect grid's cells and the
    // spectrum's switch where the inspector shows them, the scene's effects and spectrum,
    // and the spectrum's handles on the stage while it is selected.
    if (const auto* edit = dynamic_cast<const EditView*> (screens[Screen::edit].get()); edit != nullptr && edit->parts != nullptr)
    {
        // The layer list's lines by kind ("layer.ambient", "layer.picture.2"), for walks
        // that pick a layer by what it is.
        if (const auto* layers = edit->parts->layers)
        {
            // The names are picked by the number of the layer's kind, so their order must follow
            // EditView::Layer. A kind beyond the six is written as "layer.other"; a new kind needs
            // its name here and the 6 below raised.
            static constexpr const char* kinds[] = { "pictures", "picture", "camera", "background", "ambient", "spectrum" };
            const auto lines = layers->lines();
            const auto tops = layers->rowTops (lines);
            // Each row needs the next row's top for its height, so the loop also ends when tops
            // runs out. Here the full height is reported, without the 4 pixels editorLines takes
            // off.
            for (size_t i = 0; i < lines.size() && i + 1 < tops.size(); ++i)
            {
                const auto kind = (int) lines[i].layer;
                auto name = juce::String ("layer.") + (kind >= 0 && kind < 6 ? kinds[kind] : "other");
                if (lines[i].layer == EditView::Layer::picture)
                    name << "." << lines[i].index;
                text << region (name, onScreen (*layers, { 0, tops[i], layers->getWidth(), tops[i + 1] - tops[i] }));
            }
        }
        const auto& inspector = edit->parts->inspectorColumn;
        text << "liveinspector " << inspector.title << "\n";
        text << "livevalue inspectorRows " << (int) inspector.stack.rows.size() << "\n";
        // A std::function, because the lambda has to call itself by name for the children. The
        // spectrum's switch is recognised by its translated label: if the inspector's text changes
        // and the one here does not, the "spectrumToggle" line goes missing without an error.
        std::function<void (const juce::Component&)> walk = [&] (const juce::Component& c) {
            if (const auto* grid = dynamic_cast<const EffectGrid*> (&c))
            {
                // The cell's number is taken as the AmbientType, so the grid must lay its cells
                // out in the order of that enum.
                const auto cells = grid->cellRects (grid->getWidth());
                for (size_t n = 0; n < cells.size(); ++n)
                    text << region (juce::String ("effect.") + zvcam::ambient::preset ((zvcam::AmbientType) n).id, onScreen (*grid, cells[n]));
            }
            else if (const auto* toggle = dynamic_cast<const kit::ToggleRow*> (&c); toggle != nullptr && toggle->label == TRANS ("Show the spectrum"))
                text << region ("spectrumToggle", onScreen (toggle->toggle, toggle->toggle.getLocalBounds()));
            for (const auto* child : c.getChildren())
                walk (*child);
        };
        walk (inspector);
        for (const auto& e : context->activeScene().ambient)
            text << "liveambient " << e.typeName << " " << (e.enabled ? 1 : 0) << "\n";
        const auto& sp = context->activeScene().spectrum;
        text << "livespectrum " << (sp.enabled ? 1 : 0) << " " << (sp.customRect ? 1 : 0) << " " << sp.rect.getX() << " " << sp.rect.getY()
             << " " << sp.rect.getWidth() << " " << sp.rect.getHeight() << "\n";
        // The handles' lines are written just while the spectrum is both on and selected.
        if (sp.enabled && edit->selectedLayer == EditView::Layer::spectrum)
            for (int i = 0; i < 8; ++i)
            {
                // The 7 x 7 box has the handle in its middle pixel: a handle at 100, 50 gives 97,
                // 47, 7, 7, and three pixels on each side of 100 make up the width.
                const auto at = edit->parts->stage.handlePoint (i).toInt();
                text << region ("spectrum.handle" + juce::String (i), onScreen (edit->parts->stage, { at.x - 3, at.y - 3, 7, 7 }));
            }
    }
    text << editorLines (*context, dynamic_cast<const EditView*> (screens[Screen::edit].get()));
    text << "livevalue pill " << pill.state << "\n";
    text << "livevalue virtualCamera " << (context->settings.virtualCamera ? 1 : 0) << "\n";
    text << "livevalue myMedia " << context->settings.myMedia.size() << "\n";
    text << "livevalue toast " << StudioToast::activeTitle() << "\n";
    if (const auto* stage = dynamic_cast<const StageView*> (screens[Screen::stage].get()))
        text << stage->describeForTests();
    // describeMask gives an empty text while its screen is hidden, so no test for that is needed
    // here.
    if (const auto* mask = dynamic_cast<const MaskView*> (screens[Screen::mask].get()))
        text << describeMask (*mask);

    text << describeGoLive();

    const auto* scenes = dynamic_cast<const ScenesView*> (screens[Screen::scenes].get());
    if (scenes == nullptr || scenes->parts == nullptr)
        return text;
    if (const auto* bar = scenes->parts->bar)
    {
        text << "livebar " << bar->statusText << "\n";
        // This asks for the button's own flag, not whether it shows: on a hidden Scenes screen a
        // visible button keeps its line, with an empty area.
        if (bar->actionButton.isVisible())
            text << region ("action", onScreen (bar->actionButton, bar->actionButton.getLocalBounds()));
        // A check button without a caption is left out even when it is visible.
        if (bar->checkButton.isVisible() && bar->checkButton.getButtonText().isNotEmpty())
            text << region ("check", onScreen (bar->checkButton, bar->checkButton.getLocalBounds()));
    }
    if (const auto* grid = scenes->parts->grid)
    {
        // The part of the grid the Scenes screen shows (the grid scrolls inside it).
        if (grid->isShowing())
            text << region ("grid", grid->getLocalArea (scenes, scenes->getLocalBounds()).getIntersection (grid->getLocalBounds())
                                        + grid->getScreenPosition());
        // The library is asked per orientation, so the same scene can count as downloaded in one
        // and not in the other; the tiles are reported for the orientation in use now.
        const auto orientation = orientationOf (*context);
        for (int i = 0; i < (int) grid->tiles.size(); ++i)
        {
            const auto& tile = grid->tiles[(size_t) i];
            // Tiles marked add or mine are passed over, so the library is not asked about them.
            // The loop's index still counts them, as tileRect needs the place in the full list.
            if (tile.add || tile.mine)
                continue;
            // Tile areas are not cut to the part of the grid that shows. A reader compares them
            // with the "grid" line to learn whether a tile must be scrolled into view first.
            text << region ("tile." + tile.id, onScreen (*grid, grid->tileRect (i, grid->getWidth())));
            text << "livetile " << tile.id << " " << (context->library->isDownloaded (tile.id, orientation) ? 1 : 0) << " "
                 << context->library->getDownloadProgress (tile.id, orientation) << "\n";
        }
    }
    return text;
}

// The Go live screen: where its switches, action button and camera choice are, what the
// card, the camera choice and the meters say, and the texts of a dialog over the page.
juce::String LivePage::describeGoLive() const
{
    juce::String text;
    // Swaps each line break for a space, so a text of several lines stays on its report line.
    const auto oneLine = [] (const juce::String& s) { return s.replaceCharacters ("\r\n", "  "); };
    // Dialogs are looked for before the Go live screen is, so one over any screen is reported.
    // Just direct children of the page count, and each showing dialog gets a line of its own.
    for (auto* child : getChildren())
        if (auto* dialog = dynamic_cast<OverlayDialog*> (child); dialog != nullptr && dialog->isShowing())
        {
            juce::StringArray texts;
            // Goes through the whole dialog, hidden parts included, unlike collectTexts. Button
            // captions are not gathered.
            std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
                if (auto* label = dynamic_cast<juce::Label*> (&c))
                    texts.add (label->getText());
                else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
                    texts.add (editor->getText());
                else if (auto* note = dynamic_cast<kit::Note*> (&c))
                    texts.add (note->text);
                else if (auto* help = dynamic_cast<platform::SetupHelp*> (&c))
                    texts.add (help->paragraphs.joinIntoString (" ") + " " + help->command);
                for (auto* inner : c.getChildren())
                    collect (*inner);
            };
            collect (*dialog);
            text << "livevalue golivedialog " << oneLine (texts.joinIntoString (" | ")) << "\n";
        }

    const auto* view = dynamic_cast<const OutputView*> (screens[Screen::goLive].get());
    if (view == nullptr || view->parts == nullptr)
        return text;
    const auto& p = *view->parts;
    const auto place = [] (const juce::Component& c) { return onScreen (c, c.getLocalBounds()); };
    text << region ("golive.vcam", place (p.cameraRow->toggle));
    // The row's flag decides here, not the button's: with the row hidden the area is empty
    // whatever the button itself reports.
    text << region ("golive.action", p.actionRow->isVisible() ? place (p.actionButton) : juce::Rectangle<int>());
    text << region ("golive.window", place (p.windowRow->toggle));
    text << region ("golive.camera", place (p.cameraChoice));
    text << region ("golive.offset", place (p.offsetRow->slider));
    text << "livevalue goliveoffset " << p.offsetRow->slider.getValue() << "\n";
    // The numbers stand before the status because that is free text with spaces: a reader takes
    // three values and then the rest of the line.
    text << "livevalue golivevcam " << context->cameraState << " " << (p.cameraRow->toggle.isEnabled() ? 1 : 0) << " "
         << (p.cameraRow->toggle.getToggleState() ? 1 : 0) << " " << oneLine (p.cameraRow->status) << "\n";
    text << "livevalue golivedetail " << oneLine (p.detailNote->text) << "\n";
    // The id is 0 while nothing is selected. The shown text comes last for the same reason as the
    // status above.
    text << "livevalue golivecamera " << p.cameraChoice.getSelectedId() << " " << p.cameraChoice.getText() << "\n";
    // The meter's place in the list is part of the name, so the second one is "golivemeter.1";
    // reordering the meters changes what a name stands for.
    for (size_t i = 0; i < p.meters.size(); ++i)
        text << "livevalue golivemeter." << (int) i << " " << p.meters[i]->value << "\n";
    return text;
}
}
