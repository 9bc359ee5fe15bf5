#pragma once
#include <juce_core/juce_core.h>
#include <vector>

#include "dsp/VoiceRange.h"

// The singers' voice profiles, stored in "voice_profiles.json". Free functions
// without state; callers keep their own copy of the store.
namespace voiceprofiles
{
struct Profile
{
    juce::String id;
    juce::String name;
    vocaldsp::voicerange::Range range;
    vocaldsp::voicerange::Range comfort;
    juce::int64 measured = 0;   // milliseconds since 1970, 0 unknown
};

struct Store
{
    std::vector<Profile> singers;
    juce::String main;   // id of the main singer, empty without singers
};

juce::File defaultFile();

// Reads the file; problems give an empty or shorter store. A file that exists but
// is not a JSON object is moved aside so that a later save cannot replace it; its
// new location goes to keptAside (when given) and on the list of kept files that
// the program tells the user of (storefiles::takeUnreported).
Store load (const juce::File& file, juce::File* keptAside = nullptr);

// Writes the whole store; false when the file could not be written.
bool save (const Store& store, const juce::File& file);

// Line breaks and tabs to spaces, trimmed, single spaces, at most 24 characters.
juce::String cleanName (const juce::String& name);

// "C4", "A#2" ...
juce::String noteName (float note);
// "C3 – G4"
juce::String rangeText (vocaldsp::voicerange::Range range);
}
