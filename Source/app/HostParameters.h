#pragma once
// The parameters each area's host gives it: the ids an area reads and sets, chosen from
// the parameter table's facts and the areas' own id lists, and the view over them.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"

namespace hostparameters
{
enum class Area
{
    takes,          // the take windows
    micSetup,       // Auto Mic Setup, the howl test and the audio prompts
    routingPanel,   // the routing screen
    community,      // the community presets and share codes
    karaoke,        // the karaoke window, the score hub and the song rules
    pages,          // the EQ window, the music tools and the tune page
    pads            // the quick controls and the pads
};

inline constexpr Area allAreas[] = { Area::takes, Area::micSetup, Area::routingPanel, Area::community,
                                     Area::karaoke, Area::pages, Area::pads };

// The area's name, for messages.
const char* nameOf (Area area);

// The ids of the parameters the area uses, each once.
juce::StringArray idsOf (Area area);

// The view over those parameters of `tree`.
ParameterView viewOf (Area area, juce::AudioProcessorValueTreeState& tree);
}
