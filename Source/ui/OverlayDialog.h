#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/PaintedControls.h"
#include "ui/StudioIcons.h"
#include <functional>
#include <memory>

class ModernLookAndFeel;

// A small modal dialog inside one window: it covers its host component with a blurred,
// tinted picture of the host and shows a centred card with a title bar, a close button and
// one content component. It owns itself: once shown it lives until it is closed, or until
// its host is deleted, and it fades in over 150 ms. Message thread only.
class OverlayDialog : public juce::Component, public juce::ComponentListener, public juce::Timer, public PaintedControls
{
public:
    // Shows `content` over `host` in a card `width` px wide (narrower when the host is).
    // onClose, which may be empty, runs only when the user closes the dialog: Escape, the
    // close button, or a click outside the card. Keep the returned pointer only to close
    // the dialog or to learn whether it is still open.
    static juce::Component::SafePointer<OverlayDialog> show (juce::Component& host, ModernLookAndFeel& lookAndFeel,
                                                             const juce::String& title, StudioIcons::Id icon,
                                                             std::unique_ptr<juce::Component> content, int width,
                                                             std::function<void()> onClose);

    ~OverlayDialog() override;

    // Hides the dialog once, without running onClose, and deletes it at the next turn of
    // the message loop. Later calls do nothing.
    void close();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;
    // The whole card: its title bar, close button and content.
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override { return { card }; }

private:
    OverlayDialog (juce::Component& host, ModernLookAndFeel&, const juce::String& title, StudioIcons::Id,
                   std::unique_ptr<juce::Component> content, int width, std::function<void()> onClose);

    void layout();
    void closeAsUser();
    juce::Rectangle<int> closeButton() const;

    ModernLookAndFeel& laf;
    juce::Component::SafePointer<juce::Component> host;
    juce::String title;
    StudioIcons::Id icon;
    std::unique_ptr<juce::Component> content;
    int width;
    std::function<void()> onClose;
    juce::Image snapshot;
    juce::Rectangle<int> card;
    bool closeHovered = false, closed = false, layingOut = false;
    double fadeStartMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayDialog)
};
