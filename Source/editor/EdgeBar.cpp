// The edge bar as a window: construction, layout and size, placement on a display,
// fading, the 30 Hz timer, hover, clicks, the context menu, dragging with the drop
// guide, and handing the keyboard back to the application the user came from.
#include "editor/EdgeBar.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioIcons.h"
#include "ui/StudioModal.h"
#include "ui/UiClock.h"
#include "BinaryData.h"
#include <cmath>

namespace
{
// Puts a secondary window of the bar on the desktop: floating above other
// applications, never taking the keyboard, and click-through unless interactive.
void addFloatingWindow (juce::Component& c, bool interactive)
{
    c.setOpaque (false);
    c.setWantsKeyboardFocus (false);
    // A click on such a window leaves the keyboard where it was, so the user can go on typing in
    // the application behind it.
    c.setMouseClickGrabsKeyboardFocus (false);
    c.setAlwaysOnTop (true);
    int flags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;
    if (! interactive)
    {
        flags |= juce::ComponentPeer::windowIgnoresMouseClicks;
        c.setInterceptsMouseClicks (false, false);
    }
    // The native handle exists only once the component is on the desktop, so the panel style has
    // to come after this call.
    c.addToDesktop (flags);
    if (auto* peer = c.getPeer())
        NativeWindowStyle::makeFloatingPanel (peer->getNativeHandle());
}

juce::ValueTree& stateOf (CalvaneAudioProcessor& p) { return p.parameters.state; }

// Indexed by the stored size choice and kept in rising order: relayout walks down from the choice
// to index 0 until the bar fits, so an unsorted entry would break that search.
constexpr float sizeMultipliers[4] = { 0.85f, 1.0f, 1.25f, 1.5f };
}

//==============================================================================
EdgeBar::EdgeBar (CalvaneAudioProcessor& p, ModernLookAndFeel& laf)
    : processor (p), lookAndFeel (laf)
{
    logo = juce::ImageCache::getFromMemory (BinaryData::zorva_dial_logo_png, BinaryData::zorva_dial_logo_pngSize);
    setLookAndFeel (&laf);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAlwaysOnTop (true);
    // Gives the bar its items, scale and size before it gets a native window. It stays hidden
    // until showBar, which also starts the timer.
    relayout();
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    if (auto* peer = getPeer())
        NativeWindowStyle::makeFloatingPanel (peer->getNativeHandle());
    setVisible (false);
}

EdgeBar::~EdgeBar()
{
    // The timer goes first so that no tick reaches a flyout or guide that is being taken down.
    // Both windows hold a reference to this bar, so they are destroyed while it is still whole.
    stopTimer();
    flyout.reset();
    dropGuide.reset();
    NativeWindowStyle::forgetFrontApp();
    setLookAndFeel (nullptr);
}

//==============================================================================
// Stored choices

edgebar::Placement EdgeBar::placementOf (CalvaneAudioProcessor& p) { return edgebar::placementOf (stateOf (p)); }
void EdgeBar::setPlacement (CalvaneAudioProcessor& p, const edgebar::Placement& v) { edgebar::setPlacement (stateOf (p), v); }
int EdgeBar::sizeOf (CalvaneAudioProcessor& p) { return edgebar::sizeOf (stateOf (p)); }
void EdgeBar::setSizeChoice (CalvaneAudioProcessor& p, int v) { edgebar::setSizeChoice (stateOf (p), v); }
bool EdgeBar::labelsOf (CalvaneAudioProcessor& p) { return edgebar::labelsOf (stateOf (p)); }
void EdgeBar::setLabels (CalvaneAudioProcessor& p, bool v) { edgebar::setLabels (stateOf (p), v); }
float EdgeBar::opacityOf (CalvaneAudioProcessor& p) { return edgebar::opacityOf (stateOf (p)); }
void EdgeBar::setOpacity (CalvaneAudioProcessor& p, float v) { edgebar::setOpacity (stateOf (p), v); }
std::vector<edgebar::Button> EdgeBar::buttonsOf (CalvaneAudioProcessor& p) { return edgebar::buttonsOf (stateOf (p)); }
void EdgeBar::setButtons (CalvaneAudioProcessor& p, const std::vector<edgebar::Button>& v) { edgebar::setButtons (stateOf (p), v); }
edgebar::WheelMode EdgeBar::wheelModeOf (CalvaneAudioProcessor& p) { return edgebar::wheelModeOf (stateOf (p)); }
void EdgeBar::setWheelMode (CalvaneAudioProcessor& p, edgebar::WheelMode v) { edgebar::setWheelMode (stateOf (p), v); }

