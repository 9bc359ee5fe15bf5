#pragma once
// Judges a recorded sine tone the way a listener would, robustly against the hiccups a
// loaded machine puts into a recording that are no fault of the code under test (another
// program that plays late, a test thread that is scheduled late): the tone is measured
// over its longest unbroken run, and the gaps of silence are counted apart. A wrong
// frequency, a wrong level or a lost stream still fail, since the run must be long and
// hold the tone throughout.
#include <cstddef>
#include <string>
#include <vector>

namespace zorvatest
{
struct ToneJudgement
{
    std::size_t runStart = 0, runLength = 0;   // the longest stretch without a gap, in samples
    int gaps = 0;                              // stretches of silence between sound
    double frequency = 0;                      // over the run, from its rising zero crossings
    double amplitude = 0;                      // over the run, at the measured frequency: the lower quartile of 20 ms windows
    double lowestWindow = 0;                   // the lowest of those windows' amplitudes
    double seconds (double rate) const { return (double) runLength / rate; }
    std::string describe (double rate) const;  // for failure messages
};

// A gap is at least `gapFrames` samples in a row below 1e-4 in magnitude. Silence
// before the first sound and after the last does not count as a gap.
ToneJudgement judgeTone (const std::vector<float>& samples, double rate, int gapFrames = 48);

// The amplitude of one frequency in samples[from, from + count) (Goertzel).
double amplitudeAt (const std::vector<float>& samples, double frequency, double rate,
                    std::size_t from = 0, std::size_t count = (std::size_t) -1);
}
