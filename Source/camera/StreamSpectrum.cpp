#include "camera/StreamSpectrum.h"
#include "dsp/SpectrumBands.h"
#include <algorithm>
#include <atomic>
#include <cmath>

namespace zvcam
{
StreamSpectrum::StreamSpectrum() = default;
StreamSpectrum::~StreamSpectrum() = default;

int StreamSpectrum::delaySamples (double lagMs, double rate)
{
    const double samplesBack = (lagMs > 0.0 ? lagMs : 0.0) * rate / 1000.0;   // a NaN lag counts as none
    return (int) std::min ((double) maxDelay, std::round (samplesBack));
}

const float* StreamSpectrum::update (StreamSpectrumTap* tap, double lagMs, double dt)
{
    dt = dt > 0.0 ? dt : 0.0;   // a negative or NaN step counts as none
    lastOutcome = Outcome::noTap;
    if (tap == nullptr)
    {
        targets.fill (0.0f);
    }
    else
    {
        const double tapRate = tap->sampleRate.load (std::memory_order_relaxed);
        const double rate = tapRate > 0.0 ? tapRate : 48000.0;
        const int delay = delaySamples (lagMs, rate);
        const int64_t before = tap->totalWritten.load (std::memory_order_acquire);
        if (before < (int64_t) delay + windowSize)
        {
            lastOutcome = Outcome::tooFew;
            targets.fill (0.0f);
        }
        else
        {
            constexpr int mask = StreamSpectrumTap::size - 1;
            const int end = tap->writeIndex.load (std::memory_order_acquire);
            const int start = (end - delay - windowSize) & mask;
            for (int n = 0; n < windowSize; ++n)
                samples[(size_t) n] = std::atomic_ref<float> (tap->samples[(start + n) & mask]).load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            const int64_t after = tap->totalWritten.load (std::memory_order_relaxed);

            // The window starts no earlier than `before - delay - 2048`; while it was copied
            // the writer can have written up to a chunk past `after`. A window it may have
            // reached is dropped and the targets stay as they were.
            if (after - before > (int64_t) (maxDelay - delay))
            {
                lastOutcome = Outcome::overtaken;
                ++overtakenWindows;
            }
            else
            {
                lastOutcome = Outcome::analysed;
                if (analyser == nullptr)
                    analyser = std::make_unique<spectrumbands::Analyser> (rate);
                else if (analyser->sampleRate != rate)
                    analyser->setSampleRate (rate);

                double power = 0.0;
                for (const float s : samples)
                    power += (double) s * s;
                const double broadbandDb = 10.0 * std::log10 (power / windowSize + 1.0e-12);

                analyser->transform (samples.data());
                float peak = -200.0f;
                for (int i = 0; i < numBands; ++i)
                {
                    bandsDb[(size_t) i] = analyser->bandLevel (i);
                    peak = std::max (peak, bandsDb[(size_t) i]);
                }
                if (peak > refDb)
                    refDb = peak;
                else
                    refDb -= 6.0f * (float) dt;
                refDb = std::max (refDb, 24.0f);

                for (int i = 0; i < numBands; ++i)
                    targets[(size_t) i] = broadbandDb > -55.0 ? std::clamp ((bandsDb[(size_t) i] - (refDb - 42.0f)) / 42.0f, 0.0f, 1.0f) : 0.0f;
            }
        }
    }

    // Smoothing normalised to 30 updates a second: 65 % of the way up, 18 % of the way
    // down in one such update; a pause of 0.2 s or more counts as six.
    const double k = std::min (dt * 30.0, 6.0);
    const float keepRising = (float) std::pow (0.35, k), keepFalling = (float) std::pow (0.82, k);
    for (int i = 0; i < numBands; ++i)
    {
        auto& v = bands[(size_t) i];
        const float target = targets[(size_t) i];
        v += (1.0f - (v < target ? keepRising : keepFalling)) * (target - v);
    }
    return bands.data();
}
}
