/*
 * Builds a three-column screen for the virtual camera, the camera input, sound sync, performance
 * meters, a preview and the live apps' guides, and keeps it in step with the LiveContext. A
 * control writes its value into live.settings and reports it with settingsEdited, or calls the
 * engine directly. Change messages from the context lead to refresh, which reads the settings, the
 * scene and the conditions back into the controls. A one-second timer polls only the engine's
 * figures, plus the camera list at a slower pace. The widgets live in Parts, partly as raw
 * pointers to rows that the column stacks own, so the constructor must fill them before the first
 * refresh.
 */
#include "live/views/OutputView.h"
#include "camera/linux/CaptureWindowMac.h"
#include "live/LiveContext.h"
#include "live/LivePlatform.h"
#include "live/LivePreview.h"
#include "live/views/GoLiveGuides.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
namespace
{
// Appends a small note to the stack, which owns it; the returned reference is valid only as long
// as that row stays in the stack. The colour becomes the note's accent, and leaving it out gives a
// transparent one.
kit::Note& addNote (kit::Stack& stack, ModernLookAndFeel& laf, const juce::String& text, bool boxed, juce::Colour box = {})
{
    auto& note = stack.add (std::make_unique<kit::Note> (laf, text));
    note.size = 11.5f;
    note.boxed = boxed;
    note.accent = box;
    return note;
}

// The card belongs to the column's stack. Callers fill its body through the returned reference,
// and layOut later finds it again among the stack's rows by its type.
kit::Card& addCard (kit::Column& column, ModernLookAndFeel& laf, int icon, const juce::String& title)
{
    return column.stack.add (std::make_unique<kit::Card> (laf, (StudioIcons::Id) icon, title));
}

// A row of the fixed height holding one widget that the layout places.
kit::Fixed& addHolder (kit::Stack& stack, juce::Component& widget, std::function<juce::Rectangle<int> (juce::Rectangle<int>)> place)
{
    // The row only shows the widget and does not own it. The layout function keeps a reference to
    // it, so the widget must still exist whenever the row is laid out.
    auto& row = stack.add (std::make_unique<kit::Fixed> (30));
    row.addAndMakeVisible (widget);
    row.layout = [&widget, place] (juce::Rectangle<int> r) { widget.setBounds (place (r)); };
    return row;
}

// Sets a note's text; repaints it and lays its parent out again only when the text changed.
bool setNote (kit::Note& note, const juce::String& text)
{
    // The timer path comes through here every second, so unchanged text must cost no repaint and
    // no layout. A new text can wrap to another number of lines, which is why the parent is laid
    // out as well.
    if (note.text == text)
        return false;
    note.text = text;
    note.repaint();
    if (auto* parent = note.getParentComponent())
        parent->resized();
    return true;
}

// Lays a column out from the inside, then the outside, then the inside again. The card bodies go
// first so that changed contents are in place when the column positions its cards. JUCE calls
// resized from setBounds only when the size changes, so the cards are told explicitly at the end;
// otherwise a card that kept its size would keep an old inner layout. Rows that are not cards,
// such as the preview, are left to the column.
void layOut (kit::Column& column)
{
    for (auto& row : column.stack.rows)
        if (auto* card = dynamic_cast<kit::Card*> (row.get()))
            card->body.resized();
    column.resized();
    for (auto& row : column.stack.rows)
        if (auto* card = dynamic_cast<kit::Card*> (row.get()))
            card->resized();
}

// Reads the audio meter as of now. Without a host, or with a host that has no meter, the result is
// a default Summary, so callers need no null check.
AudioHealthMeter::Summary audioLoad (const LiveContext& live)
{
    if (live.host != nullptr)
        if (const auto* meter = live.host->audioHealth())
            return meter->read (AudioHealthMeter::clockSeconds());
    return {};
}
}

