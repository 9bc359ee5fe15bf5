// Preset services of the processor: the key and note switches that follow the music
// transpose, the tune-mode amounts and the voice EQ curve.
#include "app/PluginProcessor.h"

namespace
{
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
    const int effective = transposeAvailable.load()
                              ? (int) parameters.getRawParameterValue ("MUSIC_TRANSPOSE")->load()
                              : 0;
    if (effective == followedTranspose)
        return;

    const int d = effective - followedTranspose;
    followedTranspose = effective;

    if (auto* key = parameters.getParameter ("KEY"))
    {
        const int current = (int) parameters.getRawParameterValue ("KEY")->load();
        const int moved = wrapPitchClass (current + d);
        key->setValueNotifyingHost (key->convertTo0to1 ((float) moved));

        // Key detection must not take the moved key for a change of its own.
        if (lastPublishedKey >= 0)
            lastPublishedKey = moved;
    }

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
    // Retune speed, humanize, flex-tune and vibrato of Classic, Natural and Hard Tune.
    static constexpr float defaults[3][4] = { { 40.0f, 20.0f, 0.0f, 80.0f },
                                              { 110.0f, 60.0f, 50.0f, 100.0f },
                                              { 0.0f, 0.0f, 0.0f, 0.0f } };
    if (tuneMode < 0 || tuneMode > 2)
        return;

    const auto& amounts = defaults[tuneMode];
    setPlainValue (parameters, "RETUNE_SPEED", amounts[0]);
    setPlainValue (parameters, "HUMANIZE", amounts[1]);
    setPlainValue (parameters, "FLEX_TUNE", amounts[2]);
    setPlainValue (parameters, "VIBRATO", amounts[3]);
}

void CalvaneAudioProcessor::applyEqCurve (const std::array<float, 4>& gainsDb)
{
    const float bandGains[6] = { 0.0f, gainsDb[0], gainsDb[1], 0.0f, gainsDb[2], gainsDb[3] };

    for (int band = 0; band < 6; ++band)
    {
        auto setDefault = [this, band] (const char* field)
        {
            if (auto* p = parameters.getParameter (eqParamId (band, field)))
                p->setValueNotifyingHost (p->getDefaultValue());
        };
        if (auto* on = parameters.getParameter (eqParamId (band, "ON")))
            on->setValueNotifyingHost (1.0f);
        setDefault ("TYPE");
        setDefault ("FREQ");
        setDefault ("Q");
        setPlainValue (parameters, eqParamId (band, "GAIN"), bandGains[band]);
    }
}

void CalvaneAudioProcessor::applyEqPreset (int eqPresetIndex)
{
    static const std::array<float, 4> curves[] = { { -3.0f, -2.0f, 4.5f, 6.0f },
                                                  { 2.5f, 1.0f, 1.5f, 1.0f },
                                                  { -5.0f, -4.5f, 2.0f, 3.0f } };
    if (eqPresetIndex >= 1 && eqPresetIndex <= 3)
        applyEqCurve (curves[eqPresetIndex - 1]);
}
