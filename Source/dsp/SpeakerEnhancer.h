#pragma once
// Makes music carry on small speakers: a virtual bass (the harmonics of the bass below
// 120 Hz, which a small speaker can play where it cannot play the bass itself) and a
// stereo width (the side signal scaled, 0 mono .. 1.5). Both glide to their settings
// with a 50 ms time constant. At bass 0 and width 1 the music passes untouched, and so
// it does again once a bass has glided back to 0 with the width left at 1.
#include "dsp/StateVariableFilter.h"

namespace vocaldsp
{
class SpeakerEnhancer
{
public:
    struct Settings
    {
        bool on = false;
        float bass = 0.5f;    // 0..1
        float width = 1.0f;   // 0..1.5
    };

    // Designs the filters for the rate (8000 Hz or below counts as 48000) and clears them;
    // the bass starts at 0 and the width at 1.
    void prepare (double sampleRate) noexcept;

    // Works in place on both channels (n samples each).
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    // True while the music is changed now or will be while the glides settle.
    bool altersMusic() const noexcept;

private:
    bool enabled = false;
    float bass = 0.5f;
    float width = 1.0f;
    float bassNow = 0.0f, widthNow = 1.0f;
    float smoothing = 0.9996f;
    StateVariableFilter lowSplit, dcBlock, harmonicSmoother;
};
} // namespace vocaldsp
