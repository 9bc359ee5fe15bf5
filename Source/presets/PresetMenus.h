#pragma once
// The pieces of the main window's preset box, key, singer and theme menus that do not
// need the window: names, summaries, proposed names and the menus' contents. The
// window (Source/editor/EditorPresets.cpp) shows them and acts on the choices.
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

#include "dsp/Scales.h"
#include "presets/UserPresets.h"
#include "presets/VoiceProfiles.h"
#include "ui/StudioModal.h"
#include "ui/Theme.h"

// A transposition in tones: "0", else the sign, the whole tones and ".5" for an odd
// number of semitones (+0.5, +1, -2.5).
juce::String formatToneSteps (int semitones);


namespace presetui
{
// Preset choice ids of the preset box: studio 1..17, user 1001.., online 2001..,
// and the three actions of the context menu.
constexpr int firstUserId = 1001, firstOnlineId = 2001;
constexpr int saveId = 900, renameId = 901, deleteId = 902;
// The most user presets and singers a menu lists, so that every id names one thing
// (the files keep any beyond).
constexpr int maxListedUserPresets = 999;
constexpr int maxListedSingers = 99;

// Singer menu option ids beyond the singers 1..99.
constexpr int measureAgainId = 100, addSingerId = 101, makeMainId = 102, renameSingerId = 103,
              removeSingerId = 104, suggestionId = 200;

// The name of studio preset `index` as the box shows it: the translated English name,
// or the fixed Vietnamese name of a folk preset.
juce::String studioPresetName (int index);

// "Tune 60 % · Reverb 30 %", "Tune off".
juce::String userPresetSummary (const juce::NamedValueSet& values);

// The first preset whose name matches ignoring case; -1 for none.
int indexOfName (const std::vector<userpresets::Preset>& presets, const juce::String& name);

// "My preset N" with the lowest N from 1 that no preset has (ignoring case).
juce::String proposedPresetName (const std::vector<userpresets::Preset>& presets);

// The key advice as the singer menu shows it.
struct Advice
{
    bool shown = false;
    int shift = 0;
    int source = 2;
};

// The singer menu for the active singer; no sections when no stored singer has that id.
StudioModal::Choices singerChoices (const voiceprofiles::Store& store, const juce::String& activeId,
                                    const Advice& advice, const StudioThemePalette& palette);

// The key menu: keys 1..12 (ticked at keyId), a column break, then the scale items as
// 100 + their id (ticked at scaleId).
juce::PopupMenu toneMenu (int keyId, int scaleId, const std::vector<std::pair<int, juce::String>>& scaleItems);

// One row of the theme menu: a small picture of the theme and its name.
class ThemeMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    ThemeMenuItem (const StudioThemePalette& palette, const juce::String& name, bool isCurrent);
    ~ThemeMenuItem() override;
    void getIdealSize (int& width, int& height) override;
    void paint (juce::Graphics&) override;

    // Paints a row of w x h (used by paint and by the gallery).
    static void paintRow (juce::Graphics& g, juce::LookAndFeel& menuLookAndFeel, int w, int h, bool highlighted,
                          const StudioThemePalette& themePalette, const juce::String& name, bool isCurrent);

    const StudioThemePalette palette;
    const juce::String name;
    const bool isCurrent;
};

// The theme menu: light themes, then dark themes, each in list order; ids are the
// position in `list` plus 1.
juce::PopupMenu themeMenu (const juce::Array<theme::ThemeId>& list, theme::ThemeId current);
}
