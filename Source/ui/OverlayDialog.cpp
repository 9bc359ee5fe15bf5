/*
 * Shows a card with the caller's content over a host component, in front of a blurred and tinted
 * picture of that host. The constructor adds the overlay to the host, listens to host and content,
 * and starts a fade that timerCallback() ends. layout() derives the card from the content's
 * height, and painting and mouse handling both read that rectangle. User actions close through
 * closeAsUser(), which runs onClose; close() by itself does not. No one else owns the dialog: it
 * deletes itself, in a message posted by close() or at once when the host is deleted.
 */
#include "ui/OverlayDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/ModalBackdrop.h"
#include "ui/UiClock.h"
#include "ui/WindowChrome.h"

namespace
{
constexpr double fadeMs = 150.0;
constexpr float cardRadius = 12.0f;
// chromeHeight is the 54 px above the content plus 20 px below it, so it has to change together
// with contentTop.
constexpr int sideMargin = 20, contentTop = 54, chromeHeight = 74;
}

juce::Component::SafePointer<OverlayDialog> OverlayDialog::show (juce::Component& host, ModernLookAndFeel& lookAndFeel,
                                                                 const juce::String& title, StudioIcons::Id icon,
                                                                 std::unique_ptr<juce::Component> content, int width,
                                                                 std::function<void()> onClose)
{
    // The returned pointer does not own the dialog; it turns null once the dialog has deleted
    // itself.
    return new OverlayDialog (host, lookAndFeel, title, icon, std::move (content), width, std::move (onClose));
}

OverlayDialog::OverlayDialog (juce::Component& hostToCover, ModernLookAndFeel& lookAndFeel, const juce::String& titleText,
                              StudioIcons::Id titleIcon, std::unique_ptr<juce::Component> contentToShow, int cardWidth,
                              std::function<void()> closeHandler)
    : laf (lookAndFeel), host (&hostToCover), title (titleText), icon (titleIcon), content (std::move (contentToShow)),
      width (cardWidth), onClose (std::move (closeHandler))
{
    setWantsKeyboardFocus (true);

    // Has to come before the overlay is added to the host, or the picture would include the
    // overlay itself.
    snapshot = ModalBackdrop::blurredSnapshot (hostToCover, hostToCover.getLocalBounds());

    if (content != nullptr)
        addAndMakeVisible (content.get());
    setVisible (true);
    hostToCover.addAndMakeVisible (this);
    setBounds (hostToCover.getLocalBounds());
    toFront (true);
    if (isShowing())
        grabKeyboardFocus();

    hostToCover.addComponentListener (this);
    if (content != nullptr)
        content->addComponentListener (this);

    // setBounds() above calls resized() just when the size changes, so the layout is also made
    // once explicitly.
    layout();
    setAlpha (0.0f);
    fadeStartMs = uiclock::nowMs();
    startTimerHz (60);

    // Hand the keyboard to the content once it is on screen, if it takes keys.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (content.get())]
    {
        // The content may be gone by the time this message runs, in which case the safe pointer is
        // null.
        if (safe != nullptr && safe->isShowing() && safe->getWantsKeyboardFocus() && safe->isEnabled())
            safe->grabKeyboardFocus();
    });
}

OverlayDialog::~OverlayDialog()
{
    stopTimer();
    if (host != nullptr)
        host->removeComponentListener (this);
    // Stop listening before content.reset() below, or deleting the content would call
    // componentBeingDeleted() on this half-destroyed dialog.
    if (content != nullptr)
        content->removeComponentListener (this);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    snapshot = {};
    content.reset();
    onClose = nullptr;
}

//==============================================================================
void OverlayDialog::layout()
{
    // Resizing the content below calls back through componentMovedOrResized(); layingOut stops
    // that from starting a second layout.
    if (content == nullptr || layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    const int overlayWidth = getWidth(), overlayHeight = getHeight();
    const int cardWidth = juce::jmin (overlayWidth - 32, width);
    // Never narrower than 100. An overlay 400 wide with a requested width of 480 gives a card of
    // 368 and a content of 328.
    const int contentWidth = cardWidth <= 140 ? 100 : cardWidth - 2 * sideMargin;
    // Width first: the content may choose a new height while it is resized, and the card height
    // below is read after that.
    if (contentWidth != content->getWidth())
        content->setSize (contentWidth, juce::jmax (1, content->getHeight()));

    // Centred, and not clamped: a content taller than the host pushes the card past its edges.
    const int cardHeight = content->getHeight() + chromeHeight;
    card = { overlayWidth / 2 - cardWidth / 2, overlayHeight / 2 - cardHeight / 2, cardWidth, cardHeight };
    content->setTopLeftPosition (card.getX() + sideMargin, card.getY() + contentTop);
    repaint();
}

void OverlayDialog::resized() { layout(); }

void OverlayDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves do not matter: the overlay lies in the host's own coordinates, and layout() itself
    // moves the content.
    if (! wasResized)
        return;
    if (&component == host.getComponent())
        setBounds (component.getLocalBounds());
    else if (&component == content.get())
        layout();
}

