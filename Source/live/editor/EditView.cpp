/*
 * Wires the editor's components together, keeps one selection and mirrors the active scene in the
 * controls. A changed selection posts a rebuild of the inspector, while a change message from the
 * context refreshes the bound rows in place, or falls back to the picture group when the selected
 * picture no longer exists. Values are read through the getters stored in Parts, so buildInspector
 * has to run before refreshValues. Answers from the add menu and the file chooser arrive later
 * and, like the posted rebuild, go through a SafePointer, since the editor may be gone by then.
 */
#include "live/editor/EditView.h"
#include "core/Paths.h"
#include "live/editor/EditParts.h"
#include "live/editor/InspectorPickers.h"
#include "live/LiveContext.h"
#include "camera/AmbientModel.h"
#include "pads/GlobalHotkeys.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
EditView::Parts::Parts (LiveContext& context, EditView& editor)
    : layersColumn (context.lookAndFeel, TRANS ("Layers"), (StudioIcons::Id) 16),
      inspectorColumn (context.lookAndFeel, TRANS ("Properties"), (StudioIcons::Id) 36),
      addButton (context.lookAndFeel, {}, (StudioIcons::Id) 6, 2),
      orientation (context.lookAndFeel),
      safeAreaButton (context.lookAndFeel, TRANS ("TikTok safe area"), (StudioIcons::Id) 111, 0),
      compareButton (context.lookAndFeel, TRANS ("Compare with the raw camera"), (StudioIcons::Id) 125, 0),
      stage (context, editor),
      strip (context)
{
}

EditView::EditView (LiveContext& c) : context (c)
{
    // The components receive this editor while its own parts pointer is still null, so their
    // constructors must not reach through it.
    parts = std::make_unique<Parts> (context, *this);
    auto& p = *parts;

    p.layers = &p.layersColumn.stack.add (std::make_unique<Layers> (context, *this));
    auto& note = p.layersColumn.stack.add (std::make_unique<kit::Note> (context.lookAndFeel,
        TRANS ("Drawn bottom up: scene, backdrop layers, camera (cut by the mask), overlays. Drag on the preview to move the camera or a picture layer.")));
    note.size = 11.5f;

    p.addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    p.addButton.setTooltip (TRANS ("Add a picture layer"));
    p.layersColumn.headerWidget = &p.addButton;
    p.layersColumn.headerWidgetWidth = 28;
    p.layersColumn.addAndMakeVisible (p.addButton);
    p.addButton.onClick = [this] { showAddMenu(); };

    p.orientation.compact = true;
    p.orientation.items = { { TRANS ("9:16 TikTok"), (StudioIcons::Id) 116, true, true },
                            { "16:9", (StudioIcons::Id) 78, true, true } };
    p.orientation.onChange = [this] (int item) {
        context.setOrientation (item == 0 ? zvcam::Orientation::portrait : zvcam::Orientation::landscape);
    };

    for (auto* b : { &p.safeAreaButton, &p.compareButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setClickingTogglesState (true);
    }
    p.safeAreaButton.setTooltip (TRANS ("TikTok safe area"));
    p.compareButton.setTooltip (TRANS ("Compare with the raw camera"));
    // The click has already flipped the toggle when onClick runs, so the new state is read, not
    // inverted.
    p.safeAreaButton.onClick = [this] { parts->stage.showSafeArea = parts->safeAreaButton.getToggleState(); };
    p.compareButton.onClick = [this] { parts->stage.compareRaw = parts->compareButton.getToggleState(); };

    for (juce::Component* child : std::initializer_list<juce::Component*> { &p.layersColumn, &p.inspectorColumn, &p.orientation,
                                                                         &p.safeAreaButton, &p.compareButton, &p.stage, &p.strip })
        addAndMakeVisible (child);

    context.addChangeListener (this);
    // The first build is direct: no inspector row exists yet that could be the caller and be
    // destroyed under itself.
    buildInspector();
    refreshValues();
}

EditView::~EditView()
{
    // Listening ends first, so no change message reaches refreshValues once parts is null. The
    // components then go while the editor's other members, which they can refer to, still exist.
    context.removeChangeListener (this);
    parts.reset();
    chooser.reset();
}

void EditView::select (Layer layer, int index)
{
    if (layer == selectedLayer && index == selectedIndex)
        return;
    selectedLayer = layer;
    // Only a single picture layer has an index; every other kind stores -1, whatever was passed.
    // Callers selecting those kinds should pass -1 too, or the equality test above never matches
    // and each call rebuilds the inspector.
    selectedIndex = layer == Layer::picture ? index : -1;
    rebuildSoon();
    if (parts->layers != nullptr)
        parts->layers->repaint();
}

void EditView::rebuildSoon()
{
    juce::Component::SafePointer<EditView> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
        {
            self->buildInspector();
            self->refreshValues();
        }
    });
}

