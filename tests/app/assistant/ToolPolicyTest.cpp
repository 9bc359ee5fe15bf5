// What the model may touch, and the tools it is offered.
#include <gtest/gtest.h>
#include "../../assistant/AssistantFixtures.h"
#include "app/PluginProcessor.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"

using namespace assistant;

// Pins what the assistant's policy hands out: its fixed id lists, the level each parameter id
// gets, the tool descriptions and JSON schemas offered to the model, and the specs and values read
// from a parameter tree. The level and schema tests start from a fixture policy and alter its
// public specs and lists before asking again. The last test builds a real processor instead, so
// its ranges and names come from live parameters. Lists, descriptions and schemas are compared as
// exact text or by position, so a reordering or rewording fails here.
TEST (ToolPolicy, FixedLists)
{
    // Positions 9 to 20 are the twelve notes NOTE_0 to NOTE_11, after nine other ids: 9 + 12 = 21.
    EXPECT_EQ (ToolPolicy::forbiddenIds().size(), 21);
    EXPECT_EQ (ToolPolicy::forbiddenIds()[9], "NOTE_0");
    EXPECT_EQ (ToolPolicy::forbiddenIds()[20], "NOTE_11");
    EXPECT_EQ (ToolPolicy::volumeIds().size(), 10);
    // The list has to follow the parameter table's assistant flag, in the same order.
    EXPECT_EQ (ToolPolicy::quickSwitchIds(), paramtable::idsWhere ([] (const paramtable::Row& row) { return row.facts.assistant; }));
    // The comparison above would still hold if a flag were lost from the table, since both sides
    // would shrink together; these ids are therefore named outright.
    for (const auto* id : { paramid::tuneOn, paramid::reverbOn, paramid::echoOn, paramid::harmonyOn, paramid::harmonyVoice,
                            paramid::harmonyMix, paramid::voiceFxMode })
        EXPECT_TRUE (ToolPolicy::quickSwitchIds().contains (id)) << id;
    // Ten ids come before the bands; MEQ1_ON to MEQ8_Q then fill positions 10 to 49, which is 40
    // ids for eight bands.
    EXPECT_EQ (ToolPolicy::musicIds().size(), 50);
    EXPECT_EQ (ToolPolicy::musicIds()[10], "MEQ1_ON");
    EXPECT_EQ (ToolPolicy::musicIds()[49], "MEQ8_Q");
    EXPECT_EQ (ToolPolicy::pages().joinIntoString (","), "eq,eq_music,eq_music_tools,tune,mic_setup,settings_audio,settings_appearance,recordings");
    EXPECT_EQ (ToolPolicy::textSizes().joinIntoString (","), "normal,large,extraLarge");
}

TEST (ToolPolicy, LevelClasses)
{
    auto policy = assisttest::policy();
    // An id without a spec gets 99, as the compMakeupDb case shows, so the music EQ switch borrows
    // another switch's spec to count as known.
    policy.specs[paramid::musicEqOn] = policy.specs[paramid::tuneOn];
    struct Case { const char* id; int level; };
    // Level 99 is the answer for ids the assistant may not change, and volume ids rank at 3, above
    // the ordinary 2. Being forbidden wins over being listed and known. Matching is
    // case-sensitive: EQ5_GAIN gives 2, eq5_gain 99.
    for (const auto& c : { Case { "EQ5_GAIN", 2 }, Case { paramid::reverbMode, 2 }, Case { paramid::tuneOn, 2 }, Case { paramid::voiceFxMode, 2 },
                           Case { paramid::musicEqOn, 2 }, Case { paramid::micVolume, 3 }, Case { paramid::compRatio, 3 },
                           Case { paramid::masterGain, 99 },            // forbidden, though listed and known
                           Case { paramid::compMakeupDb, 99 },  // a volume id the tree lacks
                           Case { "HIDDEN_ONE", 99 },      // known but in no list
                           Case { "eq5_gain", 99 }, Case { "MEQ2_GAIN", 2 }, Case { "", 99 } })
        EXPECT_EQ (policy.levelOf (c.id), c.level) << c.id;
}

