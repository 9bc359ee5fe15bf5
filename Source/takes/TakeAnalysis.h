#pragma once
#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <memory>
#include <vector>
#include "takes/TakeEdit.h"

struct TakeStems;

// Reads a take's mixing lines once and keeps per-100 ms statistics (K-weighted power
// of each line, their cross term, raw peaks), from which it answers for any edit,
// without reading audio again: loudness, peaks, an automatic trim and noise gaps.
// analyse() runs on a worker thread; the const queries may run on any thread.
class TakeAnalysis
{
public:
    double sampleRate = 0.0;
    double mixTrimDb = 0.0;            // "Mix.wav" over the unity line sum, -24..24 dB
    juce::int64 lengthSamples = 0;
    int lines = 0;                     // 0 not analysed, 1 "Mix.wav" alone, 2 voice and music
    int blockSamples = 4800;
    std::vector<double> linePower[2];
    std::vector<double> crossPower;
    std::vector<float> linePeak[2];

    // Error texts are English, for the caller to translate.
    bool analyse (const TakeStems& stems, juce::String& error, std::function<bool()> cancel = {},
                  std::function<void (double)> progress = {});

    double lufsFor (const TakeEdit&) const;
    double masterInputLufs (const TakeEdit&) const;
    // The gain in dB that brings a normalised edit to its target loudness, measured
    // after the fades, silences and level regions (line gains left out); 0 when the
    // edit is not normalised or is silent.
    double normaliseGainDb (const TakeEdit&) const;
    float segmentPeak (const TakeEdit&, size_t block) const;
    void autoTrim (TakeEdit&) const;
    std::vector<TakeEdit::Span> findNoiseGaps (const TakeEdit&, float thresholdDb, double minSeconds) const;

    // The edit's kept range in seconds.
    std::pair<double, double> keptRange (const TakeEdit&) const;
};

// A reader for an audio file through the process-wide basic formats (WAV, AIFF,
// FLAC, Ogg), owned by the caller; null when no format reads it.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file);

namespace takeshape
{
// The fade curve: 0 at or below 0, 1 at or above 1, else sin(x * pi / 2).
float fadeCurve (double x);
// Weight 0..1 of a level region [a, b] (samples) at sample k: ramps of 2 * half
// samples centred on its ends, or a raised-cosine bump as wide as twice a region
// shorter than the ramp, centred on its middle.
float regionWeight (juce::int64 a, juce::int64 b, juce::int64 k, juce::int64 half);
}

// dB to linear gain; 0 at or below -100 dB.
double dbToGain (double db);
