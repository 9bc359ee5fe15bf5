#include "core/Paths.h"
#include "core/RegularFile.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace paths
{
namespace
{
juce::File fromEnvironment (const char* name, const char* fallbackBelowHome)
{
    const char* value = std::getenv (name);
    if (value != nullptr && value[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (value));
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}

// Reads one "XDG_..._DIR" entry of "user-dirs.dirs"; empty when it is missing or not absolute.
juce::File userDirFromFile (const juce::String& key)
{
    auto file = configHome().getChildFile ("user-dirs.dirs");
    // Read only as a regular file: a FIFO in its place would block the lookup for good.
    const auto lines = juce::StringArray::fromLines (regularfile::readText (file, 1024 * 1024));
    for (auto& line : lines)
    {
        auto trimmed = line.trim();
        if (! trimmed.startsWith (key + "="))
            continue;
        auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).unquoted();
        auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
        value = value.replace ("$HOME", home);
        if (value.startsWithChar ('/'))
            return juce::File (value);
    }
    return {};
}

// A user folder: the environment's absolute value, else "user-dirs.dirs", else the
// usual folder below home.
juce::File userFolder (const char* key, const char* fallbackBelowHome)
{
    const char* value = std::getenv (key);
    if (value != nullptr && value[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (value));
    auto fromFile = userDirFromFile (key);
    if (fromFile != juce::File())
        return fromFile;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}

juce::PropertiesFile::Options optionsFor (const juce::String& name)
{
    juce::PropertiesFile::Options o;
    o.applicationName = name;
    o.filenameSuffix = ".settings";
    // JUCE puts the file under "~/<folderName>" on Linux; an absolute folder
    // name places it in the XDG configuration folder instead.
    o.folderName = configHome().getChildFile (name).getFullPathName();
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}
}

juce::File configHome() { return fromEnvironment ("XDG_CONFIG_HOME", ".config"); }
juce::File dataHome()   { return fromEnvironment ("XDG_DATA_HOME", ".local/share"); }

juce::File settingsFile()
{
    return configHome().getChildFile (appName).getChildFile (juce::String (appName) + ".settings");
}

juce::File earlierSettingsFile()
{
    return configHome().getChildFile (earlierAppName).getChildFile (juce::String (earlierAppName) + ".settings");
}

juce::File dataFolder() { return dataHome().getChildFile (appName); }

juce::File documentsFolder() { return userFolder ("XDG_DOCUMENTS_DIR", "Documents"); }

juce::File downloadsFolder() { return userFolder ("XDG_DOWNLOAD_DIR", "Downloads"); }

juce::File picturesFolder() { return userFolder ("XDG_PICTURES_DIR", "Pictures"); }

juce::File videosFolder() { return userFolder ("XDG_VIDEOS_DIR", "Videos"); }

juce::File musicFolder() { return userFolder ("XDG_MUSIC_DIR", "Music"); }

juce::File scratchFolder()
{
    juce::File folder;
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && juce::File (runtime).isDirectory())
        folder = juce::File (juce::CharPointer_UTF8 (runtime)).getChildFile ("zorva-studio");
    else
        folder = dataFolder().getChildFile ("scratch");
    folder.createDirectory();
    return folder;
}

juce::File helperProgram (const juce::String& name)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto beside = exe.getSiblingFile (name);
    const auto installed = exe.getParentDirectory().getSiblingFile ("libexec").getChildFile ("zorva-studio").getChildFile (name);
    return ! beside.existsAsFile() && installed.existsAsFile() ? installed : beside;
}

juce::PropertiesFile::Options settingsOptions() { return optionsFor (appName); }
juce::PropertiesFile::Options earlierSettingsOptions() { return optionsFor (earlierAppName); }

namespace
{
std::mutex syncObserverLock;
std::function<void (const juce::File&)>& syncObserver()
{
    static std::function<void (const juce::File&)> observer;
    return observer;
}

void tellSyncObserver (const juce::File& file)
{
    std::function<void (const juce::File&)> observer;
    {
        const std::lock_guard<std::mutex> lock (syncObserverLock);
        observer = syncObserver();
    }
    if (observer)
        observer (file);
}

bool syncPath (const juce::File& file, int flags)
{
    tellSyncObserver (file);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    int result;
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close (fd);
    errno = error;
    return result == 0;
}
} // namespace

// fsync on any descriptor of a file writes out all of its data, whoever wrote it, so a
// writer that has closed its stream can still make it durable by its path.
bool syncFile (const juce::File& file) { return syncPath (file, 0); }

