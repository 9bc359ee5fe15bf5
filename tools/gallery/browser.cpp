// Sheets of the recordings browser on a real processor over a scratch recordings folder:
// empty; a four-stem take selected and playing (the on-air strip with its pills), with the
// pointer over the waveform (the time bubble) and over a row's delete button.
// Files: "browser_<theme key>.png" (light and dark, in Vietnamese).
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "takes/RecordingsBrowser.h"
#include "ui/ModernLookAndFeel.h"

#include <cmath>
#include <thread>

namespace
{
// Runs the message loop for that many milliseconds, so it must be called on the message thread.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A stem of a sung phrase: notes that swell and fade, a little louder towards the end.
void writeStem (const juce::File& file, double seconds, double hz, float level)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream and deletes it with itself, which also completes
    // the WAV header. The format is 8 kHz, mono, 16 bit. If no writer can be made, the stem is
    // left out without a message.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 8000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    const int frames = (int) (seconds * 8000.0);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / 8000.0;
        // A note starts every 1.6 s. Its swell is half a sine over 1.4 s, at its peak after 0.7 s,
        // and the clamp holds it at zero for the remaining 0.2 s, which leaves gaps in the
        // waveform.
        const double note = std::fmod (t, 1.6);
        const double swell = std::sin (juce::MathConstants<double>::pi * juce::jmin (1.0, note / 1.4));
        // The gain climbs from 0.35 to 1 over the take, so no sample goes beyond level.
        buffer.setSample (0, i, (float) (level * (0.35 + 0.65 * t / seconds) * swell * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t)));
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// Stems differ in pitch and loudness by their place in the list: 180, 220, 260, 300 Hz at levels
// 0.8, 0.64, 0.512, 0.41. Takes are born in the order of the calls, the last one being the newest.
juce::File makeTake (const juce::File& recordings, const juce::String& name, const juce::StringArray& stems, double seconds)
{
    const auto folder = recordings.getChildFile (name);
    float level = 0.8f;
    for (const auto& stem : stems)
    {
        writeStem (folder.getChildFile (stem), seconds, 180.0 + 40.0 * stems.indexOf (stem), level);
        level *= 0.8f;
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (15));   // distinct birth times
    return folder;
}

// Adds a margin of 20 px on each side, hence the 40, filled with the section background. The
// message loop does not run here, so pending updates must be pumped first.
juce::Image shoot (RecordingsBrowser& browser, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, browser.getWidth() + 40, browser.getHeight() + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.sectionBg);
    g.setOrigin (20, 20);
    browser.paintEntireComponent (g, true);
    return image;
}
} // namespace

namespace gallery
{
void renderBrowserSheets (const juce::File& outputFolder)
{
    ScratchSettings settings ("vi");
    const auto recordings = settings.root.getChildFile ("Recordings");
    // Set before a processor or browser exists, so that both work in the scratch folder; cleared
    // again at the end.
    SessionRecorder::setRecordingsFolderOverride (recordings);

    renderThemedSheets (outputFolder, "browser_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        // Each theme starts from an empty folder, which the first shot depends on.
        recordings.deleteRecursively();
        recordings.createDirectory();
        CalvaneAudioProcessor processor;
        std::vector<std::pair<juce::String, juce::Image>> shots;
        {
            // The block ends this browser before the takes are written; the one further down is
            // built when they are all on disk.
            RecordingsBrowser browser (makeTakesHost (processor), laf, {});
            shots.emplace_back ("empty", shoot (browser, preset.palette));
        }

        makeTake (recordings, "Take 2026-12-09 20-14-02", { "Mix.wav" }, 95.0);
        makeTake (recordings, "Karaoke - Noi nay co anh", { "Mix.wav", "Vocal (processed).wav" }, 212.0);
        makeTake (recordings, "Take 2026-12-15 21-40-55", { "Mix.wav", "Vocal (processed).wav", "Backing.wav" }, 64.0);
        const auto selected = makeTake (recordings, "Take 2026-12-16 19-07-33",
                                        { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" }, 48.0);
        selected.getChildFile ("recording.json").replaceWithText ("{}");

        RecordingsBrowser browser (makeTakesHost (processor), laf, selected);
        // Waveforms load in the background and report through the message loop. The wait ends
        // after about 2 s at most, 200 rounds of 10 ms, and then goes on with what has been
        // loaded.
        for (int i = 0; i < 200 && ! browser.thumbnail.isFullyLoaded(); ++i)
            pump (10);
        processor.getTakePlayer().setPosition (19.0);
        processor.getTakePlayer().play();
        // The pointer is simulated by writing the hover fields directly. hoverX lands two thirds
        // along the waveform: 400 px in for a width of 600.
        browser.hoverZone = RecordingsBrowser::waveformZone;
        browser.hoverX = browser.waveform.getX() + browser.waveform.getWidth() * 2 / 3;
        browser.hoverRow = 2;
        browser.hoverRowButton = 1;
        shots.emplace_back ("four stems, playing, pointer on the waveform and on a row's delete button", shoot (browser, preset.palette));

        browser.hoverX = browser.waveform.getRight() - 20;   // the bubble flips to the pointer's left
        browser.hoverZone = RecordingsBrowser::playZone;
        browser.hoverRow = -1;
        processor.getTakePlayer().pause();
        browser.setSize (browser.minimumContentSize().x, browser.minimumContentSize().y);
        shots.emplace_back ("minimum size, paused", shoot (browser, preset.palette));
        // Lets go of the take before the next theme deletes the recordings folder.
        processor.getTakePlayer().unload();

        writeCaptionedSheet (shots, preset.palette, "Recordings", outputFolder.getChildFile ("browser_" + preset.key + "_sheet.png"));
        // Index 1 is the playing shot with four stems, so a shot inserted before it would change
        // which image is returned.
        return shots[1].second;
    });
    SessionRecorder::setRecordingsFolderOverride ({});
}
}
