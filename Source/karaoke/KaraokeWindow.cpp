/*
 * Builds and runs a frameless desktop window that draws its own header, places itself on a display
 * and layers two helper windows above itself for toasts and the close question. resized() computes
 * the header rectangles, which paint(), the hit test and the mouse handlers then read, so layout
 * must run before any of them is useful. A close request goes through requestClose(), optionally
 * the modal question and finishClose(), and ends in closeNow(). The toast layer and the question
 * call back into the window or read its bounds, and the window outlives both of them.
 */
#include "karaoke/KaraokeWindow.h"
#include "karaoke/KaraokeContent.h"
#include "karaoke/ScorePill.h"
#include "karaoke/KaraokeHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/NativeWindowStyle.h"
#include "ui/ScaledTooltipWindow.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "ui/WindowChrome.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
// Shared by the layout, the drag area and the toast position. Rows 0 to 37 belong to the header
// and the content starts at row 38.
constexpr int titleHeight = 38;

juce::Rectangle<float> centred (juce::Rectangle<int> box, float size)
{
    return box.toFloat().withSizeKeepingCentre (size, size);
}

// The cast picks the byte overload of withAlpha, where 0x40 means 64 of 255, about a quarter
// opaque. The float overload expects 0 to 1 instead.
juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// The close button falls into the default case and draws nothing here; its hover state is handed
// to WindowChrome::paintHeader instead.
void drawHeaderIcon (juce::Graphics& g, int button, bool fullScreen, juce::Rectangle<float> r, juce::Colour colour)
{
    const float stroke = 1.9f;
    switch (button)
    {
        case KaraokeWindow::mainWindow: StudioIcons::draw (g, StudioIcons::appWindow, r, colour, stroke); break;
        case KaraokeWindow::back:       StudioIcons::draw (g, StudioIcons::arrowLeft, r, colour, stroke); break;
        case KaraokeWindow::reload:     StudioIcons::draw (g, StudioIcons::refresh, r, colour, stroke); break;
        case KaraokeWindow::panel:      StudioIcons::draw (g, StudioIcons::panelRight, r, colour, stroke); break;
        case KaraokeWindow::fullScreen: StudioIcons::draw (g, fullScreen ? StudioIcons::minimise : StudioIcons::maximise, r, colour, stroke); break;
        default: break;
    }
}
}

//==============================================================================
KaraokeWindow::KaraokeWindow (std::unique_ptr<KaraokeHost> h, ModernLookAndFeel& laf)
    : host (std::move (h)), lookAndFeel (laf)
{
    setName ("Zorva Studio - " + TRANS ("Sing Karaoke"));
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // These limits act only where the constrainer is passed on, which is the resize border and
    // header dragging. Direct setBounds() calls bypass them, so placement() can give a smaller
    // window on a small display. When the window is pushed past the bottom edge at least 60 pixels
    // stay visible, enough to keep the 38-pixel header in reach.
    constrainer.setMinimumSize (1100, 760);
    constrainer.setMinimumOnscreenAmounts (38, 120, 60, 120);
    resizer = std::make_unique<juce::ResizableBorderComponent> (this, &constrainer);
    resizer->setBorderThickness (juce::BorderSize<int> (6));

    content = std::make_unique<Content> (*host, lookAndFeel);
    addAndMakeVisible (*content);
    statusPill = std::make_unique<StatusPill> (lookAndFeel);
    addAndMakeVisible (*statusPill);

    scorePill = std::make_unique<karaokescore::ScorePill> (lookAndFeel);
    scorePill->isOn = [this] { return content != nullptr && host->scoreSettings().enabled; };
    // A bound onToggleScoring takes over the click completely. Without one the settings are
    // copied, one flag is flipped and the whole copy is written back, so the other settings keep
    // their values.
    scorePill->onToggle = [this]
    {
        if (onToggleScoring != nullptr)
        {
            onToggleScoring();
            return;
        }
        auto settings = host->scoreSettings();
        settings.enabled = ! settings.enabled;
        host->setScoreSettings (settings);
    };
    scorePill->onSettings = [this]
    {
        if (onScoreMenu != nullptr)
            onScoreMenu (scorePill->getScreenBounds());
    };
    addAndMakeVisible (*scorePill);

    tooltipWindow = std::make_unique<ScaledTooltipWindow> (nullptr, 60);
    // Added last so that it lies above the other children and receives the mouse at the window's
    // edges.
    addAndMakeVisible (*resizer);
    setVisible (false);
    // setSize() runs resized() at once, which uses the resizer, the content and both pills without
    // null checks. All four must exist before this line.
    setSize (1440, 960);

    if (content->damagedLibrary != juce::File())
    {
        const auto kept = content->damagedLibrary.getFullPathName();
        // Posted rather than shown here because the window is not on the desktop during
        // construction. The path is captured as a string of its own and the weak reference turns
        // the call into a no-op if the window is destroyed first.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<KaraokeWindow> (this), kept]
        {
            if (weak != nullptr)
                weak->showToast (StudioToast::Type::warning, TRANS ("The song library could not be read"),
                                 TRANS ("A new one was started; the damaged file was kept as %path%.").replace ("%path%", kept), 9000);
        });
    }
}

