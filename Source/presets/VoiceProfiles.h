#pragma once
#include <juce_core/juce_core.h>

// The singers' voice profiles, stored in "voice_profiles.json".
// Only the record shapes exist so far; loading and saving arrive with the singers work.
namespace voiceprofiles
{
struct Voice
{
    float rangeLow = 0, rangeHigh = 0, comfortLow = 0, comfortHigh = 0;
};

struct Profile
{
    juce::String id;
    juce::String name;
    Voice voice;
    juce::int64 measured = 0;
};

struct Store
{
    juce::Array<Profile> profiles;
    juce::String mainId;
};

juce::File defaultFile();
Store load (const juce::File& file);
}
