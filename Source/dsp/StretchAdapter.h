#pragma once
#include <memory>

namespace vocaldsp
{
// A real-time pitch shifter with a fixed delay, over the Rubber Band library.
//
// Rubber Band's real-time stretcher hands out its output in whole processing hops, so
// one call may give more or fewer frames than it was given. This adapter keeps its own
// output queue, primed with silence, so that every `process` call returns exactly as
// many frames as it receives and every input frame comes out `latency()` frames later,
// whatever the block sizes and the transposition.
class StretchAdapter
{
public:
    StretchAdapter();
    ~StretchAdapter();
    StretchAdapter (const StretchAdapter&) = delete;
    StretchAdapter& operator= (const StretchAdapter&) = delete;

    // Builds the stretcher and its buffers for 1 or 2 channels; the only call that
    // allocates. Longer blocks than maxBlockSize are split by `process`.
    void configure (int numChannels, double sampleRate, int maxBlockSize);

    // Forgets everything heard so far: the output restarts with `latency()` frames of
    // silence. Keeps the transposition.
    void reset();

    // Takes effect from the next processed frame. Whole semitones within -12..12 are
    // allocation-free; other values work but may make the library allocate.
    void setTransposeSemitones (float semitones);

    // Pitch-shifts numFrames frames of every channel; output may be the input.
    // Does nothing before `configure`.
    void process (const float* const* input, float* const* output, int numFrames);

    // Frames between an input frame and the output frame made from it; fixed by `configure`.
    int latency() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace vocaldsp
