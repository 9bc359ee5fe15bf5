// Speed of the vocal reverb and the output limiter on 60 s of sung voice.
#include "Bench.h"
#include "BenchSignals.h"
#include "dsp/Limiter.h"
#include "dsp/VocalReverb.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double seconds = 60.0;
constexpr int blockSize = 512;

// Runs process (left, right, n) over the stereo signal in blocks of blockSize.
template <typename Process>
bench::Result runBlocks (std::vector<float>& left, std::vector<float>& right, double sampleRate, Process&& process)
{
    return bench::runBlocks (left.size(), sampleRate, blockSize,
                             [&] (std::size_t start, int n, std::size_t) { process (left.data() + start, right.data() + start, n); });
}

bench::Result runReverb (double sampleRate)
{
    auto left = bench::sungVoice (sampleRate, seconds, 1);
    auto right = left;

    vocaldsp::VocalReverb reverb;   // the mode reverb of the voice chain, on "Hall"
    reverb.prepare (sampleRate);
    reverb.wet = 0.35f;
    return runBlocks (left, right, sampleRate, [&] (float* l, float* r, int n) { reverb.process (l, r, n); });
}

// The two reverbs as the voice chain runs them on first start: the short reverb and
// the mode reverb, both on "Room", one after the other on the same 256-sample blocks.
bench::Result runFirstStartPair (double sampleRate)
{
    auto left = bench::sungVoice (sampleRate, seconds, 1);
    auto right = left;

    vocaldsp::VocalReverb shortReverb, modeReverb;
    for (auto* r : { &shortReverb, &modeReverb })
    {
        r->mode = 0;
        r->prepare (sampleRate);
    }
    shortReverb.wet = 0.15f;
    modeReverb.wet = 0.35f;
    return bench::runBlocks (left.size(), sampleRate, 256, [&] (std::size_t start, int n, std::size_t)
    {
        shortReverb.process (left.data() + start, right.data() + start, n);
        modeReverb.process (left.data() + start, right.data() + start, n);
    });
}

bench::Result runLimiter (double sampleRate)
{
    // A hot mix: the voice 12 dB up on the left, a second take 9 dB up on the right,
    // so that the limiter works most of the time.
    auto left = bench::sungVoice (sampleRate, seconds, 1);
    auto right = bench::sungVoice (sampleRate, seconds, 2);
    for (auto& v : left)
        v *= 4.0f;
    for (auto& v : right)
        v *= 2.8f;

    vocaldsp::Limiter limiter;
    limiter.prepare (sampleRate);
    limiter.ceiling = 0.8912509f;
    return runBlocks (left, right, sampleRate, [&] (float* l, float* r, int n) { limiter.process (l, r, n); });
}

const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
} // namespace

ZORVA_BENCH ("VocalReverb", rates, runReverb);
ZORVA_BENCH ("VocalReverb/FirstStartPair", { 48000.0 }, runFirstStartPair);
ZORVA_BENCH ("Limiter", rates, runLimiter);
