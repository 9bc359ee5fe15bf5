#pragma once
#include "dsp/Limiter.h"
#include "takes/MasterColor.h"
#include <juce_core/juce_core.h>
#include <vector>

class TakeEdit;
class TakeAnalysis;

// Mixes a take's lines (voice and music, or "Mix.wav" alone) into stereo the way an
// edit says: line gains and mutes, the kept range with its fades, silences on the
// voice, level regions, the output gain (mix trim and loudness normalisation), the
// song colour with its trim, and a -1.5 dBFS limiter. The offline render and the
// live preview both run this code, so the preview sounds as the export will.
class TakeMixer
{
public:
    // One edit in samples and linear gains, fixed-size so that the audio thread can
    // copy a whole record. Positions are samples of the take, from its start.
    struct Settings
    {
        struct Span
        {
            juce::int64 start = 0, end = 0;
        };
        struct Region
        {
            juce::int64 start = 0, end = 0;
            float voiceGain = 1.0f, musicGain = 1.0f;
        };

        float lineGain[2] { 1.0f, 1.0f };
        juce::int64 inSample = 0, outSample = 0;
        juce::int64 fadeInSamples = 0, fadeOutSamples = 0;
        float outputGain = 1.0f;
        Span silences[128];
        int silenceCount = 0;
        juce::int64 silenceRampSamples = 0;
        Region regions[64];
        int regionCount = 0;
        juce::int64 regionRampSamples = 0;
        mastercolor::Settings master;
        float masterInput = -14.0f;
        float masterTrimGain = 1.0f;

        bool colourActive() const noexcept { return master.isActive(); }
    };

    static constexpr float ceiling = 0.8413951f;   // -1.5 dBFS
    static constexpr int chunkSamples = 8192;

    static Settings makeSettings (const TakeEdit&, const TakeAnalysis&, float masterTrimDb);

    // Sets up the limiter and the colour for the take's rate; allocates.
    void prepare (double sampleRate);
    // Clears the limiter and the colour states (after a seek), without allocating.
    void reset() noexcept;
    // Writes n samples of the mix at take position `position` to both outputs.
    // lines[2k] and lines[2k + 1] are line k's channels. No allocation.
    void process (const float* const* lines, int lineCount, float* outL, float* outR, int n, juce::int64 position,
                  const Settings&) noexcept;

    int lookahead() const noexcept { return limiter.lookahead; }

private:
    void processChunk (const float* const* lines, int lineCount, float* outL, float* outR, int n, juce::int64 position,
                       const Settings&) noexcept;

    vocaldsp::Limiter limiter;
    mastercolor::Processor colour;
    std::vector<float> envelope;
};
