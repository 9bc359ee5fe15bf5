#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>

// Small look-ups of the system's audio devices by the names the audio settings show
// (on Linux: the sound server's descriptions of its outputs and inputs).
namespace coreaudio
{
// Latency figures of one side of a device. All zero and invalid when no device of that
// name exists on the asked side.
struct DeviceLatency
{
    bool valid = false;
    double nominalRate = 0;            // the device's sample rate; 0 when unknown
    std::uint32_t deviceLatency = 0;   // frames the device itself adds now
    std::uint32_t safetyOffset = 0;    // frames (the sound server reports none)
    std::uint32_t streamLatency = 0;   // frames (the sound server reports none)
    std::uint32_t bufferFrames = 0;    // the latency the device is configured for, in frames
};

// The name under which the audio framework would run a private device combining a
// separate input and output. Nothing on Linux makes such a device, so looking it up
// finds nothing; callers then fall back to the input and output names.
juce::String juceAggregateDeviceName();

// Latency of the named output (isInput false) or input (isInput true). The name is
// compared after trimming, letter case counting. Asks the sound server, so it belongs
// on the message thread or a worker, never in an audio callback.
DeviceLatency latency (const juce::String& deviceName, bool isInput);

// Both sides at once, from one look at the server's devices: a server that stopped
// answering costs one wait of the sound-server layer, not two.
struct DeviceLatencies
{
    DeviceLatency input, output;
};
DeviceLatencies latencies (const juce::String& inputName, const juce::String& outputName);
}
