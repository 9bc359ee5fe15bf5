// The application's side of the community presets: the processor's sound parameters, its
// stored microphone calibration and the pitch its voice chain detects.
#include "app/hosts/PresetsHost.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"
#include "routing/MicCalibrator.h"

namespace
{
class ProcessorCommunityHost final : public CommunityHost
{
public:
    explicit ProcessorCommunityHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::community, p.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }
    juce::ValueTree storedCalibration() const override { return MicCalibrator::calibrationIn (processor.parameters.state); }
    float detectedPitchHz() const override { return processor.detectedPitchHz.load(); }

private:
    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

std::unique_ptr<CommunityHost> makeCommunityHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorCommunityHost> (processor);
}
