// The take editor: one paint of the whole window over a 10-minute two-line take with 128
// silenced stretches, 64 level regions and 20 phrases from other takes, a selection and
// the mouse over the waveform, at 830 and 1600 px wide (the note gives milliseconds per
// paint; the speed column is paints per 16 ms frame); and the export of an edited
// 5-minute take through the audio exporter into each file type, as the editor's export
// job runs it (speed as a multiple of real time). The paint needs a display for the
// window's fonts (xvfb-run -a make bench).
#include "Bench.h"
#include "BenchHome.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "core/linux/LameLibrary.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeStems.h"
#include "takes/editor/TakeEditor.h"
#include "ui/ModernLookAndFeel.h"
#include "takes/AudioExporter.h"
#include "BenchExport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double twoPi = 6.283185307179586;

// A take folder with a voice (phrases of a tone with rests), a backing and their mix.
juce::File writeTake (const juce::File& folder, double seconds, double rate)
{
    // Creates the folder first, because the output streams opened below need an existing
    // directory.
    folder.createDirectory();
    // The frame count is 64-bit: 600 s at 48 kHz gives 28,800,000 frames, written as 439 full
    // blocks and a last one of 29,696.
    const auto total = (juce::int64) (seconds * rate);
    juce::WavAudioFormat wav;
    for (const char* name : { "Vocal (processed).wav", "Backing.wav", "Mix.wav" })
    {
        const bool voice = juce::String (name).startsWith ("Vocal");
        // release() hands the stream to the writer, which then owns it. The writer is destroyed at
        // the end of each pass, which completes the WAV header and closes the file before the next
        // name begins.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (folder.getChildFile (name).createOutputStream().release(), rate, 2, 16, {}, 0));
        juce::AudioBuffer<float> block (2, 65536);
        for (juce::int64 p = 0; p < total; p += 65536)
        {
            const int n = (int) std::min<juce::int64> (65536, total - p);
            for (int i = 0; i < n; ++i)
            {
                // Time comes from the absolute frame number, so the tones run on without a jump
                // from block to block.
                const double t = (double) (p + i) / rate;
                // Three seconds of tone, then one of silence: t = 6.5 leaves 2.5 and sounds, t =
                // 7.5 leaves 3.5 and rests.
                const bool sung = std::fmod (t, 4.0) < 3.0;
                const double v = voice ? (sung ? 0.3 * std::sin (twoPi * 220.0 * t) : 0.0)
                                       : 0.2 * std::sin (twoPi * 110.0 * t) * (0.6 + 0.4 * std::sin (twoPi * 2.0 * t));
                block.setSample (0, i, (float) v);
                block.setSample (1, i, (float) v);
            }
            writer->writeFromAudioSampleBuffer (block, 0, n);
        }
    }
    return folder;
}

// Tests only that the variable is set; no connection to the display is tried.
bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

