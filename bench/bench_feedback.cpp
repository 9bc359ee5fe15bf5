// Speed of the feedback suppressor alone on 60 s of sung voice with ringing: a
// resonance that builds up and dies away every few seconds (as a monitor about to howl
// does) and a faint steady ring, so that analyses, detections and several running
// notches are all part of the measurement.
#include "Bench.h"
#include "BenchSignals.h"
#include "dsp/FeedbackSuppressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

// Sung voice plus ringing. Every 5 s one of four frequencies swells by 3 dB per 1024
// samples for half a second from -70 dB, then decays; a steady ring at 1.3 kHz sits at -35 dBFS.
std::vector<float> input (double sampleRate)
{
    auto samples = bench::sungVoice (sampleRate, seconds, 3);
    const double ringHz[] = { 2650.0, 910.0, 3870.0, 1720.0 };
    const double period = 5.0, swell = 0.5;
    for (std::size_t k = 0; k < samples.size(); ++k)
    {
        const double t = (double) k / sampleRate;
        const int event = (int) (t / period);
        const double into = t - event * period - 1.0;
        double db = -200.0;
        if (into >= 0.0)
            db = into < swell ? -70.0 + 3.0 * into * sampleRate / 1024.0
                              : -70.0 + 3.0 * swell * sampleRate / 1024.0 - 60.0 * (into - swell);
        const double ring = std::pow (10.0, std::min (db, -8.0) / 20.0) * std::sin (twoPi * ringHz[event % 4] * t);
        const double steady = 0.018 * std::sin (twoPi * 1300.0 * t);
        samples[k] += (float) (ring + steady);
    }
    return samples;
}

bench::Result runSuppressor (double sampleRate)
{
    auto samples = input (sampleRate);
    vocaldsp::FeedbackSuppressor suppressor;
    suppressor.enabled = true;
    suppressor.sensitivity = 0.5f;
    suppressor.prepare (sampleRate);

    return bench::runBlocks (samples.size(), sampleRate, blockSize, [&] (std::size_t start, int n, std::size_t)
    {
        suppressor.process (samples.data() + start, n);
    });
}

const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
} // namespace

ZORVA_BENCH ("FeedbackSuppressor", rates, runSuppressor);
