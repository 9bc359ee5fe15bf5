#include "takes/RecordingsBrowserServices.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "ui/StudioToast.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

juce::Time takefiles::birthTime (const juce::File& file)
{
    struct statx info {};
    if (statx (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) != 0
        || (info.stx_mask & STATX_BTIME) == 0)
        return {};
    return juce::Time ((juce::int64) info.stx_btime.tv_sec * 1000 + (juce::int64) info.stx_btime.tv_nsec / 1000000);
}

bool takefiles::copyReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().equalsIgnoreCase (target.getFullPathName()) || ! source.existsAsFile()
        || target.isDirectory())
        return false;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;
    // The copy may go anywhere, where no other clean-up looks: what a killed copy or
    // export left in this folder goes first.
    leftovers::removeStale (folder, leftovers::Folder::shared);
    // A hidden sibling, so the file manager does not show the half-written copy.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", {}, false);
    if (! source.copyFileTo (temporary) || temporary.getSize() != source.getSize())
    {
        temporary.deleteFile();
        return false;
    }
    // On the disk under its name before "Saved a copy" shows, as an export is: synced,
    // renamed over the target in one step, its folder synced.
    bool renamed = false;
    if (! paths::placeFile (temporary, target, &renamed))
    {
        if (! renamed)
            temporary.deleteFile();
        return false;
    }
    return true;
}