// The helpers go before the content, and the content before the host: the toast layer refers to
// this window and the content was built on *host. The host is declared ahead of them, so it is
// still alive during all these resets and is destroyed afterwards.
KaraokeWindow::~KaraokeWindow()
{
    host->setWindowFeedsMusic (false);
    if (isOnDesktop())
        removeFromDesktop();
    setLookAndFeel (nullptr);
    toastLayer.reset();
    closeConfirm.reset();
    tooltipWindow.reset();
    scorePill.reset();
    statusPill.reset();
    content.reset();
}

//==============================================================================
const juce::Displays::Display* KaraokeWindow::displayFor (juce::Point<int> anchor, const juce::Array<juce::Displays::Display>& displays)
{
    for (const auto& d : displays)
        if (d.totalArea.contains (anchor))
            return &d;
    const juce::Displays::Display* nearest = nullptr;
    double best = 0.0;
    for (const auto& d : displays)
    {
        const auto distance = d.totalArea.getCentre().toDouble().getDistanceFrom (anchor.toDouble());
        if (nearest == nullptr || distance <= best)
        {
            nearest = &d;
            best = distance;
        }
    }
    return nearest;
}

// The size is the user area, capped at 1480 x 1000, less 40 each way: 1920 x 1040 gives 1440 x
// 960, while 1366 x 728 gives 1326 x 688.
juce::Rectangle<int> KaraokeWindow::placement (juce::Point<int> anchor, const juce::Array<juce::Displays::Display>& displays)
{
    const auto* display = displayFor (anchor, displays);
    // With no display there is nothing to clamp against, so the default size is simply centred on
    // the anchor.
    if (display == nullptr)
        return { anchor.x - 720, anchor.y - 480, 1440, 960 };
    const auto user = display->userArea;
    const int w = juce::jmin (user.getWidth(), 1480) - 40;
    const int h = juce::jmin (user.getHeight(), 1000) - 40;
    int x = anchor.x - w / 2;
    int y = anchor.y - h / 2;
    // The left and top limits are applied last and therefore win. With a user area from 0 to 1920,
    // a width of 1440 and an anchor at x = 300, the start of -420 is raised to 0; an anchor at
    // 1800 gives 1080, which is lowered to 480.
    x = juce::jmax (user.getX(), juce::jmin (x, user.getRight() - w));
    y = juce::jmax (user.getY(), juce::jmin (y, user.getBottom() - h));
    return { x, y, w, h };
}

int KaraokeWindow::statusPillWidth (const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    // The 58 pixels are the fixed parts of StatusPill::paint(): the text starts at x = 46 and 12
    // pixels stay free on the right. Font size and weight must match the ones used there, or the
    // text is cut off or leaves a gap.
    return ModernLookAndFeel::textWidth (text, 12.0f, true) + 58;
}

