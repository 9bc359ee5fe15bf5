// The panel's height follows its text at the width it is given.
#include "ui/TextPanel.h"
#include <gtest/gtest.h>

TEST (TextPanel, HeightFollowsTheTextAtItsWidth)
{
    juce::AttributedString text;
    text.append ("In plugin mode, audio devices, drivers, sample rate and buffer size are managed "
                 "by your host application.\n\nOpen the audio settings of your host to change them.",
                 juce::Font (13.5f), juce::Colours::black);

    TextPanel panel (text);
    EXPECT_EQ (panel.getWidth(), 400);

    panel.setSize (400, 1);
    const int wide = panel.getHeight();
    EXPECT_GT (wide, 13 * 3);              // at least three lines: two paragraphs and the blank line

    panel.setSize (120, 1);                // narrower: more lines, taller, width kept
    EXPECT_EQ (panel.getWidth(), 120);
    EXPECT_GT (panel.getHeight(), wide);

    panel.setSize (400, 999);              // a height set by hand snaps back to the text
    EXPECT_EQ (panel.getHeight(), wide);
}
