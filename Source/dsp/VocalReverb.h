#pragma once
#include <juce_core/juce_core.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vocaldsp
{
// One sample of a biquad in transposed direct form II on any record with the
// coefficients b0, b1, b2, a1, a2 (a0 normalised to 1) and the states s1, s2. An output
// of 1e-8 or less in magnitude becomes 0, so that a decaying filter never runs on
// denormals; the one test of the magnitude goes one way for as long as the voice
// sounds (and for as long as a filter rests at 0), so it predicts well and stays off
// the recursion from one output to the next. (Two tests of the signed value would
// follow the signal's sign, which no predictor can; a mask would sit on the recursion.)
template <typename Record>
[[gnu::always_inline]] inline float biquadStep (Record& f, float x) noexcept
{
    float y = f.b0 * x + f.s1;
    if (__builtin_expect (std::fabs (y) <= 1.0e-8f, 0))
        y = 0.0f;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

// A biquad record shared by the voice stages: coefficients (a0 normalised to 1) and
// the two states of the transposed direct form II. It has no lock: its coefficients
// are loaded and its states cleared by the stage that owns it, in prepare (which the
// host never runs during a block) or on the audio thread between the samples it filters,
// so no two threads ever touch one record at once.
struct BiquadRecord
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    bool active = false;   // true once coefficients were set

    // One sample; outputs of 1e-8 or less in magnitude become 0 so that a
    // decaying filter never runs on denormals.
    float step (float x) noexcept { return biquadStep (*this, x); }
};

// Stereo reverb of the voice: band-limited input, pre-delay, a four-stage
// eight-channel diffuser (delays, sign flips, Hadamard mixing), an eight-line
// feedback delay network with Householder feedback, per-line damping and slowly
// modulated read positions, ducking of the wet signal while the singer is loud,
// and a smoothed wet/dry mix.
//
// Usage: set `mode` (or leave it at -1 for "Hall"), `prepare`, then per block set
// `wet` and call `process`. To change the preset between blocks set `mode` and
// `preset` (see `presetFor`) and call `applyParams`; the rings keep their
// contents, so the old tail rings on. Only `prepare` allocates.
class VocalReverb
{
public:
    // A ring of floats whose size is a power of two. `read (d)` after a write
    // returns the value written d writes before the last one.
    struct DelayRing
    {
        std::vector<float> data;
        std::int32_t mask = 0;
        std::int32_t writeIndex = 0;

        // The smallest power of two above minLength (at most 2^30).
        static std::int32_t sizeFor (std::int32_t minLength) noexcept;
        // Sizes the ring to sizeFor (minLength), zero-filled.
        void allocate (std::int32_t minLength);
        // Gives the ring the size sizeFor (minLength) but no samples: for a stage whose
        // delays the size bounds while it reads another line.
        void sizeOnly (std::int32_t minLength);
        void clear() noexcept;
        std::int32_t size() const noexcept { return mask + 1; }

        void write (float v) noexcept
        {
            data[(size_t) writeIndex] = v;
            writeIndex = (writeIndex + 1) & mask;
        }

        float read (std::int32_t d) const noexcept
        {
            return data[(size_t) ((writeIndex - 1 - d) & mask)];
        }
    };

    struct Preset
    {
        double preDelayMs = 22.0;     // pre-delay
        double diffusionMs = 45.0;    // length of the last diffuser stage
        double lateMinMs = 60.0;      // shortest feedback line
        double lateMaxMs = 140.0;     // longest feedback line
        double decaySeconds = 2.3;    // time to fall 60 dB, before the 1.25 stretch
        double dampingHz = 5000.0;    // cutoff of the per-line damping
        double highPassHz = 180.0;    // input high-pass
        double lowPassHz = 8500.0;    // input low-pass
        double modDepthMs = 0.4;      // modulation depth
        double modRateHz = 0.5;       // modulation rate
        float earlyLevel = 0.35f;     // diffuser output in the wet signal
        float lateLevel = 1.0f;       // feedback lines in the wet signal
        float duckDb = 6.0f;          // largest ducking of the wet signal
    };

    static constexpr int numModes = 4;          // 0 "Room", 1 "Hall", 2 "Plate", 3 "Lush Echo"
    static constexpr int numStages = 4;
    static constexpr int numChannels = 8;

    // The preset of a mode; modes outside 0..3 are clamped to that range.
    static Preset presetFor (int modeIndex) noexcept;

    VocalReverb() = default;

    // Sizes and clears every ring for the rate (8000 Hz or less means 48000),
    // computes the smoothing coefficients, loads the preset of `mode` (-1 gives
    // "Hall", others are clamped to 0..3), then applies it and resets.
    void prepare (double newSampleRate);

    // Derives delays, signs, line lengths, gains, modulation and filters from
    // `mode`, `preset` and `sampleRate`. Safe on the audio thread.
    void applyParams() noexcept;

    // Clears the rings, damping, filter states, input envelope and ducking;
    // the wet level jumps to `wet`. Modulation phases run on.
    void reset() noexcept;

    // Moves the modulation on (phases and anchors) as `numSamples` samples of
    // `process` would.
    void advanceModulation (std::int64_t numSamples) noexcept;

    // Adds the reverb in place; `right` may be null for a mono signal. At zero wet,
    // once the wet level has glided out, the network rests (the input passes as it
    // is) and starts again empty when the wet level rises.
    void process (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    std::int32_t mode = -1;            // preset in force, -1 none yet
    Preset preset;

    // The pre-delay line also feeds the first diffuser stage, which reads it its own
    // delays further back (a channel of sign -1 reads preDelayNegated, its samples
    // negated, written with it); that stage's rings have a size (it bounds its delays)
    // but no samples and no write position of their own.
    DelayRing preDelayLine, preDelayNegated;
    std::int32_t preDelayMax = 0;      // longest pre-delay, samples
    DelayRing diffusers[numStages][numChannels];
    std::int32_t diffuserDelay[numStages][numChannels] {};
    float diffuserSign[numStages][numChannels] {};
    DelayRing lateLines[numChannels];
    float lateLength[numChannels] {};  // nominal line length in samples
    float lateGain[numChannels] {};
    float lateDamp[numChannels] {};    // damping low-pass state
    float latePhase[numChannels] {};   // modulation phase, radians
    float lateRate[numChannels] {};    // phase step per sample
    // The sine of a line's phase is worked out exactly once every modulationGroup
    // samples (counted from the last applyParams, whatever the blocks) at the anchor,
    // and in between from the anchor's sine and cosine by a short series in the phase
    // moved since: lateAnchor is the phase at the anchor (taken 2 pi back with the
    // phase when it wraps), modulationCount the samples since the anchor, 0 when the
    // next sample is an anchor.
    static constexpr int modulationGroup = 16;
    float lateAnchor[numChannels] {};
    std::int32_t modulationCount = 0;
    float modDepth = 0.0f;             // samples
    float dampCoeff = 0.0f;
    std::int32_t preDelaySamples = 0;
    BiquadRecord highPass, lowPass;

    float wet = 0.0f;                  // owner: wanted wet level 0..1
    float wetSmoothed = 0.0f, wetCoeff = 0.0f;
    float inputEnv = 0.0f, envAttack = 0.0f, envRelease = 0.0f;
    float duckDbSmoothed = 0.0f, duckGain = 1.0f, duckRise = 0.0f, duckFall = 0.0f;
    bool asleep = false;               // resting at zero wet; wakes cleared
};
} // namespace vocaldsp