// Placement happens only while the window is not on the desktop. closeNow() merely hides it, so
// opening the same object again brings it back where it was left. Without a visible parent the
// primary display's centre serves as the anchor.
void KaraokeWindow::open (juce::Component* parent)
{
    if (! isOnDesktop())
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        juce::Point<int> anchor;
        if (parent != nullptr && parent->isShowing())
            anchor = parent->getScreenBounds().getCentre();
        else if (const auto* main = displays.getPrimaryDisplay())
            anchor = main->userArea.getCentre();
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
        setBounds (placement (anchor, displays.displays));
        // Needed even after setBounds(): on a large display the placed size equals the 1440 x 960
        // set in the constructor, so only the position changes and no resize is reported. The
        // rounded corners need the native window, which exists only since addToDesktop().
        resized();
    }
    setVisible (true);
    toFront (true);
    if (auto* peer = getPeer())
        NativeWindowStyle::bringToFront (peer->getNativeHandle());
}

void KaraokeWindow::bringToFront()
{
    if (auto* peer = getPeer())
        if (peer->isMinimised())
            peer->setMinimised (false);
    setVisible (true);
    toFront (true);
    // Raising the window would otherwise leave it covering its own modal question, which is a
    // separate desktop window.
    if (closeConfirm != nullptr)
        closeConfirm->toFront (true);
}

//==============================================================================
void KaraokeWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    resizer->setBounds (getLocalBounds());
    buttons[(size_t) mainWindow] = { w - 218, 6, 28, 26 };
    buttons[(size_t) back]       = { w - 178, 6, 28, 26 };
    buttons[(size_t) reload]     = { w - 144, 6, 28, 26 };
    buttons[(size_t) panel]      = { w - 110, 6, 28, 26 };
    buttons[(size_t) fullScreen] = { w - 76, 6, 28, 26 };
    buttons[(size_t) close]      = { w - 36, 6, 28, 26 };
    content->setBounds (0, titleHeight, w, juce::jmax (h - titleHeight, 0));
    layoutStatus();
    if (auto* peer = getPeer())
        NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 12.0f);
}

// Places the pills from right to left, and must be called again after statusPill->text changes
// because the width comes from it. At a window width of 1440 the main window button is at 1222; a
// 158-pixel status pill then starts at 1050, and a 120-pixel score pill at 920. A pill that would
// start too far left is hidden, which keeps room for the title.
void KaraokeWindow::layoutStatus()
{
    const int m = buttons[(size_t) mainWindow].getX();
    const int pw = statusPillWidth (statusPill->text);
    statusPill->setBounds (m - pw - 14, 0, pw, titleHeight);
    const bool statusShown = pw > 0 && statusPill->getX() >= 301;
    statusPill->setVisible (statusShown);

    const int s = scorePill->preferredWidth();
    // With the status pill hidden, the 4 here and the 10 below add up to the same 14-pixel gap the
    // status pill would have kept from the buttons.
    const int right = statusShown ? statusPill->getX() : m - 4;
    scorePill->setBounds (right - s - 10, 0, s, titleHeight);
    scorePill->setVisible (right - s - 10 >= 261);
    repaint (0, 0, getWidth(), titleHeight);
}

void KaraokeWindow::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.fillAll (p.windowBgBottom);
    const WindowChrome::Colours colours { p.sidebarBg, p.sectionBorder, p.textPrimary, p.textSecondary,
                                          p.comboBg, p.comboBorder, p.textSecondary, p.accentCyan, p.accentRed };
    // The title text must end before the leftmost visible item. The score pill lies left of the
    // status pill, so it is checked first.
    int rightLimit = buttons[(size_t) mainWindow].getX() - 10;
    if (scorePill->isVisible())
        rightLimit = scorePill->getX() - 12;
    else if (statusPill->isVisible())
        rightLimit = statusPill->getX() - 12;
    WindowChrome::paintHeader (g, getLocalBounds(), colours, StudioIcons::micVocal, p.catKaraoke, TRANS ("Sing Karaoke"),
                               TRANS ("Search, sing, save your key and markers for every song"), closeHover, 0, rightLimit, true);

    const bool full = isFullScreen();
    for (int b : { (int) mainWindow, (int) back, (int) reload, (int) panel, (int) fullScreen })
    {
        const auto r = buttons[(size_t) b];
        // The panel button is lit while the side panel is shown, hence the negated flag.
        const bool active = hoverButton == b || (b == panel && ! content->library.page.sideHidden) || (b == fullScreen && full);
        g.setColour (active ? p.comboBg.interpolatedWith (p.accentCyan, 0.18f) : p.comboBg);
        g.fillRoundedRectangle (r.toFloat(), 7.0f);
        g.setColour (active ? p.accentCyan : p.comboBorder);
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 7.0f, 1.0f);
        drawHeaderIcon (g, b, full, centred (r, 12.0f), active ? p.accentCyan : p.textSecondary);
    }
}

