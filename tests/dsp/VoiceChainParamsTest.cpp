/*
 * Checks how a VoiceChain::Params record is filled from three kinds of source: a getter callback,
 * an array of value handles, and a stored take parsed from JSON. Most tests put a few values into
 * a source, build the record and compare its fields with the expected result, which is in the
 * record's units rather than the source's. The getter path is pinned down first, by tables of
 * identifiers, defaults, limits and note masks. The handle path, and takes with unusable content,
 * are then compared field by field with records the getter path gives. Two tests also require that
 * building a record allocates no memory.
 */
#include <gtest/gtest.h>

#include "dsp/ParameterTable.h"
#include "dsp/VoiceChain.h"
#include "support/AllocCounter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using vocaldsp::VoiceChain;
using Params = VoiceChain::Params;

namespace
{
// A source that holds nothing: every read gives the caller's default.
const VoiceChain::ParamGetter emptySource = [] (const juce::String&, float fallback) { return fallback; };

// A source holding the given values.
VoiceChain::ParamGetter sourceOf (std::map<std::string, float> values)
{
    // The map is captured by value, so the returned getter owns its data and stays usable after
    // the argument is gone. An identifier outside the map gets the caller's fallback, which lets a
    // test set one value and leave the rest at their defaults.
    return [values] (const juce::String& id, float fallback)
    {
        const auto it = values.find (id.toStdString());
        return it != values.end() ? it->second : fallback;
    };
}

// One EQ band in the units the source uses. The type is the index of a choice, passed to the
// getter as a float like the other values.
struct BandRow
{
    int type;
    float freqHz, gainDb, q;
    bool on;
};

// The voice EQ as the parameter tree starts.
const BandRow defaultBands[6] = {
    { 0, 70.0f, 0.0f, 0.707f, true },      // Low Cut
    { 1, 110.0f, -2.0f, 0.707f, true },    // Low Shelf
    { 2, 380.0f, -1.5f, 1.1f, true },      // Bell
    { 2, 1200.0f, 0.0f, 1.0f, true },      // Bell
    { 2, 2800.0f, 3.0f, 1.0f, true },      // Bell
    { 3, 8500.0f, 4.0f, 0.707f, true },    // High Shelf
};

// Compares with exact equality, not a tolerance, because two paths given the same values must end
// in identical floats. A NaN in a field fails too, since NaN never equals itself. A field that is
// not listed here is not compared, so a new one in Params needs its own line. The checks are
// non-fatal and do not say which case was running; callers that loop add a SCOPED_TRACE for that.
void expectSameParams (const Params& a, const Params& b)
{
    EXPECT_EQ (a.bypass, b.bypass);
    EXPECT_EQ (a.muted, b.muted);
    EXPECT_EQ (a.micGain, b.micGain);
    EXPECT_EQ (a.tuneOn, b.tuneOn);
    EXPECT_EQ (a.tuneMode, b.tuneMode);
    EXPECT_EQ (a.tuneAmount, b.tuneAmount);
    EXPECT_EQ (a.retuneMs, b.retuneMs);
    EXPECT_EQ (a.humanize, b.humanize);
    EXPECT_EQ (a.flexTune, b.flexTune);
    EXPECT_EQ (a.vibrato, b.vibrato);
    EXPECT_EQ (a.noteMask, b.noteMask);
    EXPECT_EQ (a.tuningOffset, b.tuningOffset);
    EXPECT_EQ (a.voiceFxMode, b.voiceFxMode);
    EXPECT_EQ (a.harmonyOn, b.harmonyOn);
    EXPECT_EQ (a.harmonyVoice, b.harmonyVoice);
    EXPECT_EQ (a.harmonyMix, b.harmonyMix);
    EXPECT_EQ (a.gateThresholdDb, b.gateThresholdDb);
    EXPECT_EQ (a.gateRangeDb, b.gateRangeDb);
    EXPECT_EQ (a.compAmount, b.compAmount);
    EXPECT_EQ (a.compMode, b.compMode);
    EXPECT_EQ (a.compThresholdDb, b.compThresholdDb);
    EXPECT_EQ (a.compRatio, b.compRatio);
    EXPECT_EQ (a.compMakeupDb, b.compMakeupDb);
    EXPECT_EQ (a.makeupLimitDb, b.makeupLimitDb);
    for (size_t i = 0; i < 6; ++i)
    {
        // The band number in these messages counts from 0, while the identifiers count from 1:
        // "band 1" here is the one set by EQ2_ names.
        EXPECT_EQ (a.eqBands[i].type, b.eqBands[i].type) << "band " << i;
        EXPECT_EQ (a.eqBands[i].freqHz, b.eqBands[i].freqHz) << "band " << i;
        EXPECT_EQ (a.eqBands[i].gainDb, b.eqBands[i].gainDb) << "band " << i;
        EXPECT_EQ (a.eqBands[i].q, b.eqBands[i].q) << "band " << i;
        EXPECT_EQ (a.eqBands[i].on, b.eqBands[i].on) << "band " << i;
    }
    EXPECT_EQ (a.deEssAmount, b.deEssAmount);
    EXPECT_EQ (a.reverbMix, b.reverbMix);
    EXPECT_EQ (a.reverbShortMix, b.reverbShortMix);
    EXPECT_EQ (a.echoMix, b.echoMix);
    EXPECT_EQ (a.reverbMode, b.reverbMode);
    EXPECT_EQ (a.reverbOn, b.reverbOn);
    EXPECT_EQ (a.echoOn, b.echoOn);
}
} // namespace

