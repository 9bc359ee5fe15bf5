/*
 * Builds the Mask screen and keeps it in step with the active scene. build() creates the widgets
 * once; their callbacks write straight into the scene and then report the edit through
 * live.sceneEdited(), or through maskEdited() where the mask itself changed. Change messages from
 * the context lead to refreshValues(), which sets the widgets without notifying, so a refresh is
 * not mistaken for an edit. A one-second timer keeps the AI status current and, on every second
 * tick, the camera comparison. Changes to the shapes call pushUndo() before and maskEdited()
 * after.
 */
#include "live/views/MaskParts.h"
#include "live/LiveContext.h"
#include "ui/ConfirmDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/TextFit.h"

namespace zvlive
{
namespace
{
constexpr float noteSize = 11.5f;
constexpr int rowH = 30;
constexpr int labelW = 84;

kit::Section& addSection (kit::Column& column, ModernLookAndFeel& laf, bool divider)
{
    return column.stack.add (std::make_unique<kit::Section> (laf, divider));
}

// The stack owns the note; the returned pointer is for later changes of text and colour and is
// valid only while the column lives.
kit::Note* addNote (kit::Stack& stack, ModernLookAndFeel& laf, const juce::String& text)
{
    auto& note = stack.add (std::make_unique<kit::Note> (laf, text));
    note.size = noteSize;
    return &note;
}

// Every slider gets the same label width, so the tracks of the different sections line up.
kit::SliderRow* addSlider (kit::Stack& stack, ModernLookAndFeel& laf, const juce::String& label, double min, double max,
                           double step, kit::SliderRow::Fmt fmt)
{
    return &stack.add (std::make_unique<kit::SliderRow> (laf, label, min, max, step, fmt, labelW));
}

kit::Btn* addButton (kit::Fixed& row, ModernLookAndFeel& laf, const juce::String& text, StudioIcons::Id icon, int kind)
{
    return row.own (std::make_unique<kit::Btn> (laf, text, icon, kind));
}

// A slider held by the mouse is left alone, or a refresh in the middle of a drag would pull it
// from under the pointer. The value is set without notification, because onChange would write it
// back to the scene as an edit.
void setSlider (kit::SliderRow* row, double value)
{
    if (row != nullptr && ! row->slider.isMouseButtonDown())
        row->slider.setValue (value, juce::dontSendNotification);
}

juce::String qualityName (zvcam::SegTier tier)
{
    switch (tier)
    {
        case zvcam::SegTier::accurate: return TRANS ("Accurate");
        case zvcam::SegTier::balanced: return TRANS ("Balanced");
        default: return TRANS ("Fast");
    }
}

// True both when there is no path at all and when nothing has been saved at the path yet.
bool referenceMissing (const juce::File& f)
{
    return f == juce::File() || ! f.existsAsFile();
}
}

// The chip numbers are shared by this function, modeChipOf(), pickMode() and the item list in
// refreshValues(): 0 AI, 1 AI with drawn areas, 2 green screen, 3 drawn areas. A new order has to
// be made in all four. Any other number gives an empty note.
juce::String modeNoteFor (int chip)
{
    switch (chip)
    {
        case 0: return TRANS ("AI finds the person in every frame; the drawn areas are not used. Best when you move around.");
        case 1: return TRANS ("AI keeps the person; the drawn areas keep what is not a person (desk, keyboard, microphone).");
        case 2: return TRANS ("Cuts by the screen colour; the drawn areas become a garbage mask. The cleanest edges, with a real green or blue screen.");
        case 3: return TRANS ("**Keep the camera still.** Only the drawn areas are kept: whatever leaves them is cut, and backdrop layers show only where the areas leave room.");
        default: return {};
    }
}

int modeChipOf (const zvcam::Scene& scene)
{
    // The green screen is tested first because pickMode() leaves the person mode stored when it is
    // turned on: a scene with both chroma and PersonMode::ai shows chip 2, not chip 0.
    if (scene.camera.chroma.enabled)
        return 2;
    switch (scene.camera.mask.personMode)
    {
        case zvcam::PersonMode::ai: return 0;
        case zvcam::PersonMode::aiDrawn: return 1;
        default: return 3;
    }
}

//==============================================================================
MaskView::MaskView (LiveContext& context) : live (context)
{
    // keyPressed() and keyStateChanged() depend on the view being able to take the keyboard focus.
    setWantsKeyboardFocus (true);
    build();
}

// Stops the change messages first, then closes the dialogs, since the name dialog's callback holds
// a plain pointer to this view. The widgets go last; reset() clears the pointer before it deletes
// them, so a method that checks parts returns early if it is reached meanwhile.
MaskView::~MaskView()
{
    live.removeChangeListener (this);
    if (nameDialog != nullptr)
        nameDialog->close();
    if (deleteQuestion != nullptr)
        deleteQuestion->close();
    parts.reset();
}

// The showing, cameraFrame and toast callbacks each replace the built-in source when they are set;
// this one overrides the component's own isShowing().
bool MaskView::isScreenShowing() const
{
    return showing ? showing() : isShowing();
}

bool MaskView::nameDialogOpen() const
{
    return nameDialog.getComponent() != nullptr;
}

juce::Image MaskView::latestFrame (int maxSide) const
{
    return cameraFrame ? cameraFrame (maxSide) : live.engine->latestCameraFrame (maxSide);
}

void MaskView::notify (StudioToast::Type type, const juce::String& title, const juce::String& body) const
{
    if (toast)
        toast (type, title, body);
    else
        StudioToast::show (type, title, body, LiveContext::toastMs, live.toastHost);
}

// Creates the widgets top to bottom and fills them at the end. The raw pointers in Parts point at
// rows the column owns. Callbacks look up parts when they run instead of capturing the local
// reference p, which is gone once build() returns.
void MaskView::build()
{
    auto& laf = live.lookAndFeel;
    parts = std::make_unique<Parts>();
    auto& p = *parts;

    p.tools = std::make_unique<kit::Seg> (laf);
    // The segment's index is cast straight to Tool in onChange, so these items must stay in the
    // order of that enum; keyPressed() also relies on index 0 being editPoints.
    p.tools->items = { { TRANS ("Edit points"), StudioIcons::pointer, true, true },
                       { TRANS ("Add area"), StudioIcons::squarePlus, true, true },
                       { TRANS ("Cut area"), StudioIcons::squareMinus, true, true } };
    p.tools->onChange = [this] (int t) {
        placing = (Tool) t;
        parts->tools->selected = t;
        // Choosing a tool also ends colour picking, otherwise the hint would go on asking for a
        // click on the green screen.
        pickingColour = false;
        repaint (hintArea);
        refreshValues();
    };

    p.undoButton = std::make_unique<kit::Btn> (laf, juce::String(), StudioIcons::undo, 2);
    p.undoButton->setTooltip (TRANS ("Undo (Ctrl+Z)"));
    p.undoButton->onClick = [this] { undo(); };

    // The rail takes a reference to the canvas, so the canvas has to exist first.
    p.canvas = std::make_unique<Canvas> (live, *this);
    p.rail = std::make_unique<Rail> (live, *this, *p.canvas);
    p.column = std::make_unique<kit::Column> (laf, juce::String(), StudioIcons::check);
    p.column->framed = false;
    p.column->pad = 0;

    // 1. Camera setups.
    {
        auto& s = addSection (*p.column, laf, false);
        auto& h = s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Camera setups"), StudioIcons::webcam));
        h.right = TRANS ("one per camera position");
        p.setups = &s.stack.add (std::make_unique<Setups> (live, *this));
        p.matchNote = addNote (s.stack, laf, {});
        // The match note and its button row stay hidden until checkReference() finds a setup to
        // offer.
        p.matchNote->setVisible (false);
        p.useSetupRow = &s.stack.add (std::make_unique<kit::Fixed> (rowH));
        p.useSetup = addButton (*p.useSetupRow, laf, TRANS ("Use this setup"), StudioIcons::check, 1);
        p.useSetupRow->layout = [this] (juce::Rectangle<int> r) {
            parts->useSetup->setBounds (r.withWidth (juce::jmin (r.getWidth(), parts->useSetup->preferredWidth())));
        };
        p.useSetupRow->setVisible (false);
        p.useSetup->onClick = [this] {
            // The index is read at the click, not when the button was made, because
            // checkReference() keeps updating it; -1 means there is no offer.
            if (parts->matchedSetup < 0)
                return;
            // The stored steps hold shapes from before the setup; undoing after the switch would
            // put them into the setup's mask.
            undoStack.clear();
            live.applySetup (parts->matchedSetup);
        };

        auto& saveRow = s.stack.add (std::make_unique<kit::Fixed> (rowH));
        p.saveSetup = addButton (saveRow, laf, TRANS ("Save as a camera setup"), StudioIcons::save, 0);
        p.detach = addButton (saveRow, laf, TRANS ("Detach"), StudioIcons::scissors, 2);
        p.detach->setTooltip (TRANS ("Keep this mask for this scene only"));
        // The save button gets its width first and the detach button what is left after a gap of
        // 6. In a row of 200 with a save button of 150, detach starts at 156 and is at most 44
        // wide; in a narrower row it shrinks to 0.
        saveRow.layout = [this] (juce::Rectangle<int> r) {
            const int w1 = juce::jmin (r.getWidth(), parts->saveSetup->preferredWidth());
            parts->saveSetup->setBounds (r.getX(), r.getY(), w1, r.getHeight());
            const int left = juce::jmax (0, r.getWidth() - w1 - 6);
            parts->detach->setBounds (r.getX() + w1 + 6, r.getY(), juce::jmin (left, parts->detach->preferredWidth()), r.getHeight());
        };
        p.saveSetup->onClick = [this] {
            askName (TRANS ("New camera setup"), live.nextSetupName(), [this] (juce::String name) { live.saveAsNewSetup (name); });
        };
        p.detach->onClick = [this] { live.unlinkSetup(); };
        addNote (s.stack, laf, TRANS ("A camera setup keeps the mask, the green screen and the reference frame of one camera position. Scenes using it change together when you edit the mask."));
    }

    // 2. Background removal.
    {
        auto& s = addSection (*p.column, laf, true);
        p.removalHeading = &s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Background removal"), StudioIcons::wand));
        p.modes = &s.stack.add (std::make_unique<kit::Chips> (laf));
        p.modes->onPick = [this] (int c) { pickMode (c); };
        p.modeNote = addNote (s.stack, laf, {});
        p.qualityRow = &s.stack.add (std::make_unique<kit::Fixed> (rowH));
        p.quality = p.qualityRow->own (std::make_unique<kit::Seg> (laf));
        // The index is stored as a PersonQuality, so the order must follow that enum.
        // refreshValues() also counts on Accurate being item 3.
        p.quality->items = { { TRANS ("Automatic") }, { TRANS ("Fast") }, { TRANS ("Balanced") }, { TRANS ("Accurate") } };
        p.quality->onChange = [this] (int q) {
            // Quality does not alter the mask, so this goes to sceneEdited() directly and neither
            // takes a reference frame nor marks the mask as done.
            live.activeScene().camera.mask.personQuality = (zvcam::PersonQuality) q;
            live.sceneEdited();
        };
        p.qualityRow->layout = [this] (juce::Rectangle<int> r) { parts->quality->setBounds (r); };
        p.qualityNote = addNote (s.stack, laf, {});
        p.cutStatus = addNote (s.stack, laf, {});
        p.actionRow = &s.stack.add (std::make_unique<kit::Fixed> (rowH));
        p.tryAgain = addButton (*p.actionRow, laf, TRANS ("Try again"), StudioIcons::refresh, 2);
        p.usualArea = addButton (*p.actionRow, laf, TRANS ("Add the usual area (desk and chair)"), StudioIcons::squarePlus, 2);
        // Reads the visibility of the first button to place the second: when "Try again" is
        // hidden, the other one moves to the left edge. Visibility therefore has to be set before
        // the row is laid out, as refreshCutStatus() does.
        p.actionRow->layout = [this] (juce::Rectangle<int> r) {
            int x = r.getX();
            if (parts->tryAgain->isVisible())
            {
                const int w = juce::jmin (r.getWidth(), parts->tryAgain->preferredWidth());
                parts->tryAgain->setBounds (x, r.getY(), w, r.getHeight());
                x += w + 6;
            }
            parts->usualArea->setBounds (x, r.getY(), juce::jmax (0, juce::jmin (r.getRight() - x, parts->usualArea->preferredWidth())),
                                         r.getHeight());
        };
        p.tryAgain->onClick = [this] {
            live.engine->retryPerson();
            // Shows the new state at once instead of at the next timer tick.
            refreshCutStatus();
        };
        p.usualArea->onClick = [this] {
            // The step is saved before the list is replaced, so Undo goes back to the state with
            // no area.
            pushUndo();
            zvcam::MaskShape shape;
            // Six points, mirrored about x = 0.5: a wide base from 0.05 to 0.95 that narrows to a
            // top edge from 0.35 to 0.65.
            shape.points = { { 0.05f, 1.0f }, { 0.05f, 0.42f }, { 0.35f, 0.30f }, { 0.65f, 0.30f }, { 0.95f, 0.42f }, { 0.95f, 1.0f } };
            live.activeScene().camera.mask.shapes = { shape };
            selectedShape = 0;
            // -1 means that no point is selected, which keeps the Delete key from acting on a
            // point of the earlier shape.
            selectedPoint = -1;
            maskEdited();
        };
    }

    // 3. Areas.
    {
        auto& s = addSection (*p.column, laf, true);
        s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Areas"))).right = TRANS ("added, then cut");
        p.shapes = &s.stack.add (std::make_unique<Shapes> (live, *this));
    }

    // 4. Edge.
    {
        auto& s = addSection (*p.column, laf, true);
        s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Edge")));
        p.feather = addSlider (s.stack, laf, TRANS ("Feather"), 0, 40, 1, kit::SliderRow::Fmt::Px);
        // Feather, expand and invert count as mask edits but add no undo step, because the undo
        // stack holds shapes only.
        p.feather->onChange = [this] (float v) {
            live.activeScene().camera.mask.feather = v;
            maskEdited();
        };
        p.expand = addSlider (s.stack, laf, TRANS ("Shrink / grow"), -20, 20, 1, kit::SliderRow::Fmt::SignedPx);
        p.expand->onChange = [this] (float v) {
            live.activeScene().camera.mask.expand = v;
            maskEdited();
        };
        p.invert = &s.stack.add (std::make_unique<kit::ToggleRow> (laf, TRANS ("Invert"), TRANS ("Keep the outside, replace the inside")));
        p.invert->onChange = [this] (bool on) {
            live.activeScene().camera.mask.invert = on;
            maskEdited();
        };
    }

    // 5. Green screen.
    {
        auto& s = addSection (*p.column, laf, true);
        p.greenSection = &s;
        s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Green screen"), StudioIcons::pipette));
        p.keyRow = &s.stack.add (std::make_unique<KeySwatchRow> (live));
        p.pickColour = addButton (*p.keyRow, laf, TRANS ("Pick colour"), StudioIcons::pipette, 0);
        p.keyRow->layout = [this] (juce::Rectangle<int> r) {
            const int w = juce::jmin (r.getWidth(), parts->pickColour->preferredWidth());
            parts->pickColour->setBounds (r.getRight() - w, r.getY(), w, r.getHeight());
        };
        // Works as a toggle: a second click leaves picking without choosing a colour. The button's
        // state is set by hand and without notification, so that it follows pickingColour, which a
        // tool change or Escape can also clear.
        p.pickColour->onClick = [this] {
            pickingColour = ! pickingColour;
            parts->pickColour->setToggleState (pickingColour, juce::dontSendNotification);
            if (pickingColour)
                notify (StudioToast::Type::info, TRANS ("Pick the screen colour"), TRANS ("Click on the green screen in the camera picture."));
            parts->canvas->repaint();
            repaint (hintArea);
        };
        // The chroma sliders report a plain scene edit, so moving them does not capture a
        // reference frame as maskEdited() could.
        auto edited = [this] { live.sceneEdited(); };
        p.similarity = addSlider (s.stack, laf, TRANS ("Similarity"), 0, 0.4, 0.01, kit::SliderRow::Fmt::Decimal2);
        p.similarity->onChange = [this, edited] (float v) { live.activeScene().camera.chroma.similarity = v; edited(); };
        p.smoothness = addSlider (s.stack, laf, TRANS ("Smoothness"), 0, 0.3, 0.01, kit::SliderRow::Fmt::Decimal2);
        p.smoothness->onChange = [this, edited] (float v) { live.activeScene().camera.chroma.smoothness = v; edited(); };
        p.spill = addSlider (s.stack, laf, TRANS ("Spill"), 0, 1, 0.05, kit::SliderRow::Fmt::Percent);
        p.spill->onChange = [this, edited] (float v) { live.activeScene().camera.chroma.spill = v; edited(); };
        addNote (s.stack, laf, TRANS ("The screen must be a saturated colour (green or blue) lit evenly; a white or grey wall cannot be keyed. Click Pick colour, then click on the screen in the camera picture."));
    }

    // 6. Reference frame.
    {
        auto& s = addSection (*p.column, laf, true);
        s.stack.add (std::make_unique<kit::Heading> (laf, TRANS ("Reference frame"), StudioIcons::camera));
        p.referenceNote = addNote (s.stack, laf, {});
        auto& row = s.stack.add (std::make_unique<kit::Fixed> (rowH));
        p.captureAgain = addButton (row, laf, TRANS ("Capture again"), StudioIcons::camera, 0);
        row.layout = [this] (juce::Rectangle<int> r) {
            parts->captureAgain->setBounds (r.withWidth (juce::jmin (r.getWidth(), parts->captureAgain->preferredWidth())));
        };
        p.captureAgain->onClick = [this] { captureReference(); };
    }

    addAndMakeVisible (*p.tools);
    addAndMakeVisible (*p.undoButton);
    addAndMakeVisible (*p.canvas);
    addAndMakeVisible (*p.rail);
    addAndMakeVisible (*p.column);
    // The rail is refreshed before the screen is laid out, since resized() asks whether its fifth
    // button is visible to find the rail's height.
    p.rail->refresh();
    live.addChangeListener (this);
    // Remembered before the first change message is handled, so that a message about this same
    // scene does not clear the undo steps and the selection.
    shownSceneId = live.activeScene().id;
    refreshValues();
    checkReference();
    startTimer (1000);
}

void MaskView::pickMode (int c)
{
    auto& cam = live.activeScene().camera;
    // Any chip other than 2 turns the green screen off. Chip 2 leaves the person mode as it was,
    // so code that asks whether the AI is in use has to look at chroma.enabled too.
    cam.chroma.enabled = c == 2;
    if (c == 0)
        cam.mask.personMode = zvcam::PersonMode::ai;
    else if (c == 1)
        cam.mask.personMode = zvcam::PersonMode::aiDrawn;
    else if (c == 3)
        cam.mask.personMode = zvcam::PersonMode::off;
    live.sceneEdited();
}

// Does nothing when the text is unchanged, which spares the regular refreshes a repaint. A new
// text can take more or fewer lines, so the column is laid out again.
void MaskView::setNote (kit::Note* note, const juce::String& text)
{
    if (note != nullptr && note->text != text)
    {
        note->text = text;
        note->repaint();
        layOutColumn();
    }
}

void MaskView::layOutColumn()
{
    // resized() is called directly because the column keeps its own size here, and setting the
    // same bounds again would not lay out its rows.
    if (parts != nullptr && parts->column != nullptr)
        parts->column->resized();
}

//==============================================================================
void MaskView::refreshValues()
{
    if (parts == nullptr)
        return;
    // Everything is read afresh from the active scene, so this can be called after any change. It
    // only reads the scene; the widgets are set without notification.
    auto& p = *parts;
    const auto& scene = live.activeScene();
    const auto& cam = scene.camera;

    setSlider (p.feather, cam.mask.feather);
    setSlider (p.expand, cam.mask.expand);
    setSlider (p.similarity, cam.chroma.similarity);
    setSlider (p.smoothness, cam.chroma.smoothness);
    setSlider (p.spill, cam.chroma.spill);
    p.invert->toggle.setToggleState (cam.mask.invert, juce::dontSendNotification);

    // The AI choices stay visible; where this computer has no person cut-out they are
    // disabled with the reason, and a scene stored with one keeps it (the drawn areas
    // are used meanwhile).
    const auto conditions = live.conditions();
    const juce::String reason = conditions.ai ? juce::String() : conditions.aiNote;
    const int chip = modeChipOf (scene);
    // The items are rebuilt each time because the AI can become available or unavailable while the
    // screen is open. Their order is the chip numbering.
    p.modes->items = { kit::Chips::Item (TRANS ("AI (automatic)"), conditions.ai, reason),
                       kit::Chips::Item (TRANS ("AI + drawn areas"), conditions.ai, reason),
                       kit::Chips::Item (TRANS ("Green screen")),
                       kit::Chips::Item (TRANS ("Drawn areas only")) };
    p.modes->selected = chip;
    p.modes->repaint();
    p.removalHeading->right = conditions.ai ? TRANS ("AI runs on this computer") : juce::String();
    p.removalHeading->repaint();

    // Without AI, the two AI chips show the reason in place of their note and the drawn-areas chip
    // shows it below its own. The green screen's note stays as it is, since it does not need the
    // AI.
    juce::String note = modeNoteFor (chip);
    if (! conditions.ai && (chip == 0 || chip == 1))
        note = reason;
    else if (! conditions.ai && chip == 3 && reason.isNotEmpty())
        note << "\n" << reason;
    setNote (p.modeNote, note);

    const int q = (int) cam.mask.personQuality;
    if (p.quality->selected != q)
    {
        p.quality->selected = q;
        p.quality->repaint();
    }
    // The person mode can still be an AI one while the green screen is on, so all three conditions
    // are needed: with chroma on and PersonMode::ai stored, the quality row stays hidden.
    const bool aiMode = cam.mask.personMode == zvcam::PersonMode::ai || cam.mask.personMode == zvcam::PersonMode::aiDrawn;
    p.qualityRow->setVisible (conditions.ai && aiMode && ! cam.chroma.enabled);
    // A quality this computer has no model for cannot be picked, and the row says why (a
    // scene stored with it runs the one named instead).
    if (p.quality->items.size() > 3 && p.quality->items[3].enabled != conditions.aiAccurate)
    {
        p.quality->items[3].enabled = conditions.aiAccurate;
        p.quality->repaint();
    }
    // The text is set before the visibility, because the next line reads it. The note follows the
    // quality row, so it never stands alone.
    setNote (p.qualityNote, conditions.aiAccurate ? juce::String() : conditions.aiAccurateNote);
    p.qualityNote->setVisible (p.qualityRow->isVisible() && p.qualityNote->text.isNotEmpty());
    p.greenSection->setVisible (cam.chroma.enabled);

    refreshCutStatus();

    p.pickColour->setToggleState (pickingColour, juce::dontSendNotification);
    p.keyRow->repaint();
    p.undoButton->setEnabled (! undoStack.empty());

    const bool linked = p.setups->inUse() >= 0;
    p.detach->setVisible (linked);
    const auto saveText = linked ? TRANS ("Save as a new setup") : TRANS ("Save as a camera setup");
    // Compared with the translated text, so the button is touched only when the link to a setup
    // has really changed.
    if (p.saveSetup->getButtonText() != saveText)
        p.saveSetup->setButtonText (saveText);
    // A new caption changes the button's preferred width and with it the place of the detach
    // button, so their row is laid out again.
    if (auto* row = p.saveSetup->getParentComponent())
        row->resized();

    p.shapes->repaint();
    layOutColumn();
    p.setups->repaint();
    p.canvas->repaint();
    repaint();
}

// Turns the engine's person state into the status note and decides which of the two action buttons
// show. It runs on each timer tick while the screen shows, from refreshValues() and after a retry,
// so it has to be cheap to repeat with nothing changed.
void MaskView::refreshCutStatus()
{
    if (parts == nullptr)
        return;
    auto& p = *parts;
    const auto& cam = live.activeScene().camera;
    juce::String text;
    auto colour = live.lookAndFeel.getPalette().info;
    // tryAgain marks states a retry may get out of; aiFailed marks those where the drawn areas
    // stand in for the AI.
    bool tryAgain = false, aiFailed = false;

    const auto stats = live.engine->stats();
    const auto conditions = live.conditions();
    // Without a person cut-out on this computer the AI never starts, whatever the engine
    // reports while it settles.
    const auto s = conditions.ai ? (int) stats.person.state : (int) zvcam::SegState::unavailable;
    // With the green screen on or the person mode off there is nothing to report: the text stays
    // empty and the note is hidden below. The cases are the integer values of SegState, so they
    // have to follow that enum.
    if (! cam.chroma.enabled && cam.mask.personMode != zvcam::PersonMode::off)
    {
        const auto& pal = live.lookAndFeel.getPalette();
        const auto q = qualityName (stats.person.tier);
        // States 1 to 3 make no sense to the user without a camera: in state 3 with no camera name
        // the note says the AI is waiting, not that it is on.
        if (s >= 1 && s <= 3 && stats.cameraName.isEmpty())
            text = TRANS ("The AI starts once there is a camera picture.");
        else
            switch (s)
            {
                case 0:
                    text = stats.running ? TRANS ("Starting the AI...") : TRANS ("The AI starts when the picture runs.");
                    break;
                case 1: text = TRANS ("Loading the AI model (%q)...").replace ("%q", q); break;
                case 2: text = TRANS ("Measuring this computer (%q)...").replace ("%q", q); break;
                case 3:
                    // The time keeps one decimal and the rate is rounded: 29.6 masks per second is
                    // shown as 30.
                    text = TRANS ("**AI on:** %q, %m ms per frame, %n frames per second.")
                               .replace ("%q", q)
                               .replace ("%m", juce::String (stats.person.avgMs, 1))
                               .replace ("%n", juce::String (juce::roundToInt (stats.person.masksPerSecond)));
                    colour = pal.accentGreen;
                    break;
                case 4:
                    text = TRANS ("**AI turned off:** this computer is too slow for it right now, so the drawn areas are used. Close other heavy apps, then try again.");
                    colour = pal.accentAmber;
                    tryAgain = aiFailed = true;
                    break;
                case 5:
                    text = TRANS ("**AI stopped** after an error, so the drawn areas are used.") + " (" + stats.person.note + ")";
                    colour = pal.accentAmber;
                    tryAgain = aiFailed = true;
                    break;
                case 6:
                    // The mode note already gives the reason where the AI chips are disabled.
                    if (conditions.ai)
                        text = TRANS ("AI background removal is not available on this computer. The drawn areas are used.");
                    // No retry is offered here, unlike in states 4 and 5, but the failure still
                    // counts, so the hint about drawing an area and the usual-area button can
                    // appear.
                    colour = pal.accentAmber;
                    aiFailed = true;
                    break;
                default: break;
            }
        // The line break is added only after an earlier text. Where the AI is missing from the
        // computer the text is still empty here, and the note would otherwise begin with a blank
        // line.
        if (aiFailed && cam.mask.shapes.empty())
            text << (text.isEmpty() ? "" : "\n") << TRANS ("**No area is drawn yet, so the whole camera is kept.** Draw the area to keep, or use the green screen.");

        // A running AI with a camera counts as a finished mask, but only once the user can see
        // this screen. The last test keeps the settings from being saved again on every tick.
        if (s == 3 && stats.cameraName.isNotEmpty() && isScreenShowing() && ! live.settings.maskDone)
        {
            live.settings.maskDone = true;
            live.saveSettings();
        }
    }

    // The wording goes in before the colour and visibility, and an empty text leaves the old
    // colour, since the note is then hidden.
    setNote (p.cutStatus, text);
    if (text.isNotEmpty())
        p.cutStatus->textColour = colour;
    p.cutStatus->setVisible (text.isNotEmpty());
    p.tryAgain->setVisible (tryAgain);
    // Offered only while no area exists and the drawn areas matter. In PersonMode::ai that is
    // after a failure: state 3 hides the button and state 4 shows it. In the other modes it shows
    // without one, unless the green screen is on.
    p.usualArea->setVisible (cam.mask.shapes.empty() && ! cam.chroma.enabled
                             && (cam.mask.personMode != zvcam::PersonMode::ai || aiFailed));
    // isVisible() gives a button's own flag even when its row is hidden, so the row can come back
    // once either button is wanted.
    p.actionRow->setVisible (p.tryAgain->isVisible() || p.usualArea->isVisible());
    p.actionRow->resized();
    layOutColumn();
}

//==============================================================================
void MaskView::pushUndo()
{
    // Keeps a copy of the whole list of shapes, so it must be called before the change it is meant
    // to undo. Beyond undoLimit the oldest step is dropped.
    undoStack.push_back (live.activeScene().camera.mask.shapes);
    while ((int) undoStack.size() > undoLimit)
        undoStack.erase (undoStack.begin());
}

// The common end of every mask change. The first edit with a camera picture also saves the
// reference frame, so later checks compare with the camera position the areas were drawn for.
// Without a picture the capture is skipped, which avoids its warning on each edit.
void MaskView::maskEdited()
{
    if (referenceMissing (live.referenceFile()) && parts != nullptr && parts->canvas->cameraImage.isValid())
        captureReference();
    // Saved once, at the first edit; later edits find the flag set and leave the settings file
    // alone.
    if (! live.settings.maskDone)
    {
        live.settings.maskDone = true;
        live.saveSettings();
    }
    live.sceneEdited();
}

void MaskView::undo()
{
    if (undoStack.empty())
        return;
    auto& shapes = live.activeScene().camera.mask.shapes;
    // The current shapes are overwritten and not kept, so there is no redo.
    shapes = std::move (undoStack.back());
    undoStack.pop_back();
    // The restored list can be shorter: with shape 2 selected and two shapes left the selection
    // becomes 1, and with none left it becomes -1.
    selectedShape = juce::jmin (selectedShape, (int) shapes.size() - 1);
    selectedPoint = -1;
    maskEdited();
}

// Opens a dialog for a name and calls onName with the trimmed text. An empty name does nothing and
// leaves the dialog open. Without a top-level component there is nowhere to show it, and onName is
// never called.
void MaskView::askName (const juce::String& title, const juce::String& initialName, std::function<void (juce::String)> onName)
{
    auto* host = getTopLevelComponent();
    if (host == nullptr)
        return;
    // The callback is made before the dialog exists, so it reaches the dialog through this shared
    // holder, which is filled once show() has returned.
    auto holder = std::make_shared<juce::Component::SafePointer<OverlayDialog>>();
    auto box = std::make_unique<QuickDialogs::RenameBox> (
        live.lookAndFeel, initialName,
        [holder, onName] (const juce::String& text) {
            const auto name = text.trim();
            if (name.isEmpty())
                return;
            if (auto* dialog = holder->getComponent())
                dialog->close();
            if (onName)
                onName (name);
        },
        40);
    nameDialog = OverlayDialog::show (*host, live.lookAndFeel, title, StudioIcons::webcam, std::move (box), 460, nullptr);
    *holder = nameDialog;
}

// Asks before a setup is deleted and ignores a row outside the list. The question states how many
// scenes use the setup, counted when it opens.
void MaskView::askToDeleteSetup (int row)
{
    auto* host = getTopLevelComponent();
    if (host == nullptr || row < 0 || row >= (int) live.setups.size())
        return;
    const auto& setup = live.setups[(size_t) row];
    int users = 0;
    for (const auto& scene : live.scenes)
        users += scene.camera.setup == setup.id ? 1 : 0;
    ConfirmDialog::Spec spec;
    spec.kind = 1;
    spec.icon = StudioIcons::trash;
    spec.title = TRANS ("%1 will be deleted permanently").replace ("%1", setup.name.quoted());
    spec.message = users > 0 ? TRANS ("Its folder and reference frame are deleted from your disk; the %n% scenes that use it keep their areas and green screen without it. **This can't be undone.**")
                                    .replace ("%n%", juce::String (users))
                              : TRANS ("Its folder and reference frame are deleted from your disk. **This can't be undone.**");
    spec.confirmText = TRANS ("Delete permanently");
    spec.confirmIcon = StudioIcons::trash;
    spec.cancelText = TRANS ("Cancel");
    // The rows may change while the question is open: the setup is found again by its id.
    juce::Component::SafePointer<MaskView> self (this);
    // Both buttons close through a SafePointer, as the question may be answered after the view has
    // gone.
    auto close = [self] {
        if (self != nullptr && self->deleteQuestion != nullptr)
            self->deleteQuestion->close();
    };
    auto question = std::make_unique<ConfirmDialog> (
        live.lookAndFeel, std::move (spec),
        [self, close, id = setup.id] {
            close();
            if (self == nullptr)
                return;
            // If an earlier setup was removed meanwhile, the one asked about in row 2 is now in
            // row 1 and is still found. If it is gone itself, nothing is deleted.
            for (int i = 0; i < (int) self->live.setups.size(); ++i)
                if (self->live.setups[(size_t) i].id == id)
                {
                    self->live.deleteSetup (i);
                    return;
                }
        },
        close);
    // An open question is closed first, so no more than one is up at a time.
    if (deleteQuestion != nullptr)
        deleteQuestion->close();
    deleteQuestion = OverlayDialog::show (*host, live.lookAndFeel, TRANS ("Delete camera setup?"), StudioIcons::trash,
                                          std::move (question), 460, nullptr);
}

// Depends on its arguments alone, so resized() can measure texts that are not showing. The order
// sets the priority: picking a colour hides the tool hints, and the view mode matters only while
// editing points.
juce::String MaskView::hintFor (bool picking, bool composite, Tool tool)
{
    const auto zoomHint = TRANS ("Ctrl + scroll zooms, Space + drag moves the picture.");
    if (picking)
        return TRANS ("Click on the green screen in the camera picture to pick its colour");
    if (tool == cutArea)
        return TRANS ("Click where to cut a hole (for example the gap between the desk legs)");
    if (tool == addArea)
        return TRANS ("Click on the camera picture to place a new area to keep, then drag its points to fit");
    if (composite)
        return TRANS ("Edit the areas over the output picture; the dim part is camera outside the frame. Hold C to see the camera alone.") + " " + zoomHint;
    return TRANS ("Drag a point to move it. Click an edge to add a point. Double-click a point (or press Delete) to remove it. Click inside an area to select it.")
           + " " + zoomHint;
}

void MaskView::paint (juce::Graphics& g)
{
    const bool composite = viewMode == 1 && live.activeScene().mode != zvcam::SceneMode::stage;
    const auto text = hintFor (pickingColour, composite, placing);
    if (text.isEmpty() || hintArea.getWidth() <= 0)
        return;
    auto layout = textfit::layoutFor (text, kit::font (noteSize, false), (float) hintArea.getWidth(), juce::Justification::centred,
                                      live.lookAndFeel.getPalette().textMuted);
    // The text block is centred on the hint area's middle, as resized() reserves room for the
    // tallest hint and most are shorter.
    const float h = layout.getHeight();
    layout.draw (g, { (float) hintArea.getX(), (float) hintArea.getCentreY() - h / 2.0f, (float) hintArea.getWidth(), h });
}

int MaskView::columnWidth (int screenWidth)
{
    // The 20 are the margins of 10 on both sides. A screen of 860 has 840 left and gives 280; from
    // 950 on the column stays at 310. Below 770 it is 250, the same as a third of 750, so the
    // width does not jump there. A screen of 200 gets 180, all there is.
    const int w = juce::jmax (screenWidth - 20, 0);
    const int a = screenWidth - 20 < 750 ? 250 : juce::jmin (w / 3, 310);
    return juce::jmin (a, w);
}

void MaskView::resized()
{
    if (parts == nullptr)
        return;
    // Each size is cut to the room still left, so a very small window gives zero sizes rather than
    // negative ones.
    auto& p = *parts;
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (W - 20, 0);
    const int b = juce::jmin (juce::jmax (H - 20, 0), 32);
    int toolW = 6;
    for (int i = 0; i < (int) p.tools->items.size(); ++i)
        toolW += p.tools->itemWidth (i) + 2;
    const int t = juce::jmin (w, toolW);
    p.tools->setBounds (10, 10, t, b);
    const int g = juce::jmin (w - t, 6);
    p.undoButton->setBounds (10 + t + g, 10, juce::jmin (w - t - g, 32), b);

    // With a height of 600 the tool row takes 32, y0 is 52 and R is 538, which ends 10 above the
    // bottom edge.
    const int r = juce::jmax (H - 20, 0) - b;
    const int y0 = b + 10 + juce::jmin (r, 10);
    const int R = r - juce::jmin (r, 10);
    const int A = columnWidth (W);
    p.column->setBounds (10 + w - A, y0, A, R);
    // L is the width left of the column after a gap of 10. For a screen of 1000 the column is 310
    // wide and L is 660.
    const int L = (w - A) - juce::jmin (w - A, 10);

    int h = 22;
    const auto f = kit::font (noteSize, false);
    // Measures all twelve combinations and keeps the tallest, so the canvas does not change its
    // height when the tool, the view or colour picking changes. The width is at least 1, because a
    // layout needs some width.
    for (int tool = 0; tool < 3; ++tool)
        for (int picking = 0; picking < 2; ++picking)
            for (int composite = 0; composite < 2; ++composite)
            {
                const auto layout = textfit::layoutFor (hintFor (picking != 0, composite != 0, (Tool) tool), f, (float) juce::jmax (1, L),
                                                        juce::Justification::centred, juce::Colours::black);
                h = juce::jmax (h, (int) std::ceil (layout.getHeight()) + 6);
            }
    h = juce::jmin (h, R);
    hintArea = { 10, y0 + R - h, L, h };

    const int m = juce::jmin (L, 44);
    const bool hold = p.rail->buttons[4]->isVisible();
    // The rail stands at the right end of L, beside the canvas, and is cut off above the hint when
    // its own height does not fit.
    p.rail->setBounds (10 + L - m, y0, m, juce::jmax (0, juce::jmin (R - h, Rail::heightFor (hold))));
    p.canvas->setBounds (10, y0, (L - m) - juce::jmin (L - m, 8), R - h);
}

//==============================================================================
bool MaskView::keyPressed (const juce::KeyPress& key)
{
    if (parts == nullptr)
        return false;
    // Returning true uses the key up; false lets it travel on to the parent components. Shortcuts
    // that have nothing to do therefore fall through to the false at the end.
    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();
    const bool none = ! shift && ! ctrl && ! alt && ! mods.isCommandDown();
    const auto ch = key.getTextCharacter();
    const int code = key.getKeyCode();
    auto& canvas = *parts->canvas;

    // Both the character and the key code are tested, since with Ctrl held the character may be a
    // control code instead of the letter.
    if (ctrl && ! shift && ! alt && (ch == 'z' || ch == 'Z' || code == 'Z' || code == 'z'))
    {
        undo();
        return true;
    }
    // Escape is used only when there is a tool or colour picking to leave; otherwise it passes on,
    // for example to close something further up.
    if (none && code == juce::KeyPress::escapeKey && (pickingColour || placing != editPoints))
    {
        placing = editPoints;
        parts->tools->selected = 0;
        parts->tools->repaint();
        pickingColour = false;
        repaint (hintArea);
        refreshValues();
        return true;
    }
    // Without a selected point the key is passed on, so Delete here never removes a whole area.
    if (none && (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) && selectedPoint >= 0)
    {
        canvas.deletePoint();
        return true;
    }
    // Shift is not ruled out, because many keyboards need it to type a plus.
    if (ctrl && (ch == '+' || ch == '=' || code == '+' || code == '='))
    {
        canvas.zoomAbout (1.5f, canvas.getLocalBounds().toFloat().getCentre());
        return true;
    }
    if (ctrl && (ch == '-' || code == '-'))
    {
        // The inverse of the 1.5 used for zooming in, so one step each way cancels out.
        canvas.zoomBy (0.6666667f);
        return true;
    }
    if (ctrl && (ch == '0' || code == '0'))
    {
        canvas.fit();
        return true;
    }
    if (none && code == juce::KeyPress::spaceKey)
    {
        // A held key repeats, and the flag keeps the cursor from being set again; the repeats
        // still return true so that they go nowhere else.
        if (! spaceHeld)
        {
            spaceHeld = true;
            canvas.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        return true;
    }
    // Looking at the camera alone has a meaning only in view mode 1, so elsewhere the key is
    // passed on.
    if (none && (ch == 'c' || ch == 'C' || code == 'C') && viewMode == 1)
    {
        if (! cameraHeld)
        {
            cameraHeld = true;
            canvas.repaint();
        }
        return true;
    }
    return false;
}

bool MaskView::keyStateChanged (bool)
{
    if (parts == nullptr)
        return false;
    auto& canvas = *parts->canvas;
    // keyPressed() reports presses only, so the release is found here by asking whether the key is
    // still down. The cursor is then worked out again from where the mouse is now.
    if (spaceHeld && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey))
    {
        spaceHeld = false;
        canvas.updateCursor (canvas.getMouseXYRelative().toFloat());
    }
    if (cameraHeld && ! juce::KeyPress::isKeyCurrentlyDown ('c') && ! juce::KeyPress::isKeyCurrentlyDown ('C'))
    {
        cameraHeld = false;
        canvas.repaint();
    }
    // False even after a release was handled, so other components can react to the same change.
    return false;
}

//==============================================================================
void MaskView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // undo() writes into the active scene, so steps from the previous one would put its shapes
    // into this one. The reference picture is dropped too, which makes the next check load it
    // again even if the path is the same.
    if (live.activeScene().id != shownSceneId)
    {
        shownSceneId = live.activeScene().id;
        undoStack.clear();
        selectedShape = 0;
        selectedPoint = -1;
        if (parts != nullptr)
            parts->referenceImage = {};
    }
    refreshValues();
}

void MaskView::timerCallback()
{
    // A hidden screen does no work and does not count ticks.
    if (! isScreenShowing())
        return;
    refreshCutStatus();
    // The comparison scales the camera picture and the setups' references, so it runs on every
    // second tick, about every two seconds.
    if ((ticks++ % 2) == 1)
        checkReference();
}
}
