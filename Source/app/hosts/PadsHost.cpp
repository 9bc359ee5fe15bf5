// The application's side of the pads: every call reads or asks the processor as the
// pads did before they were given a host.
#include "app/hosts/PadsHost.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"
#include "app/SystemAudioLoopbackCapture.h"

namespace
{
// Serves the pads from one processor held by reference, which must outlive this object. Mutes are
// the processor's own atomics, so a mute set here is what the other hosts read too.
class ProcessorPadsHost final : public PadsHost
{
public:
    explicit ProcessorPadsHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::pads, p.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }
    juce::var talkRecord (const juce::Identifier& key) const override { return processor.parameters.state.getProperty (key); }
    // A void value removes the property instead of storing an empty one, so talkRecord() then
    // gives a void var, just as for a key that was never set. The null argument means that no undo
    // manager records the change.
    void setTalkRecord (const juce::Identifier& key, const juce::var& value) override
    {
        auto& state = processor.parameters.state;
        if (value.isVoid())
            state.removeProperty (key, nullptr);
        else
            state.setProperty (key, value, nullptr);
    }
    SfxEngine& sfxEngine() override { return processor.getSfxEngine(); }
    QuickActions& quickActions() override { return *processor.getQuickActions(); }

    bool musicMuted() const override { return processor.musicMuted.load(); }
    bool micMuted() const override { return processor.micMuted.load(); }
    void setMusicMuted (bool muted) override { processor.musicMuted.store (muted); }
    void setMicMuted (bool muted) override { processor.micMuted.store (muted); }

    // Reads every meter with its own atomic load, so the values can be from slightly different
    // moments. That suits a display, not a calculation that needs matching samples.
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

    // Without a loopback capture there is nothing to ask, and the hint is 0.
    int loopbackHint() const override
    {
        return processor.getLoopbackCapture() != nullptr ? processor.getLoopbackCapture()->loopbackHint.load() : 0;
    }

    void applyTuneModeDefaults (int tuneMode) override { processor.applyTuneModeDefaults (tuneMode); }

private:
    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

// The caller owns the host, which must go before the processor does.
std::unique_ptr<PadsHost> makePadsHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorPadsHost> (processor);
}
