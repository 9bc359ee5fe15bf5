#include "takes/editor/TakeEditor.h"

juce::Point<int> TakeEditor::minimumContentSize() const { return { 638, 380 }; }
void TakeEditor::resized() {}
void TakeEditor::layoutSize() {}
void TakeEditor::paint (juce::Graphics&) {}
int TakeEditor::lineCount() const { return 0; }
