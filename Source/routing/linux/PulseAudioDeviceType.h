#pragma once
#include "routing/linux/SoundServer.h"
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
// one record stream on the chosen source. The audio callback runs on a thread of the
// device's own, at real-time priority where the system allows it: it renders a block
// or more ahead (as far as the server's requests need, at most three) into a
// preallocated lock-free queue that the playback stream's requests empty,
// and takes the recorded frames from another. A device with an input only renders as
// its record stream delivers. The server keeps three blocks of the playback stream.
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

    // What a sound server says when asked for its devices: it offers some; there is no
    // server or it offers none; or a server was found but did not answer in time (one
    // held up by a stalled device), which may answer later. Any thread.
    enum class ServerAnswer { devices, none, late };
    static ServerAnswer askServer();

    // True when a sound server answers and offers at least one output or input.
    static bool serverOffersDevices() { return askServer() == ServerAnswer::devices; }

    // When a server offers devices, puts this type in front of the manager's types: the
    // manager keeps them in the order added, so JUCE's own (ALSA, JACK) are taken out
    // and made afresh after it. The open device is closed first; then `reopenSaved`
    // opens a set-up chosen before, or, when it returns false, the server's default
    // output and input are opened (ALSA when that fails). Returns whether the order
    // changed. Message thread only.
    static bool offerFirst (juce::AudioDeviceManager& manager, const std::function<bool()>& reopenSaved);

    // How a device of this type is doing, for the support diagnostics. Counts add up
    // from the device's open. `valid` is false for a device of another type.
    struct Health
    {
        bool valid = false;
        juce::String threadNote;           // how the audio thread runs (real time, or why not)
        int outputUnderruns = 0;           // the server ran out of the playback stream's frames
        int inputOverruns = 0;             // the server dropped recorded frames nobody took
        int outputDropouts = 0;            // requests the audio thread had not rendered in time
        int inputDropouts = 0;             // blocks that found fewer recorded frames than they need
        double outputLatencyMs = -1.0;     // in force now, the queue included; < 0 unknown
        double inputLatencyMs = -1.0;
        int queuedFrames = 0;              // rendered frames waiting for the playback stream
        BufferAttributes outputBuffer;     // what the server granted the playback stream
    };
    static Health healthOf (juce::AudioIODevice* device);

    // True when a JACK server runs. Asks libjack (when installed) without letting it
    // print and without starting a server.
    static bool jackServerRuns();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PulseAudioDeviceType)
};
}
