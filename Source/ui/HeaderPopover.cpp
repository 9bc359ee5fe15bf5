/*
 * Places a card under a header button, draws it with its arrow, and takes it away again. showUnder
 * stores the anchor, joins the parent, registers a desktop-wide mouse listener and lets relayout
 * turn the anchor into bounds and an arrow position, which paint reads later. An outside press,
 * Escape and dismiss() end in the same close(), which unregisters the listener, leaves the parent
 * and then runs onDismiss.
 */
#include "ui/HeaderPopover.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
// relayout adds these to the card's size and paint takes them off again, so both have to use the
// same values.
constexpr int sideMargin = 14, arrowStrip = 7, bottomMargin = 14;
constexpr float cardRadius = 12.0f;
}

// Sees every mouse press in the application while its popover is shown.
class HeaderPopover::OutsideClick : public juce::MouseListener
{
public:
    explicit OutsideClick (HeaderPopover& popoverToWatch) : popover (popoverToWatch) {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        auto* parent = popover.getParentComponent();
        if (! popover.isVisible() || parent == nullptr)
            return;

        // The press may land on another component, so it is compared in screen coordinates. The
        // bounds also hold the side margins, which is why hitTest has the last word.
        const auto screen = e.getScreenPosition();
        if (popover.getScreenBounds().contains (screen))
        {
            const auto local = popover.getLocalPoint (nullptr, screen);
            if (popover.hitTest (local.x, local.y))
                return;
        }
        // A press on the button itself is left to the button, which toggles the popover.
        if (parent->localAreaToGlobal (popover.anchor).contains (screen))
            return;

        // Closed later, so that the press that caused it is delivered in full first.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<HeaderPopover> (&popover)]
        {
            // The popover may have been deleted before this message runs; the pointer is null
            // then.
            if (safe != nullptr)
                safe->close();
        });
    }

private:
    HeaderPopover& popover;
};

HeaderPopover::HeaderPopover (ModernLookAndFeel& laf)
    : lookAndFeel (laf), outsideClick (std::make_unique<OutsideClick> (*this))
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
}

HeaderPopover::~HeaderPopover()
{
    // The desktop keeps a plain pointer to the listener, so it has to be removed before
    // outsideClick is freed.
    juce::Desktop::getInstance().removeGlobalMouseListener (outsideClick.get());
}

juce::Colour HeaderPopover::borderColour() const { return lookAndFeel.getPalette().popupBorder; }

void HeaderPopover::shown() {}

//==============================================================================
void HeaderPopover::showUnder (juce::Component& parent, juce::Rectangle<int> anchorArea, bool alignToRight)
{
    anchor = anchorArea;
    alignRight = alignToRight;

    if (getParentComponent() != &parent)
        parent.addAndMakeVisible (this);

    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (outsideClick.get());
    desktop.addGlobalMouseListener (outsideClick.get());

    relayout();
    setVisible (true);
    toFront (true);
    // Escape reaches keyPressed only with the keyboard focus, which a component that is not on
    // screen cannot take.
    if (isShowing())
        grabKeyboardFocus();

    shown();
}

void HeaderPopover::relayout()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const int w = cardWidth();
    const int top = anchor.getBottom() + 4;
    // Keeps the card's bottom edge 8 px inside the parent: top + 7 for the arrow strip + (height -
    // top - 15) = height - 8.
    const int available = parent->getHeight() - top - 15;
    const int h = juce::jmax (0, juce::jmin (available, cardHeight (available)));

    const int wanted = alignRight ? anchor.getRight() - w + 10 : anchor.getX() - sideMargin;
    // In a parent 400 wide, a card 300 wide, right-aligned to a button from 350 to 380, wants x =
    // 380 - 300 + 10 = 90, within the limit of 92; the arrow then lands at 365 - 90 = 275. When
    // the card is too wide for the parent, x stays 8 and the right side runs over.
    const int x = wanted < 8 ? 8 : juce::jmin (wanted, juce::jmax (8, parent->getWidth() - w - 8));

    // The arrow points at the button's centre, but keeps 16 px from the card's corners.
    const int rel = anchor.getX() + anchor.getWidth() / 2 - x;
    arrowX = rel < 16 ? 16 : juce::jmin (rel, w - 16);

    setBounds (x - sideMargin, top, w + 2 * sideMargin, h + arrowStrip + bottomMargin);
    repaint();
}

void HeaderPopover::dismiss() { close(); }

void HeaderPopover::close()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (outsideClick.get());

    // Read before hiding: a second close() finds the popover hidden and does not run onDismiss
    // again.
    const bool wasVisible = isVisible();
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // A copy: the handler may delete the popover.
    if (wasVisible)
        if (auto handler = onDismiss)
            handler();
}

//==============================================================================
bool HeaderPopover::hitTest (int x, int y)
{
    return x >= sideMargin && x < getWidth() - sideMargin && y >= 0 && y < getHeight() - arrowStrip;
}

bool HeaderPopover::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }
    return false;
}

void HeaderPopover::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto cardArea = juce::Rectangle<int> (sideMargin, arrowStrip, getWidth() - 2 * sideMargin,
                                                getHeight() - arrowStrip - bottomMargin);
    const float e = (float) (arrowX + sideMargin);
    // The middle of the card's 1 px top border, so the arrow's sides meet that line.
    const float base = 7.5f;

    // The card and the arrow as one outline; the triangle runs the same way round as the
    // rounded rectangle, so their overlap stays filled.
    juce::Path outline;
    outline.addRoundedRectangle (cardArea.toFloat(), cardRadius);
    outline.addTriangle (e, 0.0f, e + 7.0f, base, e - 7.0f, base);

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x73), 18, { 0, 8 }).drawForPath (g, outline);
    g.setColour (p.popupBg);
    g.fillPath (outline);

    const auto border = borderColour();
    g.setColour (border);
    g.drawRoundedRectangle (cardArea.toFloat().reduced (0.5f), cardRadius, 1.0f);

    // Take the border away under the arrow's base, then draw the arrow's sides.
    g.setColour (p.popupBg);
    g.drawLine (e - 6.0f, base, e + 6.0f, base, 2.0f);
    g.setColour (border);
    g.drawLine (e - 7.0f, base, e, 0.5f, 1.0f);
    g.drawLine (e, 0.5f, e + 7.0f, base, 1.0f);

    paintCard (g, cardArea);
}

//==============================================================================
int HeaderPopover::linesFor (const juce::String& text, const juce::Font& font, int width, int maxLines)
{
    if (text.isEmpty())
        return 0;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, (float) juce::jmax (width, 10), juce::Justification::left);

    int lines = 0;
    float baseline = 0.0f;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const float y = glyphs.getGlyph (i).getBaselineY();
        // Glyphs on one line share a baseline; a drop of more than half the font height starts a
        // new line. At height 12, baselines 10, 10 and 24 count as 2 lines.
        if (lines == 0 || y > baseline + font.getHeight() * 0.5f)
        {
            ++lines;
            baseline = y;
        }
    }
    return juce::jmax (1, juce::jmin (lines, maxLines));
}
