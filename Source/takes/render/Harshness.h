#pragma once

#include <juce_core/juce_core.h>

// Harshness control of the offline render: softens harsh, ringing peaks of a mono voice
// between 1.5 and 12 kHz. Each short-time spectrum's bins that stand more than 3 dB above
// the level a few semitones below and above them are pulled down (at most 12 dB), the
// reduction smoothed over neighbouring frames, and the voice resynthesised by overlap-add.
// Offline only: every call allocates its own buffers and keeps no state.
namespace harshness
{
// What one call did; both are set to 0 at the start of every call given one.
struct Stats
{
    float maxReductionDb = 0.0f;   // largest reduction of any bin of any resynthesised frame, after the amount
    double reducedSeconds = 0.0;   // resynthesised frames reduced by more than 1 dB, times the hop, in seconds
};

// Processes `numSamples` samples of `input` into `output` (which may be `input` itself).
// `amount` is clamped to 0 … 1 (0 leaves the voice as it is). Only the samples of `range`
// (half-open sample indices) are processed, and they come out exactly as a whole-buffer
// call would give them; the others are copied unchanged. An empty range means the whole
// buffer; a range past either end is clipped to the buffer. Nothing is written when
// `numSamples` is below 1; a sample rate that is not a positive finite number leaves the
// voice unchanged. `stats` may be null.
//
// Reentrant: worker threads may call it at once on different buffers.
void process (const float* input, float* output, int numSamples, double sampleRate, float amount,
              juce::Range<long long> range, Stats* stats = nullptr);
} // namespace harshness
