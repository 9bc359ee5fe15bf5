#pragma once
// Preset share codes: a sound with a name, an author and a description, passed on as
// "ZV2:" + Base64url of the zlib-compressed compact JSON form, or as the JSON itself.
// Older "ZV1:", "KE1:" and "RH1:" codes are still read. Everything read is treated
// as untrusted: sizes are bounded and every value is brought into its parameter's range.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <vector>

namespace sharedpreset
{
struct Preset
{
    juce::String name;           // one line, at most 32 characters
    juce::String author;         // one line, at most 32 characters
    juce::String desc;           // at most 200 characters
    juce::String app;            // version of the program that made it
    juce::NamedValueSet sound;   // sound parameter id to plain value
    juce::NamedValueSet device;  // the sharer's levels, for reference only
    bool complete = true;        // a missing sound id stands for its default
    int version = 2;
};

struct Change
{
    juce::String paramId;
    double from = 0.0;
    double to = 0.0;
};

// Longest pasted text and longest inflated code.
inline constexpr int maxTextLength = 65536;

const juce::StringArray& soundIds();
const juce::StringArray& deviceIds();

juce::String cleanText (const juce::String& text, int maximum, bool singleLine);

Preset capture (const ParameterView& parameters, const juce::String& name,
                const juce::String& author, const juce::String& description);
bool fromRecordingInfo (const juce::File& takeFolder, Preset& preset, juce::String& error);

juce::var toVar (const Preset& preset, bool omitDefaults, const ParameterView* parameters);
juce::String toCode (const Preset& preset, const ParameterView& parameters);

// Reads pasted text; on failure the error holds the (translated) reason and the
// preset is left as it was.
bool parse (const juce::String& text, const ParameterView& parameters, Preset& preset, juce::String& error);

std::vector<Change> soundChanges (const Preset& preset, const ParameterView& parameters);
juce::NamedValueSet applySound (const Preset& preset, const ParameterView& parameters);
void applyValues (const juce::NamedValueSet& values, const ParameterView& parameters);

// A value from outside as the parameter's legal plain value; false when the id is no
// parameter of the view or the value is not a finite number or boolean.
bool legalValue (const ParameterView& parameters, const juce::String& id, const juce::var& value, double& out);
}