juce::String EdgeBar::buttonName (edgebar::Button b)
{
    const juce::String name (edgebar::displayNameOf (b));
    return name.isEmpty() ? name : juce::translate (name);
}

juce::String EdgeBar::fullNameOf (edgebar::Button b) const
{
    const juce::String name (edgebar::fullNameOf (b));
    return name.isEmpty() ? name : juce::translate (name);
}

void EdgeBar::settingsChanged()
{
    // The flyout is anchored to an item that the new settings may move or remove, so it closes
    // first. relayout then refreshes placement and the window size, which the placing on the next
    // line reads.
    hideFlyout();
    relayout();
    setBounds (edgebar::place (placement, getWidth(), getHeight(), screenArea()));
    repaint();
}

//==============================================================================
// Displays and the pointer

std::vector<edgebar::Screen> EdgeBar::screens() const
{
    // A set displayList replaces the desktop's own displays, as pointerPosition and
    // anyMouseButtonDown do for the mouse below. Code that needs these facts should ask these
    // three methods, or it would disagree with the rest of the bar.
    if (displayList)
        return displayList();
    std::vector<edgebar::Screen> list;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        list.push_back ({ d.totalArea, d.userArea, d.isMain });
    return list;
}

juce::Point<int> EdgeBar::mousePosition() const
{
    if (pointerPosition)
        return pointerPosition();
    return juce::Desktop::getMousePosition();
}

