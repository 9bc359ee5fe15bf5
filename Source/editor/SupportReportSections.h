#pragma once
// The machine-made sections of the support report, as the main window's report builder
// gathers them from the processor, the audio device manager and the system. The builder
// is CalvaneAudioProcessorEditor::buildSupportJson; these pieces are apart so that tests
// can hand in the system's facts and a device manager of their own. Message thread.
#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>
#include "pages/SupportReport.h"

class CalvaneAudioProcessor;

namespace supportreport
{
// What the report says of the machine; read afresh for every report.
struct SystemFacts
{
    juce::String os;                 // "Linux" and the distribution's name (/etc/os-release)
    juce::String arch;               // the machine name of uname(2): "x86_64", "aarch64", ...
    juce::String cpu;
    int cores = 0;                   // logical CPUs
    juce::int64 memoryBytes = 0;     // installed memory
    double uptimeSeconds = 0.0;      // since the system started (/proc/uptime)
};
SystemFacts readSystemFacts();
// The facts the next reports use; tests replace them (empty: the real ones).
std::function<SystemFacts()>& systemFactsSource();

// The program's state the report names (the main window's appearance and the preset,
// singer and key state), read from the processor and the interface's settings.
struct AppSnapshot
{
    juce::String language, theme, textSize;
    juce::String studioPreset;
    bool userPresetShown = false, changedSincePreset = false;
    int rangeLow = -1, rangeHigh = -1;
    juce::String songKey;
    bool keyAuto = false;
    juce::String musicProfile;
};
AppSnapshot appSnapshot (CalvaneAudioProcessor& processor);

juce::var metaSection (const SystemFacts& facts, const AppSnapshot& app, juce::Time now);
// The take info's device keys, then (with an open device) the device's figures, then
// (with device types) the offered inputs, outputs and the types.
juce::var audioDeviceSection (const juce::var& takeDevices, juce::AudioDeviceManager* manager);
// {"linux": the diagnostics' "linux" keys, "streams", "os", "juceAggregate", "deviceLatency"}.
juce::var platformSection (const juce::var& diagnostics, const juce::var& takeDevices, const juce::String& os);
// {"folder": the take folder's name, "recording": the file's JSON or null}.
juce::var lastTakeSection (const juce::File& recordingJson);

// Every part of the report for the processor at this moment. The device manager may be
// null (no standalone application).
support::Parts gatherParts (CalvaneAudioProcessor& processor, const AppSnapshot& app, const SystemFacts& facts,
                            juce::AudioDeviceManager* manager, bool includeLastTake, const juce::var& sample);

// The finished text: parts built, private data taken out (the home folder and the login
// name given), fitted into 65536 bytes.
juce::String reportText (const support::UserInput& input, support::Parts parts, const juce::String& homePath,
                         const juce::String& loginName);

// The "recording.json" of the newest take in the recordings folder changed within the
// last 24 hours (of equally new ones the first listed), or an empty file.
juce::File latestTakeInfo();
}
