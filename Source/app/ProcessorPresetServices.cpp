// Preset services of the processor: the key and note switches that follow the music
// transpose, the tune-mode amounts and the voice EQ curve.
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"

namespace
{
// C++ keeps the sign of the dividend in %, so a downward shift needs the extra 12: -1 gives 11,
// and 14 gives 2.
int wrapPitchClass (int value) noexcept
{
    const int r = value % 12;
    return r < 0 ? r + 12 : r;
}

void setPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    if (auto* p = state.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}
}

void CalvaneAudioProcessor::followMusicTranspose()
{
    // An unavailable transpose counts as 0, so key and notes move back by whatever was followed
    // before.
    const int effective = transposeAvailable.load()
                              ? (int) parameters.getRawParameterValue (paramid::musicTranspose)->load()
                              : 0;
    if (effective == stateMarks.followedTranspose)
        return;

    // Only the difference to the last followed value is applied: going from 2 to 5 gives d = 3 and
    // moves key 10 to 13, wrapped to 1. Without the stored mark a second call would shift
    // everything again.
    const int d = effective - stateMarks.followedTranspose;
    stateMarks.followedTranspose = effective;

    if (auto* key = parameters.getParameter (paramid::key))
    {
        const int current = (int) parameters.getRawParameterValue (paramid::key)->load();
        const int moved = wrapPitchClass (current + d);
        key->setValueNotifyingHost (key->convertTo0to1 ((float) moved));

        // Key detection must not take the moved key for a change of its own.
        if (lastPublishedKey >= 0)
            lastPublishedKey = moved;
    }

    // All twelve switches are read before one is written. Rotating in place with d = 1 would copy
    // note 0 onto note 1, then read note 1 as on and carry it further. Note 11 wraps to note 0.
    int mask = 0;
    for (int i = 0; i < 12; ++i)
        if (auto* value = parameters.getRawParameterValue ("NOTE_" + juce::String (i)))
            if (value->load() > 0.5f)
                mask |= 1 << i;

    int rotated = 0;
    for (int i = 0; i < 12; ++i)
        if ((mask & (1 << i)) != 0)
            rotated |= 1 << wrapPitchClass (i + d);

    for (int i = 0; i < 12; ++i)
        if (auto* note = parameters.getParameter ("NOTE_" + juce::String (i)))
            note->setValueNotifyingHost ((rotated & (1 << i)) != 0 ? 1.0f : 0.0f);
}

void CalvaneAudioProcessor::applyTuneModeDefaults (int tuneMode)
{
    for (const auto& [id, value] : studiopresetvalues::tuneModeDefaults (tuneMode))
        setPlainValue (parameters, id, value);
}

void CalvaneAudioProcessor::applyEqCurve (const std::array<float, 4>& gainsDb)
{
    for (const auto& [id, value] : studiopresetvalues::eqCurve (gainsDb))
        setPlainValue (parameters, id, value);
}
