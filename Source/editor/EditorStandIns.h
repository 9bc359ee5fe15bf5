#pragma once
// Small stand-ins for the windows and services the main window holds whose own
// subsystems arrive later. Each keeps the names, constructor, callbacks and fields the
// main window uses, so those subsystems fill in the insides without changing callers;
// until then they show nothing and do nothing beyond what is noted.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>
#include "ui/HeaderPopover.h"
#include "karaoke/ScoreHub.h"          // the score hub behind the "Score" button
#include "routing/CalibrationOverlay.h"   // the Auto Mic Setup wizard
#include "routing/DeviceGuardian.h"
#include "presets/CommunityPage.h"
#include "presets/PresetPicker.h"   // the real preset picker and star, no longer stand-ins
#include "editor/EdgeBar.h"          // the compact-mode bar
#include "karaoke/KaraokeWindow.h"   // the Sing Karaoke window
#include "updates/NotificationCenter.h"
#include "updates/ReleaseNotes.h"
#include "pads/QuickControlsPanel.h"   // the real quick controls strip
#include "pads/SoundEffectsWindow.h"   // the PK Sound Effects window
#include "takes/FloatingRecorder.h"    // the floating record pill
#include "takes/RecordingsBrowser.h"   // the recordings browser
#include "pages/SettingsPanel.h"       // the Settings dialog's frame

class CalvaneAudioProcessor;
class ModernLookAndFeel;
class StudioModal;
class UpdateManager;
class NotificationCenter;

//==============================================================================
// The update dialog, a desktop window of its own. The stand-in only becomes visible and
// counts the checks and installs it was asked for.
class UpdateModal : public juce::Component, public juce::Timer
{
public:
    UpdateModal (UpdateManager& manager, ModernLookAndFeel& lookAndFeel);

    using NoteLine = releasenotes::NoteLine;
    static std::vector<NoteLine> parseReleaseNotes (const juce::String& notes) { return releasenotes::parse (notes); }

    juce::Component::SafePointer<juce::Component> mainWindow;
    std::function<void()> onSkipped;
    std::function<void()> onClosed;

    void showWindow() { setVisible (true); }
    void openAndCheckLatest (bool check) { showWindow(); startTimerHz (20); checksStarted += check ? 1 : 0; }
    void openUpdatePrompt() { showWindow(); startTimerHz (20); }
    void triggerStartUpdate() { ++installsStarted; }
    void timerCallback() override {}

    int checksStarted = 0, installsStarted = 0;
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

    std::function<void (const NotificationCenter::Item& item, const juce::String& action)> onItemAction;

private:
    NotificationCenter& centre;
};

//==============================================================================
// Windows made on first use by later subsystems.


// The assistant's controller, its chat panel and the change glow (Source/assistant).
#include "assistant/AssistantController.h"
#include "assistant/ChangeGlow.h"
