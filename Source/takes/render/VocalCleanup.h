#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

#include "takes/render/PitchAnalysis.h"

// Offline clean-up of a take's dry voice: clicks repaired, plosive bursts softened,
// steady noise and room reverberation reduced, breaths between phrases lowered, each
// only when the take's settings ask for it. The cleaned voice is cached in the take's
// "analysis" folder ("Vocal (clean).wav" with "clean.json") while the dry file and the
// settings stay the same.
namespace vocalcleanup
{
// The take's clean-up settings, "cleanup" in take.json.
struct Settings
{
    float dereverb = 0.0f;  // 0 … 100 %, 0 = off
    float denoise = 0.0f;   // 0 … 100 %, 0 = off
    float breathDb = 0.0f;  // −20 … 0 dB, 0 = breaths untouched
    bool plosives = false;
    bool clicks = false;

    // Reads the JSON form; anything missing or of the wrong kind is the default, numbers
    // are limited to their ranges. A var that is no object gives the default value.
    static Settings fromVar (const juce::var& v);
    // Only the active keys; a void var for inactive settings.
    juce::var toVar() const;
    bool isActive() const;
};

// What one clean-up measured and did.
struct Stats
{
    float rt60 = -1.0f;       // seconds; −1 = not measured or none found
    float noiseDb = -200.0f;  // dBFS; −200 = not measured
    std::int32_t breaths = 0;
    std::int32_t plosives = 0;
    std::int32_t clicks = 0;

    juce::var toVar() const;
};

// Cleans `numSamples` mono samples in place, stage by stage as `settings` ask, and fills
// `stats`. `analysis` is read by the breath stage only. Returns false as soon as
// `shouldCancel` (may be empty) says stop at one of its checks between stages; the buffer
// is then partly processed and must be thrown away.
bool process (float* samples, int numSamples, double sampleRate, const Settings& settings,
              const pitchanalysis::Result& analysis, Stats& stats, std::function<bool()> shouldCancel);

// The cache key of a dry file and settings: one line of JSON text.
juce::String keyFor (const juce::File& dryFile, const Settings& settings);

// True when the take's cache matches the dry file and the settings; `stats` is then
// filled from it (and left untouched otherwise). An empty `dryFile` means the take's
// "Vocal (dry).wav". Only reads; any thread.
bool cachedStats (const juce::File& takeFolder, const Settings& settings, Stats& stats, juce::File dryFile = {});

// The cleaned dry voice of the take in channel 0 of `out`, with its rate: from the cache
// when it matches, otherwise read from the dry file, cleaned and cached. False with an
// English `error` (for the caller to translate) when the dry file can't be read, the
// pitch analysis for the breath stage fails, or `shouldCancel` stops it ("Cancelled").
// A cache that can't be written still gives true. For worker threads.
bool cleanedDry (const juce::File& takeFolder, const Settings& settings, juce::AudioBuffer<float>& out,
                 double& sampleRate, Stats& stats, juce::String& error, std::function<bool()> shouldCancel,
                 juce::File dryFile = {});
} // namespace vocalcleanup
