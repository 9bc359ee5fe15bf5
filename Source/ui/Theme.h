#pragma once
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <vector>

// The colours of one theme: a light/dark flag and 78 named tokens. Windows paint
// with the tokens by name; the names are also the keys in "presets.json".
struct StudioThemePalette
{
    bool dark = true;

    juce::Colour windowBgTop, windowBgBottom;
    juce::Colour sidebarBg, sidebarActiveBg1, sidebarActiveBg2, sidebarText, sidebarTextActive;
    juce::Colour sectionBg, sectionBorder;
    juce::Colour cardBgTop, cardBgBottom, cardBorder, cardHighlight;
    juce::Colour textPrimary, textSecondary, textMuted;
    juce::Colour accentBlue, accentCyan, accentGreen, accentRed, accentAmber;
    juce::Colour knobTrack, knobBodyTop, knobBodyBottom, knobBorder;
    juce::Colour meterOff;
    juce::Colour comboBg, comboBorder, controlHover;
    juce::Colour popupBg, popupBorder;
    juce::Colour onAccent, ink;
    juce::Colour info, okText, warnText, errorText;
    juce::Colour tooltipBg, toastBg, inputBg;
    juce::Colour raisedTop, raisedBottom, insetBg, insetBorder, wellBg;
    juce::Colour accentText;
    juce::Colour keyWhite, keyWhiteOn, keyBlack;
    juce::Colour caution, cautionDeep, alert, alertDeep, danger, dangerDeep;
    juce::Colour catMusic, catVoice, catSpace, catSpaceAlt, catEcho, catTune, catHarmony, catFx, catKaraoke, catViolet;

    // Named hues (voice colours, sound-pad tiles): the tokens "hue.teal" and so on.
    struct Hues
    {
        juce::Colour teal, sky, blue, emerald, mint, mintLight, violet, pink, rose, red, orange, amber, gold;
        bool operator== (const Hues&) const = default;
    } hue;

    bool operator== (const StudioThemePalette&) const = default;
};

// The ten colour themes: read once from the embedded "presets.json", the current
// one kept for the process and saved under the settings key "theme".
// Message thread only.
namespace theme
{
// The numbers are fixed; they differ from the order of the presets in the file.
enum ThemeId : int
{
    studioLight = 0,
    obsidian = 1,
    sakura = 2,
    roseNoir = 3,
    lavender = 4,
    peach = 5,
    mint = 6,
    neon = 7,
    gold = 8,
    highContrast = 9
};

struct Preset
{
    ThemeId id = obsidian;
    juce::String key, name;
    ThemeId pair = studioLight;   // the light or dark twin
    StudioThemePalette palette;
};

// "studio_light", "obsidian", … (case-sensitive, whole string); nothing for any other text.
std::optional<ThemeId> idForKey (const juce::String& key);

// The two built-in base palettes.
StudioThemePalette factoryPalette (bool dark);

// Loads the saved choice once per process; later calls do nothing. Notifies nobody.
void initialise();
ThemeId current();
// Makes the theme current (telling the listeners when it changed) and, when save is
// true, stores its key under "theme" even when it was already current.
void setTheme (ThemeId id, bool save);
// True once a theme key was read from or written to the settings file.
bool hasSavedChoice();

// Every preset's id in list order (the file's order, then any built-in added for a missing one).
juce::Array<ThemeId> all();
// The preset of the id; Dark Studio's when that id has none, else the first preset.
const Preset& presetFor (ThemeId id);
// The process-wide preset list, built from the embedded resource on first use.
const std::vector<Preset>& presets();

struct Listener
{
    virtual ~Listener() = default;
    virtual void themeChanged() = 0;
};
void addListener (Listener* listener);      // a second add of the same listener does nothing
void removeListener (Listener* listener);

// The building blocks of the preset list, usable on any text.
std::vector<Preset> parsePresets (const juce::String& json);
const Preset& presetIn (const std::vector<Preset>& list, ThemeId id);
// "#RRGGBB" (opaque) or "#AARRGGBB" (the "#" may be left out); nothing for any other text.
std::optional<juce::Colour> parseColour (const juce::String& text);
// The WCAG 2 contrast ratio of white text on the colour.
double contrastWithWhite (juce::Colour background);

// Forgets the loaded choice and returns to Dark Studio, so the next use reads the settings again (tests).
void resetForTests();
}
