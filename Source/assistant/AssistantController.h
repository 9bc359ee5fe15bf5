#pragma once
// The assistant's controller between the chat panel, the session, the patch applier and
// the main window. For now it holds the text functions that word engine data for the
// user: a parameter's name, a value with its unit and a provider failure as one sentence
// (the cards, the settings page and the community page use them).
#include "assistant/AssistantTypes.h"
#include "presets/ParamDisplay.h"

namespace assistant::ui
{
class AssistantController
{
public:
    // "EQ band 2 (level)", "Mic volume"; an id without a name comes back unchanged.
    static juce::String parameterName (const juce::String& id) { return assistant::parameterName (id); }
    // "+3 dB", "2.5 kHz", "On", a choice's name.
    static juce::String formatValue (const ParamSpec& spec, double value) { return assistant::formatValue (spec, value); }
    // One translated sentence for the user; empty for no error and for a cancelled call.
    // `providerName` fills "%provider%" ("The AI provider" when empty).
    static juce::String describeError (const ProviderError& error, const juce::String& providerName);
};
}