bool EdgeBar::mouseButtonDown() const
{
    if (anyMouseButtonDown)
        return anyMouseButtonDown();
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

//==============================================================================
// Layout

bool EdgeBar::isVertical() const
{
    // The override is -1 for none, 0 for horizontal and 1 for vertical. mouseDrag sets it while
    // the bar is carried towards another edge, and drop clears it, so outside a drag the placement
    // decides.
    if (orientationOverride >= 0)
        return orientationOverride == 1;
    switch (placement.edge)
    {
        case edgebar::Edge::Left:
        case edgebar::Edge::Right: return true;
        case edgebar::Edge::Top:
        case edgebar::Edge::Bottom: return false;
        case edgebar::Edge::Free:
        default: return placement.freeVertical;
    }
}

void EdgeBar::relayout()
{
    // The stored choices are read afresh each time, so a caller changes the stored state first and
    // then calls this; a value written only to these members would be lost here.
    placement = placementOf (processor);
    buttons = buttonsOf (processor);
    labels = labelsOf (processor);
    const bool vertical = isVertical();

    // With labels, the widest name plus 11 sets one width shared by the logo and the buttons, and
    // 40 is the least. Without labels both item sides are 40.
    int labelWidth = 40;
    if (labels)
    {
        labelWidth = std::max (labelWidth, ModernLookAndFeel::textWidth ("Zorva", 10.5f, true) + 11);
        for (auto b : buttons)
            labelWidth = std::max (labelWidth, ModernLookAndFeel::textWidth (buttonName (b), 10.5f, true) + 11);
    }
    const int itemLength = vertical ? (labels ? 52 : 40) : labelWidth;
    const int cross = vertical ? labelWidth : (labels ? 52 : 40);

    items.clear();
    int pos = 5;
    // Places one item along the bar's long side and moves pos past it with a gap of 2. The grip
    // takes 5 to 21, so the logo starts at 23. These are unscaled units; hitTestId and
    // itemScreenBounds apply the scale.
    auto add = [&] (Item::Kind kind, edgebar::Button b, int length)
    {
        Item item;
        item.kind = kind;
        item.button = b;
        item.bounds = vertical ? juce::Rectangle<int> (5, pos, cross, length) : juce::Rectangle<int> (pos, 5, length, cross);
        items.push_back (item);
        pos += length + 2;
    };
    // Music merely fills the argument for items that are not buttons; the button field is read
    // only when the kind is button.
    add (Item::Kind::grip, edgebar::Button::Music, 16);
    add (Item::Kind::logo, edgebar::Button::Music, itemLength);
    bool first = true;
    bool hasRec = false;
    for (auto b : buttons)
    {
        // Rec is held back and added last behind its own separator, wherever it stands in the
        // stored order. The first separator appears only if some other button exists.
        if (b == edgebar::Button::Rec)
        {
            hasRec = true;
            continue;
        }
        if (first)
            add (Item::Kind::separator, edgebar::Button::Music, 7);
        first = false;
        add (Item::Kind::button, b, itemLength);
    }
    if (hasRec)
    {
        add (Item::Kind::separator, edgebar::Button::Music, 7);
        add (Item::Kind::button, edgebar::Button::Rec, itemLength);
    }
    // pos already includes the gap of 2 after the last item, so adding 3 leaves a margin of 5, as
    // at the start. An upright bar without labels and with one button ends its last item at 114;
    // pos is 116 and the length 119.
    baseSize = vertical ? juce::Point<int> (cross + 10, pos + 3) : juce::Point<int> (pos + 3, cross + 10);

    // Fit the length into the display, stepping the size down, at worst to half size.
    const auto area = screenArea();
    const float available = (float) ((vertical ? area.getHeight() : area.getWidth()) - 28);
    const float baseLength = (float) (vertical ? baseSize.y : baseSize.x);
    int choice = sizeOf (processor);
    // With 900 available and a length of 800, choice 3 needs 1200 and choice 2 needs 1000, so
    // choice 1 is taken. A length of 1200 needs 1020 even at 0.85 and gets the scale 0.75. The
    // stored choice is not changed, so a larger display brings the chosen size back.
    while (choice > 0 && sizeMultipliers[choice] * baseLength > available)
        --choice;
    scale = sizeMultipliers[choice];
    if (scale * baseLength > available)
        scale = std::max (0.5f, available / baseLength);

    // This changes the size but not the position, so callers that want the bar docked follow up
    // with setBounds and edgebar::place.
    setSize (juce::roundToInt ((float) baseSize.x * scale), juce::roundToInt ((float) baseSize.y * scale));
    repaint();
}

juce::Rectangle<int> EdgeBar::screenArea() const
{
    juce::Point<int> point;
    // The point is the display centre that drop stored. Before any has been stored a null pointer
    // is passed, which leaves the choice of display to userAreaFor.
    const bool stored = edgebar::screenPointOf (processor.parameters.state, point);
    return edgebar::userAreaFor (screens(), stored ? &point : nullptr);
}

int EdgeBar::hitTestId (juce::Point<int> p) const
{
    // Items are kept in unscaled units, so the window position is divided by the scale: 60 at
    // scale 1.5 is looked up at 40. Separators, gaps and margins give -1, which the mouse handlers
    // treat as no item.
    const juce::Point<int> q ((int) ((float) p.x / scale), (int) ((float) p.y / scale));
    for (const auto& item : items)
        if (item.bounds.contains (q))
        {
            switch (item.kind)
            {
                case Item::Kind::grip: return gripId;
                case Item::Kind::logo: return logoId;
                case Item::Kind::button: return (int) item.button;
                case Item::Kind::separator:
                default: return -1;
            }
        }
    return -1;
}

juce::Rectangle<int> EdgeBar::itemScreenBounds (int id) const
{
    for (const auto& item : items)
    {
        // The inverse of hitTestId's mapping: a button's id is its enum value, the other kinds
        // have ids of their own. The first match wins, so separatorId means the first separator.
        const bool match = (id == gripId && item.kind == Item::Kind::grip)
                        || (id == logoId && item.kind == Item::Kind::logo)
                        || (id == separatorId && item.kind == Item::Kind::separator)
                        || (id >= 0 && id < edgebar::numButtons && item.kind == Item::Kind::button && (int) item.button == id);
        if (match)
            return (item.bounds.toFloat() * scale).getSmallestIntegerContainer() + getScreenPosition();
    }
    // An id without an item on the bar, such as a button that has been removed, stands for the
    // whole bar, so callers still get a usable anchor.
    return getScreenBounds();
}

juce::Rectangle<int> EdgeBar::besideBar (juce::Rectangle<int> panel, int id) const
{
    const auto bar = getScreenBounds();
    const auto item = itemScreenBounds (id);
    const auto list = screens();
    const int d = edgebar::screenHoldingMost (list, bar);
    // If no display holds the bar, a wide area around it stands in, so that the limits below have
    // something to work with and the panel stays near the bar.
    const auto user = d >= 0 ? list[(size_t) d].user : bar.expanded (2000);

    // The panel is cut to the display before it is positioned. Otherwise the right limit could lie
    // left of the left limit in the clamp at the end, and the panel would stick out.
    const int w = std::min (panel.getWidth(), user.getWidth());
    const int h = std::min (panel.getHeight(), user.getHeight());
    int x = 0, y = 0;
    if (isVertical())
    {
        y = item.getY() + item.getHeight() / 2 - h / 2;
        // "Before" means left of the bar, or above it in the other branch. For a bar at x 1880 on
        // the right edge and a panel 300 wide, x becomes 1880 - 10 - 300 = 1570. A free bar opens
        // towards the larger half of the display.
        bool before = placement.edge == edgebar::Edge::Right || placement.edge == edgebar::Edge::Bottom;
        if (placement.edge == edgebar::Edge::Free)
            before = bar.getCentreX() >= user.getCentreX();
        x = before ? bar.getX() - 10 - w : bar.getRight() + 10;
    }
    else
    {
        x = item.getX() + item.getWidth() / 2 - w / 2;
        bool before = placement.edge == edgebar::Edge::Bottom || placement.edge == edgebar::Edge::Right;
        if (placement.edge == edgebar::Edge::Free)
            before = bar.getCentreY() >= user.getCentreY();
        y = before ? bar.getY() - 10 - h : bar.getBottom() + 10;
    }
    x = std::max (user.getX(), std::min (x, user.getRight() - w));
    y = std::max (user.getY(), std::min (y, user.getBottom() - h));
    return { x, y, w, h };
}

bool EdgeBar::flyoutAbove() const
{
    // Makes the same choice as besideBar does for a horizontal bar; the two must agree, because
    // refreshFlyout uses this one to decide which edge of an open flyout stays still.
    if (isVertical())
        return false;
    if (placement.edge == edgebar::Edge::Bottom)
        return true;
    if (placement.edge != edgebar::Edge::Free)
        return false;
    const auto list = screens();
    const int d = edgebar::screenHoldingMost (list, getScreenBounds());
    return d >= 0 && getScreenBounds().getCentreY() >= list[(size_t) d].user.getCentreY();
}

//==============================================================================
// Showing, fading, handing the keyboard back

void EdgeBar::createGuide()
{
    // Made once and then reused, so both showBar and showGuide can call this without checking.
    if (dropGuide != nullptr)
        return;
    dropGuide = std::make_unique<DropGuide> (*this);
    dropGuide->cornerRadius = 12.0f;
    addFloatingWindow (*dropGuide, false);
    dropGuide->setVisible (false);
}

void EdgeBar::showBar()
{
    // relayout must come first: it loads the placement and sets the size that the next line uses.
    // The bar then starts fully opaque, and the timer fades it to the chosen opacity.
    relayout();
    setBounds (edgebar::place (placement, getWidth(), getHeight(), screenArea()));
    createGuide();
    currentOpacity = 1.0f;
    setAlpha (1.0f);
    setVisible (true);
    toFront (false);
    startTimerHz (30);
}

void EdgeBar::giveFrontBack()
{
    // The delayed call captures nothing of the bar, so it does not matter if the bar is destroyed
    // within the 60 ms.
    juce::Timer::callAfterDelay (60, [] { NativeWindowStyle::restoreFrontApp(); });
}

void EdgeBar::updateOpacity()
{
    const double now = uiclock::nowMs();
    const bool full = hovering || dragging || processor.getSessionRecorder().isRecording() || now < attentionUntilMs
                   || (flyout != nullptr && flyout->isVisible());
    const float target = full ? 1.0f : opacityOf (processor);
    // A difference this small counts as arrived, which ends the repainting of a bar at rest.
    if (std::abs (target - currentOpacity) < 0.005f)
        return;
    // Brightening is quicker than fading. At 30 ticks a second, going from 0.4 to 1 takes 3 steps
    // of 0.2, and going back takes 8 steps of at most 0.08, about a quarter of a second. The min
    // and max keep the last step from overshooting.
    currentOpacity = target > currentOpacity ? std::min (target, currentOpacity + 0.2f)
                                             : std::max (target, currentOpacity - 0.08f);
    setAlpha (std::clamp (currentOpacity, 0.0f, 1.0f));
    repaint();
}

//==============================================================================
// The timer

juce::String EdgeBar::signature (double now) const
{
    // A text of what the bar shows, which the timer compares with the last one to decide on a
    // repaint. Levels are rounded, so changes below one unit cost nothing. Something new drawn on
    // the bar that changes by itself needs a part here too.
    juce::String s;
    for (auto b : buttons)
        s << (isOn (b) ? "1" : "0") << ":" << juce::roundToInt (levelOf ((int) b)) << ",";
    const auto& recorder = processor.getSessionRecorder();
    if (recorder.isRecording())
    {
        const double rate = recorder.getSampleRate();
        // Whole seconds recorded, so the text changes once a second: 96000 samples at 48000 Hz
        // give 2. A rate of 0 gives 0 instead of a division by zero.
        s << (rate > 0.0 ? (juce::int64) ((double) recorder.samplesWritten.load() / rate) : (juce::int64) 0);
    }
    else
    {
        s << "-";
        // This mark vanishes when the offer of the take's folder runs out, and that change alone
        // brings the repaint that removes it.
        if (now < takeSavedUntilMs)
            s << "t";
    }
    return s;
}

void EdgeBar::timerCallback()
{
    const double now = uiclock::nowMs();

    // A take that just ended: offer its folder for five seconds.
    const bool recording = processor.getSessionRecorder().isRecording();
    // Compares with the previous tick, so the end of a recording is noticed once, whoever stopped
    // it. The folder is offered only if it exists.
    if (wasRecording && ! recording)
    {
        const auto take = processor.getSessionRecorder().getLastTake();
        if (take.folder.getFullPathName().isNotEmpty() && take.folder.isDirectory())
            takeSavedUntilMs = now + 5000.0;
    }
    wasRecording = recording;

    const bool buttonDown = mouseButtonDown();
    // Ends a drag whose button is already up, even if no mouseUp arrived. drop clears dragging, so
    // a mouseUp that comes later does not drop the bar a second time.
    if (dragging && ! buttonDown)
        drop (mousePosition());

    // The pointer must have rested on one item for 300 ms with no button down. The test against
    // flyoutId keeps an open flyout from being opened again on each tick.
    if (hoveredId >= 0 && ! buttonDown && ! dragging && flyoutId != hoveredId && hoverTimedId >= 0
        && now - hoverSinceMs >= 300.0)
        showFlyout (hoveredId);

    if (flyout != nullptr && flyout->isVisible())
    {
        const auto mouse = mousePosition();
        // -1 means that no closing is pending. Leaving both the item and the flyout starts a 250
        // ms wait, long enough to cross the gap of 10 between them; coming back or holding a
        // button cancels it.
        if (flyout->getScreenBounds().contains (mouse) || itemScreenBounds (flyoutId).contains (mouse) || buttonDown)
            flyoutCloseAtMs = -1.0;
        else if (flyoutCloseAtMs < 0.0)
            flyoutCloseAtMs = now + 250.0;
        else if (now >= flyoutCloseAtMs)
            hideFlyout();

        // Asked again because the branch above may just have hidden it. A changed undo text can
        // alter the height and needs a new layout; otherwise a plain repaint in every other 66 ms
        // slot keeps moving content current.
        if (flyout->isVisible())
        {
            if (undoTextFor (flyoutId) != flyout->undoLine)
                refreshFlyout();
            else if (((juce::int64) (now / 66.0)) % 2 == 0)
                flyout->repaint();
        }
    }

    // A run of level changes counts as one session, closed after 2 s without a further change.
    // While a button is held inside the flyout the session stays open, however long the pause.
    if (session.kind == Change::Kind::Level && now - lastLevelChangeMs > 2000.0
        && ! (flyout != nullptr && flyout->isVisible() && flyout->buttonHeld))
        finishLevelSession();

    const auto sig = signature (now);
    // The extra 100 ms go past the end of the attention period, so at least one repaint shows the
    // bar in its normal state again.
    if (sig != lastSignature || now < attentionUntilMs + 100.0)
    {
        lastSignature = sig;
        repaint();
    }
    updateOpacity();
}

//==============================================================================
// Mouse

void EdgeBar::mouseEnter (const juce::MouseEvent& e)
{
    hovering = true;
    // If this program is already in front, there is no other application to note, and the one
    // remembered earlier is kept.
    if (! juce::Process::isForegroundProcess())
        NativeWindowStyle::rememberFrontApp();
    mouseMove (e);
}

void EdgeBar::mouseMove (const juce::MouseEvent& e)
{
    const int id = hitTestId (e.getPosition());
    if (id != hoveredId)
    {
        // Moving to another item ends the level session of the old one, unless that button's
        // flyout is open; then hideFlyout, showFlyout or the timer ends it.
        if (session.kind == Change::Kind::Level && id != (int) session.button && (int) session.button != flyoutId)
            finishLevelSession();
        hoveredId = id;
        // Gaps between items have no id, so crossing one clears the timed item and the 300 ms wait
        // starts anew on the next.
        if (id < 0)
            hoverTimedId = -1;
        else if (id != hoverTimedId)
        {
            hoverTimedId = id;
            hoverSinceMs = uiclock::nowMs();
        }
        repaint();
    }
    setMouseCursor (id == gripId ? juce::MouseCursor::DraggingHandCursor
                    : id >= 0    ? juce::MouseCursor::PointingHandCursor
                                 : juce::MouseCursor::NormalCursor);
}

void EdgeBar::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    // The flyout is left open here, since the pointer may be on its way to it; the timer closes it
    // if it does not arrive.
    if (hoveredId >= 0)
    {
        if (session.kind == Change::Kind::Level && (int) session.button != flyoutId)
            finishLevelSession();
        hoveredId = -1;
        hoverTimedId = -1;
        repaint();
    }
}

