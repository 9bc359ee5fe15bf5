/*
 * Sends the paste keys and the paste menu command through one insertion path and leaves every
 * other key and menu item to the base class.
 */
#include "ui/TextField.h"
#include "ui/linux/TextClipboard.h"

void TextField::pasteSafely()
{
    if (isReadOnly())
        return;
    const auto text = textclipboard::read();
    if (text.isEmpty())
        return;
    // Opening a new undo transaction first keeps the paste apart from earlier typing, so one undo
    // takes back the pasted text alone.
    newTransaction();
    insertTextAtCaret (text);
}

bool TextField::keyPressed (const juce::KeyPress& key)
{
    // The keys juce::TextEditor pastes with.
    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)
        || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0))
    {
        pasteSafely();
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

void TextField::performPopupMenuAction (int menuItemID)
{
    if (menuItemID == juce::StandardApplicationCommandIDs::paste)
        pasteSafely();
    else
        juce::TextEditor::performPopupMenuAction (menuItemID);
}
