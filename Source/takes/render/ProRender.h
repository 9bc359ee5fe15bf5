#pragma once
#include "dsp/VoiceChain.h"
#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"
#include "takes/render/TimeStretch.h"
#include "takes/render/VoiceExtras.h"
#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

// The pro render: a take's voice rendered again offline through the voice chain that
// processed it live, with every voice edit of the take applied (note pitch, formant and
// gain, note timing, clean-up, harshness, the extra harmony voice, the chain's settings,
// doubler, exciter and region sends). The result is cached in the take's "analysis" folder
// as "Vocal (edited).wav" (2 channels, 32-bit float, the dry voice's rate and length) with
// its key in "render.json"; a small edit patches only the changed seconds of that file
// when the patch can be shown equal to a full render, and renders it all otherwise.
namespace prorender
{
// The render settings of a take's voice: the recorded chain or the edit's chain, the block
// size the take was recorded with, its key grid and the extras.
struct Settings
{
    vocaldsp::VoiceChain::Params params;
    int blockSamples = 480;            // 16 … 4096
    bool hasRecordedParams = false;    // recording.json's block held a "params" object
    notemodel::Grid grid;
    bool chainTuned = false;           // the chain's own live tuning is on for this take
    juce::String keyLabel;             // empty when the take has no key
    float harshReduce = 0.0f;          // 0 … 100
    voiceextras::Settings extras;
    std::vector<voiceextras::Send> sends;   // at sendsRate
    double sendsRate = 48000.0;
};

// Never fails: a missing or unreadable recording.json or missing keys give the defaults.
Settings settingsFor (const juce::File& takeFolder, const TakeEdit& edit);

// The time map of the edit's note times (the identity without note times or analysis).
timestretch::Map timeMap (const pitchanalysis::Result& analysis, const TakeEdit& edit, int numSamples,
                          double sampleRate);

// Figures of a chain run; no caller needs any yet.
struct ChainStats
{
};

// Turns the loaded voice (numSamples mono samples) into the edited stereo voice: offline
// tuning, note timing, harshness, the extra harmony voice, then the voice chain with the
// extras, in one run or, for long takes, in up to `workers` parallel stretches whose seams
// must agree within 1e-4 with each other (else one run). The result depends only on the
// input, the edit and the settings, never on the worker count. False when cancelled.
bool renderVoice (const float* voice, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                  const TakeEdit& edit, const Settings& settings, float* left, float* right,
                  std::function<bool()> cancel, std::function<void (double)> progress, int workers,
                  ChainStats* stats = nullptr);

// Where renderVoiceTo puts the edited voice: blocks of it in any order and from several
// threads at once (the stretches run in parallel, each writing its own part), and the few
// samples around each seam read back to compare and join them.
struct VoiceOutput
{
    virtual ~VoiceOutput() = default;
    virtual void write (long long at, const float* left, const float* right, int count) = 0;
    virtual void read (long long at, float* left, float* right, int count) = 0;
};

// renderVoice into an output of numSamples stereo samples: the same samples, written
// wherever the output keeps them (the cache file, so that a long take's edited voice is
// never held in memory whole). The voice's own memory is the render's working memory (it
// holds the prepared voice afterwards), and the extra harmony voice and the dry voice
// meanwhile wait in hidden temporary files beside `scratch`, so that a long take's voice
// is held once. False when cancelled, or with `error` set ("Can't write the edited
// vocal") when those files could not be written or read.
bool renderVoiceTo (float* voice, int numSamples, double sampleRate, const pitchanalysis::Result& analysis,
                    const TakeEdit& edit, const Settings& settings, VoiceOutput& output,
                    std::function<bool()> cancel, std::function<void (double)> progress, int workers,
                    const juce::File& scratch, juce::String& error);

// What a patch render did.
struct PatchStats
{
    bool patched = false;            // the file was patched in place
    double startSeconds = 0.0;       // the re-rendered span
    double endSeconds = 0.0;
    float seamDb = -200.0f;          // largest new−old difference in the entry cross-fade
    float exitDb = -200.0f;          // difference where the patch stopped
    float tailDb = -200.0f;          // set when a patch was abandoned at its 12 s limit
};

// Makes the cache hold a render of `edit`: nothing when its key is empty or the cache
// already matches. English error texts for the caller to translate ("Cancelled", "Can't
// write the edited vocal", those of the steps it calls). The previous cache stays as it
// was on failure or cancel. For worker threads.
bool renderToCache (const juce::File& takeFolder, const TakeEdit& edit, juce::String& error,
                    std::function<bool()> cancel, std::function<void (double)> progress);

// As renderToCache for `newEdit`, patching the cached render of `oldEdit` in place when
// only notes changed and the patch meets the old output again; a full render otherwise.
bool renderPatchToCache (const juce::File& takeFolder, const TakeEdit& oldEdit, const TakeEdit& newEdit,
                         juce::String& error, std::function<bool()> cancel, std::function<void (double)> progress,
                         PatchStats* stats = nullptr);
} // namespace prorender
