/*
 * Builds a guide's web address from the configured base and a slug, and opens it. url() and open()
 * both rely on address(), whose empty string means "no usable address" and makes open() return
 * false without launching anything.
 */
#include "ui/Guides.h"
#include "core/MakerSettings.h"
#include "core/linux/Launcher.h"

namespace guides
{
namespace
{
juce::String configuredBase()
{
    return makersettings::webBase();
}

}

juce::String address (const juce::String& base, const char* slug)
{
    // As path segments, "." and ".." would lead to another page instead of naming a guide.
    if (slug == nullptr || *slug == 0 || juce::String (slug) == "." || juce::String (slug) == "..")
        return {};

    auto b = base.trim();
    // Removes trailing slashes so that the joined path has exactly one before "guides".
    while (b.endsWithChar ('/'))
        b = b.dropLastCharacters (1);

    // Only a web address with a host, and nothing after which the slug would stop
    // being part of the path.
    const auto lower = b.toLowerCase();
    if (! (lower.startsWith ("https://") || lower.startsWith ("http://")))
        return {};
    if (b.containsAnyOf ("?# \t\r\n\\") || b.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false).isEmpty())
        return {};

    auto result = b + "/guides/" + platform::percentEncode (juce::String::fromUTF8 (slug), false) + "/";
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
