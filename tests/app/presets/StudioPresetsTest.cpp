/*
 * Checks how studio, user, online and EQ presets turn into parameter values on a real processor.
 * The first tests look at the value lists alone; the later ones apply presets and read the
 * parameters back. Applying a studio or user preset also records a reference of the sound, and
 * presetValuesChanged compares the current parameters with it to decide whether the user has
 * edited the preset. Music EQ profiles keep their own id and edited mark, apart from that
 * reference. The last test joins the parts by sending the studio presets through the user preset
 * file.
 */
#include <gtest/gtest.h>
#include "PresetFixtures.h"
#include "dsp/ParameterTable.h"
#include "presets/MusicEqProfiles.h"
#include "presets/StudioPresets.h"
#include "presets/UserPresets.h"
#include "ui/I18n.h"

#include <map>

using presettest::expectPlain;
using presettest::plain;
using presettest::setPlain;

namespace
{
// Reduces the ordered list of a preset to the value each id ends with: a later pair for the same
// id replaces an earlier one. Reading a missing id from the map with [] adds it as 0, so tests for
// absence must use count.
std::map<juce::String, float> finalValues (const StudioPreset& preset)
{
    std::map<juce::String, float> values;
    for (const auto& [id, value] : studiopresetvalues::chainValues (preset))
        values[id] = value;
    return values;
}
}

TEST (StudioPresetValues, IdsModesAndCurve)
{
    // Bands count from 0 in code and from 1 in parameter names, so index 3 is "EQ4_GAIN".
    EXPECT_EQ (studiopresetvalues::eqId (0, "FREQ"), "EQ1_FREQ");
    EXPECT_EQ (studiopresetvalues::eqId (3, paramid::band::gain), "EQ4_GAIN");
    EXPECT_EQ (studiopresetvalues::eqId (5, "Q"), "EQ6_Q");

    // Tune modes outside the ones with defaults, negative numbers included, give an empty list
    // rather than an error.
    EXPECT_TRUE (studiopresetvalues::tuneModeDefaults (3).empty());
    EXPECT_TRUE (studiopresetvalues::tuneModeDefaults (4).empty());
    EXPECT_TRUE (studiopresetvalues::tuneModeDefaults (-1).empty());
    const auto natural = studiopresetvalues::tuneModeDefaults (1);
    ASSERT_EQ (natural.size(), 4u);
    EXPECT_EQ (natural[0], (std::pair<juce::String, float> (paramid::retuneSpeed, 110.0f)));
    EXPECT_EQ (natural[3], (std::pair<juce::String, float> (paramid::vibrato, 100.0f)));

    // Six bands of five pairs give 30 entries, so a pair sits at band * 5 + offset, with ON at 0,
    // TYPE at 1, FREQ at 2 and GAIN at 4. EQ4_GAIN is 3 * 5 + 4 = 19. The first and fourth bands
    // get no gain from the curve and stay at 0; the last of the four numbers lands on the sixth
    // band.
    const auto curve = studiopresetvalues::eqCurve ({ 1, 2, 3, 4 });
    ASSERT_EQ (curve.size(), 30u);
    EXPECT_EQ (curve[0].first, "EQ1_ON");
    EXPECT_EQ (curve[4], (std::pair<juce::String, float> ("EQ1_GAIN", 0.0f)));
    EXPECT_EQ (curve[7], (std::pair<juce::String, float> ("EQ2_FREQ", 110.0f)));
    EXPECT_EQ (curve[19], (std::pair<juce::String, float> ("EQ4_GAIN", 0.0f)));
    EXPECT_EQ (curve[29], (std::pair<juce::String, float> ("EQ6_GAIN", 4.0f)));
    EXPECT_EQ (curve[26], (std::pair<juce::String, float> ("EQ6_TYPE", 3.0f)));

    // The 44 ids are 7 parameters, then 30 for the EQ at 7 to 36, then 7 more. Within a band Q
    // comes last here, while the curve above ends on GAIN, so positions in one list cannot be used
    // for the other.
    const auto& ids = CalvaneAudioProcessor::presetParameterIds();
    ASSERT_EQ (ids.size(), 44);
    EXPECT_EQ (ids[0], paramid::autotuneAmount);
    EXPECT_EQ (ids[6], paramid::eqPreset);
    EXPECT_EQ (ids[7], "EQ1_ON");
    EXPECT_EQ (ids[36], "EQ6_Q");
    EXPECT_EQ (ids[43], paramid::echoMix);
}

