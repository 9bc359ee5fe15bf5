// The processor's side of the sound-card guard: the block count it watches, the two
// holds it sets, and the livestream output it reopens.
#include "app/PluginProcessor.h"
#include "routing/MixOutSink.h"

int CalvaneAudioProcessor::audioBlockCount() const
{
    return blockCounter.load (std::memory_order_relaxed);
}

void CalvaneAudioProcessor::setDeviceHolds (bool holdMic, bool holdOutput)
{
    guardMutesMic.store (holdMic);
    guardMutesMonitor.store (holdOutput);
}

juce::String CalvaneAudioProcessor::livestreamOutputName() const
{
    return getMixOutDeviceName();
}

bool CalvaneAudioProcessor::livestreamOutputRunning() const
{
    const juce::ScopedLock sl (routingLock);
    return mixOutSink != nullptr && mixOutSink->isRunning();
}

bool CalvaneAudioProcessor::reopenLivestreamOutput (const juce::String& deviceName, juce::String& error)
{
    return setMixOutDevice (deviceName, error);
}

bool CalvaneAudioProcessor::microphoneHearsOwnOutput (const juce::String& microphone) const
{
    return micHearsOwnOutput (microphone);
}