// Copies the scene into the controls without notifications, so showing a value does not count as
// the user editing it.
void EditView::refreshValues()
{
    auto& p = *parts;
    for (auto& [row, get] : p.sliderBindings)
    {
        // A slider under a dragging mouse, or one whose child is under it, keeps its own value;
        // writing to it here would pull the thumb away from the hand.
        bool held = false;
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isDragging() && source.getComponentUnderMouse() != nullptr
                && (source.getComponentUnderMouse() == &row->slider || row->slider.isParentOf (source.getComponentUnderMouse())))
                held = true;
        if (held)
            continue;
        row->slider.setValue (get(), juce::dontSendNotification);
        row->repaint();
    }
    for (auto& [row, get] : p.toggleBindings)
        row->toggle.setToggleState (get(), juce::dontSendNotification);
    for (auto& [row, get] : p.chipBindings)
    {
        row->selected = get();
        row->repaint();
    }
    for (auto& [row, get] : p.swatchBindings)
    {
        row->current = get();
        row->repaint();
    }
    updateAmbientNotes();
    // The field is set directly, so onChange does not run and send the same orientation back to
    // the context.
    const int orientationItem = context.activeScene().output.orientation == zvcam::Orientation::landscape ? 1 : 0;
    if (p.orientation.selected != orientationItem)
    {
        p.orientation.selected = orientationItem;
        p.orientation.repaint();
    }
    p.layersColumn.resized();
    if (p.layers != nullptr)
        p.layers->repaint();
    p.strip.repaint();
}

void EditView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The index of the active scene is checked before activeScene() is used. The size is cast to
    // int so that a selectedIndex of -1 passes for the kinds without an index; an unsigned
    // comparison would reject it. With two pictures left, index 2 fails and the selection falls
    // back to the picture group.
    const bool valid = context.active >= 0 && context.active < (int) context.scenes.size();
    if (valid && selectedIndex < (int) context.activeScene().foreground.size())
        refreshValues();
    else
        select (Layer::pictures, -1);
}

