#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "dsp/ParametricEq.h"
#include "dsp/PitchDetector.h"
#include "dsp/PsolaShifter.h"
#include "dsp/VocalReverb.h"
#include "dsp/VoiceDynamics.h"

namespace vocaldsp
{
// The newest processed voice for the EQ window's analyser: a ring of the last
// 4096 samples and the slot written next. One writer (the voice chain, on the
// audio thread); readers take the samples behind `writePosition` without a lock.
struct SpectrumTap
{
    static constexpr int size = 4096;
    std::array<float, size> ring {};
    std::atomic<std::int32_t> writePosition { 0 };
};

// The live voice chain: pitch correction, harmony, voice effects, gate,
// compressor, EQ, de-esser, echo and reverbs, driven per call by one Params record.
// Switching any stage on or off fades or glides, so it never clicks: the effect
// filters and the bypassed EQ and de-esser crossfade over 10 ms, the echo and the
// reverbs fade, the harmony voice fades in and out, and pitch changes glide.
class VoiceChain
{
public:
    // Every setting of one run of the chain, as plain values: it refers to nothing,
    // so the audio thread can keep a private copy while the message thread edits
    // the parameters. Percentages are on the parameters' own 0..100 scale.
    struct Params
    {
        bool bypass = false;
        bool muted = false;                 // set by the chunk path only
        float micGain = 1.0f;               // linear
        bool tuneOn = true;
        std::int32_t tuneMode = 0;          // 0 Classic, 1 Natural, 2 Hard Tune, 3 Off
        float tuneAmount = 50.0f;           // percent
        float retuneMs = 40.0f;
        float humanize = 20.0f;             // percent
        float flexTune = 0.0f;              // percent
        float vibrato = 100.0f;             // percent
        std::uint16_t noteMask = 0;         // bit n = pitch class n allowed; 0 = all
        float tuningOffset = 0.0f;          // semitones, -0.5..0.5
        std::int32_t voiceFxMode = 0;       // 0..10
        bool harmonyOn = false;
        std::int32_t harmonyVoice = 0;      // 0 3rd Up, 1 5th Up, 2 3rd Down, 3 Octave Down, 4 Octave Up
        float harmonyMix = 50.0f;           // percent
        float gateThresholdDb = -54.0f;
        float gateRangeDb = -40.0f;         // 0 = the gate never attenuates
        float compAmount = 40.0f;           // percent; 1 or less switches the compressor off
        std::int32_t compMode = 0;          // 0 Vocal, 1 Soft, 2 Punchy, 3 Broadcast
        float compThresholdDb = -15.0f;
        float compRatio = 3.0f;
        float compMakeupDb = 3.0f;
        float makeupLimitDb = 1000.0f;      // ceiling of the effective make-up; set by the chunk path only
        std::array<ParametricEq::Band, 6> eqBands {}; // flat bells until filled
        float deEssAmount = 40.0f;          // percent
        float reverbMix = 35.0f;            // percent
        float reverbShortMix = 0.0f;        // percent
        float echoMix = 0.0f;               // percent
        std::int32_t reverbMode = 0;        // 0 Room, 1 Hall, 2 Plate, 3 Lush Echo
        bool reverbOn = true;
        bool echoOn = true;
    };

    // A source of parameter values: (identifier, default) -> value, the default
    // when the source holds nothing for that identifier.
    using ParamGetter = std::function<float (const juce::String&, float)>;

    // Fills a record from any source. Each identifier is asked for once; values
    // are kept within the parameters' ranges and a NaN counts as missing.
    // Allocates nothing itself, so it may run on the audio thread.
    static Params paramsFrom (const ParamGetter& get);

    // The identifiers paramsFrom asks for, each once, in a fixed order.
    static constexpr int numParamIds = 72;
    static const std::vector<juce::String>& paramIds();

    // Value handles of a source, one per identifier in the order of paramIds(); a
    // null handle stands for an identifier the source does not hold. A source looks
    // its handles up once, so that the audio thread reads values without a lookup.
    using ParamHandles = std::array<const std::atomic<float>*, numParamIds>;

    // Fills a record through handles: the same record as paramsFrom with a getter
    // that gives each handle's value, or the default for a null handle or a value
    // that is not a finite number. Allocates nothing and looks nothing up.
    static Params paramsFrom (const ParamHandles& handles) noexcept;

    // Fills a record from the parameter values stored with a take (a JSON object
    // keyed by parameter identifier). Anything that is not a number or a boolean,
    // or is missing, gives that parameter's default.
    static Params paramsFromTake (const juce::var& values);

    // What one process call did, for meters, the pitch displays and scoring.
    struct Info
    {
        float pitchHz = 0.0f;          // detected pitch after the octave guard, 0 when none
        float noteMidi = 0.0f;         // sung pitch as a MIDI number, 0 when none
        float appliedCents = 0.0f;     // correction applied in the block
        float targetNote = 0.0f;       // target as a MIDI number with the tuning offset, 0 when none
        float gateLevel = 0.0f;        // gate gain at the end of the block, 0..1
        float compReductionDb = 0.0f;  // 0 when the compressor is off
        float deEssReductionDb = 0.0f; // largest reduction in the block, 0 when bypassed
        float reverbDuckDb = 0.0f;     // the larger ducking of the two reverbs
    };

