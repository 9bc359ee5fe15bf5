#pragma once
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <cstdint>
#include <vector>

namespace vocaldsp
{
// Estimates the beat period, the latest beat and a confidence of a mono music
// signal fed in pieces: an onset envelope of log-compressed spectral flux over the
// last 8 seconds, autocorrelated every half second under a tempo prior around
// 115 BPM, with the beat phase from a decaying comb. One thread calls everything.
class BeatTracker
{
public:
    struct EnvPoint
    {
        double time = 0.0;    // seconds on the tracker's clock
        float value = 0.0f;   // spectral flux of the frame
    };

    BeatTracker();
    void prepare (double) {}

    // Feeds mono samples at their rate; a count of 0 or less or a rate of 1000 Hz or
    // less is ignored. Estimates come every half second of fed audio.
    void addSamples (const float* samples, int count, double sampleRate);

    // Back to the state after construction.
    void reset();

    // The rate of the fed audio, 0 before any.
    double sampleRate() const noexcept { return rate; }

    // Outputs, read after each feed.
    double positionSeconds = 0.0;
    bool valid = false;
    double periodSeconds = 0.5;
    double lastBeatSeconds = 0.0;
    float confidence = 0.0f;

private:
    static constexpr int fftSize = 512;
    static constexpr int hop = 128;

    void analyseFrame();
    void estimate();

    juce::dsp::FFT fft { 9 };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::array<float, 2 * fftSize> frame {};
    std::array<float, fftSize> ring {};
    std::array<float, fftSize / 2> previous {};
    int writeIndex = 0;
    std::int64_t sampleCount = 0;
    std::vector<EnvPoint> envelope;
    int hopCount = 0;
    double secondsSinceEstimate = 0.0;
    double rate = 0.0;
};
}
