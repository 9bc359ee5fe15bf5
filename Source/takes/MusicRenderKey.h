#pragma once
#include <juce_core/juce_core.h>
#include <functional>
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
// True when the key is not empty, the cached file reads as a whole WAV and "music.json"
// holds that key.
bool cacheMatches (const juce::File& takeFolder, const juce::var& music);

// What one render measured and did.
struct Stats
{
    float inLufs = -200.0f;   // the processed music before the level gain
    float outLufs = -200.0f;  // inLufs + gainDb
    float gainDb = 0.0f;      // level gain applied; 0 when none
    bool mono = false;        // the music was found mono for the vocal reduction
};

// Makes "Backing (edited).wav" hold the take's "Backing.wav" with the music settings
// applied (vocal reduction, EQ, loudness level), with "music.json" naming its key. True at
// once when the key is empty or the cache matches. On failure `error` holds the message in
// the user's language and the previous cache file is left in place. For worker threads.
bool renderToCache (const juce::File& takeFolder, const juce::var& music, juce::String& error,
                    std::function<bool()> cancel, Stats* stats = nullptr);
}
