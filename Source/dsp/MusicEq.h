#pragma once
#include "dsp/ParametricEq.h"

#include <vector>

namespace vocaldsp
{
// The eight-band EQ of the backing music. Switching it on or off crossfades between
// the unprocessed and the equalised music over 20 ms, so the switch never clicks.
class MusicEq
{
public:
    static constexpr int maxBlock = 4096;   // largest block processed in one call

    MusicEq();

    static ParametricEq::Band defaultBand (int index);

    // Sizes the dry buffers and readies the bands for the rate (8000 Hz or below counts
    // as 48000), keeping the band settings; the mix jumps to its end for `enabled`.
    void prepare (double newSampleRate);

    // Works in place on at most maxBlock samples; right may be null for one channel.
    void process (float* left, float* right, int numSamples);

    ParametricEq eq;                 // band settings are written by the owner
    std::vector<float> dryLeft, dryRight;
    double sampleRate = 48000.0;
    float rampStep = 0.001f;         // change of mix per sample
    float mix = 0.0f;                // share of the equalised signal, 0..1
    bool enabled = false;            // written by the owner
};
} // namespace vocaldsp
