#pragma once
// The "Sing Karaoke" window: a frameless desktop window with a painted title bar (main
// window, back, reload, side panel, full screen and close buttons, the music-source
// status pill and the score pill) over the karaoke panel (KaraokeWindow::Content).
// Toasts and the close question are windows of their own above it, because nothing
// painted by the window can cover the embedded page. The main window owns the one
// instance and reaches it only through the hooks below. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <array>
#include <memory>
#include <vector>
#include "ui/StudioToast.h"

class KaraokeHost;
class ModernLookAndFeel;
class ScaledTooltipWindow;
namespace karaokescore { class ScorePill; }

class KaraokeWindow : public juce::Component,
                      public juce::TooltipClient
{
public:
    class Content;
    class StatusPill;
    class ToastLayer;
    class CloseConfirm;

    enum HeaderButton { back = 0, reload = 1, panel = 2, close = 3, fullScreen = 4, mainWindow = 5 };
    static constexpr int numHeaderButtons = 6;

    // The host answers for the processor (one made by the application).
    KaraokeWindow (std::unique_ptr<KaraokeHost> host, ModernLookAndFeel& lookAndFeel);
    ~KaraokeWindow() override;

    // Bound by the main window; each may stay empty.
    std::function<void()> onClose;
    std::function<void()> onToggleRecording;
    std::function<void()> onShowRecordings;
    std::function<void()> onMakeVideo;
    std::function<void()> onShowMainWindow;
    std::function<void (juce::Rectangle<int>)> onSingerMenu;
    std::function<void (juce::Rectangle<int>)> onScoreMenu;
    std::function<void()> onToggleScoring;

    // Shows the window; the first time it is placed on the parent's display.
    void open (juce::Component* parent);
    void bringToFront();
    void showToast (StudioToast::Type type, const juce::String& title, const juce::String& text, int durationMs);
    void layoutStatus();
    void requestClose();

    // Where the window opens: centred on the anchor on the display that holds it (or
    // the nearest), at most 1440 x 960, kept inside the display's user area.
    static juce::Rectangle<int> placement (juce::Point<int> anchor, const juce::Array<juce::Displays::Display>& displays);
    // The display placement() uses for an anchor; null when there is none.
    static const juce::Displays::Display* displayFor (juce::Point<int> anchor, const juce::Array<juce::Displays::Display>& displays);
    // The status pill's width for a text (0 for none).
    static int statusPillWidth (const juce::String& text);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    juce::String getTooltip() override;
    // The window manager's close request (Alt+F4, the task bar's close) acts as the close button.
    void userTriedToCloseWindow() override;

    int buttonAt (juce::Point<int> point) const;
    juce::Rectangle<int> buttonBounds (int button) const { return buttons[(size_t) button]; }
    bool isFullScreen() const;
    void setFullScreen (bool on);
    void finishClose (bool close);

    std::unique_ptr<KaraokeHost> host;
    ModernLookAndFeel& lookAndFeel;
    std::unique_ptr<Content> content;
    std::unique_ptr<CloseConfirm> closeConfirm;
    std::unique_ptr<StatusPill> statusPill;
    std::unique_ptr<karaokescore::ScorePill> scorePill;
    std::unique_ptr<ScaledTooltipWindow> tooltipWindow;
    std::unique_ptr<ToastLayer> toastLayer;

    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableBorderComponent> resizer;
    juce::ComponentDragger dragger;

    std::array<juce::Rectangle<int>, numHeaderButtons> buttons;
    int hoverButton = -1;
    bool closeHover = false;
    bool dragging = false;
    juce::Rectangle<int> restoreBounds;

private:
    void closeNow();
    juce::Rectangle<int> toastBounds() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KaraokeWindow)
    JUCE_DECLARE_NON_COPYABLE (KaraokeWindow)
};

class KaraokeWindow::StatusPill : public juce::Component,
                                  public juce::SettableTooltipClient
{
public:
    explicit StatusPill (ModernLookAndFeel& lookAndFeel);
    ~StatusPill() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    ModernLookAndFeel& lookAndFeel;
    juce::String text;
    juce::Colour dotColour;
};

class KaraokeWindow::ToastLayer : public juce::Component,
                                  private juce::Timer
{
public:
    explicit ToastLayer (KaraokeWindow& owner);
    ~ToastLayer() override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void startFollowing() { startTimerHz (20); }

    KaraokeWindow& owner;
};

class KaraokeWindow::CloseConfirm : public juce::Component
{
public:
    CloseConfirm (ModernLookAndFeel& lookAndFeel, std::function<void (bool)> onFinish);
    ~CloseConfirm() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;
    // Ends the question once: true closes the window.
    void finish (bool close);

    ModernLookAndFeel& lookAndFeel;
    std::function<void (bool)> onFinish;
    bool roundedBackdrop = true;
    juce::Rectangle<int> cardRect, keepRect, closeRect;
    juce::Point<int> mouse { -1, -1 };
    bool finished = false;
};