void EdgeBar::mouseDown (const juce::MouseEvent& e)
{
    pressedId = hitTestId (e.getPosition());
    dragging = false;
    pressPoint = e.getPosition();
    const bool popup = e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
    if (popup)
    {
        // With no pressed item, the mouseUp that follows a menu click matches nothing and triggers
        // no button.
        pressedId = -1;
        hideFlyout();
        menu (e.getScreenPosition());
        return;
    }
    if (pressedId == gripId)
    {
        hideFlyout();
        grabOffset = e.getPosition();
    }
}

void EdgeBar::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedId != gripId)
        return;
    if (! dragging)
    {
        // Movement below 3 pixels still counts as a press, so a slightly unsteady click on the
        // grip does not move the bar.
        if (juce::roundToInt (e.getPosition().getDistanceFrom (pressPoint)) < 3)
            return;
        dragging = true;
    }
    // A motion event's position is relative to where the bar stood when the event was made;
    // on a busy program queued events would each add the bar's own move again and run it
    // ahead of the pointer, so the pointer's true place on the screen is read instead.
    const auto point = mousePosition();

    if (placement.edge != edgebar::Edge::Free)
    {
        const auto list = screens();
        const int d = edgebar::screenAt (list, point);
        if (d >= 0)
        {
            const auto u = list[(size_t) d].user;
            // Distances from the pointer to the four edges. In an area of 1920 x 1040, the point
            // (100, 500) is 100 from the left, 500 from the top and 540 from the bottom, so the
            // bar turns upright. A tie between side and top or bottom also goes to upright.
            const int left = point.x - u.getX(), right = u.getRight() - point.x;
            const int top = point.y - u.getY(), bottom = u.getBottom() - point.y;
            const int side = std::min (left, right);
            const bool wantVertical = side <= top && side <= bottom;
            if (wantVertical != isVertical())
            {
                // The stored placement does not change until the drop, and relayout reads it back,
                // so the turn has to go through the override.
                orientationOverride = wantVertical ? 1 : 0;
                relayout();
                for (const auto& item : items)
                    if (item.kind == Item::Kind::grip)
                    {
                        // The turned bar has another shape, and the old grab point might lie
                        // outside it. The grip's centre, scaled to window units, takes its place
                        // so that the pointer stays on the grip.
                        const auto c = item.bounds.getPosition() + juce::Point<int> (item.bounds.getWidth() / 2, item.bounds.getHeight() / 2);
                        grabOffset = { juce::roundToInt ((float) c.x * scale), juce::roundToInt ((float) c.y * scale) };
                        break;
                    }
            }
        }
    }
    setTopLeftPosition (point - grabOffset);
    showGuide (point);
}

