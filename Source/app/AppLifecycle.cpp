#include "app/AppLifecycle.h"
#include "core/RegularFile.h"
#include "core/XmlGate.h"
#include "assistant/SecretStore.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <limits>

namespace appstart
{
void importEarlierSettings (juce::PropertiesFile& settings, const juce::File& earlierFile)
{
    // The earlier product's file is outside XML: JUCE's settings reader takes it only as a
    // regular file (a FIFO would block it) whose text passes the XML gate.
    if (earlierFile != juce::File() && earlierFile.existsAsFile()
        && xmlgate::parseUntrusted (regularfile::readText (earlierFile, std::numeric_limits<juce::int64>::max())) != nullptr)
    {
        juce::PropertiesFile earlier (earlierFile, paths::earlierSettingsOptions());
        auto& all = earlier.getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            auto key = all.getAllKeys()[i];
            auto value = all.getAllValues()[i];
            if (key == audioSetupKey)
                settings.setValue (key, value);
            else if (key != languageKey && ! settings.containsKey (key))
                settings.setValue (key, value);
        }
    }

    settings.setValue (importedKey, true);
    settings.saveIfNeeded();
}

void prepareSettings (juce::PropertiesFile& settings, const juce::File& earlierFile)
{
    if (! settings.getBoolValue (importedKey, false))
        importEarlierSettings (settings, earlierFile);
    settings.setValue (muteInputKey, false);
}

juce::File setAsideUnreadableSettings (const juce::File& settingsFile)
{
    // A FIFO or a device in the file's place would block the settings reader for good:
    // it is set aside like a damaged file.
    const bool other = regularfile::isOtherThanRegular (settingsFile);
    if (! other && (! settingsFile.existsAsFile() || settingsFile.getSize() == 0))
        return {};

    // XML nested past the gate's limit would overflow the settings reader's stack, so it
    // counts as unreadable and is set aside too.
    auto text = regularfile::readText (settingsFile, std::numeric_limits<juce::int64>::max());
    if (text.trim().isEmpty() && ! other)
        return {};
    if (auto xml = xmlgate::parseUntrusted (text); xml != nullptr && xml->hasTagName ("PROPERTIES"))
        return {};

    return paths::keepAsideBadFile (settingsFile);
}

juce::AudioProcessorEditor* activeEditorOf (juce::AudioProcessor* processor)
{
    return processor != nullptr ? processor->getActiveEditor() : nullptr;
}
}

namespace factoryreset
{
void clearStoredSettings (const juce::File& settingsFile, const juce::File& dataFolder)
{
    // The assistant's API keys (the keyring's items and the legacy key file); when the
    // keyring cannot be reached a mark makes the next start try again.
    assistant::secrets::removeAllOrMark (dataFolder);

    if (settingsFile == juce::File() || ! settingsFile.existsAsFile())
        return;

    auto options = paths::settingsOptions();
    juce::PropertiesFile file (settingsFile, options);
    auto language = file.getValue (appstart::languageKey);
    bool imported = file.getBoolValue (appstart::importedKey, false);
    file.clear();
    if (language.isNotEmpty())
        file.setValue (appstart::languageKey, language);
    if (imported)
        file.setValue (appstart::importedKey, true);
    file.save();
}

void performAndRelaunch (const juce::File& settingsFile, const juce::File& dataFolder)
{
    clearStoredSettings (settingsFile, dataFolder);
    platform::relaunchSelf ({ "--after-factory-reset" });
}
}
