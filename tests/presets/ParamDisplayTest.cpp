// How parameters and values are shown in the share-code preview.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "presets/ParamDisplay.h"

// Runs tables of inputs through the assistant functions that turn numbers, parameter ids and
// values into text. specsFromApvts reads the specs from a processor's own parameters, and
// formatValue then needs such a spec to choose the unit or the choice name.
TEST (ParamDisplay, NumbersNamesAndValues)
{
    CalvaneAudioProcessor processor;
    juce::LocalisedStrings::setCurrentMappings (nullptr);   // the English texts

    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Trailing zeros go, and a
    // value that rounds to zero loses its minus sign: -0.004 gives 0.
    const struct { double value; int decimals; const char* text; } numbers[] = {
        { 2.5, 0, "3" }, { -2.5, 0, "-3" }, { 1.25, 1, "1.3" }, { 4.0, 2, "4" }, { 0.10, 2, "0.1" }, { -0.004, 2, "0" },
        { 1234567.4, 0, "1234567" }, { -0.4, 0, "0" },
    };
    for (const auto& n : numbers)
        EXPECT_EQ (assistant::trimNum (n.value, n.decimals), n.text) << n.value;

    const struct { const char* id; const char* name; } names[] = {
        { "AUTOTUNE_AMOUNT", "Tune amount" }, { "EQ3_GAIN", "EQ band 3 (level)" }, { "MEQ8_FREQ", "Music EQ band 8 (frequency)" },
        { "EQ1_ON", "EQ band 1 on / off" }, { "EQ_PRESET", "EQ preset" }, { "NOT_A_PARAM", "NOT_A_PARAM" },
    };
    for (const auto& n : names)
        EXPECT_EQ (assistant::parameterName (n.id), n.name) << n.id;

    // An id the processor lacks gets no entry, and looking it up with at would throw.
    const auto specs = assistant::specsFromApvts (processor.parameters, { "EQ2_FREQ", "EQ2_GAIN", "RETUNE_SPEED", "COMP_RATIO",
                                                                          "EQ2_Q", "REVERB_MIX", "EQ2_ON", "COMP_MODE", "NOPE" });
    EXPECT_EQ (specs.count ("NOPE"), 0u);
    EXPECT_EQ (specs.at ("EQ2_ON").kind, assistant::ParamSpec::Switch);
    EXPECT_EQ (specs.at ("COMP_MODE").kind, assistant::ParamSpec::Choice);
    // A gain above zero gets a plus sign while 0 has none. A choice index of 9 still gives a
    // choice name, not an empty text.
    const struct { const char* id; double value; const char* text; } values[] = {
        { "EQ2_FREQ", 2800.0, "2.8 kHz" }, { "EQ2_FREQ", 85.4, "85 Hz" }, { "EQ2_GAIN", 3.0, "+3 dB" }, { "EQ2_GAIN", -1.25, "-1.3 dB" },
        { "EQ2_GAIN", 0.0, "0 dB" }, { "RETUNE_SPEED", 40.4, "40 ms" }, { "COMP_RATIO", 4.0, "4:1" }, { "EQ2_Q", 0.707, "0.71" },
        { "REVERB_MIX", 35.0, "35 %" }, { "EQ2_ON", 1.0, "On" }, { "EQ2_ON", 0.0, "Off" }, { "COMP_MODE", 2.0, "Punchy" },
        { "COMP_MODE", 9.0, "Broadcast" },
    };
    for (const auto& v : values)
        EXPECT_EQ (assistant::formatValue (specs.at (v.id), v.value), v.text) << v.id << " " << v.value;
}