TEST (VoiceChainParams, EmptySourceGivesEveryDefault)
{
    const auto p = VoiceChain::paramsFrom (emptySource);

    EXPECT_FALSE (p.bypass);
    EXPECT_FALSE (p.muted);
    // The source holds a percentage and the record a factor, so the default of 100 arrives as 1.0.
    EXPECT_FLOAT_EQ (p.micGain, 1.0f);
    EXPECT_TRUE (p.tuneOn);
    EXPECT_EQ (p.tuneMode, 0);
    EXPECT_FLOAT_EQ (p.tuneAmount, 50.0f);
    EXPECT_FLOAT_EQ (p.retuneMs, 40.0f);
    EXPECT_FLOAT_EQ (p.humanize, 20.0f);
    EXPECT_FLOAT_EQ (p.flexTune, 0.0f);
    EXPECT_FLOAT_EQ (p.vibrato, 100.0f);
    // Bit n of the mask stands for the note n semitones above C. 0xAB5 has bits 0, 2, 4, 5, 7, 9
    // and 11 set: C, D, E, F, G, A and B.
    EXPECT_EQ (p.noteMask, 0xAB5) << "key C, scale Major, no custom notes";
    EXPECT_FLOAT_EQ (p.tuningOffset, 0.0f);
    EXPECT_EQ (p.voiceFxMode, 0);
    EXPECT_FALSE (p.harmonyOn);
    EXPECT_EQ (p.harmonyVoice, 0);
    EXPECT_FLOAT_EQ (p.harmonyMix, 50.0f);
    EXPECT_FLOAT_EQ (p.gateThresholdDb, -54.0f);
    EXPECT_FLOAT_EQ (p.gateRangeDb, -40.0f);
    EXPECT_FLOAT_EQ (p.compAmount, 40.0f);
    EXPECT_EQ (p.compMode, 0);
    EXPECT_FLOAT_EQ (p.compThresholdDb, -15.0f);
    EXPECT_FLOAT_EQ (p.compRatio, 3.0f);
    EXPECT_FLOAT_EQ (p.compMakeupDb, 3.0f);
    EXPECT_FLOAT_EQ (p.makeupLimitDb, 1000.0f);
    for (size_t b = 0; b < 6; ++b)
    {
        // The messages add 1 so that the band number matches the EQ1_ to EQ6_ identifiers.
        EXPECT_EQ (p.eqBands[b].type, defaultBands[b].type) << "band " << b + 1;
        EXPECT_FLOAT_EQ (p.eqBands[b].freqHz, defaultBands[b].freqHz) << "band " << b + 1;
        EXPECT_FLOAT_EQ (p.eqBands[b].gainDb, defaultBands[b].gainDb) << "band " << b + 1;
        EXPECT_FLOAT_EQ (p.eqBands[b].q, defaultBands[b].q) << "band " << b + 1;
        EXPECT_EQ (p.eqBands[b].on, defaultBands[b].on) << "band " << b + 1;
    }
    EXPECT_FLOAT_EQ (p.deEssAmount, 40.0f);
    EXPECT_FLOAT_EQ (p.reverbMix, 35.0f);
    EXPECT_FLOAT_EQ (p.reverbShortMix, 0.0f);
    EXPECT_FLOAT_EQ (p.echoMix, 0.0f);
    EXPECT_EQ (p.reverbMode, 0);
    EXPECT_TRUE (p.reverbOn);
    EXPECT_TRUE (p.echoOn);
}

