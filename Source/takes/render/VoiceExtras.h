#pragma once
#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Effects the rendered take voice has beyond the live voice chain: a doubler, an exciter,
// region sends to a reverb and an echo (all run after the chain by Post), and an extra
// harmony voice rendered from the dry voice by the offline tuner.
namespace voiceextras
{
// The take's choices, read from its chain var ("X_DOUBLER", "X_EXCITER", "X_HARMONY",
// "X_HARMONY_MIX").
struct Settings
{
    float doubler = 0.0f;        // 0 … 100 %
    float exciter = 0.0f;        // 0 … 100 %
    std::int32_t harmony = 0;    // 0 none, 1 third above, 2 fifth above, 3 third below, 4 octave below, 5 octave above
    float harmonyMix = 50.0f;    // 0 … 100 %

    // Defaults for a chain that is no object; numbers clamped (clamped before any integer
    // conversion); a value that is not a finite number counts as missing.
    static Settings fromChain (const juce::var& chain);
};

// One region send in samples.
struct Send
{
    std::int64_t start = 0, end = 0;   // llround (seconds × rate)
    float reverb = 0.0f, echo = 0.0f;  // 0 … 1

    bool operator== (const Send& o) const noexcept
    {
        return start == o.start && end == o.end && reverb == o.reverb && echo == o.echo;
    }
};

// The sends of the edit's regions whose reverb or echo send is above 0, in the edit's order.
std::vector<Send> sendsOf (const TakeEdit& edit, double sampleRate);

// The stereo stage after the voice chain: exciter, doubler, then the region sends' echo
// and reverb. prepare() sizes everything (it allocates); process() allocates nothing and
// takes no lock. The doubler and the reverb's modulation follow the absolute position in
// the take, so a Post prepared at a start sample inside the take gives what one prepared
// at 0 gives there once their inputs agree.
class Post
{
public:
    Post();
    ~Post();
    Post (const Post&) = delete;
    Post& operator= (const Post&) = delete;

    void prepare (double sampleRate, const Settings& settings, std::vector<Send> sends, long long startSample);
    // In place; `blockStart` is the absolute sample of left[0] in the take.
    void process (float* left, float* right, int count, long long blockStart) noexcept;
    // Some send, or doubler or exciter above 0; process() does nothing otherwise.
    bool isActive() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The harmony pitch of a note for a harmony kind (0 third above, 1 fifth above, 2 third
// below, 3 octave below, 4 octave above, other: unison), in whole grid semitones counted
// from the grid's tuningOffset, from the note's edited centre.
int harmonyTarget (const pitchanalysis::Note& note, const TakeEdit& edit, const notemodel::Grid& grid, int kind);

// Renders into `output` (numSamples; it may be the dry voice's own memory, which it then
// replaces) a second voice: every note of the dry voice tuned to its harmony pitch,
// silent more than 12 ms from every note.
// False when cancelled or a tuner render failed (the output is then to be thrown away).
bool renderHarmonyVoice (const float* dry, float* output, int numSamples, double sampleRate,
                         const pitchanalysis::Result& analysis, const TakeEdit& edit, const notemodel::Grid& grid,
                         int kind, const std::function<bool()>& cancel);
} // namespace voiceextras
