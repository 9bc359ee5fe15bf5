// Speed of the pitch detector and the PSOLA shifter on 60 s of
// sung voice: the detector alone (and its literal 4096-point reference path), the lead
// shifter alone, the harmony shifter alone, and the detector with the lead shifter as the
// voice chain runs them (goal: at least 300x real time at 48 kHz on one core).
#include "Bench.h"
#include "BenchSignals.h"
#include "dsp/PitchDetector.h"
#include "dsp/PsolaShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 256;

// Runs block (samples, n, blockIndex) over the signal in blocks of blockSize.
template <typename Block>
bench::Result runBlocks (const std::vector<float>& samples, double sampleRate, Block&& block)
{
    return bench::runBlocks (samples.size(), sampleRate, blockSize,
                             [&] (std::size_t start, int n, std::size_t index) { block (samples.data() + start, n, index); });
}

// Per-block settings of the lead voice, as the voice chain derives them from the
// detector's latest result: correction to the nearest semitone, ratio
// smoothed with 5 ms, mark smoothing on.
struct LeadControl
{
    double sampleRate = 48000;
    float smoothedRatio = 1.0f;

    void apply (vocaldsp::PsolaShifter& s, const vocaldsp::PitchDetector::Result& r, int n)
    {
        float target = 1.0f;
        float periodIn = 0.0f;
        if (r.voiced)
        {
            const double midi = 12.0 * std::log2 (r.hz / 440.0) + 69.0;
            target = (float) std::pow (2.0, (std::round (midi) - midi) / 12.0);
            if (r.hz >= 60.0f)
                periodIn = (float) (sampleRate / r.hz);
        }
        const float kr = 1.0f - (float) std::exp (-(double) n / sampleRate / 0.005);
        smoothedRatio += (target - smoothedRatio) * kr;
        s.active = true;
        s.smoothMarks = true;
        s.flatten = 0.5f;
        s.formant = 1.0f;
        s.periodIn = periodIn;
        s.ratio = std::clamp (smoothedRatio, 0.5f, 2.0f);
        s.shiftCents = std::abs (1200.0f * std::log2 (s.ratio));
    }
};

void prepareLead (vocaldsp::PsolaShifter& s, double rate)
{
    s.holdMs = 15.0f;
    s.dryCrossfade = true;
    s.prepare (rate);
}

// The detector's result at the end of every block, computed once outside the timing so
// that the shifter-alone cases get the same control as the combined one.
std::vector<vocaldsp::PitchDetector::Result> pitchTrack (const std::vector<float>& x, double rate)
{
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    std::vector<vocaldsp::PitchDetector::Result> track;
    for (size_t start = 0; start < x.size(); start += blockSize)
    {
        const size_t end = std::min (x.size(), start + blockSize);
        for (size_t i = start; i < end; ++i)
            d.feed (x[i]);
        track.push_back (d.latest);
    }
    return track;
}

bench::Result runDetector (double rate)
{
    const auto x = bench::sungVoice (rate, seconds, 1);
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    float sink = 0.0f;
    auto r = runBlocks (x, rate, [&] (const float* in, int n, size_t) {
        for (int i = 0; i < n; ++i)
            d.feed (in[i]);
        sink += d.latest.hz;
    });
    juce::ignoreUnused (sink);
    return r;
}

// The detector with its correlation done the plain way (juce's 4096-point transforms,
// analyseFrameReference), for comparison with the fast path that `feed` uses.
bench::Result runDetectorReference (double rate)
{
    const auto x = bench::sungVoice (rate, seconds, 1);
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    std::vector<float> frame (2048);
    float sink = 0.0f;
    auto r = runBlocks (x, rate, [&] (const float* in, int n, size_t) {
        // The same feed, with analyseFrameReference in place of analyseFrame.
        for (int i = 0; i < n; ++i)
        {
            d.decimationSum += in[i];
            if (d.decimationCounter + 1 < d.decimation)
            {
                ++d.decimationCounter;
                continue;
            }
            d.ring[(size_t) d.ringWrite] = d.decimationSum / (float) d.decimation;
            d.ringWrite = (d.ringWrite + 1) & 2047;
            d.decimationCounter = 0;
            d.decimationSum = 0.0f;
            if (++d.hopCounter < d.hop)
                continue;
            d.hopCounter = 0;
            for (int k = 0; k < 2048; ++k)
                frame[(size_t) k] = d.ring[(size_t) ((d.ringWrite + k) & 2047)];
            d.latest = d.analyseFrameReference (frame.data());
        }
        sink += d.latest.hz;
    });
    juce::ignoreUnused (sink);
    return r;
}

bench::Result runLead (double rate)
{
    const auto x = bench::sungVoice (rate, seconds, 1);
    const auto track = pitchTrack (x, rate);
    vocaldsp::PsolaShifter s;
    prepareLead (s, rate);
    LeadControl control { rate };
    std::vector<float> out (blockSize);
    return runBlocks (x, rate, [&] (const float* in, int n, size_t block) {
        control.apply (s, track[block], n);
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = s.processSample (in[i]);
    });
}

bench::Result runHarmony (double rate)
{
    const auto x = bench::sungVoice (rate, seconds, 1);
    const auto track = pitchTrack (x, rate);
    vocaldsp::PsolaShifter s;
    s.prepare (rate);
    std::vector<float> out (blockSize);
    return runBlocks (x, rate, [&] (const float* in, int n, size_t block) {
        const auto& r = track[block];
        s.active = true;
        s.periodIn = r.voiced && r.hz >= 60.0f ? (float) (rate / r.hz) : 0.0f;
        s.ratio = 1.259921f;  // a major third up
        s.shiftCents = 400.0f;
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = s.processSample (in[i]);
    });
}

bench::Result runDetectorAndLead (double rate)
{
    const auto x = bench::sungVoice (rate, seconds, 1);
    vocaldsp::PitchDetector d;
    d.prepare (rate);
    vocaldsp::PsolaShifter s;
    prepareLead (s, rate);
    LeadControl control { rate };
    std::vector<float> out (blockSize);
    return runBlocks (x, rate, [&] (const float* in, int n, size_t) {
        for (int i = 0; i < n; ++i)
            d.feed (in[i]);
        control.apply (s, d.latest, n);
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = s.processSample (in[i]);
    });
}
} // namespace

ZORVA_BENCH ("PitchDetector", (std::vector<double> { 44100, 48000, 96000 }), runDetector);
ZORVA_BENCH ("PitchDetector reference", (std::vector<double> { 48000 }), runDetectorReference);
ZORVA_BENCH ("PsolaShifter lead", (std::vector<double> { 44100, 48000, 96000 }), runLead);
ZORVA_BENCH ("PsolaShifter harmony", (std::vector<double> { 48000 }), runHarmony);
ZORVA_BENCH ("PitchDetector+PsolaShifter", (std::vector<double> { 44100, 48000, 96000 }), runDetectorAndLead);
