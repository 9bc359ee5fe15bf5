#include "dsp/VoiceChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/Scales.h"

namespace vocaldsp
{
namespace
{
// Identifier of one field of a voice EQ band; band counted from 0, so
// band 0 with "TYPE" is "EQ1_TYPE".
juce::String eqId (int band, const char* field)
{
    return "EQ" + juce::String (band + 1) + "_" + field;
}

// Every identifier the record reads, built once when the program loads so that
// filling a record on the audio thread creates no strings.
struct Ids
{
    juce::String bypass { "BYPASS" }, micVolume { "MIC_VOLUME" }, tuneOn { "TUNE_ON" },
        tuneMode { "AUTOTUNE_MODE" }, tuneAmount { "AUTOTUNE_AMOUNT" }, retuneSpeed { "RETUNE_SPEED" },
        humanize { "HUMANIZE" }, flexTune { "FLEX_TUNE" }, vibrato { "VIBRATO" }, key { "KEY" },
        scale { "SCALE" }, tuningOffset { "TUNING_OFFSET" }, voiceFxMode { "VOICE_FX_MODE" },
        harmonyOn { "HARMONY_ON" }, harmonyVoice { "HARMONY_VOICE" }, harmonyMix { "HARMONY_MIX" },
        gateThreshold { "GATE_THRESH_DB" }, gateRange { "GATE_RANGE_DB" }, compAmount { "COMP_AMOUNT" },
        compMode { "COMP_MODE" }, compThreshold { "COMP_THRESH_DB" }, compRatio { "COMP_RATIO" },
        compMakeup { "COMP_MAKEUP_DB" }, deEssAmount { "DEESS_AMOUNT" }, reverbMix { "REVERB_MIX" },
        reverbShortMix { "REVERB_SHORT_MIX" }, echoMix { "ECHO_MIX" }, reverbMode { "REVERB_MODE" },
        reverbOn { "REVERB_ON" }, echoOn { "ECHO_ON" };

    juce::String notes[12];
    juce::String eqOn[6], eqType[6], eqFreq[6], eqGain[6], eqQ[6];

    Ids()
    {
        for (int n = 0; n < 12; ++n)
            notes[n] = "NOTE_" + juce::String (n);

        for (int b = 0; b < 6; ++b)
        {
            eqOn[b] = eqId (b, "ON");
            eqType[b] = eqId (b, "TYPE");
            eqFreq[b] = eqId (b, "FREQ");
            eqGain[b] = eqId (b, "GAIN");
            eqQ[b] = eqId (b, "Q");
        }
    }
};

const Ids ids;

// Reads values through the getter and keeps them inside the parameter ranges,
// so that a source holding nonsense still gives a usable record.
struct Reader
{
    const VoiceChain::ParamGetter& get;

    float number (const juce::String& id, float fallback, float lo, float hi) const
    {
        float v = get (id, fallback);
        if (std::isnan (v))
            v = fallback;
        return std::clamp (v, lo, hi);
    }

    bool flag (const juce::String& id, float fallback) const
    {
        return number (id, fallback, 0.0f, 1.0f) > 0.5f;
    }