namespace
{
const char* const hintText = "Drag to move. Scroll over the selected layer to zoom in or out.";

juce::Font hintFont() { return kit::font (11.5f, false); }

// The ambient effects' system-wide key as the user presses it.
juce::String ambientKeyText()
{
    return GlobalHotkeys::describe (juce::KeyPress ('F', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
}

// Stores a changed text, repaints the note and lays its parent out again (its height
// may have changed). A missing note is skipped.
void setNoteText (kit::Note* note, const juce::String& text)
{
    // Unchanged text returns early, so frequent refreshes do not lay the column out again each
    // time.
    if (note == nullptr || note->text == text)
        return;
    note->text = text;
    note->repaint();
    if (auto* parent = note->getParentComponent())
        parent->resized();
}

void showWhenNonEmpty (kit::Note* note)
{
    if (note != nullptr)
        note->setVisible (note->text.isNotEmpty());
}
}

void EditView::paint (juce::Graphics& g)
{
    const auto text = TRANS (hintText);
    if (text.isEmpty() || hintArea.getWidth() <= 0)
        return;
    const auto layout = textfit::layoutFor (text, hintFont(), (float) hintArea.getWidth(), juce::Justification::centred,
                                            context.lookAndFeel.getPalette().textMuted);
    // Centres the text by its real height, because resized() may give the area more or less room
    // than the text takes.
    const float y = (float) hintArea.getY() + ((float) hintArea.getHeight() - layout.getHeight()) * 0.5f;
    layout.draw (g, { (float) hintArea.getX(), y, (float) hintArea.getWidth(), layout.getHeight() });
}

// Shares out the room inside a margin of 10, strip first, then side columns, then the middle. Each
// size is capped by what is left, so a tiny window gives zero sizes, not negative ones. At 1200 by
// 800 the strip takes 116 and the columns are 654 high; the layers get 230, the inspector 295
// starting at x 895, and the middle keeps 635 from x 250, ending 10 short of the inspector.
void EditView::resized()
{
    auto& p = *parts;
    const int W = getWidth(), H = getHeight();
    const int w0 = juce::jmax (W - 20, 0), h0 = juce::jmax (H - 20, 0);

    // The scene strip is 116 high; a low screen gives it a quarter of its height (at
    // least 76), so the preview keeps its room.
    const int s = juce::jmin (h0, juce::jlimit (76, 116, h0 / 4));
    p.strip.setBounds (10, 10 + h0 - s, w0, s);
    const int h2 = (h0 - s) - juce::jmin (h0 - s, 10);

    const int layersWidth = juce::jmin (W - 20 >= 850 ? juce::jmin (w0 / 5, 230) : 170, w0);
    p.layersColumn.setBounds (10, 10, layersWidth, h2);
    int rest = w0 - layersWidth;
    const int g1 = juce::jmin (rest, 10);
    rest -= g1;
    const int x0 = 10 + layersWidth + g1;

    const int inspectorWidth = juce::jmin (W - 20 >= 1000 ? juce::jmin (w0 / 4, 300) : 250, rest);
    p.inspectorColumn.setBounds (w0 - inspectorWidth + 10, 10, inspectorWidth, h2);
    rest -= inspectorWidth;
    rest -= juce::jmin (rest, 10);
    const int c = rest;

    const int t = juce::jmin (h2, 32);
    int segWidth = 6;
    for (int i = 0; i < (int) p.orientation.items.size(); ++i)
        segWidth += p.orientation.itemWidth (i) + 2;
    segWidth = juce::jmin (segWidth, c);
    p.orientation.setBounds (x0, 10, segWidth, t);
    int left = c - segWidth;
    int gap = juce::jmin (left, 8);
    left -= gap;
    int x = x0 + segWidth + gap;

    // The labels are measured in full every time, so the choice between labelled and
    // icon-only buttons depends on the room alone, not on the previous choice.
    const auto safeText = TRANS ("TikTok safe area"), compareText = TRANS ("Compare with the raw camera");
    p.safeAreaButton.setButtonText (safeText);
    p.compareButton.setButtonText (compareText);
    if (left <= p.safeAreaButton.preferredWidth() + p.compareButton.preferredWidth() + 8)
    {
        p.safeAreaButton.setButtonText ({});
        p.compareButton.setButtonText ({});
    }
    // preferredWidth is asked again because the labels may just have been cleared.
    const int safeWidth = juce::jmin (left, p.safeAreaButton.preferredWidth());
    p.safeAreaButton.setBounds (x, 10, safeWidth, t);
    left -= safeWidth;
    x += safeWidth;
    gap = juce::jmin (left, 8);
    left -= gap;
    x += gap;
    p.compareButton.setBounds (x, 10, juce::jmin (left, p.compareButton.preferredWidth()), t);

    const auto hint = TRANS (hintText);
    // The hint wraps at the width of the middle column, so its height has to be measured before
    // the stage can get the rest; the colour does not affect the measurement.
    const int textHeight = hint.isEmpty() ? 6
                                          : (int) std::ceil (textfit::layoutFor (hint, hintFont(), (float) c,
                                                                                 juce::Justification::topLeft,
                                                                                 juce::Colours::white).getHeight()) + 6;
    const int g5 = juce::jmin (h2 - t, 8);
    const int hintHeight = juce::jmin (juce::jmax (22, textHeight), h2 - t - g5);
    const int stageTop = 10 + t + g5;
    // With h2 at 654, a toolbar of 32, a gap of 8 and a hint of 22, the stage is 592 high and
    // starts at 50.
    const int stageHeight = h2 - t - g5 - hintHeight;
    p.stage.setBounds (x0, stageTop, c, stageHeight);
    hintArea = { x0, stageTop + stageHeight, c, hintHeight };
    // The hint is painted by the editor itself, not by a child, so a moved hintArea needs a
    // repaint here.
    repaint();
}

void EditView::showAddMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("From the library..."));
    menu.addItem (2, TRANS ("Your picture as a backdrop layer..."));
    menu.addItem (3, TRANS ("Your picture as an overlay..."));
    juce::Component::SafePointer<EditView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&parts->addButton), [self] (int result) {
        if (self != nullptr)
            self->addMenuChosen (result);
    });
}

