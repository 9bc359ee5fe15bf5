// The floating record pill: settings, layout, hit zones, the pointer, the timer,
// visibility and placement; then its drawing and the tip bubble over its buttons.
#include "takes/FloatingRecorder.h"
#include "pads/GlobalHotkeys.h"
#include "ui/LogoDisc.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/PaintedControls.h"
#include "ui/StudioIcons.h"
#include "ui/UiClock.h"
#include "BinaryData.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using Rect = juce::Rectangle<int>;

// The first four hold a number or a bool and are read through numberOr. The position is one
// string, "x y side", such as "1200 640 1": savePosition writes it and the constructor splits it
// again.
const juce::Identifier modeKey ("floatingRecorder"), sizeKey ("floatingRecorderSize"),
    opacityKey ("floatingRecorderOpacity"), snapKey ("floatingRecorderSnap"), positionKey ("floatingRecorderPos");

const juce::Colour pillRed (0xFFC62828);

juce::Font fontOf (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }
// Measures in bold because drawLine draws in bold. The widths that pillWidth adds up fit the drawn
// text only while the two agree.
int widthOf (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }

// A number property, or the fallback when it is missing or not a number.
double numberOr (const juce::var& v, double fallback)
{
    // A bool counts as 1 or 0, which is how the snap setting is stored. NaN and infinity give the
    // fallback.
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return std::isfinite ((double) v) ? (double) v : fallback;
    // A ValueTree read back from XML holds its properties as strings, so "0.8" has to count as a
    // number here. Text with other characters, or none, gives the fallback.
    if (v.isString() && v.toString().trim().containsOnly ("-+.0123456789eE") && v.toString().trim().isNotEmpty())
        return v.toString().getDoubleValue();
    return fallback;
}

// The elapsed time as the pill lays it out: at least 59:59, so the width holds during
// the first hour.
juce::String widestTime (double seconds)
{
    // A take of 12 s is measured as 3599 s, one of 3700 s as itself with its hours. timerCallback
    // lays the pill out again when the hour is passed.
    const double s = std::max (seconds, 3599.0);
    return RecordingPanel::formatDuration (s, s >= 3600.0);
}

// Shared by pillWidth, which measures this text, and paintSaved, which draws it, so the room
// reserved and the text shown stay the same.
juce::String savedText (double seconds)
{
    return TRANS ("Saved") + juce::String::fromUTF8 (" \xc2\xb7 ") + RecordingPanel::formatDuration (seconds, seconds >= 3600.0);
}

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour, float height)
{
    g.setColour (colour);
    g.setFont (fontOf (height, true));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
}

//==============================================================================
// The tip bubble: a tooltip in a window of its own, which never takes the pointer.
class TipBubble : public juce::Component
{
public:
    // The bubble does not measure or place itself. updateTip sets the text, works out the bounds
    // and then shows it, and the same object serves one tip after another.
    explicit TipBubble (ModernLookAndFeel& laf) : lookAndFeel (laf) {}
    void paint (juce::Graphics& g) override { lookAndFeel.drawTooltip (g, text, getWidth(), getHeight()); }

    ModernLookAndFeel& lookAndFeel;
    juce::String text;
};

//==============================================================================
// Settings

FloatingRecorder::Mode FloatingRecorder::modeOf (const juce::ValueTree& s)
{
    // Missing or unreadable settings mean mode 0, and a number out of range is pulled to the
    // nearest mode: 7 reads as 2. The setter stores what it is given, so this clamp is what keeps
    // the cast to Mode valid.
    return (Mode) juce::jlimit (0, 2, (int) numberOr (s.getProperty (modeKey), 0));
}

// A ValueTree is a handle to shared data, so the copy passed in still changes the caller's
// settings. The same holds for the other setters here.
void FloatingRecorder::setMode (juce::ValueTree s, int mode)
{
    if (s.isValid())
        s.setProperty (modeKey, mode, nullptr);
}

FloatingRecorder::SizeChoice FloatingRecorder::sizeChoiceOf (const juce::ValueTree& s)
{
    // The fallback 1 picks the scale 1.0 in scaleOf.
    return (SizeChoice) juce::jlimit (0, 3, (int) numberOr (s.getProperty (sizeKey), 1));
}

void FloatingRecorder::setSizeChoice (juce::ValueTree s, int choice)
{
    if (s.isValid())
        s.setProperty (sizeKey, choice, nullptr);
}

float FloatingRecorder::idleOpacityOf (const juce::ValueTree& s)
{
    return juce::jlimit (0.2f, 1.0f, (float) numberOr (s.getProperty (opacityKey), 0.8));
}

void FloatingRecorder::setIdleOpacity (juce::ValueTree s, float opacity)
{
    // NaN would pass through jlimit unchanged, since both of its comparisons fail, so a value that
    // is not finite is stored as 0.8 before the limits apply.
    if (s.isValid())
        s.setProperty (opacityKey, juce::jlimit (0.2, 1.0, std::isfinite (opacity) ? (double) opacity : 0.8), nullptr);
}

bool FloatingRecorder::snapsToSide (const juce::ValueTree& s)
{
    return numberOr (s.getProperty (snapKey), 0) != 0.0;
}

void FloatingRecorder::setSnapsToSide (juce::ValueTree s, bool snap)
{
    if (s.isValid())
        s.setProperty (snapKey, snap, nullptr);
}

float FloatingRecorder::scaleOf (int choice)
{
    constexpr float scales[] = { 0.85f, 1.0f, 1.25f, 1.5f };
    // The clamp keeps the index inside the four scales, whatever number the caller passes.
    return scales[juce::jlimit (0, 3, choice)];
}

