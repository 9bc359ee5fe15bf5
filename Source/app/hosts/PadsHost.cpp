// The application's side of the pads: every call reads or asks the processor as the
// pads did before they were given a host.
#include "app/hosts/PadsHost.h"
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"

namespace
{
class ProcessorPadsHost final : public PadsHost
{
public:
    explicit ProcessorPadsHost (CalvaneAudioProcessor& p) : processor (p) {}

    juce::AudioProcessorValueTreeState& parameters() override { return processor.parameters; }
    SfxEngine& sfxEngine() override { return processor.getSfxEngine(); }
    QuickActions& quickActions() override { return *processor.getQuickActions(); }

    std::atomic<bool>& musicMuted() override { return processor.musicMuted; }
    std::atomic<bool>& micMuted() override { return processor.micMuted; }

    Meters meters() const override
    {
        Meters m;
        m.musicLeft = processor.musicMeterLeft.load();
        m.musicRight = processor.musicMeterRight.load();
        m.voice = processor.voiceMeter.load();
        m.voiceAlt = processor.voiceMeterAlt.load();
        m.musicPresent = processor.musicPresent.load();
        m.voicePresent = processor.voicePresent.load();
        return m;
    }

    int loopbackHint() const override
    {
        return processor.getLoopbackCapture() != nullptr ? processor.getLoopbackCapture()->loopbackHint.load() : 0;
    }

    void applyTuneModeDefaults (int tuneMode) override { processor.applyTuneModeDefaults (tuneMode); }

private:
    CalvaneAudioProcessor& processor;
};
}

std::unique_ptr<PadsHost> makePadsHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorPadsHost> (processor);
}