//==============================================================================
OutputView::Parts::Parts (ModernLookAndFeel& laf)
    : left (laf, {}, StudioIcons::check),
      middle (laf, {}, StudioIcons::check),
      right (laf, {}, StudioIcons::check),
      clapButton (laf, TRANS ("Clap check"), (StudioIcons::Id) 18, 0),
      orientation (laf),
      appPicker (laf),
      actionButton (laf, {}, (StudioIcons::Id) 105, 0),
      fullQualityButton (laf, TRANS ("Try full quality again"), (StudioIcons::Id) 51, 0)
{
    // The three columns serve as bare containers: the cards inside them carry the frames, and the
    // gap of 12 separates one card from the next.
    for (auto* column : { &left, &middle, &right })
    {
        column->framed = false;
        column->pad = 0;
        column->stack.gap = 12;
    }
    clapButton.setTooltip (TRANS ("Clap 4-6 times in front of the camera: Zorva measures the real offset"));
    // The order is a contract: item 0 is portrait and item 1 landscape, both in the change handler
    // and in refresh.
    orientation.items = { { TRANS ("Portrait 1080x1920") }, { TRANS ("Landscape 1920x1080") } };
    appPicker.items = { { "TikTok LIVE" }, { "OBS" }, { "Streamlabs" } };   // the apps' own names
}

OutputView::Parts::~Parts() = default;

