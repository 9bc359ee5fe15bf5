#pragma once
#include <vector>

namespace vocaldsp
{
// Stereo look-ahead peak limiter. The signal is delayed by `lookahead` samples
// (about 1 ms) while the gain is lowered ahead of every peak, so that no output
// sample exceeds `ceiling`: instant attack, 80 ms release, and a moving average
// of the gain over the look-ahead that turns each gain step into a ramp. Both
// channels share one gain, so the stereo image holds still while limiting.
//
// Usage: `prepare`, set `ceiling`, then `process` block by block and read
// `reductionDb` after each block. Only `prepare` allocates.
class Limiter
{
public:
    Limiter() = default;

    // Takes the rate (8000 Hz or less means 48000), sets the look-ahead and the
    // release, sizes the rings and resets. `ceiling` is left as it is.
    void prepare (double newSampleRate);

    // Clears the state without resizing: silence in the delay, unity gain.
    void reset() noexcept;

    // Limits the block in place; the output is the input of `lookahead` samples
    // earlier. `right` may be null for a mono signal. Sets `reductionDb`.
    void process (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int lookahead = 48;          // look-ahead and delay of the signal, in samples
    float ceiling = 0.891f;      // largest output magnitude (linear), written by the caller
    float releaseCoeff = 0.001f; // share of the distance to the held target recovered per sample
    float reductionDb = 0.0f;    // largest gain reduction of the last block, 0..60 dB

private:
    std::vector<float> delayLeft, delayRight;  // lookahead + 1 samples of delayed input
    std::vector<float> targetRing;             // target gains of the newest lookahead + 1 samples
    std::vector<float> averageRing;            // the follower's recent gains, lookahead values
    int writeIndex = 0;                        // position in the rings of lookahead + 1 entries
    int lowTargets = 0;                        // entries of targetRing below 1
    int steadySamples = 0;                     // samples in a row the follower kept its value (capped)
    double averageSum = 0.0;                   // running sum of averageRing
    float gain = 1.0f;                         // gain follower
};
} // namespace vocaldsp
