/*
 * Builds the system's display name from os-release; the last PRETTY_NAME line wins, and an
 * unreadable file gives plain "Linux".
 */
#include "core/linux/OsDescription.h"

namespace platform
{
juce::String osDescription (const juce::File& osRelease)
{
    juce::String name;
    juce::StringArray lines;
    osRelease.readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
            name = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted().trim();

    return name.isEmpty() ? juce::String ("Linux") : "Linux " + name;
}
}
