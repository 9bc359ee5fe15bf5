#include "takes/TakeServices.h"
#include "takes/RecordingsBrowserServices.h"
#include "takes/SessionRecorder.h"
#include "takes/TakeStems.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/compat/FontOptions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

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