// Which identifiers are read, each once, and with which default.
TEST (VoiceChainParams, AsksEachIdentifierOnceWithItsDefault)
{
    // Defaults are listed as the getter must receive them, before conversion: 100 for the
    // microphone volume, although the record then holds 1.0.
    std::map<std::string, float> expected {
        { paramid::bypass, 0 }, { paramid::micVolume, 100 }, { paramid::tuneOn, 1 }, { paramid::autotuneMode, 0 },
        { paramid::autotuneAmount, 50 }, { paramid::retuneSpeed, 40 }, { paramid::humanize, 20 }, { paramid::flexTune, 0 },
        { paramid::vibrato, 100 }, { paramid::key, 0 }, { paramid::scale, 0 }, { paramid::tuningOffset, 0 }, { paramid::voiceFxMode, 0 },
        { paramid::harmonyOn, 0 }, { paramid::harmonyVoice, 0 }, { paramid::harmonyMix, 50 }, { paramid::gateThreshDb, -54 },
        { paramid::gateRangeDb, -40 }, { paramid::compAmount, 40 }, { paramid::compMode, 0 }, { paramid::compThreshDb, -15 },
        { paramid::compRatio, 3 }, { paramid::compMakeupDb, 3 }, { paramid::deessAmount, 40 }, { paramid::reverbMix, 35 },
        { paramid::reverbShortMix, 0 }, { paramid::echoMix, 0 }, { paramid::reverbMode, 0 }, { paramid::reverbOn, 1 },
        { paramid::echoOn, 1 },
    };
    // Note identifiers count from 0, NOTE_0 to NOTE_11, while the band prefixes below count from
    // 1, EQ1_ to EQ6_.
    for (int n = 0; n < 12; ++n)
        expected["NOTE_" + std::to_string (n)] = 0;
    for (int b = 0; b < 6; ++b)
    {
        const auto prefix = "EQ" + std::to_string (b + 1) + "_";
        expected[prefix + "ON"] = 1;
        expected[prefix + "TYPE"] = (float) defaultBands[b].type;
        expected[prefix + "FREQ"] = defaultBands[b].freqHz;
        expected[prefix + paramid::band::gain] = defaultBands[b].gainDb;
        expected[prefix + "Q"] = defaultBands[b].q;
    }
    // 30 single identifiers, 12 notes and 6 bands of 5 values make 72. The map would silently
    // merge two equal names, so a smaller size here reveals a clash or a lost entry.
    ASSERT_EQ (expected.size(), 72u);

    // A vector keeps repeated requests, which a map would hide.
    std::vector<std::pair<std::string, float>> asked;
    VoiceChain::paramsFrom ([&] (const juce::String& id, float fallback)
    {
        asked.emplace_back (id.toStdString(), fallback);
        return fallback;
    });

    std::map<std::string, int> times;
    for (const auto& [id, fallback] : asked)
    {
        ++times[id];
        // An identifier beyond these is a later effect's: a row of the table, asked with
        // the row's default.
        const auto it = expected.find (id);
        // Null when the table has no such identifier. The fatal assertion that follows must come
        // before row->fresh is read, because it ends the test when neither the map nor the table
        // knows the name. Where both know it, the default in the map is the one compared.
        const auto* row = paramtable::find (id);
        ASSERT_TRUE (it != expected.end() || row != nullptr) << "unexpected identifier " << id;
        EXPECT_FLOAT_EQ (fallback, it != expected.end() ? it->second : row->fresh) << id;
    }
    // The constant counts the identifiers listed above plus those of later effects, so it has to
    // change whenever paramsFrom asks for one more or one fewer.
    EXPECT_EQ ((int) asked.size(), VoiceChain::numParamIds);
    // Indexing adds a count of 0 for a name that was not requested, so a missing read shows up as
    // 0 against 1. The second loop extends the check to identifiers found through the table.
    for (const auto& [id, fallback] : expected)
        EXPECT_EQ (times[id], 1) << id;
    for (const auto& [id, count] : times)
        EXPECT_EQ (count, 1) << id;
}

