#include <gtest/gtest.h>
#include "PresetFixtures.h"
#include "app/hosts/PresetsHost.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"
#include "presets/StoreFiles.h"

using presettest::FreshFile;
using presettest::setPlain;

namespace
{
struct Library
{
    Library() { store.populateBuiltInCommunityPresets(); }
    CommunityStore store;
    FreshFile fresh { store.libraryFile() };

    void write (const juce::String& text)
    {
        fresh.file.getParentDirectory().createDirectory();
        fresh.file.replaceWithText (text);
    }
};
}

TEST (Community, CuratedTableAndRatingsFold)
{
    Library lib;
    auto& presets = lib.store.presets;
    ASSERT_EQ (presets.size(), 6u);
    const char* ids[] = { "comm_bolero_sweet", "comm_tiktok_idol", "comm_ballad_tear",
                          "comm_vpop_remix", "comm_male_baritone", "comm_melodic_rap" };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (presets[i].id, ids[i]);
        EXPECT_TRUE (presets[i].curated);
        EXPECT_EQ (presets[i].userRating, 0);
        EXPECT_TRUE (presets[i].author.isNotEmpty());
        EXPECT_TRUE (CommunityStore::voiceTypes().contains (presets[i].voiceType));
    }
    EXPECT_EQ (presets[1].eqBands[0].freqHz, 110.0f);
    EXPECT_EQ (presets[1].eqBands[5].gainDb, 4.8f);
    EXPECT_EQ (presets[1].eqBands[5].freqHz, 8500.0f);
    EXPECT_EQ (presets[1].eqBands[0].gainDb, 0.0f);

    lib.store.loadFromDisk();
    EXPECT_EQ (presets.size(), 6u);

    lib.write (R"({"ratings": {"comm_tiktok_idol": 3, "comm_bolero_sweet": 0, "comm_vpop_remix": 9, "ghost": 4}, "extra": 1})");
    lib.store.populateBuiltInCommunityPresets();
    lib.store.loadFromDisk();
    EXPECT_EQ (presets[1].ratingCount, 216);
    EXPECT_EQ (presets[1].userRating, 3);
    EXPECT_FLOAT_EQ (presets[1].ratingAvg, (215.0f * 4.8f + 3.0f) / 216.0f);
    EXPECT_EQ (presets[0].userRating, 1);
    EXPECT_EQ (presets[3].userRating, 5);

    ASSERT_TRUE (lib.store.saveToDisk());
    lib.store.populateBuiltInCommunityPresets();
    lib.store.loadFromDisk();
    EXPECT_EQ (presets[1].ratingCount, 216);
    const auto saved = juce::JSON::parse (lib.fresh.file);
    EXPECT_EQ (saved["userPresets"].getArray()->size(), 0);
    EXPECT_EQ ((int) saved["ratings"]["comm_tiktok_idol"], 3);
}

TEST (Community, MergeOrderAndIds)
{
    Library lib;
    auto& presets = lib.store.presets;
    lib.write (R"({"userPresets": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"},
                                   {"id": "comm_ballad_tear", "name": "Mine now"},
                                   {"id": "a", "name": "A later"}, 7]})");
    lib.store.loadFromDisk();
    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].name, "B");
    EXPECT_EQ (presets[1].name, "A");    // the earlier entry's data at the later entry's place
    EXPECT_TRUE (presets[2].id.startsWith ("imported_"));
    EXPECT_EQ (presets[3].id, "comm_bolero_sweet");
    EXPECT_EQ (presets[5].name, "Mine now");
    EXPECT_FALSE (presets[5].curated);

    auto renamed = presets[1];
    renamed.name = "A2";
    ASSERT_TRUE (lib.store.addOrUpdatePreset (renamed));
    EXPECT_EQ (presets[1].name, "A2");
    CommunityStore::CommunityPreset fresh;
    ASSERT_TRUE (lib.store.addOrUpdatePreset (fresh));
    EXPECT_TRUE (presets[0].id.startsWith ("user_"));
    EXPECT_EQ (presets[0].id.length(), 13);

    CommunityStore reread;
    reread.populateBuiltInCommunityPresets();
    reread.loadFromDisk();
    ASSERT_EQ (reread.presets.size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (reread.presets[i].id, presets[i].id) << i;
    EXPECT_EQ (reread.presets[6].name, "Mine now");
}

TEST (Community, DamagedLibraryIsKeptNotWiped)
{
    Library lib;
    juce::ignoreUnused (storefiles::takeUnreported());
    lib.write (R"({"userPresets": [{"id": "a", "name": "A"}], )");
    lib.store.loadFromDisk();
    EXPECT_EQ (lib.store.presets.size(), 6u);
    EXPECT_EQ (storefiles::takeUnreported().size(), 1);
    ASSERT_TRUE (lib.store.saveToDisk());
    const auto kept = lib.fresh.file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                           "community_library.json.bad-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (kept[0].loadFileAsString().contains ("\"A\""));
}

