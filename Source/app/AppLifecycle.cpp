#include "app/AppLifecycle.h"
#include "core/RegularFile.h"
#include "assistant/SecretStore.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace appstart
{
void importEarlierSettings (sharedsettings::SettingsFile& settings, const juce::File& earlierFile)
{
    // The earlier product's file is outside XML, read through the gate like the program's
    // own (only a regular file: a FIFO would block the read).
    const auto earlier = sharedsettings::SettingsFile::read (earlierFile);
    if (earlier.readable)
    {
        const auto& all = earlier.values;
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

void prepareSettings (sharedsettings::SettingsFile& settings, const juce::File& earlierFile)
{
    if (! settings.getBoolValue (importedKey, false))
        importEarlierSettings (settings, earlierFile);
    settings.setValue (muteInputKey, false);
}

juce::File setAsideUnreadableSettings (const juce::File& settingsFile, bool* lastGoodCopyBack, const juce::File& preUpdateCopy)
{
    using sharedsettings::SettingsFile;
    if (lastGoodCopyBack != nullptr)
        *lastGoodCopyBack = false;
    const auto copy = SettingsFile::lastGoodCopyOf (settingsFile);
    // The copy over what is (or is not) at the file's place: nothing of it is lost, since
    // what had content was kept aside first.
    const auto putCopyBack = [&settingsFile, &copy, lastGoodCopyBack]
    {
        const auto copyContents = SettingsFile::read (copy);
        if (copyContents.readable && ! settingsFile.isDirectory() && ! regularfile::isOtherThanRegular (settingsFile)
            && (! settingsFile.existsAsFile() || settingsFile.getSize() == 0)
            && paths::replaceFileAtomically (settingsFile, copyContents.bytes.getData(), copyContents.bytes.getSize())
            && lastGoodCopyBack != nullptr)
            *lastGoodCopyBack = true;
    };

    // A FIFO or a device in the file's place would block the settings reader for good:
    // it is set aside like a damaged file.
    const bool other = regularfile::isOtherThanRegular (settingsFile);
    // A missing or empty file (a power cut before the last save reached the disk) is
    // unreadable too when the last good copy beside it reads and is newer than the copy
    // made before the last update: that one would come back otherwise, and the first save
    // would write it over the newer copy. With no such copy it is a first start, fresh
    // settings or the pre-update copy, as before.
    if (! other && (! settingsFile.existsAsFile() || settingsFile.getSize() == 0))
    {
        if (! (preUpdateCopy.existsAsFile() && preUpdateCopy.getLastModificationTime() > copy.getLastModificationTime()))
            putCopyBack();
        return {};
    }

    // Whatever the gate refuses is set aside: XML nested past its bound, broken or
    // overlong UTF-8, a file past its size.
    const auto contents = SettingsFile::read (settingsFile);
    if (contents.blank && ! other && ! SettingsFile::read (copy).readable)
        return {};
    if (! other && contents.readable)
        return {};

    const auto aside = paths::keepAsideBadFile (settingsFile);
    putCopyBack();
    return aside;
}

namespace
{
// The folder and, `depth` levels down, the folders in it; links are not followed.
int removeStaleDown (const juce::File& folder, int depth)
{
    int removed = leftovers::removeStale (folder);
    if (depth > 0 && folder.isDirectory() && ! folder.isSymbolicLink())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            if (! entry.getFile().isSymbolicLink())
                removed += removeStaleDown (entry.getFile(), depth - 1);
    return removed;
}
} // namespace

int removeStaleTemporaries (const juce::File& settingsFolder, const juce::File& dataFolder, const juce::File& cameraFolder)
{
    int removed = removeStaleDown (settingsFolder, 0) + removeStaleDown (dataFolder, 1);
    // Scenes and camera set-ups each have a folder of their own below the camera folder
    // ("Scenes/<id>/scene.json"). A folder looked at twice (the camera folder lies in the
    // data folder) has nothing stale left the second time.
    return removed + removeStaleDown (cameraFolder, 2);
}

juce::AudioProcessorEditor* activeEditorOf (juce::AudioProcessor* processor)
{
    return processor != nullptr ? processor->getActiveEditor() : nullptr;
}

namespace
{
TestReportStarter& testReportStarter()
{
    static TestReportStarter starter;
    return starter;
}
}

void setTestReportStarter (TestReportStarter starter)
{
    testReportStarter() = std::move (starter);
}

std::unique_ptr<juce::Timer> startTestReportIfAsked (juce::AudioProcessor& processor)
{
    const auto& starter = testReportStarter();
    return starter != nullptr ? starter (processor) : nullptr;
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

    sharedsettings::SettingsFile file (settingsFile, paths::settingsOptions());
    auto language = file.getValue (appstart::languageKey);
    bool imported = file.getBoolValue (appstart::importedKey, false);
    file.clear();
    if (language.isNotEmpty())
        file.setValue (appstart::languageKey, language);
    if (imported)
        file.setValue (appstart::importedKey, true);
    // The settings before the reset are not kept as the last good copy either.
    if (file.save())
        sharedsettings::SettingsFile::lastGoodCopyOf (settingsFile).deleteFile();
}

void performAndRelaunch (const juce::File& settingsFile, const juce::File& dataFolder)
{
    clearStoredSettings (settingsFile, dataFolder);
    platform::relaunchSelf ({ "--after-factory-reset" });
}
}
