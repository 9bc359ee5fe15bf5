// The controls panel around the quick strip and the knob section: knob names, EQ chips,
// value labels (with the balance fix's preview) and the two slim level meters.
#include "editor/PluginEditor.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintKit.h"
#include "app/PluginProcessor.h"

using namespace editorpaint;

// The balance fix the chip offers, for the current measurement and volumes: none while
// the balance is fine or either volume is 0. The knob ghosts and the preview ticks
// over the knobs both come from here.
std::optional<editorpaint::BalanceFix> CalvaneAudioProcessorEditor::currentBalanceFix() const
{
    // A lookup gives null when the ID isn't among the registered parameters; that ends in "no fix"
    // below instead of a null dereference.
    const auto* music = audioProcessor.parameters.getRawParameterValue (paramid::musicVolume);
    const auto* mic = audioProcessor.parameters.getRawParameterValue (paramid::micVolume);
    if (music == nullptr || mic == nullptr)
        return std::nullopt;
    return balanceFixPreview (audioProcessor.getBalanceMeter().voiceOverMusicLu.load(), music->load(), mic->load());
}

// The input meter's two bars; silent while the microphone is paused.
std::pair<float, float> CalvaneAudioProcessorEditor::inputMeterLevels() const
{
    if (audioProcessor.micMuted.load())
        return { 0.0f, 0.0f };
    return { audioProcessor.voiceMeter.load(), audioProcessor.voiceMeterAlt.load() };
}

// Paints the parts of the controls panel that lie behind the child components: container,
// dividers, knob names, EQ chips, value boxes and meters. The sliders are children and draw
// themselves later. Positions come from rectangles worked out beforehand, and an empty rectangle
// means that part is not shown.
void CalvaneAudioProcessorEditor::paintKnobSection (juce::Graphics& g)
{
    const auto& p = palette();
    const bool open = quickControls == nullptr || quickControls->isKnobDrawerOpen();

    // The panel starts 10 px below the strip's top: a strip at y 100 with height 50 gives y 110,
    // height 40. With the drawer closed the panel is 4 px taller, so 44.
    const Rect strip (quickStripArea.getX(), quickStripArea.getY() + 10, quickStripArea.getWidth(), juce::jmax (quickStripArea.getHeight() - 10, 0));
    Rect panel;
    if (open)
        panel = isEmptyArea (knobSectionArea) ? strip : isEmptyArea (strip) ? knobSectionArea : strip.getUnion (knobSectionArea);
    else
        panel = strip.withHeight (strip.getHeight() + 4);
    if (! isEmptyArea (panel))
        drawSectionContainer (g, panel, {});
    if (! open || isEmptyArea (knobSectionArea))
        return;

    const auto ks = knobSectionArea;
    g.setColour (p.sectionBorder);
    if (ks.getRight() - 14 > ks.getX() + 14)
        g.fillRect (ks.getX() + 14, ks.getY(), ks.getWidth() - 28, 1);
    const auto& card0 = knobCardAreas[0];
    // One divider goes 4 px to the right of each card but the last. All take their top and height
    // from the first card, less 10 px at both ends, so they line up.
    if (card0.getBottom() - 10 > card0.getY() + 10)
    {
        g.setColour (alphaByte (p.sectionBorder, 191));
        for (int c = 0; c + 1 < mainknobs::cardCount; ++c)
            g.fillRect (knobCardAreas[(size_t) c].getRight() + 4, card0.getY() + 10, 1, card0.getHeight() - 20);
    }

    // Ghost values of the balance fix while the chip is hovered.
    std::optional<BalanceFix> ghosts;
    if (hoveredHeaderItem == 24 && ! isEmptyArea (balanceChipArea))
        ghosts = currentBalanceFix();

    for (int i = 0; i < mainknobs::count; ++i)
    {
        // The index i selects the table row, slider, slot and value label alike, so these must
        // stay in the same order.
        const auto& row = mainknobs::knobs[i];
        auto& slider = knob (i);
        const auto slot = knobSlotAreas[(size_t) i];
        const auto label = knobValueLabelAreas[(size_t) i];
        // row.colour is a pointer to a palette member, so the knob's colour follows the current
        // theme.
        const auto kc = p.*row.colour;
        const bool enabled = slider.isEnabled();
        const int ky = slider.getY();
        const juce::String name = juce::translate (row.label);
        const auto nameColour = enabled ? p.textSecondary : p.textMuted;

        const auto chip = knobEqChipRect (i);
        if (! isEmptyArea (chip))
        {
            // Right-aligns the name against the chip: with the chip at x 200 and a 40 px name, the
            // box runs from 153 to 195.
            const int tw = textW (name, 11.0f);
            text (g, name, { chip.getX() - tw - 7, ky - 21, tw + 2, 17 }, juce::Justification::centredRight, nameColour, 11.0f, true);
            const bool chipHovered = hoveredEqChip == i;
            fillRounded (g, chip.toFloat(), 4.0f, alphaByte (kc, chipHovered ? 66 : 31));
            outlineRounded (g, chip, 4.0f, 1.0f, alphaByte (kc, chipHovered ? 230 : 140));
            text (g, "EQ", chip, juce::Justification::centred, kc, 9.5f, false);
        }
        else if (! isEmptyArea (slot))
        {
            fitted (g, name, { slot.getX() + 1, ky - 21, slot.getWidth() - 2, 17 }, juce::Justification::centred, nameColour, 11.0f);
        }

        if (isEmptyArea (label))
            continue;
        const bool hovered = hoveredKnob == i && enabled;
        fillRounded (g, label.toFloat(), 5.0f, hovered ? p.controlHover : p.comboBg);
        if (! enabled)
            outlineRounded (g, label, 5.0f, 1.0f, p.cardBorder);
        else if (hovered)
            outlineRounded (g, label, 5.0f, 1.25f, alphaByte (kc, 204));
        else
            outlineRounded (g, label, 5.0f, 1.0f, alphaByte (kc, 97));

        // The box stays, but its value text is left out while this knob is edited inline.
        if (inlineEditKnob == i)
            continue;
        std::optional<int> ghost;
        // The string_view makes this compare characters, not pointer addresses.
        if (ghosts.has_value() && row.id == std::string_view (paramid::musicVolume))
            ghost = ghosts->music;
        else if (ghosts.has_value() && row.id == std::string_view (paramid::micVolume))
            ghost = ghosts->mic;
        const auto value = knobValueLabel (p, enabled, hoveredKnob == i, slider.getValue(), ghost, kc, row.unit, row.step);
        text (g, value.text, label, juce::Justification::centred, value.colour, 11.0f, true);
    }

    // The input levels go through the helper and drop to zero while the microphone is paused; the
    // output levels are read directly and keep moving.
    const auto input = inputMeterLevels();
    drawSlimVerticalMeter (g, levelMeterAreas[0], input.first, input.second, p.catVoice);
    drawSlimVerticalMeter (g, levelMeterAreas[1], audioProcessor.outputMeterLeft.load(), audioProcessor.outputMeterRight.load(), p.catSpace);
}
