#include "ui/QuickDialogs.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"

namespace QuickDialogs
{
RenameBox::RenameBox (ModernLookAndFeel& lookAndFeel, const juce::String& currentName,
                      std::function<void (const juce::String&)> saveHandler, int maxLength)
    : laf (lookAndFeel), onSave (std::move (saveHandler))
{
    nameField.setText (currentName, false);
    nameField.applyFontToAllText (juce::FontOptions (15.0f), true);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setInputRestrictions (juce::jmax (0, maxLength), {});
    nameField.setSelectAllWhenFocused (true);
    // Return and Escape also travel on to the host dialog, whose Escape closes it.
    nameField.setEscapeAndReturnKeysConsumed (false);
    nameField.onReturnKey = [this] { runSave(); };
    addAndMakeVisible (nameField);

    save.setButtonText (TRANS ("Save"));
    save.onClick = [this] { runSave(); };
    addAndMakeVisible (save);

    setSize (420, 44);
}

RenameBox::~RenameBox() = default;

// The handler usually closes the host, which may delete this box: it runs from a copy.
void RenameBox::runSave()
{
    if (auto handler = onSave)
        handler (nameField.getText());
}

void RenameBox::resized()
{
    const int w = getWidth();
    const int h = juce::jmax (getHeight() - 8, 0);
    const int buttonWidth = juce::jmin (90, w);
    save.setBounds (w - buttonWidth, 4, buttonWidth, h);
    const int room = w - buttonWidth;
    nameField.setBounds (0, 4, room - juce::jmin (10, room), h);
}

void RenameBox::parentHierarchyChanged()
{
    // Once the host shows the box, the name is selected and ready to be typed over.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::TextEditor> (&nameField)]
    {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}
} // namespace QuickDialogs
