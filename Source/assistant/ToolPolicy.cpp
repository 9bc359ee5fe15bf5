/*
 * Decides how freely the model may change each parameter, and describes the offered tools as JSON
 * schemas. The fixed id lists are function-local statics, built once at first use and then shared,
 * while specs and lists belong to each policy value. levelOf combines both, and checkPatch asks it
 * before accepting a change. tools takes preset, profile, theme, text size and page names from the
 * same lists the checks match against, so what is offered is also what is accepted.
 */
#include "assistant/ToolPolicy.h"
#include "assistant/JsonValues.h"
#include "dsp/ParameterTable.h"

namespace assistant
{
namespace
{
juce::var strings (const juce::StringArray& list)
{
    juce::Array<juce::var> array;
    for (const auto& s : list)
        array.add (s);
    return array;
}

// {"type": "object", "properties": {...}, "required": [...]}, keys in this order.
juce::var objectSchema (std::initializer_list<std::pair<const char*, juce::var>> properties, const juce::StringArray& required)
{
    return json::object ({ { "type", "object" }, { "properties", json::object (properties) }, { "required", strings (required) } });
}

// {"type": "string", "description": ..., "enum": [...]}; no "enum" without choices.
juce::var stringProp (const juce::String& description, const juce::StringArray& choices = {})
{
    auto prop = json::object ({ { "type", "string" }, { "description", description } });
    // Without choices the model sees a free string. With no presets, load_studio_preset is
    // therefore offered with an open name, and checkLoad refuses whatever is sent.
    if (! choices.isEmpty())
        json::set (prop, "enum", strings (choices));
    return prop;
}
}

const juce::StringArray& ToolPolicy::forbiddenIds()
{
    static const juce::StringArray ids = []
    {
        using namespace paramid;
        // The loop below adds one id for each pitch from 0 to 11. levelOf tests this list first,
        // so an id in it stays at 99 even when a preset or another list holds it too.
        juce::StringArray list { bypass, masterGain, key, scale, tuningOffset, aiKey, musicTranspose, theme, studioPreset };
        for (int pitch = 0; pitch < 12; ++pitch)
            list.add (paramtable::noteParamId (pitch));
        return list;
    }();
    return ids;
}

const juce::StringArray& ToolPolicy::volumeIds()
{
    // levelOf looks here before the level 2 lists, so an id that is also in lists.paramIds still
    // gets 3.
    static const juce::StringArray ids { paramid::micVolume, paramid::inputTrimDb, paramid::musicVolume, paramid::monitorLevel, paramid::sfxVolume,
                                         paramid::gateThreshDb, paramid::gateRangeDb, paramid::compThreshDb, paramid::compRatio, paramid::compMakeupDb };
    return ids;
}

const juce::StringArray& ToolPolicy::quickSwitchIds()
{
    // Setting facts.assistant on a table row is enough to add its id here, but levelOf still
    // requires a spec for it.
    static const juce::StringArray ids = paramtable::idsWhere ([] (const paramtable::Row& row) { return row.facts.assistant; });
    return ids;
}

const juce::StringArray& ToolPolicy::musicIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { paramid::musicEqOn, paramid::musicSpaceOn, paramid::musicSpaceDb, paramid::musicLevelOn, paramid::musicLevelTarget,
                                 paramid::musicVoxOn, paramid::musicVoxAmount, paramid::musicSpkOn, paramid::musicSpkBass, paramid::musicSpkWidth };
        // Bands and fields both come from shared definitions, so a further band or field joins
        // this list without a change here.
        for (int band = 0; band < paramtable::musicEqBands; ++band)
            for (auto* field : paramid::band::fields)
                list.add (paramtable::musicEqParamId (band, field));
        return list;
    }();
    return ids;
}

const juce::StringArray& ToolPolicy::textSizes()
{
    static const juce::StringArray sizes { "normal", "large", "extraLarge" };
    return sizes;
}

