#pragma once
#include <juce_core/juce_core.h>

// The recordings panel. For now it only holds the duration formatter that every
// recording surface (footer, floating recorder, karaoke window) shares.
class RecordingPanel
{
public:
    // Whole seconds as "mm:ss", or "hh:mm:ss" when there are hours or showHours asks
    // for them (83 s gives "01:23"; 3723 s gives "01:02:03"). A negative or unknown
    // duration reads as zero.
    static juce::String formatDuration (double seconds, bool showHours);
};
