#pragma once
// What the take editor's tab panels, its region overlay and its music jobs decide and share:
// the signed decibel text with the real minus sign, the backing's measured line, the
// region tags and clock, word-wrapped text, and the rounded chip every panel draws. The
// panels, the editor and the tests call the same functions, so what the tests judge is
// what the user sees. Pure apart from musicMeasuredText (it reads the take's
// "analysis/music.json"). Message thread (the texts are translated).
#include <juce_gui_basics/juce_gui_basics.h>
#include "takes/TakeEdit.h"

#include <vector>

struct StudioThemePalette;

namespace takepanels
{
// U+2212 MINUS SIGN, which every negative dB and LUFS figure of these panels shows.
extern const juce::String minus;

// "+2.5 dB", "−3.0 dB", "0.0 dB": the sign of x, |x| with one decimal.
juce::String signedDb (float db);
// A number with one decimal and the minus sign: −18.3.
juce::String signedNumber (double value, int decimals);

// "Playing the re-rendered backing" with what its render measured in brackets: the song's
// loudness and the level gain when the settings level it, and that nothing was reduced
// when a mono song had its vocals reduced. Empty unless the take's cache holds the
// render of exactly these settings.
juce::String musicMeasuredText (const juce::File& takeFolder, const juce::var& music);

// The text laid out word-wrapped at the width (at least 10 px) in the font and colour.
juce::TextLayout wrapped (const juce::String& text, const juce::Font& font, juce::Colour colour, float width);

// "01:23.2": minutes and seconds of two digits, tenths.
juce::String clock (double seconds);

// The phrases of a region's tag, in order: "Voice −3.0 dB", "Music +2.0 dB", "Reverb 35 %",
// "Echo 20 %", each only when it applies.
std::vector<juce::String> regionPhrases (const TakeEdit::Region& region);
// The lines the tag of a band `width` px wide shows: all phrases on one line joined with
// " · " when they fit with 10 px to spare, else one line per phrase when the widest fits,
// else none. Measured in bold 10.5.
std::vector<juce::String> regionTagLines (const std::vector<juce::String>& phrases, float width);

// The look of a panel's chip or button: selected, hovered, enabled.
struct ChipState
{
    bool selected = false, hovered = false, enabled = true;
};
// A rounded chip (corner 7): the fill and 1 px outline of its state, a 14 px icon 14 px from
// the left (none for -1) and the bold 12.5 text centred in the rest.
void paintChip (juce::Graphics& g, const StudioThemePalette& palette, juce::Rectangle<int> area, int icon,
                const juce::String& text, ChipState state);
// A drop-down face (corner 7): the fill and outline, hovered or not.
void paintDropFace (juce::Graphics& g, const StudioThemePalette& palette, juce::Rectangle<float> area, bool hovered);
// A row's 16 px icon at the left, centred in its height.
void rowIcon (juce::Graphics& g, int icon, juce::Rectangle<int> row, juce::Colour colour);
} // namespace takepanels
