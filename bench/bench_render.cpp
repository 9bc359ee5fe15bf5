// The note model and the correction curves on the message thread: a 5-minute take whose
// notes are all edited (some split, some joined), in milliseconds per call.
#include "Bench.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/NoteModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// Its own namespace: other blocks of this file keep their helpers apart.
namespace notecurvesbench
{
// A note every 0.5 s: 0.4 s sung with a 5.5 Hz vibrato a little sharp, then a breath;
// phrases of seven notes with a rest of one note between them.
pitchanalysis::Result fiveMinutesOfNotes()
{
    constexpr double hop = pitchanalysis::frameSeconds;
    pitchanalysis::Result r;
    r.sampleRate = 48000.0;
    const int frameCount = (int) std::lround (300.0 / hop);
    r.frames.resize ((size_t) frameCount);
    for (int k = 0; k < frameCount; ++k)
    {
        const int inNote = k % 200;
        if (inNote < 160 && (k / 200) % 8 != 7)
        {
            const double midi = 57.0 + (double) ((k / 200) * 7 % 12) + 0.15 + 0.25 * std::sin (2.0 * 3.14159265358979 * 5.5 * k * hop)
                                - 0.8 * std::exp (-inNote / 12.0);
            r.frames[(size_t) k] = { (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0)), 0.9f, -18.0f };
        }
        else
        {
            r.frames[(size_t) k] = { 0.0f, 0.0f, inNote > 185 ? -40.0f : -90.0f };
        }
    }
    for (int first = 0; first + 159 < frameCount; first += 200)
        if ((first / 200) % 8 != 7)
            r.notes.push_back (pitchanalysis::describeNote (r.frames, first, first + 159, r.notes.empty() ? 0.0 : r.notes.back().end));
    return r;
}

// The best of a few runs, in milliseconds.
double bestMs (int runs, const std::function<void()>& fn)
{
    double best = 1.0e30;
    for (int i = 0; i < runs; ++i)
        best = std::min (best, bench::timeSeconds (fn) * 1000.0);
    return best;
}

bench::Result runNotesAndCurves (double)
{
    const auto analysis = fiveMinutesOfNotes();
    TakeEdit edit;
    for (size_t i = 3; i < analysis.notes.size(); i += 8)
        edit.noteSplits.push_back (analysis.notes[i].start + 0.2);
    for (size_t i = 5; i < analysis.notes.size(); i += 8)
        edit.noteMerges.push_back (analysis.notes[i].start);
    const auto notes = notemodel::notesFor (analysis, edit);
    for (const auto& n : notes)
    {
        TakeEdit::NoteEdit e;
        e.id = n.id;
        e.centerCorrection = 80.0f;
        e.driftCorrection = 30.0f;
        e.vibratoScale = 0.8f;
        e.transitionInMs = 40.0f;
        e.transitionOutMs = 60.0f;
        e.formantCents = 20.0f;
        e.gainDb = 1.0f;
        edit.setNoteEdit (e);
    }
    // The user's next step: one note in the middle moved up a semitone.
    TakeEdit moved = edit;
    auto middle = moved.noteEdits[moved.noteEdits.size() / 2];
    middle.pitchShiftCents = 100.0f;
    moved.setNoteEdit (middle);

    const notemodel::Grid grid { 0x0AB5, 0.0f };
    const auto total = (juce::int64) (300.0 * analysis.sampleRate);
    size_t sink = 0;
    const double notesMs = bestMs (5, [&] { sink += notemodel::notesFor (analysis, edit).size(); });
    const double centsMs = bestMs (5, [&] { sink += offlinetuner::correctionCents (analysis, notes, edit, grid).size(); });
    juce::Range<juce::int64> span;
    const double spanMs = bestMs (5, [&] { span = offlinetuner::changedSpan (total, analysis.sampleRate, analysis, edit, moved, grid); });

    bench::Result result;
    result.audioSeconds = 300.0;
    result.wallSeconds = (notesMs + centsMs + spanMs) / 1000.0;
    char text[256];
    std::snprintf (text, sizeof text, "%zu notes, %zu frames: notesFor %.2f ms, correctionCents %.2f ms, changedSpan %.2f ms (span %.2f s)%s",
                   notes.size(), analysis.frames.size(), notesMs, centsMs, spanMs,
                   (double) span.getLength() / analysis.sampleRate, sink == 0 ? " (nothing built)" : "");
    result.note = text;
    return result;
}
} // namespace notecurvesbench

ZORVA_BENCH ("Render/notes and curves 5 min, all edited", std::vector<double> { 48000.0 }, notecurvesbench::runNotesAndCurves);