void EdgeBar::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        drop (mousePosition());
        return;
    }
    const int id = hitTestId (e.getPosition());
    const int pressed = pressedId;
    pressedId = -1;
    // Press and release must be on the same item; sliding off before letting go cancels the click.
    if (id < 0 || id == gripId || id != pressed)
        return;
    if (id == logoId)
    {
        if (onShowMainWindow)
            onShowMainWindow();
        return;
    }
    const auto b = (edgebar::Button) id;
    click (b);
    // After a click on Speakers the keyboard goes back only if isSpeakerMode is set and answers
    // true; after other buttons it always does.
    if (b != edgebar::Button::Speakers || (isSpeakerMode && isSpeakerMode()))
        giveFrontBack();
}

void EdgeBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    const int id = hitTestId (e.getPosition());
    if (id < 0 || id >= edgebar::numButtons)
        return;
    // The axis that moved further counts, so a wheel still works where the system turns a scroll
    // with Shift held into a sideways one.
    const float delta = std::abs (w.deltaX) > std::abs (w.deltaY) ? w.deltaX : w.deltaY;
    wheel ((edgebar::Button) id, delta, e.mods.isShiftDown(), e.mods.isCommandDown(), w.isInertial, uiclock::nowMs());
}

//==============================================================================
// The context menu