// Drawn after the children because the content fills the window below the header and would cover
// the border. In light themes the border's alpha is raised by 1.4 and capped: 100 becomes 140,
// while 200 would give 280 and becomes 255.
void KaraokeWindow::paintOverChildren (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    auto border = p.sectionBorder;
    if (! p.dark)
        border = border.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (border.getAlpha() * 1.4f)));
    g.setColour (border);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 12.0f, 1.0f);
}

// Returns -1 for no button. Since back is 0, callers have to test for >= 0 and not for a nonzero
// value.
int KaraokeWindow::buttonAt (juce::Point<int> point) const
{
    for (int b : { (int) mainWindow, (int) back, (int) reload, (int) panel, (int) fullScreen, (int) close })
        if (buttons[(size_t) b].contains (point))
            return b;
    return -1;
}

juce::String KaraokeWindow::getTooltip()
{
    switch (buttonAt (getMouseXYRelative()))
    {
        case back:       return TRANS ("Back");
        case reload:     return TRANS ("Reload the page");
        case panel:      return TRANS ("Show / hide the song panel");
        case close:      return TRANS ("Close");
        case fullScreen: return TRANS ("Full screen");
        case mainWindow: return TRANS ("Show the Zorva main window");
        default:         return {};
    }
}

void KaraokeWindow::mouseMove (const juce::MouseEvent& e)
{
    const int b = buttonAt (e.getPosition());
    setMouseCursor (b >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer crosses into another button or out of one, and then only the
    // header strip.
    if (b != hoverButton)
    {
        hoverButton = b;
        closeHover = b == close;
        repaint (0, 0, getWidth(), titleHeight);
    }
}

// Also runs when the pointer moves from the header onto a child such as a pill or the content, so
// no button stays lit there.
void KaraokeWindow::mouseExit (const juce::MouseEvent&)
{
    hoverButton = -1;
    closeHover = false;
    repaint (0, 0, getWidth(), titleHeight);
}

bool KaraokeWindow::isFullScreen() const
{
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

// Full screen is the desktop's kiosk mode, which holds one component at a time, so isFullScreen()
// asks the desktop and no flag is stored here. The explicit resized() refreshes the header and the
// native corners even if the bounds did not change.
void KaraokeWindow::setFullScreen (bool on)
{
    juce::Desktop::getInstance().setKioskModeComponent (on ? this : nullptr, false);
    resized();
    repaint();
}

// Buttons act on press and return early, so a drag can start only on a free part of the header.
// Clearing the flag first drops a drag left over from an earlier press.
void KaraokeWindow::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    switch (buttonAt (e.getPosition()))
    {
        case back:
            if (content->webView != nullptr) content->webView->goBack();
            return;
        case reload:
            if (content->webView != nullptr) content->webView->reload();
            return;
        case panel:
            content->library.page.sideHidden = ! content->library.page.sideHidden;
            repaint (0, 0, getWidth(), titleHeight);
            content->markLibraryChanged();
            // Toggling the side panel leaves the content's own bounds unchanged, so no resize
            // would reach it; it has to be laid out by hand.
            content->resized();
            content->repaint();
            repaint (buttons[(size_t) panel]);
            return;
        case close:
            requestClose();
            return;
        case fullScreen:
            setFullScreen (! isFullScreen());
            return;
        case mainWindow:
            if (onShowMainWindow != nullptr) onShowMainWindow();
            return;
        default:
            break;
    }
    if (e.getPosition().y <= titleHeight - 1)
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
    }
}

void KaraokeWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto before = getBounds();
    dragger.dragComponent (this, e, &constrainer);
    // A real move makes the remembered bounds stale, and the next double click then fills the
    // display again. Comparing first keeps them when the pointer was dragged without the window
    // moving.
    if (getBounds() != before)
        restoreBounds = {};
}

void KaraokeWindow::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

// Switches between filling the display's user area and the earlier bounds. From 1440 x 960 at
// (200, 100), the first double click stores that rectangle and fills the area; the second restores
// it and clears the store. If the window was resized by its border in between, it no longer equals
// the user area, so it is filled again and the new bounds are remembered.
void KaraokeWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.getPosition().y > titleHeight - 1 || buttonAt (e.getPosition()) >= 0)
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;
    if (! restoreBounds.isEmpty() && getScreenBounds() == display->userArea)
    {
        setBounds (restoreBounds);
        restoreBounds = {};
    }
    else
    {
        restoreBounds = getScreenBounds();
        setBounds (display->userArea);
    }
}

bool KaraokeWindow::keyPressed (const juce::KeyPress& key)
{
    // Plain Escape is consumed only in full screen. In other cases false lets the key travel on to
    // other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown() && isFullScreen())
    {
        setFullScreen (false);
        return true;
    }
    return false;
}

void KaraokeWindow::userTriedToCloseWindow()
{
    requestClose();
}

//==============================================================================
void KaraokeWindow::requestClose()
{
    if (content->pageVideoId.isEmpty())
    {
        closeNow();
        return;
    }
    if (closeConfirm != nullptr)
        return;

    closeConfirm = std::make_unique<CloseConfirm> (lookAndFeel, [weak = juce::WeakReference<KaraokeWindow> (this)] (bool close)
    {
        if (weak != nullptr)
            weak->finishClose (close);
    });
    closeConfirm->addToDesktop (0);
    // On the desktop the question takes screen coordinates, so it covers this window exactly and
    // its backdrop dims the header too.
    closeConfirm->setBounds (getScreenBounds());
    closeConfirm->setVisible (true);
    closeConfirm->toFront (true);
    closeConfirm->enterModalState (false);
    closeConfirm->grabKeyboardFocus();
}

void KaraokeWindow::finishClose (bool close)
{
    // Destroying the question is possible here because CloseConfirm::finish() posts its answer, so
    // none of its methods is still running.
    closeConfirm.reset();
    if (close)
        closeNow();
    else
        bringToFront();
}

