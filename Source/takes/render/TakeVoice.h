#pragma once
#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

// The voice-chain settings a take is rendered again with: its chain var, "chain" in
// take.json, an object from parameter id to number plus "_source" (the preset or source
// the values came from) and "_edited" (a value was changed by hand since). It starts as
// the values the processor had while the take was recorded (recording.json). Stateless
// rules for reading and changing that var; the input var is never changed.
namespace takevoice
{
// The recorded parameters of the take: recording.json's "end" → "params" when that is an
// object, else "start" → "params", else an empty object. Never void.
juce::var recordedParams (const juce::File& takeFolder);
// The live parameter ids a take's voice carries: the parameter table's rows with a take
// place, in the order of those places (the voice panel's order). Built once.
const juce::StringArray& liveIds();
// A new chain: the old one's properties, then each pair set in order (as a double), then
// "_source" = source; no "_edited". A void or non-object chain starts empty.
juce::var withValues (const juce::var& chain, const std::vector<std::pair<juce::String, float>>& values,
                      const juce::String& source);
// withValues with one pair and the chain's own source, then "_edited" = true.
juce::var withValue (const juce::var& chain, const juce::String& id, float value);
// "_source", or "recorded" when the chain is no object or the source is empty.
juce::String sourceOf (const juce::var& chain);
// The property as a float when it is a finite number (or a bool); otherwise `fallback`.
float valueOf (const juce::var& chain, const juce::String& id, float fallback);
// "_edited" as a bool; false when missing.
bool isEdited (const juce::var& chain);
} // namespace takevoice
