// How parameters and values are named for the user (the share-code preview and the
// assistant's cards).
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "presets/ParamDisplay.h"
#include "ui/I18n.h"
#include <limits>

TEST (ParamDisplay, Numbers)
{
    const struct { double value; int decimals; const char* text; } numbers[] = {
        { 2.5, 0, "3" }, { -2.5, 0, "-3" }, { 1.25, 1, "1.3" }, { -2.25, 1, "-2.3" }, { 4.0, 2, "4" }, { 0.10, 2, "0.1" },
        { 0.707, 2, "0.71" }, { 1234567.4, 0, "1234567" },
        // Never "-0", whatever rounds to zero.
        { -0.004, 2, "0" }, { -0.4, 0, "0" }, { -0.04, 1, "0" }, { -0.0, 0, "0" }, { -1e-300, 3, "0" },
        // The largest double below one half stays below: it is not carried up.
        { 0.49999999999999994, 0, "0" }, { -0.49999999999999994, 0, "0" },
        { std::numeric_limits<double>::quiet_NaN(), 1, "" }, { std::numeric_limits<double>::infinity(), 0, "" },
    };
    for (const auto& n : numbers)
        EXPECT_EQ (assistant::trimNum (n.value, n.decimals), n.text) << n.value << " " << n.decimals;
}

TEST (ParamDisplay, Names)
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);   // the English texts
    const struct { const char* id; const char* name; } names[] = {
        { "MEQ3_GAIN", "Music EQ band 3 (level)" }, { "MEQ8_FREQ", "Music EQ band 8 (frequency)" }, { "MEQ1_Q", "Music EQ band 1 (width)" },
        { "MEQ2_TYPE", "Music EQ band 2 (type)" }, { "MEQ4_ON", "Music EQ band 4 on / off" }, { "EQ6_ON", "EQ band 6 on / off" },
        { "EQ3_GAIN", "EQ band 3 (level)" }, { "EQ2_FREQ", "EQ band 2 (frequency)" }, { "EQ5_Q", "EQ band 5 (width)" },
        { "EQ1_TYPE", "EQ band 1 (type)" },
        // One character is the band; not band ids, and not in the table: as they are.
        { "EQ12_GAIN", "EQ band 1 (level)" }, { "MEQ", "MEQ" }, { "EQ1", "EQ1" }, { paramid::key, "Key" }, { "NOT_A_PARAM", "NOT_A_PARAM" },
        { paramid::masterGain, "Master gain" }, { "NOTE_1", "Scale note C#" }, { "NOTE_11", "Scale note B" }, { "NOTE_12", "NOTE_12" },
        { "NOTE_x", "NOTE_x" }, { paramid::deessAmount, "De-Esser" },
        { paramid::eqPreset, "EQ preset" },
        { paramid::autotuneAmount, "Tune amount" }, { paramid::flexTune, "Flex-Tune" }, { paramid::compAmount, "Compressor amount" },
        { paramid::echoMix, "Echo level" }, { paramid::echoOn, "Echo switch" }, { paramid::tuneOn, "Tune switch" }, { paramid::voiceFxMode, "Voice FX" },
        { paramid::micVolume, "Mic volume" }, { paramid::inputTrimDb, "Input gain" }, { paramid::gateRangeDb, "Noise gate range" },
        { paramid::compMakeupDb, "Compressor makeup" }, { paramid::musicEqOn, "Music EQ" }, { paramid::musicSpaceDb, "Auto music balance (amount)" },
        { paramid::musicLevelTarget, "Target loudness" }, { paramid::musicVoxAmount, "Reduce the original vocal (amount)" },
        { paramid::musicSpkOn, "Small speakers & width" }, { paramid::musicSpkWidth, "Stereo width" },
        { paramid::speakerMode, "Speaker mode" },
    };
    for (const auto& n : names)
        EXPECT_EQ (assistant::parameterName (n.id), n.name) << n.id;
}

