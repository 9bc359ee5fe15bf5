#include "routing/CoreAudioHelpers.h"
#include "routing/linux/SoundServer.h"
#include <unistd.h>

namespace coreaudio
{
juce::String juceAggregateDeviceName()
{
    return "_JucePrivateAggregateDevice_" + juce::String ((int) ::getpid());
}

namespace
{
DeviceLatency latencyIn (const std::vector<soundserver::Device>& devices, const juce::String& deviceName, bool isInput)
{
    DeviceLatency result;
    const auto* device = soundserver::findDevice (devices, deviceName, ! isInput);
    if (device == nullptr)
        return result;

    auto frames = [rate = device->rate] (double ms) -> std::uint32_t
    {
        if (! (ms > 0) || ! (rate > 0))
            return 0;
        return (std::uint32_t) juce::jmin (ms * rate / 1000.0 + 0.5, 4294967295.0);
    };

    result.valid = true;
    result.nominalRate = device->rate > 0 ? device->rate : 0.0;
    result.deviceLatency = frames (device->latencyMs);
    result.bufferFrames = frames (device->configuredLatencyMs);
    return result;
}
}

DeviceLatency latency (const juce::String& deviceName, bool isInput)
{
    return latencyIn (soundserver::shared()->getDevices(), deviceName, isInput);
}

DeviceLatencies latencies (const juce::String& inputName, const juce::String& outputName)
{
    if (inputName.trim().isEmpty() && outputName.trim().isEmpty())
        return {};
    const auto devices = soundserver::shared()->getDevices();
    return { latencyIn (devices, inputName, true), latencyIn (devices, outputName, false) };
}
}