    // A choice index, truncated toward zero (a stored 2.9 selects item 2).
    std::int32_t choice (const juce::String& id, float fallback, int lastIndex) const
    {
        return static_cast<std::int32_t> (number (id, fallback, 0.0f, static_cast<float> (lastIndex)));
    }
};
} // namespace

VoiceChain::Params VoiceChain::paramsFrom (const ParamGetter& get)
{
    const Reader read { get };
    Params p; // the defaults of every field; each is overwritten below

    p.bypass = read.flag (ids.bypass, 0.0f);
    p.micGain = read.number (ids.micVolume, 100.0f, 0.0f, 150.0f) / 100.0f;
    p.tuneOn = read.flag (ids.tuneOn, 1.0f);
    p.tuneMode = read.choice (ids.tuneMode, 0.0f, 4);
    p.tuneAmount = read.number (ids.tuneAmount, 50.0f, 0.0f, 100.0f);
    p.retuneMs = read.number (ids.retuneSpeed, 40.0f, 0.0f, 400.0f);
    p.humanize = read.number (ids.humanize, 20.0f, 0.0f, 100.0f);
    p.flexTune = read.number (ids.flexTune, 0.0f, 0.0f, 100.0f);
    p.vibrato = read.number (ids.vibrato, 100.0f, 0.0f, 100.0f);

    std::uint16_t custom = 0;
    for (int n = 0; n < 12; ++n)
        if (read.flag (ids.notes[n], 0.0f))
            custom = static_cast<std::uint16_t> (custom | (1u << n));
    const int key = read.choice (ids.key, 0.0f, 11);
    const int scale = read.choice (ids.scale, 0.0f, 6);
    p.noteMask = scales::maskFor (key, scale, custom);

    p.tuningOffset = std::clamp (read.number (ids.tuningOffset, 0.0f, -50.0f, 50.0f) / 100.0f, -0.5f, 0.5f);
    p.voiceFxMode = read.choice (ids.voiceFxMode, 0.0f, 10);
    p.harmonyOn = read.flag (ids.harmonyOn, 0.0f);
    p.harmonyVoice = read.choice (ids.harmonyVoice, 0.0f, 4);
    p.harmonyMix = read.number (ids.harmonyMix, 50.0f, 0.0f, 100.0f);
    p.gateThresholdDb = read.number (ids.gateThreshold, -54.0f, -80.0f, -20.0f);
    p.gateRangeDb = read.number (ids.gateRange, -40.0f, -60.0f, 0.0f);
    p.compAmount = read.number (ids.compAmount, 40.0f, 0.0f, 100.0f);
    p.compMode = read.choice (ids.compMode, 0.0f, 3);
    p.compThresholdDb = read.number (ids.compThreshold, -15.0f, -40.0f, 0.0f);
    p.compRatio = read.number (ids.compRatio, 3.0f, 1.0f, 10.0f);
    p.compMakeupDb = read.number (ids.compMakeup, 3.0f, 0.0f, 18.0f);

    for (int b = 0; b < 6; ++b)
    {
        const auto d = ParametricEq::defaultBand (b);
        auto& band = p.eqBands[static_cast<std::size_t> (b)];
        band.on = read.flag (ids.eqOn[b], 1.0f);
        band.type = read.choice (ids.eqType[b], static_cast<float> (d.type), 4);
        band.freqHz = read.number (ids.eqFreq[b], d.freqHz, 20.0f, 20000.0f);
        band.gainDb = read.number (ids.eqGain[b], d.gainDb, -18.0f, 18.0f);
        band.q = read.number (ids.eqQ[b], d.q, 0.1f, 10.0f);
    }

    p.deEssAmount = read.number (ids.deEssAmount, 40.0f, 0.0f, 100.0f);
    p.reverbMix = read.number (ids.reverbMix, 35.0f, 0.0f, 100.0f);
    p.reverbShortMix = read.number (ids.reverbShortMix, 0.0f, 0.0f, 100.0f);
    p.echoMix = read.number (ids.echoMix, 0.0f, 0.0f, 100.0f);
    p.reverbMode = read.choice (ids.reverbMode, 0.0f, 3);
    p.reverbOn = read.flag (ids.reverbOn, 1.0f);
    p.echoOn = read.flag (ids.echoOn, 1.0f);
    return p;
}

VoiceChain::Params VoiceChain::paramsFromTake (const juce::var& values)
{
    return paramsFrom ([&values] (const juce::String& id, float fallback) -> float
    {
        if (! values.isObject())
            return fallback;

        const juce::var& v = values[juce::Identifier (id)];
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            return fallback;

        // Doubles beyond the float range become the largest float of that sign
        // (and are then limited to the parameter's range); a NaN stays NaN.
        constexpr double largest = std::numeric_limits<float>::max();
        const double d = static_cast<double> (v);
        if (d > largest)
            return std::numeric_limits<float>::max();
        if (d < -largest)
            return std::numeric_limits<float>::lowest();
        return static_cast<float> (d);
    });
}
} // namespace vocaldsp
