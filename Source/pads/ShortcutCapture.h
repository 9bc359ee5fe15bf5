#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;
class QuickActions;

namespace QuickDialogs
{
// The "Set shortcut" dialog: waits for a key combination, checks its form, hands it
// to the caller and says when it could not be taken. While it is open the quick
// actions' system-wide keys are released, so a combination already in use reaches
// the dialog instead of running its action; they are registered again when a key is
// tried and when the dialog goes. Plain Escape is left to the host dialog, which
// closes. Message thread only.
class ShortcutCapture : public juce::Component
{
public:
    ShortcutCapture (ModernLookAndFeel& lookAndFeel, QuickActions& actions, juce::KeyPress current,
                     std::function<bool (const juce::KeyPress&)> onKey, std::function<void()> onDone);
    ~ShortcutCapture() override;

    // Whether a combination has the form of a shortcut: F1..F20 or a keypad digit with
    // any modifiers, or a printable key with Ctrl or Alt held.
    static bool acceptedForm (const juce::KeyPress& key);

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::KeyPress key;
    juce::String message;

private:
    void suspend (bool suspended);

    ModernLookAndFeel& lookAndFeel;
    QuickActions& actions;
    std::function<bool (const juce::KeyPress&)> onKey;
    std::function<void()> onDone;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShortcutCapture)
    JUCE_DECLARE_NON_COPYABLE (ShortcutCapture)
};
}