// One value in the source, and what it becomes in the record: conversions,
// truncation of choices, switch thresholds, and limiting to the parameter ranges.
TEST (VoiceChainParams, ConvertsAndLimitsValues)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    using Field = std::function<double (const Params&)>;
    // Each accessor turns its field into a double, with switches as 0 or 1, so that floats,
    // choices and switches fit in one table.
    const Field micGain = [] (const Params& p) { return p.micGain; };
    const Field bypass = [] (const Params& p) { return p.bypass ? 1.0 : 0.0; };
    const Field tuneOn = [] (const Params& p) { return p.tuneOn ? 1.0 : 0.0; };
    const Field tuneMode = [] (const Params& p) { return p.tuneMode; };
    const Field retune = [] (const Params& p) { return p.retuneMs; };
    const Field offset = [] (const Params& p) { return p.tuningOffset; };
    const Field fx = [] (const Params& p) { return p.voiceFxMode; };
    const Field harmonyOn = [] (const Params& p) { return p.harmonyOn ? 1.0 : 0.0; };
    const Field harmonyVoice = [] (const Params& p) { return p.harmonyVoice; };
    const Field gateThreshold = [] (const Params& p) { return p.gateThresholdDb; };
    const Field gateRange = [] (const Params& p) { return p.gateRangeDb; };
    const Field compMode = [] (const Params& p) { return p.compMode; };
    const Field compRatio = [] (const Params& p) { return p.compRatio; };
    const Field compMakeup = [] (const Params& p) { return p.compMakeupDb; };
    const Field compThreshold = [] (const Params& p) { return p.compThresholdDb; };
    const Field deEss = [] (const Params& p) { return p.deEssAmount; };
    const Field reverbMode = [] (const Params& p) { return p.reverbMode; };
    const Field echoMix = [] (const Params& p) { return p.echoMix; };
    const Field band1Type = [] (const Params& p) { return p.eqBands[0].type; };
    const Field band2Gain = [] (const Params& p) { return p.eqBands[1].gainDb; };
    const Field band3Freq = [] (const Params& p) { return p.eqBands[2].freqHz; };
    const Field band4On = [] (const Params& p) { return p.eqBands[3].on ? 1.0 : 0.0; };
    const Field band6Q = [] (const Params& p) { return p.eqBands[5].q; };

    struct Row
    {
        const char* id;
        float value;
        Field field;
        double expected;
    };
    // Limits apply in the source's range and the conversion gives the record's unit: a volume of
    // 400 is held to 150 and becomes 1.5, a tuning offset of 70 is held to 50 and becomes 0.5. NaN
    // gives the default, but an infinity that the getter returns counts as out of range and gives
    // the nearest limit, so a ratio of inf becomes 10.
    const Row rows[] = {
        { paramid::micVolume, 150, micGain, 1.5 },
        { paramid::micVolume, 75, micGain, 0.75 },
        { paramid::micVolume, 400, micGain, 1.5 },
        { paramid::micVolume, -20, micGain, 0.0 },
        { paramid::micVolume, nan, micGain, 1.0 },         // NaN counts as missing
        { paramid::bypass, 0.5f, bypass, 0 },               // exactly half is off
        { paramid::bypass, 0.51f, bypass, 1 },
        { paramid::bypass, inf, bypass, 1 },
        { paramid::tuneOn, 0, tuneOn, 0 },
        { paramid::tuneOn, nan, tuneOn, 1 },
        { paramid::harmonyOn, 1, harmonyOn, 1 },
        { paramid::autotuneMode, 2.9f, tuneMode, 2 },      // truncated, not rounded
        { paramid::autotuneMode, 4, tuneMode, 4 },
        { paramid::autotuneMode, 9, tuneMode, 4 },
        { paramid::autotuneMode, -3, tuneMode, 0 },
        { paramid::retuneSpeed, 1000, retune, 400 },
        { paramid::retuneSpeed, 0, retune, 0 },
        { paramid::tuningOffset, 70, offset, 0.5 },
        { paramid::tuningOffset, -30, offset, -0.3 },
        { paramid::tuningOffset, -80, offset, -0.5 },
        { paramid::voiceFxMode, 10.9f, fx, 10 },
        { paramid::voiceFxMode, 12, fx, 10 },
        { paramid::harmonyVoice, 4.5f, harmonyVoice, 4 },
        { paramid::gateThreshDb, -200, gateThreshold, -80 },
        { paramid::gateThreshDb, -10, gateThreshold, -20 },
        { paramid::gateThreshDb, -inf, gateThreshold, -80 },
        { paramid::gateRangeDb, 6, gateRange, 0 },
        { paramid::gateRangeDb, -100, gateRange, -60 },
        { paramid::compMode, 3.99f, compMode, 3 },
        { paramid::compMode, -0.5f, compMode, 0 },
        { paramid::compRatio, 0, compRatio, 1 },
        { paramid::compRatio, inf, compRatio, 10 },
        { paramid::compMakeupDb, 24, compMakeup, 18 },
        { paramid::compThreshDb, 5, compThreshold, 0 },
        { paramid::deessAmount, 120, deEss, 100 },
        { paramid::reverbMode, 2.9f, reverbMode, 2 },
        { paramid::reverbMode, 7, reverbMode, 3 },
        { paramid::echoMix, 12.5f, echoMix, 12.5 },
        { "EQ1_TYPE", 4, band1Type, 4 },
        { "EQ1_TYPE", 5, band1Type, 4 },
        { "EQ2_GAIN", -30, band2Gain, -18 },
        { "EQ3_FREQ", 632.456f, band3Freq, 632.456 },   // never rounded to a step
        { "EQ3_FREQ", 30000, band3Freq, 20000 },
        { "EQ3_FREQ", 10, band3Freq, 20 },
        { "EQ3_FREQ", nan, band3Freq, 380 },
        { "EQ4_ON", 0, band4On, 0 },
        { "EQ6_Q", 0.01f, band6Q, 0.1 },
        { "EQ6_Q", 0, band6Q, 0.1 },
    };

    for (const auto& row : rows)
    {
        // Only the row's identifier is present; the other parameters fall back to their defaults
        // and cannot influence the field under test.
        const auto p = VoiceChain::paramsFrom (sourceOf ({ { row.id, row.value } }));
        // The tolerance covers the gap between a float and the decimal written in the table:
        // 632.456f differs from 632.456 by about 6e-6.
        EXPECT_NEAR (row.field (p), row.expected, 1e-5) << row.id << " = " << row.value;
    }
}

