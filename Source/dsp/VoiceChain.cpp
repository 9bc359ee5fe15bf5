#include "dsp/VoiceChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/ParameterTable.h"
#include "dsp/Scales.h"

namespace vocaldsp
{
namespace
{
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
    at (bypass) = paramid::bypass;
    at (micVolume) = paramid::micVolume;
    at (tuneOn) = paramid::tuneOn;
    at (tuneMode) = paramid::autotuneMode;
    at (tuneAmount) = paramid::autotuneAmount;
    at (retuneSpeed) = paramid::retuneSpeed;
    at (humanize) = paramid::humanize;
    at (flexTune) = paramid::flexTune;
    at (vibrato) = paramid::vibrato;
    for (int n = 0; n < 12; ++n)
        at (note0 + n) = paramtable::noteParamId (n);
    at (key) = paramid::key;
    at (scale) = paramid::scale;
    at (tuningOffset) = paramid::tuningOffset;
    at (voiceFxMode) = paramid::voiceFxMode;
    at (harmonyOn) = paramid::harmonyOn;
    at (harmonyVoice) = paramid::harmonyVoice;
    at (harmonyMix) = paramid::harmonyMix;
    at (gateThreshold) = paramid::gateThreshDb;
    at (gateRange) = paramid::gateRangeDb;
    at (compAmount) = paramid::compAmount;
    at (compMode) = paramid::compMode;
    at (compThreshold) = paramid::compThreshDb;
    at (compRatio) = paramid::compRatio;
    at (compMakeup) = paramid::compMakeupDb;
    for (int b = 0; b < 6; ++b)
        for (int f = 0; f < 5; ++f)
            at (eqSlot (b, f)) = paramtable::eqParamId (b, paramid::band::fields[f]);
    at (deEssAmount) = paramid::deessAmount;
    at (reverbMix) = paramid::reverbMix;
    at (reverbShortMix) = paramid::reverbShortMix;
    at (echoMix) = paramid::echoMix;
    at (reverbMode) = paramid::reverbMode;
    at (reverbOn) = paramid::reverbOn;
    at (echoOn) = paramid::echoOn;
    return names;
}

const std::vector<juce::String> ids = makeIds();

// The fresh value and the range of each slot, from the parameter table; built with the
// identifiers, so that filling a record looks nothing up.
struct Limits
{
    float fallback = 0.0f, lo = 0.0f, hi = 1.0f;
};

std::vector<Limits> makeLimits()
{
    std::vector<Limits> limits (ids.size());
    for (size_t slot = 0; slot < ids.size(); ++slot)
    {
        const auto* row = paramtable::find (ids[slot]);
        jassert (row != nullptr);   // every identifier the record reads is a row of the table
        if (row != nullptr)
            limits[slot] = { row->fresh, row->min, row->max };
    }

    // A source without the note switches or the scale reads as no notes and major (so
    // C major with the key's fresh C), where a fresh tree has C major's switches and the
    // chromatic scale.
    for (int n = 0; n < 12; ++n)
        limits[(size_t) (note0 + n)].fallback = 0.0f;
    limits[(size_t) scale].fallback = 0.0f;
    return limits;
}

const std::vector<Limits> limits = makeLimits();

// Reads values through get (slot, fallback) and keeps them inside the parameter
// ranges, so that a source holding nonsense still gives a usable record.
template <typename Get>
struct Reader
{
    const Get& get;

    float number (int slot) const
    {
        const auto& limit = limits[(size_t) slot];
        float v = get (slot, limit.fallback);
        if (std::isnan (v))
            v = limit.fallback;
        return std::clamp (v, limit.lo, limit.hi);
    }

    bool flag (int slot) const
    {
        return number (slot) > 0.5f;
    }

    // A choice index, truncated toward zero (a stored 2.9 selects item 2).
    std::int32_t choice (int slot) const
    {
        return static_cast<std::int32_t> (number (slot));
    }
};

// Fills a record; each slot is asked for once.
template <typename Get>
VoiceChain::Params fill (const Get& get)
{
    const Reader<Get> read { get };
    VoiceChain::Params p; // the defaults of every field; each is overwritten below

    p.bypass = read.flag (bypass);
    p.micGain = read.number (micVolume) / 100.0f;
    p.tuneOn = read.flag (tuneOn);
    p.tuneMode = read.choice (tuneMode);
    p.tuneAmount = read.number (tuneAmount);
    p.retuneMs = read.number (retuneSpeed);
    p.humanize = read.number (humanize);
    p.flexTune = read.number (flexTune);
    p.vibrato = read.number (vibrato);

    std::uint16_t custom = 0;
    for (int n = 0; n < 12; ++n)
        if (read.flag (note0 + n))
            custom = static_cast<std::uint16_t> (custom | (1u << n));
    const int keyIndex = read.choice (key);
    const int scaleIndex = read.choice (scale);
    p.noteMask = scales::maskFor (keyIndex, scaleIndex, custom);

    p.tuningOffset = std::clamp (read.number (tuningOffset) / 100.0f, -0.5f, 0.5f);
    p.voiceFxMode = read.choice (voiceFxMode);
    p.harmonyOn = read.flag (harmonyOn);
    p.harmonyVoice = read.choice (harmonyVoice);
    p.harmonyMix = read.number (harmonyMix);
    p.gateThresholdDb = read.number (gateThreshold);
    p.gateRangeDb = read.number (gateRange);
    p.compAmount = read.number (compAmount);
    p.compMode = read.choice (compMode);
    p.compThresholdDb = read.number (compThreshold);
    p.compRatio = read.number (compRatio);
    p.compMakeupDb = read.number (compMakeup);

    for (int b = 0; b < 6; ++b)
    {
        auto& band = p.eqBands[static_cast<std::size_t> (b)];
        band.on = read.flag (eqSlot (b, 0));
        band.type = read.choice (eqSlot (b, 1));
        band.freqHz = read.number (eqSlot (b, 2));
        band.gainDb = read.number (eqSlot (b, 3));
        band.q = read.number (eqSlot (b, 4));
    }

    p.deEssAmount = read.number (deEssAmount);
    p.reverbMix = read.number (reverbMix);
    p.reverbShortMix = read.number (reverbShortMix);
    p.echoMix = read.number (echoMix);
    p.reverbMode = read.choice (reverbMode);
    p.reverbOn = read.flag (reverbOn);
    p.echoOn = read.flag (echoOn);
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