TEST (ParamDisplay, EveryParameterHasANameInBothLanguages)
{
    // No card or note shows a raw id, and none shows an English name in Vietnamese.
    CalvaneAudioProcessor processor;
    const juce::LocalisedStrings vietnamese (i18n::vietnameseTable(), false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    int checked = 0;
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;
        const auto id = withId->getParameterID();
        const auto name = assistant::parameterName (id);
        EXPECT_NE (name, id) << "no name for " << id;
        // The English name before its number is filled in has a Vietnamese entry.
        const auto source = name.containsAnyOf ("0123456789") || id.startsWith ("NOTE_") ? juce::String() : name;
        if (source.isNotEmpty())
        {
            EXPECT_NE (vietnamese.translate (source, "\x01"), "\x01") << "no Vietnamese entry for \"" << name << "\" (" << id << ")";
        }
        ++checked;
    }
    EXPECT_GT (checked, 50);
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (i18n::vietnameseTable(), false));
    EXPECT_EQ (assistant::parameterName (paramid::deessAmount), juce::String::fromUTF8 ("Khử xì"));
    EXPECT_EQ (assistant::parameterName (paramid::masterGain), juce::String::fromUTF8 ("Mức tăng tổng"));
    EXPECT_EQ (assistant::parameterName ("NOTE_0"), juce::String::fromUTF8 ("Nốt C của thang âm"));
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (ParamDisplay, ValuesOfTheParameterTree)
{
    CalvaneAudioProcessor processor;
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    const auto specs = assistant::specsFromApvts (processor.parameters, { "EQ2_FREQ", "EQ2_GAIN", paramid::retuneSpeed, paramid::compRatio,
                                                                          "EQ2_Q", paramid::reverbMix, "EQ2_ON", paramid::compMode, paramid::inputTrimDb, "NOPE" });
    EXPECT_EQ (specs.count ("NOPE"), 0u);
    EXPECT_EQ (specs.at ("EQ2_ON").kind, assistant::ParamSpec::Switch);
    EXPECT_EQ (specs.at (paramid::compMode).kind, assistant::ParamSpec::Choice);
    const struct { const char* id; double value; const char* text; } values[] = {
        { "EQ2_FREQ", 2500.0, "2.5 kHz" }, { "EQ2_FREQ", 120.4, "120 Hz" }, { "EQ2_FREQ", 999.6, "1000 Hz" }, { "EQ2_FREQ", 1000.0, "1 kHz" },
        { "EQ2_GAIN", 3.0, "+3 dB" }, { "EQ2_GAIN", -2.25, "-2.3 dB" }, { "EQ2_GAIN", 0.0, "0 dB" },
        // The sign follows the value before rounding.
        { "EQ2_GAIN", 0.04, "+0 dB" }, { "EQ2_GAIN", -0.04, "0 dB" }, { paramid::inputTrimDb, 6.0, "+6 dB" },
        { paramid::retuneSpeed, 20.0, "20 ms" }, { paramid::compRatio, 2.5, "2.5:1" }, { paramid::compRatio, 4.0, "4:1" }, { "EQ2_Q", 0.707, "0.71" },
        { paramid::reverbMix, 35.0, "35 %" }, { "EQ2_ON", 0.4, "Off" }, { "EQ2_ON", 0.5, "On" },
        { paramid::compMode, 2.0, "Punchy" }, { paramid::compMode, 1.5, "Punchy" }, { paramid::compMode, -3.0, "Vocal" }, { paramid::compMode, 9.0, "Broadcast" },
        { paramid::compMode, std::numeric_limits<double>::quiet_NaN(), "" },
    };
    for (const auto& v : values)
        EXPECT_EQ (assistant::formatValue (specs.at (v.id), v.value), v.text) << v.id << " " << v.value;

    // A choice without names has no text.
    EXPECT_EQ (assistant::formatValue (assistant::ParamSpec::choice ("X", {}, "X"), 0.0), "");
}
