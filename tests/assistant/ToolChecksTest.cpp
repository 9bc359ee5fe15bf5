// Every tool call is checked before anything changes.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "assistant/JsonValues.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include <cmath>
#include <limits>

using namespace assistant;

namespace
{
// Results are compared as one line of text, so key order and number format are checked along with
// the values.
juce::String resultOf (const CallCheck& c)
{
    return jsontext::write (c.resultJson(), jsontext::Layout::singleLine);
}

// A propose_patch call of one change, value given as JSON text.
CallCheck patchOne (const char* id, const juce::String& valueJson, const juce::NamedValueSet& now = {}, bool live = false)
{
    // The value is spliced in as raw JSON, so a caller chooses its type: 42 is a number, "\"42\""
    // a text, and true or null stay what they are.
    const auto args = assisttest::json (juce::String (R"({"title": "t", "reason": "r", "changes": [{"id": ")") + id + "\", \"value\": " + valueJson + "}]}");
    return checkCall (assisttest::policy(), assisttest::call ("propose_patch", args), now, live);
}

// An id left out of the set counts as having no known current value, which is how the tests switch
// off the step limits and the unchanged check.
juce::NamedValueSet current (std::initializer_list<std::pair<const char*, double>> values)
{
    juce::NamedValueSet set;
    for (const auto& [id, v] : values)
        set.set (id, v);
    return set;
}
}

TEST (ToolChecks, EmptyPatches)
{
    // In turn: no list, an empty list, entries without a usable id, a text in place of the list,
    // and arguments that are no object. Entries without an id are dropped silently, so even the
    // third case reports no rejection.
    for (const auto& args : { "{}", R"({"changes": []})", R"({"changes": [{"value": 1}, {"id": "  "}, 5]})", R"({"changes": "EQ5_GAIN"})", "[1]" })
    {
        const auto c = checkCall (assisttest::policy(), assisttest::call ("propose_patch", assisttest::json (args)), {}, false);
        EXPECT_EQ (c.tool, CallCheck::ProposePatch);
        EXPECT_FALSE (c.ok) << args;
        // The level belongs to the kind of call and is set even when nothing in it can be used.
        EXPECT_EQ (c.level, 2) << args;
        EXPECT_EQ (resultOf (c), R"({"ok": false, "accepted": [], "clamped": [], "unchanged": [], "rejected": []})") << args;
    }
}

