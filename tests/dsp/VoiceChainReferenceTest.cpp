// The live voice chain with every stage on, on a fixed sung line with breath noise,
// against its stored reference: the vector paths (the clones and the dispatched PSOLA
// grains and lag correlation) must give the same bytes as ever.
#include <gtest/gtest.h>

#include "dsp/VoiceChain.h"
#include "support/References.h"
#include "support/SungLine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using vocaldsp::VoiceChain;
using Params = VoiceChain::Params;

// A sung line over C major (two glides and a rest) with soft noise on top, so that the
// gate, the de-esser and the correction all have work; the noise comes from a fixed
// integer generator.
std::vector<float> voiceInput (double rate)
{
    auto x = zorvatest::sungLine ({ { 60.3, 0.5 }, { 64.6, 0.45 }, { 0.0, 0.25 }, { 67.2, 0.5 }, { 71.1, 0.3 } }, rate,
                                  0.2, 12, 0.25);
    std::uint32_t state = 12345u;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v += 0.01f * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

Params everyStage (int tuneMode, int voiceFx, int harmonyVoice, int reverbMode)
{
    Params p;
    p.micGain = 1.2f;
    p.tuneMode = tuneMode;
    p.tuneAmount = 80.0f;
    p.retuneMs = 20.0f;
    p.flexTune = 10.0f;
    p.noteMask = 0xAB5;   // C major
    p.voiceFxMode = voiceFx;
    p.harmonyOn = true;
    p.harmonyVoice = harmonyVoice;
    p.harmonyMix = 60.0f;
    p.gateThresholdDb = -40.0f;
    p.compAmount = 60.0f;
    p.compMode = 2;
    for (int b = 0; b < VoiceChain::numEqBands; ++b)
    {
        auto band = vocaldsp::ParametricEq::defaultBand (b);
        band.on = true;
        band.gainDb = b % 2 == 0 ? 4.0f : -3.0f;
        p.eqBands[(size_t) b] = band;
    }
    p.deEssAmount = 70.0f;
    p.reverbMix = 40.0f;
    p.reverbShortMix = 20.0f;
    p.echoMix = 25.0f;
    p.reverbMode = reverbMode;
    return p;
}
}

TEST (VoiceChainReference, EveryStageOnGivesTheStoredBytes)
{
    ZORVA_SKIP_MISSING_VECTOR_PATH();
    struct Case
    {
        const char* reference;
        double rate;
        Params params;
    };
    const Case cases[] {
        { "voice-chain-48k-classic-hall", 48000.0, everyStage (0, 10, 0, 1) },
        { "voice-chain-44k-hard-plate", 44100.0, everyStage (2, 3, 3, 2) },
        { "voice-chain-96k-natural-lush", 96000.0, everyStage (1, 6, 1, 3) },
    };
    // Blocks of changing sizes, as a sound card with odd periods gives them.
    const int blocks[] = { 256, 128, 480, 37, 512, 1 };
    for (const auto& c : cases)
    {
        const auto input = voiceInput (c.rate);
        auto chain = std::make_unique<VoiceChain>();
        chain->prepare (c.rate, c.params.eqBands);
        std::vector<float> raw (input), left (input.size()), right (input.size());
        zorvatest::reference::Sum sum;
        size_t start = 0;
        for (int k = 0; start < input.size(); ++k)
        {
            const int n = (int) std::min<size_t> ((size_t) blocks[k % 6], input.size() - start);
            chain->runInputHighPass (raw.data() + start, n);
            VoiceChain::Info info;
            chain->process (raw.data() + start, left.data() + start, right.data() + start, n, c.params, info, nullptr);
            for (float v : { info.pitchHz, info.appliedCents, info.targetNote, info.gateLevel, info.compReductionDb,
                             info.deEssReductionDb, info.reverbDuckDb })
                sum.addValue (v);
            start += (size_t) n;
        }
        sum.add (left);
        sum.add (right);
        EXPECT_TRUE (zorvatest::reference::matches (c.reference, sum, "the voice chain, every stage on, 2 s of a sung line"));
    }
}
