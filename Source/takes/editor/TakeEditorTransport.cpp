#include "takes/editor/TakeEditor.h"

juce::String formatTime (double, bool) { return {}; }
double TakeEditor::length() const { return 0.0; }
double TakeEditor::keptIn() const { return 0.0; }
double TakeEditor::keptOut() const { return 0.0; }
double TakeEditor::visibleSpan() const { return 0.0; }
void TakeEditor::togglePlay() {}
bool TakeEditor::deferPlayUntilRendered() { return false; }
bool TakeEditor::proBusy() const { return false; }
void TakeEditor::setView (double, double) {}
void TakeEditor::zoomAround (double, double) {}
float TakeEditor::secondsToX (double) const { return 0.0f; }
double TakeEditor::timeAtX (int) const { return 0.0; }
double TakeEditor::playhead() const { return 0.0; }
void TakeEditor::followPlayback() {}