TEST (ToolChecks, ReadingRequestedValues)
{
    // When ok is false the value must be refused as "bad_value" and read is not looked at.
    struct Case { const char* id; const char* value; bool ok; double read; };
    // A number is read from the start of a text and a unit after it is ignored, except that a k
    // multiplies by 1000: "2.5 kHz" gives 2500. A text that starts with the unit, such as "dB 3",
    // is refused, and so is an overflow such as 1e999. A choice takes a name in any case or a
    // whole index from 0 to 3; 4294967298 is 2^32 + 2 and would pass as index 2 if it were cut to
    // 32 bits. For a switch the number 0.2 means on, but the text "2" is refused.
    const Case cases[] = {
        // continuous
        { paramid::reverbMix, "42", true, 42 },            { paramid::reverbMix, "\"  35.5 % \"", true, 35.5 },
        { "EQ5_FREQ", "\"2.5 kHz\"", true, 2500 },   { "EQ5_FREQ", "\"3k\"", true, 3000 },    { "EQ5_FREQ", "\"1.2KHZ\"", true, 1200 },
        { "EQ5_GAIN", "\"-2.5 dB\"", true, -2.5 },   { "EQ5_GAIN", "\"+3\"", true, 3 },       { "EQ5_GAIN", "\".5\"", true, 0.5 },
        { "EQ5_GAIN", "\"1e1\"", true, 10 },         { "EQ5_GAIN", "\"-x\"", true, 0 },       { "EQ5_GAIN", "\"0x10\"", true, 0 },
        { "EQ5_GAIN", "\"-\"", false, 0 },           { "EQ5_GAIN", "\"dB 3\"", false, 0 },    { "EQ5_GAIN", "\"\"", false, 0 },
        { "EQ5_GAIN", "true", false, 0 },            { "EQ5_GAIN", "null", false, 0 },        { "EQ5_GAIN", "[1]", false, 0 },
        { "EQ5_GAIN", "\"1e999\"", false, 0 },       { "EQ5_GAIN", "1e999", false, 0 },       { "EQ5_GAIN", "\"-inf\"", true, 0 },
        { "EQ5_GAIN", "\"nan\"", false, 0 },
        // choice
        { paramid::reverbMode, "\"plate\"", true, 1 },     { paramid::reverbMode, "\" HALL \"", true, 2 }, { paramid::reverbMode, "\"2\"", true, 2 },
        { paramid::reverbMode, "3", true, 3 },             { paramid::reverbMode, "3.0", true, 3 },       { paramid::reverbMode, "\"2.5\"", false, 0 },
        { paramid::reverbMode, "\"-1\"", false, 0 },       { paramid::reverbMode, "2.5", false, 0 },      { paramid::reverbMode, "true", false, 0 },
        { paramid::reverbMode, "4", false, 0 },            { paramid::reverbMode, "\"99999999999999999999\"", false, 0 },
        { paramid::reverbMode, "\"4294967298\"", false, 0 }, { paramid::reverbMode, "\"\"", false, 0 },  { paramid::reverbMode, "\"Spring\"", false, 0 },
        // switch
        { paramid::tuneOn, "\"B\xe1\xba\xadt\"", true, 1 }, { paramid::tuneOn, "\"YES\"", true, 1 },      { paramid::tuneOn, "\" On \"", true, 1 },
        { paramid::tuneOn, "1", true, 1 },                 { paramid::tuneOn, "0.2", true, 1 },           { paramid::tuneOn, "true", true, 1 },
        { paramid::tuneOn, "\"t\xe1\xba\xaft\"", true, 0 }, { paramid::tuneOn, "\"T\xe1\xba\xaeT\"", true, 0 }, { paramid::tuneOn, "0", true, 0 },
        { paramid::tuneOn, "false", true, 0 },             { paramid::tuneOn, "\"maybe\"", false, 0 },    { paramid::tuneOn, "\"2\"", false, 0 },
    };
    for (const auto& c : cases)
    {
        // The table writes its Vietnamese words as UTF-8 bytes, so they must be decoded as such.
        // No current value is passed, so neither a step limit nor the unchanged check can alter
        // what was read.
        const auto check = patchOne (c.id, juce::String::fromUTF8 (c.value));
        const auto what = juce::String (c.id) + " " + juce::String::fromUTF8 (c.value);
        if (! c.ok)
        {
            // The count is asserted before the first entry is read, so a wrong result ends the
            // test instead of indexing an empty list.
            ASSERT_EQ (check.rejections.size(), 1u) << what;
            EXPECT_EQ (check.rejections[0].why, "bad_value") << what;
            continue;
        }
        ASSERT_EQ (check.changes.size(), 1u) << what;
        EXPECT_DOUBLE_EQ (check.changes[0].value, c.read) << what;
    }
}

