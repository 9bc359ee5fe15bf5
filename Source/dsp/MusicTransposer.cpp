#include "dsp/MusicTransposer.h"

#include "dsp/StretchAdapter.h"

#include <algorithm>
#include <vector>

namespace vocaldsp
{
namespace
{
constexpr int blockLimit = 4096;     // longest piece handed to the shifter
constexpr double fadeSeconds = 0.02;
} // namespace

struct MusicTransposer::Impl
{
    StretchAdapter stretch;
    std::vector<float> inputLeft, inputRight;     // the piece fed to the shifter
    std::vector<float> outputLeft, outputRight;   // what the shifter gave back for it
    double sampleRate = 48000.0;
};

MusicTransposer::MusicTransposer() : impl (std::make_unique<Impl>()) {}

MusicTransposer::~MusicTransposer() = default;

void MusicTransposer::prepare (double sampleRate)
{
    auto& d = *impl;
    d.sampleRate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    maxBlock = blockLimit;
    d.stretch.configure (2, d.sampleRate, maxBlock);
    for (auto* buffer : { &d.inputLeft, &d.inputRight, &d.outputLeft, &d.outputRight })
        buffer->assign ((size_t) maxBlock, 0.0f);
    gainStep = (float) (1.0 / (d.sampleRate * fadeSeconds));
    reset();
}

void MusicTransposer::reset()
{
    impl->stretch.reset();
    engaged = semitones != 0 ? 1 : 0;
    appliedSemitones = semitones;
    // At 0 the shifter keeps its last transposition: it is not used while dry.
    if (semitones != 0)
        setShifterTranspose (semitones);
    gain = 1.0f;
    switching = false;
    holdSamples = 0;
}

void MusicTransposer::setShifterTranspose (int value)
{
    impl->stretch.setTransposeSemitones ((float) value);
}

void MusicTransposer::process (float* left, float* right, int numSamples)
{
    if (left == nullptr || numSamples < 1 || maxBlock < 1)
        return;

    auto& d = *impl;
    // A missing right channel, or the same buffer twice, is one channel fed to both
    // sides of the shifter and written back once.
    const bool twoBuffers = right != nullptr && right != left;
    float* const rightIn = twoBuffers ? right : left;

    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (numSamples - start, maxBlock);
        float* const l = left + start;
        float* const r = rightIn + start;
        const int wanted = semitones;
        const bool wantEngaged = wanted != 0;

        switching = (engaged != 0) != wantEngaged;
        if (engaged != 0 && wantEngaged && appliedSemitones != wanted)
        {
            // Between two non-zero settings the shifter simply takes the new one.
            setShifterTranspose (wanted);
            appliedSemitones = wanted;
        }

        if (engaged != 0)
        {
            std::copy (l, l + n, d.inputLeft.begin());
            std::copy (r, r + n, d.inputRight.begin());
            const float* in[2] = { d.inputLeft.data(), d.inputRight.data() };
            float* out[2] = { d.outputLeft.data(), d.outputRight.data() };
            d.stretch.process (in, out, n);
            std::copy (d.outputLeft.begin(), d.outputLeft.begin() + n, l);
            if (twoBuffers)
                std::copy (d.outputRight.begin(), d.outputRight.begin() + n, r);
        }

        bool fadeEnded = false;
        if (switching)
        {
            int i = 0;
            while (i < n && ! fadeEnded)
            {
                gain -= gainStep;
                if (gain <= 0.0f)
                {
                    gain = 0.0f;
                    fadeEnded = true;   // this sample is the last one of the fade
                }
                l[i] *= gain;
                if (twoBuffers)
                    r[i] *= gain;
                ++i;
            }
            // Silence from the end of the fade to the end of the piece.
            std::fill (l + i, l + n, 0.0f);
            if (twoBuffers)
                std::fill (r + i, r + n, 0.0f);
        }
        else if (gain < 1.0f || holdSamples != 0)
        {
            for (int i = 0; i < n; ++i)
            {
                if (holdSamples > 0)
                {
                    --holdSamples;
                    l[i] = 0.0f;
                    if (twoBuffers)
                        r[i] = 0.0f;
                    continue;
                }
                gain = std::min (1.0f, gain + gainStep);
                l[i] *= gain;
                if (twoBuffers)
                    r[i] *= gain;
            }
        }

        if (fadeEnded)
        {
            // Silent now: switch between dry and transposed music.
            engaged = wantEngaged ? 1 : 0;
            switching = false;
            holdSamples = 0;
            if (wantEngaged)
            {
                d.stretch.reset();
                setShifterTranspose (wanted);
                appliedSemitones = wanted;
                // Stay silent while the reset shifter fills, then fade in from gain 0.
                holdSamples = d.stretch.latency();
            }
        }

        start += n;
    }
}
} // namespace vocaldsp