// Kiosk mode is left directly and not through setFullScreen(), as a window about to be hidden
// needs no new layout. onClose comes last, so its handler meets a page already shut down, a hidden
// window and a host told that the window no longer feeds music.
void KaraokeWindow::closeNow()
{
    if (isFullScreen())
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    content->shutDownPage();
    setVisible (false);
    host->setWindowFeedsMusic (false);
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
juce::Rectangle<int> KaraokeWindow::toastBounds() const
{
    const auto screen = getScreenBounds();
    const int w = juce::jmin (screen.getWidth(), 640);
    return { screen.getX() + (screen.getWidth() - w) / 2, screen.getY() + titleHeight, w, 92 };
}

void KaraokeWindow::showToast (StudioToast::Type type, const juce::String& title, const juce::String& text, int durationMs)
{
    // A hidden or minimised window cannot carry the layer, so the toast is passed on with null in
    // place of a target component.
    if (! isShowing())
    {
        StudioToast::show (type, title, text, durationMs, nullptr);
        return;
    }
    if (toastLayer == nullptr)
        toastLayer = std::make_unique<ToastLayer> (*this);
    if (! toastLayer->isOnDesktop())
        toastLayer->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    toastLayer->setBounds (toastBounds());
    toastLayer->setAlwaysOnTop (true);
    toastLayer->setVisible (true);
    // The false keeps the keyboard focus where it is, so a toast does not interrupt typing.
    toastLayer->toFront (false);
    StudioToast::show (type, title, text, durationMs, toastLayer.get());
    toastLayer->startFollowing();
}

KaraokeWindow::ToastLayer::ToastLayer (KaraokeWindow& o) : owner (o)
{
    setOpaque (false);
}

KaraokeWindow::ToastLayer::~ToastLayer() = default;

void KaraokeWindow::ToastLayer::mouseDown (const juce::MouseEvent& e)
{
    if (StudioToast::handleMouseDown (e.getPosition(), this))
        repaint();
}

void KaraokeWindow::ToastLayer::paint (juce::Graphics& g)
{
    StudioToast::paint (g, getLocalBounds(), this);
}

// Runs 20 times a second while a toast is up, following the window as it moves and repainting the
// toast. It stops itself once no toast is active or the window is not showing; the layer is only
// hidden and is reused by the next showToast(), which restarts the timer.
void KaraokeWindow::ToastLayer::timerCallback()
{
    if (! StudioToast::hasActiveToast() || ! owner.isShowing())
    {
        stopTimer();
        setVisible (false);
        return;
    }
    const auto wanted = owner.toastBounds();
    if (getBounds() != wanted)
        setBounds (wanted);
    repaint();
}

//==============================================================================
KaraokeWindow::StatusPill::StatusPill (ModernLookAndFeel& laf) : lookAndFeel (laf) {}
KaraokeWindow::StatusPill::~StatusPill() = default;
void KaraokeWindow::StatusPill::mouseEnter (const juce::MouseEvent&) { repaint(); }
void KaraokeWindow::StatusPill::mouseExit (const juce::MouseEvent&) { repaint(); }

// In the 38-pixel header the pill starts at y = 7. The dot spans x 12 to 20, its 13-pixel halo
// shares the same centre at x = 16, the icon starts at 26 and the text at 46. Changing any of
// these steps means changing the constant in statusPillWidth() as well.
void KaraokeWindow::StatusPill::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    auto pill = juce::Rectangle<float> (0.0f, (float) (getHeight() - 24) / 2.0f, (float) getWidth(), 24.0f);
    g.setColour (isMouseOver() ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (pill, 12.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (pill.reduced (0.5f), 12.0f, 1.0f);
    const float dotX = 12.0f, dotY = pill.getY() + 8.0f;
    g.setColour (withAlphaByte (dotColour, 0x40));
    g.fillEllipse (dotX + 4.0f - 6.5f, dotY + 4.0f - 6.5f, 13.0f, 13.0f);
    g.setColour (dotColour);
    g.fillEllipse (dotX, dotY, 8.0f, 8.0f);
    const float iconX = dotX + 8.0f + 6.0f;
    StudioIcons::draw (g, StudioIcons::audioLines, { iconX, pill.getY() + 5.5f, 13.0f, 13.0f }, p.textSecondary, 1.8f);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    const float textX = iconX + 14.0f + 6.0f;
    g.drawText (text, juce::Rectangle<float> (textX, pill.getY(), juce::jmax (0.0f, pill.getRight() - 12.0f - textX), 24.0f),
                juce::Justification::centredLeft, true);
}

//==============================================================================
KaraokeWindow::CloseConfirm::CloseConfirm (ModernLookAndFeel& laf, std::function<void (bool)> finishHandler)
    : lookAndFeel (laf), onFinish (std::move (finishHandler))
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
}

KaraokeWindow::CloseConfirm::~CloseConfirm() = default;

// Besides drawing, this computes cardRect, keepRect and closeRect, which mouseDown() tests. Until
// the first paint they are empty, so a click then counts as outside the card and keeps the window
// open.
void KaraokeWindow::CloseConfirm::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    if (roundedBackdrop)
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    else
        g.fillAll();

    const int c = juce::jmin (getWidth(), 480);
    const auto message = TRANS ("The song stops and the music goes back to the system audio.");
    juce::AttributedString text;
    text.append (message, juce::FontOptions (14.0f, juce::Font::plain), p.textSecondary);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, c - 88));
    // The wrapped text is measured before the card is placed because its height sets the card's.
    // Rounding up prevents a fractional last line from being squeezed.
    const int t = (int) std::ceil (layout.getHeight());

    // The 146 is the sum of the 22 top margin, 30 badge, 12 gap, 20 gap, 40 buttons and 22 bottom
    // margin. At the full width of 480 the card is 440 wide and its inner area 392, which equals
    // the c - 88 used to wrap the text.
    cardRect = juce::Rectangle<int> (c - 40, t + 146).withCentre (getLocalBounds().getCentre());
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (cardRect.toFloat().expanded (2.0f).translated (0.0f, 6.0f), 16.0f);
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (cardRect.toFloat(), 14.0f);
    g.setColour (p.sectionBorder);
    g.drawRoundedRectangle (cardRect.toFloat().reduced (0.5f), 14.0f, 1.0f);

    auto inner = cardRect.reduced (24, 0).withTrimmedTop (22);
    const juce::Rectangle<int> badge (inner.getX(), inner.getY(), 30, 30);
    g.setColour (p.accentRed.withAlpha ((juce::uint8) 0x24));
    g.fillEllipse (badge.toFloat());
    StudioIcons::draw (g, StudioIcons::micVocal, centred (badge, 15.0f), p.accentRed, 1.9f);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    g.drawText (TRANS ("Close the Sing Karaoke window"), juce::Rectangle<int> (badge.getRight() + 12, badge.getY(), inner.getRight() - badge.getRight() - 12, 30),
                juce::Justification::centredLeft, true);
    layout.draw (g, juce::Rectangle<float> ((float) inner.getX(), (float) badge.getBottom() + 12.0f, (float) c - 88.0f, (float) t));

    const int buttonsY = badge.getBottom() + 12 + t + 20;
    const int half = (inner.getWidth() - 12) / 2;
    keepRect = { inner.getX(), buttonsY, half, 40 };
    // Takes what is left after the first button and the gap, so an odd pixel goes here and the
    // right edge stays aligned. An inner width of 392 gives two buttons of 190.
    closeRect = { inner.getX() + half + 12, buttonsY, inner.getWidth() - half - 12, 40 };

    const bool keepHover = keepRect.contains (mouse), closeHover = closeRect.contains (mouse);
    g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
    g.setColour (keepHover ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (keepRect.toFloat(), 10.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (keepRect.toFloat().reduced (0.5f), 10.0f, 1.0f);
    g.setColour (p.textPrimary);
    g.drawText (TRANS ("Keep singing"), keepRect, juce::Justification::centred, true);
    g.setColour (closeHover ? p.accentRed.brighter (0.15f) : p.accentRed);
    g.fillRoundedRectangle (closeRect.toFloat(), 10.0f);
    g.setColour (p.onAccent);
    g.drawText (TRANS ("Close the window"), closeRect, juce::Justification::centred, true);
}

void KaraokeWindow::CloseConfirm::mouseMove (const juce::MouseEvent& e)
{
    mouse = e.getPosition();
    repaint();
}

void KaraokeWindow::CloseConfirm::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // A click beside the card counts as keeping the window, while one on the card but off both
    // buttons does nothing.
    if (closeRect.contains (at))
        finish (true);
    else if (keepRect.contains (at) || ! cardRect.contains (at))
        finish (false);
}

// Return confirms closing and Escape keeps the window. With a modifier held neither answers the
// question.
bool KaraokeWindow::CloseConfirm::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        finish (true);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        finish (false);
        return true;
    }
    return false;
}

// Called when input goes to something the modal question blocks; raising it shows the user what is
// waiting for an answer.
void KaraokeWindow::CloseConfirm::inputAttemptWhenModal()
{
    toFront (true);
}

// The flag lets a second click or key press pass without effect, so the handler is posted once at
// most.
void KaraokeWindow::CloseConfirm::finish (bool close)
{
    if (finished)
        return;
    finished = true;
    exitModalState (0);
    setVisible (false);
    // The handler is copied into the posted call because it leads to finishClose(), which destroys
    // this object and its onFinish. Calling the member directly would delete the function while it
    // is still running.
    juce::MessageManager::callAsync ([handler = onFinish, close]
    {
        if (handler != nullptr)
            handler (close);
    });
}