// The mask comes from three inputs together. The scale gives a set of steps, the key rotates it
// around the octave, and the note switches count only for scale 5, the custom one.
TEST (VoiceChainParams, NoteMaskFromKeyScaleAndNoteSwitches)
{
    struct Row
    {
        float key, scale;
        // Bit n stands for NOTE_n, the same layout as the resulting mask, so a non-empty custom
        // set should come back unchanged.
        unsigned customNotes;   // switches set to 1
        float switchValue;      // the value of the switches that are set
        std::uint16_t expected;
    };
    // For G major the steps 0, 2, 4, 5, 7, 9, 11 move up by 7 and wrap at 12, giving 7, 9, 11, 0,
    // 2, 4, 6, which is 0xAD5. A minor moves 0, 2, 3, 5, 7, 8, 10 up by 9 and lands on the notes
    // of C major, hence the same 0xAB5.
    const Row rows[] = {
        { 0, 0, 0x000, 1, 0xAB5 },      // C major
        { 7, 0, 0x000, 1, 0xAD5 },      // G major, whatever the switches say
        { 7, 0, 0x091, 1, 0xAD5 },
        { 9, 1, 0x000, 1, 0xAB5 },      // A minor
        { 3.7f, 0, 0x000, 1, 0x5AD },   // key truncated to D#
        { 0, 2, 0x091, 1, 0xFFF },      // chromatic
        { 0, 5, 0x091, 1, 0x091 },      // custom: C, E, G
        { 4, 5, 0x091, 1, 0x091 },      // the custom set does not move with the key
        { 0, 5, 0x000, 1, 0xFFF },      // an empty custom set allows every note
        { 0, 5, 0xFFF, 0.5f, 0xFFF },   // switches at exactly 0.5 are off: empty set
        { 0, 5, 0x801, 0.51f, 0x801 },
        { 15, 0, 0x000, 1, 0xD5A },     // a key past B is limited to B
        { 0, 9, 0x000, 1, 0xDAD },      // a scale past the list is limited to the last one
    };

    for (const auto& row : rows)
    {
        std::map<std::string, float> values { { paramid::key, row.key }, { paramid::scale, row.scale } };
        // Switches whose bit is clear are left out of the source instead of being stored as 0, so
        // they take their default, which is off.
        for (int n = 0; n < 12; ++n)
            if (row.customNotes & (1u << n))
                values["NOTE_" + std::to_string (n)] = row.switchValue;
        const auto p = VoiceChain::paramsFrom (sourceOf (values));
        // The custom notes are printed in decimal: the set 0x091 appears as 145.
        EXPECT_EQ (p.noteMask, row.expected) << "key " << row.key << " scale " << row.scale
                                             << " notes " << row.customNotes;
    }
}

