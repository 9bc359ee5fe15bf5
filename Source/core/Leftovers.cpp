#include "core/Leftovers.h"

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

bool isTemporaryName (const juce::String& name)
{
    if (name.endsWith (".part") && name.length() > 5)
        return true;
    // JUCE's hidden temporary file: "." + the target's name without its extension +
    // "_temp" + hexadecimal digits (and a number when that name was taken) + extension.
    if (! name.startsWithChar ('.'))
        return false;
    const auto at = name.lastIndexOf ("_temp");
    if (at < 2)
        return false;
    const auto rest = name.substring (at + 5).upToFirstOccurrenceOf (".", false, false);
    return rest.isNotEmpty() && rest.containsOnly ("0123456789abcdefABCDEF");
}

int removeStale (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;
    const auto start = processStart();
    const auto quiet = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (quietSeconds);
    const auto before = std::min (start, quiet);
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (! isTemporaryName (file.getFileName()))
            continue;
        // Only regular files, never followed through a link.
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        const juce::Time written ((juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000);
        if (written < before && file.deleteFile())
            ++removed;
    }
    return removed;
}
}
