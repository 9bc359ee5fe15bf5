/*
 * Supplies the lookups and rows that the effect panels share. Rows reach their effect through
 * effectRef on each use, and addChoice joins a label, its chips and their binding in one call.
 * Pointers to the hot-key notes go into the editor's parts, where buildInspector clears them
 * before a new build.
 */
#include "live/editor/InspectorEffects.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive::inspector
{
bool hasActiveScene (const LiveContext& context)
{
    return context.active >= 0 && context.active < (int) context.scenes.size();
}

zvcam::AmbientEffect& effectRef (LiveContext& context, zvcam::AmbientType type)
{
    if (hasActiveScene (context))
        for (auto& effect : context.activeScene().ambient)
            if (effect.type == type)
                return effect;
    // One static record serves whichever type is missing and keeps what was last written to it.
    static zvcam::AmbientEffect standBy;
    return standBy;
}

uint32_t newSeed()
{
    // The upper bound is exclusive, so seeds run from 0 to 1073741823.
    return (uint32_t) juce::Random::getSystemRandom().nextInt (1 << 30);
}

int swatchIndex (const std::array<juce::Colour, 6>& presets, zvcam::Colour32 colour)
{
    // Dropping the top byte makes 0xFF102030 and 0x80102030 the same colour here.
    const auto rgb = colour & 0x00FFFFFFu;
    for (size_t k = 0; k < presets.size(); ++k)
        if ((presets[k].getARGB() & 0x00FFFFFFu) == rgb)
            return (int) k + 1;
    return 7;
}

kit::Chips& addChoice (Builder& builder, kit::Stack& stack, const juce::String& label,
                       const juce::StringArray& chips, std::function<int()> getter, std::function<void (int)> pick)
{
    builder.addBoldLabel (stack, label);
    auto& row = stack.add (std::make_unique<kit::Chips> (builder.laf));
    for (const auto& text : chips)
        row.items.emplace_back (TRANS (text));
    // The click passes an index, so translated texts never matter to the caller.
    row.onPick = std::move (pick);
    builder.bindChips (row, std::move (getter));
    return row;
}

kit::Note& addCautionNote (Builder& builder, kit::Stack& stack)
{
    auto& note = stack.add (std::make_unique<kit::Note> (builder.laf, juce::String()));
    note.boxed = true;
    note.accent = builder.laf.getPalette().caution;
    note.setVisible (false);
    return note;
}

kit::Note& addHotkeyNote (Builder& builder, kit::Stack& stack)
{
    auto& note = stack.add (std::make_unique<kit::Note> (builder.laf, juce::String()));
    builder.parts.hotkeyNotes.push_back (&note);
    return note;
}
}