TEST (ToolChecks, RangesStepsAndUnchangedValues)
{
    // The current value (of the same id) is known unless it is NaN here.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // An empty why means that the value passes without a clamp.
    struct Case { const char* id; const char* value; double now; bool live; double applied; const char* why; };
    // The gain moves at most 6 per call, so -2 becomes 4, or 3 when live, so -2 becomes 1. The
    // frequency moves by a factor of 2 at most, to 2000 or 500 from 1000, live or not. The
    // microphone volume rises from 100 to 141 at most. When range and step both cut, the tighter
    // one is named: -30 from -10 could step to -16, but the range ends at -12.
    const Case cases[] = {
        { "EQ5_GAIN", "10", -2, false, 4, "step" },
        { "EQ5_GAIN", "10", -2, true, 1, "live_step" },
        { "EQ5_GAIN", "30", -2, false, 4, "step" },         // beyond range and step: the step says why
        { "EQ5_GAIN", "30", unknown, false, 12, "range" },
        { "EQ5_GAIN", "-30", -10, false, -12, "range" },    // within the step, outside the range
        { "MEQ2_GAIN", "9", 0, true, 3, "live_step" },
        { "EQ5_FREQ", "5000", 1000, true, 2000, "step" },
        { "EQ5_FREQ", "100", 1000, false, 500, "step" },
        { "EQ5_FREQ", "5000", 0, false, 5000, "" },         // no step from 0
        { paramid::micVolume, "200", 100, false, 141, "volume_step" },
        { paramid::micVolume, "5", 1, false, 2, "volume_step" },
        { paramid::micVolume, "0", 100, false, 0, "" },           // lowering is never limited
        { paramid::inputTrimDb, "10", 0, false, 3, "volume_step" },
        { paramid::musicVolume, "90", 50, true, 65, "volume_step" },
        { paramid::reverbMix, "400", 10, true, 100, "range" },
    };
    for (const auto& c : cases)
    {
        // An unknown value is shown by leaving the id out of the set. It needs isnan because NaN
        // is not equal even to itself.
        juce::NamedValueSet now;
        if (! std::isnan (c.now))
            now.set (c.id, c.now);
        const auto check = patchOne (c.id, c.value, now, c.live);
        const auto what = juce::String (c.id) + " " + c.value;
        ASSERT_TRUE (check.ok) << what;
        ASSERT_EQ (check.changes.size(), 1u) << what;
        EXPECT_DOUBLE_EQ (check.changes[0].value, c.applied) << what;
        if (*c.why == 0)
            EXPECT_TRUE (check.clamps.empty()) << what;
        else
        {
            // The clamp keeps the request as it was before any limit next to the value that takes
            // effect, so the two can be told apart in the result.
            ASSERT_EQ (check.clamps.size(), 1u) << what;
            EXPECT_EQ (check.clamps[0].why, c.why) << what;
            EXPECT_EQ (check.clamps[0].requested, c.value) << what;
            EXPECT_DOUBLE_EQ (check.clamps[0].applied, c.applied) << what;
        }
    }

    // The same value (within 0.000001) changes nothing; a call of only such changes is not ok.
    auto same = patchOne (paramid::reverbMix, "\"35.0000001\"", current ({ { paramid::reverbMix, 35 } }));
    // 35.0000001 is only 0.0000001 away from 35, ten times less than the tolerance, so no change
    // is left in the call.
    EXPECT_FALSE (same.ok);
    EXPECT_EQ (same.level, 2);
    EXPECT_EQ (same.unchanged.joinIntoString (","), paramid::reverbMix);
    // A clamp onto the current value is unchanged too; a switch or choice compares its index.
    EXPECT_EQ (patchOne ("EQ5_GAIN", "50", current ({ { "EQ5_GAIN", 12 } })).unchanged.size(), 1);
    // The word is first read as its number, "on" as 1 and "Room" as 0, and that number is compared
    // with the current one.
    EXPECT_EQ (patchOne (paramid::tuneOn, "\"on\"", current ({ { paramid::tuneOn, 1 } })).unchanged.size(), 1);
    EXPECT_EQ (patchOne (paramid::reverbMode, "\"Room\"", current ({ { paramid::reverbMode, 0 } })).unchanged.size(), 1);
}

