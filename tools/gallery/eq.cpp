// Sheets of the EQ window, painted from the real pages over a real processor with
// synthetic readings (a sine plus noise in the spectrum taps, two feedback notches in
// speaker mode, live music-tool readings): the Voice tab, the Music tab with the music
// EQ off, the Music tab with the "headphones hear the original music" notice, a profile
// applied then edited and two tools on, the Music tools tab, and the compact graph.
// English in the light and the dark theme, and once in Vietnamese (dark).
// Files: "eq_<language>_<theme key>.png".
#include "SheetKit.h"
#include "app/hosts/PagesHost.h"
#include "app/PluginProcessor.h"
#include "pages/EqWindow.h"
#include "pages/PagesHost.h"
#include "pages/MusicTools.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>
#include <iostream>

namespace
{
using Shots = std::vector<std::pair<juce::String, juce::Image>>;

void set (CalvaneAudioProcessor& processor, const juce::String& id, float plain)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// A sine plus a little noise, written into a spectrum tap.
void fillTap (vocaldsp::SpectrumTap& tap, float hz, float level, juce::Random& random)
{
    for (int i = 0; i < vocaldsp::SpectrumTap::size; ++i)
        tap.ring[(size_t) i] = level * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / 48000.0f)
                               + 0.02f * (random.nextFloat() * 2.0f - 1.0f);
}

juce::Image shoot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0x00000000));
    c.paintEntireComponent (g, false);
    return image;
}

// The window on its background, as the dialog frame shows it.
juce::Image shootWindow (EqWindow& window, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, window.getWidth() + 40, window.getHeight() + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.windowBgTop);
    g.drawImageAt (shoot (window), 20, 20);
    return image;
}

void settlePage (EqWindow& window, vocaldsp::SpectrumTap* voice, vocaldsp::SpectrumTap* music, CalvaneAudioProcessor& processor)
{
    juce::Random random (7);
    for (int i = 0; i < 12; ++i)
    {
        if (voice != nullptr)
            fillTap (*voice, 320.0f, 0.3f, random);
        if (music != nullptr)
            fillTap (*music, 110.0f, 0.5f, random);
        if (auto* page = window.getPage())
        {
            page->getGraph().tick();
            page->timerCallback();
        }
    }
    if (auto* page = window.getPage())
        if (auto* chip = page->getToolsChip())
            chip->timerCallback();
    (void) processor;
}

void useLanguage (bool vietnamese)
{
    juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
}

Shots eqShots (ModernLookAndFeel& laf, const StudioThemePalette& palette, bool vietnamese)
{
    Shots shots;
    CalvaneAudioProcessor processor;
    useLanguage (vietnamese);   // the processor installs the language of the settings
    processor.setEngineSampleRate (48000.0);

    // Two fixed notches in force, published by a few blocks of silence in speaker mode.
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numFixed> fixed {};
    fixed[0] = { 850.0f, -9.0f, 0.12f, true, true };
    fixed[1] = { 2500.0f, -6.0f, 0.1f, true, true };
    processor.setFixedFeedbackNotches (fixed);
    set (processor, "SPEAKER_MODE", 1.0f);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    processor.voiceMeter = 0.05f;

    {
        EqWindow window (makePagesHost (processor), laf, EqWindow::voice);
        settlePage (window, &processor.getVoiceSpectrum(), nullptr, processor);
        shots.emplace_back ("Voice tab: spectrum, two feedback notches in speaker mode", shootWindow (window, palette));
    }
    {
        set (processor, "MUSIC_EQ_ON", 0.0f);
        EqWindow window (makePagesHost (processor), laf, EqWindow::music);
        settlePage (window, &processor.getVoiceSpectrum(), &processor.getMusicSpectrum(), processor);
        shots.emplace_back ("Music tab, music EQ off", shootWindow (window, palette));
    }
    {
        processor.applyMusicEqProfile ("laptop");
        set (processor, CalvaneAudioProcessor::musicEqParamId (3, "GAIN"), 4.5f);
        set (processor, "MUSIC_SPACE_ON", 1.0f);
        set (processor, "MUSIC_VOX_ON", 1.0f);
        processor.getVocalSpace().cutPublished = 2.4f;
        processor.routeMode = 1;
        EqWindow window (makePagesHost (processor), laf, EqWindow::music);
        settlePage (window, &processor.getVoiceSpectrum(), &processor.getMusicSpectrum(), processor);
        shots.emplace_back ("Music tab: headphones hear the original music, a profile applied then edited, two tools on",
                            shootWindow (window, palette));
        processor.routeMode = 0;
    }
    {
        set (processor, "MUSIC_LEVEL_ON", 1.0f);
        set (processor, "MUSIC_SPK_WIDTH", 0.0f);
        processor.getSongLeveller().loudness = -14.2f;
        processor.getSongLeveller().gainDbPublished = -3.0f;
        processor.getVocalReducer().monoChecked = true;
        processor.getVocalReducer().nearMono = false;
        processor.getVocalReducer().amountPercent = 38.0f;
        EqWindow window (makePagesHost (processor), laf, EqWindow::tools);
        shots.emplace_back ("Music tools tab, three tools on with live readings", shootWindow (window, palette));
    }
    {
        auto graphHost = makePagesHost (processor);
        EqGraph compact (*graphHost, laf, false, EqGraph::Target::voice);
        compact.setSize (360, 110);
        compact.tick();
        juce::Image image (juce::Image::ARGB, 400, 150, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        gallery::paintCard (g, palette, { 0.0f, 0.0f, 400.0f, 150.0f }, "EQ");
        g.drawImageAt (shoot (compact), 20, 32);
        shots.emplace_back ("Compact voice graph", image);
    }
    processor.releaseResources();
    return shots;
}
}

namespace gallery
{
void renderEqSheets (const juce::File& outputFolder)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();
    struct Run { bool vietnamese; theme::ThemeId theme; };
    for (const auto& run : { Run { false, theme::studioLight }, Run { false, theme::obsidian }, Run { true, theme::obsidian } })
    {
        const auto& preset = theme::presetFor (run.theme);
        theme::setTheme (run.theme, false);
        laf.setPalette (preset.palette);
        const auto file = outputFolder.getChildFile (juce::String ("eq_") + (run.vietnamese ? "vi_" : "en_") + preset.key + ".png");
        writeCaptionedSheet (eqShots (laf, preset.palette, run.vietnamese), preset.palette, "EQ window", file);
    }
    theme::setTheme (themeBefore, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ModernLookAndFeel::uninstall (laf);
}
}