//==============================================================================
// Construction

FloatingRecorder::FloatingRecorder (std::unique_ptr<RecordingEngine> e, ModernLookAndFeel& laf)
    : engine (std::move (e)), lookAndFeel (laf)
{
    logo = juce::ImageCache::getFromMemory (BinaryData::zorva_dial_logo_png, BinaryData::zorva_dial_logo_pngSize);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAlwaysOnTop (true);

    // The scale must be known before the first setSize. The size follows the same formula as
    // relayout: the pill's width plus 34 and a height of 58, both in unscaled units, then scaled.
    scale = scaleOf (sizeChoiceOf (engine->settings()));
    setSize (juce::roundToInt ((float) (pillWidth() + 34) * scale), juce::roundToInt (58.0f * scale));

    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    if (auto* peer = getPeer())
        NativeWindowStyle::makeFloatingPanel (peer->getNativeHandle());

    const auto tokens = juce::StringArray::fromTokens (engine->settings().getProperty (positionKey).toString(), " ", {});
    // Exactly three tokens make a saved position. It counts as the user's choice, so
    // keepClearOfButtons leaves the pill there.
    if (tokens.size() == 3)
    {
        onRightSide = tokens[2].getIntValue() != 0;
        placedByUser = true;
        setTopLeftPosition (tokens[0].getIntValue(), tokens[1].getIntValue());
    }
    else
    {
        onRightSide = true;
        // An empty rectangle overlaps no display, so this asks for the main display's work area,
        // and the pill starts near its bottom right corner.
        const auto area = workAreaFor ({});
        setTopLeftPosition (area.getRight() - getWidth() - 4, area.getBottom() - getHeight() - 90);
    }
    // A saved position may lie on a display that is no longer connected or has changed its size;
    // this brings the pill back into a work area.
    placeAfterMove();

    // Taken from the recorder, so a take already running when the pill is made is not seen as a
    // new start at the first timer tick.
    wasRecording = engine->recorder().isRecording();
    if (wasRecording)
        view = recordingView;

    relayout();
    // Starts at the opacity that stepOpacity would aim for, so the pill does not fade when it
    // first appears.
    opacity = view != idleView ? 1.0f : idleOpacityOf (engine->settings());
    syncVisibility();
    // Started last, when view, size and place are set. The ticks drive the state changes, the
    // meter, the fading and the delay of the tips.
    startTimerHz (30);
}

FloatingRecorder::~FloatingRecorder()
{
    // The ticks stop before the tip is freed, because timerCallback uses the tip window through
    // updateTip.
    stopTimer();
    tip.reset();
}

// Null until updateTip shows the first tip. After that the window is kept, hidden between tips.
juce::Component* FloatingRecorder::tipWindow() const noexcept { return tip.get(); }

//==============================================================================
// Layout

int FloatingRecorder::pillWidth() const
{
    // Widths are in design units, before scaling. The constants are the fixed parts that relayout
    // and the paint methods take off again. Idle: a 90-wide text gives 202, so the button is 202 -
    // 50 = 152 wide and paintIdle leaves 152 - 61 = 91 for the text, one unit to spare.
    switch (view)
    {
        case idleView:
            return widthOf (TRANS ("Record audio"), 13.0f) + 112;
        case recordingView:
        {
            const auto warning = engine->micMuted() ? TRANS ("Mic is off") : TRANS ("Mic is silent");
            // Without a warning the status area comes out 34 wide, just the five meter bars. With
            // one it is the text plus 22: 16 for the icon, a gap of 5 and one unit to spare.
            const int a = micWarningShowing() ? widthOf (warning, 12.0f) + 115 : 127;
            return a + widthOf (widestTime (seconds), 14.0f) + 6;
        }
        case savedView:
            return widthOf (savedText (seconds), 13.0f) + widthOf (TRANS ("Open take"), 12.5f) + 127;
        default:
            return 50;
    }
}

// Recomputes the scale, the window size and the zones from the view, the settings and the texts.
// Call it after a change to any of these: painting and hit testing both use the rectangles set
// here. They are in design units; only the window's bounds are in pixels.
void FloatingRecorder::relayout()
{
    scale = scaleOf (sizeChoiceOf (engine->settings()));
    const int pw = pillWidth();
    const int W = juce::roundToInt ((float) (pw + 34) * scale), H = juce::roundToInt (58.0f * scale);
    if (W != getWidth() || H != getHeight())
    {
        // The edge on the pill's own side stays put when the width changes. On the right side a
        // window at x 1000 that grows from 200 to 260 moves to x 940, and its right edge stays at
        // 1200.
        const int x = onRightSide ? getX() + getWidth() - W : getX();
        setBounds (x, getY(), W, H);
    }

    // The body is the content plus 18 units on the left for the grip. Both end 8 units inside the
    // window, and the hide button reaches over the top right corner into that margin.
    bodyArea = { 8, 8, pw + 18, 42 };
    contentArea = { 26, 8, pw, 42 };
    gripArea = { 12, 8, 14, 42 };
    logoButton = { 32, 14, 30, 30 };
    hideButton = { pw + 13, 1, 20, 20 };
    // Zones of the other views must be empty, or an old rectangle would linger from the view
    // before.
    recordButton = tracksChip = statusArea = timeArea = stopButton = openTakeButton = {};

    const int c = std::max (pw - 50, 0);
    auto nonNegative = [] (int v) { return std::max (v, 0); };
    if (view == idleView)
    {
        recordButton = { 70, 14, c, 30 };
        // The chip lies inside the record button, 5 units from its right end, which is why hitAt
        // asks for the chip first.
        tracksChip = { 70 + c - 25, 19, 20, 20 };
    }
    else if (view == recordingView)
    {
        stopButton = { 70 + c - 30, 14, 30, 30 };
        const int r = c - 38;
        const int tw = nonNegative (std::min (widthOf (widestTime (seconds), 14.0f) + 1, r));
        // The time ends 8 units left of the stop button. The status area takes what is left before
        // it, less a gap of up to 10.
        timeArea = { 70 + r - tw, 8, tw, 42 };
        statusArea = { 70, 8, nonNegative (r - tw - std::min (r - tw, 10)), 42 };
    }
    else if (view == savedView)
    {
        const int ow = widthOf (TRANS ("Open take"), 12.5f) + 44;
        openTakeButton = { 70 + c - ow, 15, ow, 28 };
        const int s = c - ow;
        statusArea = { 70, 8, nonNegative (s - std::min (s, 10)), 42 };
    }
    repaint();
}

