#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/TextField.h"
#include <functional>

class ModernLookAndFeel;

// Small forms that go into the app dialog or an overlay dialog. Message thread only.
namespace QuickDialogs
{
// Asks for a name: a text field holding the current name, selected and focused as soon as
// the host shows it, and a "Save" button. Return in the field and the button hand the
// text, exactly as typed (untrimmed, possibly empty), to the save handler, which checks
// it, stores it and closes the host. Escape is left to the host. The box saves and closes
// nothing itself.
class RenameBox : public juce::Component
{
public:
    // maxLength: the most characters the field accepts; 0 or less means no limit.
    RenameBox (ModernLookAndFeel& lookAndFeel, const juce::String& currentName,
               std::function<void (const juce::String&)> onSave, int maxLength);
    ~RenameBox() override;

    void parentHierarchyChanged() override;
    void resized() override;

private:
    void runSave();

    ModernLookAndFeel& laf;
    TextField nameField;
    juce::TextButton save;
    std::function<void (const juce::String&)> onSave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameBox)
};
} // namespace QuickDialogs
