#pragma once
// Services of takes that the recording windows and the video maker share: the recent
// takes, safe take names, renaming and deleting take folders. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace video
{
// Up to `count` take folders of the recordings folder that hold audio to play, newest
// first (by the folder's birth time where the file system keeps one, else its last change).
juce::Array<juce::File> recentTakes (int count);
}

namespace takefolder
{
// A name typed by the user or taken from outside (a video's title) made safe for a take
// folder: trimmed, the characters file names may not hold removed, control characters
// removed, at most `maxLength` characters, no leading dots or "~" (a home folder to
// JUCE) nor trailing dots or spaces (so it can never be ".", "..", "~" or a hidden
// folder). Empty when nothing usable is left.
juce::String safeName (const juce::String& name, int maxLength);

// Deletes the take folder with everything in it, without following symbolic links. It
// is first moved aside under a hidden name, so a folder that cannot be deleted whole is
// put back under its own name with what is left. False when the folder is still there.
bool deleteFolder (const juce::File& folder);

// Whether the folder holds a take: one of its stems, its edit or its recording notes.
bool isTakeFolder (const juce::File& folder);

// Whether writing `file` would write over part of a take, which no export or copy may
// do: `lines` (the files the take plays, matched ignoring case, as a file system that
// ignores case would), anything in `take` but its own "Exports" folder (a real folder,
// which holds the user's exports), or anything in another take beside it or in the
// recordings folder, or anything in a folder that holds a take wherever it lies (two of
// its stems, or one beside its recording.json or take.json, in the target's folder or any
// folder above it). Links are followed as far as they lead, a dangling one to the file it
// would create; links that never end count as part of a take.
bool isPartOfATake (const juce::File& take, const juce::Array<juce::File>& lines, const juce::File& file);

// Removes the temporary files that killed runs left in the take folder and in its
// "analysis", "comp" and "Exports" folders (leftovers::removeStale); how many went.
int removeLeftovers (const juce::File& take);
}
