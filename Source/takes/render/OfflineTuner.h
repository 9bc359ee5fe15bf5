#pragma once

#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

// The offline tuner: writes the dry voice of a take with its note edits applied. Only the
// edited phrases (CorrectionCurves.h) are processed, each on its own: a PSOLA pitch shift
// driven by the correction and formant curves, a short-time Fourier stage that gives the
// shifted harmonics the dry voice's spectral envelope (moved by the formant shift), and
// the gain curve; the phrase is then cross-faded into the dry voice. Phrases are rendered
// in parallel on renderworkers::count() threads; the result depends neither on the
// worker count nor on the range, bit for bit.
namespace offlinetuner
{
// Writes numSamples samples to destination: the source with the edited phrases rendered.
// The destination may be the source itself: the voice is then rendered in place, with the
// same result. Only the phrases that overlap `range` are rendered (an empty
// range means all). `cancel` (may be empty) is asked before each phrase, from several
// threads at once; once it says true the remaining phrases stay dry and the call returns
// false. An exception thrown on a worker (by `cancel` or a failed allocation) is thrown
// here once every worker has stopped; the destination then holds the source with some
// phrases rendered.
bool render (const float* source, float* destination, int numSamples, double sampleRate,
             const pitchanalysis::Result& analysis, const TakeEdit& edit, const std::function<bool()>& cancel,
             const notemodel::Grid& grid, juce::Range<juce::int64> range);

// Whether the envelope stage runs (it does unless switched off here, for the whole
// process): the benchmarks measure what it adds by rendering with it and without it.
void setEnvelopeStage (bool on);

// The level in dB of each harmonic of f0 below min(0.45 sampleRate, 8 kHz), read from a
// level spectrum in dB (the 1025 bins of a 2048-point transform): the highest bin near
// each harmonic, refined by a parabola through it and its neighbours. Empty for f0 ≤ 0.
std::vector<float> harmonicsDb (const std::vector<float>& levelsDb, float f0, double sampleRate);
} // namespace offlinetuner