// For a changed size setting. relayout reads the new scale, and the place is corrected after it,
// because a larger pill may reach past the work area.
void FloatingRecorder::sizeChanged()
{
    hideTip();
    relayout();
    placeAfterMove();
    savePosition();
}

//==============================================================================
// Hit zones

Rect FloatingRecorder::pillRect() const
{
    // While hovered or dragged the pill is wider by the grip on its left. Hit tests, tips and
    // painting all ask here, so they agree on the current outline.
    return (hovered || dragging) ? bodyArea : contentArea;
}

// Takes a point in design units and returns the zone under it. The order matters where zones
// overlap: the hide button comes before the outline test because part of it lies outside the pill,
// and the tracks chip before the record button that contains it.
int FloatingRecorder::hitAt (juce::Point<int> p) const
{
    if (hovered && hideButton.expanded (2).contains (p))
        return hideZone;
    if (! pillRect().contains (p))
        return outside;
    if (logoButton.contains (p))
        return logoZone;
    if (view == idleView)
    {
        if (tracksChip.expanded (3).contains (p))
            return tracksZone;
        if (recordButton.contains (p))
            return recordZone;
    }
    else if (view == recordingView && stopButton.expanded (3).contains (p))
    {
        return stopZone;
    }
    else if (view == savedView && openTakeButton.contains (p))
    {
        return openTakeZone;
    }
    // Whatever part of the pill is no button can be dragged.
    return bodyZone;
}

Rect FloatingRecorder::zoneRect (int zone) const
{
    switch (zone)
    {
        case bodyZone: return pillRect();
        case logoZone: return logoButton;
        case recordZone: return recordButton;
        case tracksZone: return tracksChip;
        case stopZone: return stopButton;
        case openTakeZone: return openTakeButton;
        case hideZone: return hideButton;
        default: return {};
    }
}

bool FloatingRecorder::hitTest (int x, int y)
{
    // Converts like designPoint, cutting off fractions, so both give the same design unit for a
    // pixel: at scale 1.25 pixel 40 becomes 32, the left edge of the logo button.
    const juce::Point<int> p ((int) ((float) x / scale), (int) ((float) y / scale));
    if (pillRect().contains (p))
        return true;
    return (hovered || dragging) && hideButton.expanded (2).contains (p);
}

//==============================================================================
// Visibility, opacity and the timer

bool FloatingRecorder::micWarningShowing() const
{
    // warningShown is updated during a recording and keeps its last value afterwards, so the view
    // has to be checked too.
    return view == recordingView && warningShown;
}

void FloatingRecorder::syncVisibility()
{
    const auto mode = modeOf (engine->settings());
    auto hide = [this]
    {
        if (isVisible())
            setVisible (false);
        hideTip();
    };
    auto show = [this]
    {
        // Moved before it becomes visible, so the pill does not appear over a control and then
        // jump. toFront (false) raises it without asking for the keyboard focus.
        keepClearOfButtons();
        setVisible (true);
        toFront (false);
    };

    // The reasons to hide win over every mode, so a pill the user has hidden stays hidden even in
    // the mode that shows it at all times.
    if (mode == neverShow || hiddenForCompactMode || hiddenByUser)
        hide();
    else if (mode == alwaysShow)
    {
        // This runs at every timer tick. Showing only from the hidden state keeps the pill from
        // being moved and raised 30 times a second.
        if (! isVisible())
            show();
    }
    else if (isVisible() != (view != idleView))
    {
        if (view != idleView)
            show();
        else
            hide();
    }
}

void FloatingRecorder::stepOpacity()
{
    // The idle opacity applies to a pill at rest: no recording or saved take to show and no
    // pointer on it.
    const float target = (view == idleView && ! hovered && ! dragging) ? idleOpacityOf (engine->settings()) : 1.0f;
    if (std::abs (target - opacity) < 0.005f)
        return;
    // Fades in faster than it fades out. From 0.8 to 1.0 takes one step; back again it goes 0.92,
    // 0.84, 0.8. The limits land on the target itself, so the next call finds no difference and
    // repainting stops.
    opacity = target > opacity ? std::min (target, opacity + 0.2f) : std::max (target, opacity - 0.08f);
    repaint();   // the X11 window has no alpha of its own: the pill is painted at its opacity
}

