#pragma once
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "takes/render/PitchAnalysis.h"
#include "takes/render/VocalCleanup.h"

// The stages of vocalcleanup::process, each on a mono float buffer in place. Declared
// here so that tests and benches can run one stage alone.
namespace vocalcleanup
{
// The level in dB of a mean square, −200 for (near) silence: the stages' one rule for
// block, frame and span levels.
inline double meanSquareDb (double meanSquare)
{
    return meanSquare > 1.0e-20 ? 10.0 * std::log10 (meanSquare) : -200.0;
}

// A short-time Fourier transform for one sample rate: square-root periodic Hann frames of
// about 43 ms (a power of two, 256 … 16384 samples) at a hop of a quarter frame. Each
// spectral pass makes its own; nothing is shared between calls or threads.
class Stft
{
public:
    explicit Stft (double sampleRate);

    // Analyses `input` frame by frame (the first frame starts three hops before the
    // signal), hands each spectrum (bins 0 … fftSize/2, interleaved real and imaginary)
    // to `perFrame`, which may change it, and when `output` is not null writes the
    // resynthesised signal there after the last frame (so `output` may be `input`). An
    // unchanged spectrum gives the input back. `shouldStop` (may be empty) is asked every
    // 256 frames; on true nothing is written.
    void run (const float* input, float* output, int numSamples, const std::function<void (int, float*)>& perFrame,
              const std::function<bool()>& shouldStop);

    int fftOrder = 8;
    int fftSize = 256;
    int hopSize = 64;
    double sampleRate = 0.0;
    std::vector<float> window;
    std::vector<float> workBuffer;
    std::unique_ptr<juce::dsp::FFT> fft;
};

// Spectral noise reduction (a decision-directed Wiener gain over a noise spectrum taken
// from the quietest tenth of the frames), `strength` 0 … 1, at most 24 dB. Writes the
// noise level it found to stats->noiseDb (−200 when it found none; then nothing changes).
void denoise (float* samples, int numSamples, double sampleRate, float strength, Stats* stats);

// Suppression of late reverberation of time `rt60` seconds, `strength` 0 … 1, at most 24 dB.
void dereverb (float* samples, int numSamples, double sampleRate, float strength, float rt60);

// The noise floor in dBFS: the tenth percentile of the levels of 20 ms blocks; −200 when
// no block has a level.
float measureNoise (const float* samples, int numSamples, double sampleRate);

// The reverberation time in seconds from the decays after loud blocks between 500 Hz and
// 4 kHz: the median of at least three decays, else −1.
float estimateRt60 (const float* samples, int numSamples, double sampleRate);

// Repairs short impulsive clicks by autoregressive interpolation; returns how many.
int declick (float* samples, int numSamples, double sampleRate);

// Lowers the band below 150 Hz by 12 dB under each plosive burst; returns how many.
int deplosive (float* samples, int numSamples, double sampleRate);

// Lowers breaths in the unvoiced stretches of `analysis` by `breathDb` (−20 … 0);
// `noiseDb` is the noise stage's floor (−200 when none). Returns how many.
int lowerBreaths (float* samples, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                  float breathDb, float noiseDb);
} // namespace vocalcleanup
