#include "core/SharedSettings.h"
#include "core/Paths.h"

namespace sharedsettings
{
juce::PropertiesFile*& appCopy()
{
    static juce::PropertiesFile* copy = nullptr;
    return copy;
}

std::unique_ptr<juce::PropertiesFile> open()
{
    return std::make_unique<juce::PropertiesFile> (paths::settingsOptions());
}

void setValue (const juce::String& key, const juce::var& value)
{
    if (auto file = open())
    {
        file->setValue (key, value);
        file->saveIfNeeded();
    }
    if (auto* copy = appCopy())
        copy->setValue (key, value);
}

juce::String getValue (const juce::String& key)
{
    if (auto* copy = appCopy())
        return copy->getValue (key);
    if (auto settings = open())
        return settings->getValue (key);
    return {};
}
}

namespace factoryreset
{
std::atomic<bool>& pendingFlag()
{
    static std::atomic<bool> flag { false };
    return flag;
}
}
