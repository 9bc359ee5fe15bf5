#pragma once
#include <juce_core/juce_core.h>
#include <vector>

// Comping helpers. Alignment: two takes of one song, sung over the same backing but
// started at different moments, are lined up by cross-correlating their "Backing.wav"
// stems (coarse on a whitened, decimated copy, exact at the full rate).
namespace takecomp
{
struct Alignment
{
    bool ok = false;
    juce::int64 musicOffset = 0;   // B's backing sample n lies under A's sample n + musicOffset
    juce::int64 voiceOffset = 0;   // the same for the two "Vocal (dry).wav" files
    float score = 0.0f;            // normalised correlation of the exact match
    double overlapSeconds = 0.0;
    float ambiguity = 0.0f;        // best other coarse value over the chosen one; small is clear
    juce::String error;            // English, for the caller to translate; empty when ok
};

// Aligns two mono signals. `range` limits musicOffset (in A's samples); an empty
// range allows every lag.
Alignment alignMusic (const float* a, int na, const float* b, int nb, double sampleRate, juce::Range<long long> range);
// Aligns take B against take A. `stretch` (seconds on A's voice timeline) must be
// covered by B; empty means no stretch.
Alignment alignTakes (const juce::File& takeA, const juce::File& takeB, juce::Range<double> stretch);

// Low-pass (windowed sinc, 8M + 1 taps) and keep every M-th sample.
std::vector<float> decimate (const float* x, int n, int factor);
// A whole audio file as mono (the mean of its channels); false when unreadable.
bool readMono (const juce::File& file, std::vector<float>& out, double& sampleRate);
// "dryLeadSamples" of the take's recording.json ("end", else "start"); -1 when unknown.
int dryLeadOf (const juce::File& takeFolder);
}