// The callbacks capture this and reach the widgets through parts, so they must not run once parts
// has been reset. The listener and the first refresh come last because refresh dereferences the
// row pointers set on the way.
OutputView::OutputView (LiveContext& context) : live (context), parts (std::make_unique<Parts> (context.lookAndFeel))
{
    auto& laf = live.lookAndFeel;
    const auto& palette = laf.getPalette();
    auto& p = *parts;

    // Left column: the virtual camera and the output, then the camera input.
    auto& vcam = addCard (p.left, laf, 42, TRANS ("Virtual camera"));
    p.cameraRow = &vcam.body.add (std::make_unique<VirtualCameraRow> (live));
    p.cameraRow->toggle.onClick = [this] { switchClicked (parts->cameraRow->toggle.getToggleState()); };
    // The toast's body is the switch's tooltip, which refresh fills with the reason while the
    // switch is disabled. Hover and click therefore give the same words.
    p.cameraRow->onDisabledClick = [this] {
        live.toast (StudioToast::Type::info, TRANS ("Zorva Camera cannot be turned on here"), parts->cameraRow->toggle.getTooltip());
    };
    p.detailNote = &addNote (vcam.body, laf, {}, true, palette.info);
    // The button takes its preferred width but never more than the row: a preferred 180 stays 180
    // in a row of 260 and becomes 150 in a row of 150.
    p.actionRow = &addHolder (vcam.body, p.actionButton, [this] (juce::Rectangle<int> r) {
        return r.withWidth (juce::jlimit (0, r.getWidth(), parts->actionButton.preferredWidth()));
    });
    p.actionButton.onClick = [this] { actionClicked(); };
    p.conditionsNote = &addNote (vcam.body, laf, {}, true, palette.info);
    p.windowRow = &vcam.body.add (std::make_unique<kit::ToggleRow> (
        laf, TRANS ("Output window"),
        TRANS ("A window called %s that live apps capture when an account cannot use virtual cameras yet")
            .replace ("%s", zvcam::CaptureWindowMac::title())));
    p.windowRow->onChange = [this] (bool on) {
        live.settings.captureWindow = on;
        live.settingsEdited();
        // Brings the note about the window's place up to date now instead of at the next timer
        // tick.
        refreshStats();
    };
    p.windowNote = &addNote (vcam.body, laf, {}, true, palette.info);
    // Must be hidden here: refreshStats changes the visibility only when the text changes, and an
    // empty note compared with an empty place text counts as no change.
    p.windowNote->setVisible (false);
    addHolder (vcam.body, p.orientation, [this] (juce::Rectangle<int> r) {
        // A narrow column takes the smaller type, so both sizes stay readable.
        auto& seg = parts->orientation;
        // The widths are measured with compact off, so the choice does not depend on the previous
        // layout. Items 130 and 140 wide need 270: a row of 250 switches to compact, a row of 300
        // does not.
        seg.compact = false;
        seg.compact = seg.itemWidth (0) + seg.itemWidth (1) > r.getWidth();
        return r;
    });
    p.orientation.onChange = [this] (int item) {
        live.setOrientation (item == 0 ? zvcam::Orientation::portrait : zvcam::Orientation::landscape);
    };
    addNote (vcam.body, laf, TRANS ("30 frames per second. Portrait for TikTok; landscape for apps that need it."), false);
    p.gpuNote = &addNote (vcam.body, laf, {}, true, palette.accentAmber);
    p.fullQualityRow = &addHolder (vcam.body, p.fullQualityButton, [this] (juce::Rectangle<int> r) {
        return r.withWidth (juce::jlimit (0, r.getWidth(), parts->fullQualityButton.preferredWidth()));
    });
    // Starts hidden; refreshStats decides on the row when the graphics message changes.
    p.fullQualityRow->setVisible (false);
    p.fullQualityButton.onClick = [this] {
        live.engine->gpuFullQualityAgain();
        refreshStats();
    };

    auto& input = addCard (p.left, laf, 126, TRANS ("Input"));
    addHolder (input.body, p.cameraChoice, [] (juce::Rectangle<int> r) { return r; });
    p.cameraChoice.onChange = [this] { cameraPicked(); };
    p.cameraNote = &addNote (input.body, laf, {}, false);
    p.slowNote = &addNote (input.body, laf, {}, true, palette.accentAmber);
    p.lockRow = &input.body.add (std::make_unique<kit::ToggleRow> (laf, TRANS ("Lock exposure and white balance"),
                                                                   TRANS ("Stops colour flicker in the composite; recommended")));
    p.lockRow->onChange = [this] (bool on) {
        live.settings.cameraLocked = on;
        live.settingsEdited();
    };

    // Middle column: sound and picture sync, then the performance meters.
    auto& sync = addCard (p.middle, laf, 59, TRANS ("Sound and picture in sync"));
    // The card gets a plain pointer to the button, which remains a member of Parts.
    sync.header = &p.clapButton;
    sync.headerWidth = p.clapButton.preferredWidth();
    sync.addAndMakeVisible (p.clapButton);
    p.clapButton.onClick = [this] { clapClicked(); };
    p.latencies = &sync.body.add (std::make_unique<KeyValues> (live));
    p.alignRow = &sync.body.add (std::make_unique<kit::ToggleRow> (
        laf, TRANS ("Align automatically"), TRANS ("Zorva holds back whichever arrives first, from the latency of your devices")));
    p.alignRow->onChange = [this] (bool on) {
        live.settings.avAutomatic = on;
        live.settingsEdited();
    };
    p.offsetRow = &sync.body.add (std::make_unique<kit::SliderRow> (laf, TRANS ("Sound offset"), -300.0, 300.0, 1.0,
                                                                    kit::SliderRow::Fmt::SignedMs, 96));
    // While the slider moves, the value goes straight to the engine so that the change can be
    // heard at once. settingsEdited waits for the release, so one drag reports one edit instead of
    // one per millisecond step.
    p.offsetRow->onChange = [this] (float value) {
        live.settings.avManualMs = (double) value;
        live.engine->setAvSync (live.settings.avAutomatic, (double) value);
    };
    p.offsetRow->onRelease = [this] { live.settingsEdited(); };
    p.adviceNote = &addNote (sync.body, laf, {}, true, palette.info);
    p.clapNote = &addNote (sync.body, laf, {}, false);

    auto& performance = addCard (p.middle, laf, 117, TRANS ("Performance"));
    // The meters stand in the order of the labels, and refreshStats pairs them with the readings
    // by index, so both lists must keep the same order.
    for (const auto& label : golive::meterLabels())
        p.meters.push_back (&performance.body.add (std::make_unique<Meter> (live, label)));
    addNote (performance.body, laf,
             TRANS ("The picture runs on its own threads below the audio's priority. Audio numbers cover the last 10 s; any overload means a click in the sound."),
             false);

    // Right column: the output preview and the live apps' guides.
    p.preview = &p.right.stack.add (std::make_unique<LivePreview> (live, 112));
    p.preview->hudLabel = "Zorva Camera";
    // The output window may open over this preview where the screen has no room beside
    // the program's window: it shows the same picture.
    p.preview->setComponentID (zvcam::CaptureWindowMac::previewId);
    auto& use = addCard (p.right, laf, 124, TRANS ("Use it in your live app"));
    addHolder (use.body, p.appPicker, [] (juce::Rectangle<int> r) { return r; });
    p.appPicker.onChange = [this] (int app) { showGuide (app); };
    p.guideNote = &addNote (use.body, laf, {}, false);
    p.guideNote->size = 12.0f;
    p.guideNote->textColour = palette.textSecondary;
    p.guideRow = &use.body.add (std::make_unique<kit::Fixed> (30));
    // The row owns this button; parts keeps only a pointer to it, valid as long as the row exists.
    p.guideButton = p.guideRow->own (std::make_unique<kit::Btn> (laf, golive::guideButtonText(), (StudioIcons::Id) 105, 2));
    p.guideRow->layout = [this] (juce::Rectangle<int> r) {
        parts->guideButton->setBounds (r.withWidth (juce::jlimit (0, r.getWidth(), parts->guideButton->preferredWidth())));
    };
    p.guideButton->onClick = [] { guides::open (platform::setupGuideSlug); };
    // Without the maker's web site there is no page to open, so no button.
    p.guideRow->setVisible (! guides::url (platform::setupGuideSlug).isEmpty());

    // Fills the guide's text even when the picker already stands on item 0, because showGuide sets
    // the note outside its check for a changed selection.
    showGuide (0);
    addAndMakeVisible (p.left);
    addAndMakeVisible (p.middle);
    addAndMakeVisible (p.right);
    live.addChangeListener (this);
    refreshCameras();
    refresh();
    startTimer (1000);
}

