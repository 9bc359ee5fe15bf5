#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include "live/CameraPill.h"
#include "live/LiveHost.h"

class ModernLookAndFeel;

// What the main window knows of the Livestream page: its base class and the factory the
// Livestream studio registers at start-up. Until it does, the window offers no
// Livestream tab. The factory is given the studio's host over the processor.
namespace zvlive
{
enum Screen : int { scenes = 0, edit = 1, mask = 2, goLive = 3, stage = 4 };

// The smallest page at which the first-time checklist keeps its column beside the screen
// (the page's usual layout): a window size the tab remembers below it is not taken
// again, the tab grows as on its first showing. Smaller windows still lay out.
constexpr int usualPageWidth = 1152, usualPageHeight = 600;

class LivePageBase : public juce::Component
{
public:
    ~LivePageBase() override = default;

    virtual CameraPill cameraPill() const { return idlePill(); }
    // 0 turned the camera on, 1 it is on (ask before turning it off), 2 something is missing.
    virtual int pillClick() { return 2; }
    // Turns the virtual camera output and the output window off, stores the live
    // settings, refreshes the page's pill and shows a notice.
    virtual void turnOutputsOff() {}
    virtual void showScreen (Screen) {}
    virtual bool isDetached() const { return false; }
    virtual void bringWindowToFront() {}
    // Lines of the program's test report (see editor/TestReport.h) telling where the page's
    // controls are and what it shows; empty by default.
    virtual juce::String describeForTests() const { return {}; }

    std::function<void()> onLayoutChanged;
    std::function<void (bool)> onDetachedChanged;
    std::function<void()> onBringMainWindowToFront;
};

using LivePageFactory = std::function<std::unique_ptr<LivePageBase> (std::unique_ptr<LiveHost>, ModernLookAndFeel&)>;

// The process-wide factory; empty until the Livestream studio sets it.
LivePageFactory& livePageFactory();

// Whether the Livestream tab may be shown at all; when not, the settings show the reason.
struct LiveAvailability
{
    bool available = true;
    juce::String reason;
};

using LiveAvailabilityCheck = LiveAvailability (*)();

// The process-wide availability check; null until the Livestream studio sets it.
LiveAvailabilityCheck& liveAvailabilityCheck();

// The check's answer, asked once on the first call (any thread); without a check the
// tab is available. Later calls give the same answer.
const LiveAvailability& liveAvailability();
}
