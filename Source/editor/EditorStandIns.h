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


// The Settings dialog's frame: its tabs and, over the current tab, one titled sub-page
// that the main window opens. The rows and the tab strip come with the settings work;
// the stand-in keeps the tab state and shows the sub-page right of the strip.
class SettingsPanel : public juce::Component
{
public:
    struct Tab
    {
        juce::String title;
        int icon = 0;   // a StudioIcons::Id
    };
    // What the mouse is over: kind 0 none, 1 tab, 2 row, 3 option, 4 crumb, 5 back, 6 slider.
    struct Hit
    {
        int kind = 0, index = -1, option = -1;
    };

    SettingsPanel (ModernLookAndFeel& lookAndFeel, std::function<std::vector<Tab>()> tabSource, int initialTab);
    ~SettingsPanel() override;

    // Closes any sub-page and selects the tab, limited to the tabs there are.
    void selectTab (int index);
    void syncTabContent() {}
    // Shows the page under the title over the current tab; the panel owns it.
    void showPage (const juce::String& title, std::unique_ptr<juce::Component> page);
    void closePage();

    void paint (juce::Graphics&) override;
    void resized() override;
    // A sub-page that sets its own height (as the support page does) takes the panel with it.
    void childBoundsChanged (juce::Component* child) override;

    std::vector<Tab> tabs;
    int currentTab = 0;
    Hit hover;
    std::unique_ptr<juce::Component> page;
    juce::String pageTitle;

    // The tab the next panel opens on, across panels.
    static int lastTab;

private:
    ModernLookAndFeel& lookAndFeel;
    std::function<std::vector<Tab>()> tabSource;
};

// The assistant's controller, its chat panel and the change glow (Source/assistant).
#include "assistant/AssistantController.h"
#include "assistant/ChangeGlow.h"