juce::PopupMenu EdgeBar::contextMenu() const
{
    juce::PopupMenu m;
    m.setLookAndFeel (&lookAndFeel);
    StudioModal::addIconItem (m, 1, TRANS ("Open the full window"), (StudioIcons::Id) 97, true, false, juce::Colours::transparentBlack);
    StudioModal::addIconItem (m, 2, TRANS ("Customise the bar..."), (StudioIcons::Id) 3, true, false, juce::Colours::transparentBlack);
    m.addSeparator();
    StudioModal::addIconItem (m, 3, TRANS ("Quit Zorva Studio"), (StudioIcons::Id) 150, true, false, juce::Colours::transparentBlack);
    return m;
}

void EdgeBar::menuChosen (int id)
{
    // The ids are those given in contextMenu, and 0 is JUCE's result for a menu closed without a
    // choice. The keyboard goes back only then, since the other entries lead to this program's own
    // windows or end it.
    if (id == 1 && onShowMainWindow)
        onShowMainWindow();
    else if (id == 2 && onCustomise)
        onCustomise();
    else if (id == 3 && onQuit)
        onQuit();
    else if (id == 0)
        giveFrontBack();
}

void EdgeBar::menu (juce::Point<int> point)
{
    // JUCE closes a popup menu at once while the program is not the active application,
    // and the bar never takes the focus by itself: it takes it for the menu, and a
    // dismissed menu hands it back.
    if (auto* peer = getPeer())
        peer->grabFocus();
    // The menu answers later, when the bar may be gone; the safe pointer is then null and the
    // result is dropped.
    juce::Component::SafePointer<EdgeBar> self (this);
    contextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ point.x, point.y, 1, 1 }),
                                 [self] (int result)
                                 {
                                     if (self != nullptr)
                                         self->menuChosen (result);
                                 });
}

