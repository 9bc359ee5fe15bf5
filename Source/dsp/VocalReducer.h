#pragma once
#include <atomic>

namespace vocaldsp
{
// Lowers the centre of a stereo mix (what both channels share) between 150 Hz and
// 6 kHz, where a lead vocal sits, leaving the sides and the rest of the spectrum as
// they are. It measures the side-to-mid balance in 0.1 s windows and holds back while
// the music is close to mono, where removing the centre would remove everything.
class VocalReducer
{
public:
    // Trapezoidal (zero-delay-feedback) state-variable filter with Butterworth damping.
    struct SplitFilter
    {
        float g = 0.0f;
        float k = 1.4142135f;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        void design (double cutoffHz, double rate);
        void clear() { s1 = s2 = 0.0f; }

        // Feeds one sample; returns the low-pass output and gives the band-pass one.
        float run (float x, float& bandPass)
        {
            const float t = x - s2;
            const float bp = a1 * s1 + a2 * t;
            const float lp = s2 + a2 * s1 + a3 * t;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
            bandPass = bp;
            return lp;
        }
    };

    VocalReducer() = default;

    // Designs the filters for the rate (8000 Hz or below counts as 48000) and clears the
    // detector and the amount; `amount` and `enabled` keep their values.
    void prepare (double newSampleRate);

    // Works in place on both channels; does nothing when right is null.
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    SplitFilter lowSplit;    // low-pass at 150 Hz on the mid signal
    SplitFilter highSplit;   // high-pass at 6 kHz on what lies above 150 Hz
    float smoothing = 0.9998f;
    float smoothedAmount = 0.0f;   // share of the centre band removed right now, 0..1
    float amount = 0.7f;           // requested share, 0..1 (written by the owner)
    bool enabled = false;          // written by the owner
    double midEnergy = 0.0;
    double sideEnergy = 0.0;
    int windowCount = 0;
    int windowLength = 4800;

    // Read-outs for display, read from the message thread while audio runs.
    std::atomic<bool> nearMono { true };
    std::atomic<bool> monoChecked { false };
    std::atomic<float> amountPercent { 0.0f };

private:
    void clearState();
};
} // namespace vocaldsp