const juce::StringArray& ToolPolicy::pages()
{
    // An entry added here is both offered by open_page and accepted by checkPage, which compares
    // with case: "eq" passes, "EQ" does not.
    static const juce::StringArray ids { "eq", "eq_music", "eq_music_tools", "tune", "mic_setup", "settings_audio", "settings_appearance", "recordings" };
    return ids;
}

int ToolPolicy::levelOf (const juce::String& id) const
{
    // The tests run from strictest to loosest and the first match wins. A spec alone grants
    // nothing: the id also has to be in one of the lists below, or it falls through to 99. No
    // parameter gets level 1; checkUi and checkPage set that for their own calls.
    if (forbiddenIds().contains (id) || specs.count (id) == 0)
        return 99;
    if (volumeIds().contains (id))
        return 3;
    if (lists.paramIds.contains (id) || quickSwitchIds().contains (id) || musicIds().contains (id))
        return 2;
    return 99;
}

std::vector<ToolSpec> ToolPolicy::tools() const
{
    std::vector<ToolSpec> list;

    // The value is declared as text for every kind of parameter, so readValue has to parse
    // strings; it also takes JSON numbers, and booleans for switches.
    const auto item = objectSchema ({ { "id", stringProp ("Parameter ID exactly as in the Zorva state, e.g. EQ5_GAIN") },
                                      { "value", stringProp ("New value. Number in the parameter's unit for continuous parameters (\"-2.5\"), "
                                                             "the choice name for choices (\"Plate\"), \"on\" / \"off\" for switches") } },
                                    { "id", "value" });
    // The limits named in these texts are applied in ToolChecks.cpp: maxChanges holds the 20, and
    // checkPatch cuts the title to 40 characters. The wording does not follow those numbers by
    // itself, so change both together.
    list.push_back ({ "propose_patch",
                      "Propose a change to the vocal sound, or to the music: Music EQ bands MEQn_*, MUSIC_EQ_ON and the music tools "
                      "MUSIC_*. Zorva checks it and shows it to the user as a card with Apply / A-B / Undo; nothing changes until "
                      "Zorva reports it. Only IDs listed in the Zorva state can be used. The result lists accepted, clamped and "
                      "rejected changes.",
                      objectSchema ({ { "title", stringProp ("Short card title in the user's language, max 40 characters") },
                                      { "reason", stringProp ("One or two sentences: what was wrong and what this changes") },
                                      { "changes", json::object ({ { "type", "array" }, { "items", item }, { "description", "1 to 20 parameter changes" } }) } },
                                    { "title", "reason", "changes" }) });

    list.push_back ({ "load_studio_preset",
                      "Load one of Zorva's built-in studio presets as the starting point (shown as a card first).",
                      objectSchema ({ { "name", stringProp ("Preset name", lists.presetKeys) } }, { "name" }) });

    // With an empty list checkLoad would refuse every name, so the tool is not offered at all.
    if (! lists.profileIds.isEmpty())
        list.push_back ({ "load_music_profile",
                          "Load a ready-made Music EQ speaker profile (the music only, never the voice) for the speakers or room the "
                          "user describes; shown as a card first, every band stays adjustable.",
                          objectSchema ({ { "name", stringProp ("Profile id", lists.profileIds) } }, { "name" }) });

    // No field is required, so the model can change just one of them. The languages are written
    // out here and again in checkUi; a new one has to be added in both places.
    list.push_back ({ "set_ui",
                      "Change how Zorva looks: colour theme, text size, language. Done at once; the user can undo.",
                      objectSchema ({ { "theme", stringProp ("Theme key", lists.themeKeys) },
                                      { "textSize", stringProp ("Text size for the whole app", textSizes()) },
                                      { "language", stringProp ("App language", { "vi", "en" }) } },
                                    {}) });

    list.push_back ({ "open_page",
                      "Open a Zorva page so the user can do something themselves (also for things the assistant may not do, such as "
                      "choosing the audio driver or deleting recordings).",
                      objectSchema ({ { "page", stringProp ("Page to open", pages()) } }, { "page" }) });
    return list;
}
}
