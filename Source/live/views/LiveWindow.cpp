/*
 * Runs a frameless desktop window that borrows a page component, places it on a suitable display
 * and draws its own header. Opening adopts the page, creates the native window if there is none
 * yet, picks bounds from the saved rectangle or a computed placement, then lays out and raises.
 * Layout sets the two header button rectangles that painting, hover, clicks and tooltips all test
 * against, so they must be current before any of those run. Moves and resizes go out through one
 * callback, and the header buttons only call callbacks that the owner sets. The page pointer is
 * not owned, and its parent is checked before the window lays it out or removes it.
 */
#include "live/views/LiveWindow.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/ScaledTooltipWindow.h"
#include "ui/WindowChrome.h"

namespace zvlive
{
namespace
{
using Displays = juce::Array<juce::Displays::Display>;

// Falls back to the first display when none is flagged as main, and gives null only for an empty
// list. The result points into the caller's array, so that array must outlive it.
const juce::Displays::Display* mainDisplay (const Displays& displays)
{
    for (const auto& d : displays)
        if (d.isMain)
            return &d;
    return displays.isEmpty() ? nullptr : &displays.getReference (0);
}

// The display whose area holds the point, else the one whose centre is nearest to it,
// else the main one.
const juce::Displays::Display* displayAt (juce::Point<int> point, const Displays& displays)
{
    for (const auto& d : displays)
        if (d.totalArea.contains (point))
            return &d;
    const juce::Displays::Display* nearest = nullptr;
    double best = 0.0;
    for (const auto& d : displays)
    {
        const auto distance = d.totalArea.getCentre().toDouble().getDistanceFrom (point.toDouble());
        // The null test takes the first display whatever its distance, so the starting 0 in `best`
        // never competes. On a tie the earlier display stays.
        if (nearest == nullptr || distance < best)
        {
            nearest = &d;
            best = distance;
        }
    }
    // `nearest` is null only when the list is empty, and then the result is null too, which
    // callers must handle.
    return nearest != nullptr ? nearest : mainDisplay (displays);
}

// The display that holds most of the rectangle, else the one nearest to its centre.
const juce::Displays::Display* displayFor (juce::Rectangle<int> area, const Displays& displays)
{
    const juce::Displays::Display* most = nullptr;
    // Starting at 0 with a strict comparison leaves out displays that share no area with the
    // rectangle. With two 1920-wide displays side by side, a 1000-wide window at x = 1500 has 420
    // columns on the first and 580 on the second, so the second wins.
    int largest = 0;
    for (const auto& d : displays)
    {
        const auto common = d.totalArea.getIntersection (area);
        if (common.getWidth() * common.getHeight() > largest)
        {
            most = &d;
            largest = common.getWidth() * common.getHeight();
        }
    }
    return most != nullptr ? most : displayAt (area.getCentre(), displays);
}
}

LiveWindow::LiveWindow (ModernLookAndFeel& lookAndFeel) : laf (&lookAndFeel)
{
    setName ("Zorva Studio - Livestream");
    setLookAndFeel (laf);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    displays = [] { return juce::Desktop::getInstance().getDisplays().displays; };

    constrainer.setMinimumSize (minWidth, minHeight);
    // The amounts are for top, left, bottom and right: how much stays visible when the window is
    // pushed past that edge. The 60 at the bottom keeps the whole 38-pixel header in reach, so the
    // window can be dragged back.
    constrainer.setMinimumOnscreenAmounts (38, 120, 60, 120);
    resizer.setBorderThickness (juce::BorderSize<int> (6));
    addAndMakeVisible (resizer);
    tooltips = std::make_unique<ScaledTooltipWindow> (nullptr, 600);
    // This already calls resized(), with no page and no desktop window yet, which is why the
    // layout and the bounds report test for both.
    setSize (1240, 820);
}

LiveWindow::~LiveWindow()
{
    tooltips.reset();
    // A page that has since been given to another parent is left where it is.
    if (page != nullptr && page->getParentComponent() == this)
        removeChildComponent (page);
    page = nullptr;
    setLookAndFeel (nullptr);
    if (isOnDesktop())
        removeFromDesktop();
}

// Takes up to 1280 x 860 of the work area, less 40 each way, and shifts the result to stay inside.
// A work area of 1920 x 1040 at the origin with centre (960, 520) gives 1240 x 820 at (340, 110);
// centre (100, 100) gives x = 0 and y = 0. With no display, a 1280 x 860 area around the centre
// stands in.
juce::Rectangle<int> LiveWindow::placement (juce::Point<int> centre, const Displays& list)
{
    const auto* display = displayAt (centre, list);
    const auto user = display != nullptr ? display->userArea : juce::Rectangle<int> (centre.x - 640, centre.y - 430, 1280, 860);
    const int w = juce::jmin (user.getWidth(), 1280) - 40;
    const int h = juce::jmin (user.getHeight(), 860) - 40;
    const int x = juce::jlimit (user.getX(), user.getX() + juce::jmax (0, user.getWidth() - w), centre.x - w / 2);
    const int y = juce::jlimit (user.getY(), user.getY() + juce::jmax (0, user.getHeight() - h), centre.y - h / 2);
    return { x, y, w, h };
}

void LiveWindow::open (juce::Component& pageToShow, juce::Rectangle<int> saved, juce::Component* mainWindow)
{
    page = &pageToShow;
    page->setVisible (true);
    addAndMakeVisible (page);
    // The page was just added above the resizer and would cover most of its 6-pixel border, taking
    // the mouse from the edges.
    resizer.toFront (false);

    if (! isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
        if (auto* peer = getPeer())
            NativeWindowStyle::setWindowNames (peer->getNativeHandle(), getName().toRawUTF8(), "zorva-studio", "ZorvaStudio");

        // One copy of the list serves the whole block, because the display pointers below point
        // into it.
        const auto list = displays ? displays() : Displays();
        const auto* display = saved.getWidth() > 0 && saved.getHeight() > 0 ? displayFor (saved, list) : nullptr;
        // The test uses the work area, so saved bounds that touch only a task bar's strip, or a
        // display no longer connected, count as not usable.
        if (display != nullptr && ! display->userArea.isEmpty() && display->userArea.intersects (saved))
        {
            // Only the size is raised, the position stays: 700 x 900 becomes 760 x 900.
            setBounds (saved.getX(), saved.getY(), juce::jmax (saved.getWidth(), minWidth), juce::jmax (saved.getHeight(), minHeight));
        }
        else
        {
            juce::Point<int> centre;
            if (mainWindow != nullptr && mainWindow->isShowing())
                centre = mainWindow->getScreenBounds().getCentre();
            else if (const auto* main = mainDisplay (list))
                centre = main->userArea.getCentre();
            setBounds (placement (centre, list));
        }
    }
    // Laid out every time: a page taken back from the main window comes with the bounds it
    // had there, and a window that keeps its size would not lay it out by itself.
    resized();
    bringToFront();
}

void LiveWindow::bringToFront()
{
    // The peer exists only while the window is on the desktop, hence the null tests here and
    // below.
    if (auto* peer = getPeer(); peer != nullptr && peer->isMinimised())
        peer->setMinimised (false);
    setVisible (true);
    if (auto* peer = getPeer())
        NativeWindowStyle::bringToFront (peer->getNativeHandle());
    toFront (true);
}

//==============================================================================
void LiveWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    resizer.setBounds (0, 0, w, h);
    showMainArea = { w - 72, 6, 28, 26 };
    dockArea = { w - 36, 6, 28, 26 };
    // Once the page sits in another parent, this window must not change its bounds. The limits at
    // 0 keep a very small window from giving it a negative size.
    if (page != nullptr && page->getParentComponent() == this)
        page->setBounds (1, headerHeight, juce::jmax (0, w - 2), juce::jmax (0, h - headerHeight - 1));
    if (isOnDesktop())
        if (auto* peer = getPeer())
            NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 12.0f);
    reportBounds();
}

