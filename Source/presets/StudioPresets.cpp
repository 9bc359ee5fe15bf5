/*
 * Holds the built-in preset tables and turns one preset into the list of parameter values that
 * applies it. chainValues does the main work: it joins the tuning mode's defaults from
 * tuneModeDefaults, the EQ bands from eqCurve and the preset's own numbers. The list may hold one
 * id more than once, so it must be applied front to back, with the last value winning. The index
 * of a row is the preset's number, which the catalogue and the folk names rely on.
 */
#include "presets/StudioPresets.h"
#include "dsp/ParameterTable.h"

#include <cmath>

namespace
{
// These numbers become parameter values, and the server sends the same ones as tuneMode, compMode
// and reverbMode. classic, natural and hardTune are also row indices of kModes, where off has no
// row.
constexpr int classic = 0, natural = 1, hardTune = 2, off = 3;
constexpr int vocal = 0, soft = 1, punchy = 2, broadcast = 3;
constexpr int room = 0, hall = 1, plate = 2, lushEcho = 3;
constexpr float unset = -1.0f;
}

// The fields follow the order of StudioPreset: tune, tuneMode, lowCut, eq, deEss, comp, compMode,
// reverb, reverbMode, then the overrides retune, humanize, flex, vibrato, shortRev and echo. Row
// order and names both matter: row 0 also seeds the online presets, rows 11 to 16 match
// kFolkPresetNamesVi, and the server's entries find a row by its name.
const std::array<StudioPreset, numStudioPresets> kStudioPresets { {
    { "Live Stream", "All-round streaming voice: clear, polished, a touch of hall",
      50, classic, 85, { -1, -2, 0, 2.5f, 3 }, 55, 50, vocal, 30, hall, unset, unset, unset, unset, unset, unset },
    { "Pop Ballad", "Modern ballad: smooth correction, airy top, long hall",
      60, classic, 90, { -1, -2.5f, -0.5f, 3, 4 }, 60, 50, vocal, 40, hall, unset, unset, unset, unset, unset, unset },
    { "Lush Echo Ballad", "Karaoke-style big echo and reverb that many VN listeners love",
      45, natural, 80, { 0.5f, -1.5f, 0, 2, 3 }, 50, 45, soft, 50, lushEcho, unset, unset, unset, unset, unset, unset },
    { "Trap / Hard Tune", "Robotic instant snap for trap, R&B and remix hooks",
      95, hardTune, 120, { -3, -3, 0.5f, 4, 5 }, 65, 65, punchy, 22, plate, unset, unset, unset, unset, unset, unset },
    { "Acoustic Natural", "Light touch for guitar / piano sets - sounds like you, only steadier",
      25, natural, 70, { 0.5f, -1, 0, 1.5f, 2 }, 40, 35, soft, 18, room, unset, unset, unset, unset, unset, unset },
    { "Podcast / Talk", "Speaking voice for chatting with viewers: no tuning, clear and even",
      0, off, 90, { -1, -3, 0, 3, 1.5f }, 50, 60, broadcast, 5, room, unset, unset, unset, unset, unset, unset },
    { "Bolero", "Warm, full voice with echo; keeps slides and ornaments (luyen lay)",
      30, natural, 70, { 1.5f, -1, 0.5f, 1.5f, 1.5f }, 40, 40, soft, 48, lushEcho, unset, unset, unset, unset, unset, unset },
    { "Male Warm Ballad", "Deeper male voices: body kept, mud removed, presence lifted",
      55, classic, 75, { 1.5f, -2, -0.5f, 2.5f, 3 }, 55, 50, vocal, 38, hall, unset, unset, unset, unset, unset, unset },
    { "Female Bright Ballad", "Higher female voices: less boom and nasal tone, silky air",
      55, classic, 120, { -2, -1.5f, -1, 2, 4 }, 65, 45, vocal, 38, hall, unset, unset, unset, unset, unset, unset },
    { "V-Pop Bright", "Upbeat V-Pop: bright, tight and upfront with a short plate",
      70, classic, 100, { -2, -2.5f, 0, 3.5f, 5 }, 65, 55, vocal, 30, plate, unset, unset, unset, unset, unset, unset },
    { "Rap / Hip-hop", "Punchy and dry so every word lands; light tuning only",
      20, classic, 100, { -2, -3, 1, 3.5f, 3 }, 60, 70, punchy, 10, room, unset, unset, unset, unset, unset, unset },
    { "Folk Lyrical", "Newly written folk-style songs: clear and soft, light slow Tune that keeps every ornament",
      30, natural, 85, { 1, -1.5f, 0, 1.5f, 2.5f }, 45, 40, soft, 38, hall, 130, 55, 60, 100, 12, 12 },
    { "Quan Ho & Cheo", "Northern folk: round, ringing voice with ornaments (nay hat), village-hall space, no Tune",
      0, off, 90, { 0, -2, 0.5f, 1.5f, 2 }, 40, 30, soft, 36, hall, unset, unset, unset, unset, 14, 6 },
    { "Ca Hue", "Hue chamber songs: soft, warm and intimate, long quiet tails, no Tune (hoi ai, hoi oan)",
      0, off, 80, { 1, -1, -0.5f, 0.5f, 1.5f }, 45, 28, soft, 34, hall, unset, unset, unset, unset, 15, 8 },
    { "Vi Giam & Ho Quang", "Central folk calls (Nghe Tinh vi giam, Quang Nam ho): plain, honest voice, clear diction, no Tune",
      0, off, 95, { -0.5f, -2.5f, 1, 2, 1.5f }, 40, 45, vocal, 32, hall, unset, unset, unset, unset, 12, 5 },
    { "Cai Luong & Vong Co", "Southern opera: full, sobbing voice (xuong xe), wide vibrato, stage hall and echo, no Tune",
      0, off, 75, { 1.5f, -1, 0, 1.5f, 2.5f }, 50, 45, soft, 44, hall, unset, unset, unset, unset, 15, 20 },
    { "Southern Folk (Ly, Ho)", "Southern ly and ho: sweet and bright, gentle hall, no Tune so the southern modes stay true",
      0, off, 85, { 0.5f, -1.5f, 0, 2, 3 }, 50, 40, soft, 36, hall, unset, unset, unset, unset, 12, 14 },
} };

