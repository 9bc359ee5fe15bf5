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

// Every identifier the record reads, in the order of paramIds(). Built once when
// the program loads, so that filling a record on the audio thread creates no strings.
enum Slot : int
{
    bypass, micVolume, tuneOn, tuneMode, tuneAmount, retuneSpeed, humanize, flexTune, vibrato,
    note0, key = note0 + 12, scale, tuningOffset, voiceFxMode, harmonyOn, harmonyVoice, harmonyMix,
    gateThreshold, gateRange, compAmount, compMode, compThreshold, compRatio, compMakeup,
    eq0, deEssAmount = eq0 + 6 * 5, reverbMix, reverbShortMix, echoMix, reverbMode, reverbOn, echoOn,
    slotCount
};
static_assert (slotCount == VoiceChain::numParamIds);

// Slot of one field of a voice EQ band: 0 ON, 1 TYPE, 2 FREQ, 3 GAIN, 4 Q.
constexpr int eqSlot (int band, int field) noexcept { return eq0 + band * 5 + field; }

std::vector<juce::String> makeIds()
{
    std::vector<juce::String> names ((size_t) slotCount);
    auto at = [&names] (int slot) -> juce::String& { return names[(size_t) slot]; };
    at (bypass) = "BYPASS";
    at (micVolume) = "MIC_VOLUME";
    at (tuneOn) = "TUNE_ON";
    at (tuneMode) = "AUTOTUNE_MODE";
    at (tuneAmount) = "AUTOTUNE_AMOUNT";
    at (retuneSpeed) = "RETUNE_SPEED";
    at (humanize) = "HUMANIZE";
    at (flexTune) = "FLEX_TUNE";
    at (vibrato) = "VIBRATO";
    for (int n = 0; n < 12; ++n)
        at (note0 + n) = "NOTE_" + juce::String (n);
    at (key) = "KEY";
    at (scale) = "SCALE";
    at (tuningOffset) = "TUNING_OFFSET";
    at (voiceFxMode) = "VOICE_FX_MODE";
    at (harmonyOn) = "HARMONY_ON";
    at (harmonyVoice) = "HARMONY_VOICE";
    at (harmonyMix) = "HARMONY_MIX";
    at (gateThreshold) = "GATE_THRESH_DB";
    at (gateRange) = "GATE_RANGE_DB";
    at (compAmount) = "COMP_AMOUNT";
    at (compMode) = "COMP_MODE";
    at (compThreshold) = "COMP_THRESH_DB";
    at (compRatio) = "COMP_RATIO";
    at (compMakeup) = "COMP_MAKEUP_DB";
    static const char* const fields[5] = { "ON", "TYPE", "FREQ", "GAIN", "Q" };
    for (int b = 0; b < 6; ++b)
        for (int f = 0; f < 5; ++f)
            at (eqSlot (b, f)) = eqId (b, fields[f]);
    at (deEssAmount) = "DEESS_AMOUNT";
    at (reverbMix) = "REVERB_MIX";
    at (reverbShortMix) = "REVERB_SHORT_MIX";
    at (echoMix) = "ECHO_MIX";
    at (reverbMode) = "REVERB_MODE";
    at (reverbOn) = "REVERB_ON";
    at (echoOn) = "ECHO_ON";
    return names;
}

const std::vector<juce::String> ids = makeIds();

// Reads values through get (slot, fallback) and keeps them inside the parameter
// ranges, so that a source holding nonsense still gives a usable record.
template <typename Get>
struct Reader
{
    const Get& get;

    float number (int slot, float fallback, float lo, float hi) const
    {
        float v = get (slot, fallback);
        if (std::isnan (v))
            v = fallback;
        return std::clamp (v, lo, hi);
    }

    bool flag (int slot, float fallback) const
    {
        return number (slot, fallback, 0.0f, 1.0f) > 0.5f;
    }

    // A choice index, truncated toward zero (a stored 2.9 selects item 2).
    std::int32_t choice (int slot, float fallback, int lastIndex) const
    {
        return static_cast<std::int32_t> (number (slot, fallback, 0.0f, static_cast<float> (lastIndex)));
    }
};

