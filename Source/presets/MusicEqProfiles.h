#pragma once
// The 21 music EQ profiles: ready-made settings of the eight music EQ bands for the
// singer's loudspeakers or headphones and for styles of music.
#include <juce_core/juce_core.h>
#include <array>

#include "dsp/ParametricEq.h"

namespace vocaldsp::musiceqprofiles
{
struct Profile
{
    const char* id;            // stored in "musicEqProfile" and in favourites
    const char* name;          // English display name
    const char* description;   // one-line English description
    int group;                 // 0 alone, 1 at home, 2 events and live singing, 3 styles
    int tier;                  // 0 none, 1 "Budget", 2 "Mid-range", 3 "Premium"
    std::array<ParametricEq::Band, 8> bands;
};

inline constexpr int numProfiles = 21;
extern const std::array<Profile, numProfiles> kProfiles;

// The profile with exactly that id (case-sensitive), or null.
const Profile* find (const juce::String& id);
}