const std::array<std::array<float, 4>, 3> kPresets { {
    { -3.0f, -2.0f, 4.5f, 6.0f },    // Vocal Bright
    { 2.5f, 1.0f, 1.5f, 1.0f },      // Warm Body
    { -5.0f, -4.5f, 2.0f, 3.0f },    // De-Mud
} };

namespace studiopresetvalues
{
namespace
{
// Type index, frequency and Q of the six voice EQ bands in their default shape.
struct BandShape
{
    int type;
    float freq;
    float q;
};
// Index 0 is band 1. A studio preset replaces the frequency 70 of that band with its lowCut.
constexpr BandShape bandShapes[6] = { { 0, 70.0f, 0.707f }, { 1, 110.0f, 0.707f }, { 2, 380.0f, 1.1f },
                                      { 2, 1200.0f, 1.0f }, { 2, 2800.0f, 1.0f }, { 3, 8500.0f, 0.707f } };

// Retune speed, humanize, flex-tune and vibrato of Classic, Natural and Hard Tune.
constexpr float kModes[3][4] = { { 40.0f, 20.0f, 0.0f, 80.0f },
                                 { 110.0f, 60.0f, 50.0f, 100.0f },
                                 { 0.0f, 0.0f, 0.0f, 0.0f } };
}

juce::String eqId (int band, const char* field)
{
    return paramtable::eqParamId (band, field);
}

const juce::StringArray& presetIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { paramid::autotuneAmount, paramid::autotuneMode, paramid::retuneSpeed, paramid::humanize,
                                 paramid::flexTune, paramid::vibrato, paramid::eqPreset };
        for (int band = 0; band < 6; ++band)
            for (auto* field : paramid::band::fields)
                list.add (eqId (band, field));
        list.addArray (juce::StringArray { paramid::deessAmount, paramid::compAmount, paramid::compMode, paramid::reverbMix,
                                           paramid::reverbMode, paramid::reverbShortMix, paramid::echoMix });
        return list;
    }();
    return ids;
}

ValueList tuneModeDefaults (int tuneMode)
{
    // Off (3) has no defaults, so it gives an empty list, and chainValues then sets these four
    // parameters only where the preset overrides them. The check also keeps the index inside
    // kModes.
    if (tuneMode < 0 || tuneMode > 2)
        return {};
    const auto& row = kModes[tuneMode];
    return { { paramid::retuneSpeed, row[0] }, { paramid::humanize, row[1] }, { paramid::flexTune, row[2] }, { paramid::vibrato, row[3] } };
}

