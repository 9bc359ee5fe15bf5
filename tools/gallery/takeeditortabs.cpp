// Sheets of the take editor's Pitch, Voice and Song colour tabs and of its regions, over
// takes of one song recorded through the real processor (festival sings it when
// installed, else the tests' sung line): "takeeditor_tabs_vi_<theme key>.png", in
// Vietnamese, light and dark. The Pitch tab reading the voice, then with its notes on the
// key rows, fixed notes, the notes left outside the key, a moved note and a selection with
// its controls, and a take without a dry voice; the Voice tab with and without a dry voice,
// its preset picker and its harmony menu; the Song colour tab with stems and a look, a take
// of only the mix, a backing that failed to render; regions over the waveform and the
// region panel with and without its note.
#include "SheetKit.h"
#include "TakeSheetKit.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "support/MakeTake.h"
#include "support/TestHome.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"
#include "takes/SessionRecorder.h"
#include "takes/editor/TakeEditor.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

#include <iostream>

namespace
{
using Shots = std::vector<std::pair<juce::String, juce::Image>>;

juce::Image shoot (juce::Component& c, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    gallery::paintCard (g, p, image.getBounds().toFloat(), {});
    c.paintEntireComponent (g, true);
    return image;
}

std::unique_ptr<TakeEditor> openEditor (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, const juce::File& take)
{
    take.getChildFile ("take.json").deleteFile();
    auto editor = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, take);
    editor->showToast = [] (int, const juce::String&, const juce::String&, int) {};
    if (! zorvatest::pumpUntil ([&] { return editor->analysis != nullptr; }, 30000))
        std::cerr << "zorva_gallery: the take editor's analysis did not arrive\n";
    return editor;
}

// The editor on a tab at its natural size.
void showTab (TakeEditor& e, int tab)
{
    e.selectTab (tab);
    e.setSize (0, 0);
    e.layoutSize();
    if (e.getWidth() <= 0 || e.getHeight() <= 0)
        e.setSize (830, 620);
    zorvatest::pumpMessages (60);
}

void pitchShots (Shots& shots, ModernLookAndFeel& laf, const StudioThemePalette& p, TakeEditor& e)
{
    showTab (e, 1);
    auto& view = *e.pitchView;
    view.setStatus (TRANS ("Reading the pitch of the dry voice..."), 0.3f, false);
    if (view.analysis == nullptr)
        shots.emplace_back ("Pitch: reading the voice", shoot (e, p));
    if (! zorvatest::pumpUntil ([&] { return view.analysis != nullptr && ! e.pitchBusy; }, 60000))
        std::cerr << "zorva_gallery: the pitch of the dry voice did not arrive\n";
    zorvatest::pumpMessages (100);
    if (view.grid.keyName.isEmpty() && ! view.notes.empty())
    {
        // The sheet's take was recorded without a key: the major key that holds most of
        // its notes stands in for it, so that the rows outside the key show.
        int best = 0, bestCount = -1;
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            int count = 0;
            for (const auto& note : view.notes)
            {
                const int pc = ((int) std::lround (note.centerMidi) - tonic + 120) % 12;
                count += (0xAB5 >> pc) & 1;
            }
            if (count > bestCount)
                best = tonic, bestCount = count;
        }
        PitchEditorView::Grid grid = view.grid;
        grid.keyGrid.noteMask = (std::uint16_t) (((0xAB5 << best) | (0xAB5 >> (12 - best))) & 0xFFF);
        grid.keyName = PitchEditorView::noteName (best + 12).dropLastCharacters (1) + " major";
        view.setAnalysis (view.analysis, grid);
    }
    shots.emplace_back ("Pitch: the notes on the key rows, the voice as sung, the beats", shoot (e, p));

    // Fixed at Medium (the notes outside the key outlined), one note moved and picked.
    view.fixOffPitch();
    if (view.outsideKey.empty() && view.notes.size() > 2)
        view.outsideKey.push_back (view.notes[view.notes.size() / 2].id);
    if (view.notes.size() > 3)
    {
        // A copy: the notes are read again below.
        const auto note = view.notes[3];
        TakeEdit::NoteTime moved;
        moved.id = note.id;
        moved.shiftMs = 120.0f;
        moved.stretch = 1.15f;
        e.edit.setNoteTime (moved);
        TakeEdit::NoteEdit lifted = view.editOf (note.id) != nullptr ? *view.editOf (note.id) : TakeEdit::NoteEdit();
        lifted.id = note.id;
        lifted.pitchShiftCents = 100.0f;
        e.edit.setNoteEdit (lifted);
        view.editReplaced();
        view.setSelection ({ note.id });
        // Zoomed to the picked note so that its blocks and curves show.
        const double middle = 0.5 * (note.start + note.end);
        e.setView (std::max (0.0, middle - 4.0), 8.0);
    }
    view.setStatus ({}, -1.0f, false);
    zorvatest::pumpMessages (60);
    shots.emplace_back ("Pitch: fixed notes, the notes sung outside the key outlined, a note moved and picked with its controls",
                        shoot (e, p));
    view.hover = { PitchEditorView::fixButton, -1 };
    shots.emplace_back ("Pitch: Fix off-pitch notes under the mouse", shoot (e, p));
    view.hover = {};
    if (auto shot = gallery::photographMenu ([&] { view.chooseLevel(); }))
        shots.emplace_back ("Pitch: the fix levels", shot->image);
    e.setView (0.0, e.length());
    view.setSelection ({});
    (void) laf;
}

