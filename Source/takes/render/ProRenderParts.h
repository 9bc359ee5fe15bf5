#pragma once
#include "takes/render/ProRender.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

// The pieces the full render and the patch render share; not for other callers.
namespace prorender::detail
{
// The take's dry voice (comped as the edit says, and cleaned when its clean-up is on) as
// one channel, with its rate. False with the failing step's English error.
bool loadVoice (const juce::File& takeFolder, const TakeEdit& edit, juce::AudioBuffer<float>& voice,
                double& sampleRate, juce::String& error, const std::function<bool()>& cancel);

// The region sends at a rate: the settings' own when the rate is their rate.
std::vector<voiceextras::Send> sendsAt (const Settings& settings, const TakeEdit& edit, double sampleRate);

// One fresh voice chain for a run that starts at sample `start`: prepared for the rate with
// the settings' EQ bands, its reverb modulation moved on to `start`. process() runs one
// block of at most blockSamples through the input high-pass and the chain, as the live
// path does.
class ChainRunner
{
public:
    ChainRunner (double sampleRate, const Settings& settings, long long start);
    ~ChainRunner();
    void process (const float* input, float* left, float* right, int count) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The chain over [start, end) of `input` into left/right (which address sample `start`),
// the send inputs (indexed by absolute sample, may be null) added after the chain, then
// the post stage when given and active. Cancel and progress (either may be empty) are
// asked every 512 blocks; progress reports 0.2 + 0.8 × done / total. False when cancelled.
bool runChain (const float* input, int start, int end, double sampleRate, const Settings& settings, float* left,
               float* right, const std::function<bool()>& cancel, const std::function<void (double)>& progress,
               int total, const float* sendLeft, const float* sendRight, voiceextras::Post* post);

// The same run handing each finished block of output to `deliver` (its first sample's
// position in the take, the two channels, its length) in place of writing one buffer,
// with the sends added by `addSends` (may be empty): it adds the send inputs of samples
// [at, at + count) to the block, false when they could not be had (the run then stops
// and answers false).
using Deliver = std::function<void (long long at, const float* left, const float* right, int count)>;
using AddSends = std::function<bool (long long at, float* left, float* right, int count)>;
bool runChainInto (const float* input, int start, int end, double sampleRate, const Settings& settings,
                   const std::function<bool()>& cancel, const std::function<void (double)>& progress, int total,
                   const AddSends& addSends, voiceextras::Post* post, const Deliver& deliver);

// Writes "Vocal (edited).wav" (2-channel 32-bit float) through a unique temporary file,
// checks it, deletes "render.json", moves the file into place, then writes "render.json"
// = {"key": key}. False with "Can't write the edited vocal".
bool writeCache (const juce::File& takeFolder, const juce::AudioBuffer<float>& buffer, double sampleRate,
                 const juce::String& key, juce::String& error);

// Whether `bytes` more can be had now: the system's MemAvailable (what it gives without
// swapping or ending a program) must hold them. Linux promises more than it has, so a
// failed allocation is no sign to wait for: the kernel ends the program instead. True
// when the figure is unknown. A test may put its own figure in place (-1: the system's).
bool memoryFor (juce::int64 bytes);
void setAvailableMemoryForTests (juce::int64 bytes);

// Puts a complete render written to `temp` in place as the cache of `key` (as writeCache
// does once its file is written). The caller does not hold the take's folderLock.
bool placeCache (const juce::File& takeFolder, juce::TemporaryFile& temp, const juce::String& key, juce::String& error);

// "Vocal (edited).wav" and "render.json" in the take's "analysis" folder.
juce::File cacheWav (const juce::File& takeFolder);
juce::File keyFile (const juce::File& takeFolder);
} // namespace prorender::detail
