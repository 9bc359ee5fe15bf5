#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

#include "dsp/ParametricEq.h"

namespace vocaldsp
{
// The live voice chain: pitch correction, harmony, voice effects, gate,
// compressor, EQ, de-esser, echo and reverbs, driven per call by one Params record.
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

    // Fills a record from the parameter values stored with a take (a JSON object
    // keyed by parameter identifier). Anything that is not a number or a boolean,
    // or is missing, gives that parameter's default.
    static Params paramsFromTake (const juce::var& values);
};
} // namespace vocaldsp
