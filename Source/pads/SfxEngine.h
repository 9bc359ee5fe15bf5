#pragma once

// The sound-pad player. The audio thread calls process() for every chunk; it adds
// every playing pad into the buffers and never blocks. Pads and their sounds arrive
// with the sound-pad work; until then nothing plays.
class SfxEngine
{
public:
    SfxEngine() = default;
    void process (float* left, float* right, int numSamples, float masterGain) noexcept;
};
