#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class ModernLookAndFeel;

// The base of the small card popovers that drop down under a button of a window header: a
// rounded card with an arrow aimed at the button and a soft shadow, around content that
// the subclass paints. The base places the card under the button and closes it on a press
// anywhere else in the application, on Escape, or on dismiss(). The owner keeps the object
// between showings. Message thread only.
//
// The component is larger than the card: the card occupies (14, 7, width - 28, height - 21);
// the 7 px strip above it holds the arrow, the 14 px margins at the sides and below hold
// the shadow. Presses in the side margins go to whatever lies underneath.
class HeaderPopover : public juce::Component
{
public:
    explicit HeaderPopover (ModernLookAndFeel& lookAndFeel);
    ~HeaderPopover() override;

    // The card's width, and its height when `availableHeight` px are free below the button.
    virtual int cardWidth() const = 0;
    virtual int cardHeight (int availableHeight) const = 0;
    // Paints the content inside `card`.
    virtual void paintCard (juce::Graphics& g, juce::Rectangle<int> card) = 0;
    // The card's outline; the palette's popupBorder unless the subclass says otherwise.
    virtual juce::Colour borderColour() const;
    // Called at the end of every showUnder.
    virtual void shown();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Shows the card under `anchor` (the button's bounds in the parent's coordinates): its
    // left edge 14 px left of the button, or with alignRight its right edge 10 px right of
    // the button's, kept 8 px inside the parent. Calling it again while shown re-anchors it.
    void showUnder (juce::Component& parent, juce::Rectangle<int> anchor, bool alignRight);
    // Size and place again, after the content changed. Does nothing without a parent.
    void relayout();
    // Closes the popover: hides it and takes it out of its parent.
    void dismiss();

    // How many lines `text` takes wrapped at `width` in `font`: 0 for empty text,
    // otherwise between 1 and maxLines.
    static int linesFor (const juce::String& text, const juce::Font& font, int width, int maxLines);

    // Runs after the popover was closed by the user or by dismiss() while it was visible.
    std::function<void()> onDismiss;

protected:
    ModernLookAndFeel& lookAndFeel;

private:
    class OutsideClick;

    void close();

    std::unique_ptr<OutsideClick> outsideClick;
    juce::Rectangle<int> anchor;
    bool alignRight = false;
    int arrowX = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderPopover)
};
