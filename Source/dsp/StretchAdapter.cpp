#include "dsp/StretchAdapter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vocaldsp
{
namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

// The finer (R3) engine with its single short window: exact pitch on sustained notes,
// clean chords and about half the delay of its full multi-resolution mode.
// High consistency keeps the resampler running at every ratio, so that a change of
// transposition (also across no transposition) is heard without a click.
// See "Music transposition" in docs/benchmarks.md for the measurements behind this choice.
constexpr Stretcher::Options stretchOptions = Stretcher::OptionProcessRealTime
                                            | Stretcher::OptionEngineFiner
                                            | Stretcher::OptionWindowShort
                                            | Stretcher::OptionPitchHighConsistency
                                            | Stretcher::OptionThreadingNever;

constexpr int maxSemitones = 12;       // the transposer's range, for latency and warm-up
constexpr double safetySeconds = 0.005; // queue reserve above the stretcher's own delay
constexpr int warmUpFrames = 1024;
constexpr int warmUpPasses = 2;

double pitchScale (double semitones) { return std::pow (2.0, semitones / 12.0); }
} // namespace

struct StretchAdapter::Impl
{
    std::unique_ptr<Stretcher> stretcher;
    int channels = 0;
    int maxBlock = 0;
    int latencyFrames = 0;

    // Output queue: a ring per channel; `written` and `read` count frames since reset.
    std::vector<float> queue[2];
    std::int64_t queueMask = 0;
    std::int64_t written = 0;
    std::int64_t read = 0;

    std::vector<float> scratch[2];   // frames taken from the stretcher
    std::vector<float> silence;      // fed to the stretcher before the first frame

    bool starting = true;            // the stretcher has not been primed since reset
    std::int64_t dropFrames = 0;     // start-up frames of the stretcher still to skip
    std::int64_t owedFrames = 0;     // frames already played as silence, skipped when they come

    void prime()
    {
        // Feeding the stretcher its preferred lead-in and skipping its start delay lines
        // its output up with its input; the queue's silence then sets the whole delay.
        auto pad = (std::int64_t) stretcher->getPreferredStartPad();
        dropFrames = (std::int64_t) stretcher->getStartDelay();
        const float* in[2] = { silence.data(), silence.data() };

        while (pad > 0)
        {
            const auto n = (int) std::min<std::int64_t> (pad, maxBlock);
            stretcher->process (in, (size_t) n, false);
            collect();
            pad -= n;
        }
        starting = false;
    }

    void collect()
    {
        float* out[2] = { scratch[0].data(), scratch[1].data() };
        const auto capacity = (int) scratch[0].size();

        for (int available = stretcher->available(); available > 0; available = stretcher->available())
        {
            const auto got = (int) stretcher->retrieve (out, (size_t) std::min (available, capacity));
            if (got <= 0)
                break;

            const auto skip = std::min<std::int64_t> (dropFrames + owedFrames, got);
            const auto fromDrop = std::min (dropFrames, skip);
            dropFrames -= fromDrop;
            owedFrames -= skip - fromDrop;

            for (auto i = (int) skip; i < got; ++i)
            {
                if (written - read > queueMask)
                    break;   // cannot happen with the sizes chosen in configure; never overwrite

                const auto slot = written & queueMask;
                for (int c = 0; c < channels; ++c)
                    queue[c][(size_t) slot] = scratch[c][(size_t) i];
                ++written;
            }
        }
    }

    void run (const float* const* input, float* const* output, int offset, int n)
    {
        if (starting)
            prime();

        const float* in[2] = { input[0] + offset, input[channels - 1] + offset };
        stretcher->process (in, (size_t) n, false);
        collect();

        for (int i = 0; i < n; ++i)
        {
            if (read < written)
            {
                const auto slot = read & queueMask;
                for (int c = 0; c < channels; ++c)
                    output[c][offset + i] = queue[c][(size_t) slot];
                ++read;
            }
            else
            {
                // The stretcher fell behind: play silence and skip the frame when it comes,
                // so that the delay stays what latency() says.
                for (int c = 0; c < channels; ++c)
                    output[c][offset + i] = 0.0f;
                ++owedFrames;
            }
        }
    }
};

StretchAdapter::StretchAdapter() : impl (std::make_unique<Impl>()) {}

