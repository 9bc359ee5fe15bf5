#include "takes/editor/TakeEditor.h"

void TakeEditor::startAnalysis (bool) {}
void TakeEditor::startPitchAnalysis() {}
void TakeEditor::updateProRender() {}
void TakeEditor::setupE7() {}
void TakeEditor::syncMasterPanel() {}
bool TakeEditor::musicBusy() const { return false; }
void TakeEditor::updateE7Jobs() {}
juce::String TakeEditor::masterTrimKey() const { return {}; }
void TakeEditor::paintRegions (juce::Graphics&, float, float) {}
void TakeEditor::paintRegionAction (juce::Graphics&) {}
juce::Rectangle<int> TakeEditor::regionActionRect() const { return {}; }
void TakeEditor::openRegionEditor() {}
void TakeEditor::autoTidy() {}
void TakeEditor::cleanNoise() {}
void TakeEditor::showTargetMenu() {}
void TakeEditor::showFormatMenu() {}
void TakeEditor::showCompMenu() {}
void TakeEditor::exportTake() {}
void TakeEditor::openVideoMaker() {}
