#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>

// The processor's parameter tree: every sound setting as one flat list of parameters,
// built from the table in dsp/ParameterTable.h.
namespace params
{
// Every row of the parameter table, in the processor's parameter index order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The notes in force for the tree's "KEY", "SCALE" and note switches "NOTE_0".."NOTE_11".
std::uint16_t effectiveNoteMask (const juce::AudioProcessorValueTreeState& state);

// Stores a note set in the note switches and selects the custom scale, notifying
// listeners like a user's change. Bits above 11 are ignored; the key is left alone.
void setCustomNoteMask (juce::AudioProcessorValueTreeState& state, std::uint16_t mask);
} // namespace params
