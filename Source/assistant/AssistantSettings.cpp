/*
 * Turns the assistant's settings into one JSON value under a single key of the shared settings,
 * and back. load() parses the stored text and passes it to fromVar(), which falls back to defaults
 * for what is missing or unknown; save() writes toVar() as a single line. update() loads, changes
 * and saves in turn, so a change starts from the stored values, not from an older copy.
 */
#include "assistant/AssistantSettings.h"
#include "assistant/JsonValues.h"
#include "assistant/Providers.h"
#include "core/SharedSettings.h"
#include "core/compat/JsonText.h"

namespace assistant
{
// The match is exact: "auto" gives Auto, but "Auto", an empty text or an unknown word gives
// Confirm.
Mode modeFromString (const juce::String& text)
{
    if (text == "suggest")
        return Mode::Suggest;
    if (text == "auto")
        return Mode::Auto;
    return Mode::Confirm;
}

juce::String modeToString (Mode mode)
{
    return mode == Mode::Suggest ? "suggest" : mode == Mode::Auto ? "auto" : "confirm";
}

AssistantSettings AssistantSettings::fromVar (const juce::var& stored)
{
    AssistantSettings s;
    if (! jsontext::isObject (stored))
        return s;
    // Read before the provider id, because the check below searches the custom providers too.
    s.customProviders = providers::customFromVar (stored.getProperty ("customProviders", {}));

    const auto* chosen = stored.getDynamicObject()->getProperties().getVarPointer ("provider");
    const auto candidate = chosen != nullptr ? json::text (*chosen) : juce::String ("gemini");
    // An id that matches no provider leaves s.provider at its initial value.
    for (const auto& p : providers::all (s.customProviders))
        if (p.id == candidate)
        {
            s.provider = candidate;
            break;
        }

    if (const auto models = stored.getProperty ("models", {}); jsontext::isObject (models))
        for (const auto& entry : models.getDynamicObject()->getProperties())
            s.models[entry.name.toString()] = json::text (entry.value);

    s.mode = modeFromString (json::text (stored, "mode"));
    const auto open = stored.getProperty ("panelOpen", {});
    // A number other than 0 also counts as open; a value that yields no finite number counts as
    // closed.
    s.panelOpen = open.isBool() ? (bool) open : jsontext::finiteNumber (open).value_or (0.0) != 0.0;
    return s;
}

juce::var AssistantSettings::toVar() const
{
    auto chosen = json::object();
    for (const auto& [id, model] : models)
        if (id.isNotEmpty() && model.trim().isNotEmpty())
            json::set (chosen, id, model.trim());
    return json::object ({ { "provider", provider },
                           { "models", chosen },
                           { "mode", modeToString (mode) },
                           { "panelOpen", panelOpen },
                           { "customProviders", providers::customToVar (customProviders) } });
}

AssistantSettings AssistantSettings::load()
{
    const auto file = sharedsettings::open();
    const auto reading = jsontext::parseStored (file != nullptr ? file->getValue (settingsKey) : juce::String());
    auto settings = fromVar (reading.value);
    settings.unreadForNow = reading.notNow();
    return settings;
}

void AssistantSettings::save() const
{
    // The values may be mere defaults here, and writing them would replace the stored settings.
    if (unreadForNow)
        return;
    sharedsettings::setValue (settingsKey, jsontext::write (toVar(), jsontext::Layout::singleLine));
}

// The returned settings hold the change even when save() wrote nothing.
AssistantSettings AssistantSettings::update (const std::function<void (AssistantSettings&)>& change)
{
    auto s = load();
    if (change)
        change (s);
    s.save();
    return s;
}

// A blank entry counts as none: "  " gives the provider's default model.
juce::String AssistantSettings::modelFor (const Provider& p) const
{
    const auto found = models.find (p.id);
    if (found != models.end() && found->second.trim().isNotEmpty())
        return found->second.trim();
    return p.defaultModel;
}
}
