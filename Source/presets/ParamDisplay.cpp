/*
 * Turns parameters into what the user reads. The two spec builders share one template that takes a
 * lookup function, so a parameter tree and a host's view give the same descriptions. A value
 * travels from the parameter's 0 to 1 form into its own unit, and formatValue then turns it into
 * text, using the spec's kind first and the id's ending for the unit. Names are found separately
 * from the id alone, by pattern for EQ bands and scale notes and by table row for the rest.
 */
#include "presets/ParamDisplay.h"
#include "dsp/ParameterTable.h"
#include <cmath>

namespace assistant
{
ParamSpec ParamSpec::choice (const juce::String& id, const juce::StringArray& choices, const juce::String& name)
{
    ParamSpec spec;
    spec.id = id;
    spec.kind = Choice;
    spec.min = 0.0;
    // Three choices give 2, the last index. An empty list would give -1 without the guard, a
    // maximum below the minimum.
    spec.max = choices.size() < 2 ? 0.0 : (double) (choices.size() - 1);
    spec.choices = choices;
    spec.name = name;
    return spec;
}

namespace
{
// The specs of the ids `parameterOf` finds a parameter for.
template <class Find>
std::map<juce::String, ParamSpec> specsOf (const juce::StringArray& ids, Find&& parameterOf)
{
    // The map is sorted by id, so the order of `ids` is lost, and a repeated id still gives one
    // entry.
    std::map<juce::String, ParamSpec> specs;
    for (const auto& id : ids)
    {
        juce::RangedAudioParameter* parameter = parameterOf (id);
        if (parameter == nullptr)
            continue;
        const auto name = parameter->getName (64);
        ParamSpec spec;
        // The parameter's class decides the kind. Choices are tested first because their names
        // come from the derived class; whatever is neither choice nor boolean, an integer
        // parameter included, becomes Continuous.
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
} // namespace

std::map<juce::String, ParamSpec> specsFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    return specsOf (ids, [&tree] (const juce::String& id) { return tree.getParameter (id); });
}

std::map<juce::String, ParamSpec> specsFromView (const ParameterView& view, const juce::StringArray& ids)
{
    // The view is asked first, so getParameter is not called for an id outside it; the null makes
    // specsOf skip that id.
    return specsOf (ids, [&view] (const juce::String& id) { return view.contains (id) ? view.getParameter (id) : nullptr; });
}

juce::NamedValueSet valuesFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids)
{
    juce::NamedValueSet values;
    // getValue is normalised to 0 to 1, so it is converted back: a choice gives its index and a
    // switch 0 or 1.
    for (const auto& id : ids)
        if (auto* parameter = tree.getParameter (id))
            values.set (id, (double) parameter->convertFrom0to1 (parameter->getValue()));
    return values;
}

juce::String trimNum (double value, int decimals)
{
    if (! std::isfinite (value))
        return {};
    // With one decimal, 1.25 becomes 12.5, is carried to 13 and cut there, then divided back to
    // 1.3; -1.25 gives -1.3.
    const double scale = std::pow (10.0, decimals);
    // Half away from zero: the largest double below one half, with the value's sign, then
    // the fraction cut off (adding exactly 0.5 would carry 0.49999999999999994 up).
    const double rounded = std::trunc (value * scale + std::copysign (0.49999999999999994, value)) / scale;
    // Whole results leave here because the zero trimming below would damage them: "100" would
    // shrink to "1". The limit of 9.0e18 keeps the cast within the int64 range.
    if (rounded == std::trunc (rounded))
    {
        // Negative zero also compares equal, so -0.04 at one decimal shows "0" without a sign.
        if (rounded == 0.0)
            return "0";
        // JUCE writes a number without decimals in the short general form ("1.23457e+06").
        return std::abs (rounded) < 9.0e18 ? juce::String ((juce::int64) rounded) : juce::String (rounded, 0);
    }
    // A fraction remains here, so trimming stops at a non-zero decimal: 2.5 with two decimals goes
    // from "2.50" to "2.5".
    return juce::String (rounded, decimals).trimCharactersAtEnd ("0");
}

juce::String parameterName (const juce::String& id)
{
    // Voice and music EQ bands: "EQ3_GAIN", "MEQ8_FREQ". The band is the one digit after
    // the prefix; the field is what follows the first "_", and any field but these four
    // is the band's switch.
    const bool music = id.startsWith ("MEQ") && id.length() >= 5 && juce::CharacterFunctions::isDigit (id[3]);
    // The length is tested before the character is read. "EQ_PRESET" has no digit at that place
    // and goes on to the table.
    const bool voice = ! music && id.startsWith ("EQ") && id.length() >= 4 && juce::CharacterFunctions::isDigit (id[2]);
    if (music || voice)
    {
        const auto band = juce::String::charToString (id[music ? 3 : 2]);
        const auto field = id.fromFirstOccurrenceOf ("_", false, false);
        namespace fields = paramid::band;
        const char* text = field == fields::gain ? (music ? "Music EQ band %n% (level)" : "EQ band %n% (level)")
                         : field == fields::freq ? (music ? "Music EQ band %n% (frequency)" : "EQ band %n% (frequency)")
                         : field == fields::q    ? (music ? "Music EQ band %n% (width)" : "EQ band %n% (width)")
                         : field == fields::type ? (music ? "Music EQ band %n% (type)" : "EQ band %n% (type)")
                                                 : (music ? "Music EQ band %n% on / off" : "EQ band %n% on / off");
        // The number goes in after translation, so all bands share one translation key.
        return juce::translate (text).replace ("%n%", band);
    }

    // The key's note switches: "NOTE_0" (C) to "NOTE_11" (B).
    if (id.startsWith ("NOTE_"))
    {
        static const char* const pitches[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto number = id.substring (5);
        // Digits only rules out a minus sign, and two characters at most keep the number small, so
        // the index stays inside the array. "NOTE_10" gives A#, while "NOTE_12" falls through to
        // the table.
        if (number.containsOnly ("0123456789") && number.length() <= 2 && number.getIntValue() < 12)
            return juce::translate ("Scale note %n%").replace ("%n%", pitches[number.getIntValue()]);
    }

    // Every other parameter is named on its table row.
    if (const auto* row = paramtable::find (id); row != nullptr && row->facts.shown != nullptr)
        return juce::translate (row->facts.shown);
    // A row without a shown text ends here too, with the id untranslated.
    return id;
}

juce::String formatValue (const ParamSpec& spec, double value)
{
    if (spec.kind == ParamSpec::Switch)
        return value >= 0.5 ? TRANS ("On") : TRANS ("Off");
    if (spec.kind == ParamSpec::Choice)
    {
        // NaN must leave here: it would fail both range comparisons below and reach the cast to
        // int.
        if (spec.choices.isEmpty() || std::isnan (value))
            return {};
        // Rounds to the nearest index, 1.5 to 2, and clamps while still a double, so a huge or
        // infinite value picks the first or last choice without overflowing the int.
        const double rounded = std::trunc (value + std::copysign (0.5, value));
        const int index = rounded <= 0.0 ? 0 : rounded >= (double) (spec.choices.size() - 1) ? spec.choices.size() - 1 : (int) rounded;
        return juce::translate (spec.choices[index]);
    }
    // The spec carries no unit, so the id decides it and the first match wins.
    const auto& id = spec.id;
    if (id.endsWith ("_FREQ"))
        return value >= 1000.0 ? trimNum (value / 1000.0, 2) + " kHz" : trimNum (value, 0) + " Hz";
    // trimNum writes the minus itself, so only the plus is added: 3 gives "+3 dB", 0 gives "0 dB".
    if (id.endsWith ("_GAIN") || id.endsWith ("_DB"))
        return (value > 0.0 ? "+" : "") + trimNum (value, 1) + " dB";
    if (id == paramid::retuneSpeed)
        return trimNum (value, 0) + " ms";
    if (id == paramid::compRatio)
        return trimNum (value, 1) + ":1";
    if (id.endsWith ("_Q"))
        return trimNum (value, 2);
    // The value is taken as a percentage already and is not multiplied by 100.
    return trimNum (value, 0) + " %";
}
}