TEST (VoiceChainParams, FillingARecordAllocatesNothing)
{
    // A source like the live parameter tree's: reads without allocating.
    const VoiceChain::ParamGetter source = [] (const juce::String& id, float fallback)
    {
        // Reads the identifier without converting it. The getter from sourceOf would not do here,
        // because toStdString can allocate and those allocations would be counted against
        // paramsFrom.
        return id.length() > 100 ? 0.0f : fallback;
    };
    // Runs once before counting starts, so that setup done only on a first call is not counted.
    VoiceChain::paramsFrom (source);

    zorvatest::AllocCounter allocations;
    const auto p = VoiceChain::paramsFrom (source);
    // The count is read before the remaining check, so nothing that check does can add to it.
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (p.noteMask, 0xAB5);
}

// The live path reads through value handles looked up once. For every identifier
// the getter asks for, a handle must give the record the getter gives: the values
// in range, out of range and not finite, and a missing handle its default.
TEST (VoiceChainParams, HandlesGiveTheSameRecordAsTheGetter)
{
    // The position of an identifier in this list is also its slot in ParamHandles. The order
    // therefore matters as much as the content.
    const auto& ids = VoiceChain::paramIds();
    ASSERT_EQ ((int) ids.size(), VoiceChain::numParamIds);

    std::vector<std::string> asked;
    VoiceChain::paramsFrom ([&] (const juce::String& id, float fallback)
    {
        asked.push_back (id.toStdString());
        return fallback;
    });
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ (asked.size(), ids.size());
    // Compares order, not just membership. If two identifiers swapped places, each handle would
    // feed the other's parameter.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i].toStdString(), asked[i]) << "slot " << i;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Eleven values, used with eleven shifts, so that the values travel across the slots. They
    // include fractions for truncation, 0.6 for the switch threshold, numbers beyond many ranges,
    // and the three non-finite kinds.
    const std::vector<float> pattern { 1.0f, 0.0f, 3.7f, -5.0f, 250.0f, nan, inf, -inf, 0.6f, 12.0f, 9000.0f };

    for (size_t shift = 0; shift < pattern.size(); ++shift)
    {
        SCOPED_TRACE (testing::Message() << "pattern shift " << shift);
        // Sized once and not resized: atomics cannot be moved, and the handles point into this
        // storage.
        std::vector<std::atomic<float>> values (ids.size());
        // Starts with null handles. A slot skipped below stays null, which is how a missing
        // parameter is expressed on this path.
        VoiceChain::ParamHandles handles {};
        std::map<std::string, float> held;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            // Every seventh identifier is missing from the source.
            if ((i + shift) % 7 == 3)
                continue;
            // With shift 0, slot 5 receives NaN, slot 12 wraps round to 0.0, and slot 3 has
            // already been skipped. Over the eleven shifts each slot is missing once or twice, so
            // it meets both a real value and a null handle.
            const float v = pattern[(i + shift) % pattern.size()];
            values[i].store (v);
            handles[i] = &values[i];
            held[ids[i].toStdString()] = v;
        }

        // The getter of the live tree turns a value that is not finite into the default.
        const VoiceChain::ParamGetter getter = [&held] (const juce::String& id, float fallback)
        {
            const auto it = held.find (id.toStdString());
            return it != held.end() && std::isfinite (it->second) ? it->second : fallback;
        };
        // An infinity must give the default through a handle, unlike a plain getter that returns
        // it, where it is limited. The isfinite test in the getter above is what makes the two
        // records comparable.
        expectSameParams (VoiceChain::paramsFrom (handles), VoiceChain::paramsFrom (getter));
    }

    zorvatest::AllocCounter allocations;
    // Null in each slot, so the whole record must come from the defaults, again without
    // allocating. The comparison with the getter path comes after the count is read and is not
    // part of it.
    const VoiceChain::ParamHandles none {};
    const auto defaults = VoiceChain::paramsFrom (none);
    EXPECT_EQ (allocations.count(), 0);
    expectSameParams (defaults, VoiceChain::paramsFrom (emptySource));
}

