#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include "core/SharedSettings.h"
#include <functional>
#include <memory>

namespace juce
{
class AudioProcessor;
class AudioProcessorEditor;
}

// The start-up and shut-down steps of the application that touch files, kept apart
// from the application object so they can be tested without starting the program.
namespace appstart
{
// Keys of the application settings file that the application itself owns.
inline constexpr const char* importedKey = "importedFromKestroStudio";
inline constexpr const char* muteInputKey = "shouldMuteInput";
inline constexpr const char* languageKey = "language";
inline constexpr const char* audioSetupKey = "audioSetup";

// Copies the earlier product's settings once: "audioSetup" always replaces the
// current value, "language" is never copied, every other key only when missing here.
// Sets the import mark even when no file was found, then saves when anything changed.
void importEarlierSettings (sharedsettings::SettingsFile& settings, const juce::File& earlierFile);

// The settings steps of start-up: the one-time import (when not yet done) and
// "shouldMuteInput" forced to false.
void prepareSettings (sharedsettings::SettingsFile& settings, const juce::File& earlierFile);

// A settings file that exists but is not readable XML would be replaced by an empty
// one at the first save. It is moved aside instead ("name.bad-<time>"); the new
// location is returned so the user can be told, or an empty File when all is well.
// The last good copy the settings writer keeps beside the file then takes its place
// when it can be read; `lastGoodCopyBack` says whether it did. A missing or empty file
// counts as unreadable when that copy reads and was written after `preUpdateCopy` (the
// copy made before the last update, which then comes back instead); nothing is set aside
// then, and an empty File is returned.
juce::File setAsideUnreadableSettings (const juce::File& settingsFile, bool* lastGoodCopyBack = nullptr,
                                       const juce::File& preUpdateCopy = {});

// Temporaries that killed runs left outside the takes go (leftovers::removeStale): in
// the settings folder, in the data folder and each folder directly in it (presets,
// voice profiles, libraries), and in the camera folder down to each scene's and camera
// set-up's own folder. Touches the disk: call it off the message thread. Returns how
// many files went.
int removeStaleTemporaries (const juce::File& settingsFolder, const juce::File& dataFolder, const juce::File& cameraFolder);

// The processor's open editor, which the close request asks before quitting; null when
// there is none. Takes only the editor's own lock, never the audio callback lock, so a
// long audio callback cannot hold up the message thread.
juce::AudioProcessorEditor* activeEditorOf (juce::AudioProcessor* processor);

// Hands the close request to the main window when it is open (it may ask the user
// before it quits) and returns true; false when no main window is open. Defined beside
// the processor's createEditor, the one place of the application that knows the window.
bool askMainWindowToQuit (juce::AudioProcessor* processor);

// For tests that drive the program from outside: the report of the main window's state
// is written by the main window's library, which the application does not see. The
// program hands the application its starter before the application starts; the starter
// gives null unless ZORVA_TEST_REPORT names a file.
using TestReportStarter = std::function<std::unique_ptr<juce::Timer> (juce::AudioProcessor&)>;
void setTestReportStarter (TestReportStarter starter);

// The starter's answer for the processor; null without a starter.
std::unique_ptr<juce::Timer> startTestReportIfAsked (juce::AudioProcessor& processor);
}

namespace factoryreset
{
// Clears the settings file except "language" (when not empty) and the import mark
// (when true), and removes the assistant's API keys (a mark in the data folder when the
// keyring could not be reached, so that the next start tries again).
void clearStoredSettings (const juce::File& settingsFile, const juce::File& dataFolder);

// The whole reset after shut-down: clear, then start the program again with
// "--after-factory-reset". A failed relaunch is not reported.
void performAndRelaunch (const juce::File& settingsFile, const juce::File& dataFolder);
}