TEST (StudioPresetValues, DerivedLevelsAndOverrides)
{
    struct Case { int preset; float shortMix, echo; };
    // The levels are compared as floats within rounding, since numbers such as 15.4 have no exact
    // float form.
    for (const auto& c : { Case { 0, 15.0f, 20.0f }, Case { 3, 15.4f, 8.8f }, Case { 4, 12.6f, 0.0f },
                           Case { 6, 15.0f, 38.4f }, Case { 11, 12.0f, 12.0f }, Case { 15, 15.0f, 20.0f } })
    {
        auto v = finalValues (kStudioPresets[(size_t) c.preset]);
        EXPECT_FLOAT_EQ (v[paramid::reverbShortMix], c.shortMix) << c.preset;
        EXPECT_FLOAT_EQ (v[paramid::echoMix], c.echo) << c.preset;
    }

    auto folk = finalValues (kStudioPresets[11]);
    EXPECT_EQ (folk[paramid::retuneSpeed], 130.0f);
    EXPECT_EQ (folk[paramid::humanize], 55.0f);
    EXPECT_EQ (folk[paramid::flexTune], 60.0f);
    EXPECT_EQ (folk[paramid::vibrato], 100.0f);

    // These presets give no retune speed at all, which is different from giving 0.
    for (int off : { 5, 12, 13, 14, 15, 16 })
        EXPECT_EQ (finalValues (kStudioPresets[(size_t) off]).count (paramid::retuneSpeed), 0u) << off;

    // Works on a copy, so the shared table stays as it is. A retune of 0 is a real setting and
    // must be listed, while NaN marks a field the preset does not set. Preset 5 lists no retune
    // speed of its own, so the entry found here comes from the changed field.
    auto zero = kStudioPresets[5];
    zero.retune = 0.0f;
    zero.humanize = std::numeric_limits<float>::quiet_NaN();
    auto v = finalValues (zero);
    EXPECT_EQ (v.count (paramid::retuneSpeed), 1u);
    EXPECT_EQ (v[paramid::retuneSpeed], 0.0f);
    EXPECT_EQ (v.count (paramid::humanize), 0u);

    // Counts pairs and not distinct ids, so a list may hold more entries than there are preset
    // parameters.
    for (const auto& preset : kStudioPresets)
    {
        const auto size = studiopresetvalues::chainValues (preset).size();
        EXPECT_GE (size, 42u);
        EXPECT_LE (size, 52u);
    }
}

TEST (PresetEngine, StudioPresetZeroSetsTheSoundExactly)
{
    CalvaneAudioProcessor p;
    p.applyStudioPreset (0);
    const std::pair<const char*, float> expected[] = {
        { paramid::autotuneAmount, 50 }, { paramid::autotuneMode, 0 }, { paramid::retuneSpeed, 40 }, { paramid::humanize, 20 },
        { paramid::flexTune, 0 }, { paramid::vibrato, 80 }, { "EQ1_TYPE", 0 }, { "EQ1_FREQ", 85 }, { "EQ1_GAIN", 0 },
        { "EQ2_GAIN", -1 }, { "EQ2_FREQ", 110 }, { "EQ3_GAIN", -2 }, { "EQ3_FREQ", 380 }, { "EQ4_GAIN", 0 },
        { "EQ4_FREQ", 1200 }, { "EQ5_GAIN", 2.5f }, { "EQ5_FREQ", 2800 }, { "EQ6_GAIN", 3 }, { "EQ6_FREQ", 8500 },
        { paramid::eqPreset, 0 }, { paramid::deessAmount, 55 }, { paramid::compAmount, 50 }, { paramid::compMode, 0 }, { paramid::reverbMix, 30 },
        { paramid::reverbMode, 1 }, { paramid::reverbShortMix, 15 }, { paramid::echoMix, 20 },
    };
    for (const auto& [id, value] : expected)
        expectPlain (p, id, value);
    for (int band = 0; band < 6; ++band)
        EXPECT_EQ (plain (p, CalvaneAudioProcessor::eqParamId (band, "ON")), 1.0f);

    // An index out of range is clamped to the nearest end: -3 gives preset 0 and 40 gives 16, the
    // last. The echo level shows that the sound of the last preset was applied and not only its
    // number.
    p.applyStudioPreset (-3);
    EXPECT_EQ (plain (p, paramid::studioPreset), 0.0f);
    p.applyStudioPreset (40);
    EXPECT_EQ (plain (p, paramid::studioPreset), 16.0f);
    expectPlain (p, paramid::echoMix, 14);
}

