// The main window's 30 Hz timer: what it repaints. Ten seconds of ticks (300) are run by
// hand twice, once with nothing changing and once with a stand-in engine feeding moving
// meters and a sung note (a new note every 20 ticks, with vibrato). Prints the whole-window
// repaints per second and the areas repainted per tick, and the time the ticks took (the
// speed column: simulated seconds per second of work; painting itself is not included).
// It builds the real window, so it needs a display (xvfb-run -a make bench).
#include "Bench.h"
#include "BenchHome.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Figures
{
    double fullPerSecond = 0, areasPerTick = 0, pixelsPerTick = 0;
    int mostAreas = 0;
    double wallSeconds = 0;
};

Figures runTicks (CalvaneAudioProcessorEditor& editor, bool moving)
{
    constexpr int ticks = 300;
    int tick = 0, full = 0, areas = 0, most = 0, inTick = 0;
    double pixels = 0;
    const auto whole = editor.getLocalBounds();
    editor.onRepaintRegionForTests = [&] (juce::Rectangle<int> r)
    {
        ++inTick;
        full += r == whole ? 1 : 0;
        pixels += (double) r.getWidth() * r.getHeight();
    };
    editor.timerReadingsForTests = [&] (CalvaneAudioProcessorEditor::TimerReadings& r)
    {
        r = {};
        r.cpuPercent = 12.0f;
        if (! moving)
            return;
        const double t = tick / 30.0;
        r.inputLevel = (float) (0.4 + 0.3 * std::sin (t * 7.0));
        r.inputPeak = (float) (0.5 + 0.3 * std::sin (t * 5.0));
        r.outputLevel = (float) (0.5 + 0.3 * std::sin (t * 6.0));
        r.outputPeak = (float) (0.6 + 0.3 * std::sin (t * 4.0));
        static const float notes[] = { 220.0f, 246.94f, 261.63f, 293.66f, 329.63f, 293.66f };
        const float base = notes[(tick / 20) % 6];
        r.pitchHz = base * std::pow (2.0f, (float) (0.3 * std::sin (t * 34.0)) / 12.0f);   // 5.4 Hz vibrato, ±30 cents
    };

    Figures f;
    f.wallSeconds = bench::timeSeconds ([&]
    {
        for (tick = 0; tick < ticks; ++tick)
        {
            inTick = 0;
            editor.timerCallback();
            areas += inTick;
            most = juce::jmax (most, inTick);
        }
    });
    f.fullPerSecond = full / (ticks / 30.0);
    f.areasPerTick = (double) areas / ticks;
    f.pixelsPerTick = pixels / ticks;
    f.mostAreas = most;
    editor.onRepaintRegionForTests = nullptr;
    editor.timerReadingsForTests = nullptr;
    return f;
}

bench::Result runEditorTimer (double)
{
    bench::Result result;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        result.note = "skipped: the main window needs a display (xvfb-run -a make bench)";
        return result;
    }
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->stopTimer();
    editor->setMusicThroughChainForTests (false);
    editor->playbackDevicesForTests = [] { return juce::StringArray(); };

    runTicks (*editor, false);   // settles the first tick's full repaint and the start-up checks
    const auto idle = runTicks (*editor, false);
    const auto moving = runTicks (*editor, true);

    const double windowPixels = (double) editor->getWidth() * editor->getHeight();
    char line[400];
    std::snprintf (line, sizeof (line),
                   "idle: %.1f whole-window repaints/s, %.2f areas/tick | meters + sung note: %.1f whole-window repaints/s, "
                   "%.2f areas/tick (most %d), %.1f%% of the window's pixels/tick",
                   idle.fullPerSecond, idle.areasPerTick, moving.fullPerSecond, moving.areasPerTick, moving.mostAreas,
                   100.0 * moving.pixelsPerTick / windowPixels);
    result.note = line;
    result.audioSeconds = 20.0;
    result.wallSeconds = idle.wallSeconds + moving.wallSeconds;
    editor.reset();
    return result;
}

const bench::Registrar registrar ("EditorTimerRepaints", { 30 }, runEditorTimer);
}
