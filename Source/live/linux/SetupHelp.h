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

    // The height the texts, the command box and the buttons need at `width`.
    int heightNeeded() const;

    static constexpr int width = 460;

    ModernLookAndFeel& laf;
    const juce::StringArray paragraphs;
    const juce::String command;
    kit::Btn copyButton, guideButton;

private:
    static constexpr int pad = 20;
    int textWidth() const { return width - 2 * pad; }
    juce::TextLayout commandLayout (juce::Colour colour) const;
    int commandBoxHeight() const;
};
}
