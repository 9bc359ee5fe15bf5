// The application's side of the community presets: the processor's parameter tree and
// the pitch its voice chain detects.
#include "app/hosts/PresetsHost.h"
#include "app/PluginProcessor.h"

namespace
{
class ProcessorCommunityHost final : public CommunityHost
{
public:
    explicit ProcessorCommunityHost (CalvaneAudioProcessor& p) : processor (p) {}

    juce::AudioProcessorValueTreeState& parameters() override { return processor.parameters; }
    float detectedPitchHz() const override { return processor.detectedPitchHz.load(); }

private:
    CalvaneAudioProcessor& processor;
};
}

std::unique_ptr<CommunityHost> makeCommunityHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorCommunityHost> (processor);
}
