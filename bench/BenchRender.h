#pragma once
// What the offline render's benches share (bench_render_*.cpp): the bench registry, the
// sung test signals and the bench songs with their known notes.
#include "Bench.h"
#include "BenchSignals.h"
#include "BenchSongs.h"
#include "takes/render/PitchAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench
{
// The middle of the values; NaN for none.
double medianOf (std::vector<double> v);
// The value at `share` (0 … 1) of the sorted values; NaN for none.
double percentile (std::vector<double> v, double share);
// Writes a mono 32-bit float dry voice of `seconds`, as the recorder writes it: a tone with
// a few harmonics that changes note every 0.5 s, with a 0.1 s breath before each.
void writeSungVoice (const juce::File& file, double rate, double seconds);
// The render workers' count on this machine, with no override left in force.
int allWorkers();
}
