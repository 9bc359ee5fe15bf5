// Text pasted from another program into the program's text fields: each reads the
// clipboard as UTF-8 with "?" for broken bytes (TextField), never through JUCE's own
// paste, which reads past the end of a broken sequence.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/SavedTakeDialog.h"
#include "presets/PresetPicker.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"
#include "../../ui/X11TestServer.h"   // after the headers that declare JUCE's KeyPress
#include <X11/Xatom.h>

#undef KeyPress   // X11's macro; the test presses JUCE's keys

namespace
{
// Text offered by xclip on CLIPBOARD of a private X server.
class FieldPaste : public x11test::SelectionOfferTest
{
protected:
    ModernLookAndFeel laf;
};
}

TEST_F (FieldPaste, CtrlVPastesBrokenUtf8WithQuestionMarksInEveryKindOfField)
{
    zorvatest::ScratchFolder scratch;
    const auto takeFolder = scratch.folder.getChildFile ("Take 1");
    ASSERT_TRUE (takeFolder.createDirectory());

    // Each field as its window makes it, emptied for the paste.
    struct Field
    {
        const char* what;
        std::function<void (const std::function<void (juce::TextEditor&)>&)> with;
    };
    const Field fields[] = {
        { "the preset picker's search", [&] (const auto& use)
          {
              PresetPicker picker (laf);
              use (picker.getSearchField());
          } },
        { "the saved take's name", [&] (const auto& use)
          {
              SavedTakeDialog dialog (laf, takeFolder, false);
              dialog.getNameEditor().setText ({}, false);
              use (dialog.getNameEditor());
          } },
    };
    for (const auto& c : x11test::pastedTexts)
    {
        offer (c.printfBytes);
        for (const auto& field : fields)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + field.what);
            field.with ([&] (juce::TextEditor& editor)
            {
                EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));
                EXPECT_EQ (editor.getText(), juce::String (juce::CharPointer_UTF8 (c.expectedUtf8)));
            });
        }
    }
}
