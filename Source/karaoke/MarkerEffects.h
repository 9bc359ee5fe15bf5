#pragma once
// Marker effects: a song's key-change markers move the music transposition from
// their time on, and its range markers hold a few voice parameters while the song
// position lies inside them, giving the singer's own values back afterwards.
// Message thread only; parameters are set as a user change (with host notification).
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <array>
#include <vector>
#include "karaoke/KaraokeLibrary.h"

namespace karaoke
{
struct EffectState
{
    int keyShift = 0;
    bool vibratoEnding = false, lofi = false, bigReverb = false, harmony = false;

    bool isOn (int effect) const noexcept;
    void setOn (int effect, bool on) noexcept;
};

// The effects due at t: key changes count lookAhead seconds early, ranges hold from
// their start up to, not including, their end.
EffectState effectsAt (const std::vector<Marker>& markers, double t, double lookAhead);

class EffectApplier
{
public:
    enum Effect { VibratoEnding = 0, Lofi = 1, BigReverb = 2, Harmony = 3 };
    static constexpr int numEffects = 4;
    static constexpr int noTranspose = -1000;

    struct Held
    {
        juce::String id;
        float before = 0.0f;
        float set = 0.0f;
    };

    explicit EffectApplier (const ParameterView& parameters);
    ~EffectApplier();

    void apply (const EffectState& state, int songTranspose);
    void start (Effect effect);
    void stop (Effect effect);
    void hold (Effect effect, const juce::String& id, float value);
    // Stops the effects 3, 2, 1, 0 and clears the flags of applied.
    void stopAll();

    EffectState applied;
    int lastTranspose = noTranspose;
    std::array<std::vector<Held>, numEffects> held;

private:
    float valueOf (const juce::String& id) const;
    void setValue (const juce::String& id, float value);

    const ParameterView parameters;   // a copy: it names the tree's parameters, not the host that gave it
};
}
