// Speed of the whole live voice chain on 60 s of sung voice, every stage on:
// correction, harmony, a voice effect with filters, gate, compressor, EQ,
// de-esser, echo and both reverbs, stereo out, with the spectrum tap, in blocks of
// 256 samples as the audio device most often gives them. Beside the wall-clock speed the
// note gives figures a loaded machine bends less: the speed over the thread's own processor
// time, and the instructions and cycles a block where the machine counts them.
#include "Bench.h"
#include "BenchCounters.h"
#include "BenchSignals.h"
#include "dsp/ParametricEq.h"
#include "dsp/VoiceChain.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 256;

vocaldsp::VoiceChain::Params everyStageOn()
{
    vocaldsp::VoiceChain::Params p;
    p.tuneAmount = 80.0f;
    p.noteMask = 0xAB5;          // C major
    p.voiceFxMode = 10;          // "Monster": pitch, formant, filters and shaper
    p.harmonyOn = true;
    p.harmonyVoice = 0;
    p.harmonyMix = 50.0f;
    p.compAmount = 60.0f;
    for (int b = 0; b < vocaldsp::VoiceChain::numEqBands; ++b)
        p.eqBands[(size_t) b] = vocaldsp::ParametricEq::defaultBand (b);
    p.deEssAmount = 40.0f;
    p.reverbMix = 35.0f;
    p.reverbShortMix = 15.0f;
    p.echoMix = 20.0f;
    p.reverbMode = 1;            // "Hall"
    return p;
}

bench::Result runVoiceChain (double sampleRate)
{
    const auto voice = bench::sungVoice (sampleRate, seconds, 1);
    std::vector<float> left (voice.size()), right (voice.size());

    const auto p = everyStageOn();
    auto chain = std::make_unique<vocaldsp::VoiceChain>();
    chain->prepare (sampleRate, p.eqBands);
    auto tap = std::make_unique<vocaldsp::SpectrumTap>();

    bench::ThreadCounters counters;
    counters.start();
    auto result = bench::runBlocks (voice.size(), sampleRate, blockSize, [&] (std::size_t start, int n, std::size_t)
    {
        vocaldsp::VoiceChain::Info info;
        chain->process (voice.data() + start, left.data() + start, right.data() + start, n, p, info, tap.get());
    });
    counters.stop();
    const auto blocks = (voice.size() + (std::size_t) blockSize - 1) / (std::size_t) blockSize;
    result.note = bench::perBlockFigures (counters, result.audioSeconds, blocks);
    return result;
}

const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
} // namespace

ZORVA_BENCH ("VoiceChain", rates, runVoiceChain);