TEST (PresetEngine, EditedMarkTolerance)
{
    CalvaneAudioProcessor p;
    p.applyStudioPreset (2);
    EXPECT_FALSE (p.presetValuesChanged());

    setPlain (p, paramid::reverbMix, 50.004f);   // within the tolerance (and the 0.01 step)
    EXPECT_FALSE (p.presetValuesChanged());
    // Two whole steps of 0.01 away from the preset's 50, so the parameter cannot snap back and the
    // change counts as an edit.
    setPlain (p, paramid::reverbMix, 50.02f);
    EXPECT_TRUE (p.presetValuesChanged());

    p.applyStudioPreset (2);
    for (auto* outside : { paramid::micVolume, paramid::key, paramid::musicTranspose })
    {
        auto* param = p.parameters.getParameter (outside);
        ASSERT_NE (param, nullptr);
        // Jumps to the far side of the range, a move of at least 0.4 on the 0 to 1 scale, so the
        // parameter really changes wherever it stood.
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.1f : 0.9f);
        EXPECT_FALSE (p.presetValuesChanged()) << outside;
    }

    // Forgetting the reference makes the sound count as edited, whatever its values. That is not
    // the same as a state that has no reference node, tested below, where the sound counts as
    // unedited.
    p.forgetPresetReference();
    EXPECT_TRUE (p.presetValuesChanged());
    p.markPresetReference();
    EXPECT_FALSE (p.presetValuesChanged());

    // A state without a reference takes the current sound as its reference.
    p.parameters.state.removeChild (p.parameters.state.getChildWithName ("PresetReference"), nullptr);
    // Moved while no reference exists, so 80 becomes part of the new reference instead of an edit
    // against the old one.
    setPlain (p, paramid::reverbMix, 80.0f);
    EXPECT_FALSE (p.presetValuesChanged());
    EXPECT_TRUE (p.parameters.state.getChildWithName ("PresetReference").isValid());
}

TEST (PresetEngine, UserPresetAndActiveProperties)
{
    CalvaneAudioProcessor p;
    p.setActiveOnlinePreset ("warm-1", "Warm");
    // An empty name does not take over: the online preset stays the active one.
    p.setActiveUserPreset ({});
    EXPECT_EQ (p.parameters.state["onlinePreset"].toString(), "warm-1");

    // Echo is not among the values of the user preset, so it has to stay at 33 after the preset is
    // applied. The reference must hold that 33 as well, or the preset would look edited at once.
    setPlain (p, paramid::echoMix, 33.0f);
    juce::NamedValueSet values;
    values.set (paramid::autotuneAmount, 12.0);
    values.set (paramid::micVolume, 0.0);
    p.applyUserPreset ("Mine", values);
    expectPlain (p, paramid::autotuneAmount, 12.0f);
    expectPlain (p, paramid::echoMix, 33.0f);
    EXPECT_EQ (p.parameters.state["userPreset"].toString(), "Mine");
    // Only one kind of preset is active at a time, so applying a user preset clears both the id
    // and the name of the online one.
    EXPECT_EQ (p.parameters.state["onlinePreset"].toString(), "");
    EXPECT_EQ (p.parameters.state["onlinePresetName"].toString(), "");
    EXPECT_FLOAT_EQ ((float) (double) p.parameters.state.getChildWithName ("PresetReference")[paramid::echoMix], 33.0f);
    EXPECT_FALSE (p.presetValuesChanged());

    // An unknown id fails without touching the active preset.
    EXPECT_FALSE (p.applyOnlinePreset ("nobody-has-this"));
    EXPECT_EQ (p.parameters.state["userPreset"].toString(), "Mine");
}

