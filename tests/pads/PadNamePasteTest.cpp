// A pad's name pasted from another program: the rename field reads the clipboard as
// UTF-8 with "?" for broken bytes, by Ctrl+V, Shift+Insert and the field's menu alike.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "../ui/X11TestServer.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/QuickDialogs.h"
#include <X11/Xatom.h>

#undef KeyPress   // X11's macro; the test presses JUCE's keys

namespace
{
// A rename box (as the pad board opens it) with text offered by xclip on a private X server.
class PastedPadName : public x11test::SelectionOfferTest
{
protected:
    static juce::TextEditor* fieldOf (juce::Component& box)
    {
        for (auto* child : box.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field;
        return nullptr;
    }

    ModernLookAndFeel laf;
};
}

TEST_F (PastedPadName, BrokenUtf8PastesWithQuestionMarksByEveryWay)
{
    struct Way
    {
        const char* what;
        std::function<void (juce::TextEditor&)> paste;
    };
    const Way ways[] = {
        { "Ctrl+V", [] (juce::TextEditor& f) { f.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)); } },
        { "Shift+Insert", [] (juce::TextEditor& f) { f.keyPressed (juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0)); } },
        { "menu", [] (juce::TextEditor& f) { f.performPopupMenuAction (juce::StandardApplicationCommandIDs::paste); } },
    };
    for (const auto& c : x11test::pastedTexts)
    {
        offer (c.printfBytes);
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + way.what);
            QuickDialogs::RenameBox box (laf, "Pad", nullptr, 24);
            auto* field = fieldOf (box);
            ASSERT_NE (field, nullptr);
            field->setText ({}, false);
            way.paste (*field);
            EXPECT_EQ (field->getText(), juce::String (juce::CharPointer_UTF8 (c.expectedUtf8)));
        }
    }

    // The field's length limit still holds for pasted text.
    offer ("0123456789012345678901234567890123456789");
    QuickDialogs::RenameBox box (laf, "Pad", nullptr, 24);
    auto* field = fieldOf (box);
    ASSERT_NE (field, nullptr);
    field->setText ({}, false);
    ways[0].paste (*field);
    EXPECT_EQ (field->getText(), "012345678901234567890123");
}
