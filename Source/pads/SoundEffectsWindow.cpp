/*
 * Runs a floating desktop window that holds the pad panel, a help footer and a resizing border.
 * Opening it collects the display areas, lets placement() choose a rectangle from the stored
 * bounds or the opener's position, and starts a 4 Hz timer. Moves and resizes only arm a
 * countdown, which that timer runs down before the bounds are stored; closing and destruction
 * store at once if a save is pending. The same timer keeps the always-on-top state in step with
 * the foreground state. Key presses try Escape first, then the pad quick keys, then the local
 * keys.
 */
#include "pads/SoundEffectsWindow.h"
#include "pads/QuickActions.h"
#include "pads/PadsHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioModal.h"
#include "ui/WindowChrome.h"
#include <cmath>

namespace
{
// Used both as the constrainer's resize limit and in placement(), where smaller stored bounds are
// grown to this size.
constexpr int minWidth = 240, minHeight = 210;

// Clamps a start position so that a span of the given length lies inside [lo, hi);
// to lo when it does not fit.
int clampInto (int value, int lo, int hi, int length) { return hi - length < lo ? lo : juce::jlimit (lo, hi - length, value); }
}

// The quick actions and the panel are both taken from the host, so the host member must be
// initialised before them; the declaration order in the class decides that, not this list.
SoundEffectsWindow::SoundEffectsWindow (std::unique_ptr<PadsHost> h, ModernLookAndFeel& laf, StudioModal& modal)
    : lookAndFeel (laf),
      host (std::move (h)),
      helpFooter (laf),
      actions (host->quickActions()),
      panel (*host, laf, modal),
      edgeResizer (this, &constrainer)
{
    helpFooter.note = "Sounds play in your stream and recordings. With this window in front, just press a pad's number (1, 2, 3...).";
    helpFooter.links = { { "PK sound guide", "bang-am-thanh-pk-livestream-tiktok-8-phim-tat-soundboard-va-giong-fx" } };
    helpFooter.topRule = true;
    helpFooter.rowOffset = 4;

    constrainer.setMinimumSize (minWidth, minHeight);
    constrainer.setMaximumSize (juce::jmax (constrainer.getMaximumWidth(), minWidth), juce::jmax (constrainer.getMaximumHeight(), minHeight));
    // Order is top, left, bottom, right. The 40 for the bottom keeps the whole drag strip, rows 0
    // to 37, on screen when the window is pushed down.
    constrainer.setMinimumOnscreenAmounts (38, 80, 40, 80);
    edgeResizer.setBorderThickness (juce::BorderSize<int> (6));

    panel.isForeground = [this] { return foreground(); };

    setName (TRANS ("PK Sound Effects"));
    setLookAndFeel (&lookAndFeel);
    // The corners outside the rounded background are never painted, so the window may not claim to
    // be opaque.
    setOpaque (false);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (panel);
    addAndMakeVisible (helpFooter);
    addAndMakeVisible (edgeResizer);
    setVisible (false);
    // Sized while still hidden, so resized() lays out the children without arming the bounds save.
    setSize (640, 430);
}

SoundEffectsWindow::~SoundEffectsWindow()
{
    stopTimer();
    // Must come before leaving the desktop, because storeBounds() reads screen coordinates only
    // while the window is on it.
    if (boundsSaveCountdown > 0)
        storeBounds();
    if (isOnDesktop())
        removeFromDesktop();
    setLookAndFeel (nullptr);
}

bool SoundEffectsWindow::foreground() const
{
    // The callback, when set, replaces the process-wide check.
    return isForeground ? isForeground() : juce::Process::isForegroundProcess();
}

void SoundEffectsWindow::storeBounds()
{
    const auto bounds = isOnDesktop() ? getScreenBounds() : getBounds();
    actions.setEffectsWindowBounds (bounds);
}

