#include <gtest/gtest.h>
#include "PresetFixtures.h"
#include "app/hosts/PresetsHost.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"
#include "presets/SharedPreset.h"
#include "presets/StudioPresets.h"
#include "support/TestHome.h"

#include <zlib.h>

using presettest::plain;
using presettest::setPlain;

namespace
{
juce::String codeOfJson (const juce::String& json, int keepChars = -1)
{
    const auto* bytes = json.toRawUTF8();
    uLongf size = compressBound ((uLong) json.getNumBytesAsUTF8());
    juce::HeapBlock<Bytef> out (size);
    compress2 (out, &size, (const Bytef*) bytes, (uLong) json.getNumBytesAsUTF8(), 9);
    auto text = juce::Base64::toBase64 (out.get(), size).replaceCharacter ('+', '-').replaceCharacter ('/', '_');
    text = text.trimCharactersAtEnd ("=");
    return "ZV2:" + (keepChars < 0 ? text : text.substring (0, keepChars));
}

juce::String legacyCode (const juce::String& prefix, const juce::String& json)
{
    return prefix + juce::Base64::toBase64 (json.toRawUTF8(), json.getNumBytesAsUTF8());
}

void resetToDefaults (juce::AudioProcessorValueTreeState& tree)
{
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

struct Pasted
{
    juce::String text;
    const char* error;
};
}

TEST (ShareCodes, FailureMessages)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;
    const auto view = ParameterView::whole (tree);
    const auto deep = "{\"a\":" + juce::String::repeatedString ("[", 65000);
    // The same nesting behind a string in single quotes that holds a double quote: a code
    // of about 150 characters.
    const auto hidden = "{\"a\":'\"',\"b\":" + juce::String::repeatedString ("[", 65000);
    juce::MemoryBlock zeros (1 << 20, true);
    uLongf bombSize = compressBound ((uLong) zeros.getSize());
    juce::HeapBlock<Bytef> bomb (bombSize);
    compress2 (bomb, &bombSize, (const Bytef*) zeros.getData(), (uLong) zeros.getSize(), 9);
    const auto bombCode = "ZV2:" + juce::Base64::toBase64 (bomb.get(), bombSize).replaceCharacter ('+', '-')
                                      .replaceCharacter ('/', '_').trimCharactersAtEnd ("=");
    const auto full = codeOfJson (R"({"zorva":"preset","v":2,"name":"X","sound":{},"device":{}})");

    const Pasted cases[] = {
        { "  \n\t ", "Nothing to import: copy a preset code (ZV2:...) first." },
        { juce::String::repeatedString ("a", 65537), "This preset code is too large." },
        { bombCode, "This preset code is too large." },
        { "ZV2:", "This preset code is damaged. Copy it again in full." },
        { "ZV2: abc", "This preset code is damaged. Copy it again in full." },
        { "ZV2:A", "This preset code is damaged. Copy it again in full." },
        { "ZV2:aGVsbG8", "This preset code is damaged. Copy it again in full." },
        { full.substring (0, full.length() / 2), "This preset code is damaged. Copy it again in full." },
        { full.dropLastCharacters (2), "This preset code is damaged. Copy it again in full." },
        { codeOfJson ("not json"), "This preset code is damaged. Copy it again in full." },
        { codeOfJson (deep), "This preset code is damaged. Copy it again in full." },
        { codeOfJson (hidden), "This preset code is damaged. Copy it again in full." },
        { hidden, "This preset JSON is not valid." },
        { codeOfJson (R"({"zorva":"song"})"), "This is not a Zorva preset." },
        { codeOfJson (R"({"zorva":"preset","v":3})"), "This preset was made by a newer Zorva Studio. Update the app to use it." },
        { codeOfJson (R"({"zorva":"preset","v":1e300})"), "This preset was made by a newer Zorva Studio. Update the app to use it." },
        { "{oops", "This preset JSON is not valid." },
        { deep, "This preset JSON is not valid." },
        { "{\"a\": 12345678901234567890}", "This preset JSON is not valid." },
        { R"({"name":"x"})", "This is not a Zorva preset." },
        { "hello there", "No preset code found. A code starts with ZV2:" },
        { "ZV1:!!!", "Invalid ZV1 preset code format." },
        { legacyCode ("KE1:", "[1]"), "Corrupted preset data inside code." },
        { R"({"tuneAmount": 1, "x": [)", "This preset JSON is not valid." },
    };
    for (const auto& c : cases)
    {
        sharedpreset::Preset preset;
        preset.name = "untouched";
        juce::String error = "stale";
        EXPECT_FALSE (sharedpreset::parse (c.text, view, preset, error)) << c.text.substring (0, 60);
        EXPECT_EQ (error, TRANS (c.error)) << c.text.substring (0, 60);
        EXPECT_EQ (preset.name, "untouched");
    }
}

