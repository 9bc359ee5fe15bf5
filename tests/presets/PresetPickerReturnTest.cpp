// Return in the preset picker's search field picks from the text the field holds, even
// when that text arrived just before Return and the field's change message (which
// filters the list) has not run yet: an input method commits its word that way.
#include <gtest/gtest.h>
#include "presets/PresetPicker.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"

#undef KeyPress   // X11's macro; the test presses JUCE's keys

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String pickedIds (const juce::Array<int>& ids)
{
    juce::StringArray out;
    for (const auto id : ids)
        out.add (juce::String (id));
    return out.joinIntoString (" ");
}

// "Việt " matches both names and lists "Việt Pop" first.
struct OpenPicker
{
    OpenPicker()
    {
        parent.setSize (640, 700);
        parent.setLookAndFeel (&laf);
        picker.setLookAndFeel (&laf);
        picker.setEntries ({ { 8, PresetPicker::studio, utf8 ("Vi\xe1\xbb\x87t Pop"), {}, "zorva:Viet Pop", false },
                             { 7, PresetPicker::studio, utf8 ("Vi\xe1\xbb\x87t Nam"), {}, "zorva:Viet Nam", false } },
                           0);
        picker.onPick = [this] (int id) { picked.add (id); };
        picker.showUnder (parent, { 20, 10, 200, 26 }, false);
    }
    ~OpenPicker()
    {
        picker.setLookAndFeel (nullptr);
        parent.setLookAndFeel (nullptr);
    }

    // Types text the way a keyboard does: the list follows once the message loop runs.
    void typeAndSettle (const juce::String& text)
    {
        picker.getSearchField().insertTextAtCaret (text);
        zorvatest::pumpMessages (100);
    }

    void press (int keyCode) { picker.getSearchField().keyPressed (juce::KeyPress (keyCode)); }

    ModernLookAndFeel laf;
    juce::Component parent;
    PresetPicker picker { laf };
    juce::Array<int> picked;
};
}

TEST (PresetPickerReturn, PicksFromTheTextTheFieldHoldsWhenReturnComes)
{
    struct Case
    {
        const char* what;
        const char* settled;     // typed, and the list filtered from it
        int downs;               // arrow presses after that
        const char* unsettled;   // inserted just before Return (nothing filtered it yet)
        bool replace;            // the unsettled text replaces the field's text instead
        int expected;
    };
    const Case cases[] = {
        { "the first match of a settled search", "Vi\xe1\xbb\x87t ", 0, "", false, 8 },
        { "a word committed just before Return", "Vi\xe1\xbb\x87t ", 0, "Nam", false, 7 },
        { "the whole text set just before Return", "", 0, "Vi\xe1\xbb\x87t Nam", true, 7 },
        { "the row the arrow keys chose, text unchanged", "Vi\xe1\xbb\x87t ", 1, "", false, 7 },
        { "a word committed after an arrow key", "Vi\xe1\xbb\x87t ", 1, "Pop", false, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenPicker open;
        if (*c.settled != 0)
            open.typeAndSettle (utf8 (c.settled));
        for (int i = 0; i < c.downs; ++i)
            open.press (juce::KeyPress::downKey);
        if (c.replace)
            open.picker.getSearchField().setText (utf8 (c.unsettled), true);
        else if (*c.unsettled != 0)
            open.picker.getSearchField().insertTextAtCaret (utf8 (c.unsettled));
        open.press (juce::KeyPress::returnKey);
        EXPECT_EQ (pickedIds (open.picked), juce::String (c.expected))
            << "the field held \"" << open.picker.getSearchField().getText() << "\"";
        zorvatest::pumpMessages (50);   // the field's late change message finds the picker closed
        EXPECT_EQ (open.picked.size(), 1);
    }
}