void voiceShots (Shots& shots, const StudioThemePalette& p, TakeEditor& e)
{
    showTab (e, 2);
    auto& panel = *e.voicePanel;
    e.edit.cleanup = juce::JSON::parse (R"({"denoise": 40, "breathDb": -6, "plosives": true})");
    e.editChanged();
    panel.setStatus (TRANS ("Changed: the voice is rendered when you pause"), false);
    shots.emplace_back ("Voice: with a dry voice, clean-up on", shoot (e, p));
    panel.hover = TakeVoicePanel::presetButton;
    panel.openPicker();
    zorvatest::pumpMessages (200);
    if (panel.picker != nullptr && panel.picker->isShowing())
    {
        auto* top = e.getTopLevelComponent();
        shots.emplace_back ("Voice: the preset picker", top->createComponentSnapshot (top->getLocalBounds()));
        panel.picker->dismiss();
    }
    panel.hover = TakeVoicePanel::none;
    if (auto shot = gallery::photographMenu ([&] { panel.openHarmonyMenu(); }))
        shots.emplace_back ("Voice: the harmony by the notes", shot->image);
}

void songColourShots (Shots& shots, const StudioThemePalette& p, TakeEditor& e)
{
    showTab (e, 3);
    mastercolor::Settings warm;
    warm.preset = 1;
    warm.amount = 60.0f;
    musicrender::Settings music;
    music.levelLufs = -18.0f;
    music.vocalReduce = 40.0f;
    e.edit.master = warm.toVar();
    e.edit.music = music.toVar();
    e.edit.normalize = true;
    e.editChanged();
    if (! zorvatest::pumpUntil ([&] { return e.musicKeyApplied.isNotEmpty() && e.masterKeyMeasured.isNotEmpty()
                                             && e.masterKeyRunning.isEmpty(); }, 120000))
        std::cerr << "zorva_gallery: the backing render or the colour measurement did not finish\n";
    zorvatest::pumpMessages (100);
    shots.emplace_back ("Song colour: Warm measured, the backing levelled and its vocals reduced", shoot (e, p));

    // A backing render that failed.
    e.musicKeyFailed = musicrender::keyFor (e.edit.music);
    e.musicKeyApplied.clear();
    e.musicError = TRANS ("Can't write the file");
    e.updateE7Jobs();
    shots.emplace_back ("Song colour: the backing could not be rendered", shoot (e, p));
    e.musicKeyFailed.clear();
    e.musicError.clear();
}

