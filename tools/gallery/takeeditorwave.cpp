// Sheets of the take editor's Waveform tab as the singer works in it, over takes of one
// song recorded through the real processor (festival sings it when installed, else the
// tests' sung line): "takeeditor_wave_vi_<theme key>.png", in Vietnamese, light and dark:
// the take being read, a take that can't be read, two lines with a selection and the
// buttons over it, silenced stretches (Clean noise), a phrase from the second take, the
// fades of Auto tidy and the time under the mouse; zoomed in; a muted line; a take of
// only the mix; an export running; the loudness, file type (with and without the MP3
// encoder) and "Other takes" menus.
#include "SheetKit.h"
#include "TakeSheetKit.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "core/linux/LameLibrary.h"
#include "support/MakeTake.h"
#include "support/TestHome.h"
#include "takes/SessionRecorder.h"
#include "takes/editor/TakeEditor.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

#include <iostream>

namespace
{
juce::Image shoot (TakeEditor& editor, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    gallery::paintCard (g, p, image.getBounds().toFloat(), {});
    editor.paintEntireComponent (g, true);
    return image;
}

// An editor for the take, laid out at its natural size, with its analysis in place.
std::unique_ptr<TakeEditor> openEditor (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, const juce::File& take)
{
    auto editor = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, take);
    editor->showToast = [] (int, const juce::String&, const juce::String&, int) {};
    if (! zorvatest::pumpUntil ([&] { return editor->analysis != nullptr; }, 30000))
        std::cerr << "zorva_gallery: the take editor's analysis did not arrive\n";
    editor->setSize (830, 558);
    return editor;
}