void OverlayDialog::componentBeingDeleted (juce::Component& component)
{
    if (&component == content.get())
    {
        // Someone else deleted the content: forget it rather than delete it twice.
        component.removeComponentListener (this);
        (void) content.release();
        return;
    }
    if (&component != host.getComponent())
        return;

    // The host goes, and the dialog with it, without running onClose.
    component.removeComponentListener (this);
    // Cleared so that the destructor does not remove the listener a second time. The delete must
    // stay the last statement, as no member exists after it.
    host = nullptr;
    delete this;
}

juce::Rectangle<int> OverlayDialog::closeButton() const { return WindowChrome::closeButtonArea (card); }

//==============================================================================
void OverlayDialog::mouseMove (const juce::MouseEvent& e)
{
    const bool over = closeButton().contains (e.getPosition());
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints when the pointer enters or leaves the button, not at every move.
    if (over != closeHovered)
    {
        closeHovered = over;
        repaint (card);
    }
}

void OverlayDialog::mouseUp (const juce::MouseEvent& e)
{
    // Only the release counts: a press inside the card that ends outside it closes.
    const auto position = e.getPosition();
    if (card.contains (position) && ! closeButton().contains (position))
        return;
    if (! closed)
        closeAsUser();
}

bool OverlayDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown() && ! closed)
        closeAsUser();
    // Claims every key, handled or not, so that none travels on to the host behind the dialog.
    return true;
}

void OverlayDialog::closeAsUser()
{
    // The handler may delete the host, and with it this dialog: nothing is touched after it.
    auto handler = std::move (onClose);
    // A moved-from std::function may still hold something, so it is emptied explicitly. close()
    // then comes before the handler, which finds the dialog already hidden.
    onClose = nullptr;
    close();
    if (handler != nullptr)
        handler();
}

void OverlayDialog::close()
{
    if (closed)
        return;
    closed = true;
    setVisible (false);

    // Deletion waits for a later message because close() can be called from the dialog's own mouse
    // or key handling. If the host has deleted the dialog by then, the pointer is null and the
    // delete does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OverlayDialog> (this)]
    {
        delete safe.getComponent();
    });
}

//==============================================================================
void OverlayDialog::timerCallback()
{
    // Progress comes from the clock, not from counted ticks, so late ticks do not lengthen the
    // fade. After 30 ms t is 0.2 and the alpha 51 / 255.
    const double t = juce::jlimit (0.0, 1.0, (uiclock::nowMs() - fadeStartMs) / fadeMs);
    setAlpha ((float) juce::roundToInt (t * 255.0) / 255.0f);
    if (t >= 1.0)
        stopTimer();
}

void OverlayDialog::paint (juce::Graphics& g)
{
    const auto& p = laf.getPalette();

    if (snapshot.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The picture is taken once, in the constructor; after the host is resized it is stretched
        // to the new bounds.
        g.drawImage (snapshot, getLocalBounds().toFloat());
    }
    g.fillAll (ModalBackdrop::tint (p.dark));

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) (p.dark ? 0x73 : 0x2e)), 28, { 0, 10 })
        .drawForRectangle (g, card);

    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (card.toFloat(), cardRadius);

    WindowChrome::paintHeader (g, card, WindowChrome::fromPalette (p), icon, p.accentCyan, title, {}, closeHovered);

    auto border = p.sectionBorder;
    // Light palettes get a stronger border: an alpha of 100 becomes 140. The cap matters, since
    // 200 would give 280, which wraps to 24 in a byte.
    if (! p.dark)
        border = border.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (border.getAlpha() * 1.4)));
    g.setColour (border);
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), cardRadius, 1.0f);
}
