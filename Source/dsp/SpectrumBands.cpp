/*
 * Turns a block of samples into levels in dB for logarithmically spaced bands. The constructor
 * fills the window and tilt tables, and setSampleRate places the band edges. transform then
 * overwrites work with magnitudes, which bandLevel reads until the next transform. A rate change
 * moves only the edges, so transform must run again on samples of the new rate.
 */
#include "dsp/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace spectrumbands
{
Analyser::Analyser (double rate)
    : fft (order), window ((size_t) size, 0.0f), work ((size_t) (2 * size), 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) size,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    // 200 is 12 kHz over 60 Hz, so the tilt needs no sample rate: about 0.24 dB for band 0 and
    // 22.7 dB for band 47.
    for (int i = 0; i < numBands; ++i)
        tilt[(size_t) i] = 3.0 * std::log2 (std::pow (200.0, (i + 0.5) / numBands));
    setSampleRate (rate);
}

Analyser::~Analyser() = default;

void Analyser::setSampleRate (double rate)
{
    sampleRate = (rate > 0.0 && std::isfinite (rate)) ? rate : 48000.0;
    for (int k = 0; k <= numBands; ++k)
    {
        // At 48000 Hz edges 0 and 1 fall at bins 2.56 and 2.86; both round to 3, and the loop
        // below moves edge 1 to 4.
        const double bin = size * 60.0 * std::pow (200.0, (double) k / numBands) / sampleRate;
        edges[(size_t) k] = (std::int32_t) std::clamp<long long> (std::llround (bin), 1, size / 2);
    }
    // Every band holds at least one bin; past bin 1024 the work buffer reads zeros.
    for (int k = 1; k <= numBands; ++k)
        edges[(size_t) k] = std::max (edges[(size_t) k], edges[(size_t) k - 1] + 1);
}

void Analyser::transform (const float* samples) noexcept
{
    std::fill (work.begin(), work.end(), 0.0f);
    juce::FloatVectorOperations::multiply (work.data(), samples, window.data(), size);
    fft.performRealOnlyForwardTransform (work.data(), true);
    // Bin k's complex value sits at 2k, 2k + 1: walking upwards never overwrites a pair
    // that is still to be read.
    for (int k = 0; k < numBins; ++k)
        work[(size_t) k] = std::hypot (work[(size_t) (2 * k)], work[(size_t) (2 * k + 1)]);
    std::fill (work.begin() + numBins, work.end(), 0.0f);
}

float Analyser::bandLevel (int band) const noexcept
{
    if (band < 0 || band >= numBands)
        return -120.0f;
    const int from = edges[(size_t) band], to = edges[(size_t) band + 1];
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += (double) work[(size_t) k] * (double) work[(size_t) k];
    const double mean = sum / (double) (to - from);
    // The 1e-12 keeps the logarithm finite: a silent band reads -120 dB plus its tilt.
    return (float) (10.0 * std::log10 (mean + 1.0e-12) + tilt[(size_t) band]);
}
}
