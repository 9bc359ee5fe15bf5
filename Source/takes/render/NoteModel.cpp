#include "takes/render/NoteModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace notemodel
{
namespace
{
// A note's edge and a split or join point closer than this are the same place.
constexpr double samePlaceSeconds = 0.006;

// The frame nearest to a time. Times come from the stored edit, so anything a file can
// hold is kept inside 32 bits (a frame count of the longest dry voice fits easily).
std::int32_t frameAt (double seconds)
{
    const double x = seconds / pitchanalysis::frameSeconds;
    if (std::isnan (x))
        return 0;
    constexpr double limit = 2.0e9;
    return (std::int32_t) std::lround (std::clamp (x, -limit, limit));
}

bool isVoiced (const pitchanalysis::Frame& f) { return f.hz > 0.0f; }

// Pitch class 0 … 11 of an integral pitch.
int pitchClassOf (double integralPitch)
{
    double c = std::fmod (integralPitch, 12.0);
    if (c < 0.0)
        c += 12.0;
    return std::clamp ((int) c, 0, 11);
}

bool inMask (unsigned mask, double integralPitch) { return ((mask >> pitchClassOf (integralPitch)) & 1u) != 0; }

unsigned keyMask (const Grid& grid) { return grid.noteMask & 0xFFFu; }

const TakeEdit::NoteEdit* findEdit (const TakeEdit& edit, int id)
{
    const auto it = std::lower_bound (edit.noteEdits.begin(), edit.noteEdits.end(), id,
                                      [] (const TakeEdit::NoteEdit& e, int wanted) { return e.id < wanted; });
    return it != edit.noteEdits.end() && it->id == id ? &*it : nullptr;
}

// Adds a time to a sorted list of times; a time already there is not added twice (the
// edit's file keeps each time once).
void addSorted (std::vector<double>& times, double t)
{
    const auto it = std::lower_bound (times.begin(), times.end(), t);
    if (it == times.end() || *it != t)
        times.insert (it, t);
}

// Removes the first time within the same-place distance of t; false when there is none.
bool removeNear (std::vector<double>& times, double t)
{
    const auto it = std::find_if (times.begin(), times.end(),
                                  [t] (double u) { return std::abs (u - t) <= samePlaceSeconds; });
    if (it == times.end())
        return false;
    times.erase (it);
    return true;
}
} // namespace

double nearestGridPitch (double pitch, const Grid& grid)
{
    const double x = pitch - (double) grid.tuningOffset;
    if (! std::isfinite (x))
        return pitch;
    const unsigned mask = keyMask (grid);
    const double base = std::round (x);   // halves away from zero
    double best = base, bestDistance = std::numeric_limits<double>::infinity();
    // Twelve semitones either side hold every pitch class, so a non-empty mask always
    // finds one. Upward and strictly nearer only: of two equally near, the lower wins.
    for (int i = -12; i <= 12; ++i)
    {
        const double t = base + i;
        if (mask != 0 && ! inMask (mask, t))
            continue;
        const double distance = std::abs (x - t);
        if (distance < bestDistance)
        {
            best = t;
            bestDistance = distance;
        }
    }
    return best + (double) grid.tuningOffset;
}

std::vector<pitchanalysis::Note> notesFor (const pitchanalysis::Result& analysis, const TakeEdit& edit)
{
    if (edit.noteSplits.empty() && edit.noteMerges.empty())
        return analysis.notes;

    std::vector<Span> spans;
    spans.reserve (analysis.notes.size() + edit.noteSplits.size());
    for (const auto& n : analysis.notes)
        spans.push_back ({ frameAt (n.start), (std::int32_t) (frameAt (n.end) - 1) });

    for (const double u : edit.noteMerges)
    {
        if (spans.size() < 2)
            break;
        for (size_t i = 1; i < spans.size(); ++i)
            if (std::abs (spans[i].first * pitchanalysis::frameSeconds - u) <= samePlaceSeconds)
            {
                spans[i - 1].last = spans[i].last;
                spans.erase (spans.begin() + (std::ptrdiff_t) i);
                break;
            }
    }

    for (const double s : edit.noteSplits)
    {
        const std::int32_t t = frameAt (s);
        for (size_t i = 0; i < spans.size(); ++i)
            if (spans[i].first < t && t <= spans[i].last)
            {
                const Span second { t, spans[i].last };
                spans[i].last = t - 1;
                spans.insert (spans.begin() + (std::ptrdiff_t) i + 1, second);
                break;
            }
    }

    std::vector<pitchanalysis::Note> notes;
    const auto& frames = analysis.frames;
    if (frames.empty())
        return notes;
    const std::int64_t lastFrame = (std::int64_t) frames.size() - 1;
    notes.reserve (spans.size());
    for (const auto& span : spans)
    {
        std::int64_t first = std::clamp<std::int64_t> (span.first, 0, lastFrame);
        std::int64_t last = std::clamp<std::int64_t> (span.last, first, lastFrame);
        while (first <= last && ! isVoiced (frames[(size_t) first]))
            ++first;
        while (last >= first && ! isVoiced (frames[(size_t) last]))
            --last;
        if (first > last)
            continue;
        notes.push_back (pitchanalysis::describeNote (frames, (int) first, (int) last, notes.empty() ? 0.0 : notes.back().end));
    }
    return notes;
}

void splitNoteAt (TakeEdit& edit, const pitchanalysis::Result& analysis, double seconds)
{
    const auto notes = notesFor (analysis, edit);
    const bool inside = std::any_of (notes.begin(), notes.end(), [seconds] (const pitchanalysis::Note& n)
                                     { return n.start + samePlaceSeconds < seconds && seconds < n.end - samePlaceSeconds; });
    if (! inside)
        return;
    // Splitting where two notes were joined takes the join back instead.
    if (! removeNear (edit.noteMerges, seconds))
        addSorted (edit.noteSplits, frameAt (seconds) * pitchanalysis::frameSeconds);
    dropOrphanEdits (edit, notesFor (analysis, edit));
}

void mergeWithPrevious (TakeEdit& edit, const pitchanalysis::Result& analysis, int noteId)
{
    const auto notes = notesFor (analysis, edit);
    if (notes.size() < 2)
        return;
    const auto it = std::find_if (notes.begin() + 1, notes.end(), [noteId] (const pitchanalysis::Note& n) { return n.id == noteId; });
    if (it == notes.end())
        return;
    // Joining a note that a split made takes the split back instead.
    const double x = it->start;
    if (! removeNear (edit.noteSplits, x))
        addSorted (edit.noteMerges, x);
    dropOrphanEdits (edit, notesFor (analysis, edit));
}

void dropOrphanEdits (TakeEdit& edit, const std::vector<pitchanalysis::Note>& notes)
{
    std::vector<std::int32_t> ids;
    ids.reserve (notes.size());
    for (const auto& n : notes)
        ids.push_back (n.id);
    std::sort (ids.begin(), ids.end());
    const auto orphan = [&ids] (const auto& entry) { return ! std::binary_search (ids.begin(), ids.end(), entry.id); };
    edit.noteEdits.erase (std::remove_if (edit.noteEdits.begin(), edit.noteEdits.end(), orphan), edit.noteEdits.end());
    edit.noteTimes.erase (std::remove_if (edit.noteTimes.begin(), edit.noteTimes.end(), orphan), edit.noteTimes.end());
}

float offGridCents (const pitchanalysis::Note& note, const TakeEdit::NoteEdit* noteEdit, const Grid& grid)
{
    const double c = note.centerMidi;
    double p = c;
    if (noteEdit != nullptr)
        p = c + noteEdit->pitchShiftCents / 100.0 + (noteEdit->centerCorrection / 100.0) * (nearestGridPitch (c, grid) - c);
    return (float) ((p - nearestGridPitch (p, grid)) * 100.0);
}

std::vector<int> fixPitch (TakeEdit& edit, const std::vector<pitchanalysis::Note>& notes, const Grid& grid,
                           FixLevel level, const std::vector<int>& chosenIds)
{
    float centre = 80.0f, drift = 30.0f;
    if (level == FixLevel::Gentle)
    {
        centre = 50.0f;
        drift = 15.0f;
    }
    else if (level == FixLevel::Studio)
    {
        centre = 100.0f;
        drift = 60.0f;
    }

    std::vector<int> chosen (chosenIds);
    std::sort (chosen.begin(), chosen.end());
    const unsigned mask = keyMask (grid);
    std::vector<int> leftAsSung;

    for (const auto& note : notes)
    {
        if (! chosen.empty() && ! std::binary_search (chosen.begin(), chosen.end(), (int) note.id))
            continue;
        if (mask != 0)
        {
            // Sung close to a semitone outside the key: most likely meant, so not pulled.
            const double c = note.centerMidi;
            const double semitone = std::round (c - (double) grid.tuningOffset);
            const double r = semitone + (double) grid.tuningOffset;
            if (std::isfinite (semitone) && ! inMask (mask, semitone) && std::abs (c - r) < 0.35)
            {
                leftAsSung.push_back (note.id);
                continue;
            }
        }
        TakeEdit::NoteEdit e;
        if (const auto* existing = findEdit (edit, note.id))
            e = *existing;
        e.id = note.id;
        e.centerCorrection = centre;
        e.driftCorrection = drift;
        edit.setNoteEdit (e);
    }
    return leftAsSung;
}
} // namespace notemodel
