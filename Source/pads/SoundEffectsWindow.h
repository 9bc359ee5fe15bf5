#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "pads/SoundEffectsPanel.h"
#include "ui/HelpFooter.h"
#include <functional>
#include <memory>
#include <optional>

class PadsHost;
class ModernLookAndFeel;
class QuickActions;
class StudioModal;

// The floating sound pad window: a frameless desktop window with its own header and
// close button, the sound pad board and a help footer. It floats over other
// applications only while this one is in front, keeps its place and size in the quick
// controls file, and while it has the keyboard focus turns bare keys into pad
// triggers. The main window creates it on first use and toggles it with open/close;
// closing only hides it. Message thread only.
class SoundEffectsWindow : public juce::Component, public juce::Timer
{
public:
    SoundEffectsWindow (std::unique_ptr<PadsHost> host, ModernLookAndFeel& lookAndFeel, StudioModal& modal);
    ~SoundEffectsWindow() override;

    void open (juce::Component* opener);
    void close();
    std::function<void()> onClose;

    // Where the window opens: the stored bounds when they still lie on a display, else
    // centred on the opener (or the main display) at 640 x 430, smaller on small
    // displays. Pure, for tests: the displays' user areas and the main one's index.
    static juce::Rectangle<int> placement (juce::Rectangle<int> stored, const juce::Array<juce::Rectangle<int>>& userAreas,
                                           int mainIndex, std::optional<juce::Point<int>> openerCentre);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void moved() override;
    void timerCallback() override;

    class EdgeResizer : public juce::ResizableBorderComponent
    {
    public:
        using juce::ResizableBorderComponent::ResizableBorderComponent;
        ~EdgeResizer() override = default;
        void paint (juce::Graphics&) override {}
    };

    ModernLookAndFeel& lookAndFeel;
    std::unique_ptr<PadsHost> host;
    HelpFooter helpFooter;
    QuickActions& actions;
    SoundEffectsPanel panel;
    juce::ComponentBoundsConstrainer constrainer;
    EdgeResizer edgeResizer;
    juce::ComponentDragger dragger;
    bool dragging = false;
    bool closeHover = false;
    juce::Rectangle<int> closeButton;
    int boundsSaveCountdown = 0;
    juce::Array<int> heldKeys;

    // Test hooks: the application in front, and whether a key is still held.
    std::function<bool()> isForeground;
    std::function<bool (int keyCode)> isKeyDown;

private:
    void storeBounds();
    bool foreground() const;

    JUCE_DECLARE_NON_COPYABLE (SoundEffectsWindow)
};
