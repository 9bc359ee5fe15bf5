#pragma once
#include <juce_core/juce_core.h>
#include "core/MakerSettings.h"

// Links to the illustrated help guides on the maker's web site: one page per topic at
// "<base>/guides/<slug>/". The base address is the settings key "webBase" (scheme and
// host, e.g. "https://example.com"); while it is empty no guide link opens.
namespace guides
{
inline constexpr const char* baseSettingKey = makersettings::webBaseKey;

// The guide address for a base and a slug; empty when the base is empty or not an
// https address (http only to this computer), or the slug is null, empty, "." or "..".
// Every character of the slug outside letters, digits and "-._~" is percent-encoded, so
// a slug always stays one path segment.
juce::String address (const juce::String& base, const char* slug);

// The guide's address with the base from the settings; an empty URL when there is none.
juce::URL url (const char* slug);

// Opens the guide in the user's browser through the safe launcher; false when there is
// no address or it could not be opened.
bool open (const char* slug);
}
