// The processor as Auto Mic Setup, the howl test and the audio prompts see it.
#include "app/PluginProcessor.h"
#include "routing/MicSetupHost.h"

namespace
{
// Gives the setup code a narrow view of the processor by passing each call on to its members. It
// keeps nothing but a reference, so the processor must outlive it. Mute switches, the howl test's
// controls and the suppressor are handed out as live references, while meter readings are returned
// as values.
class ProcessorMicSetupHost final : public MicSetupHost
{
public:
    explicit ProcessorMicSetupHost (CalvaneAudioProcessor& processor) : p (processor) {}

    juce::AudioProcessorValueTreeState& parameters() override { return p.parameters; }
    double sampleRate() const override { return p.getSampleRate(); }

    void setRawInputCapture (bool on) override { p.rawInputCapture.exchange (on); }

    // Doesn't wait: it returns what is ready, up to maxSamples, and possibly 0. With 500 asked
    // for, 300 ready and the ring wrapping after 200, it copies 200 and then 100 and returns 300.
    int readRawInput (float* destination, int maxSamples) override
    {
        auto& ring = p.rawInputRing;
        int start1, size1, start2, size2;
        ring.fifo.prepareToRead (juce::jmin (maxSamples, ring.fifo.getNumReady()), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            destination[i] = ring.entries[(size_t) (start1 + i)];
        for (int i = 0; i < size2; ++i)
            destination[size1 + i] = ring.entries[(size_t) (start2 + i)];
        // Comes after both copies, because it frees these places for the writer.
        ring.fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    void discardRawInput() override { p.rawInputRing.drain ([] (float) {}); }

    std::atomic<bool>& musicMuted() override { return p.musicMuted; }
    std::atomic<bool>& micMuted() override { return p.micMuted; }
    std::atomic<bool>& howlTestActive() override { return p.ringOutActive; }
    std::atomic<float>& howlTestGainDb() override { return p.ringOutGainDb; }
    vocaldsp::FeedbackSuppressor& suppressor() override { return p.feedbackSuppressor; }
    Notches getFixedNotches() const override { return p.getFixedFeedbackNotches(); }
    void setFixedNotches (const Notches& notches) override { p.setFixedFeedbackNotches (notches); }
    float gateLevel() const override { return p.voiceGateLevel.load(); }
    float compReductionDb() const override { return p.voiceCompReductionDb.load(); }
    float balanceDb() const override { return p.balanceMeter.voiceOverMusicLu.load(); }
    bool balanceValid() const override { return p.balanceMeter.balanceValid.load(); }
    // Only leaves a request in the meter's flag; nothing is cleared in this call.
    void restartBalance() override { p.balanceMeter.resetRequest.store (true); }

private:
    CalvaneAudioProcessor& p;
};
}

// The caller owns the host and sees just the interface, as the class is local to this file.
std::unique_ptr<MicSetupHost> makeMicSetupHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorMicSetupHost> (processor);
}
