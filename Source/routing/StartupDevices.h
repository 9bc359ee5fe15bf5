#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

// Name rules and choices for the audio devices the program opens at start: which
// microphone to take, which interface to prefer, and where headphones go when a
// virtual cable has to give the headphone output up.
namespace routing
{
// The program's own private music-tap sink ("Zorva Music Tap") and its monitor
// ("Monitor of Zorva Music Tap"): never offered, chosen or remembered.
bool hasTapPrefix (const juce::String& deviceName);

// A loopback or virtual cable by its name ("BlackHole", "Loopback", "Soundflower",
// "VB-Cable", "ZoomAudio", any case).
bool hasVirtualName (const juce::String& deviceName);
// A computer's own device by its name ("MacBook", "Built-in", any case).
bool hasBuiltInName (const juce::String& deviceName);
bool hasFocusriteName (const juce::String& deviceName);

// An input that is a real microphone: no tap, no virtual name, and a device the
// sound server calls physical (a monitor of an output, a meeting application's device
// or a null sink is not).
bool isRealInput (const juce::String& deviceName);

// The type's device names of one direction, in its order, without the tap. It does not
// rescan; callers scan first where they need fresh lists.
juce::StringArray userDeviceNames (juce::AudioIODeviceType& type, bool wantInputs);

// The microphone to use when none usable is set: the first real input that is not
// built in, else the last built-in one, else empty.
juce::String pickStartupMic (const juce::StringArray& inputs);

// The start-up preference applied to a device setup: an interface microphone (a
// Focusrite first) instead of an unusable one, and a Focusrite output when there is
// one. True when the setup changed and must be applied; channels, rate and buffer are
// left to the manager.
bool preferStartupDevices (juce::AudioDeviceManager::AudioDeviceSetup& setup,
                           const juce::StringArray& inputs, const juce::StringArray& outputs);

// The device that takes the headphones over from a virtual cable: the microphone's
// own interface, then the system default output, then the first output that is
// physical and not Bluetooth, then the first physical one. Empty when none is.
juce::String chooseHeadphoneOutput (const juce::StringArray& outputs, const juce::String& microphone,
                                    const juce::String& systemDefault);
}
