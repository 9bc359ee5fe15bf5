#pragma once
// Note and key names as the program shows them: the twelve pitch classes from C, with
// sharps.
#include <juce_core/juce_core.h>

namespace notenames
{
inline constexpr const char* sharps[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// "C4" for MIDI note 60: the nearest note and its octave, counted from C (notes below 0
// get negative octaves).
inline juce::String withOctave (float midiNote)
{
    const int n = juce::roundToInt (midiNote);
    const int pitchClass = ((n % 12) + 12) % 12;
    return juce::String (sharps[pitchClass]) + juce::String ((n - pitchClass) / 12 - 1);
}
}
