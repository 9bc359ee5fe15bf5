#pragma once
// The 17 built-in studio presets, the three voice EQ presets of "EQ_PRESET", and the
// lists of parameter values that a studio preset sets.
#include <juce_core/juce_core.h>
#include <array>
#include <utility>
#include <vector>

struct StudioPreset
{
    const char* name;          // English name; also the choice text of "STUDIO_PRESET"
    const char* description;   // one-line English description
    float tune;                // "AUTOTUNE_AMOUNT"
    int tuneMode;              // 0 Classic, 1 Natural, 2 Hard Tune, 3 Off
    float lowCut;              // EQ1_FREQ
    float eq[5];               // gains of voice EQ bands 2..6, dB
    float deEss;
    float comp;
    int compMode;              // 0 Vocal, 1 Soft, 2 Punchy, 3 Broadcast
    float reverb;              // "REVERB_MIX"
    int reverbMode;            // 0 Room, 1 Hall, 2 Plate, 3 Lush Echo
    float retune;              // the overrides below: negative means not set
    float humanize;
    float flex;
    float vibrato;
    float shortRev;
    float echo;
};

inline constexpr int numStudioPresets = 17;
extern const std::array<StudioPreset, numStudioPresets> kStudioPresets;

// Gains of voice EQ bands 2, 3, 5 and 6 for "EQ_PRESET" 1 (Vocal Bright), 2 (Warm
// Body) and 3 (De-Mud); row 0 is preset 1.
extern const std::array<std::array<float, 4>, 3> kPresets;

namespace studiopresetvalues
{
using ValueList = std::vector<std::pair<juce::String, float>>;

// "EQ" + (band + 1) + "_" + field.
juce::String eqId (int band, const char* field);
// The 44 parameters a user preset stores and the edited mark compares.
const juce::StringArray& presetIds();
// "RETUNE_SPEED", "HUMANIZE", "FLEX_TUNE", "VIBRATO" of modes 0..2; empty otherwise.
ValueList tuneModeDefaults (int tuneMode);
// The six bands in their default shape, gains 0, g[0], g[1], 0, g[2], g[3] dB.
ValueList eqCurve (const std::array<float, 4>& gainsDb);
// Everything a studio preset sets, in the order it is applied.
ValueList chainValues (const StudioPreset& preset);
}

// The Vietnamese names of the six folk presets (indices 11..16), shown as they stand in
// every interface language.
extern const std::array<const char*, 6> kFolkPresetNamesVi;
inline constexpr int firstFolkPreset = 11;
