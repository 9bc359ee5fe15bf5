#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>

namespace soundserver
{
class Server;

// What this program changed on the sound server, written down before each change so
// that the next start (or another instance) can put it back after a crash. One file
// per running program in the data folder, "sound-server-<pid>.journal", one JSON
// object per line; a change that was undone is struck from the file, and the file
// goes away with its last entry. Every write replaces the file atomically. Journals
// of one process share the file and may be used from any thread (never the I/O one).
class Journal
{
public:
    // The journal of this process, in the given folder (the data folder by default).
    explicit Journal (const juce::File& folder = {});

    // Each add… returns whether the entry reached the disk: a change that could not be
    // written down must not be made.

    // A null sink the program loads, by its sink name: the recovery finds the module
    // that owns that sink and unloads it. Written before the module is loaded.
    bool addModule (const juce::String& sinkName);
    void removeModule (const juce::String& sinkName);

    // A playback stream moved away from the sink of that server name. Writing a move
    // for a stream that already has one replaces it.
    bool addMove (std::uint32_t stream, const juce::String& fromSink, const juce::String& toSink);
    void removeMove (std::uint32_t stream);

    // The default output switched from `previous` to `routed`.
    bool addDefaultSink (const juce::String& previous, const juce::String& routed);
    void removeDefaultSink();

    juce::File getFile() const;

    // Undoes what the journals of programs that are no longer running recorded, then
    // deletes those journals: streams still in the recorded sink go back where they
    // came from (or to the default output when that sink is gone), recorded modules are
    // unloaded, and the default output goes back when it is still the routed one.
    // `includeOwn` also undoes this process's own journal (used when the program shuts
    // down). A journal under this process's id that this process never wrote is left
    // from an earlier program that had the same id, and counts as not running.
    // Returns the number of changes put back.
    static int recover (Server& server, const juce::File& folder = {}, bool includeOwn = false);

    // Undoes this process's own moves into, and modules of, sinks whose names start with
    // `sinkPrefix`, and strikes what was put back; other entries stay. Used on a new
    // connection for what an earlier tap could not put back while the server was away.
    // Returns the number of changes put back.
    int undoOwn (Server& server, const juce::String& sinkPrefix);

private:
    juce::File file;
    // Under one lock: strikes the entries whose properties include all of `removeWhere`
    // (none when it is void), then appends `entry` (none when it is void). Returns
    // whether the file was written.
    bool change (const juce::var& removeWhere, const juce::var& entry);
};
}
