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

// The song-colour stage: tone EQ, gentle saturation, three stereo-linked band
// compressors and stereo width, set by the preset and scaled by the amount, all in
// double precision. The owner sets the rate, settings and input loudness, then calls
// design(). design() and process() run on the audio thread: they allocate nothing and
// take no lock.
class Processor
{
public:
    double sampleRate = 48000.0;
    Settings settings;
    float inputLufs = -14.0f;

    // Recomputes every coefficient; the filter states and band envelopes are kept, so a
    // change of amount or input loudness does not click.
    void design();
    // Clears every filter state and the band envelopes without a new design.
    void clearState() noexcept;
    // Colours a stereo block in place.
    void process (float* left, float* right, int count) noexcept;

private:
    // One biquad's coefficients (a0 normalised to 1) in transposed direct form II.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    // The filters of one channel, in the order their states are kept.
    enum Filter
    {
        highPass, lowShelf, peak1, peak2, highShelf,
        lowPass200a, lowPass200b, highPass200a, highPass200b,
        lowPass3kA, lowPass3kB, highPass3kA, highPass3kB, allPass3k,
        filterCount
    };
    struct Band
    {
        double threshold = 0.0;   // dB, against the envelope's level
        double kneePower = 0.0;   // the envelope at which the soft knee begins
        double slope = 0.0;       // 1 - 1 / ratio
        double attack = 1.0, release = 1.0;
    };

    static double run (const Biquad&, double (&z)[2], double x) noexcept;
    void colourChannel (int channel, double x, double (&split)[3]) noexcept;

    Biquad filters[filterCount];
    double state[2][filterCount][2] {};   // [channel][filter][z1, z2]
    double envelope[3] {};                // low, mid, high band
    Band bands[3];
    bool useHighPass = false;
    double drive = 0.0, bias = 0.0, level = 1.0, inverseLevel = 1.0, scale = 1.0, tanhOfBias = 0.0;
    double width = 1.0;
    bool active = false;
};
}
