#pragma once
// The user's own presets in "user_presets.json": a name and the values of the preset
// parameters. Nothing is kept in memory; every call reads the file, every change
// writes the whole file back.
#include <juce_core/juce_core.h>
#include <vector>

namespace userpresets
{
struct Preset
{
    juce::String name;          // cleaned; unique ignoring case
    juce::NamedValueSet values; // parameter id to plain value
};

juce::File defaultFile();

// Line breaks and tabs to spaces, trimmed, single spaces, at most 24 characters.
juce::String cleanName (const juce::String& name);

// The list in file order; problems give an empty or shorter list. A file that is not
// a JSON object with a "presets" array is kept aside (storefiles::read).
std::vector<Preset> load (const juce::File& file);
bool save (const std::vector<Preset>& presets, const juce::File& file);

// Adds the preset, or replaces the one of the same name (ignoring case) in place.
bool store (const Preset& preset, const juce::File& file);
bool rename (const juce::String& oldName, const juce::String& newName, const juce::File& file);
bool remove (const juce::String& name, const juce::File& file);
// Renames oldName, dropping another preset that already has the new name, in one
// write: either both happen or neither.
bool renameReplacing (const juce::String& oldName, const juce::String& newName, const juce::File& file);
}
