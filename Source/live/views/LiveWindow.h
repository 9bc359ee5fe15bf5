#pragma once
// The detached Livestream window.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include "live/kit/Kit.h"

class ModernLookAndFeel;
class ScaledTooltipWindow;

namespace zvlive
{
// The Livestream page's own window: a frameless desktop window with a 38-pixel title
// strip (status text, the dock and show-main buttons) above the page.
class LiveWindow : public juce::Component
{
public:
    explicit LiveWindow (ModernLookAndFeel& lookAndFeel);
    // Takes the page out without deleting it.
    ~LiveWindow() override;

    // Takes the page as its child and shows the window at the bounds when they lie on a
    // display, else beside the main window's display centre (or the main display's).
    void open (juce::Component& page, juce::Rectangle<int> bounds, juce::Component* mainWindow);
    void bringToFront();

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    juce::String statusText;
    std::function<void()> onDock, onShowMain;
    std::function<void (juce::Rectangle<int>)> onBoundsChanged;

    static constexpr int stripHeight = 38;

private:
    void boundsChanged();

    ModernLookAndFeel& laf;
    juce::Component* content = nullptr;
    kit::Btn dockButton, mainButton;
    juce::ComponentDragger dragger;
    std::unique_ptr<ScaledTooltipWindow> tooltips;
};
}
