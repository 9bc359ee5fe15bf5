#pragma once
// The 48-band spectrum analyser that the camera's spectrum visual and the music video
// share: a 2048-point FFT with a Hann window, and 48 bands spaced evenly on a
// logarithmic scale from 60 Hz to 12 kHz (about 6.3 bands an octave). Each user feeds
// it 2048 samples at a time and reads the band levels in dB; what it makes of them
// (smoothing, scaling) is its own.
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <cstdint>
#include <vector>

namespace spectrumbands
{
class Analyser
{
public:
    static constexpr int order = 11;
    static constexpr int size = 1 << order;          // 2048 samples per window
    static constexpr int numBins = size / 2 + 1;     // bins 0 .. 1024
    static constexpr int numBands = 48;

    // A rate of 0 or less (or not a number) counts as 48000 Hz.
    explicit Analyser (double rate);
    ~Analyser();

    // Computes the band edges for another rate (same rule as the constructor).
    void setSampleRate (double rate);

    // Windows `size` samples into `work` (the rest of it zero), runs the forward
    // transform and leaves the magnitudes of bins 0 .. 1024 in work[0 .. 1024], the
    // rest of `work` zero.
    void transform (const float* samples) noexcept;

    // The level of one band, from the magnitudes `transform` left: the mean of the
    // squared magnitudes of its bins in dB, plus 3 dB per octave of the band's centre
    // above 60 Hz. Nothing outside 0 .. 47 is a band (the result is then -120).
    float bandLevel (int band) const noexcept;

    juce::dsp::FFT fft;
    std::vector<float> window;                      // Hann, not normalised
    std::vector<float> work;                        // 2 x size, the transform's buffer
    std::array<std::int32_t, numBands + 1> edges {};  // band i: bins edges[i] .. edges[i + 1] - 1
    double sampleRate = 48000.0;

private:
    std::array<double, numBands> tilt {};   // dB added to each band
};
}