//==============================================================================
// Dragging and docking

void EdgeBar::showGuide (juce::Point<int> point)
{
    const auto list = screens();
    const int d = edgebar::screenAt (list, point);
    if (placement.edge == edgebar::Edge::Free || d < 0)
    {
        if (dropGuide != nullptr)
            dropGuide->setVisible (false);
        return;
    }
    const auto user = list[(size_t) d].user;
    const auto target = edgebar::dropTarget (point, getScreenBounds(), user);
    createGuide();
    const auto spot = edgebar::place ({ target.first, target.second, -1, -1, true }, getWidth(), getHeight(), user);
    // The guide stands out by 7 on each side, so a bar of 50 x 400 gets a frame of 64 x 414.
    const auto bounds = juce::Rectangle<int> (spot.getX() - 7, spot.getY() - 7, std::max (0, spot.getWidth() + 14),
                                              std::max (0, spot.getHeight() + 14));
    const float radius = 12.0f * scale;
    // Worked out before the new bounds and radius are stored; afterwards both comparisons would
    // find no difference and the guide would not be redrawn.
    const bool changed = dropGuide->getBounds() != bounds || dropGuide->cornerRadius != radius;
    if (dropGuide->getBounds() != bounds)
        dropGuide->setBounds (bounds);
    dropGuide->cornerRadius = radius;
    if (! dropGuide->isVisible())
    {
        dropGuide->setVisible (true);
        dropGuide->toBehind (this);
    }
    if (changed)
        dropGuide->repaint();
}

void EdgeBar::drop (juce::Point<int> point)
{
    const auto list = screens();
    const int d = edgebar::screenAt (list, point);
    auto edge = placement.edge;
    auto align = placement.align;
    // Uses the bounds the bar has under the pointer, so it must run before the relayout below. A
    // free bar keeps its edge, and so does one let go outside every display.
    if (placement.edge != edgebar::Edge::Free && d >= 0)
        std::tie (edge, align) = edgebar::dropTarget (point, getScreenBounds(), list[(size_t) d].user);

    dragging = false;
    // Cleared before relayout, so that the orientation follows the edge stored below and no longer
    // the drag.
    orientationOverride = -1;
    if (dropGuide != nullptr)
        dropGuide->setVisible (false);

    // Let go outside every display, the bar stores nothing and returns to its former place.
    if (d >= 0)
    {
        const auto total = list[(size_t) d].total;
        // The display's centre is stored, not the pointer, so the point lies well inside: 1920 x
        // 1080 at the origin gives (960, 540). screenArea uses it to find this display again.
        edgebar::setScreenPoint (processor.parameters.state,
                                 { total.getX() + total.getWidth() / 2, total.getY() + total.getHeight() / 2 });
        // The stored record is read and changed in part, so the fields that do not concern this
        // drop keep their values.
        auto stored = placementOf (processor);
        if (stored.edge == edgebar::Edge::Free)
        {
            stored.freeX = getScreenX();
            stored.freeY = getScreenY();
        }
        else
        {
            stored.edge = edge;
            stored.align = align;
        }
        setPlacement (processor, stored);
    }
    relayout();
    setBounds (edgebar::place (placement, getWidth(), getHeight(), screenArea()));
    giveFrontBack();
}