// The recorder is polled here and compared with the last tick, so a recording started or stopped
// elsewhere changes the view as well. The view goes from idle to recording to saved, then back to
// idle. After a change the layout comes first, then visibility, opacity and tip, which depend on
// it.
void FloatingRecorder::timerCallback()
{
    const double now = uiclock::nowMs();
    auto& recorder = engine->recorder();
    bool changed = false;

    const bool rec = recorder.isRecording();
    if (rec && ! wasRecording)
    {
        view = recordingView;
        // A new take brings back a pill the user had hidden.
        hiddenByUser = false;
        silentSinceMs = -1.0;
        changed = true;
    }
    else if (! rec && wasRecording && view == recordingView)
    {
        view = savedView;
        // From here on seconds holds the finished take's length, which savedText shows for at
        // least 5 seconds.
        seconds = recorder.getLastTake().seconds;
        savedUntilMs = now + 5000.0;
        changed = true;
    }
    wasRecording = rec;

    if (view == recordingView)
    {
        const bool hoursBefore = seconds >= 3600.0;
        seconds = recorder.getRecordedSeconds();
        // The width was laid out for mm:ss; the first hour needs room for h:mm:ss.
        if ((seconds >= 3600.0) != hoursBefore)
            changed = true;

        const bool before = warningShown, mutedBefore = warningMuted;
        const bool muted = engine->micMuted();
        // A muted mic also clears the silence clock, so after unmuting the full 3 seconds must
        // pass before the mic counts as silent.
        if (engine->micSignal() || muted)
            silentSinceMs = -1.0;
        else if (silentSinceMs < 0.0)
            silentSinceMs = now;
        // Muting warns at once, silence after 3 seconds: if the signal stops at 10000 ms the
        // warning comes at 13000 ms, and any signal in between starts the count again.
        warningShown = muted || (silentSinceMs >= 0.0 && now - silentSinceMs >= 3000.0);
        warningMuted = muted;
        // "Mic is off" and "Mic is silent" differ in width: a switch between them while
        // the warning shows lays the pill out again too.
        if (warningShown != before || (warningShown && muted != mutedBefore))
            changed = true;

        // The oldest level moves to the end and is overwritten by the newest, so the bars run from
        // right to left.
        std::rotate (levels.begin(), levels.begin() + 1, levels.end());
        const float meter = std::max (engine->micMeter (0), engine->micMeter (1));
        // The square root lifts quiet input: a meter value of 0.25 gives 0.5 * 1.15 = 0.575. The
        // bar is full from about 0.76, and the inner max keeps a negative value out of the root.
        levels.back() = juce::jlimit (0.0f, 1.0f, std::sqrt (std::max (meter, 0.0f)) * 1.15f);
        if (isVisible())
            repaint();
    }
    else if (view == savedView && now >= savedUntilMs && ! hovered)
    {
        view = idleView;
        changed = true;
    }

    if (changed)
    {
        // The zones are about to move, so a tip placed for the old layout goes first.
        hideTip();
        relayout();
        // A take starts or ends: the windows may have changed under the pill since it
        // showed (a take editor opened for a punch-in).
        if (isVisible())
            keepClearOfButtons();
    }
    syncVisibility();
    stepOpacity();
    updateTip (now);
}

//==============================================================================
// Pointer

juce::Point<int> FloatingRecorder::designPoint (const juce::MouseEvent& e) const
{
    return { (int) (e.position.x / scale), (int) (e.position.y / scale) };
}

bool FloatingRecorder::mouseButtonHeld() const
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

void FloatingRecorder::mouseEnter (const juce::MouseEvent& e)
{
    // Set before mouseMove runs: hitAt counts the grip and the hide button only while hovered is
    // true.
    hovered = true;
    mouseMove (e);
    stepOpacity();
    repaint();
}

void FloatingRecorder::mouseMove (const juce::MouseEvent& e)
{
    const int zone = hitAt (designPoint (e));
    if (zone == hoverZone)
        return;
    hoverZone = zone;
    // After a press no tip shows until the pointer reaches another zone or leaves the pill; this
    // is where the first case lifts the block.
    pointerDown = false;
    const double now = uiclock::nowMs();
    if (tip != nullptr && tip->isVisible())
    {
        // A tip is showing: the next one follows at once.
        hoverSinceMs = now - 450.0;
        updateTip (now);
    }
    else
    {
        hoverSinceMs = now;
    }
    setMouseCursor (zone == bodyZone ? juce::MouseCursor::DraggingHandCursor
                    : zone != outside ? juce::MouseCursor::PointingHandCursor
                                      : juce::MouseCursor::NormalCursor);
    repaint();
}

void FloatingRecorder::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    hoverZone = outside;
    pointerDown = false;
    hideTip();
    repaint();
}

void FloatingRecorder::mouseDown (const juce::MouseEvent& e)
{
    // The zone is kept for mouseUp, which acts only if the button is released in the same one.
    // Dragging starts from the body alone.
    pressedZone = hitAt (designPoint (e));
    dragging = false;
    pointerDown = true;
    hideTip();
    if (pressedZone == bodyZone)
        dragger.startDraggingComponent (this, e);
}

void FloatingRecorder::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedZone != bodyZone)
        return;
    if (! dragging)
    {
        // Moves under 3 pixels still count as a click, so an unsteady hand does not shift the
        // pill.
        if (e.getDistanceFromDragStart() < 3)
            return;
        dragging = true;
    }
    // With no constrainer the pill may leave the work area during the drag; mouseUp puts it back
    // through placeAfterMove.
    dragger.dragComponent (this, e, nullptr);
}

void FloatingRecorder::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        // Cleared before placeAfterMove, because snapToSide keeps the old side while a drag is
        // running. The end of a drag returns early, so it sets off no button.
        dragging = false;
        placedByUser = true;
        placeAfterMove();
        savePosition();
        repaint();
        return;
    }

    const int zone = hitAt (designPoint (e));
    if (zone != pressedZone)
        return;
    // The callbacks are optional; a zone whose callback is not set does nothing through it.
    auto call = [] (const std::function<void()>& f) { if (f) f(); };
    switch (zone)
    {
        case logoZone: call (onShowMainWindow); break;
        case recordZone:
        // The view is not changed here. timerCallback does that once the recorder reports the new
        // state.
        case stopZone: call (onToggleRecording); break;
        case tracksZone: call (onCycleTracks); repaint(); break;
        case openTakeZone:
            call (onOpenTake);
            view = idleView;
            relayout();
            syncVisibility();
            break;
        case hideZone:
            // Hides the pill without touching the recording. timerCallback clears the flag when
            // the next take starts.
            hiddenByUser = true;
            syncVisibility();
            break;
        default: break;
    }
}

