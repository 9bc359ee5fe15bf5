#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

// Audio applications as the sound server shows them: every playback stream (sink-input)
// belongs to a process, and the streams of one program are grouped into one entry so
// that a browser or player with several streams is captured as a whole.
namespace routing
{
// One playback stream of the sound server.
struct AudioProcessInfo
{
    std::uint32_t objectId = 0;   // the sink-input index
    int pid = 0;                  // "application.process.id"; 0 when unset
    juce::String binary;          // "application.process.binary", e.g. "firefox"
    juce::String appId;           // "application.id", e.g. "org.mozilla.firefox"; often unset
    juce::String name;            // "application.name", e.g. "Firefox"
    bool runningOutput = false;   // the stream is playing now (not corked)
};

// One application.
struct AudioAppGroup
{
    juce::String key;                      // from appKeyFor; the identifier stored under "musicApp"
    juce::String name;                     // the name shown for the application
    juce::Array<std::uint32_t> objectIds;  // the sink-input indices of its streams, each once, ascending
    bool runningOutput = false;            // any of its streams is playing now
};

// The grouping key: the process binary, else the application id, else "proc:" followed
// by the application name.
juce::String appKeyFor (const juce::String& binary, const juce::String& appId, const juce::String& name);

// Groups the streams into one entry per application, playing applications first and
// each half in key order ignoring case. Streams of the program itself (by process id,
// or by a key equal to that of its own binary) and streams that name nothing are left out.
std::vector<AudioAppGroup> groupAudioProcesses (const std::vector<AudioProcessInfo>& processes,
                                                int ownPid, const juce::String& ownBinary);
}
