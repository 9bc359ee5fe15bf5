#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <memory>

namespace sharedsettings
{
// The application's long-lived settings object: set by the application at start,
// cleared at shut-down, null before and after. Message thread only.
juce::PropertiesFile*& appCopy();

// Opens the application settings file for a moment, with the options every module uses.
std::unique_ptr<juce::PropertiesFile> open();

// Sets one key the way every writer of the settings file does: in a briefly opened
// file (saved at once) and in the long-lived copy when there is one, so that the
// application's own saves keep the new value.
void setValue (const juce::String& key, const juce::var& value);

// One key's text as the running program sees it: the long-lived copy when there is one,
// else the file; empty when neither holds it.
juce::String getValue (const juce::String& key);
}

namespace factoryreset
{
// True once the user has confirmed a factory reset; never cleared within a run.
std::atomic<bool>& pendingFlag();
}