// The listener is removed before the parts go, because a change message would run refresh on
// widgets that no longer exist. JUCE delivers timer callbacks on the message thread, so none can
// come between the reset and stopTimer while the destructor runs there.
OutputView::~OutputView()
{
    live.removeChangeListener (this);
    parts.reset();
    stopTimer();
}

// Runs even while the screen is hidden, unlike the timer, so the controls already show the current
// settings when it appears.
void OutputView::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

void OutputView::timerCallback()
{
    if (! isShowing())
        return;
    refreshStats();
    // With a counter starting at 0 the list is renewed on ticks 2, 5, 8 and so on, about every
    // three seconds. Ticks while hidden return earlier and do not count.
    if (parts->ticks++ % 3 == 2)
        refreshCameras();
}

//==============================================================================
void OutputView::installOrExplain()
{
    // Where installing is not allowed, the reason is put into cameraState. The change message then
    // brings refresh round, and the card shows the matching explanation and button. JUCE delivers
    // that message later, not inside this call.
    if (live.mayInstallVirtualCamera())
        live.engine->installExtension();
    else
    {
        live.cameraState = (int) zvcam::VirtualCameraState::notInApplications;
        live.sendChangeMessage();
    }
}

// The wish is stored even when the camera cannot start yet. An installation is attempted only when
// switching on from a state that is neither running nor waiting with a new build; switching off
// changes the setting alone.
void OutputView::switchClicked (bool on)
{
    live.settings.virtualCamera = on;
    const auto state = (zvcam::VirtualCameraState) live.cameraState;
    if (on && state != zvcam::VirtualCameraState::running && state != zvcam::VirtualCameraState::newBuildWaits)
        installOrExplain();
    live.settingsEdited();
}

void OutputView::actionClicked()
{
    // The code comes from golive::cardFor and is stored by refresh together with the button's
    // text, so the click does what the visible label says. Other codes do nothing.
    switch (parts->buttonAction)
    {
        case 3: platform::openCameraPrivacySettings(); break;
        case 2: installOrExplain(); break;
        case 1: platform::openVirtualCameraSettings(); break;
        default: break;
    }
}

// Item ids are 1 for no camera and the list index plus 2 for a camera, so id 4 means cameras[2].
// JUCE returns 0 when nothing is selected, which leaves the setting alone, as does an id beyond
// the list.
void OutputView::cameraPicked()
{
    const int id = parts->cameraChoice.getSelectedId();
    if (id < 1)
        return;
    if (id == 1)
        live.settings.camera = "none";
    else if (id - 2 < (int) parts->cameras.size())
        live.settings.camera = parts->cameras[(size_t) (id - 2)].first;
    else
        return;
    live.settingsEdited();
}