//==============================================================================
// Opening, closing and refreshing the flyout

void EdgeBar::showFlyout (int id)
{
    if (id < 0)
        return;
    // The old item's session must end while flyoutId still names it. The last change belongs to
    // the old item as well, so it is cleared when another one opens.
    if (flyoutId >= 0 && flyoutId != id && session.kind == Change::Kind::Level && (int) session.button == flyoutId)
        finishLevelSession();
    if (id != flyoutId)
        lastChange = Change();

    if (flyout == nullptr)
    {
        flyout = std::make_unique<Flyout> (*this);
        flyout->setLookAndFeel (&lookAndFeel);
        addFloatingWindow (*flyout, true);
        flyout->setVisible (false);
    }

    const int current = currentPresetId ? currentPresetId() : 0;
    if (id == (int) edgebar::Button::Preset)
    {
        // Filled before layout, because the preset rows refer to this list by index. The current
        // preset's index stays -1 if the list does not contain it.
        presetList = presetEntries ? presetEntries() : std::vector<PresetPicker::Entry>();
        presetIndex = -1;
        for (size_t i = 0; i < presetList.size(); ++i)
            if (presetList[i].id == current)
                presetIndex = (int) i;
    }

    flyoutId = id;
    flyoutCloseAtMs = -1.0;
    flyout->itemId = id;
    flyout->scroll = 0;
    flyout->layout();

    if (id == (int) edgebar::Button::Preset)
    {
        const Flyout::Row* currentRow = nullptr;
        for (const auto& row : flyout->rows)
            if (row.entryIndex >= 0 && presetList[(size_t) row.entryIndex].id == current)
                currentRow = &row;
        // Leaves 30 of the list visible above the current row, within the scroll range. With a
        // content height of 600 and a list of 300, a row at 130 scrolls to 100, and one at 400 to
        // the limit of 300. The inner max keeps the range valid for a short list.
        if (currentRow != nullptr)
            flyout->scroll = juce::jlimit (0, std::max (0, flyout->contentHeight - flyout->listArea.getHeight()),
                                           currentRow->bounds.getY() - 30);
    }

    // Placed only now, since layout has just given the flyout the size that besideBar needs.
    flyout->setBounds (besideBar (flyout->getBounds(), id));
    flyout->setVisible (true);
    flyout->toFront (false);
    flyout->repaint();
}

void EdgeBar::hideFlyout()
{
    // Set while the session is being ended, so that code reached from there can tell that the
    // flyout is closing. The session test needs flyoutId, which is therefore reset afterwards.
    hiding = true;
    if (flyoutId >= 0 && session.kind == Change::Kind::Level && (int) session.button == flyoutId)
        finishLevelSession();
    hiding = false;
    if (flyout != nullptr && flyout->isVisible())
        flyout->setVisible (false);
    flyoutId = -1;
    flyoutCloseAtMs = -1.0;
    lastChange = Change();
}

void EdgeBar::refreshFlyout()
{
    if (flyout == nullptr || ! flyout->isVisible())
        return;
    const auto before = flyout->getBounds();
    flyout->layout();
    auto bounds = flyout->getBounds();
    // The edge next to the bar stays put while the height changes. Above the bar, a flyout from
    // 700 to 900 that grows to 240 moves its top to 660 and keeps its bottom at 900; elsewhere the
    // top stays.
    bounds.setPosition (before.getX(), flyoutAbove() ? before.getBottom() - bounds.getHeight() : before.getY());

    const auto list = screens();
    const int d = edgebar::screenHoldingMost (list, getScreenBounds());
    if (d >= 0)
    {
        const auto user = list[(size_t) d].user;
        // Size first, then position: the limits on the next lines hold only if the flyout is no
        // larger than the display.
        bounds.setSize (std::min (bounds.getWidth(), user.getWidth()), std::min (bounds.getHeight(), user.getHeight()));
        bounds.setPosition (std::max (user.getX(), std::min (bounds.getX(), user.getRight() - bounds.getWidth())),
                            std::max (user.getY(), std::min (bounds.getY(), user.getBottom() - bounds.getHeight())));
    }
    flyout->setBounds (bounds);
    flyout->repaint();
}