bench::Result paintCase (double width)
{
    bench::Result result;
    if (! hasDisplay())
    {
        result.note = "skipped: the editor's fonts need a display (xvfb-run -a make bench)";
        return result;
    }
    // Declared before the other JUCE objects so that it is destroyed after them.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    {
        const auto take = writeTake (home.folder.getChildFile ("Take"), 600.0, 48000.0);
        CalvaneAudioProcessor processor;
        // The editor is declared after the processor its host refers to, so it is destroyed first.
        TakeEditor editor (makeTakesHost (processor), laf, take);
        // Stopped before the loop below dispatches messages, so the editor's timer does not fire
        // during the wait.
        editor.stopTimer();
        // Dispatches messages for up to 6000 × 10 ms, about a minute, until the analysis and the
        // first and last thumbnails are ready. After that the benchmark goes on even if they are
        // not.
        for (int i = 0; i < 6000 && (editor.analysis == nullptr || ! editor.thumbnails.getFirst()->isFullyLoaded()
                                       || ! editor.thumbnails.getLast()->isFullyLoaded());
             ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        auto& e = editor.edit;
        // The stretches start 4.6 s apart and last 0.9 s, so they never overlap; with 128 of them
        // the last ends at 588.1 s, inside the 600 s take.
        for (int i = 0; i < TakeEdit::maxSilences; ++i)
            e.silences.push_back ({ i * 4.6 + 3.0, i * 4.6 + 3.9 });
        for (int i = 0; i < TakeEdit::maxRegions; ++i)
            e.regions.push_back ({ i * 9.0 + 1.0, i * 9.0 + 5.0, -3.0f, 2.0f, 0.2f, 0.0f });
        for (int i = 0; i < 20; ++i)
        {
            TakeEdit::Comp comp;
            comp.start = i * 29.0 + 10.0;
            comp.end = comp.start + 6.0;
            comp.source = "Take 2024-05-0" + juce::String (i % 9 + 1);
            comp.punch = i % 5 == 0;
            e.comps.push_back (comp);
        }
        e.fadeIn = 2.0;
        e.fadeOut = 4.0;
        // The edit was filled directly, behind the editor's back, so the editor is told once after
        // the last change.
        editor.editChanged();
        editor.selStart = 200.0;
        editor.selEnd = 206.0;
        // The size is set before waveArea and the image dimensions are read, since both belong to
        // the laid-out window.
        editor.setSize ((int) width, 558);
        editor.hoverTarget = TakeEditor::Wave;
        editor.hoverX = editor.waveArea.getCentreX();

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        constexpr int paints = 60;
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);   // the first paint builds the glyph caches
        }
        result.wallSeconds = bench::timeSeconds ([&]
        {
            for (int i = 0; i < paints; ++i)
            {
                juce::Graphics g (image);
                // Moves the mouse position 13 px per paint, so successive paints differ; the
                // remainder keeps it inside the waveform. At 700 px wide, paint 54 would land at
                // 702 % 700 = 2.
                editor.hoverX = editor.waveArea.getX() + (i * 13) % editor.waveArea.getWidth();
                editor.paintEntireComponent (g, true);
            }
        });
        // Counts each paint as one 16 ms frame: 60 paints stand for 0.96 s, so a run of 0.24 s
        // gives 4 paints per frame and 4.00 ms in the note.
        result.audioSeconds = paints * 0.016;
        char line[200];
        std::snprintf (line, sizeof (line), "%.2f ms per paint at %d x 558 (a frame is 16 ms)",
                       1000.0 * result.wallSeconds / paints, (int) width);
        result.note = line;
    }
    // Comes after the inner block, so the editor and processor are gone before the look and feel
    // is removed.
    ModernLookAndFeel::uninstall (laf);
    return result;
}

bench::Result exportCase (int format)
{
    bench::Result result;
    // Checked before the five-minute take is written, so a skipped case costs almost nothing.
    if (AudioExporter::isMp3 (format) && lamelib::get() == nullptr)
    {
        result.note = "skipped: libmp3lame0 is not installed";
        return result;
    }
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    const auto take = writeTake (home.folder.getChildFile ("Take"), 300.0, 48000.0);
    TakeEdit edit;
    edit.fadeIn = 1.0;
    edit.fadeOut = 3.0;
    edit.lineGainDb[0] = 2.0f;
    const auto stems = TakeStems::find (take, edit);
    TakeAnalysis analysis;
    juce::String error;
    // The analysis runs outside the timed call, so the figure covers the export alone.
    if (! analysis.analyse (stems, error))
    {
        result.note = "the take could not be measured: " + error.toStdString();
        return result;
    }
    const auto target = home.folder.getChildFile ("Take." + AudioExporter::extensionFor (format));
    bool ok = false;
    result.wallSeconds = bench::timeSeconds ([&] { ok = bench::exportAudio (stems, edit, analysis, format, target, error); });
    // The 300 s must match the length given to writeTake. A failed export counts as no audio, so
    // it cannot pass for a fast one.
    result.audioSeconds = ok ? 300.0 : 0.0;
    char line[200];
    std::snprintf (line, sizeof (line), "%s: %.1f MB", AudioExporter::labelFor (format).toRawUTF8(),
                   (double) target.getSize() / 1048576.0);
    result.note = ok ? std::string (line) : "failed: " + error.toStdString();
    return result;
}

const bench::Registrar paint830 ("TakeEditorPaint/830px", { 60 }, [] (double) { return paintCase (830.0); });
const bench::Registrar paint1600 ("TakeEditorPaint/1600px", { 60 }, [] (double) { return paintCase (1600.0); });
// The lambda ignores the rate it is given: exportCase always writes its take at 48 kHz, so a
// change to this list alone would not change the audio.
const bench::Registrar exportMp3High ("TakeExport/MP3-320", { 48000 }, [] (double) { return exportCase (AudioExporter::mp3High); });
const bench::Registrar exportMp3Small ("TakeExport/MP3-192", { 48000 }, [] (double) { return exportCase (AudioExporter::mp3Small); });
const bench::Registrar exportM4a ("TakeExport/M4A", { 48000 }, [] (double) { return exportCase (AudioExporter::m4a); });
const bench::Registrar exportWav24 ("TakeExport/WAV-24", { 48000 }, [] (double) { return exportCase (AudioExporter::wav24); });
const bench::Registrar exportWav16 ("TakeExport/WAV-16", { 48000 }, [] (double) { return exportCase (AudioExporter::wav16); });
} // namespace