TEST (Community, PresetFromVarClamps)
{
    auto p = CommunityStore::presetFromVar (juce::JSON::parse (R"({"tuneAmount": 250, "retuneSpeedMs": -5,
        "eqBands": [{"freq": 5}], "vibrato": "inf", "humanize": "nan", "ratingCount": 1e300, "downloads": -4,
        "tuneMode": 3.9, "name": 12, "description": null})"));
    EXPECT_EQ (p.tuneAmount, 100.0f);
    EXPECT_EQ (p.retuneSpeedMs, 0.0f);
    EXPECT_EQ (p.eqBands[0].freqHz, 20.0f);
    EXPECT_EQ (p.eqBands[0].type, 0);
    EXPECT_EQ (p.eqBands[0].q, 0.707f);
    EXPECT_EQ (p.eqBands[1].gainDb, -2.0f);
    EXPECT_EQ (p.vibrato, 100.0f);
    EXPECT_EQ (p.humanize, 20.0f);
    EXPECT_EQ (p.ratingCount, std::numeric_limits<int>::max());
    EXPECT_EQ (p.downloads, 0);
    EXPECT_EQ (p.tuneMode, 3);
    EXPECT_EQ (p.name, "12");
    EXPECT_EQ (p.description, "");

    auto empty = CommunityStore::presetFromVar (juce::var (new juce::DynamicObject()));
    EXPECT_EQ (empty.name, "Imported Preset");
    EXPECT_EQ (empty.author, "Community");
    EXPECT_EQ (empty.ratingAvg, 5.0f);
    EXPECT_EQ (empty.ratingCount, 1);
    EXPECT_EQ (empty.downloads, 1);
    EXPECT_EQ (empty.id.length(), 17);
}

TEST (Community, DecodeShareCodeTexts)
{
    struct Case { juce::String code; const char* error; };
    const auto json = juce::String (R"({"name":"Old"})");
    const auto b64 = juce::Base64::toBase64 (json.toRawUTF8(), json.getNumBytesAsUTF8());
    for (const auto& c : { Case { "  ", "Clipboard or preset code is empty." },
                           Case { "zv1:" + b64, nullptr },
                           Case { "RH1: " + b64 + " ", nullptr },
                           Case { "KE1:" + b64.substring (0, 4) + "\n" + b64.substring (4), "Invalid ZV1 preset code format." },
                           Case { "ZV1:", "Invalid ZV1 preset code format." },
                           Case { "  " + json + "  ", nullptr },
                           Case { "[1, 2]", "Unrecognized preset code. Codes start with ZV1: or JSON." },
                           Case { "ZV1:WzEsIDJd", "Corrupted preset data inside code." },
                           Case { "hello", "Unrecognized preset code. Codes start with ZV1: or JSON." } })
    {
        CommunityStore::CommunityPreset out;
        out.name = "untouched";
        juce::String error;
        const bool ok = CommunityStore::decodeShareCode (c.code, out, error);
        EXPECT_EQ (ok, c.error == nullptr) << c.code;
        ASSERT_EQ (ok, c.error == nullptr);
        if (ok)
            EXPECT_EQ (out.name, "Old");
        else
        {
            EXPECT_EQ (error, juce::String (c.error)) << c.code;
            EXPECT_EQ (out.name, "untouched");
        }
    }
}

TEST (Community, ProcessorCaptureApplyAndVoiceTypes)
{
    CalvaneAudioProcessor p;
    const auto host = makeCommunityHost (p);
    setPlain (p, "EQ3_ON", 0.0f);
    auto captured = CommunityStore::captureFrom (*host, "  ", " \t", " desc ", " Pop ", "All Voices");
    EXPECT_EQ (captured.name, "Custom Vocal Chain");
    EXPECT_EQ (captured.author, "Zorva Studio User");
    EXPECT_EQ (captured.description, "desc");
    EXPECT_EQ (captured.genre, " Pop ");
    EXPECT_FALSE (captured.eqBands[2].on);
    EXPECT_TRUE (captured.id.startsWith ("user_"));
    EXPECT_EQ (captured.userRating, 5);

    CommunityStore::CommunityPreset wild;
    wild.tuneMode = 7;
    wild.eqBands[1].gainDb = 3.0f;
    setPlain (p, paramid::eqPreset, 2.0f);
    CommunityStore::applyTo (*host, wild);
    EXPECT_EQ (presettest::plain (p, paramid::autotuneMode), 4.0f);
    EXPECT_EQ (presettest::plain (p, paramid::eqPreset), 0.0f);
    presettest::expectPlain (p, "EQ2_GAIN", 3.0f);

    struct Case { float pitch; bool calibrated; float range, eq2, eq5, eq6; const char* type; };
    for (const auto& c : { Case { 220, false, 0, 0, 0, 0, "Female Bright" },
                           Case { 100, false, 0, 0, 3, 3, "Female Bright" },
                           Case { 100, false, 0, 0, 0, 0, "Deep / Bass" },
                           Case { 145, true, 14, 0, 0, 0, "Husky / Emotional" },
                           Case { 0, true, 3, 0, 2, 3, "Light / Airy" },
                           Case { 0, true, 8, 1, 2, 3, "Male Warm" },
                           Case { 0, true, 8, 0.49f, 2, 3, "All Voices" },
                           Case { 210, false, 0, 0.5f, 0, 0, "Male Warm" } })
        EXPECT_EQ (CommunityStore::suggestVoiceType (c.pitch, c.calibrated, c.range, c.eq2, c.eq5, c.eq6),
                   juce::String (c.type));

    juce::ValueTree calibration ("MicCalibration");
    calibration.setProperty ("normalVoiceDb", -30.0, nullptr).setProperty ("loudVoiceDb", -16.0, nullptr);
    p.parameters.state.appendChild (calibration, nullptr);
    setPlain (p, "EQ5_GAIN", 2.0f);
    setPlain (p, "EQ6_GAIN", 3.0f);
    p.detectedPitchHz = 0.0f;
    const auto analysis = CommunityStore::analyseVoice (*host);
    EXPECT_TRUE (analysis.calibrated);
    EXPECT_FLOAT_EQ (analysis.dynamicRangeDb, 14.0f);
    EXPECT_EQ (analysis.noiseFloorDb, -90.0f);
    EXPECT_EQ (analysis.suggestedVoiceType, "Husky / Emotional");
}
