#include "core/Leftovers.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace leftovers
{
namespace
{
// A file still written now and then by a live writer is younger than this.
constexpr int quietSeconds = 120;

juce::Time readProcessStart()
{
    // The start in clock ticks after boot (the 22nd field of /proc/self/stat, after the
    // command name in brackets) and the boot time in seconds since 1970.
    const auto stat = juce::File ("/proc/self/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false);
    juce::StringArray fields;
    fields.addTokens (afterName, " ", {});
    fields.removeEmptyStrings();
    // Fields after the name start at the 3rd; the start time is the 22nd.
    const auto ticks = fields.size() > 19 ? fields[19].getLargeIntValue() : 0;
    juce::int64 boot = 0;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/stat").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("btime "))
            boot = line.substring (6).trim().getLargeIntValue();
    const long perSecond = ::sysconf (_SC_CLK_TCK);
    if (boot <= 0 || ticks <= 0 || perSecond <= 0)
        return juce::Time::getCurrentTime();
    return juce::Time (boot * 1000 + ticks * 1000 / perSecond);
}
} // namespace

juce::Time processStart()
{
    static const juce::Time start = readProcessStart();
    return start;
}

namespace
{
// The part files the program writes: an export's "<name>.<ext>.part" beside its target
// (audio and video) and a saved copy's hidden ".<name>.<ext>.part", which carries a
// number when that name was taken. Other programs' part files ("movie.mkv.part", a
// browser's download) are none of these.
bool isOwnPartName (const juce::String& name)
{
    auto rest = name;
    if (rest.startsWithChar ('.'))
    {
        rest = rest.substring (1);
        while (rest.isNotEmpty() && juce::CharacterFunctions::isDigit (rest.getLastCharacter()))
            rest = rest.dropLastCharacters (1);
    }
    if (! rest.endsWith (".part"))
        return false;
    rest = rest.dropLastCharacters (5);
    for (const char* extension : { ".wav", ".mp3", ".m4a", ".mp4" })
        if (rest.endsWith (extension) && rest.length() > (int) std::strlen (extension))
            return true;
    return false;
}
} // namespace

namespace
{
// JUCE's hidden temporary file: "." + the target's name without its extension +
// "_temp" + hexadecimal digits (and a number when that name was taken) + extension.
bool isHiddenTemporaryName (const juce::String& name)
{
    if (! name.startsWithChar ('.'))
        return false;
    const auto at = name.lastIndexOf ("_temp");
    if (at < 2)
        return false;
    const auto rest = name.substring (at + 5).upToFirstOccurrenceOf (".", false, false);
    return rest.isNotEmpty() && rest.containsOnly ("0123456789abcdefABCDEF");
}

// What the program alone leaves in a folder it shares with other programs: the hidden
// part files of its copies, and the hidden sound of a long video export
// (".<name>_temp<digits>.sound", a kind of file no other program writes).
bool isOwnSharedTemporary (const juce::String& name)
{
    if (name.startsWithChar ('.') && isOwnPartName (name))
        return true;
    return name.endsWith (".sound") && isHiddenTemporaryName (name);
}
} // namespace

bool isTemporaryName (const juce::String& name)
{
    return isOwnPartName (name) || isHiddenTemporaryName (name);
}

int removeStale (const juce::File& folder, Folder kind)
{
    if (folder == juce::File())
        return 0;
    // The folder is opened without following a link, and every entry is looked at and
    // removed relative to that one opened folder: a linked folder is never entered, a
    // linked file never removed, and nothing swapped in on the way leads elsewhere.
    const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    DIR* entries = ::fdopendir (dir);
    if (entries == nullptr)
    {
        ::close (dir);
        return 0;
    }
    const auto start = processStart();
    const auto quiet = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (quietSeconds);
    const auto before = std::min (start, quiet);
    int removed = 0;
    while (const auto* entry = ::readdir (entries))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (kind == Folder::shared ? ! isOwnSharedTemporary (name) : ! isTemporaryName (name))
            continue;
        struct stat info {};
        if (::fstatat (dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;
        const juce::Time written ((juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000);
        if (written < before && ::unlinkat (dir, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir (entries);   // closes `dir` too
    return removed;
}
}
