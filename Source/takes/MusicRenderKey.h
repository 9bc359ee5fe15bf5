#pragma once
#include <juce_core/juce_core.h>
#include "dsp/ParametricEq.h"

// The part of the backing-music render that the take model needs: its settings as
// stored under "music" in "take.json", the key that names one setting, and whether
// the cached "Backing (edited).wav" of a take was made from a given setting.
namespace musicrender
{
struct Settings
{
    bool eq = false;
    vocaldsp::ParametricEq::Band bands[8];
    juce::String eqName;
    float vocalReduce = 0.0f;   // 0..100 %
    float levelLufs = 0.0f;     // 0 off, else -30..-6

    Settings();
    juce::var toVar() const;    // void when there is nothing to render
    static Settings fromVar (const juce::var&);
};

// The one-line JSON of {"version": 1, "music": settings read back}; empty when the
// settings render nothing.
juce::String keyFor (const juce::var& music);
// "Backing (edited).wav" in the take's "analysis" folder.
juce::File cacheFile (const juce::File& takeFolder);
// True when the key is not empty, the cached file exists and "music.json" holds that key.
bool cacheMatches (const juce::File& takeFolder, const juce::var& music);
}