bool syncFolder (const juce::File& folder) { return syncPath (folder, O_DIRECTORY); }

bool placeFile (const juce::File& written, const juce::File& target, bool* renamed)
{
    if (renamed != nullptr)
        *renamed = false;
    if (! syncFile (written))
        return false;
    // rename() replaces the target in one step; JUCE's move deletes the target first.
    if (std::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    if (renamed != nullptr)
        *renamed = true;
    return syncFolder (target.getParentDirectory());
}

bool createFolderDurably (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    if (parent == folder || ! createFolderDurably (parent))
        return false;
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;
    // The new folder's name lives in its parent.
    return syncFolder (parent);
}

void setSyncObserver (std::function<void (const juce::File&)> observer)
{
    const std::lock_guard<std::mutex> lock (syncObserverLock);
    syncObserver() = std::move (observer);
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size, ReplaceFailure& failure)
{
    using Step = ReplaceFailure::Step;
    // The system's text for the error of the call that just failed, read before anything
    // else (the temporary file's clean-up) can change errno.
    const auto fail = [&failure] (Step step, const juce::File& file, int code, const char* fallback)
    {
        failure.step = step;
        failure.file = file;
        failure.reason = code != 0 ? juce::String (std::strerror (code)) : juce::String (fallback);
        return false;
    };

    const auto folder = target.getParentDirectory();
    errno = 0;
    if (const auto made = folder.createDirectory(); made.failed())
        return fail (Step::createFolder, folder, errno, made.getErrorMessage().toRawUTF8());
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    const auto& tempFile = temp.getFile();
    {
        errno = 0;
        juce::FileOutputStream out (tempFile);
        if (! out.openedOk())
            return fail (Step::writeTemporary, tempFile, errno, out.getStatus().getErrorMessage().toRawUTF8());
        errno = 0;
        if (! out.write (data, size))
            return fail (Step::writeTemporary, tempFile, errno, "The file could not be written");
        out.flush();
        if (out.getStatus().failed())
            return fail (Step::writeTemporary, tempFile, errno, out.getStatus().getErrorMessage().toRawUTF8());
    }
    // The stream does not report a short write of its last buffer (a full disk), so the
    // written length is checked before the good file is replaced.
    if (tempFile.getSize() != (juce::int64) size)
        return fail (Step::writeTemporary, tempFile, ENOSPC, nullptr);
    // The bytes are on the disk before the rename can make them the target.
    errno = 0;
    if (! syncFile (tempFile))
        return fail (Step::writeTemporary, tempFile, errno, "The file could not be written to the disk");
    errno = 0;
    if (! temp.overwriteTargetFileWithTemporary())
        return fail (Step::replaceTarget, target, errno, "The file could not be put in place");
    // The rename itself lives in the folder: a file system that does not write it out with
    // the file could show the old name, or none, after a power cut.
    syncFolder (folder);
    failure = {};
    return true;
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size, juce::String* error)
{
    ReplaceFailure failure;
    const bool ok = replaceFileAtomically (target, data, size, failure);
    if (! ok && error != nullptr)
        *error = failure.reason;
    return ok;
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error)
{
    auto utf8 = text.toUTF8();
    return replaceFileAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1, error);
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name.getNumBytesAsUTF8() <= 255 && ! name.containsAnyOf ("/\\")
           && ! name.startsWithChar ('.') && ! name.startsWithChar ('~');
}

juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isPlainName (name))
        return {};
    const auto child = folder.getChildFile (name);
    return child.getParentDirectory() == folder ? child : juce::File();
}

bool renameFolder (const juce::File& folder, const juce::File& target)
{
    if (folder == target)
        return folder.isDirectory();
    if (! folder.isDirectory() || target == juce::File())
        return false;
    const auto from = folder.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: check, then rename.
    if (target.exists() || target.isSymbolicLink())
        return false;
    return std::rename (from.c_str(), to.c_str()) == 0;
}

bool isInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || ! file.isAChildOf (folder))
        return false;
    const auto steps = juce::StringArray::fromTokens (file.getRelativePathFrom (folder), "/", "");
    if (steps.contains (".") || steps.contains (".."))
        return false;
    for (auto f = file.getParentDirectory(); f != folder; f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return false;
    return true;
}

juce::File keepAsideBadFile (const juce::File& file)
{
    auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto aside = file.getSiblingFile (file.getFileName() + ".bad-" + stamp);
    aside = aside.getNonexistentSibling (false);
    file.moveFileTo (aside);
    return aside;
}
}
