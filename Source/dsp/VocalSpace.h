#pragma once
// Makes room for the singer in the music: while the voice is present, a bell at 2 kHz
// cuts the music by up to the set depth, deeper the louder the voice (the full depth
// from -38 dB of voice power, none below -50 dB). The voice's power is followed with a
// 10 ms time constant; the cut rises with it at once and falls back with a 250 ms one.
// 200 ms after the cut has reached 0 dB the bell is left out and the music passes as it is.
#include "dsp/ParametricEq.h"

#include <atomic>

namespace vocaldsp
{
class VocalSpace
{
public:
    struct Settings
    {
        bool on = false;
        float maxCutDb = 3.0f;   // 0..6
    };

    // Readies the bell and the envelopes for the rate (8000 Hz or below counts as 48000)
    // and starts with no cut.
    void prepare (double sampleRate);

    // Cuts the music (both channels, in place) by what the voice calls for. The voice is
    // read, not changed; voiceRight may be null for a single voice channel.
    void process (float* left, float* right, const float* voiceLeft, const float* voiceRight, int numSamples,
                  const Settings& settings) noexcept;

    // True while switched on or while the bell is still in after a cut.
    bool altersMusic() const noexcept;

    // The cut in dB applied now, read by the pages while audio runs.
    std::atomic<float> cutPublished { 0.0f };

private:
    ParametricEq eq { 1 };
    bool enabled = false;
    float maxCutDb = 3.0f;
    float powerEnvelope = 0.0f;
    float cutDb = 0.0f;
    int silentSamples = 9600, holdSamples = 9600;
    float envelopeCoeff = 0.9f;
    float releaseCoeff = 0.99f;
};
} // namespace vocaldsp
