#pragma once
// What the language model sees of the studio at the start of a turn: the snapshot of the
// application (AppState), the state JSON made from it, and the whole system text of a
// turn (the embedded prompt and recipe notes, then the state). Pure functions of their
// arguments and the embedded texts, for any thread.
#include "assistant/ToolPolicy.h"

namespace assistant
{
// The snapshot the main window and the assistant fill on the message thread.
struct AppState
{
    juce::String version;
    juce::String language = "vi";       // "vi" or "en": the model answers in it
    juce::String theme;                 // the colour theme's key
    juce::String textSize;              // "normal", "large" or "extraLarge"
    bool live = false;                  // Mix Out runs or a take is being recorded
    juce::String studioPreset;          // the active studio preset's table name ("Live Stream")
    bool userPresetShown = false;
    bool changedSincePreset = false;
    juce::NamedValueSet values;         // parameter id -> plain value; the order of the JSON keys
    int rangeLow = -1, rangeHigh = -1;  // the singer's range, MIDI notes; -1 unknown
    juce::String songKey;               // "C Major"; empty without a key
    bool keyAuto = false;
    juce::StringPairArray presetNames { true };   // studio preset key -> name shown to the user
    juce::String musicProfile;          // the music EQ profile's id
    bool profileEdited = false;
    juce::StringPairArray profileNames { true };  // music profile id -> display name
};

namespace context
{
// "C4" for 60, sharps only; empty outside 0..127.
juce::String noteName (int midiNote);

// The state JSON: "app", "preset", "sound", "levels", then "music", "singer", "song"
// where they apply, "studioPresets" and "presetNamesShown". Only parameters the policy
// lets the model change are described.
juce::var toJson (const AppState& state, const ToolPolicy& policy);
}

namespace prompt
{
// The whole system text of a turn: the embedded "system_prompt.md" and "recipes_vi.md"
// (trimmed), each followed by a blank line, then "# Zorva state now" and the state JSON
// on one line.
juce::String systemMessage (const AppState& state, const ToolPolicy& policy);
// The same with the two texts given (tests give empty ones).
juce::String systemMessage (const AppState& state, const ToolPolicy& policy, const juce::String& promptText,
                            const juce::String& recipesText);
}
}