void OutputView::clapClicked()
{
    // The check starts only with the camera permission granted (0) and a camera that the engine
    // reports by name; otherwise the user gets a toast. Refreshing at once updates the status and
    // the button without waiting for the timer.
    if (live.permission() == 0 && live.engine->stats().cameraName.isNotEmpty())
    {
        live.engine->startClapCheck (8.0);
        refreshStats();
        return;
    }
    live.toast (StudioToast::Type::warning, TRANS ("Clap check needs the camera"), TRANS ("Choose a camera first."));
}

//==============================================================================
void OutputView::refresh()
{
    auto& p = *parts;
    const auto stats = live.engine->stats();
    const auto state = (zvcam::VirtualCameraState) live.cameraState;
    const auto& s = live.settings;

    // Values are written back without notification. Otherwise a refresh could set off the handlers
    // that edit the settings, and those edits would lead to further refreshes.
    p.cameraRow->toggle.setToggleState (s.virtualCamera, juce::dontSendNotification);
    p.windowRow->toggle.setToggleState (s.captureWindow, juce::dontSendNotification);
    p.lockRow->toggle.setToggleState (s.cameraLocked, juce::dontSendNotification);
    p.alignRow->toggle.setToggleState (s.avAutomatic, juce::dontSendNotification);

    // While the user holds the slider, its value is left alone so that a refresh cannot pull the
    // thumb away from the mouse.
    if (! p.offsetRow->slider.isMouseButtonDown())
    {
        p.offsetRow->slider.setValue (s.avManualMs, juce::dontSendNotification);
        p.offsetRow->repaint();
    }

    // The orientation is read from the active scene, not from the settings, so switching to a
    // scene with another output also moves this control.
    const int shown = live.activeScene().output.orientation == zvcam::Orientation::landscape ? 1 : 0;
    if (p.orientation.selected != shown)
    {
        p.orientation.selected = shown;
        p.orientation.repaint();
    }

    const auto conditions = live.conditions();
    const auto look = golive::cardFor (state, s.virtualCamera, stats.running && stats.sinkConnected, live.permission(),
                                       conditions.virtualCamera);
    p.buttonAction = look.action;
    p.cameraRow->status = look.title;
    p.cameraRow->tone = look.tone;
    p.cameraRow->repaint();

    // The text is assigned directly instead of through setNote because the colour and the
    // visibility change with it; layOutColumns at the end of refresh does the layout once for all
    // of them.
    p.detailNote->text = look.detail;
    p.detailNote->accent = look.tone == 1 ? live.lookAndFeel.getPalette().accentAmber : live.lookAndFeel.getPalette().info;
    p.detailNote->setVisible (look.detail.isNotEmpty());
    p.detailNote->repaint();

    p.actionButton.setButtonText (look.buttonText);
    p.actionButton.icon = (StudioIcons::Id) (p.buttonAction == 2 ? 51 : 105);
    p.actionRow->setVisible (look.buttonText.isNotEmpty());
    p.actionButton.repaint();

    setNote (*p.conditionsNote, conditions.virtualCameraNote);
    // A camera that is already on stays switchable even when the conditions no longer allow it, so
    // that it can be turned off. Once off under those conditions, the switch is greyed.
    const bool switchable = conditions.virtualCamera || s.virtualCamera;
    p.cameraRow->toggle.setEnabled (switchable);
    // The greyed switch says why on hover and on a click.
    auto why = conditions.virtualCameraNote.replace ("**", "");
    if (why.isEmpty())
        why = TRANS ("This computer cannot run Zorva Camera yet. Turn on **Output window** and add it in your live app with **Window capture**.").replace ("**", "");
    p.cameraRow->toggle.setTooltip (switchable ? juce::String() : why);
    p.offsetRow->setEnabled (true);

    // The list comes before the figures because refreshStats uses p.cameras to word the camera's
    // status.
    refreshCameras();
    refreshStats();
    layOutColumns();
}

