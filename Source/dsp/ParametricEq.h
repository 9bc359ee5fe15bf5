#pragma once
#include <cstdint>

namespace vocaldsp
{
// Stereo parametric EQ of up to eight bands. Each band is a linear trapezoidal
// state-variable filter whose output mix reproduces the classic analogue EQ
// prototypes (high-pass, low shelf, peaking, high shelf, low-pass).
// Band settings glide towards their targets once per 32 samples: frequency and
// Q on a logarithmic scale, gain linearly. Switching a band on or off crossfades
// it with its input; a type change fades the band out, switches and fades back in.
class ParametricEq
{
public:
    static constexpr int maxBands = 8;
    static constexpr int stepLength = 32;            // samples between two glide steps
    static constexpr float glideSeconds = 0.02f;     // time constant of every glide

    enum Type : std::int32_t
    {
        lowCut = 0,
        lowShelf = 1,
        bell = 2,       // also used for any value outside 0..4
        highShelf = 3,
        highCut = 4
    };

    struct Band
    {
        std::int32_t type = bell;
        float freqHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 0.707f;
        bool on = true;
    };

    struct BandState
    {
        float logFreq = 0.0f;   // natural log of the frequency in Hz
        float gainDb = 0.0f;
        float logQ = 0.0f;
        float onLevel = 1.0f;   // 0 = band bypassed, 1 = band fully in
        std::int32_t type = bell;
    };

    struct Coefficients
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    };

    explicit ParametricEq (int numBands = maxBands);

    // Sets the rate (8000 Hz or below counts as 48000), loads the default bands and resets.
    void prepare (double newSampleRate);

    // The default voice EQ; indices above 5 give the sixth band, below 0 the first.
    static Band defaultBand (int index);

    // Puts every band's targets in force at once and clears the filter states.
    void reset();

    // Filters in place; right may be null for a single channel.
    void process (float* left, float* right, int numSamples);

    // Gain in dB of one band at frequency f for a filter running at sampleRate.
    static double bandDb (const Band& band, double sampleRate, double frequencyHz);

    std::int32_t bandCount = maxBands;
    double sampleRate = 48000.0;
    float smoothing = 0.1f;
    Band bands[maxBands];
    BandState current[maxBands];
    Coefficients coeffs[maxBands];
    float stateLeft[maxBands][2] = {};
    float stateRight[maxBands][2] = {};

private:
    // What a band's coefficients and glide targets were last worked out from. A band
    // whose glide has settled keeps its coefficients instead of recomputing the same
    // ones every step, and the logarithms of its targets are taken only when a
    // target changes.
    struct Cache
    {
        bool coeffsValid = false;     // coeffs[b] were computed from the values below
        std::int32_t type = bell;
        float logFreq = 0.0f, gainDb = 0.0f, logQ = 0.0f;
        double rate = 0.0;
        float freqHz = 0.0f, q = 0.0f;             // targets whose logarithms are held
        float targetLogFreq = 0.0f, targetLogQ = 0.0f;
        bool targetsValid = false;
    };
    Cache cache[maxBands];

    void glideBand (int index, float c);
    // True when another glideBand (index, c) would leave the band as it is.
    bool glideAtRest (int index, float c) const;
};
} // namespace vocaldsp