TEST (ToolChecks, WhatAPatchMayNotTouch)
{
    // GAIN and NOTE_3 are forbidden outright, HIDDEN_ONE is known but not offered, and eq5_gain is
    // unknown because ids are compared with case. REVERB_MIX comes twice to show what happens to a
    // repeat among other changes.
    const auto args = assisttest::json (R"({"title": "  A title that is longer than forty characters, surely  ", "changes": [
        {"id": "GAIN", "value": 1}, {"id": "NOTE_3", "value": 1}, {"id": "NOPE", "value": 1}, {"id": "HIDDEN_ONE", "value": 1},
        {"id": "eq5_gain", "value": 1}, {"id": "EQ5_GAIN", "value": "loud"}, {"id": "REVERB_MIX", "value": 20},
        {"id": "MIC_VOLUME", "value": 90}, {"id": "REVERB_MIX", "value": 30}, {"id": "TUNE_ON", "value": "off"}]})");
    const auto c = checkCall (assisttest::policy(), assisttest::call ("propose_patch", args),
                              current ({ { paramid::micVolume, 100 }, { paramid::tuneOn, 1 } }), false);
    // One accepted change is enough for the call to pass, even with six others rejected.
    EXPECT_TRUE (c.ok);
    EXPECT_EQ (c.level, 3) << "a volume change makes the call a level 3 one";
    // The title is trimmed first and then cut to 40 characters. Cutting first would let the
    // leading spaces use up part of the length.
    EXPECT_EQ (c.title, "A title that is longer than forty charac");
    EXPECT_EQ (c.reason, "");
    // Accepted changes stand in the order in which their ids first came, so REVERB_MIX stays ahead
    // of MIC_VOLUME although its value, 30, comes from the later entry. Rejections follow the
    // order of the call.
    EXPECT_EQ (resultOf (c),
               R"({"ok": true, "accepted": [{"id": "REVERB_MIX", "value": 30}, {"id": "MIC_VOLUME", "value": 90}, {"id": "TUNE_ON", "value": 0}], )"
               R"("clamped": [], "unchanged": [], "rejected": [{"id": "GAIN", "why": "forbidden"}, {"id": "NOTE_3", "why": "forbidden"}, )"
               R"({"id": "NOPE", "why": "unknown"}, {"id": "HIDDEN_ONE", "why": "not_allowed"}, {"id": "eq5_gain", "why": "unknown"}, )"
               R"({"id": "EQ5_GAIN", "why": "bad_value"}]})");
}

TEST (ToolChecks, AtMostTwentyChanges)
{
    // 25 changes, one unchanged and one unreadable among them: those do not count, the
    // 21st readable one on is "too_many", and an unreadable one after the 20th is "bad_value".
    juce::String changes;
    // P3 gets a text that is no number, and P5 asks for the 5 it already has.
    for (int i = 1; i <= 25; ++i)
        changes << (i > 1 ? ", " : "") << "{\"id\": \"P" << i << "\", \"value\": " << (i == 3 ? "\"x\"" : juce::String (i)) << "}";
    // Comes after the limit is reached, to show that a value is read before the changes are
    // counted.
    changes << ", {\"id\": \"EQ5_GAIN\", \"value\": \"x\"}";
    const auto c = checkCall (assisttest::policy(), assisttest::call ("propose_patch", assisttest::json ("{\"changes\": [" + changes + "]}")),
                              current ({ { "P5", 5 } }), false);
    EXPECT_EQ (c.changes.size(), 20u);
    // P1, P2, P4 and P6 to P22 make 2 + 1 + 17 = 20. Had P3 and P5 used up places, the last one
    // would be P20.
    EXPECT_EQ (c.changes.back().id, "P22");
    EXPECT_EQ (c.unchanged.joinIntoString (","), "P5");
    juce::StringArray rejected;
    for (const auto& r : c.rejections)
        rejected.add (r.id + ":" + r.why);
    EXPECT_EQ (rejected.joinIntoString (","), "P3:bad_value,P23:too_many,P24:too_many,P25:too_many,EQ5_GAIN:bad_value");

    // The same id twice: one change with the later value, at the first place.
    const auto twice = checkCall (assisttest::policy(), assisttest::call ("propose_patch", assisttest::json (
        R"({"changes": [{"id": "P1", "value": 1}, {"id": "P2", "value": 2}, {"id": "P1", "value": 9}]})")), {}, false);
    // A repeat replaces the value of the change already held and takes no second place in the
    // list.
    ASSERT_EQ (twice.changes.size(), 2u);
    EXPECT_EQ (twice.changes[0].id, "P1");
    EXPECT_EQ (twice.changes[0].value, 9.0);
}

