// Typing an exact knob value: one text field, hidden until a value label under a knob is
// clicked, then moved over that label. Return or a click elsewhere applies the number,
// Escape leaves the knob as it was.
#include "editor/PluginEditor.h"
#include "editor/EditorPaintRules.h"

void CalvaneAudioProcessorEditor::beginInlineKnobEdit (int knobIndex)
{
    if (! juce::isPositiveAndBelow (knobIndex, mainknobs::count))
        return;
    auto& slider = knob (knobIndex);
    // isEnabled also answers for the parents: a knob in a disabled drawer cannot be typed into.
    if (! slider.isEnabled())
        return;
    const auto label = knobValueLabelAreas[(size_t) knobIndex];
    if (label.getWidth() < 1 || label.getHeight() < 1)
        return;

    inlineEditKnob = knobIndex;
    inlineKnobEditor.setBounds (label.getX() - 2, label.getY() - 1, label.getWidth() + 4, label.getHeight() + 2);

    const auto& p = palette();
    inlineKnobEditor.setColour (juce::TextEditor::backgroundColourId, p.inputBg);
    inlineKnobEditor.setColour (juce::TextEditor::textColourId, p.textPrimary);
    inlineKnobEditor.setColour (juce::TextEditor::highlightColourId, p.accentCyan.withAlpha ((juce::uint8) 0x52));
    inlineKnobEditor.setColour (juce::TextEditor::highlightedTextColourId, p.textPrimary);
    inlineKnobEditor.setColour (juce::TextEditor::outlineColourId, p.accentCyan);
    inlineKnobEditor.setColour (juce::TextEditor::focusedOutlineColourId, p.accentCyan);
    // Colours set after the text do not recolour text already there.
    inlineKnobEditor.applyColourToAllText (p.textPrimary, true);
    inlineKnobEditor.setText (editorpaint::inlineKnobText (slider.getValue(), mainknobs::knobs[knobIndex].step), juce::dontSendNotification);

    inlineKnobEditor.setVisible (true);
    inlineKnobEditor.toFront (true);
    inlineKnobEditor.grabKeyboardFocus();
    inlineKnobEditor.selectAll();
}

void CalvaneAudioProcessorEditor::commitInlineKnobEdit()
{
    if (inlineEditKnob < 0)
        return;
    const int k = inlineEditKnob;
    // Cleared before hiding: hiding takes the focus away, whose callback commits again and
    // must then find nothing open.
    inlineEditKnob = -1;
    const auto typed = inlineKnobEditor.getText().trim();
    inlineKnobEditor.setVisible (false);

    if (k < mainknobs::count && typed.isNotEmpty())
    {
        auto& slider = knob (k);
        const double v = juce::jlimit (slider.getMinimum(), slider.getMaximum(), editorpaint::typedKnobValue (typed));
        slider.setValue (v, juce::sendNotificationSync);
    }
    repaint (knobSectionArea);
}

void CalvaneAudioProcessorEditor::cancelInlineKnobEdit()
{
    inlineEditKnob = -1;
    inlineKnobEditor.setVisible (false);
    repaint (knobSectionArea);
}
