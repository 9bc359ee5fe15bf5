#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// A text field whose paste reads the clipboard through textclipboard::read(): text from
// other programs is taken as UTF-8 with "?" for broken bytes, where JUCE's own paste
// would read past the end of a broken sequence. Ctrl+V, Shift+Insert and the field's
// "Paste" menu item all go this way; everything else is juce::TextEditor's.
// X11's headers name a macro KeyPress; the declarations below need JUCE's class.
#pragma push_macro ("KeyPress")
#undef KeyPress

class TextField : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    // Inserts the clipboard's text at the caret, through the field's input restrictions,
    // as one undoable step; nothing when the field is read-only or the clipboard empty.
    void pasteSafely();

    bool keyPressed (const juce::KeyPress& key) override;
    void performPopupMenuAction (int menuItemID) override;
};

#pragma pop_macro ("KeyPress")
