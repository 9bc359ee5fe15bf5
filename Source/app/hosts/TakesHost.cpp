// The application's side of the take windows: the processor's player, recorder,
// parameters and live switches, and the main window's music EQ profile it keeps.
#include "app/hosts/TakesHost.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"

namespace
{
// Gives the take windows the processor's player, recorder and switches. The host owns none of
// these and must not outlive the processor.
class ProcessorTakesHost final : public TakesHost
{
public:
    explicit ProcessorTakesHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::takes, p.parameters))
    {
    }

    TakePlayer& player() override { return processor.getTakePlayer(); }
    SessionRecorder& recorder() override { return processor.getSessionRecorder(); }
    const ParameterView& parameters() const override { return view; }
    bool micMuted() const override { return processor.micMuted.load(); }
    bool musicMuted() const override { return processor.musicMuted.load(); }
    // The processor may have no quick actions; the request is then dropped without a sign to the
    // caller.
    void setOn (QuickActions::Toggle toggle, bool on) override
    {
        if (auto* actions = processor.getQuickActions())
            actions->setOn (toggle, on);
    }
    juce::String musicEqProfileId() override { return processor.getMusicEqProfileId(); }
    bool musicEqProfileEdited() override { return processor.musicEqProfileEdited(); }
    // Makes a second host with its own parameter view over the same processor. Player, recorder
    // and switches stay shared, so this copies access and not state; the clone can outlive this
    // host but not the processor.
    std::unique_ptr<TakesHost> clone() const override { return std::make_unique<ProcessorTakesHost> (processor); }

private:
    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

// The caller owns the result.
std::unique_ptr<TakesHost> makeTakesHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorTakesHost> (processor);
}