//==============================================================================
// Placement

Rect FloatingRecorder::workAreaFor (Rect area) const
{
    // A displayList, when set, replaces the desktop's own displays.
    std::vector<Display> displays;
    if (displayList)
        displays = displayList();
    else
        for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
            displays.push_back ({ d.totalArea, d.userArea, d.isMain });
    if (displays.empty())
        return {};

    const Display* best = nullptr;
    int bestOverlap = 0;
    for (const auto& d : displays)
    {
        const auto overlap = d.total.getIntersection (area);
        // The display that shares the most area with the rectangle wins; on a tie the first one
        // stays. With no overlap the main display is used, and failing that the first in the list.
        if (const int size = overlap.getWidth() * overlap.getHeight(); size > bestOverlap)
        {
            bestOverlap = size;
            best = &d;
        }
    }
    if (best == nullptr)
        for (const auto& d : displays)
            if (d.main)
                best = &d;
    return (best != nullptr ? *best : displays.front()).user;
}

void FloatingRecorder::placeAfterMove()
{
    if (snapsToSide (engine->settings()))
        snapToSide();
    else
        keepOnScreen();
}

void FloatingRecorder::snapToSide()
{
    const auto A = workAreaFor (getBounds());
    // Without a known display there is nothing to snap to, and the pill stays where it is.
    if (A.isEmpty())
        return;
    const int m = juce::roundToInt (8.0f * scale);
    if (! dragging)
        onRightSide = getBounds().getCentreX() > A.getCentreX();
    // The 8-unit margin around the body may pass the edge, so the body itself ends 12 pixels
    // inside. At scale 1 with the work area ending at 1920, the window ends at 1916 and the body
    // at 1908.
    const int x = onRightSide ? A.getRight() - getWidth() + m - 12 : A.getX() - m + 12;
    const int y = getHeight() > A.getHeight() ? A.getY() : juce::jlimit (A.getY(), A.getBottom() - getHeight(), getY());
    setTopLeftPosition (x, y);
}

void FloatingRecorder::keepOnScreen()
{
    const auto A = workAreaFor (getBounds());
    if (A.isEmpty())
        return;
    const int m = juce::roundToInt (8.0f * scale);
    // Remembered for relayout, which keeps this side's edge in place when the width changes.
    onRightSide = getBounds().getCentreX() > A.getCentreX();
    // The lower bound wins when the window is larger than the area.
    auto hold = [] (int v, int low, int high) { return std::max (low, std::min (v, high)); };
    // The window may overhang by its margin, so the pill itself can touch the edge. At scale 1, on
    // an area from 0 to 1920, a window 236 wide may have x from -8 to 1692.
    const int x = hold (getX(), A.getX() - m, A.getRight() + m - getWidth());
    const int y = hold (getY(), A.getY() - m, A.getBottom() + m - getHeight());
    setTopLeftPosition (x, y);
}

// Finds the nearest place for the pill inside the work area A where it covers none of the
// controls. If there is none, it takes the place that covers least. The pill comes back unchanged
// when it covers nothing already, or when A is empty or too small for it.
Rect FloatingRecorder::clearOfButtons (Rect pill, Rect A, const std::vector<Rect>& controls)
{
    // The control area a place covers; counting stops once it passes `limit`.
    const auto covered = [&] (Rect r, juce::int64 limit)
    {
        juce::int64 area = 0;
        for (const auto& c : controls)
        {
            const auto o = c.getIntersection (r);
            area += (juce::int64) o.getWidth() * o.getHeight();
            // Past the limit the sum is incomplete and tells only that the place is worse. A limit
            // of 0 therefore stops at the first overlap.
            if (area > limit)
                break;
        }
        return area;
    };
    constexpr auto any = std::numeric_limits<juce::int64>::max();
    // The size checks also protect the jlimit calls below, whose upper bound would otherwise fall
    // under the lower one.
    if (covered (pill, 0) == 0 || A.isEmpty() || pill.getWidth() > A.getWidth() || pill.getHeight() > A.getHeight())
        return pill;

    // The places worth trying: where the pill is, at the work area's edges, and just beside
    // each control on all four sides; each coordinate kept on the work area.
    const int w = pill.getWidth(), h = pill.getHeight();
    // Every x is later paired with every y. Ten controls give up to 23 values for each, so at most
    // 529 places.
    std::vector<int> xs { pill.getX(), A.getX(), A.getRight() - w }, ys { pill.getY(), A.getY(), A.getBottom() - h };
    for (const auto& c : controls)
    {
        xs.insert (xs.end(), { c.getX() - w, c.getRight() });
        ys.insert (ys.end(), { c.getY() - h, c.getBottom() });
    }
    const auto tidy = [] (std::vector<int>& v, int low, int high)
    {
        for (auto& each : v)
            each = juce::jlimit (low, high, each);
        // unique drops only neighbouring duplicates, so the values must be sorted first. Clamping
        // makes many of them equal.
        std::sort (v.begin(), v.end());
        v.erase (std::unique (v.begin(), v.end()), v.end());
    };
    tidy (xs, A.getX(), A.getRight() - w);
    tidy (ys, A.getY(), A.getBottom() - h);

    // Nearest first: the first place that covers nothing is the one.
    struct Place
    {
        juce::int64 distance;
        Rect r;
    };
    std::vector<Place> places;
    places.reserve (xs.size() * ys.size());
    for (const int x : xs)
        for (const int y : ys)
        {
            const juce::int64 dx = x - pill.getX(), dy = y - pill.getY();
            places.push_back ({ dx * dx + dy * dy, { x, y, w, h } });
        }
    // A stable sort keeps places at the same distance in their x, then y order, so the same input
    // gives the same choice.
    std::stable_sort (places.begin(), places.end(), [] (const Place& a, const Place& b) { return a.distance < b.distance; });
    for (const auto& place : places)
        if (covered (place.r, 0) == 0)
            return place.r;

    // None: the least covered control area, then a place at the work area's edge, then the
    // nearest.
    const auto atEdge = [&] (Rect r)
    {
        return r.getX() == A.getX() || r.getY() == A.getY() || r.getRight() == A.getRight() || r.getBottom() == A.getBottom();
    };
    Rect chosen = pill;
    juce::int64 least = any;
    bool chosenAtEdge = false;
    for (const auto& place : places)
    {
        const auto area = covered (place.r, least);
        const bool edge = atEdge (place.r);
        // The places come nearest first, so a tie keeps the nearer one unless the later one is the
        // first at an edge. With areas 500, 300 and 300, the last at an edge, the choice moves
        // from the first to the second and then to the third.
        if (area < least || (area == least && edge && ! chosenAtEdge))
        {
            least = area;
            chosen = place.r;
            chosenAtEdge = edge;
        }
    }
    return chosen;
}

