// The entry of backing music into the processor: the music ring that the audio
// thread reads, the decimated copy for key detection, and the music meters.
#include "app/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void CalvaneAudioProcessor::writeMusicSamples (const float* left, const float* right, int numFrames, double sampleRate) noexcept
{
    if (numFrames < 1 || left == nullptr)
        return;
    if (right == nullptr)
        right = left;

    // One producer at a time: the capture callback and the karaoke window may both
    // believe they are the source for a moment; the one that comes second drops its block.
    if (musicProducerBusy.exchange (true, std::memory_order_acquire))
        return;

    const bool knownRate = sampleRate > 8000.0;
    if (knownRate)
        musicSourceRate.store (sampleRate, relaxed);
    packetFrames.store (numFrames, relaxed);

    const bool muted = musicMuted.load (relaxed);
    const float volume = audiopath::ParameterHandles::read (rt.musicVolume, 80.0f) / 100.0f;

    // The ring is written in full even while muted; the index goes out after the frames.
    float peakL = 0.0f, peakR = 0.0f;
    {
        float* ringL = musicRingLeft.get();
        float* ringR = musicRingRight.get();
        int index = musicWriteIndex.load (relaxed);
        for (int k = 0; k < numFrames; ++k)
        {
            ringL[index] = left[k];
            ringR[index] = right[k];
            index = (index + 1) & (musicRingSize - 1);
            peakL = std::max (peakL, std::abs (left[k]));
            peakR = std::max (peakR, std::abs (right[k]));
        }
        musicWriteIndex.store (index, std::memory_order_release);
    }
    peakL = muted ? 0.0f : peakL * volume;
    peakR = muted ? 0.0f : peakR * volume;

    // Decimated, low-passed mono music for key detection and the tempo tracker.
    if (! muted && knownRate)
    {
        auto& d = musicDecimator;
        if (sampleRate != d.sourceRate)
        {
            d.sourceRate = sampleRate;
            d.factor = std::max (1, (int) std::lround (sampleRate / 12000.0));
            d.counter = 0;
            const auto coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, 2600.0);
            d.lowPass1.setCoefficients (coefficients);
            d.lowPass2.setCoefficients (coefficients);
            d.lowPass1.reset();
            d.lowPass2.reset();
            decimatedMusicRate.store (sampleRate / d.factor, relaxed);
        }

        auto& fifo = decimatedMusic.fifo;
        const int room = std::min (numFrames / d.factor + 1, fifo.getFreeSpace());
        int start1, size1, start2, size2;
        fifo.prepareToWrite (room, start1, size1, start2, size2);
        const int granted = size1 + size2;

        int written = 0;
        for (int k = 0; k < numFrames && written < granted; ++k)
        {
            const float mono = (left[k] + right[k]) * 0.5f;
            const float y = d.lowPass2.processSingleSampleRaw (d.lowPass1.processSingleSampleRaw (mono));
            if (++d.counter >= d.factor)
            {
                d.counter = 0;
                const int slot = written < size1 ? start1 + written : start2 + (written - size1);
                decimatedMusic.entries[(size_t) slot] = y;
                ++written;
            }
        }
        fifo.finishedWrite (written);
    }

    // Meters and the presence flag.
    musicMeterLeft.store (0.7f * musicMeterLeft.load (relaxed) + 0.3f * juce::jlimit (0.0f, 1.0f, 1.8f * peakL), relaxed);
    musicMeterRight.store (0.7f * musicMeterRight.load (relaxed) + 0.3f * juce::jlimit (0.0f, 1.0f, 1.8f * peakR), relaxed);
    musicPresent.store (! muted && std::max (peakL, peakR) > 0.002f, relaxed);

    // Fourteen slices of the block for the activity display; the higher bands weigh
    // the change between samples more.
    const int bandLength = std::max (1, numFrames / numMusicBands);
    for (int b = 0; b < numMusicBands; ++b)
    {
        const int from = bandLength * b;
        const int to = std::min (from + bandLength, numFrames);
        float target = 0.0f;
        if (! muted && from < numFrames && to > from)
        {
            float sum = 0.0f;
            if (b < 5)
            {
                for (int k = from; k < to; ++k)
                    sum += (std::abs (left[k]) + std::abs (right[k])) * 0.5f * volume;
            }
            else
            {
                const float changeWeight = volume * (0.1f * (float) b + 0.4f);
                sum += (std::abs (left[from]) + std::abs (right[from])) * 0.5f * volume;
                for (int k = from + 1; k < to; ++k)
                    sum += (std::abs (left[k]) + std::abs (right[k])) * 0.25f * volume
                         + std::abs (left[k] - left[k - 1]) * changeWeight;
            }
            target = juce::jlimit (0.0f, 1.0f, 3.0f * sum / (float) (to - from)) * 0.38f;
        }
        auto& level = musicBandLevels[(size_t) b];
        level.store (0.62f * level.load (relaxed) + target, relaxed);
    }

    musicProducerBusy.store (false, std::memory_order_release);
}
