// The application's side of the pages: every call reads or asks the processor as the
// pages did before they were given a host.
#include "app/hosts/PagesHost.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"

// Both sizes are declared twice, in the pages' interface and in the processor. The pages size
// their reads by the interface while the data belongs to the processor, so the build must fail
// when the two differ.
static_assert (PagesHost::tuneScopeSize == CalvaneAudioProcessor::tuneScopeSize);
static_assert (PagesHost::rangeBins == CalvaneAudioProcessor::rangeBins);

namespace
{
// Serves the pages from one processor held by reference, which must outlive this object. Most
// calls pass straight through, so threading rules and side effects are those of the processor's
// members.
class ProcessorPagesHost final : public PagesHost
{
public:
    explicit ProcessorPagesHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::pages, p.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }
    // Voice and music EQ have separate parameter families; the flag picks the family, and band and
    // field mean the same in both calls.
    juce::String eqParamId (bool music, int band, const char* field) const override
    {
        return music ? CalvaneAudioProcessor::musicEqParamId (band, field) : CalvaneAudioProcessor::eqParamId (band, field);
    }
    // Gives the processor's own row of pointers to live parameter values, so a page can reread
    // them without asking again. The row is not checked here; the caller has to stay within the
    // processor's table.
    std::atomic<float>* const* eqBandValues (int row) const override { return processor.eqBandValues[row]; }

    const vocaldsp::SpectrumTap& voiceSpectrum() const override { return processor.getVoiceSpectrum(); }
    const vocaldsp::SpectrumTap& musicSpectrum() const override { return processor.getMusicSpectrum(); }
    const vocaldsp::FeedbackSuppressor& feedbackSuppressor() const override { return processor.getFeedbackSuppressor(); }
    double engineSampleRate() const override { return processor.getEngineSampleRate(); }
    // Relaxed order is enough for a value that is only shown and guards no other data.
    float voiceMeter() const override { return processor.voiceMeter.load (std::memory_order_relaxed); }
    int routeMode() const override { return processor.routeMode.load (std::memory_order_relaxed); }
    void setMusicCompareHeld (bool held) override { processor.musicCompareHeld.store (held); }

    juce::String musicEqProfileId() const override { return processor.getMusicEqProfileId(); }
    bool musicEqProfileEdited() const override { return processor.musicEqProfileEdited(); }
    bool applyMusicEqProfile (const juce::String& id) override { return processor.applyMusicEqProfile (id); }

    // This and the two song readings below load single atomics that the processor's sound stages
    // expose, so a page can poll them without taking a lock.
    float vocalSpaceCut() const override { return processor.getVocalSpace().cutPublished.load (std::memory_order_relaxed); }
    float songLoudness() const override { return processor.getSongLeveller().loudness.load (std::memory_order_relaxed); }
    float songGainDb() const override { return processor.getSongLeveller().gainDbPublished.load (std::memory_order_relaxed); }
    const vocaldsp::VocalReducer& vocalReducer() const override { return processor.getVocalReducer(); }

    // Buffer and write position are handed over together, because the position is needed to tell
    // where the circular buffer starts.
    TuneScope tuneScope() const override { return { processor.tuneScope, processor.tuneScopeWrite }; }
    VoiceMeasure voiceMeasure() override
    {
        return { processor.measureHistogram, processor.measureTotal, processor.voiceMeasureOn, processor.measureOwner };
    }

    uint16_t effectiveNoteMask() const override { return processor.getEffectiveNoteMask(); }
    void setCustomNoteMask (uint16_t mask) override { processor.setCustomNoteMask (mask); }
    // The pads' host calls the same processor member, so choosing a tune mode has the same effect
    // from either place.
    void applyTuneModeDefaults (int tuneMode) override { processor.applyTuneModeDefaults (tuneMode); }
    bool micMuted() const override { return processor.micMuted.load(); }

    void reloadVoiceProfiles() override { processor.reloadVoiceProfiles(); }
    const voiceprofiles::Store& singers() const override { return processor.getSingers(); }
    // The returned string is the processor's answer, passed on unchanged.
    juce::String storeSinger (const juce::String& id, const juce::String& name, const vocaldsp::voicerange::Voice& voice) override
    {
        return processor.storeSinger (id, name, voice);
    }
    juce::String activeSingerId() const override { return processor.getActiveSingerId(); }

private:
    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

// The caller owns the host and must release it before the processor.
std::unique_ptr<PagesHost> makePagesHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorPagesHost> (processor);
}
