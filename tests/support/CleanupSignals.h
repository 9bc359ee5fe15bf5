#pragma once
// Signals for measuring the vocal clean-up, shared by its tests and its bench: white
// noise, a voice put in a made room, and the band below 150 Hz as the plosive stage
// measures it.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zorvatest
{
// Gaussian white noise of standard deviation `rms`.
inline std::vector<float> whiteNoise (size_t count, double rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, rms);
    std::vector<float> x (count);
    for (auto& v : x)
        v = (float) normal (random);
    return x;
}

// `dry` in a room: convolved with decaying noise whose power falls 60 dB in `rt60`
// seconds, after a direct path of 1. The length of `dry` is kept.
inline std::vector<float> inRoom (const std::vector<float>& dry, double rate, double rt60, unsigned seed = 3)
{
    const auto length = (size_t) (rt60 * 1.2 * rate);
    auto response = whiteNoise (length, 1.0, seed);
    const double perSample = std::log (1000.0) / (rt60 * rate);   // amplitude falls 60 dB in rt60
    for (size_t i = 0; i < length; ++i)
        response[i] *= (float) (0.05 * std::exp (-perSample * (double) i));
    response[0] = 1.0f;

    // Convolution by FFT blocks (overlap-add).
    int order = 16;
    while ((size_t) 1 << order < 2 * length)
        ++order;
    const int size = 1 << order;
    const int step = size - (int) length;
    juce::dsp::FFT fft (order);
    std::vector<float> h ((size_t) size * 2, 0.0f);
    std::copy (response.begin(), response.end(), h.begin());
    fft.performRealOnlyForwardTransform (h.data(), true);
    std::vector<float> out (dry.size() + length, 0.0f), work ((size_t) size * 2);
    for (size_t start = 0; start < dry.size(); start += (size_t) step)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        const auto n = std::min ((size_t) step, dry.size() - start);
        std::copy (dry.begin() + (std::ptrdiff_t) start, dry.begin() + (std::ptrdiff_t) (start + n), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        for (int k = 0; k <= size / 2; ++k)
        {
            const float re = work[2 * k] * h[2 * k] - work[2 * k + 1] * h[2 * k + 1];
            const float im = work[2 * k] * h[2 * k + 1] + work[2 * k + 1] * h[2 * k];
            work[2 * k] = re;
            work[2 * k + 1] = im;
        }
        fft.performRealOnlyInverseTransform (work.data());
        for (int i = 0; i < size && start + (size_t) i < out.size(); ++i)
            out[start + (size_t) i] += work[(size_t) i];
    }
    out.resize (dry.size());
    return out;
}

// The band below 150 Hz: a second-order low-pass run forwards and then backwards (zero
// phase), as the plosive stage takes it.
inline std::vector<float> lowBand150 (std::vector<float> x, double rate)
{
    const auto coefficients = juce::IIRCoefficients::makeLowPass (rate, 150.0, 0.7071);
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::IIRFilter filter;
        filter.setCoefficients (coefficients);
        filter.processSamples (x.data(), (int) x.size());
        std::reverse (x.begin(), x.end());
    }
    return x;
}
} // namespace zorvatest
