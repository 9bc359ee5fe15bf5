#pragma once
// How a parameter and its value are shown to the user: the display description of a
// parameter taken from the parameter tree, its translated name and its value text. The
// share-code preview uses them; the assistant shows parameters the same way.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <map>

namespace assistant
{
// One parameter as the assistant sees it (and the share-code preview shows it).
struct ParamSpec
{
    enum Kind : int
    {
        Continuous = 0,
        Choice = 1,
        Switch = 2
    };
    juce::String id;
    Kind kind = Continuous;
    double min = 0.0, max = 1.0;   // in the parameter's own unit; a choice: 0 to the last index
    juce::StringArray choices;     // a choice parameter's names, in index order
    juce::String name;             // the display name

    // A choice parameter: the range 0 to the number of choices minus one (0 with fewer than two).
    static ParamSpec choice (const juce::String& id, const juce::StringArray& choices, const juce::String& name);
};

// The specs of those ids that the tree has; an id the tree lacks gets no entry. A choice
// parameter through ParamSpec::choice, a boolean one as a switch (0 to 1), every other one
// continuous over its range; the name is the parameter's, cut to 64 characters.
std::map<juce::String, ParamSpec> specsFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids);

// The current value of each listed parameter the tree has, in the parameter's own unit.
juce::NamedValueSet valuesFromApvts (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids);

// The same over the parameters a host gives; an id outside the view gets no entry.
std::map<juce::String, ParamSpec> specsFromView (const ParameterView& view, const juce::StringArray& ids);

// The number rounded half away from zero to `decimals`, without trailing zeros.
juce::String trimNum (double value, int decimals);

// The translated display name of a parameter ("Tune amount", "EQ band 2 (level)");
// an id outside the table comes back unchanged.
juce::String parameterName (const juce::String& id);

// The value as the user reads it: "On", a choice name, "2.5 kHz", "+3 dB", "40 ms", "4:1", "35 %".
juce::String formatValue (const ParamSpec& spec, double value);
}