StretchAdapter::~StretchAdapter() = default;

void StretchAdapter::configure (int numChannels, double sampleRate, int maxBlockSize)
{
    auto& d = *impl;
    d.channels = std::clamp (numChannels, 1, 2);
    d.maxBlock = std::max (1, maxBlockSize);
    const auto rate = (size_t) std::lround (sampleRate > 8000.0 ? sampleRate : 48000.0);

    d.stretcher = std::make_unique<Stretcher> (rate, (size_t) d.channels, stretchOptions);
    d.stretcher->setMaxProcessSize ((size_t) d.maxBlock);

    // The stretcher's own delay is longest for the lowest pitch; the queue covers the
    // longest one plus a small reserve for the hop-sized steps of its output.
    std::int64_t longest = 0;
    for (const int semitones : { -maxSemitones, 0, maxSemitones })
    {
        d.stretcher->setPitchScale (pitchScale (semitones));
        longest = std::max (longest, (std::int64_t) (d.stretcher->getPreferredStartPad()
                                                     + d.stretcher->getStartDelay()));
    }
    d.latencyFrames = (int) (longest + std::lround (safetySeconds * (double) rate));

    // The queue holds the delay, one block and one burst of stretcher output.
    std::int64_t size = 1;
    while (size < 2 * ((std::int64_t) d.latencyFrames + 2 * d.maxBlock))
        size *= 2;
    d.queueMask = size - 1;
    for (auto& q : d.queue)
        q.assign ((size_t) size, 0.0f);
    for (auto& s : d.scratch)
        s.assign ((size_t) (2 * d.maxBlock), 0.0f);
    d.silence.assign ((size_t) std::max (d.maxBlock, warmUpFrames), 0.0f);

    // The library's resampler sizes its filter tables for each new ratio on first use.
    // Running every whole-semitone ratio twice now makes later changes and resets reuse them.
    {
        std::vector<float> tone ((size_t) warmUpFrames);
        for (int i = 0; i < warmUpFrames; ++i)
            tone[(size_t) i] = 0.1f * (float) std::sin (0.05 * i);
        const float* in[2] = { tone.data(), tone.data() };
        float* out[2] = { d.scratch[0].data(), d.scratch[1].data() };

        for (int pass = 0; pass < warmUpPasses; ++pass)
        {
            for (int semitones = -maxSemitones; semitones <= maxSemitones; ++semitones)
            {
                d.stretcher->setPitchScale (pitchScale (semitones));
                for (int done = 0; done < warmUpFrames; done += d.maxBlock)
                {
                    const int n = std::min (d.maxBlock, warmUpFrames - done);
                    const float* piece[2] = { in[0] + done, in[1] + done };
                    d.stretcher->process (piece, (size_t) n, false);
                    for (int a = d.stretcher->available(); a > 0; a = d.stretcher->available())
                        d.stretcher->retrieve (out, (size_t) std::min (a, (int) d.scratch[0].size()));
                }
            }
        }
    }

    d.stretcher->setPitchScale (1.0);
    reset();
}

void StretchAdapter::reset()
{
    auto& d = *impl;
    if (d.stretcher == nullptr)
        return;

    d.stretcher->reset();
    for (int c = 0; c < d.channels; ++c)
        std::fill (d.queue[c].begin(), d.queue[c].begin() + d.latencyFrames, 0.0f);
    d.read = 0;
    d.written = d.latencyFrames;
    d.dropFrames = 0;
    d.owedFrames = 0;
    d.starting = true;
}

void StretchAdapter::setTransposeSemitones (float semitones)
{
    if (impl->stretcher != nullptr && std::isfinite (semitones))
        impl->stretcher->setPitchScale (pitchScale (semitones));
}

void StretchAdapter::process (const float* const* input, float* const* output, int numFrames)
{
    auto& d = *impl;
    if (d.stretcher == nullptr || input == nullptr || output == nullptr || numFrames <= 0)
        return;
    for (int c = 0; c < d.channels; ++c)
        if (input[c] == nullptr || output[c] == nullptr)
            return;

    for (int done = 0; done < numFrames; done += d.maxBlock)
        d.run (input, output, done, std::min (d.maxBlock, numFrames - done));
}

int StretchAdapter::latency() const
{
    return impl->latencyFrames;
}
} // namespace vocaldsp