void FloatingRecorder::keepClearOfButtons()
{
    // A place the user chose is left alone, even over a control.
    if (dragging || placedByUser)
        return;
    std::vector<Rect> controls;
    if (controlList)
        controls = controlList();
    else
    {
        auto& desktop = juce::Desktop::getInstance();
        // Looks at the showing desktop windows of this program except the pill and its tip. The
        // rectangles are compared with the pill's bounds on the desktop, so they must be in screen
        // coordinates.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != this && c != tip.get() && c->isShowing())
                for (const auto& r : PaintedControls::controlsOf (*c))
                    controls.push_back (r);
    }
    const auto placed = clearOfButtons (getBounds(), workAreaFor (getBounds()), controls);
    if (placed != getBounds())
        setTopLeftPosition (placed.getPosition());
}

void FloatingRecorder::savePosition()
{
    auto state = engine->settings();
    // The order x, y, side is the one the constructor reads back; a fourth value would make it
    // ignore the saved position.
    if (state.isValid())
        state.setProperty (positionKey, juce::String (getX()) + " " + juce::String (getY()) + (onRightSide ? " 1" : " 0"), nullptr);
}

//==============================================================================
// Tips

void FloatingRecorder::hideTip()
{
    if (tip != nullptr && tip->isVisible())
        tip->setVisible (false);
    tipZone = 0;
    tipText = {};
}

Rect FloatingRecorder::screenRect (Rect design) const
{
    // Rounds outwards to whole pixels. At scale 1.25 the logo button (32, 14, 30, 30) covers 40 to
    // 77.5 across and 17.5 to 55 down, and becomes (40, 17, 38, 38) before the window's position
    // is added.
    return (design.toFloat() * scale).getSmallestIntegerContainer() + getScreenPosition();
}

// Called at every tick and when the pointer changes zone under a showing tip. It works out the
// text for the current zone, then hides, waits, leaves things as they are, or places the bubble.
void FloatingRecorder::updateTip (double now)
{
    juce::String text;
    if (hovered && ! dragging && ! mouseButtonHeld() && ! pointerDown && isVisible())
    {
        const auto key = engine->recordHotKey();
        const juce::String suffix = key.getKeyCode() != 0 ? "  (" + GlobalHotkeys::describe (key) + ")" : juce::String();
        switch (hoverZone)
        {
            case bodyZone: text = TRANS ("Drag to move"); break;
            case logoZone: text = TRANS ("Show Zorva Studio"); break;
            case recordZone: text = TRANS ("Start recording") + suffix; break;
            case tracksZone: text = TRANS ("Tracks per take: click for the next one (1-4)"); break;
            case stopZone: text = TRANS ("Stop and save the take") + suffix; break;
            case openTakeZone: text = TRANS ("Open the take in Zorva Studio"); break;
            case hideZone: text = TRANS ("Hide this button (a take keeps recording)"); break;
            default: break;
        }
    }

    if (text.isEmpty())
    {
        hideTip();
        return;
    }
    const bool showing = tip != nullptr && tip->isVisible();
    // The first tip waits 450 ms over a zone. mouseMove sets hoverSinceMs back by that much when a
    // tip is already showing.
    if (! showing && now - hoverSinceMs < 450.0)
        return;
    // Nothing has changed, so the bubble is not placed and raised again at each tick. The text is
    // compared too, since the hot key in it may change under a resting pointer.
    if (showing && tipZone == hoverZone && tipText == text)
        return;

    if (tip == nullptr)
    {
        tip = std::make_unique<TipBubble> (lookAndFeel);
        tip->setOpaque (false);
        // The bubble must not catch the pointer, or it could take it away from the pill and end
        // the hover that shows the tip.
        tip->setInterceptsMouseClicks (false, false);
        tip->setWantsKeyboardFocus (false);
        tip->setMouseClickGrabsKeyboardFocus (false);
        tip->setAlwaysOnTop (true);
        tip->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow
                           | juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIgnoresKeyPresses);
        if (auto* peer = tip->getPeer())
            NativeWindowStyle::makeFloatingPanel (peer->getNativeHandle());
    }
    tip->text = text;

    // Only the size is used. The large area keeps the bounds from being limited by a screen; the
    // real place is worked out below.
    const auto size = lookAndFeel.getTooltipBounds (text, {}, { 0, 0, 4000, 4000 });
    const int tw = size.getWidth(), th = size.getHeight();
    const auto S = screenRect (pillRect());
    const auto Z = screenRect (zoneRect (hoverZone));
    auto A = workAreaFor (S);
    if (A.isEmpty())
        A = S.expanded (1000);

    const int x = juce::jlimit (A.getX(), A.getX() + std::max (A.getWidth() - tw, 0), Z.getX() + Z.getWidth() / 2 - tw / 2);
    int y = S.getY() - th - 6;
    // No room above means below the pill: with the work area starting at 0, a pill top at 20 and a
    // tip 24 high, y is 20 - 24 - 6 = -10, so the tip goes 6 pixels under the pill.
    if (y < A.getY())
        y = S.getBottom() + 6;
    y = juce::jlimit (A.getY(), A.getY() + std::max (A.getHeight() - th, 0), y);
    // Text and bounds are set before the window is shown, so the last tip does not flash at its
    // old place.
    tip->setBounds (x, y, std::min (tw, A.getWidth()), std::min (th, A.getHeight()));

    tip->repaint();
    if (! tip->isVisible())
        tip->setVisible (true);
    tip->toFront (false);
    tipZone = hoverZone;
    tipText = text;
}

