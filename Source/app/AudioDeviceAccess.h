#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

namespace appaudio
{
// The device manager the program's windows work on: the standalone holder's, or one a
// test installed. None inside a plug-in host, where device choices belong to the host.
juce::AudioDeviceManager* deviceManager();

// Installs a manager in place of the holder's (nullptr to go back). Tests only.
void setDeviceManagerForTests (juce::AudioDeviceManager* manager);
}