void EditView::addMenuChosen (int result)
{
    if (result == 1)
        select (Layer::pictures, -1);
    else if (result == 2 || result == 3)
        pickImage (result == 2);
}

void EditView::moveLayer (int delta)
{
    // A zero step would find the layer itself below and report an edit that changed nothing.
    if (delta == 0)
        return;
    auto& list = context.activeScene().foreground;
    const int n = (int) list.size();
    if (selectedIndex < 0 || selectedIndex >= n)
        return;
    const bool behind = list[(size_t) selectedIndex].behind;
    int moved = -1;
    // Backdrops and overlays can be mixed in the list, so the search passes over the other group.
    // With backdrop, overlay, backdrop and the first selected, +1 swaps places 0 and 2 and leaves
    // the overlay where it is.
    for (int t = selectedIndex + delta; t >= 0 && t < n; t += delta)
        if (list[(size_t) t].behind == behind)
        {
            std::swap (list[(size_t) selectedIndex], list[(size_t) t]);
            moved = t;
            break;
        }
    if (moved < 0)
    {
        // At the end of its group: only a backdrop going up or an overlay going down
        // crosses the camera; it lands just above the leading backdrop layers.
        if (behind != (delta > 0))
            return;
        // Copied before the erase, which would invalidate a reference. With two backdrops and an
        // overlay, moving the second backdrop up leaves one leading backdrop, so it goes back in
        // at place 1: the same place, but now the lowest overlay.
        auto item = list[(size_t) selectedIndex];
        list.erase (list.begin() + selectedIndex);
        item.behind = ! behind;
        int place = 0;
        while (place < (int) list.size() && list[(size_t) place].behind)
            ++place;
        list.insert (list.begin() + place, item);
        moved = place;
    }
    // Set before sceneEdited, so whatever reads the selection in response finds the layer at its
    // new place. select() is not used, as an unchanged index would skip the rebuild even though
    // the layer changed group.
    selectedIndex = moved;
    context.sceneEdited();
    rebuildSoon();
}

void EditView::pickImage (bool asBackdrop)
{
    FilePicker::Request request;
    request.title = asBackdrop ? TRANS ("A picture for a backdrop layer") : TRANS ("A picture for an overlay");
    request.folder = paths::picturesFolder();
    request.patterns = juce::StringArray::fromTokens ("*.png *.jpg *.jpeg *.webp *.heic *.PNG *.JPG *.JPEG *.WEBP *.HEIC", false);
    // Kept in a member because the answer comes after this method has returned; a new request
    // replaces the previous chooser.
    chooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<EditView> self (this);
    chooser->launch (request, [self, asBackdrop] (const juce::Array<juce::File>& chosen) {
        // A cancelled dialog gives an empty list, passed on as an empty File that imageChosen
        // ignores.
        if (self != nullptr)
            self->imageChosen (chosen.isEmpty() ? juce::File() : chosen.getFirst(), asBackdrop);
    });
}

void EditView::imageChosen (const juce::File& file, bool asBackdrop)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    // If the context does not take the file, the selection stays as it was; otherwise it goes to
    // the last entry of foreground, for a backdrop as for an overlay.
    if (context.addImageFile (file, asBackdrop))
        select (Layer::picture, (int) context.activeScene().foreground.size() - 1);
}

