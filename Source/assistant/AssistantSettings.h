#pragma once
// The assistant's saved configuration: the chosen service, the model chosen for each
// service, the mode, whether the panel was open and the user's own services. Stored as
// one line of JSON under "assistant" in the application settings file; API keys are
// never part of it (assistant::secrets). Message thread only.
#include "assistant/TurnEngine.h"
#include <functional>
#include <map>

namespace assistant
{
// "suggest" and "auto" (exact); any other text is the default, Confirm.
Mode modeFromString (const juce::String& text);
juce::String modeToString (Mode mode);

struct AssistantSettings
{
    static constexpr const char* settingsKey = "assistant";

    juce::String provider = "gemini";
    std::map<juce::String, juce::String> models;   // provider id -> model; blank: the default model
    Mode mode = Mode::Confirm;
    bool panelOpen = false;                        // read and written back unchanged
    std::vector<Provider> customProviders;
    // Set by load() when the stored text could not be read for now (too many names read
    // lately): it is not damaged, so save() leaves it as it is.
    bool unreadForNow = false;

    static AssistantSettings fromVar (const juce::var& stored);
    // The stored form, keys in order ("models" without blank entries, by provider id).
    juce::var toVar() const;

    static AssistantSettings load();
    // Writes the key and saves the file at once; mirrors it into the application's copy.
    void save() const;
    // Loads, lets the caller change its fields, saves: a writer never puts back another
    // writer's fields from a copy it read earlier.
    static AssistantSettings update (const std::function<void (AssistantSettings&)>& change);

    // The chosen model of the service (trimmed), else its default model.
    juce::String modelFor (const Provider& p) const;
};
}
