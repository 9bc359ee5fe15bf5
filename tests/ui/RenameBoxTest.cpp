// The rename box in an overlay dialog, as pages show it: the name is selected and typed
// over, the field keeps to its length, the text reaches the save handler exactly as typed,
// and Escape belongs to the host.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/I18n.h"
#include "ui/OverlayDialog.h"
#include "ui/QuickDialogs.h"
#include "WindowTestKit.h"
#include <memory>

using windowtestkit::settle;

namespace
{
template <typename ChildType>
ChildType* childOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ChildType*> (child))
            return found;
    return nullptr;
}

juce::KeyPress typed (juce::juce_wchar c) { return juce::KeyPress ((int) c, juce::ModifierKeys(), c); }
} // namespace

class RenameBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { ModernLookAndFeel::install (laf); }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    // Opens the box in an overlay over the window and waits until its field has the keyboard.
    QuickDialogs::RenameBox& open (const juce::String& name, int maxLength = 24)
    {
        auto box = std::make_unique<QuickDialogs::RenameBox> (laf, name, [this] (const juce::String& text) { saved.add (text); },
                                                              maxLength);
        auto& ref = *box;
        dialog = OverlayDialog::show (window, laf, "Rename", StudioIcons::pencil, std::move (box), 480,
                                      [this] { ++closedByUser; });
        field = childOf<juce::TextEditor> (ref);
        EXPECT_TRUE (windowtestkit::settleUntil ([this] { return focus.saw (field); }))
            << "the name field did not get the keyboard";
        return ref;
    }

    void TearDownDialog()
    {
        if (dialog != nullptr)
            dialog->close();
        settle();
    }

    ModernLookAndFeel laf;
    windowtestkit::FocusRecorder focus;
    windowtestkit::TestWindow window { { 100, 100, 700, 400 } };
    juce::Component::SafePointer<OverlayDialog> dialog;
    juce::TextEditor* field = nullptr;
    juce::StringArray saved;
    int closedByUser = 0;
};

TEST_F (RenameBoxTest, Layout)
{
    struct Case { int w, h; juce::Rectangle<int> field, button; };
    const Case cases[] = {
        { 420, 44, { 0, 4, 320, 36 }, { 330, 4, 90, 36 } },   // the usual size: a 10 px gap before the button
        { 95, 44, { 0, 4, 0, 36 }, { 5, 4, 90, 36 } },        // less than the gap left for the field
        { 60, 44, { 0, 4, 0, 36 }, { 0, 4, 60, 36 } },        // the button alone, as wide as the box
        { 420, 6, { 0, 4, 320, 0 }, { 330, 4, 90, 0 } },      // too low for anything
    };
    for (auto& c : cases)
    {
        QuickDialogs::RenameBox box (laf, "Bass", nullptr, 24);
        EXPECT_EQ (box.getWidth(), 420);
        EXPECT_EQ (box.getHeight(), 44);
        box.setSize (c.w, c.h);
        EXPECT_EQ (childOf<juce::TextEditor> (box)->getBounds(), c.field) << c.w << " x " << c.h;
        EXPECT_EQ (childOf<juce::TextButton> (box)->getBounds(), c.button) << c.w << " x " << c.h;
    }

    // The button's label is "Save" in the interface language.
    i18n::setLanguage (i18n::vi, false);
    QuickDialogs::RenameBox vietnamese (laf, "Bass", nullptr, 24);
    EXPECT_EQ (childOf<juce::TextButton> (vietnamese)->getButtonText(), juce::String::fromUTF8 ("Lưu"));
    i18n::setLanguage (i18n::en, false);
    QuickDialogs::RenameBox english (laf, "Bass", nullptr, 24);
    EXPECT_EQ (childOf<juce::TextButton> (english)->getButtonText(), "Save");
}

TEST_F (RenameBoxTest, OpensWithTheNameSelectedAndTypingReplacesIt)
{
    open ("Lead vocal");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Lead vocal");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 10));

    for (auto c : juce::String ("Choir"))
        window.key (typed (c), field);
    EXPECT_EQ (field->getText(), "Choir");
    EXPECT_TRUE (saved.isEmpty());
    TearDownDialog();
}

TEST_F (RenameBoxTest, PastingKeepsWhatFitsTheMaximumLength)
{
    const auto sixty = juce::String::repeatedString ("abcdefghij", 6);
    struct Case { int maxLength; int kept; };
    for (auto c : { Case { 24, 24 }, Case { 40, 40 }, Case { 0, 60 }, Case { -3, 60 } })
    {
        open ("Bass", c.maxLength);
        ASSERT_NE (field, nullptr);
        juce::SystemClipboard::copyTextToClipboard (sixty);
        window.key (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0), field);
        EXPECT_EQ (field->getText(), sixty.substring (0, c.kept)) << "maximum " << c.maxLength;
        TearDownDialog();
    }
}

TEST_F (RenameBoxTest, ReturnAndSaveHandTheTextOverAsTyped)
{
    // Return with an empty field: the handler gets the empty text and decides.
    open ("Bass");
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey), field);
    ASSERT_EQ (field->getText(), "");
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey), field));
    settle();
    EXPECT_EQ (saved, juce::StringArray { "" });
    EXPECT_NE (dialog, nullptr) << "the box closes nothing itself";
    EXPECT_EQ (closedByUser, 0);
    TearDownDialog();

    // The Save button, with spaces around the name: nothing is trimmed.
    saved.clear();
    auto& box = open ("Bass");
    for (auto c : juce::String ("  Alto  "))
        window.key (typed (c), field);
    auto* button = childOf<juce::TextButton> (box);
    window.click (window.getLocalArea (button, button->getLocalBounds()).getCentre());
    settle();
    EXPECT_EQ (saved, juce::StringArray { "  Alto  " });
    TearDownDialog();
}

TEST_F (RenameBoxTest, EscapeInTheFieldClosesTheHostWithoutSaving)
{
    open ("Bass");
    window.key (typed ('X'), field);
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey), field));
    settle();
    EXPECT_EQ (closedByUser, 1);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_TRUE (saved.isEmpty());
}