TEST (ShareCodes, CodeFormAndPlacement)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;
    const auto view = ParameterView::whole (tree);
    resetToDefaults (tree);
    auto atDefaults = sharedpreset::capture (view, "Plain", {}, {});
    const auto defaultsVar = sharedpreset::toVar (atDefaults, true, &view);
    EXPECT_EQ (defaultsVar["sound"].getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (defaultsVar["device"].getDynamicObject()->getProperties().size(), 0);

    setPlain (p, paramid::reverbMix, 61.25f);
    const auto preset = sharedpreset::capture (view, juce::String::fromUTF8 ("Đêm 🎤 nhạc"), "Mai", "Line one\nLine two");
    const auto code = sharedpreset::toCode (preset, view);
    ASSERT_TRUE (code.startsWith ("ZV2:"));
    EXPECT_TRUE (code.substring (4).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));

    for (const auto& pasted : { code, "Try this: " + code + ". Thanks", code.toLowerCase().substring (0, 4) + code.substring (4),
                                "{\"x\": \"" + code + "\"}" })
    {
        sharedpreset::Preset read;
        juce::String error;
        ASSERT_TRUE (sharedpreset::parse (pasted, view, read, error)) << error;
        EXPECT_EQ (read.name, juce::String::fromUTF8 ("Đêm 🎤 nhạc"));
        EXPECT_EQ (read.desc, "Line one\nLine two");
        EXPECT_EQ (read.app, juce::String (ZORVA_VERSION));
        EXPECT_EQ ((double) read.sound[paramid::reverbMix], 61.25);
        EXPECT_FALSE (read.sound.contains (paramid::autotuneAmount)) << "defaults are left out";
    }

    // A line break inside the code ends it.
    sharedpreset::Preset read;
    juce::String error;
    EXPECT_FALSE (sharedpreset::parse (code.substring (0, 20) + "\n" + code.substring (20), view, read, error));
    EXPECT_EQ (error, TRANS ("This preset code is damaged. Copy it again in full."));
}

TEST (ShareCodes, ValuesAreCheckedAndSnapped)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;
    const auto view = ParameterView::whole (tree);
    sharedpreset::Preset preset;
    juce::String error;
    ASSERT_TRUE (sharedpreset::parse (R"({"zorva":"preset","v":2.9,"name":"  ","sound":{
        "AUTOTUNE_AMOUNT": 250, "EQ1_ON": 0.6, "AUTOTUNE_MODE": 2.5, "RETUNE_SPEED": -5, "REVERB_MIX": "30",
        "HUMANIZE": null, "MIC_VOLUME": 0.5, "KEY": 3, "EQ2_GAIN": 1.23456, "VIBRATO": true, "nope": 1},
        "device":{"MIC_VOLUME": 1e300, "AUTOTUNE_AMOUNT": 1}})", view, preset, error)) << error;
    EXPECT_EQ (preset.name, TRANS ("Shared preset"));
    EXPECT_EQ ((double) preset.sound[paramid::autotuneAmount], 100.0);
    EXPECT_EQ ((double) preset.sound["EQ1_ON"], 1.0);
    EXPECT_EQ ((double) preset.sound[paramid::autotuneMode], 2.0);   // the choice range's own snapping
    EXPECT_EQ ((double) preset.sound[paramid::retuneSpeed], 0.0);
    EXPECT_EQ ((double) preset.sound[paramid::vibrato], 1.0);
    EXPECT_NEAR ((double) preset.sound["EQ2_GAIN"], 1.2, 1e-6);   // the 0.1 dB step
    for (auto* dropped : { paramid::reverbMix, paramid::humanize, paramid::micVolume, paramid::key, "nope" })
        EXPECT_FALSE (preset.sound.contains (dropped)) << dropped;
    ASSERT_TRUE (preset.device.contains (paramid::micVolume));
    EXPECT_TRUE (std::isfinite ((double) preset.device[paramid::micVolume]));
    EXPECT_FALSE (preset.device.contains (paramid::autotuneAmount));

    double legal = 0;
    EXPECT_FALSE (sharedpreset::legalValue (view, paramid::autotuneAmount, std::numeric_limits<double>::infinity(), legal));
    EXPECT_FALSE (sharedpreset::legalValue (view, "NO_SUCH", 1.0, legal));
    EXPECT_TRUE (sharedpreset::legalValue (view, paramid::musicTranspose, 4.5, legal));
    EXPECT_EQ (legal, 4.0);   // the integer range's own snapping
}

