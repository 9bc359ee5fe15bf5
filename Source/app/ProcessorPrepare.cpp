// Preparing the real-time path for a device rate and block size, the accepted
// channel layouts, and the fixed feedback notches kept in the state.
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "routing/CoreAudioHelpers.h"
#include "routing/OverloadWatcher.h"

#include <cmath>


//==============================================================================
bool CalvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const bool outputOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    return outputOk && layouts.getMainInputChannelSet() == out;
}

void CalvaneAudioProcessor::releaseResources() {}

void CalvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate.store (sampleRate);
    currentBlockSize.store (samplesPerBlock);
    sfxEngine.prepare (sampleRate);

    const double rate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    engineSampleRate.store (rate);

    auto bandValue = [this] (int band, int field, float fallback)
    {
        return audiopath::ParameterHandles::read (eqBandValues[band][field], fallback);
    };
    auto loadBand = [&] (int bandIndex, vocaldsp::ParametricEq::Band band)
    {
        band.on = bandValue (bandIndex, 0, band.on ? 1.0f : 0.0f) > 0.5f;
        band.type = (std::int32_t) bandValue (bandIndex, 1, (float) band.type);
        band.freqHz = bandValue (bandIndex, 2, band.freqHz);
        band.gainDb = bandValue (bandIndex, 3, band.gainDb);
        band.q = bandValue (bandIndex, 4, band.q);
        return band;
    };

    // Voice chain, with the six voice EQ bands in force at once.
    vocaldsp::VoiceChain::EqBands voiceBands;
    for (int b = 0; b < vocaldsp::VoiceChain::numEqBands; ++b)
        voiceBands[(size_t) b] = loadBand (b, vocaldsp::ParametricEq::defaultBand (b));
    voiceChain.prepare (rate, voiceBands);

    // Balance meter.
    balanceMeter.blockLength = std::max (1, (int) std::lround (0.1 * rate));
    balanceMeter.decay = std::exp (-0.1 / 8.0);
    for (int c = 0; c < 2; ++c)
    {
        balanceMeter.voiceFilters[c].design (rate);
        balanceMeter.musicFilters[c].design (rate);
    }
    balanceMeter.clear();

    // Limiters at -1 dBFS, and the latency they and the voice chain add.
    for (auto* limiter : { &streamLimiter, &outputLimiter })
    {
        limiter->prepare (rate);
        limiter->ceiling = 0.8912509f;
    }
    setLatencySamples (streamLimiter.lookahead + voiceChain.voiceShifter.grainLength);

    // Music reader: silent, the ring counts as empty, 50 ms of source as the target.
    musicReader.playing = false;
    musicReader.targetFill = 0.05 * std::max (musicSourceRate.load(), 8000.0);
    musicReader.sampleCounter = 0;
    musicReader.lastStop = -1;
    musicReader.lastRaise = 0;
    musicReader.readPos = (double) musicWriteIndex.load (std::memory_order_acquire);
    musicReader.fade = 0.0f;
    musicReader.resync = false;

    musicTransposer.prepare (rate);

    for (int b = 0; b < 8; ++b)
        musicEq.eq.bands[b] = loadBand (6 + b, musicEq.eq.bands[b]);
    musicEq.prepare (rate);

    vocalSpace.prepare (rate);
    songLeveller.prepare (rate);
    vocalReducer.prepare (rate);
    speakerEnhancer.prepare (rate);

    // The line that delays the stream's music: at least half a second plus a chunk.
    const int capacity = juce::nextPowerOfTwo ((int) (0.5 * rate) + audiopath::maxChunk);
    if (capacity != streamAlignment.capacity || streamAlignment.line.getNumChannels() != 2)
    {
        streamAlignment.line.setSize (2, capacity);
        streamAlignment.capacity = capacity;
    }
    streamAlignment.line.clear();
    streamAlignment.writeIndex = 0;

    // Device latencies and the overload watch, when the program's own device runs us.
    if (wrapperType == wrapperType_Standalone)
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
        {
            if (auto* device = holder->deviceManager.getCurrentAudioDevice())
            {
                const int in = device->getInputLatencyInSamples();
                const int out = device->getOutputLatencyInSamples();
                const int blockSize = device->getCurrentBufferSizeSamples();
                // The reported latencies leave out the two buffers in flight.
                deviceRoundTripSamples.store (std::max (0, in + out + 2 * blockSize));
                inputDeviceLatencyMs.store (std::max (in - blockSize, 0) * 1000.0 / rate);
                deviceBufferMs.store (blockSize * 1000.0 / rate);
                outputDeviceLatencyMs.store (out * 1000.0 / rate);

                // The watcher reads the xrun count of whatever device the manager runs;
                // the manager outlives the processor (the holder deletes it first).
                auto* manager = &holder->deviceManager;
                overloadWatcher->setDeviceSource ([manager]
                {
                    coreaudio::OverloadWatcher::DeviceInUse inUse;
                    if (auto* current = manager->getCurrentAudioDevice())
                    {
                        const auto now = manager->getAudioDeviceSetup();
                        inUse.names = { now.inputDeviceName, now.outputDeviceName };
                        inUse.xruns = current->getXRunCount();
                    }
                    return inUse;
                });

                // A private combined device is watched when there is one, otherwise the
                // input and the output themselves.
                overloadWatcher->watch ({ coreaudio::juceAggregateDeviceName() });
                if (! healthMeter.overloadsWatched.load())
                {
                    const auto setup = holder->deviceManager.getAudioDeviceSetup();
                    overloadWatcher->watch ({ setup.inputDeviceName, setup.outputDeviceName });
                }
            }
        }
    }

    // Peak history of the stream: one value per 10 ms.
    streamPeakHistory.period = std::max (32, (int) (0.01 * rate));
    streamPeakHistory.runningMax = 0.0f;
    streamPeakHistory.count = 0;

    takePlayer.prepare (rate, samplesPerBlock);

    // A take never mixes two rates.
    if (sessionRecorder.isRecording() && std::abs (sessionRecorder.getSampleRate() - rate) > 0.5)
        sessionRecorder.stop();

    feedbackSuppressor.prepare (rate);
    const auto notches = getFixedFeedbackNotches();
    {
        const juce::SpinLock::ScopedLockType lock (feedbackSuppressor.pendingLock);
        feedbackSuppressor.pendingFixed = notches;
        feedbackSuppressor.pendingFixedReady = true;
    }
    prepared = true;
}

std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed>
    CalvaneAudioProcessor::getFixedFeedbackNotches() const
{
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed> notches {};
    const auto stored = parameters.state.getChildWithName ("FeedbackNotches");

    int slot = 0;
    for (int i = 0; i < stored.getNumChildren() && slot < (int) notches.size(); ++i)
    {
        const auto child = stored.getChild (i);
        if (! child.hasType ("Notch"))
            continue;

        auto& notch = notches[(size_t) slot++];
        notch.hz = (float) child.getProperty ("hz", 0.0);
        notch.depthDb = juce::jlimit (-18.0f, 0.0f, (float) child.getProperty ("depthDb", 0.0));
        notch.widthOct = (float) child.getProperty ("widthOct", 0.1);
        notch.fixed = true;
        notch.active = notch.depthDb < 0.0f && notch.hz >= 120.0f && notch.hz <= 20000.0f;
    }
    return notches;
}
