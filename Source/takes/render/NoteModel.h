#pragma once

#include "takes/TakeEdit.h"
#include "takes/render/PitchAnalysis.h"

#include <cstdint>
#include <vector>

// The notes the user edits, and the user's note operations. The analysis never changes:
// splits, joins and pitch fixes live in the take's edit (noteSplits, noteMerges,
// noteEdits), and the note list is rebuilt from the analysis and those lists whenever it
// is needed. A note's edits are tied to it by its id (its start in milliseconds), so a
// note whose start moves loses them. Plain functions; the edit is changed in place.
namespace notemodel
{
// The key grid: the grid pitches are t + tuningOffset for every integer t whose pitch
// class (t mod 12, non-negative; 0 = C) has its bit set in noteMask. A mask without any
// of its low twelve bits set is chromatic, like 4095.
struct Grid
{
    std::uint16_t noteMask = 4095;
    float tuningOffset = 0.0f;   // semitones, ±0.5
};

// How strongly "Fix off-pitch notes" pulls: centre and drift correction 50/15, 80/30, 100/60 %.
enum class FixLevel : int
{
    Gentle = 0,
    Medium = 1,
    Studio = 2
};

// Inclusive frame indices of one note before it is described.
struct Span
{
    std::int32_t first = 0, last = 0;
};

// The grid pitch nearest to a pitch (MIDI units): of the allowed t within 12 semitones of
// round (pitch − tuningOffset), the nearest; of two equally near, the lower.
double nearestGridPitch (double pitch, const Grid& grid);

// The editable notes: the analysis notes with the edit's joins and splits applied, each
// changed note described again from its frames.
std::vector<pitchanalysis::Note> notesFor (const pitchanalysis::Result& analysis, const TakeEdit& edit);

// Splits the note under the time (seconds) on the frame grid, or undoes a join there.
// Nothing within 6 ms of a note's start or end.
void splitNoteAt (TakeEdit& edit, const pitchanalysis::Result& analysis, double seconds);

// Joins the note with this id to the note before it, or undoes a split at its start.
void mergeWithPrevious (TakeEdit& edit, const pitchanalysis::Result& analysis, int noteId);

// Forgets the note edits and note times of notes that are not in the list.
void dropOrphanEdits (TakeEdit& edit, const std::vector<pitchanalysis::Note>& notes);

// Cents by which the note, with its edit (may be null) applied, lies off the nearest grid
// pitch; negative when flat.
float offGridCents (const pitchanalysis::Note& note, const TakeEdit::NoteEdit* noteEdit, const Grid& grid);

// "Fix off-pitch notes": gives the chosen notes (all when chosenIds is empty) the level's
// centre and drift correction, keeping their other edits. A note sung within 0.35 semitone
// of a semitone outside the key is left as sung; the ids of those notes are returned.
std::vector<int> fixPitch (TakeEdit& edit, const std::vector<pitchanalysis::Note>& notes, const Grid& grid,
                           FixLevel level, const std::vector<int>& chosenIds);
} // namespace notemodel
