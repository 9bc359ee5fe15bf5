#include "ui/Guides.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"

namespace guides
{
namespace
{
juce::String configuredBase()
{
    if (auto* copy = sharedsettings::appCopy())
        return copy->getValue (baseSettingKey);
    if (auto settings = sharedsettings::open())
        return settings->getValue (baseSettingKey);
    return {};
}

juce::String encodeSegment (const char* slug)
{
    static const char* hex = "0123456789ABCDEF";
    juce::String encoded;
    for (auto* p = reinterpret_cast<const unsigned char*> (slug); *p != 0; ++p)
    {
        const auto c = *p;
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            encoded += (char) c;
        else
            encoded << '%' << hex[c >> 4] << hex[c & 15];
    }
    return encoded;
}
}

juce::String address (const juce::String& base, const char* slug)
{
    if (slug == nullptr || *slug == 0 || juce::String (slug) == "." || juce::String (slug) == "..")
        return {};

    auto b = base.trim();
    while (b.endsWithChar ('/'))
        b = b.dropLastCharacters (1);

    // Only a web address with a host, and nothing after which the slug would stop
    // being part of the path.
    const auto lower = b.toLowerCase();
    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")))
        return {};
    if (b.containsAnyOf ("?# \t\r\n\\") || b.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false).isEmpty())
        return {};

    auto result = b + "/guides/" + encodeSegment (slug) + "/";
    return platform::isOpenableUrl (result) ? result : juce::String();
}

juce::URL url (const char* slug)
{
    auto text = address (configuredBase(), slug);
    return text.isEmpty() ? juce::URL() : juce::URL (text);
}

bool open (const char* slug)
{
    auto text = url (slug).toString (false);
    return text.isNotEmpty() && platform::openUrl (text);
}
}
