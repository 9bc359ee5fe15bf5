#pragma once
#include "dsp/KWeighting.h"
#include <cstddef>
#include <vector>

// Loudness after ITU-R BS.1770 / EBU R128 for one or two channels of weight 1.0:
// K-weighting, 100 ms block powers, 400 ms gating windows with the absolute (-70 LUFS)
// and relative (-10 LU) gates, and a true peak by 4x oversampling. Offline use only.
namespace loudness
{
// The two K-weighting stages (high shelf, then RLB high-pass) of one channel, as
// biquads in transposed direct form II; the live path's own filter.
using KWeighting = audiopath::KWeighting;
KWeighting kWeighting (double sampleRate);

// 0.1 s at the rate, rounded, at least 1 (4800 at 48 kHz).
int blockLengthFor (double sampleRate);

// A block power (mean square of the K-weighted samples, channels summed) as LUFS.
using audiopath::lufsOf;

class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRate);

    // right may be null: then the stream is mono and only the left channel counts.
    void process (const float* left, const float* right, int count);
    // Pushes one raw sample of a channel through the true-peak interpolator.
    void truePeak (int channel, float sample);

    double getSampleRate() const noexcept { return rate; }
    int getBlockLength() const noexcept { return blockLength; }
    float getTruePeak() const noexcept { return peak; }

    std::vector<double> blocks;   // one power per complete 100 ms block

    // The interpolation taps of the phases 0.25, 0.5 and 0.75.
    static const float (&peakTaps())[3][16];

private:
    double rate;
    KWeighting filters[2];
    int blockLength, gathered = 0;
    double sum = 0.0;
    float history[2][16] {};
    float peak = 0.0f;
};

// The gated loudness of blocks [first, end) (end clamped to the list), or exactly
// -200 when there is none (fewer than four blocks, or nothing passes the gates).
double integratedLufs (const std::vector<double>& blocks, size_t first, size_t end);
}
