#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

namespace soundserver
{
// True when the ALSA PCM of this name ends in a sound server's plug-in ("pulse",
// "pipewire" or "jack"), directly or through the slaves of plug, rate, asym and the
// like. Such a PCM is the sound server again, behind ALSA's blocking reads: a
// microphone that stalls there holds the reading thread until it is killed.
// With configText empty the system's ALSA configuration is read (alsa.conf and the
// user's .asoundrc); otherwise only that text.
bool alsaPcmLeadsToSoundServer (const juce::String& pcmName, const juce::String& configText = {});

// JUCE's ALSA device type without the PCMs that lead back into the sound server, for
// use beside the "PulseAudio" type while a server runs: hardware and other PCMs keep
// their names, so a saved ALSA set-up still finds its device.
std::unique_ptr<juce::AudioIODeviceType> makeAlsaTypeWithoutServerRoutes();
}