// Fills a record; each slot is asked for once.
template <typename Get>
VoiceChain::Params fill (const Get& get)
{
    const Reader<Get> read { get };
    VoiceChain::Params p; // the defaults of every field; each is overwritten below

    p.bypass = read.flag (bypass, 0.0f);
    p.micGain = read.number (micVolume, 100.0f, 0.0f, 150.0f) / 100.0f;
    p.tuneOn = read.flag (tuneOn, 1.0f);
    p.tuneMode = read.choice (tuneMode, 0.0f, 4);
    p.tuneAmount = read.number (tuneAmount, 50.0f, 0.0f, 100.0f);
    p.retuneMs = read.number (retuneSpeed, 40.0f, 0.0f, 400.0f);
    p.humanize = read.number (humanize, 20.0f, 0.0f, 100.0f);
    p.flexTune = read.number (flexTune, 0.0f, 0.0f, 100.0f);
    p.vibrato = read.number (vibrato, 100.0f, 0.0f, 100.0f);

    std::uint16_t custom = 0;
    for (int n = 0; n < 12; ++n)
        if (read.flag (note0 + n, 0.0f))
            custom = static_cast<std::uint16_t> (custom | (1u << n));
    const int keyIndex = read.choice (key, 0.0f, 11);
    const int scaleIndex = read.choice (scale, 0.0f, 6);
    p.noteMask = scales::maskFor (keyIndex, scaleIndex, custom);

    p.tuningOffset = std::clamp (read.number (tuningOffset, 0.0f, -50.0f, 50.0f) / 100.0f, -0.5f, 0.5f);
    p.voiceFxMode = read.choice (voiceFxMode, 0.0f, 10);
    p.harmonyOn = read.flag (harmonyOn, 0.0f);
    p.harmonyVoice = read.choice (harmonyVoice, 0.0f, 4);
    p.harmonyMix = read.number (harmonyMix, 50.0f, 0.0f, 100.0f);
    p.gateThresholdDb = read.number (gateThreshold, -54.0f, -80.0f, -20.0f);
    p.gateRangeDb = read.number (gateRange, -40.0f, -60.0f, 0.0f);
    p.compAmount = read.number (compAmount, 40.0f, 0.0f, 100.0f);
    p.compMode = read.choice (compMode, 0.0f, 3);
    p.compThresholdDb = read.number (compThreshold, -15.0f, -40.0f, 0.0f);
    p.compRatio = read.number (compRatio, 3.0f, 1.0f, 10.0f);
    p.compMakeupDb = read.number (compMakeup, 3.0f, 0.0f, 18.0f);

    for (int b = 0; b < 6; ++b)
    {
        const auto d = ParametricEq::defaultBand (b);
        auto& band = p.eqBands[static_cast<std::size_t> (b)];
        band.on = read.flag (eqSlot (b, 0), 1.0f);
        band.type = read.choice (eqSlot (b, 1), static_cast<float> (d.type), 4);
        band.freqHz = read.number (eqSlot (b, 2), d.freqHz, 20.0f, 20000.0f);
        band.gainDb = read.number (eqSlot (b, 3), d.gainDb, -18.0f, 18.0f);
        band.q = read.number (eqSlot (b, 4), d.q, 0.1f, 10.0f);
    }

    p.deEssAmount = read.number (deEssAmount, 40.0f, 0.0f, 100.0f);
    p.reverbMix = read.number (reverbMix, 35.0f, 0.0f, 100.0f);
    p.reverbShortMix = read.number (reverbShortMix, 0.0f, 0.0f, 100.0f);
    p.echoMix = read.number (echoMix, 0.0f, 0.0f, 100.0f);
    p.reverbMode = read.choice (reverbMode, 0.0f, 3);
    p.reverbOn = read.flag (reverbOn, 1.0f);
    p.echoOn = read.flag (echoOn, 1.0f);
    return p;
}
} // namespace

const std::vector<juce::String>& VoiceChain::paramIds()
{
    return ids;
}

VoiceChain::Params VoiceChain::paramsFrom (const ParamGetter& get)
{
    return fill ([&get] (int slot, float fallback) { return get (ids[(size_t) slot], fallback); });
}

VoiceChain::Params VoiceChain::paramsFrom (const ParamHandles& handles) noexcept
{
    return fill ([&handles] (int slot, float fallback)
    {
        // A missing handle, or a value that is not a finite number, gives the default.
        const auto* handle = handles[(size_t) slot];
        if (handle == nullptr)
            return fallback;
        const float value = handle->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : fallback;
    });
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
void VoiceChain::runInputHighPass (float* samples, int n) noexcept
{
    auto& hp = inputHighPass;
    const juce::SpinLock::ScopedLockType lock (hp.lock);
    if (! hp.active)
        return;
    float s1 = hp.s1, s2 = hp.s2;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float y = hp.b0 * x + s1;
        s1 = hp.b1 * x - hp.a1 * y + s2;
        s2 = hp.b2 * x - hp.a2 * y;
        samples[i] = y;
    }
    hp.s1 = std::abs (s1) > 1.0e-8f ? s1 : 0.0f;
    hp.s2 = std::abs (s2) > 1.0e-8f ? s2 : 0.0f;
}

} // namespace vocaldsp