void OutputView::refreshCameras()
{
    auto& p = *parts;
    const auto list = live.cameraNames();
    // The box is rebuilt only when the ids or their order differ, so the regular polling leaves an
    // unchanged list untouched. The item count forces the first fill, even when there is no camera
    // and both lists are empty.
    bool same = list.size() == p.cameras.size() && p.cameraChoice.getNumItems() > 0;
    for (size_t i = 0; same && i < list.size(); ++i)
        same = list[i].first == p.cameras[i].first;
    if (! same)
    {
        p.cameras = list;
        p.cameraChoice.clear (juce::dontSendNotification);
        p.cameraChoice.addItem (TRANS ("No camera (background only)"), 1);
        // Cameras without a name get no item, since a JUCE combo box does not accept empty text.
        // The id still follows the index: with the second of three names empty, the items have the
        // ids 2 and 4, and cameraPicked finds the right entry.
        for (size_t i = 0; i < p.cameras.size(); ++i)
            if (p.cameras[i].second.isNotEmpty())
                p.cameraChoice.addItem (p.cameras[i].second, (int) i + 2);
    }

    const auto& camera = live.settings.camera;
    // A stored camera that is not in the list falls back to the first one (2), and "none" or an
    // empty list to 1.
    int id = camera == "none" || p.cameras.empty() ? 1 : 2;
    for (size_t i = 0; i < p.cameras.size(); ++i)
        if (p.cameras[i].first == camera)
            id = (int) i + 2;
    // Without notification, the fallback is only shown. With one, cameraPicked would overwrite the
    // stored choice whenever that camera is unplugged.
    p.cameraChoice.setSelectedId (id, juce::dontSendNotification);
}

void OutputView::refreshStats()
{
    auto& p = *parts;
    const auto stats = live.engine->stats();
    const auto clap = live.engine->clapCheck();
    const auto audio = audioLoad (live);
    const auto& palette = live.lookAndFeel.getPalette();

    setNote (*p.cameraNote, golive::cameraStatus (stats, live.permission(), live.settings.camera == "none", ! p.cameras.empty()));
    setNote (*p.slowNote, golive::slowCameraText (stats));
    if (stats.cameraSlow != p.slowShown)
    {
        p.slowShown = stats.cameraSlow;
        layOut (p.left);
    }

    // The last message serves as the key: the note, the button's row and the layout are touched
    // only when the wording changes.
    if (const auto message = golive::graphicsMessage (stats); message != p.gpuMessage)
    {
        p.gpuMessage = message;
        setNote (*p.gpuNote, message);
        p.fullQualityRow->setVisible (golive::offersFullQuality (stats));
        layOut (p.left);
    }

    const int before = p.latencies->heightFor (p.latencies->getWidth());
    p.latencies->items = golive::latencyItems (stats);
    p.latencies->repaint();
    // True for any change of height, shrinking included. The height is taken before and after the
    // new items at the same width, so only the contents can make the difference.
    const bool latenciesGrew = p.latencies->heightFor (p.latencies->getWidth()) != before;

    const auto advice = golive::syncAdvice (stats);
    const auto box = advice.warn ? palette.accentAmber : palette.info;
    // The colour is compared separately because setNote repaints only for a new text, and the same
    // advice could change its colour alone.
    if (p.adviceNote->accent != box)
    {
        p.adviceNote->accent = box;
        p.adviceNote->repaint();
    }
    setNote (*p.adviceNote, advice.text);

    setNote (*p.clapNote, golive::clapStatus (clap));
    if (const auto place = windowPlaceText(); place != p.windowNote->text)
    {
        setNote (*p.windowNote, place);
        // setNote has already laid the card out, but with the old visibility, so the left column
        // is laid out again after this line.
        p.windowNote->setVisible (place.isNotEmpty());
        layOut (p.left);
    }
    p.clapButton.setEnabled (clap.state != 1);

    const auto readings = golive::meterReadings (stats, audio);
    // Stops at the shorter of the two lists, so a reading without a meter is ignored.
    for (size_t i = 0; i < readings.size() && i < p.meters.size(); ++i)
    {
        p.meters[i]->fraction = readings[i].fraction;
        p.meters[i]->value = readings[i].value;
        p.meters[i]->warn = readings[i].warn;
        p.meters[i]->repaint();
    }

    p.preview->hudLive = stats.running && stats.sinkConnected && live.settings.virtualCamera;
    // Both branches lay out the left and middle columns; the right one joins in only when the
    // height of the latency list has changed.
    if (latenciesGrew)
        layOutColumns();
    else
    {
        layOut (p.middle);
        layOut (p.left);
    }
}

