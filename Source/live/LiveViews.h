#pragma once
// The Mask, Go live and Stage screens, the first-time checklist and the detached
// Livestream window, at the size the page needs of them: each paints a plain card and
// answers what the page asks. The full views take their places under the same names.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include "live/kit/Kit.h"

class ModernLookAndFeel;
class ScaledTooltipWindow;

namespace zvlive
{
class LiveContext;

// A screen that names itself until its view is built.
class PlainScreen : public juce::Component
{
public:
    PlainScreen (LiveContext& context, const char* englishTitle);
    void paint (juce::Graphics&) override;

    LiveContext& live;
    const char* title;
};

class MaskView : public PlainScreen
{
public:
    explicit MaskView (LiveContext& context);
    bool keyPressed (const juce::KeyPress&) override { return false; }
};

class OutputView : public PlainScreen
{
public:
    explicit OutputView (LiveContext& context);
};

class StageView : public PlainScreen
{
public:
    explicit StageView (LiveContext& context);
    // Whether the stage took the key (the stage keys of a stage scene).
    bool handleStageKey (const juce::KeyPress&) { return false; }
};

// The first-time checklist card: four steps, the page chooses the current one.
class LiveOnboarding : public juce::Component
{
public:
    explicit LiveOnboarding (LiveContext& context);

    void paint (juce::Graphics&) override;

    // 0 the camera delivers a picture, 1 a scene was chosen, 2 the mask is done, 3 the
    // virtual camera or the output window is on.
    bool stepDone (int step) const;
    // Recomputes the card's texts for `step`.
    void refresh();
    int titleHeight() const { return 40; }

    std::function<void()> onLayoutChanged;
    int step = 0;
    juce::String stepText, statusText;
    LiveContext& live;
};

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
