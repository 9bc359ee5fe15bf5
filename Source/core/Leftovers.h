#pragma once
// Temporary files that a killed run leaves behind: the hidden files written beside a
// target and renamed over it (".<name>_temp<number>.<extension>") and the part files the
// program's exports and copies write ("<name>.wav.part", ".<name>.wav.part"; also mp3,
// m4a, mp4). They are removed once they are stale: last written before this
// process started and not written since, so that no writer of this run (whose files are
// younger) nor a live writer of another (which keeps writing its file) holds them.
#include <juce_core/juce_core.h>

namespace leftovers
{
// When this process started, as the system counts it.
juce::Time processStart();

// Whether a file name is one of those temporary files.
bool isTemporaryName (const juce::String& name);

// Whose folder is cleaned: one the program keeps to itself (its settings, data, camera
// and take folders), or one it shares with the user's other programs (an export or a
// copy outside the takes), where a browser's "song.mp3.part" or another JUCE program's
// temporary file may lie: there only the hidden part files of the program's own copies
// (".<name>.wav.part") and the hidden sound of its long video exports
// (".<name>_temp<digits>.sound") count.
enum class Folder { own, shared };

// Removes the stale temporary files directly in `folder` (not in its sub-folders);
// returns how many went. A folder that is a symbolic link is not entered, and an entry
// that is a link is never removed.
int removeStale (const juce::File& folder, Folder kind = Folder::own);
}
