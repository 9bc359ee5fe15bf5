#include "takes/TakeServices.h"
#include "takes/RecordingsBrowser.h"
#include "takes/RecordingsBrowserServices.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeStems.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/compat/FontOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The folder's birth time in ms where the file system keeps one, else its last
// modification. The inode change time that JUCE reports as the creation time moves with
// every file saved into the folder, so it cannot order takes.
juce::int64 bornMs (const juce::File& folder)
{
    const auto born = takefiles::birthTime (folder);
    return born.toMilliseconds() != 0 ? born.toMilliseconds() : folder.getLastModificationTime().toMilliseconds();
}
}

namespace video
{
juce::Array<juce::File> recentTakes (int count)
{
    juce::Array<juce::File> takes;
    if (count <= 0)
        return takes;
    struct Found
    {
        juce::File folder;
        juce::int64 born;
    };
    std::vector<Found> found;
    const auto root = SessionRecorder::getDefaultRecordingsFolder();
    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (TakeStems::find (folder).line (0).existsAsFile())
            found.push_back ({ folder, bornMs (folder) });
    std::stable_sort (found.begin(), found.end(), [] (const Found& a, const Found& b) { return a.born > b.born; });
    for (const auto& f : found)
    {
        if (takes.size() >= count)
            break;
        takes.add (f.folder);
    }
    return takes;
}
}

namespace takefolder
{
juce::String safeName (const juce::String& name, int maxLength)
{
    juce::String printable;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
            printable << juce::String::charToString (c);
    }
    auto legal = juce::File::createLegalFileName (printable.trim()).substring (0, juce::jmax (0, maxLength)).trim();
    // A leading "." hides the folder; a leading "~" is a home folder to JUCE ("~", "~user").
    while (legal.startsWithChar ('.') || legal.startsWithChar ('~'))
        legal = legal.substring (1).trimStart();
    while (legal.endsWithChar ('.') || legal.endsWithChar (' '))
        legal = legal.dropLastCharacters (1);
    return legal.trim();
}

namespace
{
// The file with its symbolic links followed as far as they lead; for a file that does not
// exist yet, its folder's resolved path and its name. A dangling link is followed to the
// file it would create, since writing through it writes there. Empty when the links do
// not end (a loop, or too many), so that the caller cannot be led to a wrong answer.
juce::File resolved (const juce::File& file, int linksLeft = 40)
{
    char buffer[PATH_MAX];
    if (realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::File (juce::CharPointer_UTF8 (buffer));
    const auto parent = file.getParentDirectory();
    if (parent == file)
        return file;
    const auto folder = resolved (parent, linksLeft);
    if (folder == juce::File())
        return {};
    const auto inFolder = folder.getChildFile (file.getFileName());
    struct stat info {};
    if (lstat (inFolder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return inFolder;
    if (linksLeft <= 0)
        return {};
    const ssize_t length = readlink (inFolder.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
    if (length <= 0)
        return {};
    buffer[length] = 0;
    const auto destination = juce::String (juce::CharPointer_UTF8 (buffer));
    return resolved (destination.startsWithChar ('/') ? juce::File (destination) : folder.getChildFile (destination),
                     linksLeft - 1);
}

// Whether an entry of that name is in the folder, whatever it is (a link is not followed:
// a take's files are recognised by their names, not by where a link leads).
bool holds (const juce::File& folder, const char* name)
{
    struct stat info {};
    return lstat (folder.getChildFile (name).getFullPathName().toRawUTF8(), &info) == 0;
}

// Whether the folder holds a take wherever it lies: two of a take's stems, or one beside
// its notes (recording.json) or its edit (take.json). A folder with a WAV of the user's,
// even one named like a stem, or a folder merely named like a take, is not one.
bool holdsATake (const juce::File& folder)
{
    int stemsHeld = 0;
    for (const auto* name : RecordingsBrowser::stemFileNames)
        stemsHeld += holds (folder, name) ? 1 : 0;
    return stemsHeld >= 2 || (stemsHeld == 1 && (holds (folder, "recording.json") || holds (folder, "take.json")));
}
} // namespace

bool isTakeFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    for (const auto* name : RecordingsBrowser::stemFileNames)
        if (folder.getChildFile (name).exists())
            return true;
    return folder.getChildFile ("take.json").exists() || folder.getChildFile ("recording.json").exists();
}

bool isPartOfATake (const juce::File& take, const juce::Array<juce::File>& lines, const juce::File& file)
{
    const auto folder = resolved (take);
    const auto target = resolved (file);
    // Links that never end lead nowhere that can be checked: refused.
    if (folder == juce::File() || target == juce::File())
        return true;
    // The take's own lines named with other capitals (on a file system that ignores case).
    for (const auto& line : lines)
        if (line != juce::File() && file.getFullPathName().equalsIgnoreCase (line.getFullPathName()))
            return true;

    // The take's Exports folder (a real folder, not a link to elsewhere) holds files of
    // the user's: exports and videos go there.
    const auto exports = folder.getChildFile ("Exports");
    if (target.isAChildOf (exports) && exports.isDirectory() && ! exports.isSymbolicLink())
        return false;
    if (target == folder || target.isAChildOf (folder))
        return true;

    // Every other take beside this one, or in the recordings folder: its stems, its edit,
    // its caches and its exports are its own.
    for (const auto& takes : { folder.getParentDirectory(), resolved (SessionRecorder::getDefaultRecordingsFolder()) })
    {
        if (takes == juce::File() || ! target.isAChildOf (takes))
            continue;
        auto inside = target;
        while (inside.getParentDirectory() != takes && inside.getParentDirectory() != inside)
            inside = inside.getParentDirectory();
        if (inside != target && isTakeFolder (inside))
            return true;
    }
    // A take anywhere else (in an earlier recordings folder, copied to another disk): the
    // target's folder or any folder above it that holds one. The path is resolved, so no
    // link lies on it.
    for (auto inside = target.getParentDirectory();; inside = inside.getParentDirectory())
    {
        if (holdsATake (inside))
            return true;
        if (inside.getParentDirectory() == inside)
            return false;
    }
}

int removeLeftovers (const juce::File& take)
{
    int removed = leftovers::removeStale (take);
    for (const char* sub : { "analysis", "comp", "Exports" })
        removed += leftovers::removeStale (take.getChildFile (sub));
    return removed;
}

bool deleteFolder (const juce::File& folder)
{
    if (! folder.exists() && ! folder.isSymbolicLink())
        return true;
    if (! folder.isDirectory() || folder.isSymbolicLink())
        return folder.deleteFile();
    const auto aside = folder.getParentDirectory().getNonexistentChildFile ("." + folder.getFileName() + ".deleting", {}, false);
    if (! paths::renameFolder (folder, aside))
        return false;
    if (aside.deleteRecursively (false))
        return true;
    paths::renameFolder (aside, folder);
    return false;
}
}
