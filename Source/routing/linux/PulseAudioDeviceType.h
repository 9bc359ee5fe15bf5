#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>
#include <memory>

namespace soundserver
{
// The desktop sound server as a JUCE device type named "PulseAudio". Outputs are the
// server's sinks and inputs its sources (monitors included, so another output's sound
// can be chosen as an input), both under the descriptions the desktop's sound settings
// show. The program's own music-tap sink and its monitor are never listed.
//
// A device plays through one playback stream on the chosen sink and records through
// one record stream on the chosen source. The playback stream's requests drive the
// audio callback; recorded frames reach it through a preallocated lock-free queue. A
// device with an input only is driven by its record stream.
//
// Without a sound server the type lists nothing and opening a device fails with the
// reason. Changes of the server's device list reach the device-type listeners on the
// message thread.
class PulseAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "PulseAudio";

    PulseAudioDeviceType();
    ~PulseAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    // True when a sound server answers and offers at least one output or input.
    // Asks the server, so it belongs on the message thread.
    static bool serverOffersDevices();

    // When a server offers devices, puts this type in front of the manager's types: the
    // manager keeps them in the order added, so JUCE's own (ALSA, JACK) are taken out
    // and made afresh after it. The open device is closed first; then `reopenSaved`
    // opens a set-up chosen before, or, when it returns false, the server's default
    // output and input are opened (ALSA when that fails). Returns whether the order
    // changed. Message thread only.
    static bool offerFirst (juce::AudioDeviceManager& manager, const std::function<bool()>& reopenSaved);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PulseAudioDeviceType)
};
}
