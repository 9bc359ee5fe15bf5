#pragma once
// The Livestream tab: a 44-pixel header (the five screen tabs, the first-time checklist
// chips, the button that moves the page into a window of its own) over the current
// screen. It owns the studio's shared context and its screens, answers the main window's
// camera pill, and once a second turns changes of the engine's figures into notices.
#include "live/LivePageBase.h"
#include "ui/I18n.h"
#include "ui/PaintedControls.h"
#include "ui/StudioToast.h"
#include <array>
#include <functional>
#include <memory>

class ModernLookAndFeel;
namespace zvcam { struct EngineStats; }

namespace zvlive
{
class LiveContext;
class LiveOnboarding;
class LiveWindow;

// Registers the page factory and the availability check with the main window. The
// program calls it before the main window is built (a static object of a library would
// be dropped by the linker).
void registerLivePage();

// The page over the host, as the factory makes it.
std::unique_ptr<LivePageBase> makeLivePage (std::unique_ptr<LiveHost> host, ModernLookAndFeel& lookAndFeel);

// The spinner and "Preparing Livestream..." shown until the screens are built.
class LoadingPanel : public juce::Component, private juce::Timer
{
public:
    explicit LoadingPanel (ModernLookAndFeel& lookAndFeel);
    void paint (juce::Graphics&) override;
    float phase = 0.0f;

private:
    void timerCallback() override;
    ModernLookAndFeel& laf;
};

// The engine figures the notices follow, read from one statistics copy.
struct NoticeCounters
{
    int segEvents = 0, segKind = 0;            // kind: 1 lighter, 2 off for speed, 3 and 4 stopped
    int ambientEvents = 0, ambientLevel = 0;   // level: 0 full, 1 lighter, 2 or more off
    int stageEvents = 0;
    bool stageDrawable = true;
    int scaleEvents = 0, scaleStep = 0;        // step 0: full resolution
    int gpuResets = 0;

    static NoticeCounters of (const zvcam::EngineStats& stats);
};

// The pill for the engine's running and sink flags and the virtual camera's state.
CameraPill pillFor (bool running, bool sinkConnected, int cameraState);

class LivePage : public LivePageBase,
                 public juce::TooltipClient,
                 public i18n::Listener,
                 public PaintedControls,
                 private juce::Timer,
                 private juce::ChangeListener
{
public:
    using Toaster = std::function<void (StudioToast::Type, const juce::String& title, const juce::String& body)>;

    // Takes the context; the screens follow 60 ms later, the loading panel until then.
    LivePage (ModernLookAndFeel& lookAndFeel, std::unique_ptr<LiveContext> context);
    ~LivePage() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    // The header's tabs, checklist chips and window button.
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override;

    CameraPill cameraPill() const override { return pill; }
    int pillClick() override;
    void turnOutputsOff() override;
    void showScreen (Screen) override;
    bool pictureRunning() const;
    bool isDetached() const override { return detached; }
    void bringWindowToFront() override;
    juce::String getTooltip() override;
    juce::String describeForTests() const override;
    juce::String describeGoLive() const;   // the Go live screen's lines of the report
    // A screen's main area in the page's coordinates, as much of it as shows: the part of
    // the scene grid its column shows, the Edit preview, the mask canvas, the stage
    // preview; empty for Go live and before the screens are built.
    juce::Rectangle<int> mainArea (Screen) const;

    // After a language change: the five screens and the checklist are built again in the
    // new language (the shown screen and the checklist's step stay), the header measured
    // again.
    void languageChanged() override;

    void detach();
    void dock();
    void refreshPill();
    // The header item at a point: 20 the window button, 0 to 4 the tabs, 10 to 13 the
    // chips, -1 none.
    int itemAt (juce::Point<int> point) const;
    // The once-a-second work (the timer calls it): the pill, the notices, the deferred
    // save of the window's bounds, the header.
    void tick();
    // One notice for each figure that changed since the last call.
    void noticeChanges (const NoticeCounters& counters);

    // Replaceable for tests: the notices (StudioToast over the page by default) and
    // whether the program runs from where the camera can be installed.
    Toaster toast;
    std::function<bool()> inApplications;

    ModernLookAndFeel& laf;
    std::unique_ptr<LiveContext> context;
    std::unique_ptr<LiveWindow> window;
    std::unique_ptr<LiveOnboarding> checklist;
    bool detached = false;
    bool boundsDirty = false;
    juce::Rectangle<int> windowButton;
    std::array<std::unique_ptr<juce::Component>, 5> screens;
    std::unique_ptr<LoadingPanel> loading;
    int screen = Screen::edit;
    CameraPill pill;
    int lastSegEvent = 0, lastAmbientEvent = 0, lastStageEvent = 0, lastScaleEvent = 0, lastGpuResetEvent = 0;
    bool stageWarned = false;
    std::array<juce::Rectangle<int>, 5> tabRects;
    std::array<juce::Rectangle<int>, 4> chipRects;
    juce::Rectangle<int> firstTimeLabel;
    int hovered = -1;

    static constexpr int headerHeight = 44;
    // The checklist's docked column, and the narrowest screen it leaves beside it (below
    // that it docks under the screen).
    static constexpr int checklistSide = 392;
    static constexpr int narrowestScreen = 760;
    // The band under the screen holds the whole card while it is at most this share of
    // the height (a third): lower pages get the card as one row.
    static constexpr int bandShare = 3;
    static_assert (checklistSide + narrowestScreen == usualPageWidth, "the usual layout's width is the column's and the screen's");

private:
    void buildScreens();
    void repaintHeader();
    void timerCallback() override { tick(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshPill(); }
    void notice (StudioToast::Type type, const juce::String& title, const juce::String& body);
};
}