// Gives the warning for an output window that covers this program, or an empty text when the
// window is off, not found or clear of it, or when this screen is hidden. The window is found by
// its title among the JUCE windows on the desktop, and the comparison uses screen coordinates.
juce::String OutputView::windowPlaceText() const
{
    if (! live.settings.captureWindow || ! isShowing())
        return {};
    juce::Rectangle<int> window;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getName() == zvcam::CaptureWindowMac::title())
            window = c->getScreenBounds();
    if (window.isEmpty())
        return {};
    // The preview is tested first because it lies inside the main window: an overlap with it would
    // also match the general test below and give the less exact message.
    if (parts->preview->isShowing() && window.intersects (parts->preview->getScreenBounds()))
        return TRANS ("No room beside Zorva on this screen: the output window sits over this page's preview. Drag it anywhere; live apps still capture it.");
    if (const auto* top = getTopLevelComponent(); top != nullptr && window.intersects (top->getScreenBounds()))
        return TRANS ("No room beside Zorva on this screen: the output window covers part of it. Drag it where it hides nothing you need.");
    return {};
}

void OutputView::showGuide (int app)
{
    auto& p = *parts;
    // Lets the constructor and the user's click share this path: a call from code moves the picker
    // too, and a click that has already moved it skips the repaint.
    if (p.appPicker.selected != app)
    {
        p.appPicker.selected = app;
        p.appPicker.repaint();
    }
    setNote (*p.guideNote, golive::guideText (app));
    layOut (p.right);
}

//==============================================================================
int OutputView::rightColumnWidth (int screenWidth)
{
    const int w = juce::jmax (0, screenWidth - 20);
    // The threshold makes the change seamless: at 644 the formula gives (624 - 24) / 3 = 200, the
    // fixed width used below it. At 700 it gives 218, and from 884 on the cap of 280 holds.
    return screenWidth >= 644 ? juce::jmin ((w - 24) / 3, 280) : 200;
}

void OutputView::resized()
{
    auto& p = *parts;
    const int w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);
    // Below 244 px the columns would not fit: the right column takes what there is.
    const int r = juce::jmin (w, rightColumnWidth (getWidth()));
    // What is left for the left and middle columns after the right one and two gaps of 12. At a
    // width of 1000, w is 980, r 280 and e 676, so both get 338 and the right column ends with
    // 280.
    const int e = juce::jmax (0, w - r - 24);
    int remaining = w;
    const int leftW = juce::jmin (w, e / 2);
    remaining -= leftW;
    // Widths and gaps are taken from what remains, so none can become negative. At a width of 240,
    // w is 220 and e is 0: the two gaps use 24 and the right column gets 196.
    const int g1 = juce::jmin (12, remaining);
    remaining -= g1;
    // Takes the other half including the odd pixel: an e of 677 is split into 338 and 339.
    const int middleW = juce::jmin (remaining, e - e / 2);
    remaining -= middleW;
    const int g2 = juce::jmin (12, remaining);
    remaining -= g2;
    p.left.setBounds (10, 10, leftW, h);
    p.middle.setBounds (10 + leftW + g1, 10, middleW, h);
    p.right.setBounds (10 + leftW + g1 + middleW + g2, 10, remaining, h);
    // Needed even when the bounds stay the same, because setBounds then does not call resized on
    // the columns.
    layOutColumns();
}

void OutputView::layOutColumns()
{
    layOut (parts->left);
    layOut (parts->middle);
    layOut (parts->right);
}
}
