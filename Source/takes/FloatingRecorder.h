#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "takes/RecordingPanel.h"

class ModernLookAndFeel;
class TipBubble;

// The floating record pill: a small window of its own above every application, from
// which the singer starts and stops a take without going back to the main window.
// Idle it offers "Record audio" and a chip that picks how many tracks a take records;
// while recording it shows a blinking badge, the elapsed time, a five-bar microphone
// meter (or a warning when the mic is off or silent) and a stop button; after a take,
// "Saved" with its length and "Open take" for five seconds. It can be dragged, snaps to
// the nearer screen side when asked, remembers its position, fades to a chosen opacity
// while idle and shows tips over its buttons.
//
// It polls the recorder 30 times a second, never takes the keyboard focus and is hidden,
// never destroyed, when it is not wanted. Its settings are properties of the processor's
// state tree. Layout, drawing and hit-testing are in design units; the window is `scale`
// times larger. Message thread only; times come from uiclock::nowMs().
class FloatingRecorder : public juce::Component,
                         public juce::Timer
{
public:
    enum Mode : int { showWhileRecording = 0, alwaysShow = 1, neverShow = 2 };
    enum SizeChoice : int { smallSize = 0, normalSize = 1, largeSize = 2, largestSize = 3 };
    enum View : int { idleView = 0, recordingView = 1, savedView = 2 };
    enum Zone : int { outside = 0, bodyZone, logoZone, recordZone, tracksZone, stopZone, openTakeZone, hideZone };

    FloatingRecorder (std::unique_ptr<RecordingEngine> engine, ModernLookAndFeel& lookAndFeel);
    template <RecordingProcessor Processor>
    FloatingRecorder (Processor& processor, ModernLookAndFeel& lookAndFeel)
        : FloatingRecorder (std::make_unique<ProcessorRecordingEngine<Processor>> (processor), lookAndFeel) {}
    ~FloatingRecorder() override;

    //==============================================================================
    // Installed by the main window; a callback never installed does nothing.
    std::function<void()> onToggleRecording;
    std::function<void()> onCycleTracks;
    std::function<void()> onShowMainWindow;
    std::function<void()> onOpenTake;

    //==============================================================================
    // The stored settings. Readers clamp and give the default when the property is
    // missing; writers replace it without undo; an invalid tree ignores writes.
    static Mode modeOf (const juce::ValueTree& state);
    static void setMode (juce::ValueTree state, int mode);
    static SizeChoice sizeChoiceOf (const juce::ValueTree& state);
    static void setSizeChoice (juce::ValueTree state, int choice);
    static float idleOpacityOf (const juce::ValueTree& state);
    static void setIdleOpacity (juce::ValueTree state, float opacity);
    static bool snapsToSide (const juce::ValueTree& state);
    static void setSnapsToSide (juce::ValueTree state, bool snap);
    // The same on the processor's state tree.
    template <RecordingProcessor P> static Mode modeOf (P& p) { return modeOf (p.parameters.state); }
    template <RecordingProcessor P> static void setMode (P& p, int v) { setMode (p.parameters.state, v); }
    template <RecordingProcessor P> static SizeChoice sizeChoiceOf (P& p) { return sizeChoiceOf (p.parameters.state); }
    template <RecordingProcessor P> static void setSizeChoice (P& p, int v) { setSizeChoice (p.parameters.state, v); }
    template <RecordingProcessor P> static float idleOpacityOf (P& p) { return idleOpacityOf (p.parameters.state); }
    template <RecordingProcessor P> static void setIdleOpacity (P& p, float v) { setIdleOpacity (p.parameters.state, v); }
    template <RecordingProcessor P> static bool snapsToSide (P& p) { return snapsToSide (p.parameters.state); }
    template <RecordingProcessor P> static void setSnapsToSide (P& p, bool v) { setSnapsToSide (p.parameters.state, v); }

    // The scale of a size choice: 0.85, 1.0, 1.25 or 1.5.
    static float scaleOf (int sizeChoice);

    //==============================================================================
    // Shows or hides the window by the mode, the hide button and the compact flag.
    void syncVisibility();
    // Recomputes scale, size and layout, and repaints.
    void relayout();
    // The content width of the current view, in design units.
    int pillWidth() const;
    // After a new size choice.
    void sizeChanged();
    // Placement in the work area of the display that holds most of the window.
    void snapToSide();
    void keepOnScreen();
    void savePosition();
    // The hit zone at a point in design units.
    int hitAt (juce::Point<int> point) const;
    // Shows, moves or hides the tip bubble for the zone under the pointer.
    void updateTip (double now);
    // The bubble's window while a tip has been shown; null before.
    juce::Component* tipWindow() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    //==============================================================================
    // One display as placement sees it: its whole area and the part free of panels.
    struct Display
    {
        juce::Rectangle<int> total, user;
        bool main = false;
    };
    // Tests replace the displays; empty means the desktop's own.
    std::function<std::vector<Display>()> displayList;
    // The user area of the display that holds most of the rectangle; of the main display
    // when none holds any; empty without displays.
    juce::Rectangle<int> workAreaFor (juce::Rectangle<int> area) const;

    // The pill's rectangle moved to the nearest place on the work area where it covers none
    // of the controls (their screen rectangles): the places searched lie along the
    // controls' and the work area's edges. Where every place covers some, the one covering
    // the least control area, at the work area's edge where that ties. Unchanged where it
    // covers none already, or where it does not fit the work area.
    static juce::Rectangle<int> clearOfButtons (juce::Rectangle<int> pill, juce::Rectangle<int> workArea,
                                                const std::vector<juce::Rectangle<int>>& controls);
    // Tests replace the program's controls; empty means those of the desktop's showing
    // windows other than the pill and its tip (PaintedControls::controlsOf).
    std::function<std::vector<juce::Rectangle<int>>()> controlList;
    // While the user has not placed the pill, moves it clear of the program's windows'
    // controls.
    void keepClearOfButtons();

    // State that the main window, the settings page and tests set directly.
    int view = idleView;
    double seconds = 0.0, savedUntilMs = 0.0, silentSinceMs = -1.0;
    bool wasRecording = false;
    bool hiddenByUser = false;
    bool hovered = false;
    bool hiddenForCompactMode = false;
    bool onRightSide = true;
    bool placedByUser = false;   // dragged where it stands, in this run or one before
    int hoverZone = outside, pressedZone = outside;
    double hoverSinceMs = 0.0;
    int tipZone = 0;
    juce::String tipText;
    bool pointerDown = false;
    float opacity = 1.0f;
    std::array<float, 5> levels {};
    bool dragging = false;
    float scale = 1.0f;
    juce::Rectangle<int> bodyArea, contentArea, gripArea, logoButton, recordButton, tracksChip, statusArea, timeArea,
                         stopButton, openTakeButton, hideButton;

    // Whether the mic warning shows (mic off, or 3 s of silence), only while recording.
    bool micWarningShowing() const;
    // Moves the opacity one step toward its target: up by at most 0.2, down by 0.08.
    void stepOpacity();

private:
    juce::Rectangle<int> pillRect() const;
    juce::Rectangle<int> zoneRect (int zone) const;
    juce::Rectangle<int> screenRect (juce::Rectangle<int> designRect) const;
    void hideTip();
    void placeAfterMove();
    juce::Point<int> designPoint (const juce::MouseEvent&) const;
    bool mouseButtonHeld() const;
    void paintRecording (juce::Graphics&);
    void paintIdle (juce::Graphics&);
    void paintSaved (juce::Graphics&);

    std::unique_ptr<RecordingEngine> engine;
    ModernLookAndFeel& lookAndFeel;
    juce::Image logo;
    std::unique_ptr<TipBubble> tip;
    juce::ComponentDragger dragger;
    bool warningShown = false;
    bool warningMuted = false;   // the mic was muted at the last tick while recording

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingRecorder)
};
