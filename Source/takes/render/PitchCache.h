#pragma once
#include <juce_core/juce_core.h>

#include <functional>

#include "takes/render/PitchAnalysis.h"

// The pitch analysis of a take's dry voice, kept in the take's "analysis" folder as
// "notes.json" (the notes and the MD5 of the dry file they belong to) and "pitch.bin"
// (the frames), and analysed again whenever the dry file's bytes change.
namespace pitchanalysis
{
// The analysis of `dryFile` ("Vocal (dry).wav" or the comped voice of the take in
// `takeFolder`): from the cache when it belongs to exactly these bytes, otherwise
// decoded (first channel), analysed and cached. Nothing stored is trusted: a cache
// that fails any check is analysed again and both files are rewritten.
//
// On failure the result is empty (sampleRate 0) and `error` holds an English text for
// the caller to translate: no dry file, a dry file that can't be read, or "Cancelled"
// (the cancel callback said stop, or the rate was too low to analyse). `cancel` is
// passed on to analyse(). The MD5 of the whole file is computed on every call.
//
// For worker threads; checks and replaces the cache files under
// takecomp::folderLock of the take folder.
Result loadOrAnalyse (const juce::File& takeFolder, const juce::File& dryFile, juce::String& error,
                      std::function<bool()> cancel);
} // namespace pitchanalysis
