// The application's side of the routing area: Auto Mic Setup, the howl test and the audio
// prompts, and the routing screen with the audio status texts, each answered by the
// processor's own members.
#include "app/hosts/RoutingHosts.h"
#include "app/PluginProcessor.h"
#include "app/HostParameters.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "routing/DriftRing.h"
#include "routing/MicCalibrator.h"
#include "routing/MacAppLevelMeters.h"
#include "routing/MixOutSink.h"

namespace
{
// The processor as Auto Mic Setup, the howl test and the audio prompts see it.
class ProcessorMicSetupHost final : public MicSetupHost
{
public:
    // Here the constructor argument is called processor and the member p. The view is built from
    // the argument and covers only the parameters picked for microphone setup.
    explicit ProcessorMicSetupHost (CalvaneAudioProcessor& processor)
        : p (processor), view (hostparameters::viewOf (hostparameters::Area::micSetup, processor.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }
    // The calibration lives inside the processor's parameter state tree. The community presets'
    // host reads it from the same tree with the same helper, so a record stored below is what the
    // presets find next.
    juce::ValueTree storedCalibration() const override { return MicCalibrator::calibrationIn (p.parameters.state); }
    void storeCalibration (const juce::ValueTree& record) override { MicCalibrator::replaceCalibrationIn (p.parameters.state, record); }
    double sampleRate() const override { return p.getSampleRate(); }

    // The previous value that exchange returns is not used, so this acts as a plain store.
    void setRawInputCapture (bool on) override { p.rawInputCapture.exchange (on); }

    // Moves up to maxSamples waiting samples into destination, oldest first, and returns how many
    // were copied, which is 0 when none are ready. It never waits for more, so destination needs
    // room for maxSamples but may be only partly filled.
    int readRawInput (float* destination, int maxSamples) override
    {
        auto& ring = p.getRawInputRing();
        int start1, size1, start2, size2;
        // The ready samples can wrap past the end of the ring, so the FIFO describes them as two
        // blocks. With 8 slots and 5 samples starting at slot 6, the first block is slots 6 and 7
        // and the second is slots 0 to 2; the second lands at destination[2].
        ring.fifo.prepareToRead (juce::jmin (maxSamples, ring.fifo.getNumReady()), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            destination[i] = ring.entries[(size_t) (start1 + i)];
        for (int i = 0; i < size2; ++i)
            destination[size1 + i] = ring.entries[(size_t) (start2 + i)];
        // Slots are given back only after both copies, because from here on the writer may fill
        // them again.
        ring.fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    // Empties the ring through a callback that ignores each sample, so the next readRawInput()
    // does not start with old input.
    void discardRawInput() override { p.getRawInputRing().drain ([] (float) {}); }

    bool musicMuted() const override { return p.musicMuted.load(); }
    void setMusicMuted (bool muted) override { p.musicMuted.store (muted); }
    bool howlTestActive() const override { return p.ringOutActive.load(); }
    void setHowlTest (bool active, float gainDb) override
    {
        // The gain is stored before the switch, so a thread that sees the test turned on also sees
        // its gain and not the one left from an earlier test.
        p.ringOutGainDb.store (gainDb);
        p.ringOutActive.store (active);
    }
    vocaldsp::FeedbackSuppressor& suppressor() override { return p.getFeedbackSuppressor(); }
    Notches getFixedNotches() const override { return p.getFixedFeedbackNotches(); }
    void setFixedNotches (const Notches& notches) override { p.setFixedFeedbackNotches (notches); }
    float gateLevel() const override { return p.voiceGateLevel.load(); }
    float compReductionDb() const override { return p.voiceCompReductionDb.load(); }
    float balanceDb() const override { return p.getBalanceMeter().voiceOverMusicLu.load(); }
    bool balanceValid() const override { return p.getBalanceMeter().balanceValid.load(); }
    // Only raises a request flag; the meter's running values are not touched from this thread.
    void restartBalance() override { p.getBalanceMeter().resetRequest.store (true); }

private:
    CalvaneAudioProcessor& p;
    const ParameterView view;
};

// The routing screen's view of the processor.
class ProcessorRoutingHost final : public RoutingPanelHost
{
public:
    explicit ProcessorRoutingHost (CalvaneAudioProcessor& p)
        : processor (p), view (hostparameters::viewOf (hostparameters::Area::routingPanel, p.parameters))
    {
    }

    const ParameterView& parameters() const override { return view; }

    Strings copyStrings() const override
    {
        // The three names are read under the routing lock so that they belong together and no
        // string is read while another thread holding the lock replaces it. The result is built
        // before the lock is released.
        const juce::ScopedLock sl (processor.routingLock);
        return { processor.getMusicApp(), processor.getDawMusicCable(), processor.getMixOutDeviceName() };
    }

    // Without a sink the caller gets a default MixOut, with none of its fields filled in here. The
    // fill level comes from the processor's ring, the other values from the sink.
    MixOut mixOut() const override
    {
        MixOut m;
        if (auto* sink = processor.getMixOutSink())
        {
            m.exists = true;
            m.running = sink->isRunning();
            m.sampleRate = sink->getSampleRate();
            m.fillFrames = processor.getMixOutRing().fillFrames.load();
        }
        return m;
    }

    bool hasCapture() const override { return processor.getLoopbackCapture() != nullptr; }
    // -1 stands for no capture at all.
    int selectedDevice() const override
    {
        auto* capture = processor.getLoopbackCapture();
        return capture != nullptr ? capture->selectedDevice.load() : -1;
    }

    State state() const override
    {
        // The values are matched to State by position alone, so their order has to follow the
        // declaration. Swapping two of the switches would still compile. Meters below is filled
        // the same way.
        return { processor.musicCaptureStatus.load(), processor.selfCaptureGuard.load(), processor.karaokeWindow.load(),
                 processor.tapDirectMonitor.load(), processor.tapMutesOriginal.load(), processor.inputChannelMode.load() };
    }

    Meters meters() const override
    {
        return { processor.voiceMeter.load(), processor.musicMeterLeft.load(), processor.musicMeterRight.load(),
                 processor.outputMeterLeft.load(), processor.outputMeterRight.load(), processor.streamMeter.load(),
                 processor.musicCaptureLatencyMs.load(), processor.bufferMs.load(), processor.getLatencySamples() };
    }

    // Converts the processor's app records to the screen's own type, keeping key, display name and
    // whether the app is producing output, in the processor's order. The key is what
    // musicAppLevel() takes.
    std::vector<App> refreshMusicApps() override
    {
        std::vector<App> apps;
        for (auto& a : processor.refreshMusicApps (true))
            apps.push_back ({ a.key, a.displayName, a.runningOutput });
        return apps;
    }
    float musicAppLevel (const juce::String& key) const override { return processor.getMusicAppLevel (key); }
    void releaseAppMeters() override { processor.releaseAppLevelMeters(); }

    juce::StringArray playbackDeviceNames() const override { return processor.getSystemPlaybackDeviceNames(); }
    juce::String detectedSystemAudioName() const override { return processor.getDetectedSystemAudioName(); }
    juce::String musicCaptureDiagnostics() const override { return processor.getMusicCaptureDiagnostics(); }
    bool micHearsOwnOutput (const juce::String& mic) const override { return processor.micHearsOwnOutput (mic); }
    bool musicSourceCapturesOwnOutput (const juce::String& d) const override { return processor.musicSourceCapturesOwnOutput (d); }
    juce::StringArray livestreamDevices() const override { return MixOutSink::getAvailableDevices(); }

private:
    CalvaneAudioProcessor& processor;
    const ParameterView view;
};
}

// Each of the two factories makes an independent host over the same processor; the caller owns it
// and must release it first.
std::unique_ptr<MicSetupHost> makeMicSetupHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorMicSetupHost> (processor);
}

std::unique_ptr<RoutingPanelHost> makeRoutingPanelHost (CalvaneAudioProcessor& processor)
{
    return std::make_unique<ProcessorRoutingHost> (processor);
}
