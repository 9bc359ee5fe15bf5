// Sheets of the Voice Tune page on a real processor, with a synthetic sung melody in the
// processor's tune scope, in each state of its voice range strip: idle with a stored
// singer, listening, a result to name, and a name that is already taken.
// Files: "tune_<theme key>_<language>.png" (light and dark in English, light in Vietnamese).
#include "SheetKit.h"
#include "app/hosts/PagesHost.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "pages/TunePage.h"
#include "pages/PagesHost.h"
#include "presets/VoiceProfiles.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
// A phrase sung around A3..E4: each note starts off pitch and settles, with a little
// vibrato; breaths between notes leave gaps. Output is pulled onto the target note.
void singMelody (CalvaneAudioProcessor& processor)
{
    const int notes[] = { 57, 59, 60, 62, 64, 62, 60, 59, 57, 60, 64, 62 };
    const int size = CalvaneAudioProcessor::tuneScopeSize;
    const int perNote = size / (int) std::size (notes);
    for (int i = 0; i < size; ++i)
    {
        const int index = i / perNote, within = i % perNote;
        auto& frame = processor.tuneScope[(size_t) i];
        if (index >= (int) std::size (notes) || within >= perNote - 10)
        {
            frame = { 0.0f, 0.0f, 0.0f };
            continue;
        }
        const float target = (float) notes[index];
        const float approach = 0.45f * std::exp (-(float) within / 14.0f) * (index % 2 == 0 ? -1.0f : 1.0f);
        const float vibrato = 0.12f * std::sin ((float) i * 0.2f) * juce::jmin (1.0f, (float) within / 40.0f);
        const float sung = target + approach + vibrato + 0.06f;
        frame = { sung, target + (sung - target) * 0.25f, target };
    }
    // The newest frame is in the middle of the last note, so the readout shows it.
    processor.tuneScopeWrite.store (perNote * ((int) std::size (notes) - 1) + perNote / 2);
}

juce::Image shoot (TunePage& page, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, page.getWidth() + 40, page.getHeight() + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.sectionBg);
    g.setOrigin (20, 20);
    page.paintEntireComponent (g, true);
    return image;
}

void fillHistogram (CalvaneAudioProcessor& processor, float seconds)
{
    processor.measureHistogram.fill (0.0f);
    processor.measureTotal = 0.0f;
    for (int k = 0; k < 60; ++k)   // a voice from G3 to B4, most often around C4
    {
        const float weight = std::exp (-std::pow (((float) k - 30.0f) / 16.0f, 2.0f));
        const float s = seconds * weight / 32.0f;
        processor.measureHistogram[(size_t) (k + 92)] = s;
        processor.measureTotal += s;
    }
}
} // namespace

namespace gallery
{
void renderTuneSheets (const juce::File& outputFolder)
{
    gallery::ScratchSettings home;
    sharedsettings::setValue ("language", "en");
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();

    const std::pair<theme::ThemeId, bool> runs[] = { { theme::studioLight, false }, { theme::obsidian, false }, { theme::studioLight, true } };
    for (auto [themeId, vietnamese] : runs)
    {
        const auto& preset = theme::presetFor (themeId);
        theme::setTheme (themeId, false);
        laf.setPalette (preset.palette);
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        voiceprofiles::save ({}, voiceprofiles::defaultFile());

        CalvaneAudioProcessor processor;
        processor.storeSinger ({}, "Lan", { { 50.0f, 68.0f }, { 55.0f, 64.0f } });
        singMelody (processor);
        for (auto [id, value] : { std::pair<const char*, float> { "KEY", 9.0f }, { "SCALE", 1.0f } })   // A minor
            if (auto* parameter = processor.parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        std::vector<std::pair<juce::String, juce::Image>> shots;

        auto page = std::make_unique<TunePage> (makePagesHost (processor), laf);
        for (int i = 0; i < 80; ++i)
            page->timerCallback();   // the view settles on the melody
        shots.emplace_back ("idle, a stored singer", shoot (*page, preset.palette));

        page->startVoiceMeasure (processor.getActiveSingerId());
        fillHistogram (processor, 7.0f);
        page->timerCallback();
        shots.emplace_back ("listening", shoot (*page, preset.palette));

        fillHistogram (processor, 20.0f);
        page->timerCallback();
        shots.emplace_back ("result", shoot (*page, preset.palette));

        page->chooseSinger (1000);
        page->nameEditor.setText ("lan", false);
        page->saveVoice();
        shots.emplace_back ("name taken", shoot (*page, preset.palette));
        page.reset();

        const juce::String language = vietnamese ? "vi" : "en";
        writeCaptionedSheet (shots, preset.palette, "Voice Tune (" + language + ")",
                             outputFolder.getChildFile ("tune_" + juce::String (preset.key) + "_" + language + ".png"));
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);
    theme::setTheme (themeBefore, false);
    ModernLookAndFeel::uninstall (laf);
}
}
