// Speed of the voice gate, compressor and de-esser on 60 s of sung voice,
// each alone and all three in the order the voice chain runs them.
#include "Bench.h"
#include "BenchSignals.h"
#include "dsp/VoiceChain.h"
#include "dsp/VoiceDynamics.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 512;

// Runs block (samples, n) over the signal in blocks of blockSize.
template <typename Block>
bench::Result runBlocks (std::vector<float>& samples, double sampleRate, Block&& block)
{
    return bench::runBlocks (samples.size(), sampleRate, blockSize,
                             [&] (std::size_t start, int n, std::size_t) { block (samples.data() + start, n); });
}

// The voice a little hot (about 10 dB up), so that the compressor works for much of the time.
std::vector<float> input (double sampleRate)
{
    auto samples = bench::sungVoice (sampleRate, seconds, 1);
    for (auto& v : samples)
        v *= 3.0f;
    return samples;
}

const vocaldsp::VoiceChain::Params params {};

bench::Result runGate (double sampleRate)
{
    auto samples = input (sampleRate);
    vocaldsp::VoiceGate gate;
    gate.prepare (sampleRate);
    return runBlocks (samples, sampleRate, [&] (float* x, int n) {
        gate.setup (params);
        for (int i = 0; i < n; ++i)
            x[i] = gate.processSample (x[i]);
    });
}

bench::Result runCompressor (double sampleRate)
{
    auto samples = input (sampleRate);
    vocaldsp::VoiceCompressor comp;
    comp.prepare (sampleRate);
    return runBlocks (samples, sampleRate, [&] (float* x, int n) {
        comp.setup (params);
        for (int i = 0; i < n; ++i)
            x[i] = comp.processSample (x[i]);
    });
}

// The compressor as the live voice chain runs it: a whole block at a time.
bench::Result runCompressorBlocks (double sampleRate)
{
    auto samples = input (sampleRate);
    vocaldsp::VoiceCompressor comp;
    comp.prepare (sampleRate);
    return runBlocks (samples, sampleRate, [&] (float* x, int n) {
        comp.setup (params);
        comp.processBlock (x, n);
    });
}

bench::Result runDeEsser (double sampleRate)
{
    auto left = input (sampleRate);
    auto right = left;
    vocaldsp::VoiceDeEsser deEsser;
    deEsser.prepare (sampleRate);
    std::size_t offset = 0;
    return runBlocks (left, sampleRate, [&] (float* l, int n) {
        if (deEsser.setup (params))
            deEsser.process (l, right.data() + offset, n);
        offset += (std::size_t) n;
    });
}

bench::Result runAll (double sampleRate)
{
    auto left = input (sampleRate);
    auto right = left;
    vocaldsp::VoiceGate gate;
    vocaldsp::VoiceCompressor comp;
    vocaldsp::VoiceDeEsser deEsser;
    gate.prepare (sampleRate);
    comp.prepare (sampleRate);
    deEsser.prepare (sampleRate);
    std::size_t offset = 0;
    return runBlocks (left, sampleRate, [&] (float* l, int n) {
        gate.setup (params);
        comp.setup (params);
        for (int i = 0; i < n; ++i)
            l[i] = gate.processSample (l[i]);
        for (int i = 0; i < n; ++i)
            l[i] = comp.processSample (l[i]);
        float* r = right.data() + offset;
        std::copy (l, l + n, r);
        if (deEsser.setup (params))
            deEsser.process (l, r, n);
        offset += (std::size_t) n;
    });
}

const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
} // namespace

ZORVA_BENCH ("VoiceDynamics/Gate", rates, runGate);
ZORVA_BENCH ("VoiceDynamics/Compressor", rates, runCompressor);
ZORVA_BENCH ("VoiceDynamics/CompressorBlocks", rates, runCompressorBlocks);
ZORVA_BENCH ("VoiceDynamics/DeEsser", rates, runDeEsser);
ZORVA_BENCH ("VoiceDynamics/All", rates, runAll);