TEST (ShareCodes, ChangesApplyAndExactUndo)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;
    const auto view = ParameterView::whole (tree);
    p.applyStudioPreset (3);
    setPlain (p, paramid::micVolume, 0.3f);
    const auto source = sharedpreset::capture (view, "Trap", {}, {});
    EXPECT_TRUE (sharedpreset::soundChanges (source, view).empty());
    EXPECT_EQ (sharedpreset::applySound (source, view).size(), 0);

    p.applyStudioPreset (6);
    std::map<juce::String, float> before;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            before[ranged->getParameterID()] = ranged->getValue();
    const auto undo = sharedpreset::applySound (source, view);
    EXPECT_GT (undo.size(), 5);
    EXPECT_FALSE (undo.contains (paramid::micVolume));
    sharedpreset::applyValues (undo, view);
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), before[ranged->getParameterID()]) << ranged->getParameterID();
        }
}

TEST (ShareCodes, LegacyCodesChangeOnlyTheirPart)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;
    const auto view = ParameterView::whole (tree);
    const juce::String json = R"({"name":"Old","tuneAmount":70,"tuneMode":7,"eqBands":[{"freq":5}],"reverbAmount":"nan"})";
    const juce::String texts[] = { legacyCode ("zv1:", json), "first KE1:e30= then " + legacyCode ("ZV1:", json) + " end",
                                   "  " + json + "  " };
    for (const auto& text : texts)
    {
        sharedpreset::Preset preset;
        juce::String error;
        ASSERT_TRUE (sharedpreset::parse (text, view, preset, error)) << error << " " << text;
        EXPECT_FALSE (preset.complete);
        EXPECT_EQ (preset.version, 1);
        EXPECT_EQ (preset.name, "Old");
        EXPECT_EQ ((double) preset.sound[paramid::autotuneAmount], 70.0);
        EXPECT_EQ ((double) preset.sound[paramid::autotuneMode], 4.0);
        EXPECT_EQ ((double) preset.sound["EQ1_FREQ"], 20.0);
        EXPECT_EQ ((double) preset.sound[paramid::reverbMix], 35.0) << "a non-finite value takes the default";
        EXPECT_FALSE (preset.sound.contains (paramid::echoMix));
        EXPECT_FALSE (preset.sound.contains (paramid::tuneOn));

        setPlain (p, paramid::echoMix, 17.0f);
        setPlain (p, paramid::harmonyOn, 1.0f);
        sharedpreset::applySound (preset, view);
        presettest::expectPlain (p, paramid::echoMix, 17.0f);
        EXPECT_EQ (plain (p, paramid::harmonyOn), 1.0f);
        EXPECT_EQ (plain (p, paramid::autotuneAmount), 70.0f);
    }
}

// Every preset the program knows travels through a code onto a tree at defaults
// and comes out with the same sound values.
TEST (ShareCodes, EveryPresetRoundTrips)
{
    CalvaneAudioProcessor source, target;
    std::vector<std::pair<juce::String, std::function<void()>>> presets;
    for (int i = 0; i < numStudioPresets; ++i)
        presets.push_back ({ kStudioPresets[(size_t) i].name, [&source, i] { source.applyStudioPreset (i); } });
    CommunityStore store;
    store.populateBuiltInCommunityPresets();
    for (const auto& c : store.presets)
        presets.push_back ({ c.name, [&source, c] { CommunityStore::applyTo (*makeCommunityHost (source), c); } });
    for (const auto& name : { juce::String::fromUTF8 ("Giọng ấm của Mai"), juce::String::fromUTF8 ("🎤🔥 Remix") })
        presets.push_back ({ name, [&source] {
            juce::NamedValueSet values;
            values.set (paramid::reverbMix, 12.345);
            values.set ("EQ3_FREQ", 777.7);
            values.set (paramid::autotuneMode, 4.0);
            source.applyUserPreset ("x", values);
            setPlain (source, paramid::harmonyOn, 1.0f);
            setPlain (source, paramid::voiceFxMode, 2.0f);
        } });

    for (const auto& [name, apply] : presets)
    {
        apply();
        const auto shared = sharedpreset::capture (ParameterView::whole (source.parameters), name, "Zorva", {});
        const auto code = sharedpreset::toCode (shared, ParameterView::whole (source.parameters));
        EXPECT_TRUE (sharedpreset::soundChanges (shared, ParameterView::whole (source.parameters)).empty()) << name;

        resetToDefaults (target.parameters);
        sharedpreset::Preset read;
        juce::String error;
        ASSERT_TRUE (sharedpreset::parse (code, ParameterView::whole (target.parameters), read, error)) << name << ": " << error;
        EXPECT_EQ (read.name, name);
        sharedpreset::applySound (read, ParameterView::whole (target.parameters));
        for (const auto& id : sharedpreset::soundIds())
        {
            auto* a = source.parameters.getParameter (id);
            auto* b = target.parameters.getParameter (id);
            ASSERT_NE (a, nullptr) << id;
            EXPECT_NEAR (a->getValue(), b->getValue(), 0.0002f) << name << " " << id;
        }
    }
}