void LiveWindow::moved() { reportBounds(); }

void LiveWindow::reportBounds()
{
    // Keeps the constructor's sizing from being reported. A setBounds that changes both position
    // and size reports twice, from moved() and from resized().
    if (isOnDesktop() && onBoundsChanged)
        onBoundsChanged (getScreenBounds());
}

//==============================================================================
void LiveWindow::setHover (int index)
{
    // Mouse moves arrive constantly, so only a change of button repaints, and then only the header
    // strip.
    if (index == hover)
        return;
    hover = index;
    repaint (0, 0, getWidth(), juce::jmin (getHeight(), headerHeight));
}

void LiveWindow::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int index = showMainArea.contains (p) ? 0 : dockArea.contains (p) ? 1 : -1;
    setMouseCursor (index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setHover (index);
}

void LiveWindow::mouseExit (const juce::MouseEvent&) { setHover (-1); }

void LiveWindow::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    const auto p = e.getPosition();
    if (showMainArea.contains (p))
    {
        if (onShowMain)
            onShowMain();
        return;
    }
    if (dockArea.contains (p))
    {
        if (onDock)
            onDock();
        return;
    }
    if (p.y < headerHeight)
    {
        // Set only for a press on the header outside both buttons, so mouseDrag ignores drags that
        // began anywhere else.
        dragging = true;
        dragger.startDraggingComponent (this, e);
    }
}

void LiveWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Only a drag that moves forgets the maximised state: each press of a double-click
    // comes here first, and clearing it on the press would keep the double-click from
    // ever restoring.
    if (e.mouseWasDraggedSinceMouseDown())
        restoreBounds = {};
    dragger.dragComponent (this, e, &constrainer);
}

void LiveWindow::mouseUp (const juce::MouseEvent&) { dragging = false; }

void LiveWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (p.y > headerHeight - 1 || showMainArea.contains (p) || dockArea.contains (p))
        return;
    // An empty `restoreBounds` means not maximised. After a drag has cleared it, the next
    // double-click maximises again from the new place.
    if (restoreBounds.isEmpty())
    {
        const auto list = displays ? displays() : Displays();
        const auto* display = displayFor (getScreenBounds(), list);
        if (display == nullptr || display->userArea.isEmpty())
            return;
        // Stored before setBounds, which overwrites the bounds to return to.
        restoreBounds = getScreenBounds();
        setBounds (display->userArea);
    }
    else
    {
        setBounds (restoreBounds);
        restoreBounds = {};
    }
}

juce::String LiveWindow::getTooltip()
{
    const auto p = getMouseXYRelative();
    if (showMainArea.contains (p))
        return TRANS ("Show the Zorva main window");
    if (dockArea.contains (p))
        return TRANS ("Put Livestream back in the main window (keeps streaming)");
    return {};
}

void LiveWindow::userTriedToCloseWindow()
{
    if (onDock)
        onDock();
}

//==============================================================================
void LiveWindow::paint (juce::Graphics& g)
{
    const auto& p = laf->getPalette();
    g.fillAll (p.windowBgTop);
    // juce::translate: the name is the same in Vietnamese, which the texts check would take
    // for a missing entry.
    WindowChrome::paintHeader (g, getLocalBounds(), WindowChrome::fromPalette (p), StudioIcons::broadcast, p.accentCyan,
                               juce::translate ("Livestream"), subtitle, hover == 1, 0, showMainArea.getX() - 10, true);

    const bool hot = hover == 0;
    const auto area = showMainArea.toFloat();
    g.setColour (hot ? p.comboBg.interpolatedWith (p.accentCyan, 0.18f) : p.comboBg);
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (hot ? p.accentCyan : p.comboBorder);
    // Half a pixel inwards puts the 1-pixel stroke wholly inside the button's area.
    g.drawRoundedRectangle (area.reduced (0.5f), 7.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::appWindow, juce::Rectangle<float> (12.0f, 12.0f).withCentre (area.getCentre()),
                       hot ? p.accentCyan : p.textSecondary, 1.9f);
}

void LiveWindow::paintOverChildren (juce::Graphics& g)
{
    const auto& p = laf->getPalette();
    auto border = p.sectionBorder;
    // A light palette gets a stronger border: alpha 100 becomes 140. The cap matters because 200
    // would give 280, which wraps to 24 in 8 bits.
    if (! p.dark)
        border = border.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (border.getAlpha() * 1.4f)));
    g.setColour (border);
    // Drawn after the children so the page can't cover it, with the same radius of 12 that
    // resized() gives the native corners.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, 12.0f, 1.0f);
}
}