//==============================================================================
// Drawing

void FloatingRecorder::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The pill is painted opaque into a layer and blended as a whole, so overlapping parts such as
    // the button on the body do not show through one another.
    const bool layer = opacity < 1.0f;
    if (layer)
        g.beginTransparencyLayer (std::max (opacity, 0.0f));
    // From here on everything is drawn in design units, the same ones the hit zones use.
    g.addTransform (juce::AffineTransform::scale (scale));

    const bool recording = view == recordingView;
    const bool active = hovered || dragging;
    const auto P = pillRect().toFloat();
    const float r = P.getHeight() / 2.0f;
    const double now = uiclock::nowMs();

    // Body.
    if (recording)
    {
        // One pulse takes 2 seconds and mixes in between 0 and 60% of the darker red: the full 0.6
        // at 500 ms, nothing at 1500 ms.
        const float pulse = (float) ((0.5 + 0.5 * std::sin (now * 0.001 * juce::MathConstants<double>::pi)) * 0.6);
        g.setColour (pillRed.interpolatedWith (juce::Colour (0xFFA61F1F), pulse));
        g.fillRoundedRectangle (P, r);
        const bool warning = micWarningShowing();
        g.setColour (warning ? p.accentAmber : juce::Colour (0xFFE53935));
        g.drawRoundedRectangle (P.reduced (0.5f), r, warning ? 2.0f : 1.0f);
    }
    else
    {
        g.setColour (p.popupBg.withAlpha (1.0f));
        g.fillRoundedRectangle (P, r);
        g.setColour (view == savedView ? p.accentGreen.withAlpha ((juce::uint8) 0xCC) : p.popupBorder);
        g.drawRoundedRectangle (P.reduced (0.5f), r, 1.0f);
    }

    // Grip.
    if (active)
    {
        const auto ink = (recording ? juce::Colours::white : p.textPrimary)
                             .withAlpha ((juce::uint8) (hoverZone == bodyZone || dragging ? 0xD9 : 0x8C));
        const int gx = gripArea.getX() + gripArea.getWidth() / 2, gy = gripArea.getY() + gripArea.getHeight() / 2;
        g.setColour (ink);
        for (float dx : { -4.0f, 1.0f })
            for (float dy : { -7.0f, -1.5f, 4.0f })
                g.fillEllipse ((float) gx + dx, (float) gy + dy, 3.0f, 3.0f);
    }

    // Logo.
    paintLogoDisc (g, logo, logoButton.toFloat(),
                   recording ? juce::Colours::white.withAlpha ((juce::uint8) 0xE6) : recdraw::brightened (p.popupBorder, 0.2f));

    if (recording)
        paintRecording (g);
    else if (view == idleView)
        paintIdle (g);
    else if (view == savedView)
        paintSaved (g);

    // Hide button.
    if (hovered && ! dragging)
    {
        // Drawn after the body and its contents, because it overlaps the corner, and with an
        // opaque fill so that the outline does not run through it.
        const auto B = hideButton.toFloat();
        g.setColour (p.popupBg.withAlpha (1.0f));
        g.fillEllipse (B);
        g.setColour (hoverZone == hideZone ? p.textPrimary : recdraw::brightened (p.popupBorder, 0.3f));
        g.drawEllipse (B.reduced (0.5f), 1.0f);
        StudioIcons::draw (g, StudioIcons::close, B.withSizeKeepingCentre (10.0f, 10.0f), p.textPrimary, 2.0f);
    }

    if (layer)
        g.endTransparencyLayer();
}

