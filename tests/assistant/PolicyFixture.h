/*
 * Returns by value a ToolPolicy filled in two parts. The specs map, keyed by id, holds the range
 * or the choices of a parameter, and the lists hold the ids and keys by name. An entry may be in
 * specs and absent from lists.paramIds, as HIDDEN_ONE and MEQ2_GAIN are, so a test can tell the
 * two standings apart.
 */
#pragma once
// A tool policy over a few parameters of each kind and standing, for the assistant's
// tests and its fuzz target.
#include "assistant/ToolPolicy.h"
#include "dsp/ParameterTable.h"

namespace assisttest
{
// A policy over a few parameters of each kind and standing.
inline assistant::ToolPolicy policy()
{
    using assistant::ParamSpec;
    assistant::ToolPolicy p;
    auto continuous = [] (const juce::String& id, double min, double max)
    {
        ParamSpec s;
        s.id = id;
        s.kind = ParamSpec::Continuous;
        s.min = min;
        s.max = max;
        s.name = id;
        return s;
    };
    auto toggle = [] (const char* id)
    {
        ParamSpec s;
        s.id = id;
        s.kind = ParamSpec::Switch;
        // Only the upper end is set; the lower one stays at ParamSpec's own default.
        s.max = 1.0;
        s.name = id;
        return s;
    };
    for (const auto& s : { continuous ("EQ5_GAIN", -12, 12), continuous ("EQ5_FREQ", 20, 20000), continuous ("MEQ2_GAIN", -12, 12),
                           continuous (paramid::micVolume, 0, 200), continuous (paramid::inputTrimDb, -24, 24), continuous (paramid::musicVolume, 0, 100),
                           continuous (paramid::reverbMix, 0, 100), continuous (paramid::harmonyMix, 0, 100), continuous (paramid::compRatio, 1, 20),
                           continuous (paramid::masterGain, -24, 24), continuous ("HIDDEN_ONE", 0, 1), toggle (paramid::tuneOn), toggle (paramid::reverbOn),
                           ParamSpec::choice (paramid::reverbMode, { "Room", "Plate", "Hall", "Cathedral" }, "Reverb type"),
                           ParamSpec::choice (paramid::voiceFxMode, { "Off", "Robot", "Radio" }, "Voice effect") })
        p.specs[s.id] = s;
    // P1 to P25 go into specs here and into lists.paramIds below. With the five ids named there,
    // that list has 30 entries.
    for (int i = 1; i <= 25; ++i)
        p.specs["P" + juce::String (i)] = continuous ("P" + juce::String (i), 0, 100);
    p.lists.paramIds = { "EQ5_GAIN", "EQ5_FREQ", paramid::reverbMix, paramid::reverbMode, paramid::masterGain };
    for (int i = 1; i <= 25; ++i)
        p.lists.paramIds.add ("P" + juce::String (i));
    p.lists.presetKeys = { "Live Stream", "Ballad" };
    p.lists.themeKeys = { "dark", "lightStudio" };
    p.lists.profileIds = { "laptop", "phone" };
    return p;
}
}
