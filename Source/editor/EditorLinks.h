#pragma once
// The main window's links to services that other subsystems are still building: the
// quick actions' record action and record key, the hot-key texts and the update state.
// Each link is one small function so that the owner's real member replaces its body
// without touching the callers; until then the state is kept here.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class CalvaneAudioProcessor;

namespace editorlinks
{
// What the "record" hot key runs (QuickActions::onRecordToggle); empty clears it.
void setRecordToggle (CalvaneAudioProcessor& processor, std::function<void()> action);
std::function<void()> recordToggle (CalvaneAudioProcessor& processor);
// The key bound to the record action (QuickActions::recordKey); key code 0 = none.
juce::KeyPress recordKey (CalvaneAudioProcessor& processor);
void setRecordKey (CalvaneAudioProcessor& processor, const juce::KeyPress& key);

// A key's display text with Linux modifier names: "Ctrl+Alt+R" (GlobalHotkeys::describe).
juce::String describeKey (const juce::KeyPress& key);

// The update manager's flags and its latest release (UpdateManager, ReleaseInfo).
struct UpdateState
{
    bool available = false;
    bool required = false;
    juce::String installedVersion { "1.13.0" };
    juce::String latestVersion;
    juce::StringArray changes;
    juce::int64 downloadBytes = 0;
};
UpdateState updateState (CalvaneAudioProcessor& processor);
void setUpdateState (CalvaneAudioProcessor& processor, const UpdateState& state);

// Forgets every link, so a processor made later at the same address starts fresh (tests).
void resetForTests();
}
