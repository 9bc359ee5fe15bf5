#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The pitch track and the sung notes of one dry voice: a frame every 2.5 ms and a list of
// described notes. Made once per dry voice and then shared read-only by the note model,
// the offline tuner and the take editor's pitch view.
namespace pitchanalysis
{
// Frame k lies at time k × frameSeconds.
constexpr double frameSeconds = 0.0025;

struct Frame
{
    float hz = 0.0f;          // fundamental of the chosen candidate; 0 = unvoiced
    float clarity = 0.0f;     // 1 − normalised difference of that candidate, 0 … 1; 0 when unvoiced
    float levelDb = -120.0f;  // level of the 1024 samples centred on the frame
};

struct Note
{
    std::int32_t id = 0;       // lround (start × 1000): the start in milliseconds
    double start = 0.0;        // first frame × frameSeconds
    double end = 0.0;          // (last frame + 1) × frameSeconds
    double leadIn = 0.0;       // the audible unvoiced stretch (consonant) just before start, at most 0.25 s
    float centerMidi = 0.0f;   // fractional MIDI number, 69 = 440 Hz
    float driftCents = 0.0f;   // how far the pitch wanders from beginning to end (positive = rising)
    float vibratoCents = 0.0f;
    float vibratoHz = 0.0f;    // 0 when there is no vibrato in the 3 … 9 Hz band
    float levelDb = -120.0f;   // mean power of the note's frames
};

struct Result
{
    double sampleRate = 0.0;      // rate of the analysed input; 0 marks an empty result
    std::vector<Frame> frames;    // one per hop over the whole input
    std::vector<Note> notes;      // ascending by start, not overlapping
};

// Analyses `count` samples at `sampleRate` (positions inside are 64-bit: count may be 2^31 − 1). The cancel callback (may be empty) is asked every
// 2000 frames; when it returns true the result is empty, as for invalid input.
Result analyse (const float* samples, int count, double sampleRate, const std::function<bool()>& cancel);

// The notes of a pitch track: voiced stretches (bridging up to 5 unvoiced frames) cut at
// steps of half a semitone between stable parts and at dips of 9 dB, each described by
// describeNote. analyse() ends with this; it is a function of the frames alone.
std::vector<Note> notesFromFrames (const std::vector<Frame>& frames);

// Describes the note over frames first … last (inclusive). previousNoteEnd is the end of the
// note before it (0 for the first), where its consonant lead-in stops.
Note describeNote (const std::vector<Frame>& frames, int first, int last, double previousNoteEnd);
} // namespace pitchanalysis
