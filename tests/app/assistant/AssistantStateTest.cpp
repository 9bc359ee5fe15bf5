// What the model sees at the start of a turn: note names, the state JSON and the whole
// system text with the embedded prompt and recipe notes.
#include <gtest/gtest.h>
#include "../../assistant/AssistantFixtures.h"
#include "../../assistant/StudioPolicy.h"
#include "assistant/AssistantState.h"
#include "core/compat/JsonText.h"
#include "BinaryData.h"
#include "dsp/ParameterTable.h"
#include <regex>

using namespace assistant;

namespace
{
// Turns a state and a policy into one line of JSON, so a test can compare the whole text at once,
// key order and spacing included. The policy decides which parameters, profiles and presets
// appear, and the state supplies the values and display names. SystemMessage also builds its
// expected text from this result, so the JSON content is pinned down by the other tests and not by
// that one.
juce::String stateText (const AppState& s, const ToolPolicy& p)
{
    return jsontext::write (context::toJson (s, p), jsontext::Layout::singleLine);
}

// With no specs, profiles or presets to list, the JSON holds just what the state itself
// contributes.
ToolPolicy emptyPolicy() { return {}; }
}

TEST (AssistantState, NoteNames)
{
    // The octave is the note divided by 12, minus one: 60 / 12 - 1 gives C4, and 127 gives 10 - 1
    // with remainder 7, so G9. Octave -1 is valid, which is why 0 and 11 have names. Outside 0 to
    // 127 the name is empty; -13 covers a value more than one octave below zero.
    const struct { int note; const char* name; } cases[] = {
        { 60, "C4" }, { 61, "C#4" }, { 11, "B-1" }, { 0, "C-1" }, { 127, "G9" }, { 45, "A2" }, { 128, "" }, { -1, "" }, { -13, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (context::noteName (c.note), c.name) << c.note;
}

TEST (AssistantState, DefaultStateWithAnEmptyPolicy)
{
    // "sound", "levels" and "studioPresets" are written even when empty, while "singer", "song",
    // "music" and "presetNamesShown" are left out when there is nothing to say.
    EXPECT_EQ (stateText ({}, emptyPolicy()),
               R"j({"app": {"version": "", "language": "vi", "theme": "", "textSize": "", "live": false}, )j"
               R"j("preset": {"studio": "", "userPresetShown": false, "changedSincePreset": false}, "sound": {}, "levels": {}, )j"
               R"j("studioPresets": []})j");
}

TEST (AssistantState, SingerSongPresetsAndProfiles)
{
    // The range is shown when both ends are valid and low is below high. Equal ends, a negative
    // end or a reversed pair drop the whole "singer" object. 40 is 3 * 12 + 4, so E2, and 76 is 6
    // * 12 + 4, so E5.
    const struct { int low, high; const char* singer; } ranges[] = {
        { 45, 45, nullptr }, { 40, 76, R"j("singer": {"rangeLow": "E2", "rangeHigh": "E5"})j" }, { -1, 70, nullptr }, { 50, 40, nullptr },
    };
    for (const auto& r : ranges)
    {
        AppState s;
        s.rangeLow = r.low;
        s.rangeHigh = r.high;
        const auto text = stateText (s, emptyPolicy());
        if (r.singer == nullptr)
            EXPECT_FALSE (text.contains ("singer")) << r.low << " " << r.high;
        else
            EXPECT_TRUE (text.contains (r.singer)) << text;
    }

    AppState s;
    s.version = "1.4.0";
    s.language = "en";
    s.theme = "obsidian";
    s.textSize = "large";
    s.live = true;
    s.studioPreset = "Live Stream";
    s.changedSincePreset = true;
    s.songKey = "A Minor";
    s.keyAuto = true;
    // "Bolero" is not among the policy's presets, yet its shown name is still written:
    // "studioPresets" comes from the policy and "presetNamesShown" from the state.
    s.presetNames.set ("Bolero", juce::String::fromUTF8 ("Bolero ngọt"));
    s.presetNames.set ("Live Stream", "Live Stream");
    s.musicProfile = "laptop";
    // Only "laptop" gets a name, so "phone" has to fall back to its own id in "profiles".
    s.profileNames.set ("laptop", "Laptop speakers");
    auto p = assisttest::policy();   // music profiles "laptop", "phone"; presets "Live Stream", "Ballad"
    EXPECT_EQ (stateText (s, p),
               juce::String::fromUTF8 (
                   R"j({"app": {"version": "1.4.0", "language": "en", "theme": "obsidian", "textSize": "large", "live": true}, )j"
                   R"j("preset": {"studio": "Live Stream", "userPresetShown": false, "changedSincePreset": true}, "sound": {}, "levels": {}, )j"
                   R"j("music": {"chain": "vocal reducer (MUSIC_VOX) > song leveller (MUSIC_LEVEL) > small speakers (MUSIC_SPK) > Music EQ (MEQ1..8, MUSIC_EQ_ON) > room for the voice (MUSIC_SPACE)", )j"
                   R"j("profile": "laptop", "profileEdited": false, "profiles": {"laptop": "Laptop speakers", "phone": "phone"}, "params": {}}, )j"
                   R"j("song": {"key": "A Minor", "keyAuto": true}, "studioPresets": ["Live Stream", "Ballad"], )j"
                   R"j("presetNamesShown": {"Bolero": "Bolero ngọt", "Live Stream": "Live Stream"}})j"));
}

TEST (AssistantState, ParameterDescriptions)
{
    auto p = assisttest::policy();
    // Without profiles, and with no music parameter among the first values, the "music" object
    // must be missing from the first expected text.
    p.lists.profileIds.clear();
    p.specs["SHAPE"] = ParamSpec::choice ("SHAPE", { "A", "B" }, "Shape");
    p.lists.paramIds.add ("SHAPE");
    p.specs["WIDE"] = p.specs["P1"];
    p.specs["WIDE"].id = "WIDE";
    // A negative minimum and uneven bounds show that the range is printed from the spec, as in
    // "-12 (-24..6)".
    p.specs["WIDE"].min = -24;
    p.specs["WIDE"].max = 6;
    p.lists.paramIds.add ("WIDE");

    AppState s;
    // Numbers are rounded to two decimals and lose trailing zeros: 2.499 becomes 2.5, and 2812.346
    // becomes 2812.35. -0.004 must come out as "0", not "-0". A switch at 0.5 already reads "on".
    // Choices count from zero, so 2 is "Hall", and index 7 of a two-item choice gives empty text
    // before the list.
    const std::pair<const char*, double> values[] = {
        { paramid::reverbMix, 2.499 }, { "EQ5_GAIN", 3.0 }, { "EQ5_FREQ", 2812.346 }, { "P1", -0.004 }, { "WIDE", -12.0 },
        { paramid::tuneOn, 0.5 }, { paramid::reverbMode, 2.0 }, { "SHAPE", 7.0 },
        // Levels, and ids the model never sees: forbidden, without a spec, in no list.
        { paramid::micVolume, 120.0 }, { paramid::compRatio, 3.5 }, { paramid::masterGain, 1.0 }, { "NOT_THERE", 1.0 }, { "HIDDEN_ONE", 0.5 },
    };
    for (const auto& [id, v] : values)
        s.values.set (id, v);
    // The entries follow the order in which the values were set, not the order of paramIds: WIDE
    // comes before SHAPE here although it was added to the list after it.
    EXPECT_EQ (stateText (s, p),
               R"j({"app": {"version": "", "language": "vi", "theme": "", "textSize": "", "live": false}, )j"
               R"j("preset": {"studio": "", "userPresetShown": false, "changedSincePreset": false}, )j"
               R"j("sound": {"REVERB_MIX": "2.5 (0..100)", "EQ5_GAIN": "3 (-12..12)", "EQ5_FREQ": "2812.35 (20..20000)", "P1": "0 (0..100)", )j"
               R"j("WIDE": "-12 (-24..6)", "TUNE_ON": "on (on|off)", "REVERB_MODE": "Hall (Room|Plate|Hall|Cathedral)", "SHAPE": " (A|B)"}, )j"
               R"j("levels": {"MIC_VOLUME": "120 (0..200)", "COMP_RATIO": "3.5 (1..20)"}, "studioPresets": ["Live Stream", "Ballad"]})j");

    // A music-only id brings "music" in, with no profiles to list.
    s.values.set ("MEQ2_GAIN", -1.5);
    const auto text = stateText (s, p);
    EXPECT_TRUE (text.contains (R"j("profiles": {}, "params": {"MEQ2_GAIN": "-1.5 (-12..12)"}})j")) << text;
    EXPECT_FALSE (text.contains (R"j("sound": {"MEQ2_GAIN")j"));
}

TEST (AssistantState, SystemMessage)
{
    AppState s;
    s.language = "vi";
    s.studioPreset = juce::String::fromUTF8 ("Quan Ho & Cheo");
    const auto p = assisttest::policy();
    const auto state = stateText (s, p);

    // Without the resources: the separators, the heading, the state on one line.
    EXPECT_EQ (prompt::systemMessage (s, p, {}, {}), "\n\n\n\n# Zorva state now\n" + state + "\n");
    // Each text is trimmed at its outer ends before joining, so stray spaces or line breaks in a
    // resource cannot change the spacing between sections.
    EXPECT_EQ (prompt::systemMessage (s, p, "  Rules.\n\n", "\nNotes.  "), "Rules.\n\nNotes.\n\n# Zorva state now\n" + state + "\n");

    const auto promptText = juce::String::fromUTF8 (BinaryData::system_prompt_md, BinaryData::system_prompt_mdSize);
    const auto recipes = juce::String::fromUTF8 (BinaryData::recipes_vi_md, BinaryData::recipes_vi_mdSize);
    // The overload without texts must give the same result as passing in the embedded resources.
    EXPECT_EQ (prompt::systemMessage (s, p), promptText.trim() + "\n\n" + recipes.trim() + "\n\n# Zorva state now\n" + state + "\n");
}

TEST (AssistantState, ResourcesSpeakTheProgramsLanguage)
{
    assisttest::StudioTree studio;
    // This policy is built from the studio's own parameter tree, not the small fixture, so the
    // resources are checked against the real ids, tools and presets.
    const auto policy = assisttest::studioPolicy (studio.tree);
    juce::StringArray tools;
    for (const auto& t : policy.tools())
        tools.add (t.name);

    const struct { const char* name; const char* data; int size; } resources[] = {
        { "system_prompt.md", BinaryData::system_prompt_md, BinaryData::system_prompt_mdSize },
        { "recipes_vi.md", BinaryData::recipes_vi_md, BinaryData::recipes_vi_mdSize },
    };
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        const std::string text (r.data, (size_t) r.size);
        // Guards against an empty or cut-off resource, which would let the loops below pass with
        // little to check. A failed ASSERT ends the whole test, not just this resource.
        ASSERT_GT (text.size(), 2000u);
        // Decoding and encoding again must give back the same bytes.
        ASSERT_EQ (juce::String::fromUTF8 (r.data, r.size).toStdString(), text) << "valid UTF-8";

        // Every word that looks like an id is one the model may use.
        const std::regex idLike (R"j(\b[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]*\b)j");
        int ids = 0;
        for (auto it = std::sregex_iterator (text.begin(), text.end(), idLike); it != std::sregex_iterator(); ++it, ++ids)
        {
            const juce::String word (it->str());
            // Having a spec is not enough: a parameter at level 99 counts as unknown. Tool and
            // page names are accepted too, since they can have the same form.
            const bool known = (policy.specs.count (word) > 0 && policy.levelOf (word) != 99) || tools.contains (word)
                            || ToolPolicy::pages().contains (word);
            EXPECT_TRUE (known) << word;
        }
        // Proves that the pattern really found ids, as a loop without matches would pass.
        EXPECT_GT (ids, 10);

        // Vietnamese in its composed form: no combining accent or tone mark.
        const auto utf32 = juce::String::fromUTF8 (r.data, r.size);
        // getAndAdvance moves the pointer, so the loop header has no step. An accented letter
        // stored as a base letter plus U+0301 fails here, while the single composed character
        // passes.
        for (auto c = utf32.getCharPointer(); ! c.isEmpty();)
        {
            const auto ch = c.getAndAdvance();
            EXPECT_FALSE (ch >= 0x300 && ch <= 0x36f) << "combining mark U+" << juce::String::toHexString ((int) ch);
        }
        // Quoted studio preset names are the table's.
        const std::regex quoted ("\"([^\"]+)\"");
        for (auto it = std::sregex_iterator (text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
        {
            const juce::String name (juce::CharPointer_UTF8 ((*it)[1].str().c_str()));
            // Other quoted text, such as status words and JSON keys, is skipped; only these two
            // name shapes are looked up.
            if (name.endsWith ("Ballad") || name.contains (" / "))
            {
                EXPECT_TRUE (policy.lists.presetKeys.contains (name)) << name;
            }
        }
    }

    // The prompt names every tool, status word and page, and the state's keys.
    const auto promptText = juce::String::fromUTF8 (BinaryData::system_prompt_md, BinaryData::system_prompt_mdSize);
    // The surrounding backticks, like the double quotes in the checks below, demand the exact
    // word, so a longer name that merely contains it does not count.
    for (const auto& t : tools)
        EXPECT_TRUE (promptText.contains ("`" + t + "`")) << t;
    for (const auto& word : { "applied", "card", "explained", "done", "rejected", "clamped" })
        EXPECT_TRUE (promptText.contains (juce::String ("\"") + word + "\"")) << word;
    for (const auto& page : ToolPolicy::pages())
        EXPECT_TRUE (promptText.contains ("\"" + page + "\"")) << page;
    for (const auto& key : { "app", "language", "live", "preset", "sound", "levels", "music", "params", "profiles", "singer", "song",
                             "studioPresets", "presetNamesShown", "status", "ok" })
        EXPECT_TRUE (promptText.contains (juce::String ("\"") + key + "\"")) << key;

    // The recipes give the voice EQ's real starting bands.
    const auto recipes = juce::String::fromUTF8 (BinaryData::recipes_vi_md, BinaryData::recipes_vi_mdSize);
    // Read from the same tree as the policy. A changed starting band fails the number checks here,
    // and the recipe lines must then change with it, because both are compared with fixed figures.
    const auto values = valuesFromApvts (studio.tree, { "EQ1_FREQ", "EQ2_FREQ", "EQ2_GAIN", "EQ3_FREQ", "EQ3_GAIN", "EQ4_FREQ", "EQ5_FREQ", "EQ5_GAIN", "EQ6_FREQ", "EQ6_GAIN" });
    EXPECT_NEAR ((double) values["EQ1_FREQ"], 70.0, 0.5);
    for (const auto& line : { "EQ1: low cut at 70 Hz", "EQ2: low shelf at 110 Hz, -2 dB", "EQ3: bell at 380 Hz, -1.5 dB", "EQ4: bell at 1.2 kHz, 0 dB",
                              "EQ5: bell at 2.8 kHz, +3 dB", "EQ6: high shelf at 8.5 kHz, +4 dB" })
        EXPECT_TRUE (recipes.contains (line)) << line;
    // Gains must match almost exactly, while the frequency tolerances widen from 0.5 Hz at 380 Hz
    // to 5 Hz at 8.5 kHz, still well below the precision the recipe text shows.
    EXPECT_NEAR ((double) values["EQ2_GAIN"], -2.0, 1e-3);
    EXPECT_NEAR ((double) values["EQ3_GAIN"], -1.5, 1e-3);
    EXPECT_NEAR ((double) values["EQ3_FREQ"], 380.0, 0.5);
    EXPECT_NEAR ((double) values["EQ4_FREQ"], 1200.0, 1.0);
    EXPECT_NEAR ((double) values["EQ5_FREQ"], 2800.0, 2.0);
    EXPECT_NEAR ((double) values["EQ5_GAIN"], 3.0, 1e-3);
    EXPECT_NEAR ((double) values["EQ6_FREQ"], 8500.0, 5.0);
    EXPECT_NEAR ((double) values["EQ6_GAIN"], 4.0, 1e-3);
}
