#include "editor/EditorStandIns.h"
#include "app/PluginProcessor.h"


UpdateModal::UpdateModal (UpdateManager&, ModernLookAndFeel&) {}

namespace karaokescore
{
ScoreHub::ScoreHub (CalvaneAudioProcessor& p, ModernLookAndFeel&, juce::Component&) : processor (p) {}

bool ScoreHub::isEnabled() const { return processor.getScoreSettings().enabled; }

void ScoreHub::setEnabled (bool enabled, juce::Component* announceOn)
{
    auto settings = processor.getScoreSettings();
    if (settings.enabled == enabled)
        return;
    settings.enabled = enabled;
    processor.setScoreSettings (settings);
    ++announcements;
    if (announceOn != nullptr)
        announceOn->repaint();
}
}

int SettingsPanel::lastTab = 0;