// A code's sound group is written in this order: the studio presets' ids, then the
// effects' switches and harmony and voice FX, as codes always were; a row the table marks
// as shared follows them, and no other parameter is carried.
TEST (ShareCodes, SoundIdsKeepTheirWrittenOrder)
{
    const auto& ids = sharedpreset::soundIds();
    juce::StringArray written = studiopresetvalues::presetIds();
    written.addArray ({ paramid::tuneOn, paramid::reverbOn, paramid::echoOn, paramid::harmonyOn, paramid::harmonyVoice,
                        paramid::harmonyMix, paramid::voiceFxMode });
    ASSERT_GE (ids.size(), written.size());
    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ (ids[i], written[i]) << "index " << i;
    for (int i = written.size(); i < ids.size(); ++i)
    {
        const auto* row = paramtable::find (ids[i]);
        ASSERT_NE (row, nullptr) << ids[i];
        EXPECT_TRUE (row->facts.shared) << ids[i];
    }
    for (const auto& row : paramtable::rows())
    {
        if (row.facts.shared)
        {
            EXPECT_TRUE (ids.contains (row.id)) << row.id;
        }
    }
}

TEST (ShareCodes, FromRecordingInfo)
{
    CalvaneAudioProcessor p;
    zorvatest::ScratchFolder scratch;
    const auto take = scratch.folder.getChildFile ("A take folder with a rather long name indeed");
    take.createDirectory();

    sharedpreset::Preset preset;
    preset.name = "untouched";
    juce::String error;
    EXPECT_FALSE (sharedpreset::fromRecordingInfo (take, preset, error));
    EXPECT_EQ (error, TRANS ("This take was recorded before Zorva Studio saved its settings with each take."));

    take.getChildFile ("recording.json").replaceWithText (R"({"start": {"app": "Zorva Studio 1.12.4"}, "end": 5})");
    EXPECT_FALSE (sharedpreset::fromRecordingInfo (take, preset, error));
    EXPECT_EQ (error, TRANS ("The take's settings file is damaged."));
    EXPECT_EQ (preset.name, "untouched");

    take.getChildFile ("recording.json").replaceWithText (R"({"start": {"app": "Zorva Studio 1.12.4",
        "params": {"REVERB_MIX": 33.33349, "MIC_VOLUME": 0.5, "KEY": 4}}, "end": {"app": "x"}})");
    ASSERT_TRUE (sharedpreset::fromRecordingInfo (take, preset, error));
    EXPECT_EQ (preset.name, "A take folder with a rather long");
    EXPECT_EQ (preset.app, "1.12.4");
    EXPECT_EQ ((double) preset.sound[paramid::reverbMix], 33.333);
    EXPECT_EQ ((double) preset.device[paramid::micVolume], 0.5);
    EXPECT_FALSE (preset.sound.contains (paramid::key));
}

// Found by the fuzz target: broken UTF-8 before an older code made the code search
// step past the end of the text. Bytes from outside become text through
// jsontext::fromUtf8Bytes, which keeps only whole characters.
TEST (ShareCodes, BrokenUtf8IsReadSafely)
{
    CalvaneAudioProcessor p;
    const std::string bytes = "ke1:ab" + std::string (80, '\xff') + "c then ZV1:e30= a}nd RH1:";
    sharedpreset::Preset preset;
    juce::String error;
    EXPECT_TRUE (sharedpreset::parse (jsontext::fromUtf8Bytes (bytes.data(), bytes.size()), ParameterView::whole (p.parameters), preset, error)) << error;
    EXPECT_FALSE (preset.complete);

    const char zv2[] = "ZV2:\xf0\x9f\x8e";   // a code cut inside a character
    EXPECT_FALSE (sharedpreset::parse (jsontext::fromUtf8Bytes (zv2, 7), ParameterView::whole (p.parameters), preset, error));
    EXPECT_EQ (jsontext::fromUtf8Bytes ("a\xc3\x28z\xed\xa0\x80", 7), "a?(z???");
    EXPECT_EQ (jsontext::fromUtf8Bytes ("\xe1\xbb\x8d\xf0\x9f\x8e\xa4", 7), juce::String::fromUTF8 ("ọ🎤"));
}
