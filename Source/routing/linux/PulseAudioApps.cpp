#include "routing/linux/PulseAudioApps.h"
#include "core/RegularFile.h"
#include "routing/linux/SoundServer.h"
#include "core/Paths.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace PulseAudioApps
{
namespace
{
// The folders that hold desktop entries: $XDG_DATA_HOME (or ~/.local/share), then
// each of $XDG_DATA_DIRS (or /usr/local/share:/usr/share), each with "applications".
juce::Array<juce::File> applicationFolders()
{
    juce::Array<juce::File> folders;
    auto addBase = [&folders] (const juce::String& base)
    {
        if (juce::File::isAbsolutePath (base))
            folders.add (juce::File (base).getChildFile ("applications"));
    };

    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        addBase (juce::CharPointer_UTF8 (dataHome));
    else
        addBase (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share").getFullPathName());

    const char* dataDirs = std::getenv ("XDG_DATA_DIRS");
    juce::String dirs = dataDirs != nullptr && dataDirs[0] != 0 ? juce::String (juce::CharPointer_UTF8 (dataDirs))
                                                                 : juce::String ("/usr/local/share:/usr/share");
    for (auto& d : juce::StringArray::fromTokens (dirs, ":", {}))
        addBase (d.trim());
    return folders;
}

// The Name of the [Desktop Entry] group of a desktop file; empty when there is none.
juce::String desktopEntryName (const juce::File& file)
{
    // Only a regular file of a desktop file's size: a FIFO in its place would block for good.
    const auto lines = juce::StringArray::fromLines (regularfile::readText (file, 256 * 1024));
    bool inEntry = false;
    for (auto& raw : lines)
    {
        const auto line = raw.trim();
        if (line.startsWithChar ('['))
        {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.startsWith ("Name") )
        {
            const auto keyPart = line.upToFirstOccurrenceOf ("=", false, false).trim();
            if (keyPart == "Name")
                return line.fromFirstOccurrenceOf ("=", false, false).trim();
        }
    }
    return {};
}

// Desktop entries are looked up only by their plain file name, so a key from another
// program can never lead the lookup out of the applications folders.
bool isPlainFileName (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 200 && ! id.startsWithChar ('.')
           && ! id.containsAnyOf ("/\\") && ! id.containsChar (0);
}

// Names found for desktop-entry ids. The keys come from other programs (any client's
// binary name), so the cache is emptied once it holds `maxCachedNames`: a busy desktop
// costs a few file reads again, never unbounded memory.
std::mutex cacheLock;
std::map<juce::String, juce::String> cache;

juce::String desktopNameFor (const juce::String& id)
{
    if (! isPlainFileName (id))
        return {};

    {
        std::lock_guard<std::mutex> g (cacheLock);
        if (auto found = cache.find (id); found != cache.end())
            return found->second;
    }

    juce::String name;
    for (auto& folder : applicationFolders())
    {
        for (auto candidate : { id, id.toLowerCase() })
        {
            // The id comes from another program: it names an entry of the folder or nothing.
            name = desktopEntryName (paths::childNamed (folder, candidate + ".desktop"));
            if (name.isNotEmpty())
                break;
        }
        if (name.isNotEmpty())
            break;
    }

    std::lock_guard<std::mutex> g (cacheLock);
    if (cache.size() >= maxCachedNames)
        cache.clear();
    cache[id] = name;
    return name;
}
}

std::size_t cachedNameCount()
{
    std::lock_guard<std::mutex> g (cacheLock);
    return cache.size();
}

std::vector<routing::AudioAppGroup> listApps (soundserver::Server& server)
{
    std::vector<routing::AudioProcessInfo> processes;
    for (auto& s : server.getPlaybackStreams())
    {
        // Streams a module plays (loopbacks, the program's own routes) are no applications.
        if (s.ownerModule != soundserver::invalidIndex)
            continue;
        routing::AudioProcessInfo info;
        info.objectId = s.index;
        info.pid = s.pid;
        info.binary = s.binary;
        info.appId = s.appId;
        info.name = s.appName;
        info.runningOutput = ! s.corked;
        processes.push_back (info);
    }
    const auto ownBinary = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    return routing::groupAudioProcesses (processes, (int) ::getpid(), ownBinary);
}

std::vector<routing::AudioAppGroup> listApps()
{
    return listApps (*soundserver::shared());
}

juce::String displayName (const routing::AudioAppGroup& group)
{
    // A group is named after the application name its streams give. When none gave one,
    // its name is still the bare key (a binary) or the last part of an application id:
    // then the desktop entry of that program names it, when there is one.
    const auto& key = group.key;
    const bool fromKey = ! key.startsWith ("proc:")
                         && (group.name.isEmpty() || group.name == key
                             || group.name == key.fromLastOccurrenceOf (".", false, false));
    if (fromKey)
    {
        auto name = desktopNameFor (key);
        if (name.isEmpty() && key.containsChar ('.'))
            name = desktopNameFor (key.fromLastOccurrenceOf (".", false, false));
        if (name.isNotEmpty())
            return name;
    }
    return group.name.isNotEmpty() ? group.name : key;
}
}