void FloatingRecorder::paintRecording (juce::Graphics& g)
{
    const auto white = juce::Colours::white;

    // The blinking badge on the logo.
    const juce::Point<float> b ((float) logoButton.getRight() - 9.0f, (float) logoButton.getBottom() - 9.0f);
    g.setColour (pillRed);
    g.fillEllipse (b.x - 1.5f, b.y - 1.5f, 13.0f, 13.0f);
    const bool lit = (juce::Time::getMillisecondCounter() / 500) % 2 == 0;
    g.setColour (lit ? white : white.withAlpha (0.35f));
    g.fillEllipse (b.x, b.y, 10.0f, 10.0f);

    const auto s = statusArea;
    if (micWarningShowing())
    {
        const bool muted = engine->micMuted();
        const juce::Colour warm (0xFFFFE7B3);
        // Icon, gap and text are each cut to what is left of the area, so a narrow one gives empty
        // parts and no negative widths.
        const int iw = std::min (s.getWidth(), 16);
        StudioIcons::draw (g, muted ? StudioIcons::micOff : StudioIcons::triangleAlert,
                           Rect (s.getX(), s.getY(), iw, s.getHeight()).toFloat().withSizeKeepingCentre (15.0f, 15.0f), warm, 1.9f);
        const int gap = std::min (s.getWidth() - iw, 5);
        drawLine (g, muted ? TRANS ("Mic is off") : TRANS ("Mic is silent"),
                  Rect (s.getX() + iw + gap, s.getY(), std::max (s.getWidth() - iw - gap, 0), s.getHeight()).toFloat(), warm, 12.0f);
    }
    else
    {
        // Five bars 7.5 units apart and 4 wide take 4 * 7.5 + 4 = 34 units, centred in the status
        // area.
        const float left = (float) s.getX() + (float) (s.getWidth() - 34) / 2.0f;
        const float cy = (float) s.getY() + (float) (s.getHeight() - 22) / 2.0f + 11.0f;
        g.setColour (white);
        for (int i = 0; i < 5; ++i)
        {
            // At least 3 units high, so silence still shows a row of small marks; a level of 1
            // gives the full 22.
            const float bh = std::max (levels[(size_t) i] * 22.0f, 3.0f);
            g.fillRoundedRectangle (left + 7.5f * (float) i, cy - bh / 2.0f, 4.0f, bh, 1.5f);
        }
    }

    drawLine (g, RecordingPanel::formatDuration (seconds, seconds >= 3600.0), timeArea.toFloat(), white, 14.0f);

    const auto stop = stopButton.toFloat().expanded (hoverZone == stopZone ? 1.5f : 0.0f);
    g.setColour (white);
    g.fillEllipse (stop);
    g.setColour (pillRed);
    g.fillRoundedRectangle (stop.withSizeKeepingCentre (11.0f, 11.0f), 2.0f);
}

void FloatingRecorder::paintIdle (juce::Graphics& g)
{
    const auto white = juce::Colours::white;
    const auto R = recordButton.toFloat();
    g.setColour (hoverZone == recordZone ? recdraw::brightened (pillRed, 0.12f) : pillRed);
    g.fillRoundedRectangle (R, R.getHeight() / 2.0f);
    g.setColour (white);
    g.fillEllipse (R.getX() + 12.0f, R.getCentreY() - 5.0f, 10.0f, 10.0f);
    // The text starts 7 units after the dot, at 29, and ends 32 before the button's right edge,
    // which is 7 units before the chip.
    drawLine (g, TRANS ("Record audio"),
              Rect (recordButton.getX() + 29, recordButton.getY(), std::max (recordButton.getWidth() - 61, 0), recordButton.getHeight()).toFloat(),
              white, 13.0f);

    const auto chip = tracksChip.toFloat();
    g.setColour (white.withAlpha ((juce::uint8) (hoverZone == tracksZone ? 0x6B : 0x40)));
    g.fillEllipse (chip);
    const int mask = engine->recordStems();
    // Bits 1 to 3 of the mask, shifted down, index the string; bit 0 is ignored. A mask of 11
    // gives (11 & 14) / 2 = 5, so the chip shows 3; a mask of 1 gives index 0 and shows 1.
    const char digit = "12000304"[juce::jlimit (0, 7, (mask & 14) / 2)];
    g.setColour (white);
    g.setFont (fontOf (11.5f, true));
    g.drawText (juce::String::charToString ((juce::juce_wchar) digit), chip, juce::Justification::centred, false);
}

void FloatingRecorder::paintSaved (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto s = statusArea;
    const int iw = std::min (s.getWidth(), 16);
    StudioIcons::draw (g, StudioIcons::circleCheck, Rect (s.getX(), s.getY(), iw, s.getHeight()).toFloat().withSizeKeepingCentre (16.0f, 16.0f),
                       p.okText, 2.0f);
    const int gap = std::min (s.getWidth() - iw, 6);
    drawLine (g, savedText (seconds), Rect (s.getX() + iw + gap, s.getY(), std::max (s.getWidth() - iw - gap, 0), s.getHeight()).toFloat(),
              p.textPrimary, 13.0f);

    const auto& b = openTakeButton;
    const auto B = b.toFloat();
    g.setColour (hoverZone == openTakeZone ? p.controlHover : p.raisedTop);
    g.fillRoundedRectangle (B, 14.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (B.reduced (0.5f), 14.0f, 1.0f);
    // Of the button's width 12 units go on each side, 14 to the icon and 5 to the gap. relayout
    // makes it the text plus 44, which leaves the text one unit to spare.
    const int ix = b.getX() + 12, inner = std::max (b.getWidth() - 24, 0), icon = std::min (inner, 14);
    StudioIcons::draw (g, StudioIcons::folderOpen, Rect (ix, b.getY(), icon, b.getHeight()).toFloat().withSizeKeepingCentre (14.0f, 14.0f),
                       p.textPrimary, 1.9f);
    const int gap2 = std::min (inner - icon, 5);
    drawLine (g, TRANS ("Open take"), Rect (ix + icon + gap2, b.getY(), std::max (inner - icon - gap2, 0), b.getHeight()).toFloat(),
              p.textPrimary, 12.5f);
}
