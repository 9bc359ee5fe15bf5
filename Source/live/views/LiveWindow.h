#pragma once
// The detached Livestream window.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class ModernLookAndFeel;
class ScaledTooltipWindow;

namespace zvlive
{
// The frameless desktop window the Livestream page moves into when the user detaches it:
// listed in the task bar, with a shadow and rounded corners where a compositor draws
// them. It paints its own 38-pixel header with two buttons (show the main window; put
// the page back into it), moves by its header, maximises to the display's work area and
// back by a double-click there, resizes from its edges, and reports every change of its
// screen bounds. It hosts the page without owning it. Message thread only.
class LiveWindow : public juce::Component, public juce::TooltipClient
{
public:
    explicit LiveWindow (ModernLookAndFeel& lookAndFeel);
    // Lets the page go (not deleted) and leaves the desktop.
    ~LiveWindow() override;

    // Adopts the page and shows the window. The first time it is put on the desktop at
    // `saved` (raised to at least 760 x 600) when that lies on a display's work area, else
    // centred on the main window (or on the main display) at the work area's size up to
    // 1240 x 820; later calls keep its place and only bring it to the front.
    void open (juce::Component& page, juce::Rectangle<int> saved, juce::Component* mainWindow);
    // Un-minimises, shows, raises and activates the window.
    void bringToFront();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    juce::String getTooltip() override;
    // The window manager's close (Alt+F4 and the like) docks the page, as the dock button.
    void userTriedToCloseWindow() override;

    // Where the window is placed without saved bounds, for a centre point and the displays.
    static juce::Rectangle<int> placement (juce::Point<int> centre, const juce::Array<juce::Displays::Display>& displays);

    juce::String subtitle;
    std::function<void()> onDock, onShowMain;
    std::function<void (juce::Rectangle<int>)> onBoundsChanged;
    // The displays the window places itself on; tests put their own here.
    std::function<juce::Array<juce::Displays::Display>()> displays;

    ModernLookAndFeel* laf;
    juce::Component* page = nullptr;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableBorderComponent resizer { this, &constrainer };
    std::unique_ptr<ScaledTooltipWindow> tooltips;
    juce::ComponentDragger dragger;
    juce::Rectangle<int> showMainArea, dockArea;
    juce::Rectangle<int> restoreBounds;
    int hover = -1;   // -1 none, 0 show the main window, 1 dock
    bool dragging = false;

    static constexpr int headerHeight = 38;
    static constexpr int minWidth = 760, minHeight = 600;

private:
    void reportBounds();
    void setHover (int index);
};
}