//==============================================================================
juce::Rectangle<int> SoundEffectsWindow::placement (juce::Rectangle<int> stored, const juce::Array<juce::Rectangle<int>>& areas,
                                                    int mainIndex, std::optional<juce::Point<int>> openerCentre)
{
    if (areas.isEmpty())
        return { 0, 0, 640, 430 };
    // An out-of-range main index is clamped to an existing area.
    const auto mainArea = areas[juce::jlimit (0, areas.size() - 1, mainIndex)];

    if (stored.getWidth() > 0 && stored.getHeight() > 0)
    {
        // The display that holds most of the stored rectangle.
        juce::Rectangle<int> u;
        // Starting at -1 lets the first area win even with no overlap; the intersects() test below
        // then rejects it and the stored rectangle is ignored.
        juce::int64 best = -1;
        for (auto& a : areas)
        {
            const auto overlap = a.getIntersection (stored);
            // Widened before multiplying so that large areas cannot overflow an int.
            const auto size = (juce::int64) overlap.getWidth() * overlap.getHeight();
            if (size > best)
            {
                best = size;
                u = a;
            }
        }
        if (! u.isEmpty() && u.intersects (stored))
        {
            // Growth is split between both sides to keep the centre. A stored 200 x 100 at (100,
            // 100) becomes 240 x 210 at (80, 45), and is then clamped into the area.
            const int grownW = juce::jmax (stored.getWidth(), minWidth), grownH = juce::jmax (stored.getHeight(), minHeight);
            const int w = juce::jmin (u.getWidth(), grownW), h = juce::jmin (u.getHeight(), grownH);
            const int x = clampInto (stored.getX() + (stored.getWidth() - grownW) / 2, u.getX(), u.getRight(), grownW);
            const int y = clampInto (stored.getY() + (stored.getHeight() - grownH) / 2, u.getY(), u.getBottom(), grownH);
            return { x, y, w, h };
        }
    }

    const auto centre = openerCentre.has_value() ? *openerCentre : mainArea.getCentre();
    juce::Rectangle<int> u;
    for (auto& a : areas)
        if (a.contains (centre))
        {
            u = a;
            break;
        }
    // The centre may lie in no usable area, for example over a task bar, so the area with the
    // nearest centre is taken; on a tie the earlier one stays.
    if (u.isEmpty())
    {
        double nearest = std::numeric_limits<double>::max();
        for (auto& a : areas)
        {
            const double d = a.getCentre().getDistanceFrom (centre);
            if (d < nearest)
            {
                nearest = d;
                u = a;
            }
        }
    }
    // Small areas keep a margin instead of the default size: 600 x 480 gives 560 x 420, which
    // centred at (300, 240) starts at (20, 30).
    const int w = juce::jmin (u.getWidth() < 680 ? u.getWidth() - 40 : 640, u.getWidth());
    const int h = juce::jmin (u.getHeight() < 490 ? u.getHeight() - 60 : 430, u.getHeight());
    const int x = clampInto (centre.x - w / 2, u.getX(), u.getRight(), w);
    const int y = clampInto (centre.y - h / 2, u.getY(), u.getBottom(), h);
    return { x, y, w, h };
}

void SoundEffectsWindow::open (juce::Component* opener)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> areas;
    int mainIndex = 0;
    for (int i = 0; i < displays.displays.size(); ++i)
    {
        areas.add (displays.displays.getReference (i).userArea);
        if (displays.displays.getReference (i).isMain)
            mainIndex = i;
    }
    std::optional<juce::Point<int>> openerCentre;
    // The opener counts only while showing, and only matters when the stored bounds touch no
    // display.
    if (opener != nullptr && opener->isShowing())
        openerCentre = opener->getScreenBounds().getCentre();
    const auto bounds = placement (actions.effectsWindowBounds, areas, mainIndex, openerCentre);

    if (! isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        if (auto* peer = getPeer())
        {
            // Out of the task bar and pager; on top is switched below with the foreground.
            NativeWindowStyle::makeFloatingPanel (peer->getNativeHandle());
            NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 12.0f);
        }
        setAlwaysOnTop (true);
    }
    setBounds (bounds);
    // Moving a window that is already visible arms the save through moved() and resized();
    // clearing it here keeps the placement itself from being stored.
    boundsSaveCountdown = 0;
    setVisible (true);
    setAlwaysOnTop (foreground());
    toFront (true);
    startTimerHz (4);
    grabKeyboardFocus();

    // A damaged settings file that was kept aside is told once.
    const auto notice = actions.takeStartupNotice();
    if (notice.isNotEmpty())
        panel.showNotice (TRANS ("A settings file was kept aside"), notice);
}

void SoundEffectsWindow::close()
{
    // A second call does nothing, so onClose runs once per opening.
    if (! isVisible())
        return;
    // The timer stops below and could no longer finish the countdown, so a pending save is written
    // now.
    if (boundsSaveCountdown > 0)
    {
        boundsSaveCountdown = 0;
        storeBounds();
    }
    stopTimer();
    // The window is hidden but stays on the desktop, so the next open() skips the native setup.
    setVisible (false);
    if (onClose)
        onClose();
}

//==============================================================================
void SoundEffectsWindow::resized()
{
    const int W = getWidth(), H = getHeight();
    // Covers the whole window but takes the mouse only along its 6 pixel border.
    edgeResizer.setBounds (0, 0, W, H);
    closeButton = { W - 36, 6, 28, 26 };
    const int row = helpFooter.rowOffset;
    const int f = row < 15 ? 30 : row + 16;
    const int a = H - 48 > 4 ? H - 52 : 0;
    // The footer takes its height first and the panel gets the rest. At 640 x 430, a is 378 and
    // the footer 30, so the panel spans y 48 to 390 and the footer 396 to 426.
    const int footerH = juce::jmin (a, f);
    helpFooter.setBounds (12, 48 + a - footerH, W <= 24 ? 0 : W - 24, footerH);
    const int boardH = a - footerH - 6;
    panel.setBounds (12, 48, juce::jmax (0, W - 24), boardH < 1 ? 0 : boardH);
    if (isVisible())
        boundsSaveCountdown = 2;
}

