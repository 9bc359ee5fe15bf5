#include "takes/editor/TakeEditor.h"

int TakeEditor::hitAt (juce::Point<int>) const { return None; }
void TakeEditor::mouseMove (const juce::MouseEvent&) {}
void TakeEditor::mouseExit (const juce::MouseEvent&) {}
void TakeEditor::mouseDown (const juce::MouseEvent&) {}
void TakeEditor::mouseDrag (const juce::MouseEvent&) {}
void TakeEditor::mouseUp (const juce::MouseEvent&) {}
void TakeEditor::mouseDoubleClick (const juce::MouseEvent&) {}
void TakeEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void TakeEditor::mouseMagnify (const juce::MouseEvent&, float) {}
bool TakeEditor::keyPressed (const juce::KeyPress&) { return false; }
juce::MouseCursor TakeEditor::cursorFor (int) { return {}; }
void TakeEditor::selectTab (int) {}
