#pragma once
// How a parameter and its value are shown to the user: the display description of a
// parameter taken from the parameter tree, its translated name and its value text. The
// share-code preview uses them; the assistant shows parameters the same way.
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

namespace assistant
{
struct ParamSpec
{
    enum class Kind
    {
        toggle,
        choice,
        continuous
    };
    juce::String id;
    Kind kind = Kind::continuous;
    juce::StringArray choices;
    juce::NormalisableRange<float> range;
};

// The specs of those ids that the tree has; an id the tree lacks gets no entry.
std::map<juce::String, ParamSpec> specsFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids);

// The number rounded half away from zero to `decimals`, without trailing zeros.
juce::String trimNum (double value, int decimals);

// The translated display name of a parameter ("Tune amount", "EQ band 2 (level)");
// an id outside the table comes back unchanged.
juce::String parameterName (const juce::String& id);

// The value as the user reads it: "On", a choice name, "2.5 kHz", "+3 dB", "40 ms", "4:1", "35 %".
juce::String formatValue (const ParamSpec& spec, double value);
}