void SoundEffectsWindow::moved()
{
    if (isVisible())
        boundsSaveCountdown = 2;
}

void SoundEffectsWindow::timerCallback()
{
    const bool front = foreground();
    if (isAlwaysOnTop() != front)
        setAlwaysOnTop (front);
    if (boundsSaveCountdown > 0 && --boundsSaveCountdown == 0)
        storeBounds();
}

//==============================================================================
void SoundEffectsWindow::mouseMove (const juce::MouseEvent& e)
{
    const bool over = closeButton.contains (e.getPosition());
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (over != closeHover)
    {
        closeHover = over;
        repaint (closeButton.expanded (4).getIntersection (getLocalBounds()));
    }
}

void SoundEffectsWindow::mouseExit (const juce::MouseEvent&)
{
    if (closeHover)
    {
        closeHover = false;
        repaint (closeButton.expanded (4).getIntersection (getLocalBounds()));
    }
}

void SoundEffectsWindow::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    // Tested before the drag strip, because the button's rows lie inside it.
    if (closeButton.contains (e.getPosition()))
    {
        close();
        return;
    }
    if (e.y <= 37)
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
    }
}

void SoundEffectsWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragger.dragComponent (this, e, &constrainer);
}

void SoundEffectsWindow::mouseUp (const juce::MouseEvent&) { dragging = false; }

//==============================================================================
bool SoundEffectsWindow::keyPressed (const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    const bool plain = ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        close();
        return true;
    }
    if (panel.quickKeysActive())
    {
        if (heldKeys.contains (key.getKeyCode()))
            return true;   // a held key repeats nothing
        if (actions.handleQuickKey (key))
        {
            // Only keys that triggered a quick action are remembered; others fall through and may
            // repeat.
            heldKeys.add (key.getKeyCode());
            return true;
        }
    }
    return actions.handleLocalKey (key);
}

bool SoundEffectsWindow::keyStateChanged (bool)
{
    // Runs backwards so that removing an entry does not shift those still to be checked. Once
    // released, a key can trigger again.
    for (int i = heldKeys.size(); --i >= 0;)
    {
        const int code = heldKeys.getUnchecked (i);
        const bool down = isKeyDown ? isKeyDown (code) : juce::KeyPress::isKeyCurrentlyDown (code);
        if (! down)
            heldKeys.remove (i);
    }
    // Reports the change as unhandled, so other components still receive it.
    return false;
}

//==============================================================================
void SoundEffectsWindow::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (bounds, 12.0f);

    const WindowChrome::Colours colours { p.sidebarBg, p.sectionBorder, p.textPrimary, p.textSecondary, p.comboBg,
                                          p.comboBorder, p.textSecondary, p.accentCyan, p.accentRed };
    const auto title = TRANS ("PK Sound Effects");
    const auto subtitle = TRANS ("In your stream and recordings - drag the edges to resize");
    // The subtitle needs room beside the title: with text widths of 130 and 330 it takes 480,
    // which fits at width 640 (555 free) but not at 560 (475).
    const bool showSubtitle = getWidth() - 85 >= ModernLookAndFeel::textWidth (title, 13.5f, true)
                                                   + ModernLookAndFeel::textWidth (subtitle, 12.0f, false) + 20;
    WindowChrome::paintHeader (g, getLocalBounds(), colours, StudioIcons::smile, p.catFx, title,
                               showSubtitle ? subtitle : juce::String(), closeHover, 0, 0, true);

    // Light themes get a stronger border. The cap matters before the 8-bit cast: 200 * 1.4 is 280,
    // which would wrap to 24.
    const int borderAlpha = juce::jmin (255, (int) std::lround (p.sectionBorder.getAlpha() * (p.dark ? 1.0 : 1.4)));
    g.setColour (p.sectionBorder.withAlpha ((juce::uint8) borderAlpha));
    // Inset by half the stroke width so the 1 pixel line stays inside the window.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);

    g.setColour (p.textMuted.withAlpha ((juce::uint8) 0x8c));
    const float w = bounds.getWidth(), h = bounds.getHeight();
    // Grip marks only; the resizing itself is done by edgeResizer.
    g.drawLine (w - 10.0f, h - 5.0f, w - 5.0f, h - 10.0f, 1.2f);
    g.drawLine (w - 15.0f, h - 5.0f, w - 5.0f, h - 15.0f, 1.2f);
}
