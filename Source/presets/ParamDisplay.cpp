#include "presets/ParamDisplay.h"

namespace assistant
{
ParamSpec ParamSpec::choice (const juce::String& id, const juce::StringArray& choices, const juce::String& name)
{
    ParamSpec spec;
    spec.id = id;
    spec.kind = Choice;
    spec.min = 0.0;
    spec.max = choices.size() < 2 ? 0.0 : (double) (choices.size() - 1);
    spec.choices = choices;
    spec.name = name;
    return spec;
}

std::map<juce::String, ParamSpec> specsFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    std::map<juce::String, ParamSpec> specs;
    for (const auto& id : ids)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            continue;
        const auto name = parameter->getName (64);
        ParamSpec spec;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            spec = ParamSpec::choice (id, choice->choices, name);
        else
        {
            spec.id = id;
            spec.name = name;
            const auto& range = parameter->getNormalisableRange();
            const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
            spec.kind = isSwitch ? ParamSpec::Switch : ParamSpec::Continuous;
            spec.min = isSwitch ? 0.0 : (double) range.start;
            spec.max = isSwitch ? 1.0 : (double) range.end;
        }
        specs[id] = spec;
    }
    return specs;
}

juce::NamedValueSet valuesFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    juce::NamedValueSet values;
    for (const auto& id : ids)
        if (auto* parameter = tree.getParameter (id))
            values.set (id, (double) parameter->convertFrom0to1 (parameter->getValue()));
    return values;
}

juce::String trimNum (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    const double rounded = (value < 0 ? -std::floor (-value * scale + 0.5) : std::floor (value * scale + 0.5)) / scale;
    // JUCE writes a number without decimals in the short general form ("1.23457e+06").
    auto text = decimals > 0 || std::abs (rounded) >= 9.0e18 ? juce::String (rounded, decimals) : juce::String ((juce::int64) rounded);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String parameterName (const juce::String& id)
{
    // Voice and music EQ bands: "EQ3_GAIN", "MEQ8_FREQ".
    for (const auto* prefix : { "MEQ", "EQ" })
    {
        const juce::String p (prefix);
        if (! id.startsWith (p) || ! id.containsChar ('_') || id.startsWith ("EQ_"))
            continue;
        const auto band = id.substring (p.length()).upToFirstOccurrenceOf ("_", false, false);
        if (band.isEmpty() || ! band.containsOnly ("0123456789"))
            continue;
        const auto field = id.fromFirstOccurrenceOf ("_", false, false);
        const bool music = p == "MEQ";
        const char* text = field == "FREQ" ? (music ? "Music EQ band %n% (frequency)" : "EQ band %n% (frequency)")
                         : field == "GAIN" ? (music ? "Music EQ band %n% (level)" : "EQ band %n% (level)")
                         : field == "Q"    ? (music ? "Music EQ band %n% (width)" : "EQ band %n% (width)")
                         : field == "TYPE" ? (music ? "Music EQ band %n% (type)" : "EQ band %n% (type)")
                         : field == "ON"   ? (music ? "Music EQ band %n% on / off" : "EQ band %n% on / off")
                                           : nullptr;
        if (text != nullptr)
            return juce::translate (text).replace ("%n%", band);
    }

    static const std::map<juce::String, const char*> names {
        { "AUTOTUNE_AMOUNT", "Tune amount" }, { "AUTOTUNE_MODE", "Tune mode" }, { "RETUNE_SPEED", "Retune speed" },
        { "HUMANIZE", "Humanize" }, { "FLEX_TUNE", "Flex tune" }, { "VIBRATO", "Vibrato" }, { "EQ_PRESET", "EQ preset" },
        { "DEESS_AMOUNT", "De-Esser" }, { "COMP_AMOUNT", "Compressor" }, { "COMP_MODE", "Compressor mode" },
        { "REVERB_MIX", "Long reverb" }, { "REVERB_MODE", "Reverb type" }, { "REVERB_SHORT_MIX", "Short reverb" },
        { "ECHO_MIX", "Echo" }, { "TUNE_ON", "Tune on / off" }, { "REVERB_ON", "Reverb on / off" },
        { "ECHO_ON", "Echo on / off" }, { "HARMONY_ON", "Harmony on / off" }, { "HARMONY_VOICE", "Harmony voice" },
        { "HARMONY_MIX", "Harmony level" }, { "VOICE_FX_MODE", "Voice effect" }, { "INPUT_TRIM_DB", "Input Trim" },
        { "MIC_VOLUME", "Mic" }, { "MUSIC_VOLUME", "Music volume" }, { "MONITOR_LEVEL", "Headphone level" },
        { "SFX_VOLUME", "Sound pad volume" }, { "GATE_THRESH_DB", "Noise gate threshold" },
        { "GATE_RANGE_DB", "Noise gate depth" }, { "COMP_THRESH_DB", "Compressor threshold" },
        { "COMP_RATIO", "Compressor ratio" }, { "COMP_MAKEUP_DB", "Compressor make-up" },
        { "SPEAKER_MODE", "Speaker mode" }, { "AFS_SENS", "Feedback guard sensitivity" },
    };
    const auto found = names.find (id);
    return found != names.end() ? juce::translate (found->second) : id;
}

juce::String formatValue (const ParamSpec& spec, double value)
{
    if (spec.kind == ParamSpec::Switch)
        return value >= 0.5 ? TRANS ("On") : TRANS ("Off");
    if (spec.kind == ParamSpec::Choice)
    {
        if (spec.choices.isEmpty())
            return trimNum (value, 0);
        const int index = juce::jlimit (0, spec.choices.size() - 1, (int) std::floor (value + 0.5));
        return juce::translate (spec.choices[index]);
    }
    const auto& id = spec.id;
    if (id.endsWith ("_FREQ"))
        return std::abs (value) >= 1000.0 ? trimNum (value / 1000.0, 2) + " kHz" : trimNum (value, 0) + " Hz";
    if (id.endsWith ("_GAIN") || id.endsWith ("_DB"))
        return (value > 0.0 && trimNum (value, 1) != "0" ? "+" : "") + trimNum (value, 1) + " dB";
    if (id == "RETUNE_SPEED")
        return trimNum (value, 0) + " ms";
    if (id == "COMP_RATIO")
        return trimNum (value, 1) + ":1";
    if (id.endsWith ("_Q"))
        return trimNum (value, 2);
    return trimNum (value, 0) + " %";
}
}
