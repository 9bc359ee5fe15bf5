// The take editor's Pitch tab: one paint of the pitch view at 1600 x 700 over a take of
// 600 sung notes, the whole take in view, after "Fix off-pitch notes" (so the tuned curve
// shows too), one note picked with its controls and the beats of the backing on (the
// note gives milliseconds per paint; the speed column is paints per 16 ms frame). The
// paint needs a display for its fonts (xvfb-run -a make bench).
#include "Bench.h"
#include "takes/editor/PitchEditorView.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/PitchAnalysis.h"
#include "ui/ModernLookAndFeel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// 600 notes of 0.3 s a semitone or two apart, with a little vibrato and 40 ms between them.
std::shared_ptr<pitchanalysis::Result> sixHundredNotes()
{
    auto result = std::make_shared<pitchanalysis::Result>();
    result->sampleRate = 48000.0;
    const auto rest = [&] (int frames)
    {
        for (int i = 0; i < frames; ++i)
            result->frames.push_back ({ 0.0f, 0.0f, -90.0f });
    };
    rest (40);
    const int steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    for (int n = 0; n < 600; ++n)
    {
        const float midi = 60.0f + (float) steps[n % 8] + 0.2f * (float) ((n * 7) % 5 - 2) / 2.0f;
        for (int i = 0; i < 120; ++i)
        {
            const float wobble = 0.15f * std::sin ((float) i * 0.16f);
            result->frames.push_back ({ 440.0f * std::pow (2.0f, (midi + wobble - 69.0f) / 12.0f), 0.95f, -20.0f });
        }
        rest (16);
    }
    rest (40);
    result->notes = pitchanalysis::notesFromFrames (result->frames);
    return result;
}

bench::Result paintCase()
{
    bench::Result result;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        result.note = "skipped: the view's fonts need a display (xvfb-run -a make bench)";
        return result;
    }
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    {
        const auto analysis = sixHundredNotes();
        const double length = (double) analysis->frames.size() * pitchanalysis::frameSeconds;
        timestretch::Beats beats;
        for (double t = 0.0; t < length; t += 0.5)
            beats.times.push_back (t);
        beats.period = 0.5;
        TakeEdit edit;
        PitchEditorView::Host host;
        host.takeLength = [length] { return length; };
        host.viewStart = [] { return 0.0; };
        host.viewLength = [length] { return length; };
        host.playhead = [length] { return length / 3.0; };
        host.beats = [&beats] { return &beats; };
        PitchEditorView view (laf, edit, std::move (host));
        view.showToast = [] (const juce::String&, const juce::String&) {};
        view.setSize (1600, 700);
        PitchEditorView::Grid grid;
        grid.keyGrid.noteMask = 0xAB5;
        grid.keyName = "C major";
        view.setAnalysis (analysis, grid);
        view.fixOffPitch();
        if (! view.notes.empty())
            view.setSelection ({ view.notes[view.notes.size() / 2].id });

        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);   // the first paint builds the glyph caches
        }
        constexpr int paints = 40;
        result.wallSeconds = bench::timeSeconds ([&]
        {
            for (int i = 0; i < paints; ++i)
            {
                juce::Graphics g (image);
                view.paintEntireComponent (g, true);
            }
        });
        result.audioSeconds = paints * 0.016;
        char line[200];
        std::snprintf (line, sizeof (line), "%.2f ms per paint of %d notes at 1600 x 700 (a frame is 16 ms)",
                       1000.0 * result.wallSeconds / paints, (int) view.notes.size());
        result.note = line;
    }
    ModernLookAndFeel::uninstall (laf);
    return result;
}

const bench::Registrar pitchPaint ("PitchViewPaint/600notes-1600px", { 60 }, [] (double) { return paintCase(); });
} // namespace
