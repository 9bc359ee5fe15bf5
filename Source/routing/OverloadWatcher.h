#pragma once
#include <juce_core/juce_core.h>

struct AudioHealthMeter;

namespace coreaudio
{
// Watches devices for processing overloads and counts them in the DSP-load meter.
// On Linux an overload is an xrun of the device in use.
class OverloadWatcher
{
public:
    explicit OverloadWatcher (AudioHealthMeter& meter);
    ~OverloadWatcher();

    void watch (const juce::StringArray& deviceNames);

private:
    AudioHealthMeter& meter;
};
}
