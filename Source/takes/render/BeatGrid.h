#pragma once
#include <juce_core/juce_core.h>

#include <vector>

// The beat grid of a take's backing music ("Backing.wav" in the take folder), in the
// time of the take's dry voice, so that moved and stretched notes can snap to it. It
// is found with the live tempo tracker and kept in the take's "analysis" folder as
// "beats.json", found again only when the backing file or the recorded dry lead changes.
namespace timestretch
{
struct Beats
{
    std::vector<double> times;   // seconds in the dry voice's time, ascending
    double period = 0.0;         // seconds per beat; 0 when no tempo was found
    float confidence = 0.0f;     // 0..1
};

// The grid of the take's backing: from "beats.json" when its key names this very
// backing file (size, modification time) and dry lead, otherwise tracked and cached.
// Empty (no times, period 0, confidence 0) without a backing file or when it can't be
// decoded or is too long; nothing is written then. A failed cache write is not
// reported. For worker threads: it decodes and tracks the whole backing.
Beats beatsFor (const juce::File& takeFolder);

// `seconds` moved onto the nearest of `subdivisions` equal steps between the two beats
// around it (halves away from the earlier beat). Unchanged before the first beat, at or
// after the last, with fewer than four beats, no tempo or fewer than one subdivision.
double snap (const Beats& beats, double seconds, int subdivisions);
} // namespace timestretch
