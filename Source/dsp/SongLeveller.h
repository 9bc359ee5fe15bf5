#pragma once
// Measures the backing music's loudness (K-weighted, in 0.1 s blocks, averaged over a
// span that grows with the song) and glides its gain toward a target loudness, within
// -12..+9 dB. A second and a half below -50 LUFS starts the measurement afresh, so the
// next song is not judged by the last one. Switched off, the gain glides back to 0 dB.
#include "dsp/KWeighting.h"

#include <atomic>

namespace vocaldsp
{
class SongLeveller
{
public:
    struct Settings
    {
        bool on = false;
        float targetLufs = -18.0f;
    };

    // Designs the filters for the rate (8000 Hz or below counts as 48000) and clears the
    // measurement and the gain.
    void prepare (double sampleRate) noexcept;

    // Works in place on both channels (n samples each).
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    // True while the last block was levelled or the gain has not yet glided back to 0 dB.
    bool altersMusic() const noexcept;

    // Read by the pages while audio runs.
    std::atomic<float> loudness { -100.0f };       // measured, LUFS
    std::atomic<float> gainDbPublished { 0.0f };   // the gain applied, dB
    // Set by another thread for a new song: the next block measures afresh.
    std::atomic<bool> resetRequest { false };

private:
    void clear() noexcept;
    void measure (const float* left, const float* right, int numSamples) noexcept;

    bool enabled = false;
    float targetLufs = -18.0f;
    audiopath::KWeighting filters[2];
    int blockLength = 4800;
    double blockSum = 0.0;
    int blockCount = 0;
    bool hasMeasurement = false;
    double smoothedPower = 0.0;
    float adaptSeconds = 0.0f;
    float silentSeconds = 0.0f;
    float targetGainDb = 0.0f;
    float gainDb = 0.0f;
    float linearGain = 1.0f;
    float gainSmoothing = 0.9999f;
};
} // namespace vocaldsp
