// The EQ window's pages on the message thread: one timer tick plus one full software
// paint of the music band page (860 x 562, with its graph's spectrum analysis of both
// taps) and of the Music tools page, in milliseconds on one core.
#include "Bench.h"
#include "BenchHome.h"
#include "app/PluginProcessor.h"
#include "app/hosts/PagesHost.h"
#include "pages/EqPage.h"
#include "pages/MusicTools.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>
#include <cstdio>

namespace
{
constexpr int rounds = 60;

template <typename Step>
double averageMs (Step&& step)
{
    step();   // the first paint lays out text and warms the glyph caches
    const double seconds = bench::timeSeconds ([&] { for (int i = 0; i < rounds; ++i) step(); });
    return seconds * 1000.0 / rounds;
}

bench::Result runPages (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    juce::Random random (3);
    for (auto* tap : { &processor.getVoiceSpectrum(), &processor.getMusicSpectrum() })
        for (int i = 0; i < vocaldsp::SpectrumTap::size; ++i)
            tap->ring[(size_t) i] = 0.4f * std::sin (0.05f * (float) i) + 0.05f * (random.nextFloat() - 0.5f);
    processor.voiceMeter = 0.05f;
    for (const char* id : { "MUSIC_EQ_ON", "MUSIC_SPACE_ON", "MUSIC_LEVEL_ON" })
        if (auto* p = processor.parameters.getParameter (id))
            p->setValueNotifyingHost (1.0f);
    processor.getVocalSpace().cutPublished = 2.0f;

    juce::Image image (juce::Image::ARGB, 860, 562, true, juce::SoftwareImageType());

    auto host = makePagesHost (processor);
    EqPage music (*host, laf, EqGraph::Target::music);
    music.setSize (860, 562);
    const double musicMs = averageMs ([&]
    {
        music.getGraph().tick();
        music.timerCallback();
        juce::Graphics g (image);
        music.paintEntireComponent (g, false);
    });

    MusicToolsPage tools (*host, laf);
    tools.setSize (860, 562);
    const double toolsMs = averageMs ([&]
    {
        tools.tick();
        juce::Graphics g (image);
        tools.paintEntireComponent (g, false);
    });

    bench::Result result;
    // As real time: one tick and paint per 50 ms period of the page's timer.
    result.audioSeconds = 2.0 * rounds * 0.05;
    result.wallSeconds = (musicMs + toolsMs) * rounds / 1000.0;
    char note[160];
    std::snprintf (note, sizeof (note), "music EqPage tick+paint %.2f ms, Music tools page tick+paint %.2f ms", musicMs, toolsMs);
    result.note = note;
    return result;
}

const bench::Registrar eqPages ("EqPagesPaint", { 48000 }, runPages);
}
