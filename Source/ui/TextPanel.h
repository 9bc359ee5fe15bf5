#pragma once
// Shows one attributed text laid out in the component's width; the height follows the
// text, so a dialog can take the panel as its content and size itself around it.
#include <juce_gui_basics/juce_gui_basics.h>

class TextPanel : public juce::Component
{
public:
    explicit TextPanel (const juce::AttributedString& text);
    ~TextPanel() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AttributedString text;
    juce::TextLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPanel)
};
