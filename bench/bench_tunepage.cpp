// The Voice Tune page: one 30 Hz timer tick (copying the tune scope, recentring the view
// and evaluating a running voice measure) plus one full software paint at 860 x 642, on
// a real processor with a sung melody in its tune scope. Prints milliseconds per frame.
#include "Bench.h"
#include "BenchHome.h"
#include "app/PluginProcessor.h"
#include "app/hosts/PagesHost.h"
#include "pages/TunePage.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>
#include <cstdio>

namespace
{
bench::Result tunePageFrame (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);

    // A melody with vibrato and breaths in every slot of the scope.
    for (int i = 0; i < CalvaneAudioProcessor::tuneScopeSize; ++i)
    {
        const float note = 57.0f + (float) ((i / 85) % 8) + 0.15f * std::sin ((float) i * 0.5f);
        processor.tuneScope[(size_t) i] = (i % 85) < 75 ? std::array<float, 3> { note, std::round (note), std::round (note) }
                                                        : std::array<float, 3> {};
    }

    bench::Result result;
    {
        TunePage page (makePagesHost (processor), laf);
        page.startVoiceMeasure ({});
        for (int k = 100; k < 160; ++k)   // a measure in progress: every tick scans the bins
            processor.measureHistogram[(size_t) k] = 0.1f;
        processor.measureTotal = 6.0f;

        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);   // warm-up: glyph caches and the first layout are not frame costs
            page.paintEntireComponent (g, true);
        }
        constexpr int frames = 200;
        double tickSeconds = 0.0, paintSeconds = 0.0, worst = 0.0;
        for (int f = 0; f < frames; ++f)
        {
            processor.tuneScopeWrite.store (f % CalvaneAudioProcessor::tuneScopeSize);
            const double tick = bench::timeSeconds ([&] { page.timerCallback(); });
            const double paint = bench::timeSeconds ([&]
            {
                juce::Graphics g (image);
                page.paintEntireComponent (g, true);
            });
            tickSeconds += tick;
            paintSeconds += paint;
            worst = std::max (worst, tick + paint);
        }
        char note[200];
        std::snprintf (note, sizeof (note), "per frame: timer tick %.3f ms, paint %.3f ms, together %.3f ms (worst %.3f ms); 30 frames/s",
                       1000.0 * tickSeconds / frames, 1000.0 * paintSeconds / frames, 1000.0 * (tickSeconds + paintSeconds) / frames,
                       1000.0 * worst);
        result.audioSeconds = frames / 30.0;   // the frames' share of real time
        result.wallSeconds = tickSeconds + paintSeconds;
        result.worstBlockMs = 1000.0 * worst;
        result.note = note;
    }
    ModernLookAndFeel::uninstall (laf);
    return result;
}

bench::Registrar tunePage ("TunePage frame", { 0 }, tunePageFrame);
}
