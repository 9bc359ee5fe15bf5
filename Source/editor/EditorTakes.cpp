// The main window's operations that belong to the takes: starting and stopping a take
// and opening the recordings. They arrive with the takes work.
#include "editor/PluginEditor.h"

void CalvaneAudioProcessorEditor::toggleSessionRecording() {}
void CalvaneAudioProcessorEditor::toggleRecordingFromKaraoke() {}
void CalvaneAudioProcessorEditor::toggleRecordingFromFloating() {}
void CalvaneAudioProcessorEditor::showRecordingModal() {}
void CalvaneAudioProcessorEditor::showRecordingsBrowser (const juce::File&, bool) {}
void CalvaneAudioProcessorEditor::openVideoMaker (const juce::File&, juce::Component*) {}