TEST (ToolChecks, AnyNumberOfChangesGivesABoundedCheck)
{
    // 120 000 changes: an allowed one first and again at place 50 (a repeat), unknown ids
    // around them, and an allowed one after the first 100, which is not read.
    juce::Array<juce::var> changes;
    for (int i = 0; i < 120000; ++i)
    {
        // Place 50 falls within the first 100 entries and place 150 beyond them, so P1 must get
        // its later value while P2 must not appear at all.
        const auto id = i == 0 || i == 50 ? juce::String ("P1") : i == 150 ? juce::String ("P2") : "U" + juce::String (i);
        changes.add (json::object ({ { "id", id }, { "value", i == 50 ? 7 : 1 } }));
    }
    const auto c = checkCall (assisttest::policy(), assisttest::call ("propose_patch", json::object ({ { "changes", changes } })), {}, false);
    // A size of 1 shows both that the repeat was merged and that P2 was not read.
    ASSERT_EQ (c.changes.size(), 1u);
    EXPECT_EQ (c.changes[0].id, "P1");
    EXPECT_EQ (c.changes[0].value, 7.0) << "the repeat within the first 100 still counts";
    EXPECT_EQ (c.rejections.size(), 20u);
    EXPECT_EQ (c.rejections.front().id, "U1");
    EXPECT_EQ (c.rejections.back().id, "U20");
    // Of the 100 entries read two are P1, which leaves 98 unknown ids; 98 - 20 = 78 are only
    // counted.
    EXPECT_EQ (c.moreRejections, 78) << "98 unknown ids read, 20 of them named";
    EXPECT_EQ (c.unreadChanges, 120000 - 100);

    // Two counts stand in for the entries that are not listed, so the answer given to the model
    // stays short however long its call was.
    const auto result = c.resultJson();
    EXPECT_EQ (result["rejected"].size(), 20);
    EXPECT_EQ ((int) result["more_rejected"], 78);
    EXPECT_EQ ((int) result["not_read"], 119900);
    EXPECT_LT (resultOf (c).length(), 2000);
}

