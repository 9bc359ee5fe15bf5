#pragma once
// Small stand-ins for the windows and services the main window holds whose own
// subsystems arrive later. Each keeps the names, constructor, callbacks and fields the
// main window uses, so those subsystems fill in the insides without changing callers;
// until then they show nothing and do nothing beyond what is noted.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>
#include "ui/HeaderPopover.h"
#include "karaoke/ScoreSession.h"
#include "routing/CalibrationOverlay.h"   // the Auto Mic Setup wizard
#include "routing/DeviceGuardian.h"
#include "presets/CommunityPage.h"
#include "presets/PresetPicker.h"   // the real preset picker and star, no longer stand-ins
#include "pads/QuickControlsPanel.h"   // the real quick controls strip

class CalvaneAudioProcessor;
class ModernLookAndFeel;
class StudioModal;
class UpdateManager;
class NotificationCenter;

//==============================================================================
// The update dialog, a desktop window of its own.
class UpdateModal : public juce::Component
{
public:
    UpdateModal (UpdateManager& manager, ModernLookAndFeel& lookAndFeel);

    juce::Component::SafePointer<juce::Component> mainWindow;
    std::function<void()> onSkipped;
    std::function<void()> onClosed;

    void showWindow() {}
    void openAndCheckLatest (bool) {}
    void openUpdatePrompt() {}
    void triggerStartUpdate() {}
};

// The update card under the version chip.
class UpdatePopover : public HeaderPopover
{
public:
    struct Info
    {
        juce::String latestVersion, installedVersion;
        juce::int64 downloadBytes = 0;
        juce::StringArray changes;
    };

    explicit UpdatePopover (ModernLookAndFeel& lookAndFeel) : HeaderPopover (lookAndFeel) {}
    int cardWidth() const override { return 320; }
    int cardHeight (int) const override { return 160; }
    void paintCard (juce::Graphics&, juce::Rectangle<int>) override {}

    Info info;
    std::function<void()> onUpdateNow, onSeeWhatsNew;
};

// The notification list under the bell.
class NotificationPanel : public HeaderPopover
{
public:
    NotificationPanel (ModernLookAndFeel& lookAndFeel, NotificationCenter& centre)
        : HeaderPopover (lookAndFeel), centre (centre) {}
    int cardWidth() const override { return 360; }
    int cardHeight (int) const override { return 240; }
    void paintCard (juce::Graphics&, juce::Rectangle<int>) override {}

    std::function<void (const juce::String& itemId, const juce::String& action)> onItemAction;

private:
    NotificationCenter& centre;
};

//==============================================================================
// Windows made on first use by later subsystems.

class EdgeBar : public juce::Component
{
public:
    EdgeBar (CalvaneAudioProcessor&, ModernLookAndFeel&) {}
    void showBar() {}
    juce::int64 attentionUntilMs = 0;
};

// Live scoring: the hub behind the "Score" button, built only in the application. The
// processor's score settings hold its on/off state; the settings menu comes with the
// scoring subsystem.
namespace karaokescore
{
class ScoreHub
{
public:
    ScoreHub (CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel, juce::Component& parent);

    // Stores the new state in the processor's score settings when it differs, then
    // announces the change on the given component (a repaint until the scoring
    // subsystem's own notice exists).
    void setEnabled (bool enabled, juce::Component* announceOn);
    bool isEnabled() const;
    void showSettingsMenu (juce::Rectangle<int>, juce::Component*) {}

    int announcements = 0;   // changes announced so far

private:
    CalvaneAudioProcessor& processor;
};
}

class KaraokeWindow : public juce::Component
{
public:
    KaraokeWindow (CalvaneAudioProcessor&, ModernLookAndFeel&) {}
    std::function<void()> onClosed, onRecordToggle, onOpenRecordings, onMakeVideo, onShowMainWindow, onScoreToggle;
    std::function<void (juce::Rectangle<int>)> onSingerMenu, onScoreSettings;
    void open (juce::Component*) {}
    void bringToFront() {}
};

class FloatingRecorder : public juce::Component
{
public:
    FloatingRecorder (CalvaneAudioProcessor&, ModernLookAndFeel&) {}
    std::function<void()> onRecord, onStems, onOpenMainWindow, onLastTake;
    bool compactMode = false;
    void syncVisibility() {}
};

class SettingsPanel : public juce::Component
{
public:
    static int lastTab;
};

namespace assistant::ui
{
class AssistantController
{
public:
    virtual ~AssistantController() = default;
    juce::Component* panel() { return &panelComponent; }

private:
    juce::Component panelComponent;
};
}
