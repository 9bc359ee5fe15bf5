// The main window's operations that belong to the Settings dialog. They arrive with the
// settings work.
#include "editor/PluginEditor.h"

void CalvaneAudioProcessorEditor::showSettingsMenu() {}
void CalvaneAudioProcessorEditor::openSupportReport (const juce::String&) {}
