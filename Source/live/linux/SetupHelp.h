#pragma once
// The content of the studio's set-up help dialogs.
#include <juce_gui_basics/juce_gui_basics.h>
#include "live/kit/Kit.h"

class ModernLookAndFeel;

namespace zvlive::platform
{
// Paragraphs with bold spans, the command the user runs in a box of its own with a
// button that copies it, and the illustrated guide's button, shown only while the maker's
// web site is known. The command is shown and copied, never run.
class SetupHelp final : public juce::Component
{
public:
    SetupHelp (ModernLookAndFeel& lookAndFeel, juce::StringArray paragraphs, juce::String command);

    void resized() override;
    void paint (juce::Graphics&) override;

    // The height the texts, the command box and the buttons need at the current width
    // (the dialog gives the width; the help then takes the height it needs).
    int heightNeeded() const;

    // The dialog's card width; the content is 20 px narrower on each side.
    static constexpr int width = 460;

    ModernLookAndFeel& laf;
    const juce::StringArray paragraphs;
    const juce::String command;
    kit::Btn copyButton, guideButton;

private:
    int textWidth() const { return juce::jmax (40, getWidth()); }
    juce::TextLayout commandLayout (juce::Colour colour) const;
    int commandBoxHeight() const;
};
}
