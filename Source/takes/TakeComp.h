#pragma once
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <vector>
#include "takes/TakeEdit.h"

namespace juce
{
class AudioFormatReader;
}

// Comping helpers. Alignment: two takes of one song, sung over the same backing but
// started at different moments, are lined up by cross-correlating their "Backing.wav"
// stems (coarse on a whitened, decimated copy, then around the stretch of interest,
// exact at the full rate).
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
// range allows every lag. The offset is the one at A's sample `focus` (the middle of the
// overlap when negative), found from the music around it, so that music whose speed
// drifts a little against the other's is still placed to the sample there.
Alignment alignMusic (const float* a, int na, const float* b, int nb, double sampleRate, juce::Range<long long> range,
                      long long focus = -1);
// Aligns take B against take A. `stretch` (seconds on A's voice timeline) must be
// covered by B, and the offsets are those at its middle; empty means no stretch. A
// failure says what was found: too little music in common, music that differs (or plays
// at another speed), or music that is elsewhere than the stretch.
Alignment alignTakes (const juce::File& takeA, const juce::File& takeB, juce::Range<double> stretch);

// Low-pass (windowed sinc, 8M + 1 taps) and keep every M-th sample.
std::vector<float> decimate (const float* x, int n, int factor);
// A whole audio file as mono (the mean of its channels); false when unreadable.
bool readMono (const juce::File& file, std::vector<float>& out, double& sampleRate);
// "dryLeadSamples" of the take's recording.json ("end", else "start"); -1 when unknown.
int dryLeadOf (const juce::File& takeFolder);

// Comping: a phrase of another take of the song put into a take's dry voice, cut at
// quiet moments near the chosen ends and cross-faded in. Error texts are English,
// for the caller to translate; nothing here touches the user interface.

// A stretch of a take (seconds on its dry-voice timeline) that a punch-in replaces.
struct PunchTarget
{
    juce::File take;
    double start = 0.0, end = 0.0;
};

// Cuts the stretch out of the other take's dry voice, aligned to this take by
// `alignment` (the other take against this one), writes it into this take's "comp"
// folder and describes it in `comp`. The take's edit is left to the caller.
bool makeComp (const juce::File& take, const juce::File& other, const Alignment& alignment, double start, double end,
               bool punch, TakeEdit::Comp& comp, juce::String& error);
// The dry voice with every comp of the edit applied ("analysis/Vocal (comp).wav",
// rendered again only when the dry file or a comp changed), or "Vocal (dry).wav"
// itself without comps; an empty file on failure. Safe to call from several threads.
juce::File dryFileFor (const juce::File& take, const TakeEdit& edit, juce::String& error);
// What the comped voice `file` is made of (the dry file and each comp, as its "comp.json"
// names them) when it is a take's "analysis/Vocal (comp).wav"; empty for any other file
// or when that key is missing. Two comp arrangements give two texts however close in
// time their files were written. The caller holds the take's folderLock or accepts a
// key read while the file is being replaced (it then matches nothing stored).
juce::String compedVoiceKey (const juce::File& file);
// The one lock of a take folder for the whole process, shared by everything that
// checks and replaces cache files in its "analysis" folder (the comped voice, the
// pitch analysis). A plain mutex: dryFileFor takes it, so never call it while holding it.
std::shared_ptr<std::mutex> folderLock (const juce::File& take);
// The other takes beside this one that have a dry voice and a backing: those of the
// same song first, newest first within each group.
juce::Array<juce::File> candidates (const juce::File& take);
// A take folder's name without its trailing numbering, in lower case.
juce::String songKey (const juce::File& take);
// Puts the punch-in take into the target's take as a comp and saves its edit.
bool applyPunch (const PunchTarget& target, const juce::File& punchTake, TakeEdit::Comp& comp, Alignment& alignment,
                 juce::String& error);
// The one armed punch-in (message thread only).
void armPunch (const PunchTarget&);
// Takes and disarms the armed target; false when none is armed.
bool takeArmedPunch (PunchTarget&);
// A mono 32-bit float WAV written through a unique temporary file beside it, on the disk
// under its name (synced, renamed, its folder synced) before this returns true, so that
// a take.json or key written next never names a file a power cut could take.
bool writeMono (const juce::File& file, const float* samples, int count, double sampleRate);
// True when the file reads as a whole 32-bit float WAV of `numChannels` channels with at
// least one frame: its header reads and the file holds every sample the header counts.
// A cache that fails this (empty or cut off) counts as missing.
bool isWholeFloatWav (const juce::File& file, int numChannels);
// A 32-bit float WAV of `numChannels` channels written to a unique temporary file beside
// `file` and left there, for a caller that moves it into place itself. The writer
// completes the header only when it closes and reports no failure then, so the file is
// read back: null (and nothing left) unless its size and header are those of the samples.
std::unique_ptr<juce::TemporaryFile> writeFloatTemporary (const juce::File& file, const float* const* channels,
                                                          int numChannels, int count, double sampleRate);
std::unique_ptr<juce::TemporaryFile> writeMonoTemporary (const juce::File& file, const float* samples, int count,
                                                         double sampleRate);
// Puts a cache file written to `temp` in place: deletes `keyFile`, moves the file onto
// `target` durably (paths::placeFile), then writes `keyText` to `keyFile`, so that an
// interrupted update or a power cut never leaves a key naming a file it does not describe. The caller holds the take's folderLock.
// False when the file could not be put in place; `keyWritten` says whether the key was.
bool placeCache (juce::TemporaryFile& temp, const juce::File& target, const juce::File& keyFile,
                 const juce::String& keyText, bool& keyWritten);
// True when `reader`, opened on `file`, is a complete 32-bit float WAV of that shape: its
// header says so and the file holds every sample.
bool isFloatWav (const juce::AudioFormatReader& reader, const juce::File& file, int numChannels, juce::int64 frames,
                 double sampleRate);
}
