#pragma once
#include <juce_core/juce_core.h>

class TakeEdit;

// Which audio files of a take folder make up its mixing lines now: the recorded
// stems, with a cached render of the edited voice or backing in their place when the
// cache still matches the take's edit. Reads files only; any thread.
struct TakeStems
{
    juce::File folder, mix, vocal, backing;
    bool vocalEdited = false, backingEdited = false;

    // The folder's stems for its saved edit ("take.json", read only when a render cache exists).
    static TakeStems find (const juce::File& takeFolder);
    // The folder's stems for the given edit.
    static TakeStems find (const juce::File& takeFolder, const TakeEdit& edit);

    // Line 0 is the voice and line 1 the music when both exist as files now; otherwise
    // line 0 is "Mix.wav". Any other index gives an empty file.
    juce::File line (int index) const;
};