TEST (PresetEngine, OnlinePresetNameFollowsTheLanguage)
{
    CalvaneAudioProcessor p;
    auto doc = juce::JSON::parse (juce::String::fromUTF8 (R"({"rev": 900, "presets": [
        {"key": "online:warm-1", "name_vi": "Ấm áp", "name_en": "Warm", "values": {"tune": 77}}]})"));
    // The catalog may refuse the document because it already holds revision 900 or later, and that
    // is accepted too. The key carries the prefix "online:", which the id passed to
    // applyOnlinePreset leaves out.
    ASSERT_TRUE (p.getPresetCatalog().take (doc, false) || p.getPresetCatalog().get()->rev >= 900);

    for (auto language : { i18n::en, i18n::vi })
    {
        i18n::setLanguage (language, false);
        // Set again in each round, so that applying the online preset has a user preset to clear.
        p.setActiveUserPreset ("Mine");
        ASSERT_TRUE (p.applyOnlinePreset ("warm-1"));
        expectPlain (p, paramid::autotuneAmount, 77.0f);
        EXPECT_EQ (p.parameters.state["userPreset"].toString(), "");
        EXPECT_EQ (p.parameters.state["onlinePreset"].toString(), "warm-1");
        EXPECT_EQ (p.parameters.state["onlinePresetName"].toString(),
                   language == i18n::en ? juce::String ("Warm") : juce::String::fromUTF8 ("Ấm áp"));
    }
    i18n::setLanguage (i18n::vi, false);
}

TEST (PresetEngine, EqPresetsAndStateUpgrades)
{
    CalvaneAudioProcessor p;
    setPlain (p, "EQ2_GAIN", 7.0f);
    // EQ preset 0 leaves the bands as the user set them.
    p.applyEqPreset (0);
    expectPlain (p, "EQ2_GAIN", 7.0f);

    // Moves a frequency and switches a band off first, so the checks below prove that an EQ preset
    // writes whole bands and not only gains.
    setPlain (p, "EQ3_FREQ", 500.0f);
    setPlain (p, "EQ1_ON", 0.0f);
    p.applyEqPreset (3);
    const std::pair<const char*, float> expected[] = { { "EQ1_GAIN", 0 }, { "EQ2_GAIN", -5 }, { "EQ3_GAIN", -4.5f },
                                                       { "EQ4_GAIN", 0 }, { "EQ5_GAIN", 2 }, { "EQ6_GAIN", 3 },
                                                       { "EQ3_FREQ", 380 }, { "EQ1_ON", 1 }, { "EQ3_Q", 1.1f } };
    for (const auto& [id, value] : expected)
        expectPlain (p, id, value);
    p.applyEqPreset (4);
    expectPlain (p, "EQ2_GAIN", -5.0f);
}

