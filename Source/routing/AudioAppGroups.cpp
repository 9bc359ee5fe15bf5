#include "routing/AudioAppGroups.h"

#include <algorithm>
#include <map>

namespace routing
{
namespace
{
const juce::String procPrefix ("proc:");

// The name shown when no stream of the group gives an application name: the binary
// as it is, the last part of a dotted application id, the name after "proc:".
juce::String fallbackName (const AudioProcessInfo& process, const juce::String& key)
{
    if (key.startsWith (procPrefix))
        return key.fromFirstOccurrenceOf (":", false, false);
    if (process.binary.trim().isNotEmpty())
        return key;
    const auto tail = key.fromLastOccurrenceOf (".", false, false);
    return tail.isNotEmpty() ? tail : key;
}
}

juce::String appKeyFor (const juce::String& binary, const juce::String& appId, const juce::String& name)
{
    if (const auto b = binary.trim(); b.isNotEmpty())
        return b;
    if (const auto id = appId.trim(); id.isNotEmpty())
        return id;
    return procPrefix + name.trim();
}

std::vector<AudioAppGroup> groupAudioProcesses (const std::vector<AudioProcessInfo>& processes,
                                                int ownPid, const juce::String& ownBinary)
{
    const auto excludedKey = ownBinary.trim().isNotEmpty() ? appKeyFor (ownBinary, {}, {}) : juce::String();

    struct Entry
    {
        AudioAppGroup group;
        bool named = false;   // an application name of one of its streams has been taken
    };

    // Keys in byte order: keys that differ only in letter case make two groups.
    std::map<juce::String, Entry> byKey;
    for (auto& process : processes)
    {
        if (ownPid > 0 && process.pid == ownPid)
            continue;
        const auto key = appKeyFor (process.binary, process.appId, process.name);
        if (key == procPrefix)
            continue;   // a stream that names nothing cannot be chosen again
        if (excludedKey.isNotEmpty() && key.equalsIgnoreCase (excludedKey))
            continue;

        auto [found, isNew] = byKey.try_emplace (key);
        auto& entry = found->second;
        if (isNew)
        {
            entry.group.key = key;
            entry.group.name = fallbackName (process, key);
        }
        // The first stream in list order that gives an application name names the group.
        if (const auto shown = process.name.trim(); shown.isNotEmpty() && ! entry.named)
        {
            entry.group.name = shown;
            entry.named = true;
        }
        entry.group.objectIds.addIfNotAlreadyThere (process.objectId);
        entry.group.runningOutput = entry.group.runningOutput || process.runningOutput;
    }

    std::vector<AudioAppGroup> groups;
    groups.reserve (byKey.size());
    for (auto& item : byKey)
    {
        item.second.group.objectIds.sort();
        groups.push_back (std::move (item.second.group));
    }

    std::stable_sort (groups.begin(), groups.end(), [] (const AudioAppGroup& a, const AudioAppGroup& b)
    {
        if (a.runningOutput != b.runningOutput)
            return a.runningOutput;
        return a.key.compareIgnoreCase (b.key) < 0;
    });
    return groups;
}
}
