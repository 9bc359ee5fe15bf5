// The application's side of the Livestream studio: the processor's camera audio link,
// its notification centre and its API base.
#include "app/hosts/LiveHost.h"
#include "app/CameraAudioLink.h"
#include "app/PluginProcessor.h"

namespace
{
class ProcessorLiveHost final : public zvlive::LiveHost
{
public:
    explicit ProcessorLiveHost (CalvaneAudioProcessor& p) : processor (p) {}

    zvcam::AudioLatencySource* audioLink() override { return processor.getCameraAudioLink(); }
    NotificationCenter* notifications() override { return processor.getNotificationCenter(); }
    juce::String apiBase() const override { return CalvaneAudioProcessor::getApiBase(); }
    const AudioHealthMeter* audioHealth() const override { return &processor.getAudioHealthMeter(); }

private:
    CalvaneAudioProcessor& processor;
};
}

std::unique_ptr<zvlive::LiveHost> makeLiveHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorLiveHost> (processor);
}
