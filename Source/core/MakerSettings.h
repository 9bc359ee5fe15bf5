#pragma once
#include "core/SharedSettings.h"

// The maker's addresses and names, in one place. Every address is a setting of the
// settings file and is empty by default: while an address is empty, nothing that needs it
// connects anywhere or shows a link to it.
namespace makersettings
{
// The maker's web API ("https://api.example.com", no trailing "/"): scene, sound and
// preset libraries, update check, notifications, session exchange, support reports.
inline constexpr const char* apiBaseKey = "apiBase";
// The maker's web site (scheme and host): help guides, the About page's links, the
// music video's badge, the referer some AI services ask for.
inline constexpr const char* webBaseKey = "webBase";
// The web domain whose https pages notifications may open.
inline constexpr const char* webDomainKey = "webDomain";

inline juce::String apiBase() { return sharedsettings::getValue (apiBaseKey); }
inline juce::String webBase() { return sharedsettings::getValue (webBaseKey); }
inline juce::String webDomain() { return sharedsettings::getValue (webDomainKey); }
}