    static constexpr int numEqBands = 6;
    using EqBands = std::array<ParametricEq::Band, numEqBands>;

    // Builds the detector's transforms and the six-band EQ; nothing is sized for
    // a rate until prepare.
    VoiceChain();
    ~VoiceChain();

    VoiceChain (const VoiceChain&) = delete;
    VoiceChain& operator= (const VoiceChain&) = delete;

    // Sizes every stage for the rate (8000 Hz or less counts as 48000), puts the
    // given EQ bands in force at once and clears all running state. The only
    // operation besides the constructor that allocates.
    void prepare (double newSampleRate, const EqBands& bands);

    // Processes n mono input samples into the left output, and into the right one
    // when it is not null (then a copy of the left before the stereo stages). The
    // left output may be the input buffer itself; the two outputs must differ.
    // Allocates nothing and takes no lock. Fills every field of info; appends the
    // voice after the EQ to the tap when one is given.
    void process (const float* in, float* outL, float* outR, int n,
                  const Params& p, Info& info, SpectrumTap* tap) noexcept;

    // Runs the 65 Hz input high-pass in place over n raw voice samples, with its states
    // flushed to 0 below 1e-8 at the end: what the owner does to each
    // block before process, live and offline alike.
    void runInputHighPass (float* samples, int n) noexcept;

    // State. ------------------------------------------------------------------------
    double sampleRate = 48000.0;
    BiquadRecord inputHighPass;        // 65 Hz high-pass; run by the owner on the raw voice
    PitchDetector detector;
    PsolaShifter voiceShifter;         // lead voice; its grainLength is the chain's latency
    float smoothedHz = 0.0f;
    float correctionCents = 0.0f;
    float smoothedRatio = 1.0f;
    std::int32_t octaveJumpCount = 0;
    float pitchLag1 = 0.0f, pitchLag2 = 0.0f, prevPitchLag2 = 0.0f;
    float steadiness = 0.0f;
    float rawCorrectionCents = 0.0f;
    float glide = 0.0f;
    float settleTime = 0.0f;
    float trust = 1.0f;
    float heldCents = 0.0f;
    float holdTime = 0.015f;
    bool hasPitchHistory = false;
    std::int32_t currentNote = -1;
    float noteTime = 0.0f;
    PsolaShifter harmonyShifter;       // harmony voice, pure wet
    float harmonyRatio = 1.0f;
    float harmonyGain = 0.0f;
    std::int32_t harmonyNote = -1;
    bool harmonyActive = false;
    VoiceGate gate;
    VoiceCompressor compressor;
    float micGainSmoothed = 1.0f;
    ParametricEq eq { numEqBands };
    VoiceDeEsser deEsser;
    BiquadRecord fxHighPass, fxLowPass, fxPeak;
    std::int32_t fxMode = 0;           // voice effect whose filters are loaded, 0 none
    double fxPhase = 0.0;              // "Monster" growl phase, radians
    VocalReverb shortReverb;
    VocalReverb modeReverb;
    std::vector<float> echoLeft, echoRight;
    std::int32_t echoWrite = 0;
    float reverbFade = 1.0f, echoFade = 1.0f;
    std::int64_t pendingModulationSamples = 0;  // both reverbs' modulation is advanced by this before the next block

private:
    void resetCorrection() noexcept;
    void runVoiceEffectFilters (float* out, int n, int wantedMode) noexcept;
    void runEcho (float* outL, float* outR, int n, const Params& p, double blockSeconds) noexcept;
    void runReverbs (float* outL, float* outR, int n, const Params& p) noexcept;
    template <typename Stage>
    float crossfadeSection (float* out, int n, float start, float target, Stage&& stage) noexcept;

    bool prepared = false;       // process passes the input through until prepare ran
    float fxLevel = 0.0f;        // share of the voice-effect filters in the output, 0..1
    float fxStep = 0.0f;         // its change per sample: a 10 ms fade
    bool echoIdle = false;       // the echo skipped a block: its lines hold stale sound
    float harmonyInputLevel = 0.0f;  // fade-in of the harmony voice's input after a restart
    float harmonyInputStep = 0.0f;   // its change per sample: 10 ms
    float echoGain = 0.0f;           // echo gain reached at the end of the last block
    // Bypass crossfade of the EQ and the de-esser: level 1 = in, 0 = left out,
    // its change per sample (10 ms), and the dry copy a crossfade blends with.
    static constexpr int sectionChunk = 1024;
    float sectionLevel = 1.0f;
    float sectionStep = 0.0f;
    std::vector<float> sectionDry;
};
} // namespace vocaldsp
