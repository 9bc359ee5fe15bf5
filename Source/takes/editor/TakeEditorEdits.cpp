#include "takes/editor/TakeEditor.h"

void TakeEditor::editChanged() {}
void TakeEditor::pushUndo() {}
void TakeEditor::undo() {}
void TakeEditor::redo() {}
void TakeEditor::toggleSilence() {}
void TakeEditor::unsilenceSelection() {}
juce::Rectangle<int> TakeEditor::silenceActionRect() const { return {}; }
juce::Rectangle<int> TakeEditor::compActionRect() const { return {}; }
bool TakeEditor::hasDry() const { return false; }
void TakeEditor::syncVoicePanel() {}
void TakeEditor::useStems (const TakeStems&) {}
void TakeEditor::resetEdit() {}
bool TakeEditor::saveNow (bool) { return true; }
void TakeEditor::autosaveTick() {}