TEST (MusicEqProfiles, TableAndApply)
{
    ASSERT_EQ (vocaldsp::musiceqprofiles::kProfiles.size(), 21u);
    for (const auto& profile : vocaldsp::musiceqprofiles::kProfiles)
    {
        // The filter type of a band is the same in all profiles. The six middle bands are on
        // everywhere, so only the first and the last may be off.
        const int types[8] = { 0, 1, 2, 2, 2, 2, 3, 4 };
        for (int band = 0; band < 8; ++band)
            EXPECT_EQ (profile.bands[(size_t) band].type, types[band]) << profile.id;
        for (int band = 1; band < 7; ++band)
            EXPECT_TRUE (profile.bands[(size_t) band].on) << profile.id;
    }
    // The first profile has to agree with the defaults of the EQ itself, so a change to
    // defaultBand needs the same change in the table.
    const auto& flat = vocaldsp::musiceqprofiles::kProfiles[0];
    for (int band = 0; band < 8; ++band)
    {
        const auto d = vocaldsp::MusicEq::defaultBand (band);
        EXPECT_EQ (flat.bands[(size_t) band].on, d.on);
        EXPECT_EQ (flat.bands[(size_t) band].freqHz, d.freqHz);
        EXPECT_EQ (flat.bands[(size_t) band].q, d.q);
    }

    CalvaneAudioProcessor p;
    // Without a chosen profile there is nothing to differ from, so even a gain of 9 is not an
    // edit.
    EXPECT_EQ (p.getMusicEqProfileId(), "");
    setPlain (p, "MEQ3_GAIN", 9.0f);
    EXPECT_FALSE (p.musicEqProfileEdited());

    // Profile ids match by exact case. A refused id changes neither the profile nor the bands.
    EXPECT_FALSE (p.applyMusicEqProfile ("Laptop"));
    EXPECT_FALSE (p.applyMusicEqProfile ({}));
    EXPECT_EQ (p.getMusicEqProfileId(), "");
    expectPlain (p, "MEQ3_GAIN", 9.0f);

    // Gives the processor a preset reference, so the later check can show that a music EQ profile
    // leaves the preset unedited.
    p.applyStudioPreset (1);
    ASSERT_TRUE (p.applyMusicEqProfile ("laptop"));
    EXPECT_EQ (p.getMusicEqProfileId(), "laptop");
    // The eighth band is off in this profile, yet its frequency is still written. The music EQ has
    // to be on after a profile is applied.
    const std::pair<const char*, float> expected[] = { { "MEQ1_ON", 1 }, { "MEQ1_FREQ", 150 }, { "MEQ2_FREQ", 220 },
                                                       { "MEQ2_GAIN", 2 }, { "MEQ3_FREQ", 450 }, { "MEQ3_Q", 1.2f },
                                                       { "MEQ8_ON", 0 }, { "MEQ8_FREQ", 18000 }, { paramid::musicEqOn, 1 } };
    for (const auto& [id, value] : expected)
        expectPlain (p, id, value);
    EXPECT_FALSE (p.musicEqProfileEdited());
    EXPECT_FALSE (p.presetValuesChanged());   // music EQ is not part of a preset

    struct Edit { const char* id; float value; bool edited; };
    // Small moves are tolerated: 450 Hz may become 452 but not 453, and a gain of 2 may become
    // 2.05 but not 2.07. The frequency of a band that is off does not count, but switching that
    // band on does. The main music EQ switch is not part of the comparison.
    for (const auto& e : { Edit { "MEQ3_FREQ", 452.0f, false }, Edit { "MEQ3_FREQ", 453.0f, true },
                           Edit { "MEQ2_GAIN", 2.05f, false }, Edit { "MEQ2_GAIN", 2.07f, true },
                           Edit { "MEQ8_FREQ", 12000.0f, false }, Edit { "MEQ8_ON", 1.0f, true },
                           Edit { "MEQ4_TYPE", 3.0f, true }, Edit { paramid::musicEqOn, 0.0f, false } })
    {
        // Puts the profile back before each row so edits do not add up. The last row expects no
        // edit right after a row that changed a filter type, so applying has to restore types too.
        p.applyMusicEqProfile ("laptop");
        setPlain (p, e.id, e.value);
        EXPECT_EQ (p.musicEqProfileEdited(), e.edited) << e.id << " " << e.value;
    }

    p.applyMusicEqProfile ("laptop");
    setPlain (p, "MEQ3_FREQ", 600.0f);
    // A studio preset touches neither the chosen music EQ profile nor its edited mark.
    p.applyStudioPreset (3);
    EXPECT_EQ (p.getMusicEqProfileId(), "laptop");
    EXPECT_TRUE (p.musicEqProfileEdited());
}

// Each studio preset kept as a user preset and applied on a fresh processor gives
// the same 44 values, and the fresh processor sees no edit.
TEST (PresetEngine, EveryStudioPresetRoundTripsThroughTheUserStore)
{
    presettest::FreshFile fresh (userpresets::defaultFile());
    CalvaneAudioProcessor source;
    for (int i = 0; i < numStudioPresets; ++i)
    {
        source.applyStudioPreset (i);
        const juce::String name = kStudioPresets[(size_t) i].name;
        ASSERT_TRUE (userpresets::store ({ name, source.capturePresetValues() }, fresh.file));

        const auto loaded = userpresets::load (fresh.file);
        // The store is kept across rounds and grows by one each time. This holds only while the
        // preset names stay distinct once cleaned and compared without case; otherwise a preset
        // would replace an earlier one and back() would be the wrong entry.
        ASSERT_EQ (loaded.size(), (size_t) i + 1);
        // A new processor for each preset, so a value missing from the file cannot be covered by
        // one left from the round before. Some presets list no retune speed, and the target can
        // only learn it from the captured values.
        CalvaneAudioProcessor target;
        target.applyUserPreset (loaded.back().name, loaded.back().values);
        // Compares positions on the 0 to 1 scale with a small margin, as the values have been
        // through the text of the file.
        for (const auto& id : CalvaneAudioProcessor::presetParameterIds())
            EXPECT_NEAR (target.parameters.getParameter (id)->getValue(), source.parameters.getParameter (id)->getValue(), 1.0e-6f)
                << name << " " << id;
        EXPECT_FALSE (target.presetValuesChanged()) << name;
    }
}
