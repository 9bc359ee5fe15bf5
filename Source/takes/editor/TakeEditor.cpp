#include "takes/editor/TakeEditor.h"
#include "ui/ModernLookAndFeel.h"

TakeEditor::TakeEditor (std::unique_ptr<TakesHost> h, ModernLookAndFeel& laf, const juce::File& takeFolder)
    : host (std::move (h)), processor (*host), lookAndFeel (laf), onAirStrip (*host, laf)
{
    stems.folder = takeFolder;
}

TakeEditor::~TakeEditor() = default;

void TakeEditor::open (juce::Component*, TakesHost&, ModernLookAndFeel&, const juce::File&) {}
void TakeEditor::backToList() {}
juce::String TakeEditor::sizeSettingKey() const { return {}; }
juce::String TakeEditor::maximiseSettingKey() const { return {}; }
void TakeEditor::restoreNaturalSize() {}
void TakeEditor::changeListenerCallback (juce::ChangeBroadcaster*) {}
void TakeEditor::timerCallback() {}
void TakeEditor::toast (int, const juce::String&, const juce::String&, int) {}