TEST (ToolPolicy, ToolsAndTheirSchemas)
{
    auto policy = assisttest::policy();
    auto tools = policy.tools();
    juce::StringArray names;
    for (const auto& t : tools)
        names.add (t.name);
    // The order matters below, where the tools are picked by index.
    EXPECT_EQ (names.joinIntoString (","), "propose_patch,load_studio_preset,load_music_profile,set_ui,open_page");
    // Schemas are compared as single-line text, so key order and spacing count too.
    auto written = [] (const juce::var& v) { return jsontext::write (v, jsontext::Layout::singleLine); };

    EXPECT_EQ (tools[0].description, "Propose a change to the vocal sound, or to the music: Music EQ bands MEQn_*, MUSIC_EQ_ON and the music "
                                     "tools MUSIC_*. Zorva checks it and shows it to the user as a card with Apply / A-B / Undo; nothing "
                                     "changes until Zorva reports it. Only IDs listed in the Zorva state can be used. The result lists "
                                     "accepted, clamped and rejected changes.");
    // A value is a string for each kind of parameter, numbers included. The limits of 40
    // characters and 20 changes stand only in the descriptions; the schema itself has no keyword
    // enforcing them.
    EXPECT_EQ (written (tools[0].schema),
               R"({"type": "object", "properties": {"title": {"type": "string", "description": "Short card title in the user's language, max 40 characters"}, )"
               R"("reason": {"type": "string", "description": "One or two sentences: what was wrong and what this changes"}, )"
               R"("changes": {"type": "array", "items": {"type": "object", "properties": {"id": {"type": "string", "description": "Parameter ID exactly as in the Zorva state, e.g. EQ5_GAIN"}, )"
               R"("value": {"type": "string", "description": "New value. Number in the parameter's unit for continuous parameters (\"-2.5\"), the choice name for choices (\"Plate\"), \"on\" / \"off\" for switches"}}, )"
               R"("required": ["id", "value"]}, "description": "1 to 20 parameter changes"}}, "required": ["title", "reason", "changes"]})");
    EXPECT_EQ (written (tools[1].schema),
               R"({"type": "object", "properties": {"name": {"type": "string", "description": "Preset name", "enum": ["Live Stream", "Ballad"]}}, "required": ["name"]})");
    EXPECT_EQ (written (tools[2].schema),
               R"({"type": "object", "properties": {"name": {"type": "string", "description": "Profile id", "enum": ["laptop", "phone"]}}, "required": ["name"]})");
    // The empty "required" list lets a call change just one of the three settings.
    EXPECT_EQ (written (tools[3].schema),
               R"({"type": "object", "properties": {"theme": {"type": "string", "description": "Theme key", "enum": ["dark", "lightStudio"]}, )"
               R"("textSize": {"type": "string", "description": "Text size for the whole app", "enum": ["normal", "large", "extraLarge"]}, )"
               R"("language": {"type": "string", "description": "App language", "enum": ["vi", "en"]}}, "required": []})");
    // The enum repeats the pages checked in FixedLists, so a new page changes both expectations.
    EXPECT_EQ (written (tools[4].schema),
               R"({"type": "object", "properties": {"page": {"type": "string", "description": "Page to open", "enum": ["eq", "eq_music", "eq_music_tools", "tune", "mic_setup", "settings_audio", "settings_appearance", "recordings"]}}, "required": ["page"]})");
    EXPECT_EQ (tools[4].description, "Open a Zorva page so the user can do something themselves (also for things the assistant may not do, "
                                     "such as choosing the audio driver or deleting recordings).");

    // Without profiles there are four tools; an empty list has no "enum" at all.
    policy.lists.profileIds.clear();
    // Empty presets or themes only lose their enum; their tools stay. Only the empty profile list
    // removes a tool, which moves set_ui from index 3 to 2.
    policy.lists.presetKeys.clear();
    policy.lists.themeKeys.clear();
    tools = policy.tools();
    // Stops the test here on a wrong count, before the indexing below.
    ASSERT_EQ (tools.size(), 4u);
    EXPECT_EQ (tools[2].name, "set_ui");
    EXPECT_EQ (written (tools[1].schema), R"({"type": "object", "properties": {"name": {"type": "string", "description": "Preset name"}}, "required": ["name"]})");
    // Text size and language keep their enums, so the search has to include the theme's
    // description.
    EXPECT_FALSE (written (tools[2].schema).contains (R"("Theme key", "enum")"));
}

TEST (ToolPolicy, SpecsFromTheParameterTree)
{
    // A choice's maximum is its last index, and stays 0 rather than -1 when there are no choices.
    EXPECT_EQ (ParamSpec::choice ("X", { "One" }, "x").max, 0.0);
    EXPECT_EQ (ParamSpec::choice ("X", {}, "x").max, 0.0);
    const auto five = ParamSpec::choice ("X", { "a", "b", "c", "d", "e" }, "Five");
    EXPECT_EQ (five.kind, ParamSpec::Choice);
    EXPECT_EQ (five.min, 0.0);
    EXPECT_EQ (five.max, 4.0);
    EXPECT_EQ (five.name, "Five");

    CalvaneAudioProcessor processor;
    auto& tree = processor.parameters;
    // The last id is not in the tree and should be skipped without an error: four ids in, three
    // specs out.
    const juce::StringArray ids { "EQ2_GAIN", "EQ2_ON", paramid::reverbMode, "NOT_THERE" };
    const auto specs = specsFromApvts (tree, ids);
    ASSERT_EQ (specs.size(), 3u);
    const auto& gain = specs.at ("EQ2_GAIN");
    EXPECT_EQ (gain.kind, ParamSpec::Continuous);
    // The limits are in the parameter's own unit, not the normalised 0 to 1.
    EXPECT_EQ (gain.min, tree.getParameter ("EQ2_GAIN")->getNormalisableRange().start);
    EXPECT_EQ (gain.max, tree.getParameter ("EQ2_GAIN")->getNormalisableRange().end);
    EXPECT_EQ (gain.name, tree.getParameter ("EQ2_GAIN")->getName (64));
    EXPECT_EQ (specs.at ("EQ2_ON").kind, ParamSpec::Switch);
    EXPECT_EQ (specs.at ("EQ2_ON").max, 1.0);
    const auto& mode = specs.at (paramid::reverbMode);
    EXPECT_EQ (mode.kind, ParamSpec::Choice);
    EXPECT_EQ (mode.max, (double) mode.choices.size() - 1);

    const auto values = valuesFromApvts (tree, ids);
    EXPECT_EQ (values.size(), 3);
    auto* gainParameter = tree.getParameter ("EQ2_GAIN");
    // The setter takes a normalised value, so 4.5 is converted first; reading it back must give
    // the unit value again, within float rounding.
    gainParameter->setValueNotifyingHost (gainParameter->convertTo0to1 (4.5f));
    EXPECT_NEAR ((double) valuesFromApvts (tree, { "EQ2_GAIN" })["EQ2_GAIN"], 4.5, 1e-4);
}
