#pragma once

#include "takes/TakeEdit.h"
#include "takes/render/NoteModel.h"
#include "takes/render/PitchAnalysis.h"

#include <juce_core/juce_core.h>
#include <vector>

// The control curves of the offline tuner, one value per analysis frame: the pitch
// correction in cents, the formant shift in cents and the gain in dB, built from the
// analysis, the editable notes, the take's note edits and the key grid. Also the edited
// phrases (what the tuner renders) and the sample span that differs between two edits
// (what the patch render renders again). Pure functions: every curve costs time linear
// in the number of frames.
namespace offlinetuner
{
// A stretch of the dry voice, half-open [start, end) in samples.
struct Phrase
{
    juce::int64 start = 0, end = 0;
};

// Cents to add to the sung pitch, one value per frame (empty when there are no frames).
// Edited notes are moved towards the key, their drift and vibrato scaled and their
// onset and release glides reshaped; neighbours closer than 60 ms are joined by a line.
std::vector<float> correctionCents (const pitchanalysis::Result& analysis, const std::vector<pitchanalysis::Note>& notes,
                                    const TakeEdit& edit, const notemodel::Grid& grid);

// The per-frame curve of one per-note value of the edits (formantCents or gainDb): each
// note's frames hold its edit's value (0 for a note without an edit), neighbours closer
// than 60 ms are joined by a line, then smoothed. Empty when the edit has no note edits:
// read an empty curve as 0 everywhere.
std::vector<float> noteEditCurve (const pitchanalysis::Result& analysis, const std::vector<pitchanalysis::Note>& notes,
                                  const TakeEdit& edit, float TakeEdit::NoteEdit::*value);

// The stretches the tuner renders: notes closer than 200 ms (consonant lead-in included)
// form a group, and each group with an edited note becomes a phrase with 60 ms before and
// 80 ms after it. In time order, disjoint.
std::vector<Phrase> editedPhrases (const std::vector<pitchanalysis::Note>& notes, const TakeEdit& edit,
                                   double sampleRate, juce::int64 totalSamples);

// The samples that come out differently with the new edit than with the old one, widened
// to whole phrases of either edit; (0, 0) when nothing differs.
juce::Range<juce::int64> changedSpan (juce::int64 totalSamples, double sampleRate, const pitchanalysis::Result& analysis,
                                      const TakeEdit& oldEdit, const TakeEdit& newEdit, const notemodel::Grid& grid);
} // namespace offlinetuner