void EditView::updateAmbientNotes()
{
    auto& p = *parts;
    const auto stats = context.engine->stats();
    const auto keyText = ambientKeyText();

    if (p.ambientStatusNote != nullptr)
    {
        // Both numbers grow as quality falls: 1 means lighter effects, 2 or more means off. The
        // first matching case wins, so a ceiling of 2 hides the offer to turn the effects on
        // again, while ceiling 1 with level 2 shows it. With both at 0 and nothing hidden, the
        // text stays empty and the note disappears.
        const int ceiling = stats.tierQuality, level = stats.ambientQuality;
        juce::String text;
        bool turnOnAgain = false;
        if (! stats.ambientAvailable)
            text = TRANS ("This computer cannot draw the ambient effects yet. The picture runs as usual without them.");
        else if (ceiling >= 2)
            text = TRANS ("This computer is not fast enough for the ambient effects, so Zorva keeps them off and the live picture smooth.");
        else if (level >= 2)
        {
            text = TRANS ("The effects were turned off because this computer was busy.");
            turnOnAgain = true;
        }
        else if (ceiling == 1 || level == 1)
            text = TRANS ("This computer runs the effects lighter (fewer particles) to keep the picture smooth.");
        else if (stats.ambientHidden)
            text = TRANS ("Hidden for now. Press %k to show them again.").replace ("%k", keyText);
        setNoteText (p.ambientStatusNote, text);
        showWhenNonEmpty (p.ambientStatusNote);
        if (p.turnOnAgainRow != nullptr)
            p.turnOnAgainRow->setVisible (turnOnAgain);
    }

    const auto& scene = context.activeScene();
    if (p.maskNote != nullptr)
    {
        bool underCamera = false;
        for (const auto& effect : zvcam::ambient::drawnEffects (scene))
            underCamera = underCamera || effect.depth != zvcam::AmbientDepth::over;
        // A shape opens the picture only if it adds to the mask and has at least three points, the
        // fewest that enclose an area.
        bool maskAdds = false;
        for (const auto& shape : scene.camera.mask.shapes)
            maskAdds = maskAdds || (! shape.subtract && shape.points.size() >= 3);
        // Any one of these is enough to let the part under the camera show, and then the note is
        // not needed.
        const bool cutOut = scene.mode == zvcam::SceneMode::stage || scene.camera.chroma.enabled
                            || scene.camera.mask.personMode != zvcam::PersonMode::off || maskAdds;
        setNoteText (p.maskNote, TRANS ("The part under the camera shows only where the background is removed (Mask)."));
        p.maskNote->setVisible (underCamera && ! cutOut);
    }

    if (p.commentsNote != nullptr)
    {
        bool covered = false;
        const auto r = zvcam::ambient::spectrumRect (scene);
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        // The rectangle is compared as fractions of the frame; an empty one, or one wholly off the
        // left edge, is never covered.
        if (scene.spectrum.enabled && w > 0.0f && h > 0.0f && x + w > 0.0f)
        {
            if (scene.output.orientation == zvcam::Orientation::portrait)
                covered = (x < 0.72f && 0.66f < y + h && y < 0.92f) || (y + h > 0.92f && x < 1.0f && y < 1.0f);
            else
                covered = x < 0.38f && y + h > 0.6f && y < 1.0f;
        }
        setNoteText (p.commentsNote, covered ? TRANS ("This part may be covered by the comments on the viewers' phones.") : juce::String());
        showWhenNonEmpty (p.commentsNote);
    }

    // The key is inserted after translation, so the lookup uses a fixed text and a translation can
    // put the key anywhere in the sentence.
    auto hotkeyText = TRANS ("%k hides / shows the effects and the spectrum while live.").replace ("%k", keyText);
    if (context.ambientKeyRegistered && context.ambientKeyFailed)
        hotkeyText << " " << TRANS ("Another app is using this shortcut now.");
    for (auto* note : p.hotkeyNotes)
        setNoteText (note, hotkeyText);

    // setNoteText lays out only on changed text, and does so before the visibility is set, so
    // notes and rows just shown or hidden need this final layout.
    p.inspectorColumn.resized();
}
}
