#pragma once
// The starred presets in "preset_favorites.json": ids "zorva:", "user:", "online:"
// or "musiceq:" followed by a key, compared ignoring case. Nothing is kept in memory.
#include <juce_core/juce_core.h>

namespace presetfavs
{
juce::File defaultFile();

// The ids in the order they were starred; empty and repeated ids are dropped. A file
// that is not a JSON object with a "favorites" array is kept aside.
juce::StringArray load (const juce::File& file);
bool save (const juce::StringArray& ids, const juce::File& file);

// Stars or unstars the id; the new state (true: now a favourite).
bool toggle (const juce::String& id, const juce::File& file);

// Keeps a user preset's star in step with a rename or a removal; true when written.
bool renameUser (const juce::String& oldName, const juce::String& newName, const juce::File& file);
bool removeUser (const juce::String& name, const juce::File& file);
}