ValueList eqCurve (const std::array<float, 4>& gainsDb)
{
    // The four gains go to bands 2, 3, 5 and 6, while bands 1 and 4 get 0. Vocal Bright from
    // kPresets thus becomes 0, -3, -2, 0, 4.5 and 6 dB.
    const float gains[6] = { 0.0f, gainsDb[0], gainsDb[1], 0.0f, gainsDb[2], gainsDb[3] };
    ValueList list;
    list.reserve (30);
    for (int band = 0; band < 6; ++band)
    {
        list.emplace_back (eqId (band, paramid::band::on), 1.0f);
        list.emplace_back (eqId (band, paramid::band::type), (float) bandShapes[band].type);
        list.emplace_back (eqId (band, paramid::band::freq), bandShapes[band].freq);
        list.emplace_back (eqId (band, paramid::band::q), bandShapes[band].q);
        list.emplace_back (eqId (band, paramid::band::gain), gains[band]);
    }
    return list;
}

ValueList chainValues (const StudioPreset& p)
{
    ValueList list;
    list.reserve (52);
    list.emplace_back (paramid::autotuneAmount, p.tune);
    list.emplace_back (paramid::autotuneMode, (float) p.tuneMode);
    for (auto& pair : tuneModeDefaults (p.tuneMode))
        list.push_back (std::move (pair));
    // eq[2] is not passed because eqCurve has no place for band 4; it is added below, over the 0
    // that eqCurve put there. Pop Ballad thus gets EQ4_GAIN 0 and then -0.5, and EQ1_FREQ 70 and
    // then 90.
    for (auto& pair : eqCurve ({ p.eq[0], p.eq[1], p.eq[3], p.eq[4] }))
        list.push_back (std::move (pair));
    list.emplace_back ("EQ1_FREQ", p.lowCut);
    list.emplace_back ("EQ4_GAIN", p.eq[2]);
    list.emplace_back (paramid::eqPreset, 0.0f);
    list.emplace_back (paramid::deessAmount, p.deEss);
    list.emplace_back (paramid::compAmount, p.comp);
    list.emplace_back (paramid::compMode, (float) p.compMode);
    list.emplace_back (paramid::reverbMix, p.reverb);
    list.emplace_back (paramid::reverbMode, (float) p.reverbMode);

    if (p.reverbMode == room || p.reverbMode == plate)
    {
        // Room and Plate scale the short reverb with the main mix: Trap / Hard Tune, a plate at
        // 22, gets 15.4 and an echo of 8.8; Podcast / Talk, a room at 5, gets 3.5 and no echo.
        list.emplace_back (paramid::reverbShortMix, p.reverb * 0.7f);
        list.emplace_back (paramid::echoMix, p.reverbMode == plate ? p.reverb * 0.4f : 0.0f);
    }
    else
    {
        // Hall and Lush Echo use a fixed short reverb. A hall has echo 20 whatever its mix, while
        // Lush Echo Ballad with reverb 50 gets 40.
        list.emplace_back (paramid::reverbShortMix, 15.0f);
        list.emplace_back (paramid::echoMix, p.reverbMode == lushEcho ? p.reverb * 0.8f : 20.0f);
    }

    auto overrideValue = [&list] (const char* id, float value)
    {
        if (value >= 0.0f)   // false for negatives and NaN
            list.emplace_back (id, value);
    };
    // These come last so that they win over the values of the tuning mode and the reverb. Folk
    // Lyrical gets retune 110 from Natural and then 130; Quan Ho & Cheo gets echo 20 from its hall
    // and then 6.
    overrideValue (paramid::retuneSpeed, p.retune);
    overrideValue (paramid::humanize, p.humanize);
    overrideValue (paramid::flexTune, p.flex);
    overrideValue (paramid::vibrato, p.vibrato);
    overrideValue (paramid::reverbShortMix, p.shortRev);
    overrideValue (paramid::echoMix, p.echo);
    return list;
}
}

// The texts are UTF-8 bytes, so a juce::String must be made from them as UTF-8. A hex escape takes
// in every hex digit after it, so a digit or a letter from a to f that follows one directly needs
// a split literal.
const std::array<const char*, 6> kFolkPresetNamesVi { {
    "D\xc3\xa2n ca tr\xe1\xbb\xaf t\xc3\xacnh",
    "Quan h\xe1\xbb\x8d & Ch\xc3\xa8o",
    "Ca Hu\xe1\xba\xbf",
    "V\xc3\xad gi\xe1\xba\xb7m & H\xc3\xb2 Qu\xe1\xba\xa3ng",
    "C\xe1\xba\xa3i l\xc6\xb0\xc6\xa1ng & V\xe1\xbb\x8dng c\xe1\xbb\x95",
    "D\xc3\xa2n ca Nam B\xe1\xbb\x99 (L\xc3\xbd, H\xc3\xb2)",
} };
