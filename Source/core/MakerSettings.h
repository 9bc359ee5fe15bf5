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

//==============================================================================
// About page: the publisher's name and the addresses its links open. A link whose
// address is empty (or not an https address, for the pages) is not shown.

// The publisher's business name, as the About page shows it.
inline constexpr const char* kAboutOwner = "Zorva Studio";
// The support e-mail address (the page opens it as "mailto:").
inline constexpr const char* supportEmailKey = "supportEmail";
// The maker's fan page, user group and chat group on the social and chat services.
inline constexpr const char* fanPageKey = "fanPageUrl";
inline constexpr const char* userGroupKey = "userGroupUrl";
inline constexpr const char* chatGroupKey = "zaloGroupUrl";

inline juce::String supportEmail() { return sharedsettings::getValue (supportEmailKey); }
inline juce::String fanPage() { return sharedsettings::getValue (fanPageKey); }
inline juce::String userGroup() { return sharedsettings::getValue (userGroupKey); }
inline juce::String chatGroup() { return sharedsettings::getValue (chatGroupKey); }
// End of the About page's block.
}
