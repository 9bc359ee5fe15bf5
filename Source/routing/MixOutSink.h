#pragma once
#include <juce_core/juce_core.h>
#include <memory>

struct DriftRing;

// The second audio output that carries the stream bus for streaming software. It
// plays the processor's DriftRing through its own device callback, on a clock of
// its own, from creation until it is destroyed.
class MixOutSink
{
public:
    // Opens the named output (its display name, or the server's name for it) and
    // starts reading the ring from the ring's current write index. Nothing, with the
    // reason in error ("Device not found: …", "Could not attach to …"), when the
    // device cannot be found or played to.
    static std::unique_ptr<MixOutSink> open (const juce::String& deviceName, DriftRing& ring, juce::String& error);

    // Display names of the outputs that can carry the mix, in the server's order,
    // each once; the program's own private tap sink is never among them.
    static juce::StringArray getAvailableDevices();

    virtual ~MixOutSink() = default;

    virtual juce::String getDeviceName() const = 0;
    virtual double getSampleRate() const = 0;
    // False once the device has gone away or the stream failed; the sink then stays
    // silent and whoever chose the device decides whether to open it again.
    virtual bool isRunning() const = 0;
    // The output latency in ms; negative when unknown.
    virtual double getDeviceLatencyMs() const { return -1.0; }
    // Times the server ran out of the mix before the next block came.
    virtual int getServerUnderruns() const { return 0; }
};