std::vector<std::pair<juce::String, juce::Image>> waveShots (ModernLookAndFeel& laf, const StudioThemePalette& p,
                                                             const juce::File& take, const juce::File& other,
                                                             const juce::File& mixOnly)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // Each theme's sheet starts from the takes as they were recorded (the editor saves
    // what the sheet before did).
    for (const auto& folder : { take, mixOnly })
        folder.getChildFile ("take.json").deleteFile();
    CalvaneAudioProcessor processor;
    auto editor = openEditor (processor, laf, take);
    auto& e = *editor;

    // Before the measurement arrives, and when the take can't be read.
    const auto measured = e.analysis;
    e.analysis = nullptr;
    e.jobProgress->store (0.42f);
    shots.emplace_back ("reading the take", shoot (e, p));
    e.loadError = TRANS ("This take has no audio file");
    shots.emplace_back ("a take that can't be read", shoot (e, p));
    e.loadError.clear();
    e.analysis = measured;

    // What the tools and a second take leave: trimmed with fades, the noise between the
    // phrases silenced, a phrase of the other take in the selection.
    e.autoTidy();
    e.cleanNoise();
    const double phraseStart = e.keptIn() + 0.35 * (e.keptOut() - e.keptIn());
    if (e.edit.silences.empty())
    {
        // A voice with nothing at all between its phrases gives Clean noise nothing to
        // do: two stretches are silenced by hand (M) instead.
        std::cerr << "zorva_gallery: Clean noise found nothing in the sheet's take; silencing by hand\n";
        for (const double at : { 0.12, 0.8 })
        {
            e.selStart = e.keptIn() + at * (e.keptOut() - e.keptIn());
            e.selEnd = e.selStart + 0.9;
            e.toggleSilence();
        }
    }
    e.selStart = phraseStart;
    e.selEnd = phraseStart + 1.6;
    e.compFrom (other);
    if (! zorvatest::pumpUntil ([&] { return ! e.compBusy; }, 60000) || e.edit.comps.empty())
        std::cerr << "zorva_gallery: no phrase came from the second take\n";
    // The voice with the phrase renders after the pause; then Export is ready again.
    if (! zorvatest::pumpUntil ([&] { return ! e.proBusy(); }, 120000))
        std::cerr << "zorva_gallery: the voice with the phrase did not render\n";
    e.selStart = phraseStart + 2.2;
    e.selEnd = phraseStart + 3.4;
    e.hoverTarget = TakeEditor::Wave;
    e.hoverX = e.waveArea.getX() + (int) (0.62 * e.waveArea.getWidth());
    shots.emplace_back ("two lines: a selection with its buttons, silences, a phrase from another take, fades, the time under the mouse",
                        shoot (e, p));
    e.hoverTarget = TakeEditor::SilenceAction;
    e.hoverX = -1;
    shots.emplace_back ("the silence button under the mouse", shoot (e, p));

    e.hoverTarget = TakeEditor::None;
    e.setView (phraseStart - 1.0, 5.0);
    shots.emplace_back ("zoomed in to five seconds", shoot (e, p));
    e.setView (0.0, e.length());

    e.selStart = e.selEnd = 0.0;
    e.edit.lineMuted[1] = true;
    e.edit.lineGainDb[0] = -6.0f;
    e.lineGainSliders[0].setValue (-6.0, juce::dontSendNotification);
    e.editChanged();
    shots.emplace_back ("the music line muted, the voice at -6 dB", shoot (e, p));
    e.edit.lineMuted[1] = false;

    e.exporting = true;
    e.jobProgress->store (0.37f);
    shots.emplace_back ("an export running", shoot (e, p));
    e.exporting = false;

    // The menus, opened from their buttons on the desktop.
    e.setWantsKeyboardFocus (true);
    e.addToDesktop (0);
    e.setVisible (true);
    gallery::takeInputFocus (e);
    if (auto shot = gallery::photographMenu ([&] { e.showTargetMenu(); }))
        shots.emplace_back ("the loudness menu", shot->image);
    if (auto shot = gallery::photographMenu ([&] { e.showFormatMenu(); }))
        shots.emplace_back ("the file type menu", shot->image);
    lamelib::setSearchFoldersForTests ({ juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-lame").getFullPathName() });
    if (auto shot = gallery::photographMenu ([&] { e.showFormatMenu(); }))
        shots.emplace_back ("the file type menu without the MP3 encoder", shot->image);
    lamelib::setSearchFoldersForTests ({});
    e.selStart = phraseStart;
    e.selEnd = phraseStart + 1.6;
    if (auto shot = gallery::photographMenu ([&] { e.showCompMenu(); }))
        shots.emplace_back ("the Other takes menu over a phrase put in", shot->image);
    e.removeFromDesktop();
    editor.reset();

    auto mix = openEditor (processor, laf, mixOnly);
    mix->selStart = 1.0;
    mix->selEnd = 2.5;
    shots.emplace_back ("a take of only the mix, a selection", shoot (*mix, p));
    mix.reset();
    processor.getTakePlayer().unload();
    return shots;
}
} // namespace

namespace gallery
{
void renderTakeEditorWaveSheets (const juce::File& outputFolder)
{
    ScratchSettings settings;
    maketake::Request request;
    const auto recordings = takeSheetRecordings (settings, request);
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    auto second = request;
    second.offset = 3.2;
    const auto other = take != juce::File() ? maketake::makeTake (recordings, second, error) : juce::File();
    auto third = request;
    third.mask = 1;
    const auto mixOnly = other != juce::File() ? maketake::makeTake (recordings, third, error) : juce::File();
    if (mixOnly == juce::File())
    {
        std::cerr << "zorva_gallery: no takes for the waveform sheets: " << error << "\n";
        SessionRecorder::setRecordingsFolderOverride ({});
        return;
    }

    writeTakeEditorSheets (outputFolder, "takeeditor_wave_vi_", [&] (ModernLookAndFeel& laf, const StudioThemePalette& palette)
                           { return waveShots (laf, palette, take, other, mixOnly); });
    SessionRecorder::setRecordingsFolderOverride ({});
}
}
