// The six voice tiles above the footer: one press switches the voice character by
// writing a few parameters at once. Which tile is lit is read back from the same
// parameters (isVoiceTileActive), so the tiles follow changes made anywhere else.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "editor/EditorPaintRules.h"
#include "pads/QuickActions.h"

void CalvaneAudioProcessorEditor::setParameterPlain (const char* id, int value)
{
    QuickActions::setParameter (audioProcessor.parameters, id, (float) value);
}

void CalvaneAudioProcessorEditor::setParameterPlain (const char* id, float value)
{
    QuickActions::setParameter (audioProcessor.parameters, id, value);
}

void CalvaneAudioProcessorEditor::triggerVoiceTile (int tile, bool secondary)
{
    if (! juce::isPositiveAndBelow (tile, 6))
        return;
    const auto rounded = [this] (const char* id)
    {
        const auto* raw = audioProcessor.parameters.getRawParameterValue (id);
        return raw != nullptr ? editorpaint::roundHalfAway (raw->load()) : 0;
    };
    const int mode = rounded (paramid::voiceFxMode);
    // The voice EQ curves of the EQ presets 1 to 3 ("Vocal Bright", "Warm Body", "De-Mud").
    const auto setEqPreset = [this] (int preset)
    {
        setParameterPlain (paramid::eqPreset, preset);
        if (preset == 0)
            audioProcessor.applyEqCurve ({ 0.0f, 0.0f, 0.0f, 0.0f });
        else
            audioProcessor.applyEqPreset (preset);
    };

    if (voiceFxPage == 1)
    {
        // The PK page: every tile but the first toggles its effect; secondary presses act alike.
        const int next = tile == 0 || mode == tile + 5 ? 0 : tile + 5;
        setParameterPlain (paramid::voiceFxMode, next);
        if (next == 8)
            setEqPreset (2);
        else if (next == 6 || next == 7)
            setEqPreset (1);
    }
    else if (secondary && tile != 4)
    {
        // Right-click: the page that shapes what the tile does, and nothing else.
        if (tile == 5)
            openTunePage();
        else
            openEqPage (EqTab::voice);
        return;
    }
    else if (tile <= 3)
    {
        // The colour tiles set the effect and its EQ together; a lit tile stays lit.
        setParameterPlain (paramid::voiceFxMode, tile);
        setEqPreset (tile);
    }
    else if (tile == 4)
    {
        setParameterPlain (paramid::voiceFxMode, mode == 4 ? 0 : 4);
    }
    else if (mode == 5)
    {
        // "Remix" off: only the effect and the tune mode go back.
        setParameterPlain (paramid::voiceFxMode, 0);
        setParameterPlain (paramid::autotuneMode, 0);
        audioProcessor.applyTuneModeDefaults (0);
    }
    else
    {
        // "Remix" on: hard tune, a bright voice, reverb and at least some echo.
        setParameterPlain (paramid::voiceFxMode, 5);
        auto* quick = audioProcessor.getQuickActions();
        if (quick != nullptr)
            quick->setOn (QuickActions::Toggle::Tune, true);
        setParameterPlain (paramid::autotuneMode, 2);
        audioProcessor.applyTuneModeDefaults (2);
        setParameterPlain (paramid::autotuneAmount, 95.0f);
        setEqPreset (1);
        if (quick != nullptr)
            quick->setOn (QuickActions::Toggle::Reverb, true);
        static_assert (mainknobs::slotOf (paramid::echoMix) >= 0);
        if (knob (mainknobs::slotOf (paramid::echoMix)).getValue() < 25.0)
            setParameterPlain (paramid::echoMix, 32.0f);
    }

    syncKnobEnablement();
    repaint();
}
