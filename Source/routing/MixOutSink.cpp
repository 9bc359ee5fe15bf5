#include "routing/MixOutSink.h"
#include "routing/DriftRing.h"

// Outputs on the sound server arrive with the sound-server layer; until then no
// device can be found.
std::unique_ptr<MixOutSink> MixOutSink::open (const juce::String& deviceName, DriftRing&, juce::String& error)
{
    error = "Device not found: " + deviceName;
    return nullptr;
}