TEST (VoiceChainParams, SourceWithoutCallableThrows)
{
    // An empty std::function throws when it is called, and the exception must reach the caller
    // instead of being swallowed or turned into defaults. Naming the type selects the getter
    // overload rather than the one taking handles.
    EXPECT_THROW (VoiceChain::paramsFrom (VoiceChain::ParamGetter {}), std::bad_function_call);
}

//==============================================================================
TEST (VoiceChainParamsFromTake, ReadsStoredNumbersAndBooleans)
{
    // Mixes the JSON forms a take may hold: integers, fractions, booleans, and a switch written as
    // the number 0. ECHO_MIX does not fit in 32 bits and must not wrap on its way to the limit.
    const auto stored = juce::JSON::parse (R"({
        "MIC_VOLUME": 120,
        "TUNE_ON": false,
        "HARMONY_ON": true,
        "HARMONY_VOICE": 3,
        "REVERB_MODE": 2,
        "COMP_RATIO": 4.5,
        "COMP_MODE": 2.9,
        "TUNING_OFFSET": -25,
        "KEY": 7,
        "SCALE": 0,
        "EQ2_FREQ": 150.5,
        "EQ6_ON": 0,
        "ECHO_MIX": 12345678901,
        "GATE_RANGE_DB": -12
    })");
    // Text that fails to parse gives a void var rather than an exception, so this stops the test
    // before a typing slip in the JSON looks like wrong values.
    ASSERT_TRUE (stored.isObject());

    const auto p = VoiceChain::paramsFromTake (stored);
    EXPECT_FLOAT_EQ (p.micGain, 1.2f);
    EXPECT_FALSE (p.tuneOn);
    EXPECT_TRUE (p.harmonyOn);
    EXPECT_EQ (p.harmonyVoice, 3);
    EXPECT_EQ (p.reverbMode, 2);
    EXPECT_FLOAT_EQ (p.compRatio, 4.5f);
    // Stored as 2.9: choices from a take are truncated just as they are from a getter.
    EXPECT_EQ (p.compMode, 2);
    EXPECT_FLOAT_EQ (p.tuningOffset, -0.25f);
    // KEY 7 with SCALE 0 is G major, so the mask shows that both were read.
    EXPECT_EQ (p.noteMask, 0xAD5);
    EXPECT_FLOAT_EQ (p.eqBands[1].freqHz, 150.5f);
    EXPECT_FALSE (p.eqBands[5].on);
    EXPECT_FLOAT_EQ (p.echoMix, 100.0f) << "a 64-bit number past the range is limited";
    EXPECT_FLOAT_EQ (p.gateRangeDb, -12.0f);

    // What the take does not hold keeps its default.
    EXPECT_FLOAT_EQ (p.deEssAmount, 40.0f);
    // The take sets only the frequency of band 2. Its gain keeps the default, so a band may be
    // stored in part.
    EXPECT_FLOAT_EQ (p.eqBands[1].gainDb, -2.0f);
}

