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
#include "updates/NotificationPanel.h"   // the bell list
#include "updates/UpdateModal.h"         // the update dialog
#include "updates/UpdatePopover.h"       // the update card under the version chip
#include "pads/QuickControlsPanel.h"   // the real quick controls strip
#include "pads/SoundEffectsWindow.h"   // the PK Sound Effects window
#include "takes/FloatingRecorder.h"    // the floating record pill
#include "takes/RecordingsBrowser.h"   // the recordings browser

class CalvaneAudioProcessor;
class ModernLookAndFeel;
class StudioModal;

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
