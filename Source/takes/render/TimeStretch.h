#pragma once

#include "takes/TakeEdit.h"
#include "takes/render/PitchAnalysis.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

// Note timing: the user moves notes in time and makes them longer or shorter; the edit
// keeps one note time per changed note (shift in ms, stretch factor). This namespace turns
// the note times into a piecewise linear map from the sung take to the edited voice,
// limits the user's drags so that notes keep their order and their gaps, and warps the
// voice along the map with a waveform-similarity overlap-add (WSOLA) that touches only
// the stretches where the map is not the identity.
//
// All functions are pure except apply(), which writes its destination. The map and the
// limits are cheap enough for the pitch view to call them while the user drags.
namespace timestretch
{
// One point of the map: a time of the sung take and where it lands in the edited voice.
struct Anchor
{
    double source = 0.0;   // seconds in the sung take
    double output = 0.0;   // seconds in the edited voice
};

// A piecewise linear, monotonic time map. Anchors are strictly increasing in both fields;
// the map is linear between two anchors and a plain offset (slope 1) before the first and
// after the last. Fewer than two anchors is the identity.
struct Map
{
    std::vector<Anchor> anchors;

    // Sung time → edited time.
    double toOutput (double sourceSeconds) const noexcept;
    // Edited time → sung time: the same rule with the two fields swapped.
    double toSource (double outputSeconds) const noexcept;
    // Whether some anchor moves its time, i.e. the map is not the identity.
    bool moves() const noexcept;
};

// A note's placement in output time; leadStart is start − leadIn (its consonant).
struct Placed
{
    double start = 0.0, end = 0.0, leadStart = 0.0;
};

// The warp's window sizes at a sample rate: the window (30 ms, even, at least 64 samples),
// the hop (half a window) and the search radius for the best-matching source frame (12.5 ms,
// at least 8 samples).
struct WarpSizes
{
    int window = 0, hop = 0, search = 0;
};
WarpSizes warpSizesFor (double sampleRate) noexcept;

// The map for the edit's note times over a take of `durationSeconds`. It always starts at
// (0, 0) and ends at (duration, duration). Moved notes are kept after the note before them
// (a lead-in never starts before 0 s) and are cut short before the next one, but never to
// less than a quarter of their sung length; notes without a note time pin the map.
Map mapFor (const std::vector<pitchanalysis::Note>& notes, const TakeEdit& edit, double durationSeconds);

// The shift (ms) allowed for note `index` when the user proposes `proposedMs`: its lead-in
// stays after the previous note's end and its end before the next note's lead-in, both by
// the kept gap; never beyond ±2000 ms. 0 for an index out of range.
float limitShift (const std::vector<pitchanalysis::Note>& notes, const TakeEdit& edit, int index, float proposedMs);

// The stretch allowed for note `index`: within 0.5 … 2 and, before another note, no
// longer than reaches that note's lead-in less the kept gap (but never below 0.5).
// 1 for an index out of range.
float limitStretch (const std::vector<pitchanalysis::Note>& notes, const TakeEdit& edit, int index, float proposed);

// The output sample ranges, ascending and disjoint, where the map is not the identity.
// Ranges less than four windows apart are joined into one.
std::vector<juce::Range<juce::int64>> warpedSpans (const Map& map, double sampleRate, juce::int64 totalSamples);

// The samples that apply() rewrites for a warped span covering `outputRange`.
juce::Range<juce::int64> writtenRange (juce::Range<juce::int64> outputRange, double sampleRate, juce::int64 totalSamples);

// The source samples that rendering `outputRange` reads (with the window and search margins).
juce::Range<juce::int64> sourceRange (const Map& map, juce::Range<juce::int64> outputRange, double sampleRate,
                                      juce::int64 totalSamples);

// Warps src into dst (a buffer of the same length, or src itself: the same result in
// place) along the map. dst starts as a copy of src; every warped span whose written range overlaps `range` (an empty range means
// every span) is then rendered. The cancel callback (may be empty) is asked once per span:
// true stops and returns false, leaving the spans done so far and the rest equal to src.
bool apply (const float* src, float* dst, int length, double sampleRate, const Map& map,
            juce::Range<juce::int64> range, const std::function<bool()>& cancel);

// The output samples that come out differently when rendering with newMap instead of
// oldMap; (0, 0) when none.
juce::Range<juce::int64> changedSpan (const Map& oldMap, const Map& newMap, double sampleRate, juce::int64 totalSamples);
} // namespace timestretch