// A take stored before a parameter existed, or holding something unreadable,
// renders with the defaults.
TEST (VoiceChainParamsFromTake, UnusableValuesGiveTheDefaults)
{
    const auto defaults = VoiceChain::paramsFrom (emptySource);

    // The last entry is in fact an object, but an empty one: it must give the same result as a
    // void value, a string, a number or an array.
    const juce::var notObjects[] = {
        juce::var(),
        juce::var (paramid::micVolume),
        juce::var (5),
        juce::JSON::parse ("[1, 2, 3]"),
        juce::JSON::parse ("{}"),
    };
    for (const auto& stored : notObjects)
    {
        SCOPED_TRACE (juce::JSON::toString (stored, true).toStdString());
        expectSameParams (VoiceChain::paramsFromTake (stored), defaults);
    }

    // Strings are not converted, even where they look usable: "2" would give reverb mode 2 and
    // "true" would switch the harmony on. A null is not read as zero either, since 0 is a valid
    // gate range and the default is -40.
    const auto wrongTypes = juce::JSON::parse (R"({
        "REVERB_MODE": "2",
        "HARMONY_ON": "true",
        "MIC_VOLUME": { "value": 50 },
        "COMP_RATIO": [ 4 ],
        "GATE_RANGE_DB": null,
        "EQ1_FREQ": "",
        "KEY": "G"
    })");
    // Needed for the comparison to mean anything: a failed parse would give a void var, which also
    // produces the defaults, and the test would pass without trying one wrong type.
    ASSERT_TRUE (wrongTypes.isObject());
    expectSameParams (VoiceChain::paramsFromTake (wrongTypes), defaults);
}

// Builds the take in code because JSON text has no way to write NaN or infinity.
TEST (VoiceChainParamsFromTake, OutOfRangeAndNonFiniteValuesAreLimited)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object and frees it at the end. The raw
    // pointer stays valid for the calls below because the var lives as long as the test.
    const juce::var stored (object);
    // The largest float is about 3.4e38, so this number has to be limited without first becoming a
    // valid float. The result is the upper limit, 150 percent or 1.5, not the default.
    object->setProperty (paramid::micVolume, 1.0e300);                                  // beyond float
    object->setProperty (paramid::gateThreshDb, -1.0e300);
    object->setProperty (paramid::compMode, 99);
    object->setProperty ("EQ1_FREQ", -5.0);
    object->setProperty ("EQ5_Q", 1000.0);
    object->setProperty (paramid::retuneSpeed, std::numeric_limits<double>::quiet_NaN());
    object->setProperty (paramid::compThreshDb, std::numeric_limits<double>::infinity());
    object->setProperty (paramid::humanize, -std::numeric_limits<double>::infinity());
    // Stored as a 64-bit integer, which var keeps as a separate type from int and double. It must
    // be limited like them, here to 0.
    object->setProperty (paramid::voiceFxMode, (juce::int64) -7);
    object->setProperty (paramid::tuningOffset, 1.0e40);

    const auto p = VoiceChain::paramsFromTake (stored);
    EXPECT_FLOAT_EQ (p.micGain, 1.5f);
    EXPECT_FLOAT_EQ (p.gateThresholdDb, -80.0f);
    EXPECT_EQ (p.compMode, 3);
    EXPECT_FLOAT_EQ (p.eqBands[0].freqHz, 20.0f);
    EXPECT_FLOAT_EQ (p.eqBands[4].q, 10.0f);
    EXPECT_FLOAT_EQ (p.retuneMs, 40.0f) << "NaN counts as missing";
    // Infinities in a take go to the nearest limit, 0 here and 0 for the negative one in humanize,
    // whose range starts there. Only NaN is treated as absent.
    EXPECT_FLOAT_EQ (p.compThresholdDb, 0.0f);
    EXPECT_FLOAT_EQ (p.humanize, 0.0f);
    EXPECT_EQ (p.voiceFxMode, 0);
    EXPECT_FLOAT_EQ (p.tuningOffset, 0.5f);
}
