/*
 * Turns a snapshot of the studio into the system text for one turn. The policy filters the
 * snapshot's parameter values and sorts them into groups, each value becomes a short text with its
 * allowed settings, and the JSON tree built from them is written on one line after the prompt and
 * recipe texts. The music, singer, song and preset-name sections are left out when they have
 * nothing to tell. No state is kept between calls.
 */
#include "assistant/AssistantState.h"
#include "assistant/JsonValues.h"
#include "assistant/ToolChecks.h"
#include "core/compat/JsonText.h"
#include "presets/VoiceProfiles.h"
#include "BinaryData.h"
#include <limits>

namespace assistant
{
namespace
{
// "on (on|off)", "Plate (Room|Hall|Plate|Lush Echo)", "3 (-18..18)".
juce::String describe (const ParamSpec& spec, double value)
{
    if (spec.kind == ParamSpec::Switch)
        return describeValue (spec, value) + " (on|off)";
    if (spec.kind == ParamSpec::Choice)
        return describeValue (spec, value) + " (" + spec.choices.joinIntoString ("|") + ")";
    // The bounds go through the same describeValue as the value, so all three are written in the
    // same form.
    return describeValue (spec, value) + " (" + describeValue (spec, spec.min) + ".." + describeValue (spec, spec.max) + ")";
}

juce::String embedded (const char* data, int size)
{
    // The size is passed along, so the data needs no terminating zero; a null pointer or a size of
    // 0 gives an empty text.
    return data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size).trim() : juce::String();
}
}

namespace context
{
juce::String noteName (int midiNote)
{
    return midiNote >= 0 && midiNote <= 127 ? voiceprofiles::noteName ((float) midiNote) : juce::String();
}

juce::var toJson (const AppState& state, const ToolPolicy& policy)
{
    auto sound = json::object(), levels = json::object(), musicParams = json::object();
    bool musicSeen = false;
    for (const auto& entry : state.values)
    {
        const auto id = entry.name.toString();
        const auto spec = policy.specs.find (id);
        const int level = policy.levelOf (id);
        // An id the policy has no spec for, or one at level 99, is never shown to the model. This
        // test must stay ahead of the use of spec->second below.
        if (spec == policy.specs.end() || level == 99)
            continue;
        const bool music = ToolPolicy::musicIds().contains (id);
        musicSeen = musicSeen || music;
        // A value that yields no finite number becomes NaN, so the parameter is still listed
        // instead of vanishing from the state.
        const double value = jsontext::finiteNumber (entry.value, true).value_or (std::numeric_limits<double>::quiet_NaN());
        // Membership of the music list is tested first: a music parameter at level 3 lands in
        // "params" under "music", not in "levels".
        json::set (music ? musicParams : level == 3 ? levels : sound, id, describe (spec->second, value));
    }

    auto root = json::object ({
        { "app", json::object ({ { "version", state.version }, { "language", state.language }, { "theme", state.theme },
                                 { "textSize", state.textSize }, { "live", state.live } }) },
        { "preset", json::object ({ { "studio", state.studioPreset }, { "userPresetShown", state.userPresetShown },
                                    { "changedSincePreset", state.changedSincePreset } }) },
        { "sound", sound },
        { "levels", levels },
    });

    // One music parameter that passed the filter is enough for this section, even when the policy
    // lists no profiles.
    if (! policy.lists.profileIds.isEmpty() || musicSeen)
    {
        auto profiles = json::object();
        for (const auto& id : policy.lists.profileIds)
        {
            if (id.isEmpty())
                continue;
            // A profile without a display name is listed under its own id, so the model still
            // learns that the id exists.
            const auto name = state.profileNames[id];
            json::set (profiles, id, name.isNotEmpty() ? name : id);
        }
        json::set (root, "music", json::object ({
            { "chain", "vocal reducer (MUSIC_VOX) > song leveller (MUSIC_LEVEL) > small speakers (MUSIC_SPK) > "
                       "Music EQ (MEQ1..8, MUSIC_EQ_ON) > room for the voice (MUSIC_SPACE)" },
            { "profile", state.musicProfile },
            { "profileEdited", state.profileEdited },
            { "profiles", profiles },
            { "params", musicParams },
        }));
    }

    // An unknown range (-1) and a range of a single note are both left out: 48 and 67 give "C3"
    // and "G4", while 60 and 60 give no "singer" at all.
    if (state.rangeLow >= 0 && state.rangeLow < state.rangeHigh)
        json::set (root, "singer", json::object ({ { "rangeLow", noteName (state.rangeLow) }, { "rangeHigh", noteName (state.rangeHigh) } }));
    if (state.songKey.isNotEmpty())
        json::set (root, "song", json::object ({ { "key", state.songKey }, { "keyAuto", state.keyAuto } }));

    juce::Array<juce::var> presets;
    for (const auto& key : policy.lists.presetKeys)
        presets.add (key);
    json::set (root, "studioPresets", presets);

    if (state.presetNames.size() > 0)
    {
        auto shown = json::object();
        for (int i = 0; i < state.presetNames.size(); ++i)
            if (state.presetNames.getAllKeys()[i].isNotEmpty())
                json::set (shown, state.presetNames.getAllKeys()[i], state.presetNames.getAllValues()[i]);
        json::set (root, "presetNamesShown", shown);
    }
    return root;
}
}

namespace prompt
{
juce::String systemMessage (const AppState& state, const ToolPolicy& policy)
{
    return systemMessage (state, policy, embedded (BinaryData::system_prompt_md, BinaryData::system_prompt_mdSize),
                          embedded (BinaryData::recipes_vi_md, BinaryData::recipes_vi_mdSize));
}

juce::String systemMessage (const AppState& state, const ToolPolicy& policy, const juce::String& promptText,
                            const juce::String& recipesText)
{
    // Both texts are trimmed so that exactly one blank line follows each. With two empty texts the
    // result starts with four line breaks and then the heading.
    return promptText.trim() + "\n\n" + recipesText.trim() + "\n\n" + "# Zorva state now\n"
         + jsontext::write (context::toJson (state, policy), jsontext::Layout::singleLine) + "\n";
}
}
}