void regionShots (Shots& shots, ModernLookAndFeel& laf, const StudioThemePalette& p, TakeEditor& e)
{
    showTab (e, 0);
    const double length = e.length();
    TakeEdit::Region quieter;
    quieter.start = 0.15 * length;
    quieter.end = 0.35 * length;
    quieter.voiceDb = -6.0f;
    quieter.musicDb = 2.0f;
    TakeEdit::Region wet;
    wet.start = 0.5 * length;
    wet.end = 0.56 * length;
    wet.reverbSend = 35.0f;
    wet.echoSend = 20.0f;
    TakeEdit::Region thin;
    thin.start = 0.7 * length;
    thin.end = 0.7 * length + 0.05;
    thin.voiceDb = 3.0f;
    e.edit.regions = { quieter, wet, thin };
    e.editChanged();
    e.selStart = 0.2 * length;
    e.selEnd = 0.3 * length;
    e.hoverTarget = TakeEditor::RegionAction;
    shots.emplace_back ("Regions: a quieter voice, two sends, a narrow one, and Adjust region under the mouse", shoot (e, p));
    e.hoverTarget = TakeEditor::None;

    if (auto panel = e.makeRegionPanel ({}))
        shots.emplace_back ("The region panel", shoot (*panel, p));
    TakeEdit::Region r = quieter;
    RegionPanel withNote (laf, r, TRANS ("Reverb and Echo need Vocal (dry).wav: takes recorded with Audio Rec [4] (all four files, the default)."));
    withNote.hover = true;
    shots.emplace_back ("The region panel without a dry voice, Clear region under the mouse", shoot (withNote, p));
}

Shots tabShots (ModernLookAndFeel& laf, const StudioThemePalette& p, const juce::File& take, const juce::File& withoutDry,
                const juce::File& mixOnly)
{
    Shots shots;
    CalvaneAudioProcessor processor;
    {
        auto editor = openEditor (processor, laf, take);
        auto& e = *editor;
        e.setWantsKeyboardFocus (true);
        e.addToDesktop (0);
        e.setVisible (true);
        gallery::takeInputFocus (e);
        pitchShots (shots, laf, p, e);
        voiceShots (shots, p, e);
        songColourShots (shots, p, e);
        regionShots (shots, laf, p, e);
        e.removeFromDesktop();
    }
    {
        auto editor = openEditor (processor, laf, withoutDry);
        showTab (*editor, 1);
        shots.emplace_back ("Pitch: a take without a dry voice", shoot (*editor, p));
        showTab (*editor, 2);
        shots.emplace_back ("Voice: a take without a dry voice", shoot (*editor, p));
    }
    {
        auto editor = openEditor (processor, laf, mixOnly);
        showTab (*editor, 3);
        mastercolor::Settings bright;
        bright.preset = 2;
        bright.amount = 45.0f;
        editor->edit.master = bright.toVar();
        editor->editChanged();
        editor->updateE7Jobs();
        shots.emplace_back ("Song colour: a take of only the mix", shoot (*editor, p));
    }
    processor.getTakePlayer().unload();
    return shots;
}
} // namespace

namespace gallery
{
void renderTakeEditorTabSheets (const juce::File& outputFolder)
{
    ScratchSettings settings;
    maketake::Request request;
    const auto recordings = takeSheetRecordings (settings, request);
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    auto noDry = request;
    noDry.mask = 1 | 2 | 8;
    const auto withoutDry = take != juce::File() ? maketake::makeTake (recordings, noDry, error) : juce::File();
    auto mixOnlyRequest = request;
    mixOnlyRequest.mask = 1;
    const auto mixOnly = withoutDry != juce::File() ? maketake::makeTake (recordings, mixOnlyRequest, error) : juce::File();
    if (mixOnly == juce::File())
    {
        std::cerr << "zorva_gallery: no takes for the tab sheets: " << error << "\n";
        SessionRecorder::setRecordingsFolderOverride ({});
        return;
    }

    writeTakeEditorSheets (outputFolder, "takeeditor_tabs_vi_", [&] (ModernLookAndFeel& laf, const StudioThemePalette& palette)
                           { return tabShots (laf, palette, take, withoutDry, mixOnly); });
    SessionRecorder::setRecordingsFolderOverride ({});
}
}
