// Before an update, the user's settings files are copied into a snapshot folder that is
// never removed and into "latest_valid", which always holds the last good copy of each.
// At start the application puts back from "latest_valid" what went missing or broke.
#include "updates/UpdateManager.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"

namespace
{
juce::File backupsFolder() { return paths::dataFolder().getChildFile ("backups"); }
juce::File latestFolder() { return backupsFolder().getChildFile ("latest_valid"); }

struct SettingsFile
{
    juce::File file;
    enum class Damage { emptyOrMissing, notAnObject } check;
};

// In the order of backing up.
std::vector<SettingsFile> backedUpFiles()
{
    const auto data = paths::dataFolder();
    return { { paths::settingsFile(), SettingsFile::Damage::emptyOrMissing },
             { data.getChildFile ("settings"), SettingsFile::Damage::emptyOrMissing },
             { data.getChildFile ("community_state.json"), SettingsFile::Damage::notAnObject },
             { data.getChildFile ("QuickControls.xml"), SettingsFile::Damage::emptyOrMissing } };
}

// The file's bytes written over `target` atomically (paths::replaceFileAtomically): a
// full disk or a power cut leaves the copy that was there, never a cut-off one.
bool copyAtomically (const juce::File& file, const juce::File& target)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.getSize() == (size_t) file.getSize()
           && paths::replaceFileAtomically (target, bytes.getData(), bytes.getSize());
}

bool isDamaged (const SettingsFile& f)
{
    if (! f.file.existsAsFile() || f.file.getSize() == 0)
        return true;
    if (f.check != SettingsFile::Damage::notAnObject)
        return false;
    // A file refused only for now is not damaged: the backup is not put over it.
    const auto reading = jsontext::readFile (f.file);
    return ! reading.notNow() && ! jsontext::isObject (reading.value);
}
}

void UpdateManager::createPreUpdateDataBackup()
{
    if (! paths::dataFolder().isDirectory())
        return;
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
    const auto snapshot = backupsFolder().getChildFile (juce::String ("v") + appversion::text + "_" + stamp);
    if (! snapshot.createDirectory())
        return;

    const auto files = backedUpFiles();
    for (const auto& f : files)
        if (f.file.existsAsFile() && f.file.getSize() > 0)
            copyAtomically (f.file, snapshot.getChildFile (f.file.getFileName()));

    // A file of a few bytes reaches the snapshot but never replaces the last good copy,
    // and a copy that can't be written whole leaves the last good one as it was.
    latestFolder().createDirectory();
    for (const auto& f : files)
        if (f.file.existsAsFile() && f.file.getSize() > 4)
            copyAtomically (f.file, latestFolder().getChildFile (f.file.getFileName()));
}

juce::File UpdateManager::preUpdateCopyOf (const juce::File& file)
{
    return latestFolder().getChildFile (file.getFileName());
}

juce::Array<juce::File> UpdateManager::restoreCorruptedSettingsIfNeeded()
{
    juce::Array<juce::File> restored;
    if (! latestFolder().isDirectory())
        return restored;

    // "settings" is backed up but never put back.
    auto files = backedUpFiles();
    const std::vector<SettingsFile> order { files[2], files[0], files[3] };
    for (const auto& f : order)
    {
        const auto copy = latestFolder().getChildFile (f.file.getFileName());
        if (! copy.existsAsFile() || ! isDamaged (f))
            continue;
        // What the user had is never lost: a damaged file with content is kept aside.
        if (f.file.existsAsFile() && f.file.getSize() > 0)
            paths::keepAsideBadFile (f.file);
        f.file.getParentDirectory().createDirectory();
        if (copyAtomically (copy, f.file))
            restored.add (f.file);
    }
    return restored;
}
