/*
 * Filters incoming audio into 100 ms block powers and scans the raw samples for a true peak; a
 * separate pass gates and averages the stored powers. process() keeps the filter states, the
 * partial block and the sample history between calls, so a stream may be cut into chunks of any
 * size. Only full blocks reach the list that integratedLufs() reads.
 */
#include "takes/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace loudness
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double absoluteGate = 1.1724653045822981e-7;   // -70 LUFS as a block power
}

KWeighting kWeighting (double sampleRate)
{
    KWeighting k;
    k.design (sampleRate);
    return k;
}

int blockLengthFor (double sampleRate)
{
    return std::max (1, (int) std::round (0.1 * sampleRate));
}

const float (&LoudnessMeter::peakTaps())[3][16]
{
    // Hann-windowed sinc, 16 taps per phase.
    static const auto taps = []
    {
        struct Table { float c[3][16]; } t {};
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 16; ++k)
            {
                // d is never a whole number (-0.25 at p = 0, k = 7), so the sinc never divides by
                // zero, and its size is at most 7.75, inside the window's zeros at 8.
                const double d = k - 7 - 0.25 * (p + 1);
                const double sinc = std::sin (pi * d) / (pi * d);
                t.c[p][k] = (float) (sinc * (0.5 + 0.5 * std::cos (pi * d / 8.0)));
            }
        return t;
    }();
    return taps.c;
}

LoudnessMeter::LoudnessMeter (double sampleRate)
    : rate (sampleRate), filters { kWeighting (sampleRate), kWeighting (sampleRate) }, blockLength (blockLengthFor (sampleRate))
{
}

void LoudnessMeter::process (const float* left, const float* right, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const double l = filters[0].run (left[i]);
        sum += l * l;
        if (right != nullptr)
        {
            const double r = filters[1].run (right[i]);
            sum += r * r;
        }
        if (++gathered >= blockLength)
        {
            blocks.push_back (sum / blockLength);
            sum = 0.0;
            gathered = 0;
        }
        truePeak (0, left[i]);
        if (right != nullptr)
            truePeak (1, right[i]);
    }
}

void LoudnessMeter::truePeak (int channel, float sample)
{
    auto& h = history[channel];
    std::move (h + 1, h + 16, h);
    h[15] = sample;
    const auto& taps = peakTaps();
    // The taps interpolate between h[7] and h[8], so a sample is judged only after eight newer
    // ones have been pushed.
    float best = std::max (peak, std::abs (h[7]));
    for (const auto& phase : taps)
    {
        float v = 0.0f;
        for (int k = 0; k < 16; ++k)
            v += phase[k] * h[k];
        best = std::max (best, std::abs (v));
    }
    peak = best;
}

double integratedLufs (const std::vector<double>& blocks, size_t first, size_t end)
{
    const size_t n = std::min (end, blocks.size());
    // first > n is tested first because the unsigned n - first would wrap around.
    if (first > n || n - first < 4)
        return -200.0;

    std::vector<double> windows;
    windows.reserve (n - first - 3);
    for (size_t j = first + 4; j <= n; ++j)
    {
        const double power = 0.25 * (blocks[j - 4] + blocks[j - 3] + blocks[j - 2] + blocks[j - 1]);
        if (power > absoluteGate)
            windows.push_back (power);
    }
    if (windows.empty())
        return -200.0;

    double total = 0.0;
    for (auto w : windows)
        total += w;
    const double threshold = 0.1 * total / (double) windows.size();

    double gated = 0.0;
    size_t kept = 0;
    for (auto w : windows)
        if (w > threshold)
        {
            gated += w;
            ++kept;
        }
    // An infinite block power makes the threshold infinite too; then no window passes and kept is
    // 0.
    if (kept == 0 || ! (gated > 0.0))
        return -200.0;
    return lufsOf (gated / (double) kept);
}
}
