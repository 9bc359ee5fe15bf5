#pragma once
// The AI services the assistant can talk to: the built-in table ("providers.json"), the
// ones the user adds and their stored form, and the pure checks of a base address and a
// model id. Callable from any thread; nothing here touches the network.
#include "assistant/AssistantTypes.h"

namespace assistant::providers
{
// The help-guide page about getting an API key; each built-in service's "keyUrl" is an
// anchor on it.
inline constexpr const char* keyGuideSlug = "assistant-api-key";

// Reads a document in the providers.json form; entries without an id or base address,
// and later entries with an id already read, are dropped.
std::vector<Provider> parse (const juce::String& json);

// The built-in services in table order, with the key-guide page and OpenRouter's
// "HTTP-Referer" taken from the maker's web site ("webBase"); without a web site address
// `keyUrl` is empty and that header is left out. Built once per web site address.
const std::vector<Provider>& builtIn();
// The same for a given web site address.
const std::vector<Provider>& builtInFor (const juce::String& webBase);

// The stored custom services (an array), each turned into a custom OpenAI-style service.
std::vector<Provider> customFromVar (const juce::var& stored);
// The stored form: one {"id", "name", "baseUrl", "defaultModel"} object per service.
juce::var customToVar (const std::vector<Provider>& custom);

// A new custom service from what the user typed.
Provider makeCustom (const juce::String& name, const juce::String& baseUrl, const juce::String& model);

// Trimmed, without trailing "/" and without a pasted endpoint ("/chat/completions",
// "/completions"; "/messages" for the Anthropic style).
juce::String normaliseBaseUrl (const juce::String& baseUrl, ApiStyle style);

// The built-in services, then each custom one whose id is not taken yet.
std::vector<Provider> all (const std::vector<Provider>& custom);

// 0 https with a host; 1 http to this computer or a private network; 2 empty; 3 neither
// http nor https; 4 http to a host on the internet; 5 a malformed authority or host.
// Codes above 1 are unusable.
int checkBaseUrl (const juce::String& baseUrl);

// True when an API key may be sent to the base address: https, or plain http to this
// computer (localhost, 127.x.x.x, [::1]) only.
bool keyMayGoTo (const juce::String& baseUrl);

// A replacement model from the available ids: the highest in natural order that holds a
// preference word and no skip word, other than the current one; empty when none.
juce::String pickModel (const juce::StringArray& available, const juce::StringArray& prefer, const juce::String& current);

// Trimmed, with a leading "models/" dropped.
juce::String cleanModelId (const juce::String& modelId);
}
