// The main window's operations that belong to the Settings dialog. The rows and their
// actions arrive with the settings work; the dialog opens with its tabs already.
#include "editor/PluginEditor.h"
#include "app/compat/StandaloneHolder.h"

void CalvaneAudioProcessorEditor::showSettingsMenu()
{
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    auto tabSource = [self]
    {
        std::vector<SettingsPanel::Tab> tabs;
        if (self == nullptr)
            return tabs;
        const bool application = self->isStandalone();
        tabs.push_back ({ TRANS ("Audio"), 40 });
        tabs.push_back ({ TRANS ("Appearance"), 27 });
        tabs.push_back ({ TRANS ("Community"), 44 });
        if (application)
            tabs.push_back ({ TRANS ("AI Assistant"), 1 });
        if (self->floatingRecorder != nullptr)
            tabs.push_back ({ TRANS ("Audio recording"), 34 });
        self->compactModeTabIndex = -1;
        if (application)
        {
            self->compactModeTabIndex = (int) tabs.size();
            tabs.push_back ({ TRANS ("Compact mode"), 152 });
        }
        if (juce::StandalonePluginHolder::getInstance() != nullptr)
            tabs.push_back ({ TRANS ("Session"), 2 });
        self->aboutTabIndex = (int) tabs.size();
        tabs.push_back ({ TRANS ("About"), 57 });
        return tabs;
    };

    auto panel = std::make_unique<SettingsPanel> (lookAndFeel, tabSource, SettingsPanel::lastTab);
    settingsPanel = panel.get();
    appDialog->begin (TRANS ("Settings"), TRANS ("Audio, appearance, language and session"), StudioModal::settingsIcon, 960);
    appDialog->attachContent (std::move (panel));
}
