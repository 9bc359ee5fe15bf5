// The device block callback: cuts each block into chunks for the real-time path
// and measures how long the work took against the time the block represents.
#include "app/PluginProcessor.h"
#include "app/CameraAudioLink.h"

#include <algorithm>

// Blends 10 percent of a new estimate into the previous figure, so a single slow block moves the
// result only a little. The estimate is 1.5 times the load plus 6, held between 4 and 99: a figure
// of 10 and a load of 20 give an estimate of 36 and a result of 12.6. A load of 62 or more already
// reaches the upper limit.
float CalvaneAudioProcessor::nextCpuLoadFigure (float figure, float loadPct) noexcept
{
    const float estimate = juce::jlimit (4.0f, 99.0f, 1.5f * loadPct + 6.0f);
    return 0.9f * figure + 0.1f * estimate;
}

void CalvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Taken before any other work, so that clearing channels counts towards the measured load too.
    const double startSeconds = AudioHealthMeter::clockSeconds();
    const juce::ScopedNoDenormals noDenormals;

    blockCounter.fetch_add (1, std::memory_order_relaxed);

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = std::min (getTotalNumOutputChannels(), numChannels);
    // Output channels without a matching input can arrive holding leftover samples, which would be
    // heard if they stayed.
    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear (ch, 0, n);

    // Leaves before the measurement: with n at 0 the block would last zero seconds and the load
    // below would divide by zero.
    if (numInputs == 0 || n == 0 || numChannels == 0)
        return;

    if (n <= audiopath::maxChunk)
    {
        processChunk (buffer);
    }
    else
    {
        // Views into the block's own memory, 4096 samples at most each.
        constexpr int maxViewChannels = 32;
        float* channels[maxViewChannels];
        const int used = std::min (numChannels, maxViewChannels);
        // With a limit of 4096, a block of 10000 samples runs as 4096, 4096 and 1808. The views
        // refer to the host's samples, so results land in place and nothing is copied back.
        for (int offset = 0; offset < n; offset += audiopath::maxChunk)
        {
            const int length = std::min (audiopath::maxChunk, n - offset);
            for (int ch = 0; ch < used; ++ch)
                channels[ch] = buffer.getWritePointer (ch) + offset;
            juce::AudioBuffer<float> view (channels, used, length);
            processChunk (view);
        }
    }

    const double endSeconds = AudioHealthMeter::clockSeconds();
    // 480 samples at 48000 Hz last 10 ms, so 2 ms of work is a load of 20 percent.
    const double blockSeconds = n / engineSampleRate.load (std::memory_order_relaxed);
    const auto load = (float) ((endSeconds - startSeconds) / blockSeconds * 100.0);

    cpuLoadPct.store (nextCpuLoadFigure (cpuLoadPct.load (std::memory_order_relaxed), load), std::memory_order_relaxed);
    // The meter gets the unsmoothed load, so short peaks are not averaged away before it sees
    // them.
    healthMeter.record (endSeconds, load, blockSeconds);
}

void CalvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numInputs = std::min (getTotalNumInputChannels(), numChannels);
    const int numOutputs = std::min (getTotalNumOutputChannels(), numChannels);
    if (numInputs < 1 || numOutputs < 1 || buffer.getNumSamples() < 1)
        return;

    // Nothing is sized before the first preparation: stay silent until then.
    if (! prepared)
    {
        // The buffer still holds the input here, so returning without clearing would pass it
        // straight to the outputs.
        for (int ch = 0; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
        return;
    }

    // The camera's sync check looks for claps in the unprocessed input first.
    cameraAudioLink->scanInput (buffer.getReadPointer (0), numInputs >= 2 ? buffer.getReadPointer (1) : nullptr,
                                std::min (buffer.getNumSamples(), audiopath::maxChunk),
                                engineSampleRate.load (std::memory_order_relaxed));

    audiopath::Chunk chunk;
    chunk.n = std::min (buffer.getNumSamples(), audiopath::maxChunk);
    chunk.rate = engineSampleRate.load (std::memory_order_relaxed);
    chunk.numInputs = numInputs >= 2 ? 2 : 1;
    chunk.out0 = buffer.getWritePointer (0);
    chunk.out1 = numOutputs >= 2 ? buffer.getWritePointer (1) : nullptr;

    // The parameters of the chunk, each read once.
    using audiopath::ParameterHandles;
    // Reading happens per chunk, so a long block can pick up a parameter change partway through.
    chunk.bypass = ParameterHandles::read (rt.bypass, 0.0f) > 0.5f;
    chunk.micGain = ParameterHandles::read (rt.micVolume, 100.0f) / 100.0f;
    const float gainDb = ParameterHandles::read (rt.gain, 0.0f);
    // At -100 dB and below the gain is exactly zero; above that it follows the usual curve, so -20
    // dB gives 0.1.
    chunk.gain = gainDb > -100.0f ? juce::Decibels::decibelsToGain (gainDb, -1000.0f) : 0.0f;
    chunk.monitorLevel = ParameterHandles::read (rt.monitorLevel, 80.0f) / 100.0f;
    chunk.speakerMode = ParameterHandles::read (rt.speakerMode, 0.0f) > 0.5f;
    voiceParams = makeVoiceParams();

    processVoice (buffer, chunk);
    processMusic (chunk);
    processOutputs (chunk);
}
