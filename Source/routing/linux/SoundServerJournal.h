#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>

namespace soundserver
{
class Server;

// What this program changed on the sound server, written down before each change so
// that the next start (or another instance) can put it back after a crash. One file
// per running program in the data folder, "sound-server-<pid>.journal", one JSON
// object per line; a change that was undone is struck from the file.
class Journal
{
public:
    // The journal of this process, in the given folder (the data folder by default).
    explicit Journal (const juce::File& folder = {});

    // A module the program loaded (its null sinks); undone by unloading it.
    void addModule (std::uint32_t moduleIndex, const juce::String& sinkName);
    void removeModule (std::uint32_t moduleIndex);

    // A playback stream moved away from the sink of that server name.
    void addMove (std::uint32_t stream, const juce::String& fromSink, const juce::String& toSink);
    void removeMove (std::uint32_t stream);

    // The default output switched from `previous` to `routed`.
    void addDefaultSink (const juce::String& previous, const juce::String& routed);
    void removeDefaultSink();

    juce::File getFile() const;

    // Undoes what the journals of programs that are no longer running recorded, then
    // deletes those journals: streams still in the recorded sink go back where they
    // came from, recorded modules are unloaded, and the default output goes back when
    // it is still the routed one. `includeOwn` also undoes this process's own journal
    // (used when the program shuts down). Returns the number of changes put back.
    static int recover (Server& server, const juce::File& folder = {}, bool includeOwn = false);

private:
    juce::File file;
    void rewrite (const juce::var& removeWhere);
    void append (const juce::var& entry);
};
}
