#pragma once
#include <juce_core/juce_core.h>

// The song colour of a take: a one-knob finishing treatment of the whole stereo mix,
// chosen by a preset and an amount and stored under "master" in "take.json".
namespace mastercolor
{
struct Settings
{
    int preset = 0;          // 0 off, 1 warm, 2 bright, 3 vintage, 4 live, 5 ballad
    float amount = 60.0f;    // 0..100 %

    bool isActive() const noexcept { return preset != 0 && amount > 0.0f; }
    // Void when off, else {"preset": name, "amount": number}.
    juce::var toVar() const;
    // Anything that is not an object gives off and 60; unknown names give off.
    static Settings fromVar (const juce::var&);
};

// The song-colour stage: a tone curve and a level change per preset, scaled by the
// amount. The owner sets the rate, settings and input loudness, then calls design().
class Processor
{
public:
    double sampleRate = 48000.0;
    Settings settings;
    float inputLufs = -14.0f;

    // Recomputes the filters and gains; the filter states are kept.
    void design();
    // Clears the filter states without a new design.
    void clearState() noexcept;
    // Colours a stereo block in place.
    void process (float* left, float* right, int count) noexcept;

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    Biquad low, high;
    double state[2][2][2] {};   // [channel][filter][z1, z2]
    float outputGain = 1.0f;
    bool active = false;
};
}