TEST (ToolChecks, TheOtherTools)
{
    const auto policy = assisttest::policy();
    // The result is the full text expected, so a row also fails on an additional key or a changed
    // key order.
    struct Case { const char* tool; const char* args; bool ok; int level; CallCheck::Tool kind; const char* result; };
    // Preset, profile and theme names are matched without case, and the result carries the
    // policy's own spelling: " ballad " gives "Ballad". Page and tool names must match exactly, so
    // Eq_music and Propose_Patch are refused. For set_ui one good field is enough and a bad one
    // beside it is only reported; a blank field counts as absent, so it is neither applied nor
    // rejected. An unknown tool gets level 99, above every other level in these tests.
    const Case cases[] = {
        { "load_studio_preset", R"({"name": " ballad "})", true, 2, CallCheck::LoadStudioPreset, R"({"ok": true, "preset": "Ballad", "rejected": []})" },
        { "load_studio_preset", R"({"name": ""})", false, 2, CallCheck::LoadStudioPreset, R"({"ok": false, "rejected": [{"field": "name", "why": "unknown"}]})" },
        { "load_studio_preset", R"({"name": "../../etc"})", false, 2, CallCheck::LoadStudioPreset, R"({"ok": false, "rejected": [{"field": "name", "why": "unknown"}]})" },
        { "load_music_profile", R"({"name": "PHONE"})", true, 2, CallCheck::LoadMusicProfile, R"({"ok": true, "profile": "phone", "rejected": []})" },
        { "load_music_profile", "\"phone\"", false, 2, CallCheck::LoadMusicProfile, R"({"ok": false, "rejected": [{"field": "name", "why": "unknown"}]})" },
        { "set_ui", R"({"theme": "neon"})", false, 1, CallCheck::SetUi, R"({"ok": false, "rejected": [{"field": "theme", "why": "bad_field"}]})" },
        { "set_ui", R"({"theme": "DARK", "textSize": "Large", "language": "fr"})", true, 1, CallCheck::SetUi,
          R"({"ok": true, "theme": "dark", "textSize": "large", "rejected": [{"field": "language", "why": "bad_field"}]})" },
        { "set_ui", R"({"theme": " ", "language": "EN"})", true, 1, CallCheck::SetUi, R"({"ok": true, "language": "en", "rejected": []})" },
        { "set_ui", "{}", false, 1, CallCheck::SetUi, R"({"ok": false, "rejected": []})" },
        { "open_page", R"({"page": "eq_music"})", true, 1, CallCheck::OpenPage, R"({"ok": true, "page": "eq_music", "rejected": []})" },
        { "open_page", R"({"page": "Eq_music"})", false, 1, CallCheck::OpenPage, R"({"ok": false, "rejected": [{"field": "page", "why": "unknown"}]})" },
        { "open_page", R"({"page": "https://example.com"})", false, 1, CallCheck::OpenPage, R"({"ok": false, "rejected": [{"field": "page", "why": "unknown"}]})" },
        { "delete_recordings", "{}", false, 99, CallCheck::Unknown, R"({"ok": false, "rejected": [{"field": "delete_recordings", "why": "unknown_tool"}]})" },
        { "Propose_Patch", "{}", false, 99, CallCheck::Unknown, R"({"ok": false, "rejected": [{"field": "Propose_Patch", "why": "unknown_tool"}]})" },
    };
    for (const auto& c : cases)
    {
        // The arguments are parsed as any JSON, so the row "\"phone\"" passes a bare text instead
        // of an object; it is refused although the profile exists.
        const auto check = checkCall (policy, assisttest::call (c.tool, assisttest::json (c.args)), {}, false);
        const auto what = juce::String (c.tool) + " " + c.args;
        EXPECT_EQ (check.ok, c.ok) << what;
        EXPECT_EQ (check.level, c.level) << what;
        EXPECT_EQ (check.tool, c.kind) << what;
        EXPECT_EQ (resultOf (check), c.result) << what;
    }
}

TEST (ToolChecks, DescribingValues)
{
    // Left at its defaults, a spec describes a continuous value.
    ParamSpec continuous;
    ParamSpec toggle;
    toggle.kind = ParamSpec::Switch;
    const auto choice = ParamSpec::choice ("X", { "Room", "Plate", "Hall" }, "x");
    // The spec is held by reference, so the three specs must outlive the cases; they do, as locals
    // of the whole test.
    struct Case { const ParamSpec& spec; double value; const char* text; };
    // Larger numbers keep fewer decimals: 2.3456 gives 2.35, 12345.678 gives 12345.7 and
    // 1234567.89 gives 1234568. Trailing zeros go, and -0.004 becomes 0 without a minus sign. A
    // switch is on from 0.5. A choice is rounded to the nearest index, so 1.5 is Hall, while 2.5
    // and -0.6 round to 3 and -1, outside the list, and give an empty text.
    for (const auto& c : { Case { continuous, 2.3456, "2.35" }, Case { continuous, 3.001, "3" }, Case { continuous, 12345.678, "12345.7" },
                           Case { continuous, -3.0, "-3" }, Case { continuous, 120.0, "120" }, Case { continuous, -0.004, "0" },
                           Case { continuous, 1234567.89, "1234568" }, Case { continuous, 0.25, "0.25" },
                           Case { toggle, 0.5, "on" }, Case { toggle, 0.49, "off" },
                           Case { choice, 1.4, "Plate" }, Case { choice, 1.5, "Hall" }, Case { choice, 2.5, "" }, Case { choice, -0.6, "" } })
        EXPECT_EQ (describeValue (c.spec, c.value), c.text) << c.value;
}
