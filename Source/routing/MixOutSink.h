#pragma once
#include <juce_core/juce_core.h>
#include <memory>

struct DriftRing;

// The second audio output that carries the stream bus for streaming software.
class MixOutSink
{
public:
    // Opens the named output and starts reading the ring; nothing (with the reason in
    // error) when the device cannot be found or attached.
    static std::unique_ptr<MixOutSink> open (const juce::String& deviceName, DriftRing& ring, juce::String& error);
    virtual ~MixOutSink() = default;

    virtual juce::String getDeviceName() const = 0;
    virtual double getDeviceLatencyMs() const = 0;
    virtual bool isRunning() const = 0;
};
