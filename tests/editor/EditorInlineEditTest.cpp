// Typing a knob value: what the field opens with, how typed text becomes a value, and the
// ways out (Return, a click elsewhere, Escape) on the real window.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintRules.h"

using namespace edtest;

TEST (InlineKnobText, OpensWithTheValueRoundedHalvesAwayFromZero)
{
    const std::pair<double, const char*> cases[] = {
        { 37.6, "38" }, { -2.5, "-3" }, { 2.5, "3" }, { 0.49, "0" }, { 100.0, "100" }, { -0.4, "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (editorpaint::inlineKnobText (value), text) << value;
}

// A knob in finer steps (a level in dB) opens, reads and turns in its own steps.
TEST (InlineKnobText, AFinerStepKeepsItsDecimalsAndTheWheelMovesByIt)
{
    const struct { double value, step; const char* text; } texts[] = {
        { 2.46, 0.5, "2.5" }, { 2.2, 0.5, "2.0" }, { -0.35, 0.1, "-0.4" }, { -0.04, 0.1, "0" }, { 12.346, 0.01, "12.35" },
        { 37.6, 1.0, "38" }, { 37.6, 0.0, "38" },   // no step: whole numbers
    };
    for (const auto& t : texts)
        EXPECT_EQ (editorpaint::inlineKnobText (t.value, t.step), t.text) << t.value << " " << t.step;

    const struct { double value; int notches; double step, next; } turns[] = {
        { 50.0, 2, 1.0, 52.0 }, { 49.6, -1, 1.0, 49.0 }, { 2.4, 1, 0.5, 3.0 }, { -3.0, -2, 0.5, -4.0 }, { 1.0, 3, 0.1, 1.3 },
        { 7.0, 1, 0.0, 8.0 },   // no step: whole numbers
    };
    for (const auto& t : turns)
        EXPECT_NEAR (editorpaint::wheelKnobValue (t.value, t.notches, t.step), t.next, 1.0e-9) << t.value << " " << t.step;
}

TEST (InlineKnobText, TypedTextReadsAsTheNumberItStartsWith)
{
    const std::pair<const char*, double> cases[] = {
        { "12.5", 12.5 }, { "-12.5", -12.5 }, { "150", 150.0 }, { "-", 0.0 }, { ".", 0.0 },
        { "1.2.3", 1.2 }, { "7-", 7.0 }, { "--5", 0.0 }, { ".5", 0.5 },
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ (editorpaint::typedKnobValue (text), value) << text;
}

namespace
{
struct InlineEditWindow : ::testing::Test
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor = makeEditor (processor);

    juce::TextEditor& field() { return editor->inlineKnobFieldForTests(); }
    float param (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void type (const juce::String& text)
    {
        for (auto c : text)
            field().keyPressed (juce::KeyPress (c, {}, c));
    }
    // Return and Escape reach the field's callbacks through its message queue; both close it.
    void press (int keyCode)
    {
        field().keyPressed (juce::KeyPress (keyCode));
        for (int i = 0; i < 500 && field().isVisible(); ++i)
            zorvatest::pumpMessages (10);
    }
};
}

TEST_F (InlineEditWindow, ReturnAppliesTheTypedNumberClampedToTheKnobsRange)
{
    auto& music = editor->knob (0);
    music.setValue (37.6, juce::sendNotificationSync);

    editor->beginInlineKnobEdit (0);
    ASSERT_TRUE (field().isVisible());
    EXPECT_EQ (field().getText(), "38");
    EXPECT_EQ (field().getBounds(), regionNamed (*editor, "knobLabel0").expanded (2, 1));

    // The whole text is selected, so typing replaces it; beyond the range clamps.
    type ("150");
    press (juce::KeyPress::returnKey);
    EXPECT_FALSE (field().isVisible());
    EXPECT_EQ (editor->inlineEditKnobForTests(), -1);
    EXPECT_FLOAT_EQ (param (paramid::musicVolume), 100.0f);

    // A fraction is given to the knob as typed; the parameter follows at once.
    editor->beginInlineKnobEdit (6);
    type ("12.5");
    press (juce::KeyPress::returnKey);
    EXPECT_NEAR (param (paramid::echoMix), 12.5f, 0.01f);

    // A lone minus reads as 0.
    editor->beginInlineKnobEdit (1);
    type ("-");
    press (juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (param (paramid::micVolume), 0.0f);
}

TEST_F (InlineEditWindow, EscapeEmptyTextAndLettersLeaveTheValue)
{
    auto& comp = editor->knob (2);
    comp.setValue (40.0, juce::sendNotificationSync);

    editor->beginInlineKnobEdit (2);
    type ("77");
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (field().isVisible());
    EXPECT_FLOAT_EQ (param (paramid::compAmount), 40.0f);

    editor->beginInlineKnobEdit (2);
    field().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    press (juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (param (paramid::compAmount), 40.0f);

    // Five characters at most, digits, point and minus only.
    editor->beginInlineKnobEdit (2);
    type ("100.25");
    EXPECT_EQ (field().getText(), "100.2");
    editor->cancelInlineKnobEdit();
    editor->beginInlineKnobEdit (2);
    type ("a9b");
    EXPECT_EQ (field().getText(), "9");
    editor->cancelInlineKnobEdit();
    EXPECT_FLOAT_EQ (param (paramid::compAmount), 40.0f);
}

TEST_F (InlineEditWindow, LosingFocusCommitsOnceAndADisabledKnobOpensNothing)
{
    editor->beginInlineKnobEdit (7);
    type ("20");
    // Focus moving elsewhere is a click outside the field: the value is applied.
    field().onFocusLost();
    EXPECT_FLOAT_EQ (param (paramid::autotuneAmount), 20.0f);
    EXPECT_EQ (editor->inlineEditKnobForTests(), -1);
    // A second commit (hiding took the focus again) finds nothing open.
    editor->knob (7).setValue (30.0, juce::sendNotificationSync);
    editor->commitInlineKnobEdit();
    EXPECT_FLOAT_EQ (param (paramid::autotuneAmount), 30.0f);

    editor->knob (3).setEnabled (false);
    editor->beginInlineKnobEdit (3);
    EXPECT_FALSE (field().isVisible());
    EXPECT_EQ (editor->inlineEditKnobForTests(), -1);

    // Out-of-range indices open nothing.
    editor->beginInlineKnobEdit (mainknobs::count);
    editor->beginInlineKnobEdit (-1);
    EXPECT_FALSE (field().isVisible());
}
