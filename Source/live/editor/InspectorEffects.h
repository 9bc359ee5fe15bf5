#pragma once
// What the ambient-effects and spectrum panels of the inspector share: the effect a row
// edits, found by type on every call; new random seeds; the swatch that shows a stored
// colour; and the rows both panels build the same way (a labelled choice of chips, the
// boxed caution note, the hot-key note).
#include "live/editor/Inspector.h"
#include "camera/Scene.h"
#include <array>

namespace zvlive::inspector
{
// The first effect of the type in the active scene's list. Without one (or without an
// active scene) a stand-by record, so that a row whose effect has gone writes into it and
// changes nothing in the scene.
zvcam::AmbientEffect& effectRef (LiveContext& context, zvcam::AmbientType type);

// A seed for an effect's layout: the process-wide generator's next integer below 2^30.
uint32_t newSeed();

// The swatch that shows the colour: 1 to 6 for the first preset whose red, green and blue
// equal it (alpha is not compared), else 7, the custom swatch.
int swatchIndex (const std::array<juce::Colour, 6>& presets, zvcam::Colour32 colour);

// A bold label and under it a row of chips (English texts, translated here), bound for
// refreshValues with the getter; a click calls `pick` with the chip's index.
kit::Chips& addChoice (Builder& builder, kit::Stack& stack, const juce::String& label,
                       const juce::StringArray& chips, std::function<int()> getter, std::function<void (int)> pick);

// An empty boxed note in the theme's caution colour, hidden until updateAmbientNotes
// gives it a text.
kit::Note& addCautionNote (Builder& builder, kit::Stack& stack);

// An empty note for the hot-key hint, appended to the notes updateAmbientNotes fills.
kit::Note& addHotkeyNote (Builder& builder, kit::Stack& stack);

// Whether the context has an active scene the panels can show.
bool hasActiveScene (const LiveContext& context);
}
