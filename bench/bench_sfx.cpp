// Speed of the sound-pad player: twelve voices playing at once (the most it mixes),
// sounds at 44.1 kHz resampled to 48 kHz, stereo out, in 256-sample blocks. Every
// voice is retriggered now and then, so fades and restarts are part of the figure.
#include "Bench.h"
#include "pads/SfxEngine.h"

#include <cmath>
#include <vector>

namespace
{
bench::Result runTwelveVoices (double sampleRate)
{
    SfxEngine engine;
    engine.prepare (sampleRate);
    for (int slot = 0; slot < SfxEngine::numVoices; ++slot)
    {
        auto sound = std::make_shared<SfxEngine::Sample>();
        sound->sampleRate = 44100.0;
        sound->buffer.setSize (2, 44100 * 20);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = sound->buffer.getWritePointer (ch);
            for (int k = 0; k < sound->buffer.getNumSamples(); ++k)
                d[k] = 0.05f * (float) std::sin (0.01 * (slot + 1) * k + ch);
        }
        engine.setSample (slot, sound);
        engine.play (slot, 1.0f);
    }

    const int blockSize = 256;
    const std::size_t total = (std::size_t) (sampleRate * 60.0);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    return bench::runBlocks (total, sampleRate, blockSize, [&] (std::size_t, int n, std::size_t index)
    {
        if (index % 400 == 0)
            for (int slot = 0; slot < SfxEngine::numVoices; ++slot)
                engine.play (slot, 1.0f);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine.process (left.data(), right.data(), n, 0.8f);
    });
}
}

ZORVA_BENCH ("SfxEngine/12 voices", { 48000.0 }, runTwelveVoices);
