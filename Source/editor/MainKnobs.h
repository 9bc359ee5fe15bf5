#pragma once
// The main window's knob section as one table: each knob's parameter, name, card, colour,
// what makes it usable and whether an EQ chip stands beside its name. The window makes a
// slider and its attachment per row, and its layout, clicks, pointer, typed values,
// restyle, availability, assistant highlights, timer and painting all walk the table;
// nothing else counts the knobs. A row's place is the knob's slot (the regions "knobSlot<i>" and
// "knobLabel<i>" of the test report, editor->knob (i) in tests), so a new knob goes at the
// end and finds its place in its card: the cards are laid out from the table.
#include "dsp/ParameterTable.h"
#include "ui/Theme.h"

#include <array>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace mainknobs
{
// What a knob needs to be usable: the music not muted, the microphone not paused, the
// switch of its effect on, or nothing.
enum class Gate { music, mic, effectSwitch, always };
// The EQ window's tab the chip beside the knob's name opens; none for most knobs.
enum class EqChip { none, music, voice };

struct Knob
{
    const char* id;      // the parameter the knob is attached to
    const char* label;   // its English name, translated where it is painted
    int card;            // index into cards[]
    juce::Colour StudioThemePalette::* colour;
    Gate gate;
    const char* onSwitch;   // the effect's switch, for Gate::effectSwitch
    EqChip eq;
    const char* unit = "%";   // written right after the value under the knob ("%", " dB", "" for none)
    double step = 1.0;        // the value label's and the typed field's rounding, and one wheel notch
};

inline constexpr Knob knobs[] = {
    { paramid::musicVolume,    NEEDS_TRANS ("Music"),         0, &StudioThemePalette::catMusic,   Gate::music,        nullptr,            EqChip::music },
    { paramid::micVolume,      NEEDS_TRANS ("Mic"),           0, &StudioThemePalette::catVoice,   Gate::mic,          nullptr,            EqChip::voice },
    { paramid::compAmount,     NEEDS_TRANS ("Compressor"),    1, &StudioThemePalette::catVoice,   Gate::mic,          nullptr,            EqChip::none },
    { paramid::deessAmount,    NEEDS_TRANS ("De-esser"),      1, &StudioThemePalette::catVoice,   Gate::mic,          nullptr,            EqChip::none },
    { paramid::reverbShortMix, NEEDS_TRANS ("Short Reverb"),  1, &StudioThemePalette::catSpace,   Gate::effectSwitch, paramid::reverbOn,  EqChip::none },
    { paramid::reverbMix,      NEEDS_TRANS ("Long Reverb"),   1, &StudioThemePalette::catSpace,   Gate::effectSwitch, paramid::reverbOn,  EqChip::none },
    { paramid::echoMix,        NEEDS_TRANS ("Echo"),          2, &StudioThemePalette::catEcho,    Gate::effectSwitch, paramid::echoOn,    EqChip::none },
    { paramid::autotuneAmount, NEEDS_TRANS ("Tune Amount"),   2, &StudioThemePalette::catTune,    Gate::effectSwitch, paramid::tuneOn,    EqChip::none },
    { paramid::harmonyMix,     NEEDS_TRANS ("Harmony Level"), 2, &StudioThemePalette::catHarmony, Gate::effectSwitch, paramid::harmonyOn, EqChip::none },
};
inline constexpr int count = (int) std::size (knobs);

// The cards the knobs sit on, left to right, separated by 8 px. A card's width is its
// share of the section: perKnob thousandths of the width for each of its knobs, scaled
// when the shares do not add up to the whole; the last card takes what is left. A card
// with a meter keeps 17 px at its right end for the slim level meter (input after the
// first, output after the second).
struct Card
{
    int perKnob;
    bool meter;
};
inline constexpr Card cards[] = { { 115, true }, { 110, true }, { 110, false } };
inline constexpr int cardCount = (int) std::size (cards);

// Whether the knob can be turned: its gate with the music and the microphone as they are
// and its effect's switch (only read for Gate::effectSwitch).
constexpr bool usable (const Knob& knob, bool musicOn, bool micOn, bool switchOn)
{
    switch (knob.gate)
    {
        case Gate::music: return musicOn;
        case Gate::mic: return micOn;
        case Gate::effectSwitch: return switchOn;
        case Gate::always: break;
    }
    return true;
}

// The slot of the knob attached to the parameter, or -1.
constexpr int slotOf (std::string_view id)
{
    for (int i = 0; i < count; ++i)
        if (id == knobs[i].id)
            return i;
    return -1;
}

// Where everything of the section goes, for a section of this width whose cards start at
// cardY and are cardH high. Slots, knobs and labels follow the rows of the table; a row
// takes the next place in its card.
struct Placement
{
    std::vector<juce::Rectangle<int>> cards, slots, knobs, labels;
    std::array<juce::Rectangle<int>, 2> meters;
};
Placement place (std::span<const Knob> table, std::span<const Card> cardTable, int width, int cardY, int cardH);
} // namespace mainknobs
