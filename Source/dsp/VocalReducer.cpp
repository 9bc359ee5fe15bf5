/*
 * Splits a stereo signal into mid and side, cuts the mid into three frequency parts and turns down
 * the middle one. While enabled, a detector compares side and mid energy window by window; its
 * verdict and the requested amount set a target that smoothedAmount follows sample by sample.
 * prepare must come before process, since the filter coefficients start at zero. Once switched
 * off, processing goes on until the amount has glided to 0, then the state is cleared.
 */
#include "dsp/VocalReducer.h"

#include <algorithm>
#include <cmath>

namespace vocaldsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lowCornerHz = 150.0;
constexpr double highCornerHz = 6000.0;
constexpr double smoothingSeconds = 0.1;
constexpr double windowSeconds = 0.1;
constexpr double silentMidPower = 1e-7;    // quieter windows give no verdict
constexpr double monoOnsetDb = -24.0;      // first verdict, and stereo -> mono needs...
constexpr double monoReturnDb = -30.0;     // ...a window this far below to count as mono again
constexpr float releaseFloor = 1e-4f;      // a released amount below this snaps to 0
} // namespace

void VocalReducer::SplitFilter::design (double cutoffHz, double rate)
{
    // The tangent makes the digital cutoff land exactly on cutoffHz: 6000 Hz at 48000 gives tan
    // (pi / 8), about 0.414.
    g = (float) std::tan (pi * cutoffHz / rate);
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = a1 * g;
    a3 = a2 * g;
}

void VocalReducer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 8000.0 ? newSampleRate : 48000.0;
    lowSplit.design (lowCornerHz, sampleRate);
    highSplit.design (highCornerHz, sampleRate);
    smoothing = (float) std::exp (-1.0 / (smoothingSeconds * sampleRate));
    windowLength = std::max (1, (int) std::lround (windowSeconds * sampleRate));
    clearState();
}

void VocalReducer::clearState()
{
    lowSplit.clear();
    highSplit.clear();
    smoothedAmount = 0.0f;
    midEnergy = 0.0;
    sideEnergy = 0.0;
    windowCount = 0;
    // Starting as mono holds the target at 0 until a first window loud enough gives a verdict, so
    // nothing is removed in the first 0.1 s.
    nearMono.store (true, std::memory_order_relaxed);
    monoChecked.store (false, std::memory_order_relaxed);
    amountPercent.store (0.0f, std::memory_order_relaxed);
}

void VocalReducer::process (float* left, float* right, int numSamples)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    // Off and fully glided out: the samples stay bit for bit as they are, and the filters rest in
    // their cleared state.
    if (! enabled && smoothedAmount <= 0.0f)
        return;

    // The verdict is kept in locals over the block and published when it changes.
    bool mono = nearMono.load (std::memory_order_relaxed);
    bool checked = monoChecked.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f;

        if (enabled)
        {
            midEnergy += (double) mid * (double) mid;
            sideEnergy += (double) side * (double) side;

            if (++windowCount >= windowLength)
            {
                const double meanMid = midEnergy / windowCount;
                const double meanSide = sideEnergy / windowCount;
                midEnergy = sideEnergy = 0.0;
                windowCount = 0;

                // A window too quiet to judge keeps the previous verdict, so a pause in the music
                // does not flip it.
                if (meanMid >= silentMidPower)
                {
                    // A side at a tenth of the mid's amplitude gives -20 dB, which is stereo; at
                    // -27 dB a verdict already made stays as it was.
                    const double ratioDb = 10.0 * std::log10 ((meanSide + 1e-20) / meanMid);

                    if (! checked)
                    {
                        checked = true;
                        mono = ratioDb < monoOnsetDb;
                        monoChecked.store (true, std::memory_order_relaxed);
                        nearMono.store (mono, std::memory_order_relaxed);
                    }
                    else if (mono ? ratioDb > monoOnsetDb : ratioDb < monoReturnDb)
                    {
                        mono = ! mono;
                        nearMono.store (mono, std::memory_order_relaxed);
                    }
                }
            }
        }

        const float target = (enabled && ! mono) ? amount : 0.0f;
        smoothedAmount = target + (smoothedAmount - target) * smoothing;
        // The glide only creeps towards 0, and the early return above needs exactly 0. From 0.7
        // the floor is reached after about 8.9 time constants, or 0.9 s.
        if (! enabled && smoothedAmount < releaseFloor)
            smoothedAmount = 0.0f;

        float unused = 0.0f;
        const float low = lowSplit.run (mid, unused);
        const float rest = mid - low;
        float bandPass = 0.0f;
        const float lowOfRest = highSplit.run (rest, bandPass);
        const float high = rest - highSplit.k * bandPass - lowOfRest;
        const float band = rest - high;

        // low, high and band add up to mid, so at an amount of 0 both channels come back unchanged
        // apart from rounding; at 0.7 the band keeps 30 percent.
        const float newMid = low + high + (1.0f - smoothedAmount) * band;
        left[i] = newMid + side;
        right[i] = newMid - side;
    }

    amountPercent.store (100.0f * smoothedAmount, std::memory_order_relaxed);

    // Forgetting the verdict here makes the next switch-on measure the music afresh.
    if (! enabled && smoothedAmount <= 0.0f)
        clearState();
}
} // namespace vocaldsp
