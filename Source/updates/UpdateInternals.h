#pragma once
// What the update manager's source files share and nothing else uses.
#include "updates/UpdateManager.h"
#include "core/CheckedFetch.h"
#include <functional>
#include <memory>

namespace updates
{
// Trims and takes one leading "v" or "V" off.
juce::String stripLeadingV (const juce::String& text);

// A property of a JSON object by juce::var's rules when the object has it (a null
// included), else the fallback.
juce::String getJsonString (const juce::var& object, const char* key, const juce::String& fallback);
int getJsonInt (const juce::var& object, const char* key, int fallback);
juce::int64 getJsonInt64 (const juce::var& object, const char* key, juce::int64 fallback);
bool getJsonBool (const juce::var& object, const char* key, bool fallback);

// 64 hexadecimal digits after trimming.
bool isSha256Text (const juce::String& text);

juce::int64 nowSeconds();

using workertoken::post;
using workertoken::RequestScope;

// Sent with every request to the release host and the mirror.
inline constexpr const char* userAgent = "Zorva-Studio-Updater";
}
